// The main window's menu bar as a whole: the File menu's backup, message-file and hidden
// items, View > "Show Contact Company", the Help menu's pages and support letter, the
// hidden "Styles" item, the order of every menu, the command buttons' tool tips, and the
// menu state that follows the counted editing windows.
#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <algorithm>

#include "base/globals.h"
#include "base/keys.h"
#include "base/version.h"
#include "core/help.h"
#include "core/mailboxes.h"
#include "core/ready_hold.h"
#include "core/startup.h"
#include "platform/shell/dialogs.h"
#include "platform/widgets/picture_button.h"
#include "records/globals.h"
#include "records/letter.h"
#include "ui/frame/frm_main.h"

namespace vt::ui {

namespace {

// CountChanged is a free function with no object of its own, so the window it refreshes is kept
// here. BuildFrameMenus sets it before it registers the listener, so even the first call finds the
// window.
frmMain* gCountWindow = nullptr;
void CountChanged() {
  if (gCountWindow) gCountWindow->UpdateMenus();
}

// The product's pages on the maker's web site.
const char* kHomePage = "https://www.veltrane.invalid/";
const char* kSupportPage = "https://www.veltrane.invalid/support/";

// Takes its argument by value because remove() edits in place. "&Help" becomes "Help", so titles
// can be compared without their mnemonic marks.
QString Plain(QString s) { return s.remove('&'); }

// The owner becomes the Qt parent, which controls lifetime only. The item appears in no menu until
// the caller adds or inserts it. The name matters as much as the caption, since Reorder finds
// entries by it.
QAction* NewItem(QObject* owner, const char* name, const char* caption, const char* shortcut = "") {
  auto* a = new QAction(QString::fromUtf8(caption), owner);
  a->setObjectName(QString::fromLatin1(name));
  // The default shortcut is an empty string, so its first character is the terminator and no key
  // is set. A null pointer must not be passed.
  if (*shortcut) a->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
  return a;
}

// The title has to be given without an ampersand and must match in case. Bar entries without a
// menu are skipped, and the result is null when nothing matches, so callers test it.
QMenu* TopMenu(QMenuBar* bar, const QString& title) {
  for (QAction* a : bar->actions())
    if (a->menu() && Plain(a->text()) == title) return a->menu();
  return nullptr;
}

// The name a menu entry is listed by: the action's, or its submenu's.
QString EntryName(QAction* a) {
  // The action's own name wins. The second test is what finds submenus such as "mnuFileBackups",
  // where the name was set on the QMenu and not on its action.
  if (!a->objectName().isEmpty()) return a->objectName();
  if (a->menu()) return a->menu()->objectName();
  return {};
}

// Puts the menu's entries in the order of `order`: names of actions or submenus, "-" for
// a separator, "*" for every entry the list does not name (in their present order). Old
// unnamed separators go; named entries that are missing are passed over.
void Reorder(QMenu* menu, const std::vector<const char*>& order) {
  // ArrangeMenus passes lookups straight in, so a menu that was not found arrives here as null and
  // is left alone.
  if (!menu) return;
  // This copy is the source for the rebuild. removeAction only detaches an action and does not
  // delete it, so the same objects can be added again below.
  const QList<QAction*> present = menu->actions();
  for (QAction* a : present) menu->removeAction(a);
  auto named = [&](const QString& name) -> QAction* {
    for (QAction* a : present)
      if (EntryName(a) == name) return a;
    return nullptr;
  };
  // With A, a plain separator, B and C present, the order "C", "-", "*" gives C, a new separator,
  // A, B.
  for (const char* entry : order) {
    const QString name = QString::fromLatin1(entry);
    if (name == "-") {
      menu->addSeparator();
    } else if (name == "*") {
      for (QAction* a : present) {
        // A separator with a name, such as "mnuFileBar2", gets past this test and is treated like
        // any other entry.
        if (a->isSeparator() && EntryName(a).isEmpty()) continue;
        bool listed = false;
        // An entry without a name never counts as listed, so it is kept at "*". An order without
        // "*" would drop unlisted entries from the menu.
        for (const char* e : order)
          if (EntryName(a) == QString::fromLatin1(e) && !EntryName(a).isEmpty()) listed = true;
        if (!listed) menu->addAction(a);
      }
    } else if (QAction* a = named(name)) {
      menu->addAction(a);
    }
  }
  // Separators at the ends or next to each other (where named entries were missing) go.
  QAction* last = nullptr;
  // actions() returns a list of its own, so removing entries from the menu does not disturb the
  // loop.
  for (QAction* a : menu->actions()) {
    const bool plainSeparator = a->isSeparator() && a->objectName().isEmpty();
    // `last` moves only when an entry is kept, so a run of separators shrinks to one. If
    // "mnuFileImport" is missing from the File menu, the "-" before it and the "-" after it meet,
    // and the second goes.
    if (plainSeparator && (!last || last->isSeparator())) {
      menu->removeAction(a);
      continue;
    }
    last = a;
  }
  // The loop has left no two plain separators together, so one removal is enough to clean the end.
  if (last && last->isSeparator() && last->objectName().isEmpty()) menu->removeAction(last);
}

}  // namespace

// Searches the upper row first, then the lower one. Null means that no button has the name, so
// callers check before use.
widgets::PictureButton* frmMain::Button(const char* name) const {
  for (auto* b : upperButtons_)
    if (b->objectName() == QLatin1String(name)) return b;
  for (auto* b : lowerButtons_)
    if (b->objectName() == QLatin1String(name)) return b;
  return nullptr;
}

// Needs the Exit and Labels actions to exist already, each as a Qt child of its menu, and the
// button rows to be filled. ArrangeMenus has to run later, because it looks up the items and menu
// names set here. The order in which items are added here is mostly provisional for that reason.
void frmMain::BuildFrameMenus() {
  gCountWindow = this;
  SetWindowCountListener(&CountChanged);

  // The command buttons' tool tips.
  static const char* kTips[][2] = {{"JBNew", "Create a new letter"},
                                   {"JBReply", "Create a reply addressed to the sender of the selected letter"},
                                   {"JBReplyAll",
                                    "Create a reply addressed to the sender and recipients of the selected letter"},
                                   {"JBForward", "Forward the selected letter"},
                                   {"JBContact", "Add the sender of the selected letter as a contact"},
                                   {"JBFlag", "Mark the selected letter as priority"},
                                   {"JBFind", "Find letters containing the specified text"},
                                   {"JBDelete", "Delete the selected letter"},
                                   {"JBRead", "Mark all letters in the folder as read"},
                                   {"JBODeleteReceipts", "Delete all receipts in the folder"},
                                   {"JBOSMTP", "Reorganize all mails for the account into folders"},
                                   {"JBOOrganize", "Adjust the security options"},
                                   {"JBOServer", "Show all quarantined mails"},
                                   {"cmdEmptyTrash", "Empty the trash for the account"}};
  for (const auto& t : kTips)
    if (auto* b = Button(t[0])) b->setToolTip(QString::fromUtf8(t[1]));  // own tip: the table above

  // The File menu is reached through the parent of its Exit action and is used without a test, so
  // that parent must be a QMenu.
  QMenu* file = qobject_cast<QMenu*>(mnuFileExit_->parent());
  file->setObjectName("mnuFile");
  mnuFileExit_->setObjectName("mnuFileExit");
  QAction* eml = NewItem(file, "mnuMessagesEML", "Open Mail File...");
  connect(eml, &QAction::triggered, this, [this] {
    // Nothing happens unless the ready flag is exactly 1. An empty path, or a hook that has not
    // been set, also ends the command quietly.
    if (gReady != 1) return;
    const std::string path = dialogs().OpenFileName("Open Mail", "Mail (*.eml)|*.eml|", "");
    if (!path.empty() && openEmlFile) openEmlFile(path);
  });
  file->addAction(eml);
  QAction* open = NewItem(file, "mnuFileOpen", "Open Backup...");
  connect(open, &QAction::triggered, this, [this] { mnuFileOpenClick(); });
  file->addAction(open);
  QAction* save = NewItem(file, "mnuFileSave", "Save Backup As...");
  connect(save, &QAction::triggered, this, [this] { mnuFileSaveClick(); });
  file->addAction(save);
  auto* backups = new QMenu("Automatic Backup", file);
  backups->setObjectName("mnuFileBackups");
  // The row number is the meaning of each item: it goes to mnuFileBackupsClick and also indexes
  // mnuFileSaveChecked. Rows must not be moved or inserted without changing both.
  static const char* kBackupItems[6][2] = {{"mnuFileSaveNever", "Never"},
                                           {"mnuFileSave1Hour", "Every Hour"},
                                           {"mnuFileSave2Hours", "Every 2 Hours"},
                                           {"mnuFileSave3Hours", "Every 3 Hours"},
                                           {"mnuFileSave6Hours", "Every 6 Hours"},
                                           {"mnuFileSave12Hours", "Every 12 Hours"}};
  std::vector<QAction*> backupItems;
  for (int i = 0; i < 6; ++i) {
    QAction* a = NewItem(backups, kBackupItems[i][0], kBackupItems[i][1]);
    a->setCheckable(true);
    connect(a, &QAction::triggered, this, [this, i] { mnuFileBackupsClick(i); });
    backups->addAction(a);
    backupItems.push_back(a);
  }
  // Qt flips a checkable item by itself when it is clicked. Reading all six ticks from the stored
  // state at each opening makes the submenu show the setting and not the last click.
  connect(backups, &QMenu::aboutToShow, this, [this, backupItems] {
    for (std::size_t i = 0; i < backupItems.size(); ++i) backupItems[i]->setChecked(mnuFileSaveChecked[i]);
  });
  file->addMenu(backups);
  QAction* bar2 = file->addSeparator();
  // The name makes Reorder carry this separator over; without one it would be discarded as an old
  // separator.
  bar2->setObjectName("mnuFileBar2");
  bar2->setVisible(false);
  QAction* defaultClient = NewItem(file, "mnuFileDefault", "Default Email Client");
  defaultClient->setCheckable(true);
  defaultClient->setVisible(false);
  connect(defaultClient, &QAction::triggered, this, [this, defaultClient] {
    // Qt has already flipped the tick when this runs, so the stored state is put back first.
    // setChecked does not emit triggered, so the handler does not call itself.
    defaultClient->setChecked(mnuFileDefaultChecked);
    if (gReady != 1) return;
    // Lives until the handler returns, so it spans the message box.
    ReadyHold hold;
    // Registering is left to the desktop (the mailto association of veltrane.desktop).
    if (IsDefaultClient() == -1)
      dialogs().MsgBox(std::string(kProductName) + " is already your default e-mail program.", MsgButtons::OK,
                       MsgIcon::Information, "Default e-mail program");
  });
  file->addAction(defaultClient);
  connect(file, &QMenu::aboutToShow, this, [this, defaultClient] {
    // -1 is the result that counts as yes. It is asked for again at each opening, so the value
    // restored by the click handler is the one the user saw.
    mnuFileDefaultChecked = IsDefaultClient() == -1;
    defaultClient->setChecked(mnuFileDefaultChecked);
    UpdateMenus();
  });
  if (mnuFileAdvanced_) {
    // Both items and the separator are inserted before this same entry, which gives Rebuild, Clean
    // Up, separator, then the old entries. In an empty menu it is null, and Qt then appends.
    QAction* first = mnuFileAdvanced_->actions().isEmpty() ? nullptr : mnuFileAdvanced_->actions().front();
    QAction* rebuild = NewItem(mnuFileAdvanced_, "mnuToolsRebuild", "Rebuild Index");
    connect(rebuild, &QAction::triggered, this, [this] { mnuToolsRebuildClick(); });
    QAction* cleanup = NewItem(mnuFileAdvanced_, "mnuToolsCleanup", "Clean Up Database");
    connect(cleanup, &QAction::triggered, this, [this] { mnuToolsCleanupClick(); });
    mnuFileAdvanced_->insertAction(first, rebuild);
    mnuFileAdvanced_->insertAction(first, cleanup);
    mnuFileAdvanced_->insertSeparator(first);
  }

  // View > "Show Contact Company".
  if (auto* view = qobject_cast<QMenu*>(mnuToolsLabels_->parent())) {
    view->setObjectName("mnuView");
    QAction* company = NewItem(view, "mnuToolsCompany", "Show Contact Company");
    company->setCheckable(true);
    company->setChecked(mnuToolsCompanyChecked);
    connect(company, &QAction::triggered, this, [this, company] {
      // Here Qt's own flip is wanted: the new tick is read back into the flag, and the redraw then
      // works from it.
      mnuToolsCompanyChecked = company->isChecked();
      DoRedraw();
    });
    connect(view, &QMenu::aboutToShow, this, [this, company] { company->setChecked(mnuToolsCompanyChecked); });
    view->addAction(company);
  }

  // Help: the web pages and the support letter (the help, tips and About items come with
  // the tool windows).
  QMenu* help = TopMenu(menuBar(), "Help");
  // Creating the menu when it is missing lets the name be set in either case, and ArrangeMenus
  // finds the menu by that name.
  if (!help) help = menuBar()->addMenu("&Help");
  help->setObjectName("mnuHelp");
  QAction* web = NewItem(help, "mnuHelpWeb", "Home Page...", "F2");
  connect(web, &QAction::triggered, this, [] { (void)shell().OpenUrl(kHomePage); });
  QAction* webSupport = NewItem(help, "mnuHelpWebSupport", "Tech Support (Web)...", "F3");
  connect(webSupport, &QAction::triggered, this, [] { (void)shell().OpenUrl(kSupportPage); });
  QAction* mailSupport = NewItem(help, "mnuHelpEmailSupport", "Tech Support (Email)...", "F4");
  connect(mailSupport, &QAction::triggered, this, [this] { SupportLetter(); });
  for (QAction* a : {web, webSupport, mailSupport}) help->addAction(a);

  // Intervals are in milliseconds: the backup check runs once a minute and the mailto check twice
  // a second. Neither can fire before control is back in the event loop.
  tmrBackup_.setInterval(60000);
  connect(&tmrBackup_, &QTimer::timeout, this, [this] { tmrBackupTimer(); });
  tmrBackup_.start();
  tmrMailto_.setInterval(500);
  connect(&tmrMailto_, &QTimer::timeout, this, [this] { tmrMailtoTimer(); });
  tmrMailto_.start();
  // Windows may have been counted before the listener was registered, so the first state is set
  // directly.
  UpdateMenus();
}

// Works in three steps: move single items to their menus, order each menu, then order the bar. It
// should run once the other parts have added their items, since lookups that find nothing are
// skipped.
void frmMain::ArrangeMenus() {
  QMenuBar* bar = menuBar();
  // Items that other parts of the client put elsewhere.
  if (QMenu* import = findChild<QMenu*>("mnuFileImport")) {
    // addAction does not take an action out of its earlier menu, so it is removed from File first;
    // otherwise it would show in both.
    if (QAction* plandeck = MenuItem("mnuFilePlandeck")) {
      if (auto* file = qobject_cast<QMenu*>(mnuFileExit_->parent())) file->removeAction(plandeck);
      import->addAction(plandeck);
    }
  }
  QMenu* security = TopMenu(bar, "Security");
  QMenu* tools = TopMenu(bar, "Tools");
  if (QAction* quarantine = MenuItem("mnuToolsQuarantine")) {
    // Security > "Quarantine..." (Ctrl+L).
    if (tools) tools->removeAction(quarantine);
    // The Security order below lists the item under this new name. After the rename, a second call
    // no longer finds the old name and leaves the item where it is.
    quarantine->setObjectName("mnuToolsSpamLog");
    quarantine->setShortcut(QKeySequence("Ctrl+L"));
    if (security) security->addAction(quarantine);
  }
  // Done before the bar's entries are copied below, so an emptied Tools menu is not placed again.
  if (tools && tools->actions().isEmpty()) bar->removeAction(tools->menuAction());
  if (QAction* options = MenuItem("mnuToolsSpam")) {
    // A shortcut that is already set is kept.
    if (options->shortcut().isEmpty()) options->setShortcut(QKeySequence("Ctrl+S"));
    if (auto* b = Button("JBOOrganize"))
      connect(b, &QPushButton::clicked, options, &QAction::trigger, Qt::UniqueConnection);
  }
  if (mnuOrganize_) {
    for (const char* name : {"mnuToolsDeleteReceipts", "mnuToolsTrash"})
      if (QAction* a = MenuItem(name)) {
        // The action is taken off the window and put in the menu. With the window context its key
        // works while the window is active, even when the menu is closed.
        removeAction(a);
        a->setShortcutContext(Qt::WindowShortcut);
        mnuOrganize_->addAction(a);
      }
  }
  // F1: the page of the focused pane.
  if (QAction* helpItem = MenuItem("mnuHelpHelp")) {
    // Drops every earlier receiver of the item; otherwise the old handler would run as well as
    // DoHelp.
    disconnect(helpItem, &QAction::triggered, nullptr, nullptr);
    connect(helpItem, &QAction::triggered, this, [this] { DoHelp(); });
  }

  Reorder(qobject_cast<QMenu*>(mnuFileExit_->parent()),
          {"mnuMessagesEML", "-", "mnuFileImport", "-", "mnuFileOpen", "mnuFileSave", "mnuFileBackups", "mnuFileBar2",
           "mnuFileDefault", "-", "*", "mnuFileAdvanced", "-", "mnuFileExit"});
  Reorder(findChild<QMenu*>("mnuFileImport"), {"mnuFileCertificate", "mnuFileOutlook", "mnuFilePlandeck", "*"});
  Reorder(findChild<QMenu*>("mnuView"),
          {"mnuToolsInbox", "mnuToolsSent", "-", "mnuToolsLabels", "mnuToolsCompany", "mnuViewNotebook", "*"});
  Reorder(mnuOrganize_, {"mnuToolsOrganize", "-", "mnuToolsReadAll", "mnuToolsDeleteReceipts", "mnuToolsTrash", "*",
                         "mnuToolsBar5", "mnuToolsStyles"});
  Reorder(security, {"mnuHelpDefinitions", "-", "mnuToolsCertificate", "mnuToolsExtensions", "mnuToolsSpam",
                     "mnuToolsSpamLog", "*"});
  Reorder(findChild<QMenu*>("mnuHelp"), {"mnuHelpHelp", "mnuHelpTips", "-", "mnuHelpWeb", "mnuHelpWebSupport",
                                         "mnuHelpEmailSupport", "*", "-", "mnuHelpAbout"});

  // The menu bar: File, Edit, View, Messages, Organize, Polling, Security, anything else,
  // Help.
  const QList<QAction*> menus = bar->actions();
  // Only the bar's list is emptied. The actions and their menus live on in the copy and are added
  // again in the new order.
  for (QAction* a : menus) bar->removeAction(a);
  const char* order[] = {"File", "Edit", "View", "Messages", "Organize", "Polling", "Security"};
  std::vector<QAction*> done;
  auto place = [&](QAction* a) {
    bar->addAction(a);
    done.push_back(a);
  };
  for (const char* title : order)
    for (QAction* a : menus)
      if (Plain(a->text()) == QLatin1String(title)) place(a);
  QAction* helpMenu = nullptr;
  // Second pass: menus not yet placed follow in their present order, while Help is held back.
  // Help, File, Extra, Edit becomes File, Edit, Extra, Help.
  for (QAction* a : menus) {
    if (std::find(done.begin(), done.end(), a) != done.end()) continue;
    if (Plain(a->text()) == "Help")
      helpMenu = a;
    else
      place(a);
  }
  if (helpMenu) place(helpMenu);
  UpdateMenus();
}

// Called on every count change, on opening the File menu and after building or arranging. One
// counted window is enough to disable the four items; a count of zero or less enables them.
void frmMain::UpdateMenus() {
  const bool free = gNumWindows <= 0;
  for (const char* name : {"mnuFileOpen", "mnuFileSave", "mnuToolsRebuild", "mnuToolsCleanup"})
    if (QAction* a = MenuItem(name)) a->setEnabled(free);
}

void frmMain::DoHelp() {
  QWidget* focus = QApplication::focusWidget();
  if (!focus || focus->window() != this) return;
  std::string topic;
  // The focus is often on an inner child of a list, so the search climbs through the parents and
  // the nearest known name wins. If none matches, the topic stays empty and is passed on like
  // that.
  for (QWidget* w = focus; w && w != this; w = w->parentWidget()) {
    const QString name = w->objectName();
    if (name == "lstContacts" || name == "lstFavorites") {
      topic = "contacts.htm";
      break;
    }
    if (name == "tvFolders") {
      topic = "folders.htm";
      break;
    }
  }
  modTools::ShowHelpTopic(topic);
}

// The letter needs a sending account, so without a selected one it stops at the message. For
// version 1.2.3 the subject ends in "Question (version 1.2.3)". The letter is filled in completely
// before it goes to the window hook; if no hook is set, it is dropped on return.
void frmMain::SupportLetter() {
  const std::string account = folderTree.SelectedAccount();
  if (account.empty()) {
    dialogs().MsgBox("Error (91) - No mailbox is selected.", MsgButtons::OK, MsgIcon::Critical, "Error");
    return;
  }
  auto letter = std::make_shared<clsLetter>();
  letter->LetterFile = "Letter" + modApplication::NewKey() + ".xml";
  letter->LetterAccount = account;
  letter->LetterSubject = std::string(kProductName) + " Question (version " + std::to_string(kVersionMajor) + "." +
                          std::to_string(kVersionMinor) + "." + std::to_string(kVersionRevision) + ")";
  letter->LetterTo = kSupportAddress;
  if (openLetterWindow) openLetterWindow(letter);
}

}  // namespace vt::ui
