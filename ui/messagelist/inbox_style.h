// How a mail row looks: bold while unread, its colour by kind (receipts navy or dark red,
// bounces dark red), the subject icon that tells what the message is and the address
// icon that tells whether the sender is a contact of the mailbox.
#pragma once
#include <string>

#include "platform/controls/controls.h"

namespace vt {
class clsMail;
}

namespace vt::ui {

// Icon key of a mail's subject cell.
std::string InboxGetStatusIcon(const clsMail& mail);
// "known" when the address belongs to a contact of the mailbox, else "disabled".
std::string InboxContactIcon(const std::string& address, const std::string& accountKey);
// Bold state, colour and both icons of the row of a mail.
void InboxStyleRow(controls::ListItem& row, const clsMail& mail);

}  // namespace vt::ui
