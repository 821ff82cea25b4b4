// The texts that name what the message list shows: the heading T of the selected node
// (the mailbox's name with " Drafts", " Sent" or " Trash" for its special folders, else the
// folder's or mailbox's name with " Mailbox", " Outbox" or " Inbox" by the view toggles),
// and the date label.
#pragma once
#include <string>

#include "base/oledate.h"

namespace vt {

class MainWindow;

// T for the selected node; "" when no node is selected or its mailbox is unknown.
std::string HeadingText(MainWindow& w);
// The long date of the day followed by a space, without a leading "0".
std::string DateLabelText(OleDate day);

}  // namespace vt
