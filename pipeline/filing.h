// Filing of received mail into the folders of its mailbox, and the "Organize Mailbox"
// command that files every mail of the selected mailbox again.
#pragma once
#include <cstdint>

namespace vt {

class clsMail;
class FolderTree;
class MailMessage;
class MainWindow;

// 1 when a folder filter, the bounce rule or the sender's contact placed the mail
// (MailFolder set); 0 when none did (MailFolder unchanged). The folders are tried in the
// order their nodes were added to the tree. A folder's body filter also looks at the text
// of the mail's HTML, read from its message file.
int16_t MailFindFolder(const FolderTree& tree, clsMail& mail);
// The same for a mail being taken in, whose message file is not written yet: the HTML is
// the message's, from which the record was filled.
int16_t MailFindFolder(const FolderTree& tree, clsMail& mail, const MailMessage& message);
// Asks, then files every mail of the selected mailbox again, with the progress window,
// and redraws the panes.
void MailsReorganize(MainWindow& window);

}  // namespace vt
