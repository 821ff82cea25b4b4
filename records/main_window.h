// What the records and the mail pipeline reach of the main window: its panes' models
// and the calls that add and remove rows and nodes. The headless default keeps the
// models only; the client's window derives from it and shows the same models.
#pragma once
#include <memory>
#include <string>

#include "platform/controls/controls.h"

namespace vt {

class MainWindow {
 public:
  virtual ~MainWindow() = default;

  // The panes' models.
  controls::ListView lstInbox;      // message list
  controls::ListView lstContacts;   // contacts pane
  controls::ListView lstFavorites;  // favorites pane
  controls::ListView lstNotebook;   // notebook list
  controls::TreeView tvFolders;     // mailboxes and folders
  controls::StatusBar sbStatusBar;  // panels "message", "progress", "items", "security", "status"
  controls::ImageList imlLists, imlFolders, imlContacts, imlFiles;

  // ---- folder tree (mailbox and folder nodes)

  // ---- message list (mail and letter rows)

  // ---- contacts and favorites panes

  // ---- notebook list

  // ---- frame (status bar, menus, tray)
  // Pane sizes in twips (the layout keeps them within its own limits).
  int32_t SizeLeft = 2000, SizeRight = 2000, SizeFavorites = 2000, SizePreview = 2500, SizeFiles = 2000;
  // View menu check marks (the records' panes read them).
  bool mnuToolsInboxChecked = true;
  bool mnuToolsSentChecked = false;
  bool mnuToolsCompanyChecked = false;
  // "Show Preview Heading" (checked by design).
  bool mnuToolsLabelsChecked = true;
  // The hidden "Default Email Client" item's check mark.
  bool mnuFileDefaultChecked = false;
  // Automatic Backup: the check marks of "Never", "Every Hour", "Every 2 Hours",
  // "Every 3 Hours", "Every 6 Hours", "Every 12 Hours" ("Every 2 Hours" by design).
  static constexpr int32_t kBackupHours[6] = {0, 1, 2, 3, 6, 12};
  bool mnuFileSaveChecked[6] = {false, false, true, false, false, false};
  void ClearBackupMenus() {
    for (bool& c : mnuFileSaveChecked) c = false;
  }

  // Removes the first row whose key equals key from a list (nothing when none).
  static void RemoveRow(controls::ListView& list, const std::string& key) { list.RemoveKey(key); }
  // Removes the first node whose Key equals key, with the nodes below it.
  void RemoveNode(const std::string& key) {
    int32_t i = tvFolders.FindKey(key);
    if (i != -1) tvFolders.Remove(i);
  }
};

// The process's main window (a headless one until the client installs its own).
MainWindow& frmMain();
// Installs the window (nullptr restores a fresh headless one). The caller keeps ownership.
void SetMainWindow(MainWindow* window);

}  // namespace vt
