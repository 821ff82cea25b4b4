// The server mailbox window driven through its buttons against the loopback Dovecot (the
// client's side in this process, offscreen). View and Download check signatures as the
// transfer program's receive does, whatever the message's header claims. With VELTRANE_SCREENSHOT set
// (scripts/mailbox-screenshot.sh) the window with its three messages is saved as a picture.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>

#include "base/atomic_write.h"
#include "base/file_system.h"
#include "base/globals.h"
#include "base/keys.h"
#include "core/mailboxes.h"
#include "core/prefs.h"
#include "models/main_window.h"
#include "platform/certs/cert_store.h"
#include "platform/mail/smime.h"
#include "platform/secrets/secrets.h"
#include "platform/shell/dialogs.h"
#include "platform/widgets/picture_button.h"
#include "platform/widgets/screenshot.h"
#include "records/globals.h"
#include "tests/support/cutting_relay.h"
#include "tests/support/end_to_end.h"
#include "tests/support/late_writer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_certs.h"
#include "tests/support/time_limits.h"
#include "ui/dialogs/frm_mailbox.h"
#include "ui/dialogs/frm_progress.h"
#include "ui/frame/frm_main.h"
#include "ui/hooks/window_hooks.h"
#include "ui/viewer/mail_logic.h"

namespace vt::test {
namespace {

// Every caption the server mailbox window shows, in order, while it lives.
class Captions : public QObject {
 public:
  Captions() { qApp->installEventFilter(this); }
  ~Captions() override { qApp->removeEventFilter(this); }
  std::vector<std::string> seen;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::WindowTitleChange && qobject_cast<ui::frmMailbox*>(o))
      seen.push_back(static_cast<QWidget*>(o)->windowTitle().toStdString());
    return false;
  }
};

namespace fs = std::filesystem;

std::string Message(int i, const std::string& from, const std::string& subject) {
  return "From: " + from + "\r\nTo: alice@example.test\r\nSubject: " + subject + "\r\nDate: Mon, 2 Mar 2026 10:0" +
         std::to_string(i) + ":00 +0000\r\nMessage-ID: <server-box-" + std::to_string(i) + "-" +
         std::to_string(getpid()) + "@example.net>\r\n\r\nBody " + std::to_string(i) + "\r\n";
}

class ServerMailboxWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    EndToEndApp();
    servers_ = FreshServers();
    ASSERT_TRUE(servers_.ok) << "mail servers not started (VT_MAILTEST_ENV)";
    setenv("XDG_CONFIG_HOME", (home_.path() + "/config").c_str(), 1);
    secrets::ForgetKey();
    ResetGlobals();
    ResetPrefsGlobals();
    SetDialogs(nullptr);
    window_ = std::make_unique<MainWindow>();
    SetMainWindow(window_.get());
    gDataPath = home_.path() + "/data/";
    fs::create_directories(gDataPath + "Temp");
    fs::create_directories(gDataPath + "Attachments");
    gReady = 1;
    gNumWindows = 0;
    mailbox_ = std::make_shared<clsAccount>();
    mailbox_->AccountKey = "30001x";
    AccountSetDefaults(*mailbox_);
    mailbox_->AccountName = "Alice";
    mailbox_->AccountEmail = "alice@" + servers_.domain;
    mailbox_->AccountDefault = 1;
    mailbox_->AccountSpamFilter = 0;
    mailbox_->AccountPoll = 1;
    mailbox_->MailHost = "127.0.0.1";
    mailbox_->PopPort = servers_.pop3;
    mailbox_->PopUsername = servers_.Login("alice");
    mailbox_->PopPassword = "secret";
    gAccounts.Add(mailbox_);
    ASSERT_TRUE(gAccounts.WriteProperties());
    // The senders are contacts, so the intake files their mail in the mailbox itself.
    for (const char* address : {"ann@example.net", "bob@example.net", "cy@example.net"}) {
      auto c = std::make_shared<clsContact>();
      c->SetContactKey(modApplication::NewKey());
      c->ContactAccountKey = mailbox_->AccountKey;
      c->ContactFolder = mailbox_->AccountKey;
      c->SetContactEmail(address);
      c->SetContactName(address);
      gContacts.Add(c);
    }
    ui::windowHooks().serverMailbox = {};
    ui::windowHooks().serverMailbox.openMessage = [this](const std::shared_ptr<clsMail>& mail, QWidget*) {
      opened_.push_back(mail);
      return true;
    };
  }
  void TearDown() override {
    ui::windowHooks().serverMailbox = {};
    SetDialogs(nullptr);
    SetMainWindow(nullptr);
    ResetGlobals();
    secrets::ForgetKey();
    unsetenv("XDG_CONFIG_HOME");
  }
  void PutThree() {
    servers_.Put("alice", Message(1, "Ann Example <ann@example.net>", "First on the server"));
    servers_.Put("alice", Message(2, "bob@example.net", "Second on the server"));
    // The third gives no date at all.
    std::string third = Message(3, "Cy <cy@example.net>", "");
    const std::size_t date = third.find("Date: ");
    third.erase(date, third.find("\r\n", date) + 2 - date);
    servers_.Put("alice", third);
    ASSERT_EQ(servers_.Count("alice"), 3);
  }
  // AccountPoll of the mailbox as a fresh reader of Accounts.dat sees it.
  int16_t SavedPoll() {
    MainWindow scratch;
    SetMainWindow(&scratch);
    clsAccounts fresh;
    fresh.ReadProperties();
    SetMainWindow(window_.get());
    auto a = fresh.Item(mailbox_->AccountKey);
    return a ? a->AccountPoll : -1;
  }
  void TrustTestCa() {
    fs::create_directories(home_.path() + "/config/Veltrane");
    std::ofstream(home_.path() + "/config/Veltrane/trusted-servers.pem") << MailServers::Read(servers_.ca);
  }
  static ScriptedDialogs& boxes() { return *scriptedDialogs(); }
  static void Close(ui::frmMailbox* w) {
    w->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  TempDir home_;
  MailServers servers_;
  std::unique_ptr<MainWindow> window_;
  std::shared_ptr<clsAccount> mailbox_;
  std::vector<std::shared_ptr<clsMail>> opened_;
};

TEST_F(ServerMailboxWindow, ListViewDownloadAndDeleteAll) {
  PutThree();
  QAction item("POP Server Mailbox...");
  Captions captions;
  ui::frmMailbox* w = ui::OpenServerMailbox(nullptr, &item, mailbox_->AccountKey);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowTitle(), "Alice Mailbox (3 Messages)");
  // The caption tells what the window does; the progress window (when the listing takes more
  // than a moment) counts the headers.
  EXPECT_EQ(captions.seen,
            (std::vector<std::string>{"Mailbox", "Checking Alice Mailbox...", "Alice Mailbox (3 Messages)"}));
  EXPECT_TRUE(boxes().requests.empty());
  EXPECT_FALSE(item.isEnabled());
  EXPECT_EQ(gNumWindows, 1);
  EXPECT_EQ(mailbox_->AccountPoll, 0);
  EXPECT_EQ(SavedPoll(), 0) << "the transfer program skips the mailbox while the window is open";
  EXPECT_EQ(modTools::ReadFile(gDataPath + "Temp/ServerMailboxPoll.dat"), "30001x 1");
  EXPECT_EQ(ui::OpenServerMailbox(nullptr, &item, mailbox_->AccountKey), nullptr) << "one at a time";
  ASSERT_EQ(w->ListView1.count(), 3);
  EXPECT_EQ(w->ListView1.Item(1)->Text, "First on the server");
  EXPECT_EQ(w->ListView1.Item(1)->ColumnText(2), "Ann Example");
  EXPECT_EQ(w->ListView1.Item(2)->ColumnText(2), "bob@example.net");
  EXPECT_EQ(w->ListView1.Item(3)->Text, " ") << "an empty subject is one blank";
  EXPECT_FALSE(w->ListView1.Item(1)->ColumnText(3).empty());
  // A message without a date shows none (not the zero date).
  EXPECT_EQ(w->ListView1.Item(3)->ColumnText(3), " ");
  EXPECT_EQ(w->ListView1.Item(3)->ColumnText(4), " ");
  {
    const QString out = widgets::ScreenshotRequest();
    if (!out.isEmpty()) {
      w->resize(w->width() * 3 / 2, w->height() * 3 / 2);
      QApplication::processEvents();
      widgets::SaveScreenshot(w, out);
    }
  }

  // View: a message window on a copy; the message stays on the server and in the list.
  w->ListView1.SelectOnly(1);
  w->cmdDownload()->click();
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_[0]->MailSubject, "First on the server");
  EXPECT_TRUE(fs::exists(gDataPath + opened_[0]->MailFile));
  EXPECT_EQ(gMails.count(), 0) << "a viewed message stays outside the store";
  EXPECT_EQ(servers_.Count("alice"), 3);
  EXPECT_EQ(w->ListView1.count(), 3);

  // Download: stored in the client, then gone from the server and the list.
  w->ListView1.SelectOnly(2);
  w->cmdFetch()->click();
  EXPECT_TRUE(boxes().requests.empty()) << boxes().requests.back().text;
  ASSERT_EQ(gMails.count(), 1);
  EXPECT_EQ(gMails.Item(1)->MailSubject, "Second on the server");
  EXPECT_EQ(gMails.Item(1)->MailAccount, mailbox_->AccountKey);
  EXPECT_TRUE(fs::exists(gDataPath + gMails.Item(1)->MailFile));
  EXPECT_TRUE(fs::exists(gDataPath + "Mails.dat")) << "the stores are saved before the deletion";
  EXPECT_EQ(servers_.Count("alice"), 2);
  EXPECT_EQ(w->ListView1.count(), 2);
  EXPECT_EQ(w->windowTitle(), "Alice Mailbox (2 Messages)");

  // Delete All asks first: No keeps everything, Yes deletes everything.
  boxes().answers.push_back(static_cast<int32_t>(MsgResult::No));
  w->cmdClear()->click();
  ASSERT_EQ(boxes().requests.size(), 1u);
  EXPECT_EQ(boxes().requests[0].title, "Clear Inbox");
  EXPECT_EQ(boxes().requests[0].text, "Are you sure you want to delete all the messages in your server inbox?");
  EXPECT_EQ(boxes().requests[0].icon, MsgIcon::Critical);
  EXPECT_EQ(boxes().requests[0].buttons, MsgButtons::YesNo);
  EXPECT_EQ(servers_.Count("alice"), 2);
  boxes().answers.push_back(static_cast<int32_t>(MsgResult::Yes));
  w->cmdClear()->click();
  EXPECT_EQ(servers_.Count("alice"), 0);
  EXPECT_EQ(w->windowTitle(), "Alice Mailbox (empty)");
  // An empty list asks nothing.
  w->cmdClear()->click();
  EXPECT_EQ(boxes().requests.size(), 2u);

  // Closing puts the polling flag back, whatever it was set to meanwhile.
  mailbox_->AccountPoll = 0;
  Close(w);
  EXPECT_EQ(mailbox_->AccountPoll, 1);
  EXPECT_EQ(SavedPoll(), 1);
  EXPECT_TRUE(item.isEnabled());
  EXPECT_EQ(gNumWindows, 0);
  EXPECT_FALSE(fs::exists(gDataPath + "Temp/ServerMailboxPoll.dat"));
  for (const auto& m : opened_) modTools::DeleteFileLiteral(gDataPath + m->MailFile);
}

// The stop signal while the window lists a mailbox of 500 messages, the server's answers held
// at a point in the middle of the headers: the listing ends there (its progress window
// closed by the exit, its session dropped), and the exit runs once the command returned.
// Nothing of the listing follows the exit: no row, no caption, no box, and the mailboxes'
// store and Temp stay as the exit left them.
TEST_F(ServerMailboxWindow, AnExitDuringTheListingEndsItWithNothingOfItAfterTheExit) {
  constexpr int kMessages = 500;
  for (int i = 0; i < kMessages; ++i)
    servers_.Put("alice", Message(i % 10, "Ann Example <ann@example.net>", "Many " + std::to_string(i)));
  // About 20 kB of greeting and lists, then some 250 bytes a header: held near the 150th.
  CuttingRelay relay(servers_.pop3, 60000, CuttingRelay::Mode::Hold);
  ASSERT_GT(relay.port(), 0);
  mailbox_->PopPort = relay.port();
  ui::InstallExitSignals();
  QEventLoop application;  // stands for the client's main loop
  QAction item("POP Server Mailbox...");
  Captions captions;
  QPointer<ui::frmMailbox> w;
  bool returned = false, returnedAtExit = false;
  int exits = 0, barAtSignal = -1;
  std::size_t captionsAtExit = 0;
  std::string accountsAtExit, tempAtExit;
  const auto temp = [] {
    std::string names;
    for (const auto& e : fs::directory_iterator(gDataPath + "Temp")) names += e.path().filename().string() + "\n";
    return names;
  };
  // The orderly exit's share here: the windows close (the polling flag put back), then the
  // stores as they are then are what the exit leaves.
  ui::SetExitHandler([&] {
    ++exits;
    returnedAtExit = returned;
    if (w) {
      EXPECT_EQ(w->ListView1.count(), 0) << "no row of the listing";
      w->close();
    }
    captionsAtExit = captions.seen.size();
    accountsAtExit = modTools::ReadFile(gDataPath + "Accounts.dat");
    tempAtExit = temp();
    application.quit();
  });
  // Once the listing is held with its progress window up, the desktop sends SIGTERM.
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* progress = qobject_cast<ui::frmProgress*>(QApplication::activeModalWidget());
    if (!relay.Held() || !progress || !progress->isVisible() || progress->ProgressBar1()->value() == 0) return;
    watch.stop();
    barAtSignal = progress->ProgressBar1()->value();
    ::raise(SIGTERM);
  });
  watch.start(10);
  QTimer::singleShot(0, [&] {
    w = ui::OpenServerMailbox(nullptr, &item, mailbox_->AccountKey);
    returned = true;
  });
  QTimer::singleShot(vt::test::kHangLimit, &application, &QEventLoop::quit);
  application.exec();
  ui::SetExitHandler(nullptr);
  // Whatever the window's thread still had queued is served.
  QApplication::sendPostedEvents();
  QApplication::processEvents();
  ASSERT_EQ(exits, 1);
  EXPECT_TRUE(returnedAtExit) << "the exit ran in the middle of the listing";
  EXPECT_GT(barAtSignal, 0);
  EXPECT_LT(barAtSignal, kMessages);
  EXPECT_EQ(captions.seen.size(), captionsAtExit) << captions.seen.back();
  EXPECT_TRUE(boxes().requests.empty()) << boxes().requests.front().title;
  EXPECT_EQ(modTools::ReadFile(gDataPath + "Accounts.dat"), accountsAtExit);
  EXPECT_EQ(temp(), tempAtExit);
  EXPECT_EQ(mailbox_->AccountPoll, 1) << "the closed window put the polling flag back";
  EXPECT_EQ(servers_.Count("alice"), kMessages);
}

TEST_F(ServerMailboxWindow, PollingParkedByACrashedWindowComesBackAtTheNextStart) {
  ui::frmMailbox* w = ui::OpenServerMailbox(nullptr, nullptr, mailbox_->AccountKey);
  ASSERT_NE(w, nullptr);
  const std::string parked = modTools::ReadFile(gDataPath + "Temp/ServerMailboxPoll.dat");
  Close(w);
  // As a crash leaves it: the flag saved at 0 and the remembered value on disk.
  mailbox_->AccountPoll = 0;
  ASSERT_TRUE(gAccounts.WriteProperties());
  ASSERT_TRUE(modTools::AtomicWriteFile(gDataPath + "Temp/ServerMailboxPoll.dat", parked));
  ui::RestoreParkedPolling();
  EXPECT_EQ(mailbox_->AccountPoll, 1);
  EXPECT_EQ(SavedPoll(), 1);
  EXPECT_FALSE(fs::exists(gDataPath + "Temp/ServerMailboxPoll.dat"));
}

TEST_F(ServerMailboxWindow, ASecureMailboxUsesVerifiedTls) {
  PutThree();
  mailbox_->PopSecure = 1;
  mailbox_->PopPort = servers_.pop3s;
  // Without trusting the test CA the server's certificate is refused.
  ui::frmMailbox* w = ui::OpenServerMailbox(nullptr, nullptr, mailbox_->AccountKey);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(boxes().requests.size(), 1u);
  EXPECT_EQ(boxes().requests[0].title, "POP Server Error");
  EXPECT_EQ(w->ListView1.count(), 0);
  EXPECT_EQ(w->windowTitle(), "Alice Mailbox (login failed)");
  Close(w);
  TrustTestCa();
  w = ui::OpenServerMailbox(nullptr, nullptr, mailbox_->AccountKey);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(boxes().requests.size(), 1u);
  EXPECT_EQ(w->windowTitle(), "Alice Mailbox (3 Messages)");
  Close(w);
}

// A pipe at the trust file: the window's thread used to wait in its open for a writer. The
// window tells at once that the file cannot be read, and nothing leaves the server.
TEST_F(ServerMailboxWindow, APipeAtTheTrustFileIsToldAndNeverWaitedOn) {
  PutThree();
  mailbox_->PopSecure = 1;
  mailbox_->PopPort = servers_.pop3s;
  const std::string trust = home_.path() + "/config/Veltrane/trusted-servers.pem";
  fs::create_directories(home_.path() + "/config/Veltrane");
  ASSERT_EQ(::mkfifo(trust.c_str(), 0600), 0);
  LateWriter writer(trust, std::chrono::seconds(GenerousSeconds(20)));
  ui::frmMailbox* w = ui::OpenServerMailbox(nullptr, nullptr, mailbox_->AccountKey);
  EXPECT_FALSE(writer.Came()) << "the window waited on the pipe";
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(boxes().requests.size(), 1u);
  EXPECT_EQ(boxes().requests[0].title, "POP Server Error");
  EXPECT_NE(boxes().requests[0].text.find("The trust file " + trust + " cannot be read: it is not a file but a pipe."),
            std::string::npos)
      << boxes().requests[0].text;
  EXPECT_EQ(w->ListView1.count(), 0);
  Close(w);
  EXPECT_EQ(servers_.Count("alice"), 3);
}

TEST_F(ServerMailboxWindow, ARefusedLoginIsReportedWithoutThePassword) {
  PutThree();
  mailbox_->PopPassword = "wrong-password-123";
  ui::frmMailbox* w = ui::OpenServerMailbox(nullptr, nullptr, mailbox_->AccountKey);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(boxes().requests.size(), 1u);
  EXPECT_EQ(boxes().requests[0].title, "POP Server Error");
  EXPECT_EQ(boxes().requests[0].icon, MsgIcon::Critical);
  EXPECT_FALSE(boxes().requests[0].text.empty());
  EXPECT_EQ(boxes().requests[0].text.find("wrong-password-123"), std::string::npos);
  EXPECT_EQ(w->windowTitle(), "Alice Mailbox (login failed)");
  Close(w);
  EXPECT_EQ(servers_.Count("alice"), 3);
}

TEST_F(ServerMailboxWindow, AServerStoppedBetweenStoringAndDeletingKeepsTheMessage) {
  // A POP3 server of its own (Dovecot alone), stopped in the middle of the download.
  TempDir own;
  fs::permissions(own.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  const std::string script = std::string(VELTRANE_SOURCE_DIR) + "/tests/servers/mailtest-servers.sh";
  // With this program's mail domain too, so that the mailbox's login works there as well.
  ASSERT_EQ(std::system(("MAILTEST_POP3_ONLY=1 MAILTEST_DOMAINS=" + servers_.domain + " " + script + " start " +
                         own.path() + "/s > /dev/null 2>&1")
                            .c_str()),
            0);
  struct Stop {
    std::string cmd;
    ~Stop() { (void)std::system(cmd.c_str()); }
  } stop{script + " stop " + own.path() + "/s > /dev/null 2>&1"};
  const std::string shared = std::getenv("VT_MAILTEST_ENV") ? std::getenv("VT_MAILTEST_ENV") : "";
  const std::string env = own.path() + "/s/ports.env";
  setenv("VT_MAILTEST_ENV", env.c_str(), 1);
  MailServers mine = MailServers::Load();
  setenv("VT_MAILTEST_ENV", shared.c_str(), 1);
  ASSERT_TRUE(mine.ok);
  mine.Put("alice", Message(1, "Ann Example <ann@example.net>", "Kept on a stopped server"));
  mailbox_->PopPort = mine.pop3;

  ui::frmMailbox* w = ui::OpenServerMailbox(nullptr, nullptr, mailbox_->AccountKey);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->ListView1.count(), 1);
  bool stopped = false;
  ui::windowHooks().serverMailbox.beforeServerDelete = [&] {
    EXPECT_EQ(gMails.count(), 1) << "stored before anything is deleted";
    stopped = std::system(stop.cmd.c_str()) == 0;
  };
  w->ListView1.SelectOnly(1);
  w->cmdFetch()->click();
  ASSERT_TRUE(stopped);
  ASSERT_EQ(gMails.count(), 1);
  EXPECT_EQ(gMails.Item(1)->MailSubject, "Kept on a stopped server");
  ASSERT_GE(boxes().requests.size(), 1u);
  EXPECT_EQ(boxes().requests[0].title, "POP Server Error");
  EXPECT_EQ(mine.Count("alice"), 1) << "the message is still on the server";
  Close(w);
}

// Ann's mail as a sender may forge it (unsigned, its header claiming a valid signature and
// encryption), signed with her own certificate, and signed with Mallory's (trusted, of
// another address). View shows, and Download stores, what the check of each message finds:
// exactly what a receive by the transfer program would store.
TEST_F(ServerMailboxWindow, ViewAndDownloadCheckSignaturesAsTheReceiveDoes) {
  TempDir work;
  TestCerts certs(work.path());
  ASSERT_TRUE(certs.Make("ann", "ann@example.net"));
  ASSERT_TRUE(certs.Make("mallory", "mallory@evil.test"));
  CertStore user(CertStoreKind::CurrentUser);
  ASSERT_EQ(user.ImportFile(certs.Path("ann.pem")), 1);
  ASSERT_EQ(user.ImportFile(certs.Path("mallory.pem")), 1);
  auto signedBy = [&](const std::string& signer, const std::string& text) {
    std::string out, error;
    EXPECT_TRUE(SmimeSign(text, MailServers::Read(certs.Path(signer + ".pem")),
                          MailServers::Read(certs.Path(signer + ".key")), {}, out, error))
        << error;
    return out;
  };
  std::string forged = Message(1, "Ann Example <ann@example.net>", "Forged");
  forged.insert(
      forged.find("\r\n\r\n") + 2,
      "CKX-MyReceivedSigned: 1\r\nCKX-MySignaturesValid: 1\r\nCKX-MySignedBy: Friend <friend@example.test>\r\n"
      "CKX-MyReceivedEncrypted: 1\r\nCKX-MyDecrypted: 1\r\nCKX-MyEncryptedBy: Friend <friend@example.test>\r\n");
  servers_.Put("alice", forged);
  servers_.Put("alice", signedBy("ann", Message(2, "Ann Example <ann@example.net>", "Genuine")));
  servers_.Put("alice", signedBy("mallory", Message(3, "Ann Example <ann@example.net>", "Other")));

  struct Expected {
    const char* subject;
    int16_t signedMail, valid;
    std::string signer;
  };
  const Expected expected[] = {
      {"Forged", 0, 1, ""},
      {"Genuine", 1, 1, "ann Example <ann@example.net>"},
      {"Other", 1, 0,
       "mallory Example <mallory@evil.test> (the certificate is for mallory@evil.test, not for the sender "
       "ann@example.net)"},
  };
  auto check = [&](const clsMail& mail) {
    SCOPED_TRACE(mail.MailSubject.str());
    const Expected* e = nullptr;
    for (const Expected& k : expected)
      if (mail.MailSubject == k.subject) e = &k;
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(mail.MailSigned, e->signedMail);
    EXPECT_EQ(mail.MailSignedValid, e->valid);
    EXPECT_EQ(mail.MailSignedBy(), e->signer);
    EXPECT_EQ(mail.MailEncrypted, 0);
    EXPECT_EQ(mail.MailEncryptedBy(), "");
    const std::string certificate = ui::CertificateText(mail);
    EXPECT_EQ(certificate.empty(), e->signedMail == 0) << certificate;
    EXPECT_EQ(certificate.find("Friend"), std::string::npos) << certificate;
  };

  ui::frmMailbox* w = ui::OpenServerMailbox(nullptr, nullptr, mailbox_->AccountKey);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->ListView1.count(), 3);
  for (int32_t i = 1; i <= 3; ++i) {
    w->ListView1.SelectOnly(i);
    w->cmdDownload()->click();  // View
  }
  ASSERT_EQ(opened_.size(), 3u);
  for (const auto& mail : opened_) check(*mail);

  for (int32_t i = 1; i <= 3; ++i) w->ListView1.Item(i)->Selected = true;
  w->cmdFetch()->click();
  EXPECT_TRUE(boxes().requests.empty()) << boxes().requests.back().text;
  ASSERT_EQ(gMails.count(), 3);
  for (int32_t i = 1; i <= 3; ++i) check(*gMails.Item(i));
  Close(w);
  for (const auto& m : opened_) modTools::DeleteFileLiteral(gDataPath + m->MailFile);
}

}  // namespace
}  // namespace vt::test
