// Filing of received mail into the folders of its mailbox, and the "Organize Mailbox"
// command that files every mail of the selected mailbox again.
#pragma once
#include <cstdint>

namespace vt {

class clsMail;

// 1 when a folder filter, the bounce rule or the sender's contact placed the mail
// (MailFolder set); 0 when none did (MailFolder unchanged).
int16_t MailFindFolder(clsMail& mail);
// Asks, then files every mail of the selected mailbox again.
void MailsReorganize();

}  // namespace vt
