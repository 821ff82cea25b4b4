/*
 * Runs the client's start-up code on real files, locks and child processes, with dialogs and shell
 * calls recorded instead of shown. Each test gets its own data folder through a shared fixture,
 * since the code under test works on process-wide globals such as gDataPath. The longest test
 * follows a restarted program from two sides: the recording shell lists the starts, and a file the
 * program appends to counts the ends. It calls the watch's tick by hand, so restarts come while
 * the test waits.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/atomic_write.h"
#include "base/file_system.h"
#include "base/globals.h"
#include "core/startup.h"
#include "models/main_window.h"
#include "pipeline/control.h"
#include "pipeline/status.h"
#include "platform/shell/dialogs.h"
#include "records/account.h"
#include "records/globals.h"
#include "tests/support/programs.h"
#include "tests/support/temp_dir.h"
#include "tests/support/time_limits.h"

namespace fs = std::filesystem;

namespace {

// Global state is reset both before and after a test, so neither an earlier test nor one that
// broke off at an ASSERT leaks into the next.
class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vt::ResetGlobals();
    vt::SetDialogs(nullptr);
    vt::SetShell(nullptr);
    // Set before CreateFolders, which builds Temp and its Unzip subfolder under this path.
    gDataPath = dir.path() + "/";
    vt::CreateFolders();
    vt::ResetServerWatch();
  }
  void TearDown() override {
    // Comes first, while gDataPath still names this test's folder; the files StopServer removes
    // are found through it.
    vt::StopServer();
    vt::ResetServerWatch();
    vt::SetServerProgramPath("");
    vt::SetDialogs(nullptr);
    vt::SetShell(nullptr);
    vt::ResetGlobals();
  }
  vt::test::TempDir dir;
};

TEST_F(StartupTest, DataVersionIsTheFirstFourBytesOfPrefs) {
  // The four bytes are read as a signed little-endian number: 4b 00 00 00 gives 75, and four ff
  // bytes give -1. The lengths are spelled out because a plain literal would end at its first zero
  // byte.
  struct Case {
    std::string bytes;
    int32_t want;
  } cases[] = {
      {std::string("\x4b\0\0\0rest", 8), 75},
      {std::string("\x4c\0\0\0", 4), 76},
      {std::string("\xff\xff\xff\xff", 4), -1},
      {std::string("\x4c\0", 2), 0},  // too short
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(modTools::AtomicWriteFile(gDataPath + "Prefs.dat", c.bytes));
    EXPECT_EQ(vt::GetDataVersion(), c.want);
  }
  fs::remove(gDataPath + "Prefs.dat");
  // A missing file reads as 0, just like one that is too short.
  EXPECT_EQ(vt::GetDataVersion(), 0);
}

TEST_F(StartupTest, ServerThatCannotStartIsReported) {
  vt::SetServerProgramPath(dir.path() + "/missing/VeltraneServer");
  EXPECT_FALSE(vt::StartServer());
  auto& asked = vt::scriptedDialogs()->requests;
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].title, "Error starting server");
  EXPECT_EQ(asked[0].text.rfind("Error starting server - ", 0), 0u) << asked[0].text;
  EXPECT_EQ(asked[0].icon, vt::MsgIcon::Critical);

  // The run flag and a poll request go with StopServer; Temp keeps its subfolder.
  ASSERT_TRUE(modTools::AtomicWriteFile(gDataPath + "Temp/poll.dat", "k"));
  ASSERT_TRUE(modTools::AtomicWriteFile(gDataPath + "Temp/Mailto.dat", "m"));
  // The start above failed, so this also shows that the files go when no program is running.
  vt::StopServer();
  EXPECT_FALSE(fs::exists(gDataPath + "Temp/server.tmp"));
  EXPECT_FALSE(fs::exists(gDataPath + "Temp/poll.dat"));
  vt::EmptyTemp();
  EXPECT_FALSE(fs::exists(gDataPath + "Temp/Mailto.dat"));
  EXPECT_TRUE(fs::is_directory(gDataPath + "Temp/Unzip"));
}

// The processes this one started that ended and were not collected (zombies).
int ZombieChildren() {
  int n = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc", ec)) {
    std::ifstream in(e.path() / "stat");
    std::string stat;
    // A process can vanish between the listing and the read; it is skipped.
    if (!std::getline(in, stat)) continue;
    // pid (name) state ppid ...
    const std::size_t name = stat.rfind(')');
    // The name may itself hold spaces or brackets, so the last bracket ends it: "12 (a) b) Z 7"
    // leaves " Z 7", state Z and parent 7.
    if (name == std::string::npos) continue;
    std::istringstream rest(stat.substr(name + 1));
    char state = 0;
    long parent = 0;
    if (rest >> state >> parent && state == 'Z' && parent == ::getpid()) ++n;
  }
  return n;
}

// A stand-in transfer program that ends at once, started for real: the watch starts it again
// after each end it was not asked for, while no other transfer program holds the folder,
// and gives up at the third end with one box and the status line; Poll Now tries once
// more. One ended by StopServer stays ended. None that ended stays behind as a zombie of the
// client, watched or not.
TEST_F(StartupTest, TransferProgramThatEndsUnaskedIsStartedAgainUntilItKeepsEnding) {
  using namespace std::chrono_literals;
  using vt::test::WaitFor;
  // It writes a line as it ends.
  const std::string program = dir.path() + "/ends-at-once", ends = dir.path() + "/ends";
  // The script appends one empty line per run, so the line count of the file is the number of runs
  // that got to their end.
  ASSERT_TRUE(modTools::AtomicWriteFile(program, "#!/bin/sh\necho >> '" + ends + "'\n"));
  fs::permissions(program, fs::perms::owner_all);
  vt::SetServerProgramPath(program);
  auto& started = vt::recordingShell()->requests;
  auto& boxes = vt::scriptedDialogs()->requests;
  auto ticking = [] {
    vt::ServerWatchTick(vt::frmMain());
    std::this_thread::sleep_for(20ms);
  };
  // Every program started so far has ended, however long a busy machine took to run it.
  auto allEnded = [&] {
    // Before the first end there is no file; the text stays empty and counts as 0, so the read's
    // result can be ignored.
    std::string lines;
    (void)modTools::ReadAllBytes(ends, lines);
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), '\n')) == started.size();
  };
  // Once every start has ended, the watch has had its chance to start it again.
  auto startsStayAt = [&](std::size_t n) {
    // The ticks made while waiting may start further programs; these raise started.size(), and the
    // wait then covers their ends too.
    if (!WaitFor(allEnded, vt::test::kHangLimit, ticking)) return false;
    // 15 ticks of 20 ms give an unwanted restart about 300 ms to show up in the count.
    for (int i = 0; i < 15; ++i) ticking();
    return started.size() == n;
  };
  const std::string title = "Mail is not being received";

  {
    SCOPED_TRACE("asked to stop");
    ASSERT_TRUE(vt::StartServer());
    vt::StopServer();
    EXPECT_TRUE(startsStayAt(1));
    EXPECT_EQ(ZombieChildren(), 0) << "collected though no longer watched";
  }
  {
    SCOPED_TRACE("another transfer program holds the folder");
    vt::InstanceLock other;
    ASSERT_TRUE(other.LockFile(gDataPath + vt::kServerLock));
    ASSERT_TRUE(vt::StartServer());
    // The count runs on from the block above: one start there and one here, none added while the
    // lock is held.
    EXPECT_TRUE(startsStayAt(2));
    other.Release();
    EXPECT_TRUE(WaitFor([&] { return started.size() == 3; }, vt::test::kHangLimit, ticking))
        << "started again once the folder is free";
    vt::StopServer();
    // Waits without ticking, so nothing new starts. A line written after the file is removed below
    // would upset the next count.
    EXPECT_TRUE(WaitFor(allEnded, vt::test::kHangLimit));
  }
  // The watch, the recorded starts and the file are cleared together, because allEnded compares
  // the last two and the limit of three must count from zero.
  vt::ResetServerWatch();
  started.clear();
  fs::remove(ends);
  // Two mailboxes, the second selected: the box names the poll command as the Polling menu
  // shows it now.
  for (const char* name : {"Alice", "Bob"}) {
    auto mailbox = std::make_shared<vt::clsAccount>();
    mailbox->AccountKey = std::string(name) + "1x";
    mailbox->AccountName = name;
    ASSERT_TRUE(gAccounts.Add(mailbox));
  }
  vt::MainWindow& window = vt::frmMain();
  window.folderTree.nodes.Select(window.folderTree.nodes.FindKey("Bob1x"));
  vt::mnuToolsClick(window);
  ASSERT_EQ(vt::pollingMenu().mnuToolsPollCaption, "Poll Now (Bob)");
  ASSERT_TRUE(vt::StartServer());
  ASSERT_TRUE(WaitFor([] { return vt::ServerGivenUp(); }, vt::test::kHangLimit, ticking));
  // Start, end, start, end, start, end: the third end brings the box instead of a fourth start.
  EXPECT_TRUE(startsStayAt(3)) << "started, and again after the first and second end";
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, title);
  EXPECT_NE(boxes[0].text.find("ended 3 times within 10 minutes"), std::string::npos) << boxes[0].text;
  EXPECT_NE(boxes[0].text.find("LogReceive and LogSend in " + gDataPath + "Temp"), std::string::npos) << boxes[0].text;
  EXPECT_NE(boxes[0].text.find("choose \"Poll Now (Bob)\" in the Polling menu to start it once more"),
            std::string::npos)
      << boxes[0].text;
  vt::tmrStatusTimer(vt::frmMain());
  EXPECT_EQ(vt::frmMain().statusLine.Text("message"), vt::kMailNotReceived);

  vt::DoPoll(vt::frmMain());
  EXPECT_FALSE(vt::ServerGivenUp());
  // Checked without a tick in between: DoPoll itself starts the program.
  EXPECT_EQ(started.size(), 4u) << "Poll Now starts it once more";
  ASSERT_TRUE(WaitFor([] { return vt::ServerGivenUp(); }, vt::test::kHangLimit, ticking));
  // After Poll Now a single further end is enough to give up again; the count of three does not
  // begin anew.
  EXPECT_TRUE(startsStayAt(4)) << "and no more after it ended again";
  EXPECT_EQ(ZombieChildren(), 0);
  EXPECT_EQ(boxes.size(), 1u) << "the user was told once";
  vt::tmrStatusTimer(vt::frmMain());
  EXPECT_EQ(vt::frmMain().statusLine.Text("message"), vt::kMailNotReceived);
}

TEST_F(StartupTest, FolderLockAdmitsOneHolder) {
  vt::InstanceLock first, second;
  std::string folder = dir.path() + "/fresh/data";
  ASSERT_TRUE(first.LockFolder(folder));
  EXPECT_TRUE(fs::is_directory(folder));
  // An empty folder means the lock sits on the directory itself, unlike the transfer program's,
  // which is a lock file.
  EXPECT_TRUE(fs::is_empty(folder)) << "the lock creates no file";
  EXPECT_TRUE(vt::IsLocked(folder));
  // Both objects live in one process, so the lock must belong to the object that took it, not to
  // the process.
  EXPECT_FALSE(second.LockFolder(folder));
  first.Release();
  EXPECT_FALSE(vt::IsLocked(folder));
  EXPECT_TRUE(second.LockFolder(folder));
}

}  // namespace

namespace {
TEST_F(StartupTest, DefaultClientIsOurDesktopFileFirstForMailto) {
  std::string config = dir.path() + "/config";
  fs::create_directories(config);
  const char* old = std::getenv("XDG_CONFIG_HOME");
  // Copied because setenv may invalidate the pointer getenv returned; afterwards old only tells
  // whether the variable was set.
  std::string saved = old ? old : "";
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  // -1 means yes and 0 no. The name must come first in the list, match in case and stand under
  // [Default Applications]; CRLF line ends and a trailing semicolon are accepted.
  struct Case {
    std::string list;
    int16_t want;
  } cases[] = {
      {"[Default Applications]\nx-scheme-handler/mailto=veltrane.desktop\n", -1},
      {"[Default Applications]\r\nx-scheme-handler/mailto=veltrane.desktop;other.desktop;\r\n", -1},
      {"[Default Applications]\nx-scheme-handler/mailto=other.desktop;veltrane.desktop\n", 0},
      {"[Default Applications]\nx-scheme-handler/mailto=Veltrane.desktop\n", 0},
      {"[Added Associations]\nx-scheme-handler/mailto=veltrane.desktop\n", 0},
      {"", 0},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(modTools::AtomicWriteFile(config + "/mimeapps.list", c.list));
    EXPECT_EQ(vt::IsDefaultClient(), c.want) << c.list;
  }
  fs::remove(config + "/mimeapps.list");
  EXPECT_EQ(vt::IsDefaultClient(), 0);
  // A variable that was set but empty gets its empty value back, while one that was not set is
  // removed again.
  if (old)
    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
}
}  // namespace
