// The tree's context menu "Folders" as data: which items a node offers, with captions,
// check marks, enabled states and the default item. The pane turns it into a popup.
#pragma once
#include <string>
#include <vector>

namespace vt {

class MainWindow;

struct FolderMenuItem {
  std::string name;     // mnuFoldersAccount, mnuFoldersNew, ... ("" caption: a separator)
  std::string caption;  // "" for a separator
  bool visible = false;
  bool enabled = true;
  bool checked = false;
};

struct FolderMenu {
  bool open = false;                  // false: no popup (Sent and Drafts nodes)
  std::string defaultItem;            // name of the bold default item, "" for none
  std::vector<FolderMenuItem> items;  // always every item, in menu order
  const FolderMenuItem* Find(const std::string& name) const;
  // Names of the visible items, in order ("-" for a visible separator).
  std::vector<std::string> Visible() const;
};

// The menu for a right click: node -1 is empty space; otherwise the node must be the
// selected one. listEmpty tells whether the message list has no rows.
FolderMenu FolderMenuFor(MainWindow& w, int32_t node, bool listEmpty);

}  // namespace vt
