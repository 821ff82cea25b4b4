// What the records and the mail pipeline reach of the main window: its panes' models
// and the calls that add and remove rows and nodes. The headless default keeps the
// models only; the client's window derives from it and shows the same models.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/controls/controls.h"
#include "records/folder_tree.h"

namespace vt {

class clsAccount;
class clsFolder;
class clsContact;
class clsGroup;
class clsMail;
class clsLetter;
class clsNote;
class MailMessage;

// A frame that places the panes and routes commands. Each pane owns its model and keeps
// it up to date from the collections' change notifications while its window is the
// installed one (SetMainWindow).
class MainWindow {
 public:
  MainWindow() = default;
  virtual ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // The folder pane's model (mailboxes and folders).
  FolderTree folderTree;

  // The panes' models.
  controls::ListView lstInbox;      // message list
  controls::ListView lstContacts;   // contacts pane
  controls::ListView lstFavorites;  // favorites pane
  controls::ListView lstNotebook;   // notebook list
  controls::StatusBar sbStatusBar;  // panels "message", "progress", "items", "security", "status"
  controls::ImageList imlLists, imlContacts, imlFiles;

  // The panes follow the collections (on) or stop following them; SetMainWindow moves
  // this from the window it replaces to the one it installs.
  virtual void Listen(bool on);

  // ---- folder tree: the procedures callers know, forwarded to the folder pane's model.
  bool FolderAddAccount(const clsAccount& account) { return folderTree.AddAccount(account); }
  void FolderAddItem(const clsFolder& folder) { folderTree.AddFolder(folder); }
  void FoldersSort() { folderTree.Sort(); }
  int32_t FoldersFindKey(const std::string& key) const { return folderTree.FindKey(key); }
  int32_t FoldersFindSelectedNode() const { return folderTree.SelectedNode(); }
  std::string FoldersFindAccount() const { return folderTree.SelectedAccount(); }
  int16_t FoldersIsAccount(int32_t node) const { return folderTree.IsAccount(node); }
  int16_t FoldersIsSent(int32_t node) const { return folderTree.IsSent(node); }
  int16_t FoldersIsDrafts(int32_t node) const { return folderTree.IsDrafts(node); }
  int16_t FoldersIsTrash(int32_t node) const { return folderTree.IsTrash(node); }
  std::string FoldersFindFolder() const { return folderTree.SelectedKey(); }
  int32_t FoldersParentIndex(int32_t node) const { return folderTree.ParentIndex(node); }
  int32_t FoldersChildCount(int32_t node) const { return folderTree.ChildCount(node); }
  void FoldersMoveNode(int32_t node, int32_t newParent) { folderTree.MoveNode(node, newParent); }
  std::string GetParentFolder(const std::string& key) const { return folderTree.ParentKey(key); }

  // The "Poll Every" menu of the mailbox commands: eight items, "15 seconds" checked.
  static constexpr int32_t kPollIntervals[8] = {10000, 15000, 30000, 60000, 120000, 300000, 600000, 900000};
  bool mnuToolsFrequencyChecked[8] = {false, true, false, false, false, false, false, false};
  virtual void ClearFrequencyMenus();
  // The interval of the checked item (the highest checked wins); 15000 when none.
  virtual int32_t GetPollingFrequency();
  // Checks the item of exactly this interval; none when no item has it.
  virtual void SetPollingFrequency(int32_t interval);

  // ---- message list (mail and letter rows)
  // Colour of every letter row: dark green (red + 256 green + 65536 blue).
  static constexpr int32_t kLetterColor = 112 * 256;
  // The view toggles "Show Received Mail" and "Show Sent Letters" are the frame's
  // mnuToolsInboxChecked and mnuToolsSentChecked.
  // 1 while a search redraws the list; the find text.
  int16_t mSearching = 0;
  std::string txtFind;
  // The file name (MailFile or LetterFile) of the item the preview shows; "" makes the
  // preview show the selected row again on its next tick.
  std::string mPreviewKey;
  int16_t mPreviewVirus = 0;
  int16_t mPreviewLinksBlocked = 0;
  // Adds the mail's row (key MailFile, tag "Mail") when it belongs to that node of that mailbox.
  virtual void InboxAddItem(const clsMail& mail, int32_t node, const std::string& accountKey);
  // Adds the letter's row (key LetterFile, tag "Letter") when it belongs to that node's view.
  virtual void OutboxAddItem(const clsLetter& letter, int32_t node, const std::string& accountKey);
  // The sort field of the rows' sort texts: 1 flag, 2 paperclip, 3 subject, 4 address,
  // 5 date or time (also when no column is marked). A column is marked when its header's
  // Tag is "1"; the last marked column wins.
  virtual int16_t InboxGetSortColumn();
  // 1 when the folder key is the selected node's or lies below it, else 0.
  virtual int16_t InboxFolderActive(const std::string& folderKey);
  // Empties and refills the list for the selected node: letters, then mails, sorted once on
  // the sort text; then the notebook list, and the top row selected.
  virtual void InboxRedraw();
  // Widths of the flag and paperclip headers, and the header icons from the sort marks.
  virtual void InboxColumnsReset();
  // Computes every row's sort text again and sorts once. A row whose record is gone ends
  // it; the list then stays unsorted until the next refill.
  virtual void InboxResort();
  // A header click (1-based column): moves the sort mark (Date and Time together), then
  // resets the headers and sorts again. Always ascending.
  virtual void InboxColumnClick(int32_t column);
  // Keeps the hidden sort column at width 0.
  void tmrSentryTimer();
  // Every 5 seconds: letter rows that were bold turn plain once sent, with the new status
  // icon; the receipt icon of every letter row follows its receipts.
  void tmrOutboxDrawTimer();
  // The icon keys of a letter row: subject (status) and address (receipts, "" for none).
  static std::string LetterStatusIcon(const clsLetter& letter);
  static std::string LetterReceiptIcon(const clsLetter& letter);
  // Font, colours and the subject and address icons of a mail row. The headless window
  // sets the bold state only; the client's window applies the full rules.
  virtual void InboxStyleMailRow(controls::ListItem& row, const clsMail& mail);
  // Refills the notebook list when it is shown; then selects only the top row of the
  // message list (none when it is empty).
  virtual void NotebookRedraw();
  // Queues a receipt for a received mail (deleted 1: a "deleted" receipt). The pipeline's
  // window overrides it; the headless window sends nothing.
  virtual void OutboxSendReceipt(clsMail& mail, int16_t deleted) {
    (void)mail;
    (void)deleted;
  }

  // ---- contacts and favorites panes
  // Adds the contact's row to lstContacts when it belongs to the view of the node
  // (nothing when the mailbox key is empty or the node is -1).
  virtual void ContactAddItem(const clsContact& contact, int32_t node, const std::string& accountKey);
  // Adds the group's row to lstContacts when it belongs to the view of the node.
  virtual void GroupAddItem(const clsGroup& group, int32_t node, const std::string& accountKey);
  bool NodeShowsFolder(int32_t node, const std::string& accountKey, const std::string& itemFolder) const {
    return folderTree.ShowsFolder(node, accountKey, itemFolder);
  }

  // ---- notebook list
  // "Show Notebook" (the notebook's menu entries start hidden and unchecked).
  bool mnuViewNotebookChecked = false;
  // Adds the note's row (key NoteKey, tag "Note", date and time columns) when it is not
  // done and lies in the selected node of that mailbox, and matches a running find.
  virtual void NotebookAddItem(const clsNote& note, int32_t node, const std::string& accountKey);
  // The column the notebook list is sorted on: 1 flag, 2 text, 3 subject, 4 date or time
  // (also when no column is marked). A column is marked when its header's Tag is "1".
  virtual int16_t NoteboookGetSortColumn();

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

  // ---- presence and alerts
  // The receivers of the messages between installations and the new-mail alert window.
  // The headless window records each call in presenceCalls ("Name|mailbox|detail").
  std::vector<std::string> presenceCalls;
  int32_t alertWindowsOpened = 0;
  // Pings the contacts that are due (once per mailbox on every intake tick).
  virtual void StatusPingContacts() { presenceCalls.push_back("StatusPingContacts||"); }
  // Answers a status request when the address is a contact of the mailbox.
  virtual void StatusSendResponse(const std::string& accountKey, const std::string& address) {
    presenceCalls.push_back("StatusSendResponse|" + accountKey + "|" + address);
  }
  virtual void StatusReceiveResponse(const MailMessage& message, const std::string& accountKey);
  virtual void ChatReceive(const MailMessage& message, const std::string& accountKey);
  virtual void MessageReceive(const std::string& subject, const MailMessage& message, const std::string& accountKey);
  // Creates, shows and centres the alert window (the caller checked none is open).
  virtual void AlertOpen() { ++alertWindowsOpened; }
  // ---- end of presence and alerts

  // The rows of a refill, which holds the records themselves: the row keeps its record
  // for the re-sort.
  void MailRow(const clsMail& mail, std::shared_ptr<const void> record, int32_t node, const std::string& accountKey);
  void LetterRow(const clsLetter& letter, std::shared_ptr<const void> record, int32_t node,
                 const std::string& accountKey);

  // Removes the first row whose key equals key from a list (nothing when none).
  static void RemoveRow(controls::ListView& list, const std::string& key) { list.RemoveKey(key); }
  // Removes the first node whose Key equals key, with the nodes below it.
  void RemoveNode(const std::string& key) { folderTree.Remove(key); }
};

// The process's main window (a headless one until the client installs its own).
MainWindow& frmMain();
// Installs the window (nullptr restores a fresh headless one). The caller keeps ownership;
// a window that is destroyed while installed uninstalls itself.
void SetMainWindow(MainWindow* window);

}  // namespace vt
