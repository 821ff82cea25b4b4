// Making and editing mailboxes through the wizard and the properties dialog, and the tree
// menu's mailbox switches, on the headless main window with Accounts.dat on disk.
#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

#include "core/mailboxes.h"
#include "platform/widgets/picture_button.h"
#include "records/contact.h"
#include "records/folder.h"
#include "records/store_file.h"
#include "tests/setup_dialogs/fixture.h"
#include "tests/support/modal.h"
#include "tests/support/time_limits.h"
#include "ui/dialogs/frm_account.h"
#include "ui/dialogs/frm_wiz_account.h"
#include "ui/dialogs/mailbox_commands.h"

namespace vt::test {
namespace {

using ui::frmAccount;
using ui::frmWizAccount;

// Drives the mailbox commands against the headless main window and checks both the live records
// and what reached Accounts.dat. A test selects a tree node, queues the dialog's script with
// WhenModal, then calls the command. The script has to be queued first, because the command stays
// inside the modal dialog until the script closes it. The tests start from one stored mailbox,
// "Home", whose live record is home_. Results on disk are read back through Reread, so a value
// that changed only in memory fails the test.
class MailboxCommands : public SetupTest {
 protected:
  // The base set-up goes first: it resets the globals, installs the window and sets the data
  // folder that the mailbox calls below rely on. A failed ASSERT here keeps the test body from
  // running.
  void SetUp() override {
    SetupTest::SetUp();
    home_ = AddNewMailbox("10001x", "Home");
    home_->AccountDefault = 1;
    home_->PopPassword = "home-secret";
    ASSERT_TRUE(gAccounts.WriteProperties());
    // Taken after the write, so a later comparison with these bytes shows whether a command has
    // touched the file.
    stored_ = Read(accounts());
  }
  std::string accounts() const { return gDataPath + "Accounts.dat"; }
  void SelectMailbox(const std::string& key) {
    frmMain().folderTree.nodes.Select(frmMain().folderTree.nodes.FindKey(key));
  }
  // The texts of the top-level nodes in tree order, so comparing the result with a list checks the
  // sorting as well as the names.
  std::vector<std::string> TopNames() {
    std::vector<std::string> out;
    for (int32_t i : frmMain().folderTree.nodes.Children(-1)) out.push_back(frmMain().folderTree.nodes.Item(i)->Text);
    return out;
  }
  // Fills the wizard's seven pages through its controls and presses Save.
  static void FillWizard(frmWizAccount* w, const std::string& label, const char* pop = "127.0.0.1",
                         const char* smtp = "127.0.0.1") {
    // The entry comes before the click on each page, since Next stays disabled while a required
    // box is empty and clicking a disabled button does nothing.
    w->txtLabel()->setText(QString::fromStdString(label));
    w->cmdNext()->click();
    w->txtName()->setText("Jordan Example");
    w->cmdNext()->click();
    w->txtEmail()->setText("jordan@example.org");
    w->cmdNext()->click();
    w->txtPopAddress()->setText(pop);
    w->cmdNext()->click();
    // Only the password is typed on page 5; the user name is the address that the wizard carried
    // over from page 3.
    w->txtPopPassword()->setText("new-secret");
    w->cmdNext()->click();
    // Page 6 requires no entry, so this second click passes straight over it.
    w->cmdNext()->click();
    w->txtSMTPAddress()->setText(smtp);
    // On page 7 the same button is Save, and this click ends the dialog.
    w->cmdNext()->click();
  }
  std::shared_ptr<clsAccount> home_;
  std::string stored_;
};

// Cancels three dialogs in turn: the wizard for a new mailbox, the wizard over "Home" and the
// properties dialog. Each gets a changed entry first, so an early write would show in the file or
// in home_.
TEST_F(MailboxCommands, CancelLeavesAccountsDatByteIdentical) {
  SelectMailbox("10001x");
  WhenModal<frmWizAccount>([](frmWizAccount* w) {
    w->txtLabel()->setText("Changed");
    w->cmdCancel()->click();
  });
  ui::AccountWizardNew(nullptr);
  WhenModal<frmWizAccount>([](frmWizAccount* w) {
    w->txtLabel()->setText("Changed");
    w->cmdCancel()->click();
  });
  ui::AccountWizardEdit(nullptr);
  WhenModal<frmAccount>([](frmAccount* d) {
    d->txtName->setText("Changed");
    // Differs from the mailbox's port 110, so a port stored despite Cancel would fail the PopPort
    // check below.
    d->txtPOPPort->setText("995");
    d->Command2->click();
  });
  ui::AccountEdit(nullptr);
  EXPECT_EQ(Read(accounts()), stored_);
  EXPECT_EQ(gAccounts.count(), 1);
  EXPECT_EQ(home_->AccountName, "Home");
  EXPECT_EQ(home_->PopPort, 110);
  EXPECT_EQ(gReady, 1);
}

TEST_F(MailboxCommands, WizardMailboxBesideAnotherIsNotTheDefault) {
  // Counted before the wizard runs, so that the check below sees just the folders that the new
  // mailbox brings.
  const int32_t folders = gFolders.count();
  // The servers typed with their ports: 995 is the POP server's secure port.
  WhenModal<frmWizAccount>([](frmWizAccount* w) { FillWizard(w, "Work", "mail.example.org:995", "127.0.0.1:2525"); });
  ui::AccountWizardNew(nullptr);
  ASSERT_EQ(gAccounts.count(), 2);
  // Items count from 1 and "Home" is the first, so the new mailbox is number 2.
  auto a = gAccounts.Item(2);
  EXPECT_EQ(a->AccountName, "Work");
  EXPECT_EQ(a->AccountDefault, 0);
  EXPECT_EQ(a->AccountPoll, 1);
  EXPECT_EQ(a->MailHost, "mail.example.org");
  EXPECT_EQ(a->PopPort, 995);
  EXPECT_EQ(a->PopSecure, 1);
  EXPECT_EQ(a->SmtpHost, "127.0.0.1");
  EXPECT_EQ(a->SmtpPort, 2525);
  // Port 2525 does not switch the secure connection on, whereas 995 did for POP.
  EXPECT_EQ(a->SmtpSecure, 0);
  EXPECT_EQ(a->PopUsername, "jordan@example.org");
  EXPECT_EQ(a->PopPassword, "new-secret");
  EXPECT_EQ(a->SmtpUsername, "");
  EXPECT_EQ(home_->AccountDefault, 1);
  // Its node is selected; Trash, Sent, Drafts and the support contact exist.
  EXPECT_EQ(frmMain().folderTree.SelectedAccount(), a->AccountKey);
  EXPECT_EQ(gFolders.count(), folders + 3);
  int32_t support = 0;
  for (int32_t i = 1; i <= gContacts.count(); ++i)
    if (gContacts.Item(i)->ContactAccountKey == a->AccountKey) ++support;
  EXPECT_EQ(support, 1);
  // Accounts.dat holds both mailboxes, passwords protected.
  const std::string file = Read(accounts());
  // The file is searched for the passwords as typed, the older mailbox's too, because both are
  // stored in it. The reread below then proves that the protected form can be turned back.
  EXPECT_EQ(file.find("new-secret"), std::string::npos);
  EXPECT_EQ(file.find("home-secret"), std::string::npos);
  auto reread_ = Reread();
  clsAccounts& reread = *reread_;
  ASSERT_EQ(reread.count(), 2);
  EXPECT_EQ(reread.Item(a->AccountKey)->PopPassword, "new-secret");
  EXPECT_EQ(gReady, 1);
}

// A port is taken from 1 to 65535, digits only, after a host with a single colon or after a
// bracketed IPv6 address. Otherwise the port is 0 and the text remains the host: "host:65536" is
// one too high and comes back whole. Brackets go only when a port follows, so "[::1]:24110" gives
// "::1" but "[::1]" stays as typed.
TEST(ServerAddress, APortIsReadOnlyWhereItIsOne) {
  struct Case {
    const char* typed;
    const char* host;
    int32_t port;
  } cases[] = {
      {"mail.example.org:995", "mail.example.org", 995},
      {" 127.0.0.1:24110 ", "127.0.0.1", 24110},
      {"[::1]:24110", "::1", 24110},
      {"mail.example.org", "mail.example.org", 0},
      {"::1", "::1", 0},
      {"fe80::1:995", "fe80::1:995", 0},  // an IPv6 address without brackets has no port
      {"[::1]", "[::1]", 0},
      {"host:", "host:", 0},
      {"host:0", "host:0", 0},
      {"host:65536", "host:65536", 0},
      {"host:99x", "host:99x", 0},
      {":110", ":110", 0},
      {"", "", 0},
  };
  for (const Case& c : cases) {
    const ServerAddress a = SplitServerAddress(c.typed);
    EXPECT_EQ(a.host, c.host) << c.typed;
    EXPECT_EQ(a.port, c.port) << c.typed;
  }
}

TEST_F(MailboxCommands, APortTypedWithAServerIsTheMailboxsPort) {
  // The wizard over an existing mailbox, with an IPv6 address.
  SelectMailbox("10001x");
  WhenModal<frmWizAccount>([](frmWizAccount* w) { FillWizard(w, "Home", "[::1]:24110", "smtp.example.org:465"); });
  ui::AccountWizardEdit(nullptr);
  EXPECT_EQ(home_->MailHost, "::1");
  EXPECT_EQ(home_->PopPort, 24110);
  // Port 24110 leaves the connection plain, while 465 below turns the secure one on for SMTP.
  EXPECT_EQ(home_->PopSecure, 0);
  EXPECT_EQ(home_->SmtpHost, "smtp.example.org");
  EXPECT_EQ(home_->SmtpPort, 465);
  EXPECT_EQ(home_->SmtpSecure, 1);

  // The properties dialog: the port typed with the server wins over the port box, and the
  // empty SMTP server takes the host alone.
  home_->SmtpHost.clear();
  WhenModal<frmAccount>([](frmAccount* d) {
    // Focus changes reach the boxes only in an active window, and it is leaving the server box
    // that fills the SMTP server.
    d->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(d, vt::test::kHangLimitMs));
    d->SelectTab("receiving");
    d->txtPopServer->setFocus();
    d->txtPopServer->setText("pop.example.org:1110");
    d->txtUsername->setFocus();  // leaves the server box
    EXPECT_EQ(d->txtSMTPServer->text(), "pop.example.org");
    d->Command1->click();
  });
  ui::AccountEdit(nullptr);
  auto reread_ = Reread();
  const auto stored = reread_->Item("10001x");
  EXPECT_EQ(stored->MailHost, "pop.example.org");
  EXPECT_EQ(stored->PopPort, 1110);
  EXPECT_EQ(stored->SmtpHost, "pop.example.org");
  // Still the port that the wizard stored: the SMTP server took over the host name but not the
  // 1110 typed with it.
  EXPECT_EQ(stored->SmtpPort, 465);
}

TEST_F(MailboxCommands, RenamingReSortsTheMailboxNodesAtOnce) {
  AddNewMailbox("10002x", "Mail");
  frmMain().folderTree.Sort();
  EXPECT_EQ(TopNames(), (std::vector<std::string>{"Home", "Mail"}));
  SelectMailbox("10001x");
  WhenModal<frmWizAccount>([](frmWizAccount* w) {
    w->txtLabel()->setText("Zebra");
    // Six clicks lead from page 1 to page 7. The mailbox already has its entries, so Next is
    // enabled on the way, and the click after the loop saves.
    for (int i = 1; i < 7; ++i) w->cmdNext()->click();
    w->cmdNext()->click();
  });
  ui::AccountWizardEdit(nullptr);
  EXPECT_EQ(TopNames(), (std::vector<std::string>{"Mail", "Zebra"}));
  WhenModal<frmAccount>([](frmAccount* d) {
    // The title shows the name that the wizard has just stored, so the dialog opened on the
    // renamed mailbox.
    EXPECT_EQ(d->windowTitle(), "Zebra");
    d->txtName->setText("Alpha");
    d->Command1->click();
  });
  ui::AccountEdit(nullptr);
  // "Alpha" moves back in front of "Mail" without the test calling Sort again.
  EXPECT_EQ(TopNames(), (std::vector<std::string>{"Alpha", "Mail"}));
  auto reread_ = Reread();
  clsAccounts& reread = *reread_;
  EXPECT_EQ(reread.Item("10001x")->AccountName, "Alpha");
}

TEST_F(MailboxCommands, PropertiesWriteTheNewServerSettings) {
  SelectMailbox("10001x");
  WhenModal<frmAccount>([](frmAccount* d) {
    d->SelectTab("receiving");
    d->txtPOPPort->setText("2110");
    d->txtPassword->setText("changed-secret");
    d->Command1->click();
  });
  ui::AccountEdit(nullptr);
  auto reread_ = Reread();
  clsAccounts& reread = *reread_;
  EXPECT_EQ(reread.Item("10001x")->PopPort, 2110);
  EXPECT_EQ(reread.Item("10001x")->PopPassword, "changed-secret");
  // Saving the server settings must not cost the mailbox its place as the default.
  EXPECT_EQ(reread.Item("10001x")->AccountDefault, 1);
  EXPECT_EQ(Read(accounts()).find("changed-secret"), std::string::npos);
}

TEST_F(MailboxCommands, DefaultMailboxOnTheDefaultWritesNothing) {
  auto other = AddNewMailbox("10002x", "Other");
  ASSERT_TRUE(gAccounts.WriteProperties());
  stored_ = Read(accounts());
  // With the file gone, any write would create it again, so its absence after the command proves
  // that nothing was written.
  std::filesystem::remove(accounts());
  SelectMailbox("10001x");
  ui::AccountSwitchDefault();
  EXPECT_FALSE(std::filesystem::exists(accounts()));
  // Now the default really moves: the new one is set, the old one is cleared, and both must reach
  // the file.
  SelectMailbox("10002x");
  ui::AccountSwitchDefault();
  EXPECT_EQ(other->AccountDefault, 1);
  EXPECT_EQ(home_->AccountDefault, 0);
  auto reread_ = Reread();
  clsAccounts& reread = *reread_;
  EXPECT_EQ(reread.Item("10002x")->AccountDefault, 1);
  EXPECT_EQ(reread.Item("10001x")->AccountDefault, 0);
}

TEST_F(MailboxCommands, AwayAndActiveFlipAndAreWritten) {
  SelectMailbox("10001x");
  struct Case {
    void (*command)();
    // A pointer to member lets one loop check both switches, each paired with the field that it
    // flips.
    int16_t clsAccount::*field;
  } cases[] = {{&ui::AccountSwitchAway, &clsAccount::AccountResponseUse},
               {&ui::AccountSwitchActive, &clsAccount::AccountPoll}};
  for (const Case& c : cases) {
    const int16_t before = (*home_).*c.field;
    c.command();
    // A field of 1 becomes 0, and any other value becomes 1. The second call below must bring the
    // first value back.
    EXPECT_EQ((*home_).*c.field, before == 1 ? 0 : 1);
    auto reread_ = Reread();
    clsAccounts& reread = *reread_;
    EXPECT_EQ((*reread.Item("10001x")).*c.field, (*home_).*c.field);
    c.command();
    EXPECT_EQ((*home_).*c.field, before);
  }
}

TEST_F(MailboxCommands, TreeMenuItemsReachTheirCommands) {
  SelectMailbox("10001x");
  // False means that the item is not a mailbox command; true means that it was carried out here.
  EXPECT_FALSE(ui::MailboxCommand("mnuFoldersNew", nullptr));
  EXPECT_TRUE(ui::MailboxCommand("mnuFoldersDefault", nullptr));
  // The next item opens the wizard, which would wait for an answer without this script.
  WhenModal<frmWizAccount>([](frmWizAccount* w) { w->cmdCancel()->click(); });
  EXPECT_TRUE(ui::MailboxCommand("mnuFoldersAccount", nullptr));
  // "Properties..." of a folder node is not a mailbox command.
  auto f = std::make_shared<clsFolder>();
  f->folderKey = "30001x";
  f->FolderAccount = "10001x";
  f->folderName = "Work";
  gFolders.Add(f);
  frmMain().folderTree.nodes.Select(frmMain().folderTree.nodes.FindKey("30001x"));
  EXPECT_FALSE(ui::MailboxCommand("mnuFoldersEdit", nullptr));
}

}  // namespace
}  // namespace vt::test
