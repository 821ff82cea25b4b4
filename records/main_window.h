// What the records and the mail pipeline reach of the main window: its panes' models
// and the calls that add and remove rows and nodes. The headless default keeps the
// models only; the client's window derives from it and shows the same models.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/controls/controls.h"
#include "records/contact_list.h"
#include "records/folder_tree.h"
#include "records/message_list.h"
#include "records/notebook_list.h"
#include "records/preview_state.h"
#include "records/status_line.h"
#include "records/view_marks.h"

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

  // The check marks of the menus that the panes and stores read.
  ViewMarks marks;
  // The folder pane's model (mailboxes and folders).
  FolderTree folderTree;
  // The message list pane's model (mail and letter rows of the selected node).
  MessageList messageList{folderTree, marks};
  // The contacts pane's model (contacts and groups of the selected node) and the
  // favorites pane's (the favourites of the selected mailbox).
  ContactList contactList{folderTree};
  FavoriteList favoriteList{folderTree};
  // The notebook list pane's model (note rows of the selected node).
  NotebookList notebookList{folderTree, marks, messageList};
  // The status line's model (panels "message", "progress", "items", "security", "status").
  StatusLine statusLine;
  // What the preview pane shows and the warnings it raised.
  PreviewState preview;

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
  bool (&mnuToolsFrequencyChecked)[8] = marks.frequency;
  virtual void ClearFrequencyMenus();
  // The interval of the checked item (the highest checked wins); 15000 when none.
  virtual int32_t GetPollingFrequency();
  // Checks the item of exactly this interval; none when no item has it.
  virtual void SetPollingFrequency(int32_t interval);

  // ---- message list: the procedures callers know, forwarded to the pane's model.
  static constexpr int32_t kLetterColor = MessageList::kLetterColor;
  // The find state of the list: 1 while a search redraws it; the find text.
  int16_t& mSearching = messageList.searching;
  std::string& txtFind = messageList.findText;
  void InboxAddItem(const clsMail& mail, int32_t node, const std::string& accountKey) {
    messageList.AddMail(mail, node, accountKey);
  }
  void OutboxAddItem(const clsLetter& letter, int32_t node, const std::string& accountKey) {
    messageList.AddLetter(letter, node, accountKey);
  }
  int16_t InboxGetSortColumn() const { return messageList.SortColumn(); }
  int16_t InboxFolderActive(const std::string& folderKey) const { return folderTree.SelectedOrBelow(folderKey); }
  // Refills the message list for the selected node, then the notebook list, and selects
  // the top row. The client's window redraws its view once around it.
  virtual void InboxRedraw();
  void InboxColumnsReset() { messageList.ColumnsReset(); }
  // Sorts every row again on its new sort text (the client's window: one view reset).
  virtual void InboxResort() { messageList.Resort(); }
  // A header click (1-based column): moves the sort mark (Date and Time together), then
  // resets the headers and sorts again. Always ascending.
  void InboxColumnClick(int32_t column) {
    if (messageList.MoveSortMark(column)) InboxResort();
  }
  void tmrSentryTimer() { messageList.SentryTick(); }
  void tmrOutboxDrawTimer() { messageList.OutboxDrawTick(); }
  static std::string LetterStatusIcon(const clsLetter& letter) { return MessageList::LetterStatusIcon(letter); }
  static std::string LetterReceiptIcon(const clsLetter& letter) { return MessageList::LetterReceiptIcon(letter); }
  void InboxStyleMailRow(controls::ListItem& row, const clsMail& mail) const { messageList.StyleMailRow(row, mail); }
  // Refills the notebook list when it is shown; then selects only the top row of the
  // message list (none when it is empty).
  virtual void NotebookRedraw();
  // Queues a receipt for a received mail (deleted 1: a "deleted" receipt). The pipeline's
  // window overrides it; the headless window sends nothing.
  virtual void OutboxSendReceipt(clsMail& mail, int16_t deleted) {
    (void)mail;
    (void)deleted;
  }

  // ---- contacts and favorites panes: the procedures callers know, forwarded to the
  // contacts pane's model.
  void ContactAddItem(const clsContact& contact, int32_t node, const std::string& accountKey) {
    contactList.AddContact(contact, node, accountKey);
  }
  void GroupAddItem(const clsGroup& group, int32_t node, const std::string& accountKey) {
    contactList.AddGroup(group, node, accountKey);
  }
  bool NodeShowsFolder(int32_t node, const std::string& accountKey, const std::string& itemFolder) const {
    return folderTree.ShowsFolder(node, accountKey, itemFolder);
  }

  // ---- notebook list: the procedures callers know, forwarded to the pane's model.
  bool& mnuViewNotebookChecked = marks.notebook;
  void NotebookAddItem(const clsNote& note, int32_t node, const std::string& accountKey) {
    notebookList.AddNote(note, node, accountKey);
  }
  int16_t NoteboookGetSortColumn() const { return notebookList.SortColumn(); }

  // ---- frame (status bar, menus, tray)
  // Pane sizes in twips (the layout keeps them within its own limits).
  int32_t SizeLeft = 2000, SizeRight = 2000, SizeFavorites = 2000, SizePreview = 2500, SizeFiles = 2000;
  // The menus' check marks under the names of their items (see ViewMarks).
  bool& mnuToolsInboxChecked = marks.inbox;
  bool& mnuToolsSentChecked = marks.sent;
  bool& mnuToolsCompanyChecked = marks.company;
  bool& mnuToolsLabelsChecked = marks.labels;
  bool& mnuFileDefaultChecked = marks.defaultClient;
  // The hours of the Automatic Backup items, in the order of ViewMarks::backup.
  static constexpr int32_t kBackupHours[6] = {0, 1, 2, 3, 6, 12};
  bool (&mnuFileSaveChecked)[6] = marks.backup;
  void ClearBackupMenus() {
    for (bool& c : mnuFileSaveChecked) c = false;
  }

  // ---- presence and alerts
  // The receivers of the messages between installations and the new-mail alert window.
  // The headless window records each call in presenceCalls ("Name|mailbox|detail").
  std::vector<std::string> presenceCalls;
  int32_t alertWindowsOpened = 0;
  // The presence layer's receivers (presence/InstallPresence); a call whose receiver is
  // set goes there instead of being recorded.
  struct PresenceReceivers {
    std::function<void()> StatusPingContacts;
    std::function<void(const std::string&, const std::string&)> StatusSendResponse;
    std::function<void(const MailMessage&, const std::string&)> StatusReceiveResponse, ChatReceive;
    std::function<void(const std::string&, const MailMessage&, const std::string&)> MessageReceive;
    std::function<void()> AlertOpen;
  } presence;
  // Pings the contacts that are due (once per mailbox on every intake tick).
  virtual void StatusPingContacts() {
    if (presence.StatusPingContacts) return presence.StatusPingContacts();
    presenceCalls.push_back("StatusPingContacts||");
  }
  // Answers a status request when the address is a contact of the mailbox.
  virtual void StatusSendResponse(const std::string& accountKey, const std::string& address) {
    if (presence.StatusSendResponse) return presence.StatusSendResponse(accountKey, address);
    presenceCalls.push_back("StatusSendResponse|" + accountKey + "|" + address);
  }
  virtual void StatusReceiveResponse(const MailMessage& message, const std::string& accountKey);
  virtual void ChatReceive(const MailMessage& message, const std::string& accountKey);
  virtual void MessageReceive(const std::string& subject, const MailMessage& message, const std::string& accountKey);
  // Creates, shows and centres the alert window (the caller checked none is open).
  virtual void AlertOpen() {
    ++alertWindowsOpened;
    if (presence.AlertOpen) presence.AlertOpen();
  }
  // ---- end of presence and alerts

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
