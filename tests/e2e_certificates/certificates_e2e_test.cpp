// Two installations, one after the other in this process, each with its own data and
// config folder and its own real transfer program. Alice imports her .pfx and Bob's .cer
// through the certificates window, writes to her contact Bob in the letter window with the
// Encrypt and Sign marks and sends; the mail crosses the loopback Postfix and Dovecot
// encrypted. Bob imports his .pfx and Alice's certificate through his certificates window;
// his installation receives the mail, and the message window shows a valid signature.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base/atomic_write.h"
#include "base/counted_text.h"
#include "base/file_system.h"
#include "base/globals.h"
#include "base/paths.h"
#include "core/cert_lookup.h"
#include "core/document.h"
#include "core/prefs.h"
#include "core/startup.h"
#include "pipeline/handoff.h"
#include "pipeline/intake.h"
#include "platform/certs/cert_store.h"
#include "platform/shell/dialogs.h"
#include "platform/widgets/html_view.h"
#include "platform/widgets/picture_button.h"
#include "platform/widgets/screenshot.h"
#include "records/contact.h"
#include "records/globals.h"
#include "records/store_file.h"
#include "tests/e2e_certificates/letter_steps.h"
#include "tests/support/end_to_end.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_certs.h"
#include "tests/support/time_limits.h"
#include "ui/client/wire_client.h"
#include "ui/dialogs/frm_certificates.h"
#include "ui/frame/frm_main.h"
#include "ui/security/security_commands.h"
#include "ui/viewer/frm_mail.h"
#include "ui/viewer/mail_logic.h"

namespace vt::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// One installation: its folders, its main window with the Security menu, its timers and
// its transfer program.
class Installation {
 public:
  Installation(const std::string& home, const std::string& user, const MailServers& servers) : home_(home) {
    setenv("VELTRANE_DATA", (home + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    ResetGlobals();
    ResetPrefsGlobals();
    ResetShutdown();
    SetDialogs(nullptr);
    gDataPath = DefaultDataFolder();
    ok_ = CreateDataFolders() && WriteAccounts(user, servers);
    if (!ok_) return;
    ok_ = StartupBegin(lock_) == StartResult::Run;
    if (!ok_) return;
    SetServerProgramPath(VELTRANE_SERVER_PROGRAM);
    window_ = std::make_unique<ui::frmMain>();
    SetMainWindow(window_.get());
    wired_ = std::make_unique<ui::WiredClient>(*window_, ui::WiredClient::Services::Off);
    commands_ = &wired_->securityCommands();
    QObject::connect(&tmrDistributeMail_, &QTimer::timeout, [] { tmrDistributeMail_Timer(vt::frmMain()); });
    QObject::connect(&tmrSend_, &QTimer::timeout, [] { tmrSendTimer(); });
    tmrDistributeMail_.start(1000);
    tmrSend_.start(2000);
    InitDocument(vt::frmMain());
    window_->RestoreWindow();
    StartupFinish();
    window_->RestoreMain();
    window_->folderTree.nodes.Select(window_->folderTree.nodes.FindKey("10001x"));
    window_->DoRedraw();
    ok_ = gReady == 1;
  }
  ~Installation() {
    tmrDistributeMail_.stop();
    tmrSend_.stop();
    if (window_) {
      for (auto* w : window_->findChildren<ui::frmCertificates*>()) w->close();
      QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      window_->Exit();
      commands_ = nullptr;
      wired_.reset();
      SetMainWindow(nullptr);
      window_.reset();
    }
    // A failed test may leave the transfer program running: stop it by the id in its lock.
    const std::string lockFile = home_ + "/data/" + kServerLock;
    if (IsLocked(lockFile)) {
      const pid_t pid = static_cast<pid_t>(std::atol(modTools::ReadFile(lockFile).c_str()));
      if (pid > 1) ::kill(pid, SIGKILL);
    }
    ResetShutdown();
    ResetGlobals();
    unsetenv("VELTRANE_DATA");
    unsetenv("XDG_CONFIG_HOME");
  }
  bool ok() const { return ok_; }
  ui::frmMain& window() { return *window_; }
  ui::SecurityCommands& commands() { return *commands_; }

  // Security > "Certificates..." and the window's Import button, answered like a person:
  // the file, for a .pfx the password and No to the prompt question.
  void ImportThroughTheWindow(const std::vector<std::pair<std::string, std::string>>& files) {
    commands_->mnuToolsCertificate()->trigger();
    auto* w = window_->findChild<ui::frmCertificates*>();
    ASSERT_NE(w, nullptr);
    const int before = w->rows().count();
    for (const auto& [path, password] : files) {
      scriptedDialogs()->requests.clear();
      scriptedDialogs()->paths.push_back(path);
      if (!password.empty()) {
        scriptedDialogs()->inputs.push_back(password);
        scriptedDialogs()->answers.push_back(static_cast<int32_t>(MsgResult::No));
      }
      QTest::mouseClick(w->cmdImportOther(), Qt::LeftButton);
      for (const DialogRequest& r : scriptedDialogs()->requests)
        EXPECT_NE(r.icon, MsgIcon::Critical) << r.title << ": " << r.text;
    }
    EXPECT_EQ(w->rows().count(), before + static_cast<int>(files.size()));
    w->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(commands_->mnuToolsCertificate()->isEnabled());
  }

  void Poll() {
    if (!fs::exists(gDataPath + "Temp/poll.dat"))
      (void)modTools::AtomicWriteFile(gDataPath + "Temp/poll.dat", std::string(4, '\0'));
  }

 private:
  bool WriteAccounts(const std::string& user, const MailServers& servers) {
    auto a = LoopbackMailbox(servers, "10001x", user);
    a->AccountName = user;
    a->AccountFrom = user;
    return WriteAccountsFile(gDataPath, {a});
  }

  std::string home_;
  bool ok_ = false;
  InstanceLock lock_;
  std::unique_ptr<ui::frmMain> window_;
  std::unique_ptr<ui::WiredClient> wired_;
  ui::SecurityCommands* commands_ = nullptr;
  QTimer tmrDistributeMail_, tmrSend_;
};

class CertificatesEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    EndToEndApp();
    servers_ = FreshServers();
    ASSERT_TRUE(servers_.ok) << "mail servers not started (VT_MAILTEST_ENV)";
    unsetenv("VELTRANE_DIALOG_LOG");
    ASSERT_TRUE(certs_.ok());
    ASSERT_TRUE(certs_.Make("alice", Addr("alice")));
    ASSERT_TRUE(certs_.Make("bob", Addr("bob")));
    fs::copy_file(certs_.Path("alice.der"), certs_.Path("alice.cer"));
    fs::copy_file(certs_.Path("bob.der"), certs_.Path("bob.cer"));
  }
  std::string Addr(const std::string& user) const { return user + "@" + servers_.domain; }

  TempDir alice_, bob_, work_;
  TestCerts certs_{work_.path()};
  MailServers servers_;
};

TEST_F(CertificatesEndToEnd, SignedEncryptedLetterToAContactArrivesWithAValidSignature) {
  const std::string secret = "The vault code is in the blue folder.";
  {
    // Alice's installation: her .pfx and her contact Bob's certificate, through the window.
    Installation alice(alice_.path(), "alice", servers_);
    ASSERT_TRUE(alice.ok());
    EXPECT_EQ(CertSigning(Addr("alice")), 0);
    EXPECT_EQ(CertEncryption(Addr("bob")), 0);
    alice.ImportThroughTheWindow({{certs_.Path("alice.pfx"), "pfxpass"}, {certs_.Path("bob.cer"), ""}});
    EXPECT_EQ(CertSigning(Addr("alice")), 1);
    EXPECT_EQ(CertEncryption(Addr("bob")), 1);
    EXPECT_EQ(RunShell("grep -rl 'PRIVATE KEY' '" + alice_.path() + "/data'"), 1) << "no key in the data folder";
    auto contact = std::make_shared<clsContact>();
    contact->SetContactKey("20001x");
    contact->ContactAccountKey = "10001x";
    contact->SetContactName("Bob");
    contact->SetContactEmail(Addr("bob"));
    contact->ContactEncryption = CertEncryption(Addr("bob"));
    ASSERT_TRUE(gContacts.Add(contact));

    // Messages > New..., typed, Encrypt and Sign marked, Send (letter_steps.cpp).
    std::string key;
    WriteAndSendSealedLetter(alice.window(), Addr("bob"), "Sealed note", secret, key);
    if (HasFatalFailure()) return;
    auto queued = gLetters.mItems.Item(key);
    ASSERT_TRUE(queued);
    EXPECT_EQ(queued->LetterSigned, 1);
    EXPECT_EQ(queued->LetterEncrypted, 1);

    ASSERT_TRUE(ServeUntil([&] { return servers_.Count("bob") >= 1; }, kHangLimit, [&] { alice.Poll(); }))
        << "send log: " << modTools::ReadCountedText(gDataPath + "Temp/LogSend10001x.dat") << "\n"
        << queued->LetterLog;
    const std::vector<std::string> delivered = servers_.Files("bob");
    ASSERT_EQ(delivered.size(), 1u);
    const std::string raw = modTools::ReadFile(delivered[0]);
    EXPECT_NE(raw.find("application/pkcs7-mime"), std::string::npos) << "sent encrypted";
    EXPECT_EQ(raw.find("vault code"), std::string::npos) << "the text never crosses in the clear";
    ASSERT_TRUE(ServeUntil([&] { return queued->LetterStatus == kLetterSent && queued->LetterResult == 1; },
                           vt::test::kHangLimit))
        << queued->LetterLog;
  }
  {
    // Bob's installation: his .pfx (to decrypt) and Alice's certificate (to trust her
    // signature), through the window; then his mailbox receives the mail.
    Installation bob(bob_.path(), "bob", servers_);
    ASSERT_TRUE(bob.ok());
    bob.ImportThroughTheWindow({{certs_.Path("bob.pfx"), "pfxpass"}, {certs_.Path("alice.cer"), ""}});
    ASSERT_TRUE(ServeUntil([&] { return bob.window().messageList.rows.count() == 1; }, kHangLimit, [&] { bob.Poll(); }))
        << "receive log: " << modTools::ReadCountedText(gDataPath + "Temp/LogReceive10001x.dat");
    // The row in Bob's message list carries the valid-signature icon; the mail's
    // certificate view (as the message window shows it) names Alice as a valid signer.
    const controls::ListItem* row = bob.window().messageList.rows.Item(1);
    ASSERT_NE(row, nullptr);
    auto mail = gMails.mItems.Item(row->Key);
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->MailSubject, "Sealed note");
    EXPECT_EQ(mail->MailSigned, 1);
    EXPECT_EQ(mail->MailSignedValid, 1);
    EXPECT_EQ(mail->MailEncrypted, 1);
    EXPECT_EQ(mail->MailEncryptedOK, 1);
    ASSERT_GT(row->SubItemIcons.size(), 2u);
    EXPECT_EQ(row->SubItemIcons[2], "signed") << "the list shows a valid signature";
    const std::string cert = ui::CertificateText(*mail);
    EXPECT_EQ(cert.rfind("Valid signing certificate:", 0), 0u) << cert;
    EXPECT_NE(cert.find(Addr("alice")), std::string::npos) << cert;
    EXPECT_NE(modTools::ReadFile(gDataPath + mail->MailFile).find("vault code"), std::string::npos)
        << "decrypted for Bob";

    // Opened from the list as a double click does: the message window's status bar shows
    // the signature and no signature error, and its Certificates view names the signer.
    bob.window().messageList.rows.SelectOnly(1);
    bob.window().InboxDoubleClick();
    ASSERT_EQ(ui::frmMail::OpenWindows().size(), 1u);
    ui::frmMail* w = ui::frmMail::OpenWindows()[0];
    EXPECT_EQ(w->windowTitle().toStdString(), "Sealed note");
    w->tmrStatusTimer();
    EXPECT_TRUE(w->StatusBar1.Item("sign")->Visible);
    EXPECT_TRUE(w->StatusBar1.Item("encrypt")->Visible);
    EXPECT_FALSE(w->StatusBar1.Item("signerror")->Visible);
    w->ViewCertificates();
    EXPECT_EQ(w->txtCert()->toPlainText().toStdString().rfind("Valid signing certificate:", 0), 0u);
    w->ViewBody();
    EXPECT_NE(w->WebBrowser1()->toPlainText().toStdString().find(secret), std::string::npos);
    w->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

}  // namespace
}  // namespace vt::test
