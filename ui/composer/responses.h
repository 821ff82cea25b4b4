// The commands that open a new letter made from something else: the main window's Reply,
// Reply All, Forward and Resend To on the selected message-list row, a received message's
// responses (the message window), and Send Email on the selected contacts, groups and
// favorites. The letters themselves come from the shared builder (core/responses.h).
#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/responses.h"

namespace vt {
class clsMail;
class MailMessage;
}  // namespace vt

namespace vt::ui {

class frmLetter;
class frmMain;

// Installs the commands below as the main window's hooks (Reply, Reply All, Forward, Forward
// to an address, the panes' Send Email) and as the message window's Reply, Reply All and
// Forward.
void InstallResponseHooks(frmMain& window);

// The main window's commands on the first selected row of the message list. A received
// mail gets its response mark (and its row its icon) once the letter window is shown.
void OutboxReply();
void OutboxReplyAll();
// address (may be ""): written into the new window's To box after it opened.
void OutboxForward(const std::string& address = "");
void OutboxResendTo(const std::string& address);

// A response to a received message shown in a message window: the letter opens in a
// letter window and the mail record is marked. Failures show the window's error box. The
// opened window, or nullptr when nothing opened.
frmLetter* RespondToMessage(Response kind, const std::shared_ptr<clsMail>& mail, const MailMessage& message);

// Send Email on the contacts and favorites panes: one letter window for each selected row
// whose Tag is "Contact" or "Group", in list order. The panes call these (or the row list
// form, with the selected rows' tags and keys). Returns the windows opened.
std::vector<frmLetter*> SendEmailToRows(const std::vector<std::pair<std::string, std::string>>& rows);
std::vector<frmLetter*> ContactsSendEmail();
std::vector<frmLetter*> FavoritesSendEmail();

}  // namespace vt::ui
