// A new user's first five minutes: the client starts on an empty data folder; the first
// click on the tray shows the welcome window and the set-up wizard, which the test fills
// through their controls with the loopback servers' addresses, each with its port
// ("127.0.0.1:port"), and user; the properties dialog (opened from the tree menu) shows
// the host and the port apart. A mail sent to that user
// over SMTP is then listed in the new mailbox. Changing the POP3 port to a closed one in
// the properties dialog makes the mailbox show its receive error, and the dialog shows the
// receive log, which never holds the password. With VELTRANE_SCREENSHOT set
// (scripts/setup-screenshots.sh) the wizard's first page and the properties dialog are
// saved as pictures.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <thread>

#include "base/counted_text.h"
#include "base/file_system.h"
#include "base/globals.h"
#include "base/paths.h"
#include "core/document.h"
#include "core/mailboxes.h"
#include "core/prefs.h"
#include "core/startup.h"
#include "pipeline/control.h"
#include "pipeline/intake.h"
#include "pipeline/status.h"
#include "platform/mail/smtp_client.h"
#include "platform/secrets/secrets.h"
#include "platform/shell/dialogs.h"
#include "platform/widgets/picture_button.h"
#include "platform/widgets/screenshot.h"
#include "records/globals.h"
#include "tests/support/client_in_process.h"
#include "tests/support/end_to_end.h"
#include "tests/support/folder_watch.h"
#include "tests/support/modal.h"
#include "tests/support/temp_dir.h"
#include "tests/support/time_limits.h"
#include "ui/dialogs/frm_account.h"
#include "ui/dialogs/frm_startup.h"
#include "ui/dialogs/frm_wiz_account.h"
#include "ui/dialogs/mailbox_commands.h"
#include "ui/foldertree/folder_pane.h"
#include "ui/frame/frm_main.h"
#include "ui/tray/frm_tray.h"

namespace vt::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::Contains;

// A picture of a window for a person, when one was asked for: OUT.png becomes
// OUT-<name>.png.
void Shot(QWidget* w, const char* name) {
  QString out = widgets::ScreenshotRequest();
  if (out.isEmpty()) return;
  ServeUntil([] { return false; }, 300ms);
  if (out.endsWith(".png")) out.chop(4);
  widgets::SaveScreenshot(w, out + "-" + name + ".png");
}

class SetupEndToEnd : public EndToEndTest {
 protected:
  // The first start: the data folder is not there yet.
  SetupEndToEnd() { emptyDataFolder_ = true; }

  // "Properties..." from the tree menu of the mailbox node, answered by act.
  void Properties(ui::frmMain& window, int32_t node, std::function<void(ui::frmAccount*)> act) {
    ui::FolderPane* pane = window.folderPane();
    vt::FolderMenu menu = pane->ContextMenu(QPoint(0, 0), node, false);
    ASSERT_NE(menu.Find("mnuFoldersEdit"), nullptr);
    ASSERT_TRUE(menu.Find("mnuFoldersEdit")->visible);
    QAction* item = pane->lastPopup()->findChild<QAction*>("mnuFoldersEdit");
    ASSERT_NE(item, nullptr);
    bool ran = false;
    WhenModal<ui::frmAccount>([&](ui::frmAccount* d) {
      ran = true;
      act(d);
    });
    item->trigger();
    EXPECT_TRUE(ran);
  }
};

TEST_F(SetupEndToEnd, FirstStartWizardThenMailArrivesThenAClosedPortShowsTheError) {
  const std::string password = "secret";  // alice's password on the loopback Dovecot
  ClientInProcess client;
  ASSERT_TRUE(client.Begin());
  ui::frmMain* window = &client.window();
  // The client's intake (every second) and mailbox status (every 5 seconds), as its main runs them.
  client.Every(1000, &tmrDistributeMail_Timer);
  client.Every(5000, [] { tmrAccountsTimer(vt::frmMain().folderTree); });
  InitDocument(vt::frmMain());
  window->RestoreWindow();
  StartupFinish();
  ASSERT_EQ(gFirstStart, 1) << "an empty data folder is a first start";
  ASSERT_FALSE(fs::exists(gDataPath + "Accounts.dat"));

  // Before the first tray click, "My Mailbox" has no server yet: the periodic save (a minute
  // after the start) writes it, and Poll Now or the transfer program's next cycle polls. It
  // is not polled, and the mailbox shows no error.
  const std::string first = gAccounts.Item(1)->AccountKey;
  SaveTimerTick(vt::frmMain());
  ASSERT_TRUE(fs::exists(gDataPath + "Accounts.dat"));
  // The transfer program runs, and may have served the request and deleted it by the time
  // this thread looks: the request is seen as it is made.
  FolderWatch requests(gDataPath + "Temp", IN_CREATE | IN_MOVED_TO);
  ASSERT_TRUE(requests.Ok());
  DoPoll(vt::frmMain());
  EXPECT_THAT(requests.Seen(), Contains("poll.dat"));
  ASSERT_TRUE(ServeUntil([] { return !fs::exists(gDataPath + "Temp/poll.dat"); }, vt::test::kHangLimit))
      << "the cycle did not end";
  EXPECT_FALSE(fs::exists(gDataPath + "Temp/StatusReceive" + first + ".dat"));
  EXPECT_EQ(modTools::ReadCountedText(gDataPath + "Temp/LogReceive" + first + ".dat"), "");

  // The first tray click: the welcome window, then the wizard over "My Mailbox".
  bool welcomed = false, wizard = false;
  WhenModal<ui::frmStartup>([&](ui::frmStartup* s) {
    welcomed = true;
    EXPECT_EQ(s->windowTitle(), "Welcome to Veltrane!");
    Shot(s, "welcome");
    s->cmdSave()->click();
  });
  WhenModal<ui::frmWizAccount>([&](ui::frmWizAccount* w) {
    wizard = true;
    EXPECT_EQ(w->txtLabel()->text(), "My Mailbox");
    Shot(w, "wizard");
    w->txtLabel()->setText("Alice");
    w->cmdNext()->click();
    w->txtName()->setText("Alice Example");
    w->cmdNext()->click();
    w->txtEmail()->setText(QString::fromStdString("alice@" + servers_.domain));
    w->cmdNext()->click();
    w->txtPopAddress()->setText(QString::fromStdString("127.0.0.1:" + std::to_string(servers_.pop3)));
    w->cmdNext()->click();
    w->txtPopUsername()->setText(QString::fromStdString(servers_.Login("alice")));
    w->txtPopPassword()->setText(QString::fromStdString(password));
    w->cmdNext()->click();
    w->cmdNext()->click();  // the server keeps no copy
    w->txtSMTPAddress()->setText(QString::fromStdString("127.0.0.1:" + std::to_string(servers_.smtp)));
    Shot(w, "wizard-smtp");
    w->cmdNext()->click();  // "Save"
  });
  window->systemForm()->RestoreMain();
  EXPECT_TRUE(welcomed);
  EXPECT_TRUE(wizard);
  EXPECT_EQ(gFirstStart, 0);
  EXPECT_EQ(gReady, 1);
  ASSERT_EQ(gAccounts.count(), 1);
  auto mailbox = gAccounts.Item(1);
  EXPECT_EQ(mailbox->AccountName, "Alice");
  EXPECT_EQ(mailbox->AccountDefault, 1);
  ASSERT_TRUE(fs::exists(gDataPath + "Accounts.dat"));
  EXPECT_EQ(modTools::ReadFile(gDataPath + "Accounts.dat").find(password), std::string::npos);
  const int32_t node = window->folderTree.nodes.FindKey(mailbox->AccountKey);
  ASSERT_NE(node, -1);
  EXPECT_EQ(window->folderTree.nodes.Item(node)->Text, "Alice");
  tmrAccountsTimer(vt::frmMain().folderTree);
  EXPECT_EQ(window->folderTree.nodes.Item(node)->Image, "mailbox") << "a fresh set-up shows no error";

  // The ports typed with the servers' addresses are the mailbox's ports.
  EXPECT_EQ(mailbox->MailHost, "127.0.0.1");
  EXPECT_EQ(mailbox->PopPort, servers_.pop3);
  EXPECT_EQ(mailbox->SmtpHost, "127.0.0.1");
  EXPECT_EQ(mailbox->SmtpPort, servers_.smtp);
  Properties(*window, node, [&](ui::frmAccount* d) {
    EXPECT_EQ(d->windowTitle(), "Alice");
    EXPECT_EQ(d->txtPopServer->text(), "127.0.0.1");
    EXPECT_EQ(d->txtPOPPort->text(), QString::number(servers_.pop3));
    EXPECT_EQ(d->txtSMTPPort->text(), QString::number(servers_.smtp));
    Shot(d, "properties");
    d->Command1->click();
  });
  EXPECT_EQ(mailbox->PopPort, servers_.pop3);

  // A mail sent to Alice over SMTP reaches the new mailbox's list.
  window->folderTree.nodes.Select(node);
  window->DoRedraw();
  SmtpSettings smtp;
  smtp.host = "127.0.0.1";
  smtp.port = servers_.smtp;
  smtp.login = servers_.Login("bob");
  smtp.password = "secret";
  std::string error;
  bool aborted = false;
  const std::string to = "alice@" + servers_.domain;
  // From the support contact that every new mailbox has: mail of a known sender is filed in
  // the mailbox itself (an unknown sender's would wait in its Trash).
  ASSERT_TRUE(SmtpSend(smtp, "bob@" + servers_.domain, {to},
                       std::string("From: Veltrane Support <") + kSupportAddress + ">\r\nTo: " + to +
                           "\r\nSubject: Welcome aboard\r\nMessage-ID: <setup-e2e-1@test>\r\n\r\nHello Alice.\r\n",
                       {}, error, aborted))
      << error;
  // The poll interval is 15 seconds; delivery and a busy machine get a generous margin.
  ASSERT_TRUE(ServeUntil([&] { return window->messageList.rows.count() == 1; }, kHangLimit))
      << "the mail was not listed; on the server: " << servers_.Count("alice") << "; receive status "
      << modTools::ReadCountedText(gDataPath + "Temp/StatusReceive" + mailbox->AccountKey + ".dat") << "; log "
      << modTools::ReadCountedText(gDataPath + "Temp/LogReceive" + mailbox->AccountKey + ".dat");
  EXPECT_EQ(window->messageList.rows.Item(1)->ColumnText(4), "Welcome aboard");

  // A closed POP3 port: the next cycle fails, the mailbox shows its error.
  const int closed = ClosedPort();
  Properties(*window, node, [&](ui::frmAccount* d) {
    d->SelectTab("receiving");
    d->txtPOPPort->setText(QString::number(closed));
    d->Command1->click();
  });
  EXPECT_EQ(mailbox->PopPort, closed);
  ASSERT_TRUE(ServeUntil([&] { return window->folderTree.nodes.Item(node)->Image == "mailbox-error"; }, kHangLimit))
      << "no receive error shown: " << window->folderTree.nodes.Item(node)->Image;
  EXPECT_NE(mailbox->AccountReceiveMsg, "OK");
  const std::string log = modTools::ReadCountedText(gDataPath + "Temp/LogReceive" + mailbox->AccountKey + ".dat");
  EXPECT_FALSE(log.empty());
  EXPECT_EQ(log.find(password), std::string::npos) << log;
  Properties(*window, node, [&](ui::frmAccount* d) {
    EXPECT_EQ(d->txtReceiveLog->toPlainText().toStdString(), log);
    EXPECT_EQ(d->TabIcon("receiving"), "caution");
    EXPECT_EQ(d->txtPassword->echoMode(), QLineEdit::Password);
    d->SelectTab("receiving");
    Shot(d, "receive-error");
    for (const char* page : {"sending", "forwarding", "away", "style"}) {
      d->SelectTab(page);
      Shot(d, page);
    }
    d->Command2->click();
  });

  client.Exit();
  EXPECT_TRUE(ShutdownDone());
  client.Close();
}

}  // namespace
}  // namespace vt::test
