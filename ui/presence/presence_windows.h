// Presence and instant messages in the client: installs the presence layer's receivers
// on the main window, the windows it opens (message, chat, contact-status and alert
// popups, the new-mail alert), the contacts panes' "Verify Status" and "Send Message..."
// commands, and the timers of the message queue and of the public-address lookup.
#pragma once
#include <QObject>
#include <QTimer>
#include <string>

#include "base/oledate.h"

namespace vt {
struct clsMessage;
}

namespace vt::ui {

class frmMain;
class frmMessage;

class PresenceWindows : public QObject {
  Q_OBJECT
 public:
  explicit PresenceWindows(frmMain& window);
  ~PresenceWindows() override;

  // Opens the window of one received message: the alert popup for a type that holds
  // "Alert", else a message window. Failures end it quietly.
  void MessageShow(const clsMessage& m);
  // One contact-status popup.
  void StatusShowNotice(const std::string& caption, const std::string& text, int16_t online);
  // The new-mail alert window.
  void AlertOpen();
  // A chat window for the contact.
  void OpenChat(const std::string& accountKey, const std::string& address, const std::string& name);
  // "Send Message...": a message window for the first selected row of the contacts pane,
  // or for every selected row of the favorites pane.
  void ContactsSendMessage();
  void FavoritesSendMessage();

  QTimer& tmrMessages() { return tmrMessages_; }

 private:
  frmMain& w_;
  QTimer tmrMessages_, tmrPublicIp_;
};

}  // namespace vt::ui
