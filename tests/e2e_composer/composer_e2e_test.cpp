// A letter typed into the letter window (To, Subject, body and one attachment, through the
// window's controls) is queued by Send, handed to the real transfer program, sent through
// the loopback Postfix into Bob's maildir with its attachment intact; its row turns
// "verified" and, opened again, the window's band shows the send result. With
// VELTRANE_SCREENSHOT set (scripts/letter-screenshot.sh) the new letter and the sent letter
// are saved as pictures (NAME.png and NAME-sent.png).
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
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
#include "core/document.h"
#include "core/prefs.h"
#include "core/startup.h"
#include "pipeline/handoff.h"
#include "pipeline/intake.h"
#include "platform/mail/mail_message.h"
#include "platform/shell/dialogs.h"
#include "platform/widgets/picture_button.h"
#include "platform/widgets/screenshot.h"
#include "records/globals.h"
#include "records/store_file.h"
#include "tests/support/mail_servers.h"
#include "tests/support/temp_dir.h"
#include "ui/composer/frm_letter.h"
#include "ui/frame/frm_main.h"

namespace vt::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

QApplication& App() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "test_e2e_composer";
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

class ComposerEndToEnd : public ::testing::Test {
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
    gDataPath = DefaultDataFolder();
    ASSERT_TRUE(CreateDataFolders());
  }
  void TearDown() override {
    // A test that failed before the exit leaves the transfer program running: it is
    // stopped by the id in its lock file.
    const std::string lockFile = home_.path() + "/data/" + kServerLock;
    if (IsLocked(lockFile)) {
      const pid_t pid = static_cast<pid_t>(std::atol(modTools::ReadFile(lockFile).c_str()));
      if (pid > 1) ::kill(pid, SIGKILL);
    }
    SetMainWindow(nullptr);
    ResetShutdown();
    ResetGlobals();
    unsetenv("VELTRANE_DATA");
    unsetenv("XDG_CONFIG_HOME");
  }

  // Alice's mailbox (active, so the transfer program serves it), sending through the
  // loopback Postfix.
  void WriteAccounts() {
    auto a = std::make_shared<clsAccount>();
    a->AccountKey = "10001x";
    a->AccountName = "Alice";
    a->AccountEmail = "alice@" + servers_.domain;
    a->AccountFrom = "Alice";
    a->AccountPoll = 1;
    a->MailHost = "127.0.0.1";
    a->PopUsername = "alice";
    a->PopPassword = "secret";
    a->PopPort = servers_.pop3;
    a->SmtpHost = "127.0.0.1";
    a->SmtpUsername = "alice";
    a->SmtpPassword = "secret";
    a->SmtpPort = servers_.smtp;
    StoreWriter w;
    w.Integer(28);
    w.Long(1);
    ASSERT_TRUE(a->WriteProperties(w));
    w.Long(15000);
    w.Date(OleDate{});
    w.Integer(0);
    ASSERT_TRUE(w.Commit(gDataPath + "Accounts.dat"));
  }

  void Shot(QWidget* window, const QString& suffix) {
    QString shot = widgets::ScreenshotRequest();
    if (shot.isEmpty()) return;
    if (!suffix.isEmpty()) shot.insert(shot.lastIndexOf('.'), suffix);
    RunUntil([] { return false; }, 400ms);  // let the window paint
    EXPECT_TRUE(widgets::SaveScreenshot(window, shot));
  }

  TempDir home_;
  TempDir files_;
  MailServers servers_;
};

TEST_F(ComposerEndToEnd, TypedLetterIsSentDeliveredAndShowsItsResult) {
  WriteAccounts();
  InstanceLock lock;
  ASSERT_EQ(StartupBegin(lock), StartResult::Run);
  SetServerProgramPath(VELTRANE_SERVER_PROGRAM);
  auto window = std::make_unique<ui::frmMain>();
  SetMainWindow(window.get());
  window->openLetterWindow = [](const std::shared_ptr<clsLetter>& letter) {
    return ui::OpenLetterWindow(letter) != nullptr;
  };
  window->unloadLetterWindows = [] { ui::CloseAllLetterWindows(); };
  // The client's intake (every second) and hand-off of queued letters (every 2 seconds).
  QTimer tmrDistributeMail, tmrSend;
  QObject::connect(&tmrDistributeMail, &QTimer::timeout, [] { tmrDistributeMail_Timer(); });
  QObject::connect(&tmrSend, &QTimer::timeout, [] { tmrSendTimer(); });
  tmrDistributeMail.start(1000);
  tmrSend.start(2000);
  InitDocument();
  window->RestoreWindow();
  StartupFinish();
  ASSERT_EQ(gReady, 1);
  window->RestoreMain();
  const int32_t node = window->tvFolders.FindKey("10001x");
  ASSERT_NE(node, -1);
  window->tvFolders.Select(node);
  window->mnuToolsSentChecked = true;  // View > Show Sent Letters
  window->DoRedraw();

  // Messages > New... opens the letter window.
  QAction* mnuNew = window->findChild<QAction*>("mnuMessagesNew");
  ASSERT_NE(mnuNew, nullptr);
  mnuNew->trigger();
  ASSERT_EQ(ui::LetterWindows().size(), 1u);
  ui::frmLetter* letter = ui::LetterWindows()[0];
  EXPECT_EQ(gNumWindows, 1);

  // Typed into the boxes; the attachment through the Attach button and the file dialog.
  std::string attachment;
  for (int i = 0; i < 70000; ++i) attachment.push_back(static_cast<char>((i * 37 + i / 256) & 0xFF));
  const std::string source = files_.path() + "/Quarterly report.pdf";
  {
    std::ofstream out(source, std::ios::binary);
    out << attachment;
  }
  const std::string bob = "bob@" + servers_.domain;
  QTest::keyClicks(letter->txtTo(), QString::fromStdString(bob));
  QTest::keyClicks(letter->txtSubject(), "Figures for the quarter");
  for (const char* line : {"Hello Bob,", "the figures are attached.", "Alice"}) {
    QTest::keyClicks(letter->txtBody(), line);
    QTest::keyClick(letter->txtBody(), Qt::Key_Return);
  }
  ASSERT_NE(scriptedDialogs(), nullptr);
  scriptedDialogs()->paths.push_back(source);
  QTest::mouseClick(letter->button("JBAttachment"), Qt::LeftButton);
  ASSERT_EQ(letter->lstFiles.count(), 1);
  EXPECT_EQ(letter->lstFiles.Item(1)->Text, "Quarterly report.pdf");
  EXPECT_TRUE(letter->button("JBSend")->isEnabled());
  Shot(letter, "");

  const std::string key = letter->LetterItem->LetterFile;
  QTest::mouseClick(letter->button("JBSend"), Qt::LeftButton);
  ASSERT_TRUE(RunUntil([] { return ui::LetterWindows().empty(); }, 10s));
  EXPECT_EQ(gNumWindows, 0);
  auto queued = gLetters.mItems.Item(key);
  ASSERT_TRUE(queued);
  EXPECT_TRUE(fs::exists(gDataPath + key));

  // The hand-off writes the outgoing bundle; the transfer program is asked for a cycle
  // whenever no request waits, and sends it.
  auto ask = [&] {
    if (!fs::exists(gDataPath + "Temp/poll.dat"))
      modTools::AtomicWriteFile(gDataPath + "Temp/poll.dat", std::string(4, '\0'));
  };
  ASSERT_TRUE(RunUntil([&] { return servers_.Count("bob") >= 1; }, 60s, ask))
      << "send log: " << modTools::ReadCountedText(gDataPath + "Temp/LogSend10001x.dat") << "\nstatus "
      << queued->LetterStatus << ", outgoing file: " << fs::exists(gDataPath + "outgoing10001x.xml");
  const std::vector<std::string> delivered = servers_.Files("bob");
  ASSERT_EQ(delivered.size(), 1u);
  MailMessage received;
  ASSERT_EQ(received.LoadEmlFile(delivered[0]), 1) << delivered[0];
  EXPECT_EQ(received.SubjectText(), "Figures for the quarter");
  EXPECT_NE(received.BodyText().find("the figures are attached."), std::string::npos) << received.BodyText();
  ASSERT_EQ(received.AttachmentCount(), 1);
  EXPECT_EQ(received.AttachmentNameAt(0), "Quarterly report.pdf");
  EXPECT_TRUE(received.AttachmentDataAt(0) == attachment) << "the attachment arrived changed";

  // The send result comes back: the letter is sent and its row turns "verified".
  auto rowIcon = [&]() -> std::string {
    const controls::ListItem* row = window->lstInbox.FindKey(key);
    return row && row->SubItemIcons.size() > 2 ? row->SubItemIcons[2] : "";
  };
  ASSERT_TRUE(RunUntil([&] { return queued->LetterStatus == 2 && queued->LetterResult == 1; }, 30s))
      << "status " << queued->LetterStatus << " result " << queued->LetterResult << "\n" << queued->LetterLog;
  EXPECT_TRUE(RunUntil([&] { return rowIcon() == "verified"; }, 15s)) << rowIcon();

  // Opened again from the list: the band shows the result.
  const int32_t row = window->lstInbox.IndexOf(key);
  ASSERT_NE(row, -1);
  window->lstInbox.SelectOnly(row);
  window->InboxDoubleClick();
  ASSERT_EQ(ui::LetterWindows().size(), 1u);
  ui::frmLetter* sent = ui::LetterWindows()[0];
  EXPECT_TRUE(sent->shpLog()->isVisibleTo(sent));
  EXPECT_EQ(sent->lblLog()->text().toStdString().rfind("Letter sent successfully today at ", 0), 0u)
      << sent->lblLog()->text().toStdString();
  EXPECT_EQ(sent->imgLogKey(), "verified");
  EXPECT_EQ(sent->txtSubject()->text().toStdString(), "Figures for the quarter");
  EXPECT_TRUE(fs::exists(gDataPath + key)) << "the file stays while the window holds the letter";
  Shot(sent, "-sent");
  sent->close();
  ASSERT_TRUE(RunUntil([] { return ui::LetterWindows().empty(); }, 10s));
  EXPECT_EQ(gLetters.mItems.Item(key)->LetterStatus, 2);

  tmrDistributeMail.stop();
  tmrSend.stop();
  window->Exit();
  EXPECT_TRUE(ShutdownDone());
  SetMainWindow(nullptr);
  window.reset();
}

}  // namespace
}  // namespace vt::test
