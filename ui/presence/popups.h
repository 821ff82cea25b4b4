// The three popups that call the user's attention to an event: the new-mail alert
// frmAlert ("Email Alert"), the contact-status popup frmUnavailable and the received-alert
// popup frmBroadcast. Each stays above the other windows, opens centred on the screen,
// blinks its picture every half second and repeats the alert sound every minute until the
// user closes it with the close box.
#pragma once
#include <QTimer>
#include <QWidget>
#include <cstdint>

class QLabel;

namespace vt::ui {

// What the three have in common: the picture, its blink timer and the sound timer.
class PopupWindow : public QWidget {
  Q_OBJECT
 public:
  // innerW x innerH: the inner size in twips; sizable or fixed border.
  PopupWindow(int32_t innerW, int32_t innerH, bool sizable);
  // Makes the window topmost (its size kept) and centres it on the screen.
  void SetOnTop();
  // The blink timer's tick: the picture's visibility is inverted.
  virtual void BlinkTimer();
  // The sound timer's tick: the alert sound.
  void BeepTimer();
  QTimer& tmrBlink() { return blink_; }
  QTimer& tmrBeep() { return beep_; }
  QLabel* Image1() const { return image1_; }
  // The text of the popup (Label1, or lblMessage of the alert popup).
  QLabel* Label1() const { return label_; }

 protected:
  void resizeEvent(QResizeEvent* e) override;
  virtual void LayoutPopup();
  QLabel* image1_;
  QLabel* label_;
  QTimer blink_, beep_;
};

class frmAlert : public PopupWindow {
  Q_OBJECT
 public:
  // The load: back colour gAlertBackColor, gNumAlerts 1; the close sets it back to 0.
  frmAlert();
  ~frmAlert() override;
};

class frmUnavailable : public PopupWindow {
  Q_OBJECT
 public:
  frmUnavailable();
  // Keeps the flag (1 online, 0 offline), centres and shows the window, sounds once and
  // starts the sound timer.
  void Init(int16_t online);
  // Online: Image2 shows steadily; offline: Image1 blinks.
  void BlinkTimer() override;
  QLabel* Image2() const { return image2_; }
  int16_t Online() const { return online_; }

 protected:
  void LayoutPopup() override;

 private:
  QLabel* image2_;
  int16_t online_ = 0;
};

class frmBroadcast : public PopupWindow {
  Q_OBJECT
 public:
  frmBroadcast();
  // Centres and shows the window (its caption and text were set by the opener).
  void Init();
  QLabel* lblMessage() const { return label_; }
};

}  // namespace vt::ui
