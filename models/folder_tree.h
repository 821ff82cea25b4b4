// The folder pane's model: the tree of mailboxes and folders. It follows gAccounts and
// gFolders through their change notifications (one node per mailbox and per folder) and
// holds the nesting of the folders, which the folder store reads back when it saves. The
// Qt folder pane shows `nodes`; the headless main window keeps the same model.
#pragma once
#include <cstdint>
#include <string>
#include <utility>

#include "platform/controls/controls.h"
#include "records/collection_events.h"

namespace vt {

class clsAccount;
class clsFolder;

class FolderTree : public CollectionListener<clsAccount>, public CollectionListener<clsFolder> {
 public:
  FolderTree() = default;
  ~FolderTree() override;
  FolderTree(const FolderTree&) = delete;
  FolderTree& operator=(const FolderTree&) = delete;

  // Node images (keys of `images`): "mailbox" for a mailbox; "folder" and "folder-open"
  // for a user folder; "trash", "drafts" and "sent" for the system folders.
  controls::TreeView nodes;
  controls::ImageList images;

  // Follows gAccounts and gFolders (on), or stops following them. The process's main
  // window follows them; a window that is not installed does not.
  void Listen(bool on);
  bool Listening() const { return listening_; }

  // Adds the mailbox's node at the top level (Key and Tag AccountKey, Text AccountName).
  // False when a node with that key exists.
  bool AddAccount(const clsAccount& account);
  // Adds the folder's node under its mailbox's node, then sorts the tree (not while the
  // sort is held); a failure shows "Error in FolderAddItem() for <mailbox key>" and adds
  // nothing.
  void AddFolder(const clsFolder& folder);
  // Holds (true) the sort after each added folder, for a command that adds many and sorts
  // once at its end; false lets go. Gives whether it was held before.
  bool HoldSort(bool hold) { return std::exchange(sortHeld_, hold); }
  // Removes the node with that key, with the nodes below it (nothing when none).
  void Remove(const std::string& key);
  // Sorts every level by text: mailboxes by name; in a mailbox or folder the user folders
  // by name, then Drafts, Sent, Trash.
  void Sort();

  // Index of the first node whose Key is key; -1 when none.
  int32_t FindKey(const std::string& key) const { return nodes.FindKey(key); }
  // Index of the selected node; -1 when none.
  int32_t SelectedNode() const { return nodes.SelectedItem(); }
  // Tag (mailbox key) of the selected node; "" when none.
  std::string SelectedAccount() const;
  // Key of the selected node (a folder key, or the mailbox key); "" when none.
  std::string SelectedKey() const;
  // Selects the node with that key; the first node when the key is empty or unknown.
  void SelectKey(const std::string& key);
  // 1 when the node is a mailbox of gAccounts, else -1.
  int16_t IsAccount(int32_t node) const;
  // 1 when the node is a Sent, Drafts or Trash (FolderJunk) folder of gFolders, else -1
  // (also for a bad index).
  int16_t IsSent(int32_t node) const;
  int16_t IsDrafts(int32_t node) const;
  int16_t IsTrash(int32_t node) const;
  // Index of the node's parent; -1 for a top node or a bad index.
  int32_t ParentIndex(int32_t node) const;
  // Number of direct children of the node.
  int32_t ChildCount(int32_t node) const;
  // Key of the parent of the node with that key; "" for a top node or an unknown key.
  std::string ParentKey(const std::string& key) const;
  // Shows the node with that image, selected or not.
  void SetImage(int32_t node, const std::string& image);
  // Makes newParent the node's parent, then sorts; nothing when the tree refuses it
  // (the node itself or one of its descendants).
  void MoveNode(int32_t node, int32_t newParent);
  // Puts the node with that key below the node with parentKey, without sorting (the
  // folder store restoring its nesting); nothing when either is missing or the tree
  // refuses it.
  void SetParent(const std::string& key, const std::string& parentKey);
  // 1 when the folder key is the selected node's or lies below it, else 0.
  int16_t SelectedOrBelow(const std::string& folderKey) const;
  // True when an item filed in itemFolder shows in the view of the node (a mailbox
  // node: the mailbox root; a folder: that folder, or any below it when it shows its
  // subfolders).
  bool ShowsFolder(int32_t node, const std::string& accountKey, const std::string& itemFolder) const;
  // Expands the nodes whose mailbox or folder is not marked collapsed.
  void ExpandFromRecords();
  // Marks each mailbox and folder collapsed or not as its node is.
  void CollapsedToRecords() const;

 private:
  bool Added(const clsAccount& account) override { return AddAccount(account); }
  void Removing(const clsAccount& account) override;
  bool Added(const clsFolder& folder) override {
    AddFolder(folder);
    return true;
  }
  void Removing(const clsFolder& folder) override;
  bool listening_ = false;
  bool sortHeld_ = false;
};

}  // namespace vt
