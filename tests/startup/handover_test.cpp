// What the desktop hands to a start of the client: a message file (an absolute .eml path),
// a mailto link, or nothing (show the window). The first start opens it itself; a later start
// on a data folder whose client runs queues it in its own file and ends at once, while the
// client starts or is busy too; an argument that cannot be handed over ends the start with
// its reason. Nothing of a handed-over message is left in the data folder after the exit.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "base/atomic_write.h"
#include "base/file_system.h"
#include "base/globals.h"
#include "core/handover.h"
#include "core/startup.h"
#include "platform/mail/mail_message.h"
#include "platform/widgets/html_view.h"
#include "tests/startup/startup_app.h"
#include "tests/support/client_in_process.h"
#include "tests/support/counted_pipe.h"
#include "tests/support/nested_html.h"
#include "tests/support/programs.h"
#include "tests/support/temp_dir.h"
#include "tests/support/time_limits.h"
#include "tests/support/window_waits.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vt::test::kHangLimit;
using vt::test::Program;
using vt::test::TempDir;
using vt::test::WaitFor;

int TempMessages(const std::string& data) {
  int n = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(data, ec)) n += e.path().filename().string().rfind("TempXML", 0) == 0;
  return n;
}

TEST(EmlHandOver, StartAndRunningClientShowTheMessageAndLeaveNothing) {
  TempDir dir;
  const std::string home = dir.path(), data = home + "/data/";
  const std::string eml = home + "/Handed Over.eml";
  ASSERT_TRUE(modTools::AtomicWriteFile(eml, "From: a@x.test\r\nTo: b@y.test\r\nSubject: Handed over\r\n\r\nHi\r\n"));
  Program client(VELTRANE_CLIENT_PROGRAM, home, {eml});
  auto started = [&] { return fs::exists(data + "Temp/server.tmp") && vt::IsLocked(data + vt::kServerLock); };
  ASSERT_TRUE(WaitFor(started, kHangLimit));
  EXPECT_TRUE(WaitFor([&] { return TempMessages(data) == 1; }, kHangLimit)) << "the first start shows the message";

  // A second start hands the path over and ends at once; the running client opens it.
  Program second(VELTRANE_CLIENT_PROGRAM, home, {eml});
  EXPECT_EQ(second.Wait(kHangLimit), 0);
  EXPECT_TRUE(WaitFor([&] { return TempMessages(data) == 2; }, kHangLimit)) << "the running client shows it too";
  EXPECT_TRUE(fs::is_empty(data + "Temp/HandOver/"));

  client.Signal(SIGTERM);
  EXPECT_EQ(client.Wait(kHangLimit), 0);
  EXPECT_EQ(TempMessages(data), 0);
  EXPECT_TRUE(fs::exists(eml)) << "the handed-over file is only read";
}

// Mails whose HTML nests tables a thousand and three thousand levels deep, handed to a start
// and to the running client: each opens its message window, the client goes on serving its
// events and ends in order at a stop signal (it froze on the first and died on the second).
TEST(EmlHandOver, DeeplyNestedMailsOpenAndTheClientEndsInOrder) {
  TempDir dir;
  const std::string home = dir.path(), data = home + "/data/";
  const std::string deep = home + "/Deep.eml", deeper = home + "/Deeper.eml";
  ASSERT_TRUE(modTools::AtomicWriteFile(deep, vt::test::NestedTablesMail(1000, "Nested 1000 deep")));
  ASSERT_TRUE(modTools::AtomicWriteFile(deeper, vt::test::NestedTablesMail(3000, "Nested 3000 deep")));
  Program client(VELTRANE_CLIENT_PROGRAM, home, {deep});
  auto started = [&] { return fs::exists(data + "Temp/server.tmp") && vt::IsLocked(data + vt::kServerLock); };
  ASSERT_TRUE(WaitFor(started, kHangLimit));
  EXPECT_TRUE(WaitFor([&] { return TempMessages(data) == 1; }, kHangLimit)) << "the first start shows the message";
  Program second(VELTRANE_CLIENT_PROGRAM, home, {deeper});
  EXPECT_EQ(second.Wait(kHangLimit), 0);
  EXPECT_TRUE(WaitFor([&] { return TempMessages(data) == 2; }, kHangLimit)) << "the running client shows it too";
  EXPECT_TRUE(client.Running());
  client.Signal(SIGTERM);
  EXPECT_EQ(client.Wait(kHangLimit), 0);
  EXPECT_EQ(TempMessages(data), 0);
}

// A mailto link handed to a second start opens a letter of the default mailbox in the
// running client, with the link's fields decoded; the letter is kept as a draft at the exit.
TEST(MailtoHandOver, RunningClientOpensTheLetterWithTheDecodedFields) {
  TempDir dir;
  const std::string home = dir.path(), data = home + "/data/";
  Program client(VELTRANE_CLIENT_PROGRAM, home);
  auto started = [&] { return fs::exists(data + "Temp/server.tmp") && vt::IsLocked(data + vt::kServerLock); };
  ASSERT_TRUE(WaitFor(started, kHangLimit));
  Program second(VELTRANE_CLIENT_PROGRAM, home, {"mailto:a@b.c?subject=Hello%20there&body=Hi"});
  EXPECT_EQ(second.Wait(kHangLimit), 0);
  EXPECT_TRUE(WaitFor([&] { return fs::is_empty(data + "Temp/HandOver/"); }, kHangLimit)) << "the client took the link";
  client.Signal(SIGTERM);
  EXPECT_EQ(client.Wait(kHangLimit), 0);
  // The letter of the link (the first start keeps letters of its own too).
  int found = 0;
  for (const auto& e : fs::directory_iterator(data)) {
    if (e.path().filename().string().rfind("Letter", 0) != 0) continue;
    vt::MailMessage m;
    if (m.ReadXmlFile(e.path().string()) != 1 || m.SubjectText() != "Hello there") continue;
    ++found;
    EXPECT_NE(m.HeaderValue("To").find("a@b.c"), std::string::npos);
    EXPECT_NE(m.BodyText().find("Hi"), std::string::npos);
  }
  EXPECT_EQ(found, 1) << "one letter was opened from the link and kept; the boxes shown:\n"
                      << modTools::ReadFile(home + "/dialogs.log");
}

// An argument that cannot be handed over ends the start with its reason and a status that
// is not 0, whether a client runs or not; so does a hand-over the running client's folder
// cannot take.
TEST(HandOverArguments, StartsThatCannotHandOverSaySoAndFail) {
  TempDir dir;
  const std::string home = dir.path(), data = home + "/data/", err = home + "/stderr.txt";
  fs::create_directories(data + "Temp");
  struct Case {
    std::vector<std::string> args;
    bool clientRuns;
    int status;
    std::string reason;
  } cases[] = {
      {{"/nonexistent.eml"}, false, 2, "/nonexistent.eml: no such file"},
      {{"/nonexistent.eml"}, true, 2, "/nonexistent.eml: no such file"},
      {{"relative.eml"}, true, 2, "relative.eml: not an absolute path of a message file"},
      {{home}, true, 2, home + ": a folder, not a message file"},
      {{"mailto:a@b.c", "mailto:d@e.f"}, true, 2, "expects one mailto link or message file, not 2 arguments"},
      {{"mailto:a@b.c"}, true, 1, "cannot hand over to the client running on " + data},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + (c.clientRuns ? " (client runs)" : ""));
    vt::InstanceLock running;
    if (c.clientRuns) {
      ASSERT_TRUE(running.LockFolder(data));
    }
    // The last case: the queue cannot be made (a file stands in its place).
    if (c.status == 1) {
      ASSERT_TRUE(modTools::AtomicWriteFile(data + "Temp/HandOver", "x"));
    }
    Program start(VELTRANE_CLIENT_PROGRAM, home, c.args, {}, err);
    EXPECT_EQ(start.Wait(kHangLimit), c.status);
    EXPECT_NE(modTools::ReadFile(err).find(c.reason), std::string::npos) << modTools::ReadFile(err);
    EXPECT_FALSE(fs::exists(data + "Temp/server.tmp")) << "no client was started";
  }
}

// A message file larger than a message may be, handed to the running client, is refused with
// a message box that names the file and the bound; the client goes on and ends in order.
TEST(EmlHandOver, FileOverTheBoundIsRefusedWithAMessage) {
  TempDir dir;
  const std::string home = dir.path(), data = home + "/data/";
  const std::string eml = home + "/Huge mail.eml";
  {
    std::ofstream out(eml);
    out << "Subject: huge\r\n\r\n";
  }
  fs::resize_file(eml, vt::MailMessage::MaxMessageBytes + (44u << 20));  // sparse: 300 MB
  Program client(VELTRANE_CLIENT_PROGRAM, home);
  ASSERT_TRUE(WaitFor([&] { return fs::exists(data + "Temp/server.tmp") && vt::IsLocked(data + vt::kServerLock); },
                      kHangLimit));
  Program second(VELTRANE_CLIENT_PROGRAM, home, {eml});
  EXPECT_EQ(second.Wait(kHangLimit), 0);
  auto told = [&] {
    const std::string log = modTools::ReadFile(home + "/dialogs.log");
    return log.find(eml) != std::string::npos && log.find("256 MB") != std::string::npos;
  };
  EXPECT_TRUE(WaitFor(told, kHangLimit)) << modTools::ReadFile(home + "/dialogs.log");
  client.Signal(SIGTERM);
  EXPECT_EQ(client.Wait(kHangLimit), 0);
  EXPECT_EQ(TempMessages(data), 0);
}

// A pipe put in place of a hand-over file (or linked there) never holds the client: the tick
// deletes it unread and a stop signal still ends the client in order.
TEST(HandOverFiles, PlantedPipesNeverHoldTheClient) {
  TempDir dir;
  const std::string home = dir.path(), data = home + "/data/";
  Program client(VELTRANE_CLIENT_PROGRAM, home);
  ASSERT_TRUE(WaitFor([&] { return fs::exists(data + "Temp/server.tmp") && vt::IsLocked(data + vt::kServerLock); },
                      kHangLimit));
  vt::test::CountedPipe pipe(home + "/pipe");
  ASSERT_TRUE(pipe.Ok());
  fs::create_directories(data + "Temp/HandOver");
  const std::string planted[] = {data + "Temp/Mailto.dat", data + "Temp/openeml.dat",
                                 data + "Temp/HandOver/00000000000000000001-1.mailto"};
  for (const std::string& at : planted) fs::create_symlink(pipe.path(), at);
  ASSERT_EQ(::mkfifo((data + "Temp/HandOver/00000000000000000002-1.eml").c_str(), 0600), 0);
  EXPECT_TRUE(
      WaitFor([&] { return fs::is_empty(data + "Temp/HandOver") && !fs::exists(fs::symlink_status(planted[0])); },
              kHangLimit));
  EXPECT_EQ(pipe.Opened(), 0);
  client.Signal(SIGTERM);
  EXPECT_EQ(client.Wait(kHangLimit), 0);
}

// The client in this process on home/data; later starts are the real program.
class RunningClient : public ::testing::Test {
 protected:
  void SetUp() override {
    vt::test::StartupApp();
    vt::ResetGlobals();
    vt::ResetShutdown();
    setenv("VELTRANE_DATA", data().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home() + "/config").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("VELTRANE_DATA");
    unsetenv("XDG_CONFIG_HOME");
    vt::ResetShutdown();
    vt::ResetGlobals();
  }
  std::string home() const { return dir.path(); }
  std::string data() const { return dir.path() + "/data/"; }
  // A later start of the client with these arguments; its exit status.
  int Start(const std::vector<std::string>& args = {}) {
    Program start(VELTRANE_CLIENT_PROGRAM, home(), args);
    return start.Wait(kHangLimit);
  }
  static bool Shown(QWidget& w) { return w.isVisible() && !w.isMinimized(); }
  // Runs the client's event loop until the condition holds.
  template <class F>
  static bool Serve(F&& cond) {
    return vt::test::ServeUntil(cond);
  }

  TempDir dir;
};

// Message files handed over while the client starts (before it empties Temp) and while a
// command holds it open in the order they came, once the client is free.
TEST_F(RunningClient, HandOversWaitWhileTheClientStartsOrIsBusy) {
  std::vector<std::string> emls;
  for (const char* name : {"/first.eml", "/second.eml"}) {
    emls.push_back(home() + name);
    ASSERT_TRUE(modTools::AtomicWriteFile(emls.back(), "Subject: x\r\n\r\nx\r\n"));
  }
  vt::test::ClientInProcess client;
  ASSERT_TRUE(client.Begin());
  std::vector<std::string> opened;
  client->openEmlFile = [&](const std::string& path) { opened.push_back(path); };
  EXPECT_EQ(Start({emls[0]}), 0) << "handed over while the client starts";
  client.Finish();
  gReady = 0;  // a command holds the client
  EXPECT_EQ(Start({emls[1]}), 0) << "handed over while the client is busy";
  client->tmrMailtoTimer();
  EXPECT_TRUE(opened.empty());
  gReady = 1;
  EXPECT_TRUE(Serve([&] { return opened.size() == 2; }));
  EXPECT_EQ(opened, emls);
  client.Exit();
  client.Close();
}

// A burst of hand-overs is taken a few at a time: the window's events are served between
// them, and every one is taken in the order it came.
TEST_F(RunningClient, BurstOfHandOversLeavesTheWindowServed) {
  vt::test::ClientInProcess client;
  ASSERT_TRUE(client.Begin());
  client.Finish();
  constexpr int kBurst = 40;
  std::vector<std::string> queued, opened;
  for (int i = 0; i < kBurst; ++i) {
    queued.push_back(home() + "/m" + std::to_string(i) + ".eml");
    ASSERT_TRUE(modTools::AtomicWriteFile(queued.back(), "Subject: x\r\n\r\nx\r\n"));
    ASSERT_TRUE(vt::QueueHandOver({vt::HandOverKind::MessageFile, queued.back(), ""}));
  }
  // A timer of the window counts how often its events are served.
  int served = 0;
  QTimer beat;
  QObject::connect(&beat, &QTimer::timeout, [&] { ++served; });
  beat.start(0);
  std::vector<int> servedAt;
  client->openEmlFile = [&](const std::string& path) {
    opened.push_back(path);
    servedAt.push_back(served);
  };
  client->tmrMailtoTimer();
  EXPECT_GE(opened.size(), 1u);
  EXPECT_LE(opened.size(), 8u) << "one tick takes only a few";
  // While a command holds the client, the next tick waits the usual time, not none.
  EXPECT_EQ(client->tmrMailto().interval(), 0);
  gReady = 0;
  client->tmrMailtoTimer();
  EXPECT_EQ(client->tmrMailto().interval(), 500);
  gReady = 1;
  EXPECT_TRUE(Serve([&] { return opened.size() == queued.size(); }));
  EXPECT_EQ(opened, queued);
  EXPECT_GT(servedAt.back() - servedAt.front(), kBurst / 8) << "the events are served between them";
  client.Exit();
  client.Close();
}

// A message file handed over is read by a thread of its own: the tick returns before the
// file is read, and the message window opens once it is.
TEST_F(RunningClient, HandedOverMessageFileOpensAfterTheTick) {
  const std::string eml = home() + "/read aside.eml";
  ASSERT_TRUE(modTools::AtomicWriteFile(eml, "From: a@x.test\r\nSubject: Read aside\r\n\r\nHi\r\n"));
  vt::test::ClientInProcess client;
  ASSERT_TRUE(client.Begin());
  client.Finish();
  auto shownSubject = [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "frmMail" && w->isVisible())
        if (auto* subject = w->findChild<QLineEdit*>("txtSubject")) return subject->text().toStdString();
    return std::string();
  };
  ASSERT_TRUE(vt::QueueHandOver({vt::HandOverKind::MessageFile, eml, ""}));
  client->tmrMailtoTimer();
  EXPECT_EQ(shownSubject(), "") << "the tick does not read the file itself";
  EXPECT_TRUE(Serve([&] { return shownSubject() == "Read aside"; }));
  client.Exit();
  client.Close();
}

// The message windows of the deeply nested mails handed over carry their subjects as their
// captions and show the text of the deepest cell.
TEST_F(RunningClient, DeeplyNestedMailsOpenCaptionedWithTheirSubjects) {
  vt::test::ClientInProcess client;
  ASSERT_TRUE(client.Begin());
  client.Finish();
  for (int depth : {1000, 3000}) {
    const std::string subject = "Nested " + std::to_string(depth) + " deep";
    SCOPED_TRACE(subject);
    const std::string eml = home() + "/" + subject + ".eml";
    ASSERT_TRUE(modTools::AtomicWriteFile(eml, vt::test::NestedTablesMail(depth, subject)));
    ASSERT_TRUE(vt::QueueHandOver({vt::HandOverKind::MessageFile, eml, ""}));
    client->tmrMailtoTimer();
    QWidget* shown = nullptr;
    EXPECT_TRUE(Serve([&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "frmMail" && w->isVisible() && w->windowTitle().toStdString() == subject) shown = w;
      return shown != nullptr;
    }));
    ASSERT_NE(shown, nullptr);
    auto* body = shown->findChild<vt::widgets::HtmlView*>("WebBrowser1");
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(Serve([&] { return body->toPlainText().contains(vt::test::kNestedMarker); }));
    EXPECT_GT(body->PageBound().tagsLeftOut, 0u);
  }
  client.Exit();
  client.Close();
}

// A start without an argument shows the running client's window again, whether the close box
// minimised it (no tray) or it was hidden to the tray, and ends with status 0.
TEST_F(RunningClient, SecondStartShowsTheWindowAgain) {
  vt::test::ClientInProcess client;
  ASSERT_TRUE(client.Begin());
  client.Finish();
  // Past the first start: the tray's first showing of a first start opens the welcome
  // window modally (tests/e2e_setup answers it).
  gFirstStart = 0;
  ASSERT_TRUE(Shown(client.window()));
  struct Case {
    const char* how;
    std::function<void(QWidget&)> putAway;
  } cases[] = {
      {"close box without a tray", [](QWidget& w) { w.close(); }},
      {"hidden to the tray", [](QWidget& w) { w.hide(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    c.putAway(client.window());
    QApplication::processEvents();
    ASSERT_FALSE(Shown(client.window()));
    EXPECT_EQ(Start(), 0);
    EXPECT_TRUE(Serve([&] { return Shown(client.window()); }));
    EXPECT_EQ(gMainVisible, 1);
  }
  client.Exit();
  client.Close();
}

}  // namespace
