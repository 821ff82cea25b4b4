/*
 * Builds the tree's context menu as a plain value, without opening a popup or running a command.
 * FolderMenuFor starts from a fixed table in which each item is hidden, then shows, greys, ticks
 * and renames items to suit the node. Calls only switch items on, so the menu order comes from the
 * table and not from the order of the names shown.
 */
#include "core/folder_menu.h"

#include "base/globals.h"
#include "records/account.h"
#include "records/globals.h"
#include "records/main_window.h"

namespace vt {

const FolderMenuItem* FolderMenu::Find(const std::string& name) const {
  for (const auto& i : items)
    if (i.name == name) return &i;
  return nullptr;
}

std::vector<std::string> FolderMenu::Visible() const {
  std::vector<std::string> out;
  for (const auto& i : items)
    if (i.visible) out.push_back(i.caption.empty() ? "-" : i.caption);
  return out;
}

namespace {
FolderMenu AllItems() {
  FolderMenu m;
  static const std::pair<const char*, const char*> kItems[] = {
      {"mnuFoldersAccount", "New Mailbox..."},
      {"mnuFoldersNew", "New Folder..."},
      {"mnuFoldersDelete", "Delete"},
      {"mnuFoldersBar0", ""},
      {"mnuFoldersRead", "Mark All as Read"},
      {"mnuFoldersDeleteReceipts", "Delete All Receipts"},
      {"mnuFoldersBar1", ""},
      {"mnuFoldersEnable", "Active"},
      {"mnuFoldersAway", "Away"},
      {"mnuFoldersBar3", ""},
      {"mnuFoldersDefault", "Default Mailbox"},
      {"mnuFoldersBar2", ""},
      {"mnuFoldersWizard", "Mailbox Wizard..."},
      {"mnuFoldersEdit", "Properties..."},
      {"mnuFolderTrash", "Empty Trash"},
  };
  for (const auto& [name, caption] : kItems) m.items.push_back({name, caption});
  return m;
}

// Names must match the table exactly: an unknown one yields the first item, "New Mailbox...",
// without any error.
FolderMenuItem& Item(FolderMenu& m, const std::string& name) {
  for (auto& i : m.items)
    if (i.name == name) return i;
  return m.items.front();
}

void Show(FolderMenu& m, std::initializer_list<const char*> names) {
  for (const char* n : names) Item(m, n).visible = true;
}
}  // namespace

FolderMenu FolderMenuFor(MainWindow& w, int32_t node, bool listEmpty) {
  FolderMenu m = AllItems();
  // A node number that is no longer in the tree is treated like empty space.
  if (node == -1 || !w.folderTree.nodes.Item(node)) {
    Show(m, {"mnuFoldersAccount"});
    m.open = true;
    m.defaultItem = "mnuFoldersAccount";
    return m;
  }
  // Returns before open is set, with each item still hidden, so Sent and Drafts give no popup.
  if (w.FoldersIsSent(node) == 1 || w.FoldersIsDrafts(node) == 1) return m;
  m.open = true;
  // Deleting a mailbox or folder is greyed while gNumWindows is above zero.
  const bool canDelete = gNumWindows <= 0;
  if (w.FoldersIsTrash(node) == 1) {
    Show(m, {"mnuFoldersRead", "mnuFoldersDeleteReceipts", "mnuFoldersBar2", "mnuFolderTrash"});
    // The separator is left out here because only commands are greyed when the list is empty.
    for (const char* n : {"mnuFoldersRead", "mnuFoldersDeleteReceipts", "mnuFolderTrash"})
      Item(m, n).enabled = !listEmpty;
    m.defaultItem = listEmpty ? "" : "mnuFolderTrash";
    return m;
  }
  Show(m, {"mnuFoldersAccount", "mnuFoldersNew", "mnuFoldersDelete", "mnuFoldersBar0", "mnuFoldersRead",
           "mnuFoldersDeleteReceipts", "mnuFoldersBar1", "mnuFoldersEdit"});
  m.defaultItem = "mnuFoldersEdit";
  Item(m, "mnuFoldersDelete").enabled = canDelete;
  if (w.FoldersIsAccount(node) == 1) {
    Show(m, {"mnuFoldersEnable", "mnuFoldersAway", "mnuFoldersBar3", "mnuFoldersDefault", "mnuFoldersBar2",
             "mnuFoldersWizard"});
    Item(m, "mnuFoldersDelete").caption = "Delete Mailbox";
    // The node's Tag is the key of its account. Without a record the items stay unticked and Away
    // stays enabled.
    auto account = gAccounts.Item(w.folderTree.nodes.Item(node)->Tag);
    if (account) {
      Item(m, "mnuFoldersEnable").checked = account->AccountPoll == 1;
      Item(m, "mnuFoldersAway").checked = account->AccountResponseUse == 1;
      // Away can be ticked and greyed at once: the tick follows the stored setting, the greying
      // follows polling.
      Item(m, "mnuFoldersAway").enabled = account->AccountPoll == 1;
      Item(m, "mnuFoldersDefault").checked = account->AccountDefault == 1;
    }
  } else {
    Item(m, "mnuFoldersDelete").caption = "Delete Folder";
  }
  return m;
}

}  // namespace vt
