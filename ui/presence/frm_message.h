// The instant-message window: a received message (read only, Reply) or a new one (Send).
// Reply turns the first into the second in the same window; Send queues the text as an
// instant message and closes the window. Modeless, owned by the main window; it counts as
// an editing window while open.
#pragma once
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

#include "base/oledate.h"

class QFrame;
class QLabel;
class QPlainTextEdit;

namespace vt::widgets {
class PictureButton;
}

namespace vt::ui {

class frmMessage : public QWidget {
  Q_OBJECT
 public:
  // The load: counted as an open window (the main window's menus follow), the place at the main window's lower right.
  explicit frmMessage(QWidget* owner);
  ~frmMessage() override;

  std::string AlertFromEmail, AlertFromName, AlertText, AlertAccount;

  void InitMessageIn(const std::string& fromEmail, const std::string& fromName, OleDate date, const std::string& text,
                     int16_t encrypted, const std::string& accountKey);
  void InitMessageOut(const std::string& to, const std::string& name, const std::string& text,
                      const std::string& accountKey);
  void ShowReceivedMode();
  void ShowComposeMode();
  void StartReply();
  void SendMessage();
  void LayoutMessage();

  QPlainTextEdit* txtMessage() const { return txtMessage_; }
  widgets::PictureButton* JBSend() const { return jbSend_; }
  widgets::PictureButton* JBReply() const { return jbReply_; }
  QLabel* lblTo() const { return lblTo_; }
  QLabel* lblTime() const { return lblTime_; }
  // The window icon's key: "contact" or "encrypted".
  const std::string& IconKey() const { return icon_; }
  bool ComposeMode() const { return compose_; }

 protected:
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void SetIcon(const std::string& key);
  std::string Who() const;
  QPlainTextEdit* txtMessage_;
  QFrame* shape1_;
  widgets::PictureButton* jbSend_;
  widgets::PictureButton* jbReply_;
  QLabel *label1_, *lblTo_, *label2_, *lblTime_;
  std::string icon_;
  bool compose_ = false;
};

}  // namespace vt::ui
