// The contact and group commands (new, edit, delete), the send command of both panes, the
// "Add Contact" command of the message list and the contact import.
#include <malloc.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include "base/file_system.h"
#include "base/globals.h"
#include "base/keys.h"
#include "core/contact_import.h"
#include "core/ready_hold.h"
#include "models/main_window.h"
#include "platform/shell/dialogs.h"
#include "platform/widgets/busy_pointer.h"
#include "platform/widgets/list_view.h"
#include "records/globals.h"
#include "ui/contacts/contacts_pane.h"
#include "ui/dialogs/frm_contact.h"
#include "ui/dialogs/frm_group.h"
#include "ui/dialogs/work_progress.h"

namespace vt::ui {

namespace {
// Shared by ContactNew and ContactEdit. Both return right after it, so the address book stays as
// it was and what was typed in the dialog is lost.
void ContactExists(const std::string& address) {
  dialogs().MsgBox(address + " already exists as a contact", MsgButtons::OK, MsgIcon::Exclamation, "Contact exists");
}

// The sixteen fields a saved dialog gives back, then the presence state starts again.
void CopyBack(const frmContact& d, clsContact& c) {
  c.SetContactName(d.ContactName);
  c.SetContactCompany(d.ContactCompany);
  c.SetContactEmail(d.ContactEmail);
  c.ContactFavorite = d.ContactFavorite;
  c.ContactReceipts = d.ContactReceipts;
  c.ContactResponse = d.ContactResponse;
  c.ContactEncryption = d.ContactEncryption;
  c.ContactZovazod = d.ContactZovazod;
  c.ContactWarning = d.ContactWarning;
  c.ContactHTML = d.ContactHTML;
  c.ContactPingOption = d.ContactPingOption;
  c.ContactPingWarning = d.ContactPingWarning;
  c.ContactPingSound = d.ContactPingSound;
  c.ContactPingInterval = d.ContactPingInterval;
  c.ContactSigned = d.ContactSigned;
  c.ContactIPAllow = d.ContactIPAllow;
  // These three do not come from the dialog. They are set on every save, so even an edit of the
  // name alone restarts the presence state.
  c.ContactPingLastDate = Now();
  c.ContactPingLastStatus = -1;
  c.ContactPingWasVerified = 0;
}

// Gives the dialog three fields that CopyBack does not take back: the account, the IP address and
// the mailer. Whatever the dialog does with them, the contact keeps its own.
void FillFrom(frmContact& d, const clsContact& c) {
  d.ContactAccount = c.ContactAccountKey;
  d.ContactName = c.ContactName();
  d.ContactCompany = c.ContactCompany();
  d.ContactEmail = c.ContactEmail();
  d.ContactFavorite = c.ContactFavorite;
  d.ContactReceipts = c.ContactReceipts;
  d.ContactResponse = c.ContactResponse;
  d.ContactEncryption = c.ContactEncryption;
  d.ContactZovazod = c.ContactZovazod;
  d.ContactWarning = c.ContactWarning;
  d.ContactHTML = c.ContactHTML;
  d.ContactPingOption = c.ContactPingOption;
  d.ContactPingWarning = c.ContactPingWarning;
  d.ContactPingSound = c.ContactPingSound;
  d.ContactPingInterval = c.ContactPingInterval;
  d.ContactSigned = c.ContactSigned;
  d.ContactIPAddress = c.ContactIPAddress();
  d.ContactIPAllow = c.ContactIPAllow;
  d.ContactMailer = c.ContactMailer();
}

// Makes new items instead of sharing the old ones, so that a dialog and a group never hold the
// same member object. Only the contact key is carried over. The target is emptied first, so from
// and to must be different lists.
void NewMembers(const clsGroupItems& from, clsGroupItems& to) {
  to.Clear();
  for (int32_t i = 1; i <= from.count(); ++i) {
    auto item = std::make_shared<clsGroupItem>();
    item->ContactKey = from.Item(i)->ContactKey;
    to.Add(item);
  }
}
}  // namespace

void ContactCommands::ContactNew() {
  ReadyHold hold;
  // Read once, before the dialog opens: the duplicate check and the new contact then use the same
  // mailbox. Without a selected mailbox no dialog appears.
  const std::string account = w_.folderTree.SelectedAccount();
  if (account.empty()) return;
  frmContact d(owner_);
  d.ContactAccount = account;
  // Start values for a new contact, set before Init as ContactEdit does with its stored ones.
  d.ContactPingSound = 1;
  d.ContactPingInterval = 15;
  d.Init();
  d.exec();
  // TheMode is 1 only for a saved dialog; with any other value nothing is created.
  if (d.TheMode != 1) return;
  // The check has to wait for the dialog, since the address is typed there. It looks only within
  // this mailbox, so another mailbox may have a contact with the same address.
  if (gContacts.FindEmailIndexForAccount(d.ContactEmail, account) != -1) {
    ContactExists(d.ContactEmail);
    return;
  }
  auto c = std::make_shared<clsContact>();
  c->SetContactKey(modApplication::NewKey());
  c->ContactAccountKey = account;
  c->ContactFolder = ContactsNewFolder(w_);
  CopyBack(d, *c);
  // A contact the address book refuses is dropped here, before anything tries to select or scroll
  // to its row.
  if (!gContacts.Add(c)) return;
  ContactsSelectOnly(w_, c->ContactKey());
  // Done after the selection, by the key's position in the rows. The list widget is optional;
  // without it the contact is still added and selected.
  if (contactsList) contactsList->EnsureVisible(w_.contactList.rows.IndexOf(c->ContactKey()));
}

void ContactCommands::ContactEdit(const std::string& contactKey) {
  ReadyHold hold;
  auto c = gContacts.Item(contactKey);
  if (!c) return;
  frmContact d(owner_);
  FillFrom(d, *c);
  d.Init();
  // Set after Init, so that this title is the one shown.
  d.setWindowTitle(QString::fromStdString(c->ContactName()));
  d.exec();
  if (d.TheMode != 1) return;
  // The edited contact itself is no duplicate: a change of its address's letter case saves.
  if (d.ContactEmail != c->ContactEmail() &&
      gContacts.EmailTakenByOther(d.ContactEmail, c->ContactAccountKey, c->ContactKey())) {
    ContactExists(d.ContactEmail);
    return;
  }
  CopyBack(d, *c);
  // Belongs to the presence state too, but CopyBack leaves it alone; a new contact has none to
  // clear.
  c->ContactPingUserStatus = "";
  // The contact was altered in place, so the address book is told once all fields hold their new
  // values. Called earlier, it would report a half-finished edit.
  gContacts.Changed(contactKey);
  if (contactsList) contactsList->EnsureVisible(w_.contactList.rows.IndexOf(contactKey));
}

void ContactCommands::GroupNew() {
  ReadyHold hold;
  // Both are taken before the dialog and both are required: the group is filed under exactly the
  // selected node, whereas a new contact gets its folder from ContactsNewFolder.
  const std::string account = w_.folderTree.SelectedAccount(), node = w_.folderTree.SelectedKey();
  if (account.empty() || node.empty()) return;
  frmGroup d(owner_);
  d.Init();
  d.setWindowTitle("New Group");
  d.exec();
  if (d.TheMode != 1) return;
  auto g = std::make_shared<clsGroup>();
  g->GroupKey = modApplication::NewKey();
  g->GroupAccountKey = account;
  g->GroupFolder = node;
  g->GroupName = d.GroupName;
  g->GroupFavorite = d.GroupFavorite;
  // The dialog's list ends with the dialog; the group gets members of its own.
  NewMembers(d.GroupItems, g->GroupItems);
  if (!gGroups.Add(g)) return;
  ContactsSelectOnly(w_, g->GroupKey);
  if (contactsList) contactsList->EnsureVisible(w_.contactList.rows.IndexOf(g->GroupKey));
}

void ContactCommands::GroupEdit(const std::string& groupKey) {
  ReadyHold hold;
  auto g = gGroups.Item(groupKey);
  if (!g) return;
  frmGroup d(owner_);
  d.GroupName = g->GroupName;
  d.GroupFavorite = g->GroupFavorite;
  // The dialog works on copies, so cancelling it leaves the group's members untouched.
  NewMembers(g->GroupItems, d.GroupItems);
  d.Init();
  d.setWindowTitle(QString::fromStdString(g->GroupName));
  d.exec();
  if (d.TheMode != 1) return;
  g->GroupName = d.GroupName;
  g->GroupFavorite = d.GroupFavorite;
  // Replaces the whole list, so added and removed members need no tracking: a group of A and B
  // from which B was removed and to which C was added is emptied and refilled with A and C.
  NewMembers(d.GroupItems, g->GroupItems);
  gGroups.Changed(groupKey);
}

void ContactCommands::ContactDelete() {
  ReadyHold hold;
  // The two paneTimers calls form a pair around the deletion. A return added between them would
  // skip the second one.
  if (paneTimers) paneTimers(false);
  ContactDeleteSelected(w_);
  if (paneTimers) paneTimers(true);
}

void ContactCommands::SendEmail(const controls::ListView& list) {
  // The letters are all built before the first window opens, so a selection that changes while
  // windows open does not alter which rows are served. Without an openLetter hook they are simply
  // dropped.
  for (const auto& letter : LettersForSelectedRows(list))
    if (openLetter) openLetter(letter);
}

void ContactCommands::ContactsAddSenders() {
  widgets::BusyPointer busy;
  // The vt:: is needed: inside this method the bare name would find the method itself, which takes
  // no argument.
  vt::ContactsAddSenders(w_);
}

void ContactCommands::OutlookImport() {
  // Tested ahead of making the hold; the import does not start unless gReady is 1.
  if (gReady != 1) return;
  ReadyHold hold;
  const std::string path = dialogs().OpenFileName("Import Contacts",
                                                  "Contacts (*.vcf *.csv)|*.vcf;*.csv|vCard files "
                                                  "(*.vcf)|*.vcf|Comma-separated files (*.csv)|*.csv|All files (*)|*",
                                                  QDir::homePath().toStdString());
  if (path.empty()) return;
  const controls::Node* node = w_.folderTree.nodes.Item(w_.folderTree.SelectedNode());
  // Serves only the wording of the question below. ContactImport is given the main window, not
  // this text.
  const std::string target = node ? node->Text : "";
  // The file is read away from the window's thread; its contacts join in slices between
  // which the window serves its events. Stop (or an exit) ends the import where it is.
  const std::string fileName = QFileInfo(QString::fromStdString(path)).fileName().toStdString();
  std::optional<ContactFile> read = RunAwayFromWindow<ContactFile>(owner_, "Importing...",
                                                                   "Reading the file '" + fileName + "'...",
                                                                   [path](WorkProgress& progress) {
                                                                     // The path is captured by value because this runs on
                                                                     // another thread and must not depend on this
                                                                     // method's variables.
                                                                     return ReadContactsFile(path, &progress.stop);
                                                                   });
  // No result means the reading was stopped, which needs no message.
  if (!read) return;
  ContactFile file = std::move(*read);
  // The file's text, read on another thread, is done with: its memory goes back to the
  // system now (that thread's heap would keep it otherwise).
  malloc_trim(0);
  // The messages name the file without its last extension: "friends.2.vcf" becomes "friends.2".
  const std::string base = QFileInfo(QString::fromStdString(path)).completeBaseName().toStdString();
  if (!file.ok) {
    dialogs().MsgBox("The contacts of '" + base + "' cannot be imported. " + file.error, MsgButtons::OK,
                     MsgIcon::Exclamation, "Import Contacts");
    return;
  }
  if (dialogs().MsgBox("Import contacts from the " + base + " folder into the " + target + " folder?",
                       MsgButtons::YesNo, MsgIcon::Question, "Import Folder") != MsgResult::Yes)
    return;
  bool stopped = false, full = false;
  int64_t imported = 0;
  {
    widgets::BusyPointer busyPointer;
    if (contactsList) contactsList->BeginUpdate();
    {
      // The inner braces end this object before EndUpdate, so the rows are made once, while the
      // list widget is still held, and not again for each contact.
      RefillOnce rows(w_.contactList);
      ContactImport import(w_);
      WorkProgress progress;
      progress.total = static_cast<int>(file.items.size());
      std::size_t next = 0;
      stopped = RunInSlices(owner_, "Importing...", "Reading the " + file.form + " file '" + fileName + "'...",
                            progress, [&] {
                              // Guards the first call for a file without entries, where there is
                              // no item to read.
                              if (next >= file.items.size()) return false;
                              // Checked before each entry and against the whole address book, not
                              // just this import. With room for two and five new contacts, two go
                              // in and the third call sets full. With exactly two entries the
                              // second call already ends the run, and full stays false.
                              if (static_cast<std::size_t>(gContacts.count()) >= gMaxImportedContacts) {
                                full = true;
                                return false;
                              }
                              // next moves on whether or not the entry was taken, so the progress
                              // counts entries handled while imported counts those that joined.
                              imported += import.OutlookImportContact(file.items[next++]) ? 1 : 0;
                              progress.done = static_cast<int>(next);
                              return next < file.items.size();
                            });
      // So are the items now, before the rows are made.
      file.items = ImportedContacts();
      malloc_trim(0);
    }
    if (contactsList) contactsList->EndUpdate();
  }
  // Takes the place of the message about skipped entries, which is not shown as well.
  if (full) {
    dialogs().MsgBox("The address book holds " + modTools::FormatThousands(static_cast<int64_t>(gMaxImportedContacts)) +
                         " contacts, the most an import fills it to. " + modTools::FormatThousands(imported) +
                         (imported == 1 ? " contact" : " contacts") + " of '" + base + "' " +
                         (imported == 1 ? "was" : "were") + " imported; the rest were not.",
                     MsgButtons::OK, MsgIcon::Exclamation, "Import Contacts");
    return;
  }
  // A stopped import ends without a message; contacts that had already joined stay.
  if (file.skipped > 0 && !stopped)
    dialogs().MsgBox(std::to_string(file.skipped) + (file.skipped == 1 ? " entry" : " entries") + " of '" + base +
                         "' could not be read and " + (file.skipped == 1 ? "was" : "were") + " skipped.",
                     MsgButtons::OK, MsgIcon::Information, "Import Contacts");
}

// Returns nullptr and adds nothing when the window is no QMainWindow, its menu bar is empty or its
// first entry has no menu. The first menu is taken as the File menu, whatever its title.
QAction* InstallOutlookImportMenu(QWidget* window, ContactCommands& commands) {
  auto* main = qobject_cast<QMainWindow*>(window);
  if (!main || main->menuBar()->actions().isEmpty()) return nullptr;
  QMenu* file = main->menuBar()->actions().front()->menu();
  if (!file) return nullptr;
  // An Import menu that already exists under this object name is used again, so several importers
  // can share it.
  QMenu* import = file->findChild<QMenu*>("mnuFileImport");
  if (!import) {
    import = new QMenu("Import", file);
    import->setObjectName("mnuFileImport");
    // The submenu and a separator go in front of the last entry: Open, Exit becomes Open, Import,
    // separator, Exit. In an empty menu before is null and both are appended.
    QAction* before = file->actions().isEmpty() ? nullptr : file->actions().back();
    file->insertMenu(before, import);
    file->insertSeparator(before);
  }
  QAction* item = import->addAction("Contacts (vCard or CSV)...");
  item->setObjectName("mnuFileOutlook");
  // commands is held by reference and must live as long as this connection, which ends with the
  // File menu or the item.
  QObject::connect(item, &QAction::triggered, file, [&commands] { commands.OutlookImport(); });
  MainWindow* w = dynamic_cast<MainWindow*>(window);
  QObject::connect(file, &QMenu::aboutToShow, item, [item, w] {
    if (!w) return;
    const int32_t node = w->folderTree.SelectedNode();
    // Decided each time the File menu opens, from the folder selected at that moment. Sent and
    // draft folders switch the item off.
    item->setEnabled(w->folderTree.IsSent(node) != 1 && w->folderTree.IsDrafts(node) != 1);
  });
  return item;
}

}  // namespace vt::ui
