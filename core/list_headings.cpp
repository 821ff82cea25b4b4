#include "core/list_headings.h"

#include "records/account.h"
#include "records/folder.h"
#include "records/globals.h"
#include "records/main_window.h"

namespace vt {

std::string HeadingText(MainWindow& w) {
  const int32_t node = w.FoldersFindSelectedNode();
  const controls::Node* n = w.folderTree.nodes.Item(node);
  if (!n) return "";
  auto account = gAccounts.Item(n->Tag);
  if (!account) return "";
  const std::string& name = account->AccountName;
  if (w.FoldersIsDrafts(node) == 1) return name + " Drafts";
  if (w.FoldersIsSent(node) == 1) return name + " Sent";
  if (w.FoldersIsTrash(node) == 1) return name + " Trash";
  auto folder = gFolders.Item(n->Key);
  std::string title = folder ? folder->folderName : name;
  const char* suffix = " Inbox";
  if (w.mnuToolsInboxChecked && w.mnuToolsSentChecked) {
    suffix = " Mailbox";
  } else if (w.mnuToolsSentChecked) {
    suffix = " Outbox";
  }
  return title + suffix;
}

std::string DateLabelText(OleDate day) {
  static const char* kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  static const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                  "July",    "August",   "September", "October", "November", "December"};
  DateParts p;
  if (!DecodeDate(day, p) || p.month < 1 || p.month > 12) return "";
  std::string d = std::string(kDays[p.weekday % 7]) + ", " + kMonths[p.month - 1] + " " + (p.day < 10 ? "0" : "") +
                  std::to_string(p.day) + ", " + std::to_string(p.year) + " ";
  if (!d.empty() && d[0] == '0') d.erase(0, 1);
  return d;
}

}  // namespace vt
