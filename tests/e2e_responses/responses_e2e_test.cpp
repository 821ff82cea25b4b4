// Bob writes to Alice; the real transfer program carries the letter through the loopback
// Postfix and Dovecot into Alice's mailbox (the client's side runs in this process). Alice
// opens the mail in the message window, clicks Reply, and sends the reply from the letter
// window; Bob's maildir then holds it with the reply subject, an In-Reply-To naming the
// original's Message-ID, and the quoted text.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <thread>

#include "base/file_system.h"
#include "base/globals.h"
#include "base/paths.h"
#include "core/document.h"
#include "core/prefs.h"
#include "core/startup.h"
#include "pipeline/control.h"
#include "pipeline/handoff.h"
#include "pipeline/intake.h"
#include "platform/shell/dialogs.h"
#include "platform/widgets/picture_button.h"
#include "records/globals.h"
#include "records/store_file.h"
#include "tests/support/mail_servers.h"
#include "tests/support/temp_dir.h"
#include "ui/composer/frm_letter.h"
#include "ui/composer/responses.h"
#include "ui/frame/frm_main.h"
#include "ui/viewer/frm_mail.h"

namespace vt::test {
// mail_window_driver.cpp: the open message window's Reply button and its message.
bool ClickReplyInOpenMailWindow();
std::string OpenMailWindowMessageID();
void CloseOpenMailWindows();

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

QApplication& App() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "test_e2e_responses";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

template <class F>
bool RunUntil(F&& cond, std::chrono::milliseconds limit, const std::function<void()>& meanwhile = {}) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < limit.count()) {
    if (cond()) return true;
    if (meanwhile) meanwhile();
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::this_thread::sleep_for(10ms);
  }
  return cond();
}

class ResponsesEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    servers_ = MailServers::Load();
    ASSERT_TRUE(servers_.ok) << "mail servers not started (VT_MAILTEST_ENV)";
    servers_.Clear("alice");
    servers_.Clear("bob");
    setenv("VELTRANE_DATA", (home_.path() + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home_.path() + "/config").c_str(), 1);
    unsetenv("VELTRANE_DIALOG_LOG");
    ResetGlobals();
    ResetPrefsGlobals();
    ResetShutdown();
    SetDialogs(nullptr);
    SetShell(nullptr);
    gDataPath = DefaultDataFolder();
    ASSERT_TRUE(CreateDataFolders());
  }
  void TearDown() override {
    SetMainWindow(nullptr);
    ResetShutdown();
    ResetGlobals();
    unsetenv("VELTRANE_DATA");
    unsetenv("XDG_CONFIG_HOME");
  }
  std::string Addr(const std::string& user) const { return user + "@" + servers_.domain; }
  std::shared_ptr<clsAccount> Mailbox(const std::string& key, const std::string& user) {
    auto a = std::make_shared<clsAccount>();
    a->AccountKey = key;
    a->AccountName = "Box " + user;
    a->AccountEmail = Addr(user);
    a->AccountFrom = user == "alice" ? "Alice" : "Bob";
    a->AccountPoll = 1;
    a->MailHost = "127.0.0.1";
    a->PopUsername = user;
    a->PopPassword = "secret";
    a->PopPort = servers_.pop3;
    a->SmtpHost = "127.0.0.1";
    a->SmtpUsername = user;
    a->SmtpPassword = "secret";
    a->SmtpPort = servers_.smtp;
    return a;
  }

  TempDir home_;
  MailServers servers_;
};

TEST_F(ResponsesEndToEnd, ReplyFromTheMessageWindowReachesTheSender) {
  {
    StoreWriter w;
    w.Integer(28);
    w.Long(2);
    ASSERT_TRUE(Mailbox("10001x", "alice")->WriteProperties(w));
    ASSERT_TRUE(Mailbox("10002x", "bob")->WriteProperties(w));
    w.Long(5000);
    w.Date(OleDate{});
    w.Integer(0);
    ASSERT_TRUE(w.Commit(gDataPath + "Accounts.dat"));
  }

  InstanceLock lock;
  ASSERT_EQ(StartupBegin(lock), StartResult::Run);
  SetServerProgramPath(VELTRANE_SERVER_PROGRAM);
  auto window = std::make_unique<ui::frmMain>();
  SetMainWindow(window.get());
  window->openMailWindow = [](const std::shared_ptr<clsMail>& m) { return ui::OpenMailWindow(m, 0) != nullptr; };
  window->openLetterWindow = [](const std::shared_ptr<clsLetter>& l) { return ui::OpenLetterWindow(l) != nullptr; };
  ui::InstallResponseHooks(*window);
  QTimer tmrDistributeMail, tmrSend;
  QObject::connect(&tmrDistributeMail, &QTimer::timeout, [] { tmrDistributeMail_Timer(); });
  QObject::connect(&tmrSend, &QTimer::timeout, [] { tmrSendTimer(); });
  tmrDistributeMail.start(1000);
  tmrSend.start(2000);
  InitDocument();
  StartupFinish();
  ASSERT_EQ(gAccounts.count(), 2);

  // Bob's letter to Alice, queued.
  auto l = std::make_shared<clsLetter>();
  l->LetterFile = "Letter10003x.xml";
  l->LetterStatus = -1;
  l->LetterAccount = "10002x";
  l->LetterFolder = "10002x";
  l->LetterSubject = "Lunch on Friday";
  l->LetterTo = Addr("alice");
  l->LetterBodyText = "Shall we meet at noon?\r\nBring the plans.\r\n";
  l->LetterDate = Now();
  ASSERT_TRUE(l->SaveFileXML());
  const std::string originalId = l->LetterMessageID;
  ASSERT_FALSE(originalId.empty());
  ASSERT_TRUE(gLetters.Add(l));

  // Polls one mailbox at a time, so that Bob's mailbox is never fetched once the reply is
  // on its way (his first poll only sends).
  auto poll = [&](const std::string& key) {
    if (!fs::exists(gDataPath + "Temp/poll.dat")) ServerRequestPoll(key);
  };
  ASSERT_TRUE(RunUntil([&] { return servers_.Count("alice") == 1 || gLetters.mItems.Item("Letter10003x.xml")->LetterStatus == 2; },
                       60s, [&] { poll("10002x"); }))
      << "Bob's letter was not sent; send log: " << modTools::ReadFile(gDataPath + "Temp/LogSend10002x.dat");
  window->tvFolders.Select(window->tvFolders.FindKey("10001x"));
  window->DoRedraw();
  ASSERT_TRUE(RunUntil([&] { return window->lstInbox.count() == 1; }, 60s, [&] { poll("10001x"); }))
      << "the letter did not arrive at Alice";

  // Alice opens it and clicks Reply in the message window.
  window->lstInbox.SelectOnly(1);
  window->InboxDoubleClick();
  ASSERT_EQ(OpenMailWindowMessageID(), originalId);
  ASSERT_TRUE(ClickReplyInOpenMailWindow());
  ASSERT_EQ(ui::LetterWindows().size(), 1u);
  ui::frmLetter* reply = ui::LetterWindows()[0];
  EXPECT_EQ(reply->txtTo()->toPlainText().toStdString(), Addr("bob"));
  EXPECT_EQ(reply->txtSubject()->text().toStdString(), "Re: Lunch on Friday");
  const std::string replyFile = reply->LetterItem->LetterFile;
  reply->txtBody()->setPlainText("Noon suits me.\r\n" + reply->txtBody()->toPlainText());
  reply->button("JBSend")->click();
  CloseOpenMailWindows();

  // The reply goes out from Alice's mailbox and lands in Bob's maildir.
  ASSERT_TRUE(RunUntil([&] { return servers_.Count("bob") >= 1; }, 90s, [&] { poll("10001x"); }))
      << "the reply did not reach Bob; send log: " << modTools::ReadFile(gDataPath + "Temp/LogSend10001x.dat");
  const std::string raw = MailServers::Read(servers_.Files("bob")[0]);
  EXPECT_NE(raw.find("Subject: Re: Lunch on Friday"), std::string::npos) << raw;
  EXPECT_NE(raw.find("In-Reply-To: " + originalId), std::string::npos) << raw;
  EXPECT_NE(raw.find("> Shall we meet at noon?"), std::string::npos) << raw;
  EXPECT_NE(raw.find("> Bring the plans."), std::string::npos) << raw;
  EXPECT_NE(raw.find("Noon suits me."), std::string::npos) << raw;
  // The original carries the reply mark once its window gave it back.
  ASSERT_EQ(gMails.count(), 1);
  EXPECT_EQ(gMails.Item(1)->MailResponseType, 1);
  EXPECT_NE(gLetters.FindIndex(replyFile), -1);

  tmrDistributeMail.stop();
  tmrSend.stop();
  window->Exit();
  SetMainWindow(nullptr);
  window.reset();
}

}  // namespace
}  // namespace vt::test
