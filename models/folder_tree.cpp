/*
 * Keeps a tree of mailboxes and their folders and answers questions about its nodes. A node's Key
 * is the key of its account or folder record, and its Tag is the key of the mailbox it belongs to,
 * so a query goes from node index to Key to the live record in gAccounts or gFolders. Nodes are
 * added by explicit calls, a mailbox before its folders, while removals also arrive from the
 * collections once Listen is on. An index of -1 stands for no node.
 */
#include "models/folder_tree.h"

#include "base/text.h"
#include "platform/shell/dialogs.h"
#include "records/globals.h"

namespace vt {

FolderTree::~FolderTree() { Listen(false); }

// The guard makes repeated calls harmless: a second Listen(true) does not follow the collections
// twice, and the destructor can call Listen(false) whatever the state.
void FolderTree::Listen(bool on) {
  if (on == listening_) return;
  listening_ = on;
  gAccounts.events.Follow(this, on);
  gFolders.events.Follow(this, on);
}

void FolderTree::Removing(const clsAccount& account) { Remove(account.AccountKey); }
void FolderTree::Removing(const clsFolder& folder) { Remove(folder.folderKey); }

bool FolderTree::AddAccount(const clsAccount& account) {
  int32_t i = nodes.Add(-1, account.AccountKey, account.AccountName, "mailbox", "mailbox");
  if (i == -1) return false;
  // A mailbox node carries its own key as Tag, so SelectedAccount reads mailbox and folder nodes
  // alike.
  nodes.Item(i)->Tag = account.AccountKey;
  nodes.Touch(i);
  return true;
}

// The folder is hung directly under its mailbox's node, and SetParent or MoveNode can nest it
// afterwards. Without the mailbox's node, or when the tree refuses the node, the user gets the
// message and nothing is added.
void FolderTree::AddFolder(const clsFolder& folder) {
  int32_t parent = nodes.FindKey(folder.FolderAccount);
  int32_t i = -1;
  if (parent != -1) {
    std::string image = "folder", selected = "folder-open";
    // Drafts wins over Sent, and Sent over Trash.
    if (folder.FolderJunk == 1) image = selected = "trash";
    if (folder.FolderSent == 1) image = selected = "sent";
    if (folder.FolderDrafts == 1) image = selected = "drafts";
    i = nodes.Add(parent, folder.folderKey, folder.folderName, image, selected);
  }
  if (i == -1) {
    dialogs().MsgBox("Error in FolderAddItem() for " + folder.FolderAccount, MsgButtons::OK, MsgIcon::Critical,
                     "Error");
    return;
  }
  nodes.Item(i)->Tag = folder.FolderAccount;
  nodes.Touch(i);
  // Sort walks the whole tree, so while sortHeld_ is set additions skip it and the order waits for
  // a later Sort.
  if (!sortHeld_) Sort();
}

void FolderTree::Remove(const std::string& key) {
  int32_t i = nodes.FindKey(key);
  if (i != -1) nodes.Remove(i);
}

void FolderTree::Sort() {
  // The system folders sort after the user folders, in the order Drafts, Sent, Trash; a
  // folder with several flags counts as the last of Trash, Sent, Drafts that it carries.
  auto rank = [](const controls::Node& n) -> int {
    auto f = gFolders.Item(n.Key);
    int r = 0;
    if (f) {
      if (f->FolderJunk == 1) r = 3;
      if (f->FolderSent == 1) r = 2;
      if (f->FolderDrafts == 1) r = 1;
    }
    return r;
  };
  auto less = [&](const controls::Node& a, const controls::Node& b) {
    int ra = rank(a), rb = rank(b);
    if ((ra == 0) != (rb == 0)) return ra == 0;
    if (ra != rb) return ra < rb;
    // Case counts only as a tie-break: "work" and "Work" are equal in lower case, so the exact
    // comparison puts "Work" first.
    std::string lx = ToLowerAscii(a.Text), ly = ToLowerAscii(b.Text);
    if (lx != ly) return lx < ly;
    return a.Text < b.Text;
  };
  nodes.SortChildren(-1, less);
  for (int32_t i = 1; i <= nodes.count(); ++i) {
    nodes.SortChildren(i, less);
    // The system folders read "Drafts", "Sent" and "Trash" whatever their names.
    controls::Node* n = nodes.Item(i);
    static const char* kNames[] = {"", "Drafts", "Sent", "Trash"};
    int r = rank(*n);
    // Only the node's text changes, the record keeps its folderName. A node that already reads
    // right is not touched again.
    if (r != 0 && n->Text != kNames[r]) {
      n->Text = kNames[r];
      nodes.Touch(i);
    }
  }
}

std::string FolderTree::SelectedAccount() const {
  const controls::Node* n = nodes.Item(nodes.SelectedItem());
  return n ? n->Tag : "";
}

std::string FolderTree::SelectedKey() const {
  const controls::Node* n = nodes.Item(nodes.SelectedItem());
  return n ? n->Key : "";
}

// An empty or unknown key falls back to the first node; in an empty tree the selection is left as
// it is.
void FolderTree::SelectKey(const std::string& key) {
  int32_t node = key.empty() ? -1 : nodes.FindKey(key);
  if (node == -1 && nodes.count() > 0) node = 1;
  if (node != -1) nodes.Select(node);
}

// The answer is 1 or -1, never 0, here and in IsSent, IsDrafts and IsTrash. Compare it with 1,
// because -1 also counts as true in a bare condition.
int16_t FolderTree::IsAccount(int32_t node) const {
  const controls::Node* n = nodes.Item(node);
  return n && gAccounts.FindIndex(n->Key) != -1 ? 1 : -1;
}

int16_t FolderTree::IsSent(int32_t node) const {
  const controls::Node* n = nodes.Item(node);
  auto f = n ? gFolders.Item(n->Key) : nullptr;
  return f && f->FolderSent == 1 ? 1 : -1;
}

int16_t FolderTree::IsDrafts(int32_t node) const {
  const controls::Node* n = nodes.Item(node);
  auto f = n ? gFolders.Item(n->Key) : nullptr;
  return f && f->FolderDrafts == 1 ? 1 : -1;
}

int16_t FolderTree::IsTrash(int32_t node) const {
  const controls::Node* n = nodes.Item(node);
  auto f = n ? gFolders.Item(n->Key) : nullptr;
  return f && f->FolderJunk == 1 ? 1 : -1;
}

int32_t FolderTree::ParentIndex(int32_t node) const {
  const controls::Node* n = nodes.Item(node);
  return n ? n->Parent : -1;
}

int32_t FolderTree::ChildCount(int32_t node) const {
  return nodes.Item(node) ? static_cast<int32_t>(nodes.Children(node).size()) : 0;
}

std::string FolderTree::ParentKey(const std::string& key) const {
  const controls::Node* n = nodes.Item(nodes.FindKey(key));
  const controls::Node* p = n ? nodes.Item(n->Parent) : nullptr;
  return p ? p->Key : "";
}

// Both icons become the same image, so a node made with "folder" and "folder-open" loses its
// separate selected icon even when "folder" is passed.
void FolderTree::SetImage(int32_t node, const std::string& image) {
  controls::Node* n = nodes.Item(node);
  if (!n || (n->Image == image && n->SelectedImage == image)) return;
  n->Image = image;
  n->SelectedImage = image;
  nodes.Touch(node);
}

// Sorts after a successful move, even while sortHeld_ is set. SetParent by key does not sort, so
// its caller has to call Sort when the order matters.
void FolderTree::MoveNode(int32_t node, int32_t newParent) {
  if (nodes.SetParent(node, newParent)) Sort();
}

void FolderTree::SetParent(const std::string& key, const std::string& parentKey) {
  int32_t node = nodes.FindKey(key);
  if (node == -1) return;
  int32_t parent = nodes.FindKey(parentKey);
  if (parent == -1) return;
  // A move below the node's own descendant is refused by the tree; it stays put.
  nodes.SetParent(node, parent);
}

int16_t FolderTree::SelectedOrBelow(const std::string& folderKey) const {
  int32_t selected = nodes.SelectedItem();
  const controls::Node* sel = nodes.Item(selected);
  if (!sel) return 0;
  if (folderKey == sel->Key) return 1;
  int32_t node = nodes.FindKey(folderKey);
  return node != -1 && nodes.IsBelow(node, selected) ? 1 : 0;
}

// A mailbox node shows only items filed under the mailbox key itself, not those in its folders. A
// folder node shows its own items, and those of folders below it only when its FolderSubfolders is
// 1. With B inside A, an item in B shows on A only with that flag set on A.
bool FolderTree::ShowsFolder(int32_t node, const std::string& accountKey, const std::string& itemFolder) const {
  const controls::Node* n = nodes.Item(node);
  if (!n) return false;
  if (IsAccount(node) == 1) return itemFolder == accountKey;
  if (itemFolder == n->Key) return true;
  auto f = gFolders.Item(n->Key);
  if (!f || f->FolderSubfolders != 1) return false;
  int32_t item = nodes.FindKey(itemFolder);
  return item != -1 && nodes.IsBelow(item, node);
}

// Only opens nodes: one whose record is marked collapsed, or has no record, keeps its present
// state.
void FolderTree::ExpandFromRecords() {
  const int32_t n = nodes.count();
  for (int32_t i = 1; i <= n; ++i) {
    controls::Node* node = nodes.Item(i);
    if (!node) continue;
    bool expand = false;
    if (IsAccount(i) == 1) {
      auto a = gAccounts.Item(node->Key);
      expand = a && a->AccountCollapsed != 1;
    } else {
      auto f = gFolders.Item(node->Key);
      expand = f && f->FolderCollapsed != 1;
    }
    if (expand && !node->Expanded) {
      node->Expanded = true;
      nodes.Touch(i);
    }
  }
}

// The reverse of ExpandFromRecords. It overwrites the saved flags with the tree's present state,
// so calling it before the saved state has been applied would lose that state.
void FolderTree::CollapsedToRecords() const {
  const int32_t n = nodes.count();
  for (int32_t i = 1; i <= n; ++i) {
    const controls::Node* node = nodes.Item(i);
    if (!node) continue;
    int16_t collapsed = node->Expanded ? 0 : 1;
    if (IsAccount(i) == 1) {
      if (auto a = gAccounts.Item(node->Key)) a->AccountCollapsed = collapsed;
    } else if (auto f = gFolders.Item(node->Key)) {
      f->FolderCollapsed = collapsed;
    }
  }
}

}  // namespace vt
