// The main window: created hidden at start, shown from the tray icon, hidden again by its
// close box; Exit (File menu, tray menu, signals, end of the session) ends the client in
// order. The panes' models live in vt::MainWindow; this class shows them.
#pragma once
#include <QMainWindow>
#include <QTimer>
#include <functional>

#include "base/oledate.h"
#include "models/main_window.h"
#include "ui/frame/layout.h"

class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;

namespace vt {
struct StatusControls;
}

namespace vt::widgets {
class CaptionBar;
class ListViewWidget;
class PictureButton;
class StatusBarWidget;
}  // namespace vt::widgets

namespace vt::ui {

class ContactCommands;
class ContactsPane;
class FavoritesPane;
class FolderPane;
class NotebookPane;
class frmTray;
class PreviewPane;
class MessageListPane;

class frmMain : public QMainWindow, public vt::MainWindow {
  Q_OBJECT

 public:
  frmMain();
  ~frmMain() override;

  // The load step: hidden menu entries, start values of the window, the tray icon.
  void FormLoad();
  // Applies the remembered placement (gMainWindowState, Left, Top, Width, Height) to the
  // window without showing it.
  void RestoreWindow();
  // Takes the window's placement into the globals (twips) for the next start.
  void RememberWindow();
  // The tray icon's left click and its "Restore" item: shows the window in front.
  void RestoreMain();
  // Adds the tray icon (nothing visible changes when it is there already). False where
  // the desktop has no tray.
  bool AddTrayIcon();
  // The orderly exit: gReady 0, placement remembered, transfer program told to stop,
  // every store saved, tray icon removed, Temp emptied; then the event loop ends. Runs once.
  void Exit();
  bool Exiting() const { return exiting_; }
  // True while the rows' alphabetical places are still being found after a sort.
  bool PlacingRowsAhead() const { return tmrPlaceAhead_.isActive(); }

  // Lays the whole window out from its client size, the pane sizes and the view
  // options (pane sizes are kept to their limits and written back).
  void DoResize();
  // Redraws the panes for the selected tree node. With `serve`, it is called between short
  // runs of the message list's fill (its rows made a run at a time, their sort, the notebook
  // and the view's reset): the caller serves the window's events there, not the user's
  // input. The same rows, order and selection.
  void DoRedraw(const std::function<void()>& serve = nullptr);
  // DoRedraw with the message list's rows kept, each styled again (InboxRestyle).
  void RestyleRedraw();
  // The layout computed by the last DoResize (twips).
  const LayoutResult& lastLayout() const { return layout_; }
  int32_t mPreviewTop = 0;
  int16_t mSplitterDrag = 0;

  // The message list, wrapped so that the view resets once per refill or re-sort.
  void InboxRedraw() override;
  void InboxRestyle() override;
  void InboxResort() override;

  // The preview's widgets (heading, browser, attachment list); the window places them
  // and owns them from then on. Until set, plain stand-ins are shown.
  void SetPreviewWidgets(QWidget* heading, QWidget* browser, QWidget* files);
  QWidget* previewHeading() const { return fmePreview_; }
  QWidget* previewBrowser() const { return webBrowser_; }
  QWidget* previewFiles() const { return lstFiles_; }

  // Queues the read or deleted receipt a mail asked for (the records call it when a mail
  // is deleted unread).
  void OutboxSendReceipt(clsMail& mail, int16_t deleted) override;

  // ---- message list: selection services, find bar, day watch
  // Index of the first selected row in display order; -1 when none.
  int32_t InboxFindSelectedRow();
  // Makes the row with that key the only selected one (when there is one); the list gets
  // the focus in every case.
  void InboxSelectLine(const std::string& key);
  void InboxSetFocus();
  // Opens or closes the find bar (closing lists everything again).
  void FindToggle();
  // One filtered redraw with the find text.
  void RunSearch();
  // Every 15 seconds: a new day redraws the panes.
  void tmrDateTimer();
  OleDate mLastDate = 0;
  // The list's right click on a row (-1: below the rows): selects it alone and opens the
  // list's menu for a mail or letter row. Returns the menu shown (nullptr for none).
  QMenu* InboxRightClick(const QPoint& globalPos, int32_t position, bool open = true);
  QMenu* mnuInbox() const { return mnuInbox_; }

  // ---- message commands
  void InboxOpen();
  void InboxOpenMail();
  void InboxOpenLetter();
  void InboxDoubleClick();
  void InboxDeleteSelected();
  void InboxTogglePriority();
  void InboxReadAll();
  void OutboxNew();
  void InboxEditContact();
  void DoSelectAll();
  // The windows and commands of other parts of the client, installed by their owners.
  // Opening hands the record to the window (its Init has run when the call returns true);
  // the list then lets go of the record. Without an opener nothing opens.
  std::function<bool(const std::shared_ptr<clsMail>&)> openMailWindow;
  std::function<bool(const std::shared_ptr<clsLetter>&)> openLetterWindow;
  std::function<void(const std::string& contactKey)> editContact;
  std::function<void()> outboxReply, outboxReplyAll, outboxForward, contactsAddSenders;
  // Send Email on the contacts and favorites panes (one letter per selected contact or group
  // row), and Forward of the selected message row to an address (message rows dropped on a
  // contact or group row pass its address or its members' addresses).
  std::function<void()> contactsSendEmail, favoritesSendEmail;
  std::function<void(const std::string& address)> outboxForwardTo;
  // Closes the open letter windows (each saves or discards its letter) before the exit
  // saves the stores.
  std::function<void()> unloadLetterWindows;
  // The contacts and favorites panes and their commands.
  ContactsPane* contactsPane() const { return contactsPane_; }
  FavoritesPane* favoritesPane() const { return favoritesPane_; }
  ContactCommands& contactCommands() { return *contactCommands_; }
  // The system beep (through the sound service).
  void Beep();
  // The progress window of the last deletion of several rows: its maximum and last value.
  int32_t lastProgressMaximum = 0, lastProgressValue = 0;

  // Timer callbacks (public so that tests call them directly).
  void tmrSaveTimer();
  void tmrHeadingsTimer();
  // Every 5 seconds: the folder counts, then the tray's state and unread number.
  void tmrFoldersTimer();

  QWidget* client() const { return client_; }
  FolderPane* folderPane() const { return folders_; }
  MessageListPane* messagePane() const { return inbox_; }
  widgets::StatusBarWidget* statusBarWidget() const { return statusBar_; }
  QLabel* lblMain() const { return lblMain_; }
  QLabel* lblTime() const { return lblTime_; }
  QAction* mnuEditFind() const { return mnuEditFind_; }
  QAction* mnuToolsInbox() const { return mnuToolsInbox_; }
  QAction* mnuToolsSent() const { return mnuToolsSent_; }
  QAction* mnuToolsLabels() const { return mnuToolsLabels_; }

  // The tray icon form and its menu; the preview pane.
  frmTray* systemForm() const { return tray_; }
  QMenu* trayMenu() const;
  PreviewPane* previewPane() const { return preview_; }
  // The notebook list pane (its menu items are hidden; tests reach it here).
  NotebookPane* notebookPane() const { return notebook_; }
  QAction* mnuFileExit() const { return mnuFileExit_; }

  // ---- status bar and the buttons the status timer writes
  // tmrStatus (500 ms, runs whatever gReady says): the status timer of the mail pipeline,
  // whose values this window shows: JBOServer's caption and mark, ProgressBar1.
  void tmrStatusTimer();
  widgets::PictureButton* JBOServer() const { return lowerButtons_[4]; }
  widgets::PictureButton* JBOSMTP() const { return lowerButtons_[2]; }
  QProgressBar* ProgressBar1() const;
  QCheckBox* cbStatus() const { return cbStatus_; }

  // ---- Polling, Organize and File > Advanced menus
  QMenu* mnuTools() const { return mnuTools_; }
  QMenu* mnuFileAdvanced() const { return mnuFileAdvanced_; }
  QMenu* mnuOrganize() const { return mnuOrganize_; }
  // The menu items by object name (mnuToolsPoll, mnuToolsFrequency1 ...); nullptr when none.
  QAction* MenuItem(const char* name) const;
  // "Organize Mailbox" and the Organize button: the reorganisation with its progress window.
  void MailsReorganize();
  // The progress window of the last reorganisation: its maximum and last value.
  int32_t lastReorganizeMaximum = -1, lastReorganizeValue = -1;
  // "POP Server Mailbox..." opens the server mailbox window installed here by its owner;
  // without one the item is disabled.
  std::function<void()> openServerMailbox;
  // Organize > "Styles" (created hidden, and nothing shows it) opens the styles editor
  // installed here by its owner; enabled only while no editing window is open.
  std::function<void()> openStylesWindow;

  // ---- menu bar, command buttons and menu state (frm_main_menus.cpp)
  // Enables "Open Backup..." and "Save Backup As..." (and the two maintenance commands)
  // only while no counted window is open; runs after every change of gNumWindows.
  void UpdateMenus();
  // Puts the menu bar and its menus in their order once every part of the client has
  // added its items (the client calls it after installing them).
  void ArrangeMenus();
  // F1: the help page of the focused pane ("contacts.htm", "folders.htm", else the
  // introduction); nothing without a focused control of this window.
  void DoHelp();
  // "Tech Support (Email)...": a letter to the support address from the selected mailbox.
  void SupportLetter();
  // Opens a letter window and returns it (the hand-over makes it topmost and centres it).
  std::function<QWidget*(const std::shared_ptr<clsLetter>&)> openLetterWidget;
  // Shows a message file in a message window (the hand-over and "Open Mail File...").
  std::function<void(const std::string& path)> openEmlFile;
  widgets::PictureButton* Button(const char* name) const;

  // ---- backup, restore and maintenance (frm_main_backup.cpp)
  void mnuFileSaveClick();                 // Save Backup As...
  void mnuFileOpenClick();                 // Open Backup...
  void mnuFileBackupsClick(int32_t item);  // Automatic Backup: 0 Never ... 5 Every 12 Hours
  void tmrBackupTimer();                   // every 60000 ms
  void mnuToolsCleanupClick();
  void mnuToolsRebuildClick();
  QTimer& tmrBackup() { return tmrBackup_; }
  // How long a restore waits for the transfer program to end (ms).
  int32_t serverStopWait = 60000;
  // Run by a restore once no transfer program runs on the folder, before anything is
  // replaced (tests start a transfer program there, as one on its way up would).
  std::function<void()> restoreServerStopped;

  // ---- hand-over of mailto links, message files and the window (frm_main_handover.cpp)
  // Every 500 ms while ready: every waiting hand-over in the order they came; a message
  // file opens in a message window, a link as a new letter, a start without one shows the
  // window as the tray's Open does.
  void tmrMailtoTimer();
  QTimer& tmrMailto() { return tmrMailto_; }

  // ---- splitters (frm_main_splitters.cpp): positions in twips of the client area
  // The splitter whose gap holds the point (the last of the five that does), 0 for none.
  int16_t SplitterZone(int32_t x, int32_t y) const;
  void SplitterMouseDown(Qt::MouseButton button, int32_t x, int32_t y);
  void SplitterMouseMove(int32_t x, int32_t y);
  void SplitterMouseUp();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // Over the tree and the list: a mouse move sets the arrow pointer (ending a splitter's
  // sizing pointer), a button released ends a splitter drag.
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // InboxRedraw, with `serve` (when set) called between short runs of the message list's
  // fill, as DoRedraw says.
  void InboxFill(const std::function<void()>& serve);
  // The date at the heading bar's right end, as wide as its text; it is shown only where it
  // leaves the heading's text whole.
  void PlaceHeadingDate();
  // A new letter of the default mailbox from a handed-over link, topmost and centred.
  void OpenHandedOverLink(const std::string& text);
  void BuildMenus();
  void BuildTray();
  void BuildPanes();
  void BuildImageLists();
  void ViewToggle(QAction* item, bool& mark);
  void BuildListCommands();
  void BuildCommandMenus();
  void ShowStatus(const vt::StatusControls& c);
  void ApplyFind(bool open);
  void ReselectAfterRemoval(int32_t old);
  void BuildFrameMenus();
  // Both button rows across the client width (twips): equal buttons from g to the width
  // less g; during a splitter drag (widths false) only their tops are set.
  void ToolbarLayout(int32_t scaleWidth, int32_t g, int32_t upperTop, int32_t lowerTop, bool widths);
  void InstallSplitters();
  bool SplitterEvent(QEvent* event);
  QTimer tmrBackup_, tmrMailto_;
  QMenu* mnuInbox_ = nullptr;
  QTimer tmrDate_;
  QWidget* client_ = nullptr;
  std::vector<widgets::PictureButton*> upperButtons_, lowerButtons_;
  QLabel* lblMain_ = nullptr;
  QLabel* lblTime_ = nullptr;
  FolderPane* folders_ = nullptr;
  MessageListPane* inbox_ = nullptr;
  widgets::CaptionBar* fmeContacts_ = nullptr;
  widgets::CaptionBar* fmeFavorites_ = nullptr;
  widgets::CaptionBar* fmeNotebook_ = nullptr;
  widgets::ListViewWidget* lstContactsView_ = nullptr;
  widgets::ListViewWidget* lstFavoritesView_ = nullptr;
  widgets::ListViewWidget* lstNotebookView_ = nullptr;
  QFrame* shpFind_ = nullptr;
  QLineEdit* txtFind_ = nullptr;
  widgets::PictureButton* jbSearch_ = nullptr;
  QWidget* fmePreview_ = nullptr;
  QWidget* webBrowser_ = nullptr;
  QWidget* lstFiles_ = nullptr;
  widgets::StatusBarWidget* statusBar_ = nullptr;
  QCheckBox* cbStatus_ = nullptr;
  QAction* mnuEditFind_ = nullptr;
  QAction* mnuToolsInbox_ = nullptr;
  QAction* mnuToolsSent_ = nullptr;
  QAction* mnuToolsLabels_ = nullptr;
  LayoutResult layout_;
  QTimer tmrHeadings_, tmrOutboxDraw_, tmrFolders_, tmrPlaceAhead_;
  bool foldersBusy_ = false;
  bool laying_ = false;
  frmTray* tray_ = nullptr;
  PreviewPane* preview_ = nullptr;
  NotebookPane* notebook_ = nullptr;
  QAction* mnuFileExit_ = nullptr;
  QMenu* mnuTools_ = nullptr;
  QMenu* mnuFileAdvanced_ = nullptr;
  QMenu* mnuOrganize_ = nullptr;
  QLabel* lblFind_ = nullptr;
  QTimer tmrStatus_;
  QTimer tmrSave_;
  bool exiting_ = false;
  std::unique_ptr<ContactCommands> contactCommands_;
  ContactsPane* contactsPane_ = nullptr;
  FavoritesPane* favoritesPane_ = nullptr;
};

// Keeps freed heap memory in the process instead of handing it back to the system after
// every refill of a large message list (the next refill would fault it in again).
void TuneHeapForLargeLists();

// Runs the handler on the event loop when SIGTERM, SIGINT or SIGHUP arrives (self-pipe);
// before a handler is set, such a signal ends the event loop.
void InstallExitSignals();
void SetExitHandler(std::function<void()> handler);
// The end asked for by a signal or by the end of the desktop session. Before an exit
// handler is set (the stores are not read yet) the process ends at once and writes
// nothing. Otherwise every open modal box, dialog and pop-up menu is closed first (they
// answer as if cancelled), and the handler runs once they are gone, back in the main
// event loop: the exit runs in order from any box.
void RequestExit();

}  // namespace vt::ui
