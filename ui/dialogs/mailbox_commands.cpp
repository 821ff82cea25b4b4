#include "ui/dialogs/mailbox_commands.h"

#include <memory>

#include "base/globals.h"
#include "base/keys.h"
#include "core/mailboxes.h"
#include "core/ready_hold.h"
#include "core/startup.h"
#include "models/main_window.h"
#include "pipeline/status.h"
#include "records/account.h"
#include "records/globals.h"
#include "ui/dialogs/frm_account.h"
#include "ui/dialogs/frm_startup.h"
#include "ui/dialogs/frm_wiz_account.h"
#include "ui/foldertree/folder_pane.h"
#include "ui/hooks/window_hooks.h"
#include "ui/tray/frm_tray.h"

namespace vt::ui {

namespace {
// The mailbox of the selected node, when that node is a mailbox node.
std::shared_ptr<clsAccount> SelectedMailbox() {
  MainWindow& w = frmMain();
  const int32_t node = w.folderTree.SelectedNode();
  if (node == -1 || w.folderTree.IsAccount(node) != 1) return nullptr;
  const controls::Node* n = w.folderTree.nodes.Item(node);
  return n ? gAccounts.Item(n->Key) : nullptr;
}

void RenameNode(const clsAccount& a) {
  MainWindow& w = frmMain();
  const int32_t node = w.folderTree.nodes.FindKey(a.AccountKey);
  if (node == -1) return;
  w.folderTree.nodes.Item(node)->Text = a.AccountName;
  w.folderTree.nodes.Touch(node);
}

// The fields the set-up wizard edits, from the wizard to a mailbox or back (both name
// them alike).
template <class From, class To>
void CopyWizardFields(const From& from, To& to) {
  to.AccountName = from.AccountName;
  to.AccountFrom = from.AccountFrom;
  to.AccountEmail = from.AccountEmail;
  to.MailHost = from.MailHost;
  to.PopUsername = from.PopUsername;
  to.PopPassword = from.PopPassword;
  to.AccountPollCopy = from.AccountPollCopy;
  to.SmtpHost = from.SmtpHost;
  to.SmtpUsername = from.SmtpUsername;
  to.SmtpPassword = from.SmtpPassword;
}

void Call(const std::function<void()>& f) {
  if (f) f();
}

}  // namespace

void FoldersResort() { frmMain().folderTree.Sort(); }

void AccountWizardNew(QWidget* owner) {
  ReadyHold hold;
  frmWizAccount wiz(owner);
  wiz.Init();
  wiz.exec();
  if (wiz.TheMode != 1) return;
  auto a = std::make_shared<clsAccount>();
  a->AccountKey = modApplication::NewKey();
  CopyWizardFields(wiz, *a);
  AccountSetDefaults(*a);
  AccountTakeServerPorts(*a);
  if (!gAccounts.Add(a)) return;
  // A failed write keeps the earlier file; the next save of the stores writes it again.
  (void)gAccounts.WriteProperties();
  MainWindow& w = frmMain();
  const int32_t node = w.folderTree.nodes.FindKey(a->AccountKey);
  if (node != -1) w.folderTree.nodes.Select(node);
  FolderCreateTrash(a->AccountKey);
  FolderCreateSent(a->AccountKey);
  FolderCreateDrafts(a->AccountKey);
  FoldersResort();
  ContactAddSupport(a->AccountKey);
  Call(windowHooks().mailboxCommands.DoRedraw);
}

void AccountWizardEdit(QWidget* owner) {
  ReadyHold hold;
  auto a = SelectedMailbox();
  if (!a) return;
  frmWizAccount wiz(owner);
  CopyWizardFields(*a, wiz);
  wiz.Init();
  wiz.exec();
  if (wiz.TheMode != 1) return;
  CopyWizardFields(wiz, *a);
  a->DropReplacedUnreadPasswords();
  AccountTakeServerPorts(*a);
  RenameNode(*a);
  FoldersResort();
  // A failed write keeps the earlier file; the next save of the stores writes it again.
  (void)gAccounts.WriteProperties();
  Call(windowHooks().mailboxCommands.ContactsRedraw);
}

void AccountEdit(QWidget* owner) {
  ReadyHold hold;
  auto a = SelectedMailbox();
  if (!a) return;
  frmAccount dlg(owner);
  dlg.setWindowTitle(QString::fromStdString(a->AccountName));
  dlg.FromAccount(*a);
  dlg.Init();
  dlg.exec();
  if (dlg.TheMode != 1) return;
  // The dialog cleared the default flag of every mailbox when this one is the default.
  dlg.ToAccount(*a);
  a->DropReplacedUnreadPasswords();
  AccountTakeServerPorts(*a);
  RenameNode(*a);
  FoldersResort();
  // A failed write keeps the earlier file; the next save of the stores writes it again.
  (void)gAccounts.WriteProperties();
  Call(windowHooks().mailboxCommands.ContactsRedraw);
}

void AccountSwitchAway() {
  const std::string key = frmMain().folderTree.SelectedAccount();
  if (auto a = gAccounts.Item(key)) {
    a->AccountResponseUse = a->AccountResponseUse == 1 ? 0 : 1;
    // A failed write keeps the earlier file; the next save of the stores writes it again.
    (void)gAccounts.WriteProperties();
  }
  UpdateMailboxStatus(vt::frmMain().folderTree);
}

void AccountSwitchActive() {
  const std::string key = frmMain().folderTree.SelectedAccount();
  if (auto a = gAccounts.Item(key)) {
    a->AccountPoll = a->AccountPoll == 1 ? 0 : 1;
    // A failed write keeps the earlier file; the next save of the stores writes it again.
    (void)gAccounts.WriteProperties();
  }
  UpdateMailboxStatus(vt::frmMain().folderTree);
}

void AccountSwitchDefault() {
  auto a = gAccounts.Item(frmMain().folderTree.SelectedAccount());
  if (!a || a->AccountDefault != 0) return;
  for (int32_t i = 1; i <= gAccounts.count(); ++i)
    if (auto o = gAccounts.Item(i)) o->AccountDefault = 0;
  a->AccountDefault = 1;
  // A failed write keeps the earlier file; the next save of the stores writes it again.
  (void)gAccounts.WriteProperties();
}

void ShowStartup(QWidget* owner) {
  frmStartup w(owner);
  w.exec();
}

bool MailboxCommand(const std::string& item, QWidget* owner) {
  if (item == "mnuFoldersAccount") {
    AccountWizardNew(owner);
  } else if (item == "mnuFoldersWizard") {
    AccountWizardEdit(owner);
  } else if (item == "mnuFoldersEdit") {
    // "Properties..." of a folder node belongs to the folder commands.
    MainWindow& w = frmMain();
    if (w.folderTree.IsAccount(w.folderTree.SelectedNode()) != 1) return false;
    AccountEdit(owner);
  } else if (item == "mnuFoldersAway") {
    AccountSwitchAway();
  } else if (item == "mnuFoldersEnable") {
    AccountSwitchActive();
  } else if (item == "mnuFoldersDefault") {
    AccountSwitchDefault();
  } else {
    return false;
  }
  return true;
}

void InstallMailboxCommands(frmTray* tray, FolderPane* folders, QWidget* owner) {
  if (tray) {
    // A client that began to exit while the welcome window was open opens no wizard.
    tray->ShowStartup = [] {
      if (!ShutdownDone()) ShowStartup(nullptr);
    };
    tray->AccountWizardEdit = [owner] {
      if (!ShutdownDone()) AccountWizardEdit(owner);
    };
  }
  if (folders) {
    auto before = folders->onCommand;
    folders->onCommand = [before, owner](const std::string& item) {
      if (!MailboxCommand(item, owner) && before) before(item);
    };
  }
}

}  // namespace vt::ui
