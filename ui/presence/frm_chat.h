// The chat window: a running exchange of one-line texts with one contact. It opens by
// itself when a line arrives from a contact who has no chat window open; the user's own
// lines show in black, the other side's in blue, and the window icon blinks until the user
// types. Modeless and without owner; several can be open, one per contact.
#pragma once
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <string>

class QTextEdit;
class QPlainTextEdit;

namespace vt::widgets {
class PictureButton;
}

namespace vt::ui {

class frmChat : public QWidget {
  Q_OBJECT
 public:
  // mainWindow: the window whose inner size places the chat window (may be null).
  explicit frmChat(QWidget* mainWindow = nullptr);
  ~frmChat() override;

  std::string ChatEmail, ChatAccount, ChatName;

  // Fills and shows the window; the contact counts as in a chat while it is open.
  void Init(const std::string& accountKey, const std::string& address, const std::string& name);
  // Sends the typed line (nothing for an empty one) and shows it in the transcript.
  void SendChat();
  // Every 2 seconds: takes one waiting line of this contact and shows it in blue.
  void tmrMessagesTimer();
  // Every second while a line is unread: the icon blinks.
  void tmrAlertTimer();
  void LayoutChat() {}

  QTextEdit* RichTextBox1() const { return transcript_; }
  QPlainTextEdit* txtSend() const { return txtSend_; }
  widgets::PictureButton* cmdSend() const { return cmdSend_; }
  QTimer& tmrMessages() { return tmrMessages_; }
  QTimer& tmrAlert() { return tmrAlert_; }
  // 0 steady, 1 or 2 blinking; the icon image on show (1 normal, 2 alert).
  int16_t FlashState() const { return flash_; }
  int16_t IconImage() const { return image_; }

  // The colours of the transcript's lines: the own ones black, the received ones blue.
  static constexpr int32_t kOwnColor = 0, kReceivedColor = 65536 * 255;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void Append(const std::string& line, int32_t rgb);
  void SetImage(int16_t image);
  QWidget* main_;
  QTextEdit* transcript_;
  QPlainTextEdit* txtSend_;
  widgets::PictureButton* cmdSend_;
  QTimer tmrMessages_, tmrAlert_;
  int16_t flash_ = 0;
  int16_t image_ = 1;
};

}  // namespace vt::ui
