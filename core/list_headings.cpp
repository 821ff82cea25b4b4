/*
 * Words the heading over the message list and its date label. The heading takes the mailbox from
 * the selected node's Tag first, then tests the special folders, and only then looks up the node's
 * Key.
 */
#include "core/list_headings.h"

#include "models/main_window.h"
#include "records/account.h"
#include "records/folder.h"
#include "records/globals.h"

namespace vt {

std::string HeadingText(MainWindow& w) {
  const int32_t node = w.folderTree.SelectedNode();
  const controls::Node* n = w.folderTree.nodes.Item(node);
  if (!n) return "";
  auto account = gAccounts.Item(n->Tag);
  if (!account) return "";
  const std::string& name = account->AccountName;
  if (w.folderTree.IsDrafts(node) == 1) return name + " Drafts";
  if (w.folderTree.IsSent(node) == 1) return name + " Sent";
  if (w.folderTree.IsTrash(node) == 1) return name + " Trash";
  // A Key that matches no folder falls back to the mailbox name.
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

std::string DateLabelText(std::string_view longDate) {
  if (longDate.empty()) return "";
  std::string d = std::string(longDate) + " ";
  // Drops a single zero: "05 March" becomes "5 March ".
  if (d[0] == '0') d.erase(0, 1);
  return d;
}

}  // namespace vt
