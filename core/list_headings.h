// The texts that name what the message list shows: the heading T of the selected node
// (the mailbox's name with " Drafts", " Sent" or " Trash" for its special folders, else the
// folder's or mailbox's name with " Mailbox", " Outbox" or " Inbox" by the view toggles),
// and the date label.
#pragma once
#include <string>
#include <string_view>

#include "base/oledate.h"

namespace vt {

class MainWindow;

// T for the selected node; "" when no node is selected or its mailbox is unknown.
std::string HeadingText(MainWindow& w);
// The date label: the day's date in the long form of the user's regional settings (the
// window formats it), followed by a space, without a leading "0"; "" for none.
std::string DateLabelText(std::string_view longDate);

}  // namespace vt
