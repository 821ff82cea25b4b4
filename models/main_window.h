// The narrow interface of the main window that the logic reaches: its panes' models, the
// menus' check marks, the redraws and the presence receivers. It implements what the
// stores read of the window (WindowSettings) and hands itself to them when installed. The
// headless default keeps the models only; the client's window derives from it and shows
// the same models.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "models/contact_list.h"
#include "models/folder_tree.h"
#include "models/message_list.h"
#include "models/notebook_list.h"
#include "models/preview_state.h"
#include "models/status_line.h"
#include "models/view_marks.h"
#include "platform/controls/controls.h"
#include "records/window_settings.h"

namespace vt {

class clsMail;
class MailMessage;

// A frame that places the panes and routes commands. Each pane owns its model and keeps
// it up to date from the collections' change notifications while its window is the
// installed one (SetMainWindow).
class MainWindow : public WindowSettings, public ViewMarks {
 public:
  MainWindow() = default;
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // The folder pane's model (mailboxes and folders).
  FolderTree folderTree;
  // The message list pane's model (mail and letter rows of the selected node).
  MessageList messageList{folderTree, *this};
  // The contacts pane's model (contacts and groups of the selected node) and the
  // favorites pane's (the favourites of the selected mailbox).
  ContactList contactList{folderTree};
  FavoriteList favoriteList{folderTree};
  // The notebook list pane's model (note rows of the selected node).
  NotebookList notebookList{folderTree, *this, messageList};
  // The status line's model (panels "message", "progress", "items", "security", "status").
  StatusLine statusLine;
  // What the preview pane shows and the warnings it raised.
  PreviewState preview;

  // The panes follow the collections (on) or stop following them; SetMainWindow moves
  // this from the window it replaces to the one it installs.
  virtual void Listen(bool on);

  // ---- what the stores read of the window (WindowSettings)
  int16_t InboxSortColumn() const override { return messageList.SortColumn(); }
  int16_t NotebookSortColumn() const override { return notebookList.SortColumn(); }
  bool CompanyFirst() const override { return mnuToolsCompanyChecked; }
  int32_t PollInterval() const override { return GetPollingFrequency(); }
  void SetPollInterval(int32_t interval) override { SetPollingFrequency(interval); }
  std::string SelectedFolder() const override { return folderTree.SelectedKey(); }
  std::string FolderParent(const std::string& folderKey) const override { return folderTree.ParentKey(folderKey); }
  void FoldersRead(const clsFolders& folders) override;
  void MailLeavesUnread(clsMail& mail) override { OutboxSendReceipt(mail, 1); }

  // The "Poll Every" menu of the mailbox commands: eight items, "15 seconds" checked.
  static constexpr int32_t kPollIntervals[8] = {10000, 15000, 30000, 60000, 120000, 300000, 600000, 900000};
  void ClearFrequencyMenus();
  // The interval of the checked item (the highest checked wins); 15000 when none.
  int32_t GetPollingFrequency() const;
  // Checks the item of exactly this interval; none when no item has it.
  void SetPollingFrequency(int32_t interval);

  // ---- message list
  // Refills the message list for the selected node, then the notebook list, and selects
  // the top row. The client's window redraws its view once around it.
  virtual void InboxRedraw();
  // InboxRedraw after a change of how the rows look, not of which rows show or their order
  // (Mark All as Read): the message list keeps its rows, each mail row styled again from its
  // record and the headers reset as a refill resets them; then the notebook list, and the
  // top row selected.
  virtual void InboxRestyle();
  // Sorts every row again on its new sort text (the client's window: one view reset).
  virtual void InboxResort() { messageList.Resort(); }
  // A header click (1-based column): moves the sort mark (Date and Time together), then
  // resets the headers and sorts again. Always ascending.
  void InboxColumnClick(int32_t column) {
    if (messageList.MoveSortMark(column)) InboxResort();
  }
  void tmrSentryTimer() { messageList.SentryTick(); }
  void tmrOutboxDrawTimer() { messageList.OutboxDrawTick(); }
  // Refills the notebook list when it is shown; then selects only the top row of the
  // message list (none when it is empty).
  virtual void NotebookRedraw();
  // Queues a receipt for a received mail (deleted 1: a "deleted" receipt). The pipeline's
  // window overrides it; the headless window sends nothing.
  virtual void OutboxSendReceipt(clsMail& mail, int16_t deleted) {
    (void)mail;
    (void)deleted;
  }

  // ---- frame (status bar, menus, tray)
  // Pane sizes in twips (the layout keeps them within its own limits).
  int32_t SizeLeft = 2000, SizeRight = 2000, SizeFavorites = 2000, SizePreview = 2500, SizeFiles = 2000;
  // The menus' check marks are the ViewMarks this window derives from.
  //
  // The hours of the Automatic Backup items, in the order of mnuFileSaveChecked.
  static constexpr int32_t kBackupHours[6] = {0, 1, 2, 3, 6, 12};
  void ClearBackupMenus() {
    for (bool& c : mnuFileSaveChecked) c = false;
  }

  // ---- presence and alerts
  // The receivers of the messages between installations and the new-mail alert window
  // (presence/InstallPresence, ui/presence); a call without its receiver does nothing.
  struct PresenceReceivers {
    std::function<void()> StatusPingContacts;
    std::function<void(const std::string&, const std::string&)> StatusSendResponse;
    std::function<void(const MailMessage&, const std::string&)> StatusReceiveResponse, ChatReceive;
    std::function<void(const std::string&, const MailMessage&, const std::string&)> MessageReceive;
    std::function<void()> AlertOpen;
  } presence;
  // Pings the contacts that are due (once per mailbox on every intake tick).
  virtual void StatusPingContacts() {
    if (presence.StatusPingContacts) presence.StatusPingContacts();
  }
  // Answers a status request when the address is a contact of the mailbox.
  virtual void StatusSendResponse(const std::string& accountKey, const std::string& address) {
    if (presence.StatusSendResponse) presence.StatusSendResponse(accountKey, address);
  }
  virtual void StatusReceiveResponse(const MailMessage& message, const std::string& accountKey) {
    if (presence.StatusReceiveResponse) presence.StatusReceiveResponse(message, accountKey);
  }
  virtual void ChatReceive(const MailMessage& message, const std::string& accountKey) {
    if (presence.ChatReceive) presence.ChatReceive(message, accountKey);
  }
  virtual void MessageReceive(const std::string& subject, const MailMessage& message, const std::string& accountKey) {
    if (presence.MessageReceive) presence.MessageReceive(subject, message, accountKey);
  }
  // Creates, shows and centres the alert window (the caller checked none is open).
  virtual void AlertOpen() {
    if (presence.AlertOpen) presence.AlertOpen();
  }
  // ---- end of presence and alerts
};

// For a command that removes many records: while it lives, the rows of the removed records
// stay in their places in every list pane of the window and leave together at its end, with
// one reset of each view (controls::RemovalHold), not one removal (and one new layout of the
// view) for every row.
class PaneRemovalHold {
 public:
  explicit PaneRemovalHold(MainWindow& w)
      : messages_(w.messageList.rows),
        contacts_(w.contactList.rows),
        favorites_(w.favoriteList.rows),
        notes_(w.notebookList.rows) {}

 private:
  controls::RemovalHold messages_, contacts_, favorites_, notes_;
};

// The process's main window (a headless one until the client installs its own).
MainWindow& frmMain();
// Installs the window (nullptr restores a fresh headless one). The caller keeps ownership;
// a window that is destroyed while installed uninstalls itself.
void SetMainWindow(MainWindow* window);

}  // namespace vt
