// The message window's side of the test: its Reply button and its message.
#include <QApplication>
#include <QPushButton>
#include <string>

#include "platform/widgets/picture_button.h"
#include "records/mail.h"
#include "ui/viewer/frm_mail.h"

namespace vt::test {

// Gives an empty string unless exactly one message window is open, so none or two never match a
// real Message-ID.
std::string OpenMailWindowMessageID() {
  const auto windows = ui::frmMail::OpenWindows();
  if (windows.size() != 1) return "";
  return windows[0]->Message().HeaderValue("Message-ID");
}

bool ClickReplyInOpenMailWindow() {
  const auto windows = ui::frmMail::OpenWindows();
  if (windows.size() != 1 || !windows[0]->JBReply()->isVisible()) return false;
  windows[0]->JBReply()->click();
  // True only if the click has already set the mail's response type to 1 by the time click()
  // returns.
  return windows[0]->MailItem && windows[0]->MailItem->MailResponseType == 1;
}

void CloseOpenMailWindows() {
  for (ui::frmMail* w : ui::frmMail::OpenWindows()) w->close();
  // Deferred deletes otherwise wait for the event loop; this carries out any that closing has
  // posted before the caller goes on.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace vt::test
