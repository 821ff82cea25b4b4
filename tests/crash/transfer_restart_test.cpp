// The real client and transfer program on the loopback servers: a transfer program killed
// with SIGKILL under the running client is started again by the client, and a message put
// on the server afterwards is stored within one polling interval and a few seconds, once.
// Killed a third time within ten minutes, it stays ended and the user is told once.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>

#include "base/file_system.h"
#include "base/globals.h"
#include "core/document.h"
#include "core/prefs.h"
#include "core/startup.h"
#include "models/main_window.h"
#include "records/globals.h"
#include "tests/support/loopback_mailboxes.h"
#include "tests/support/mail_servers.h"
#include "tests/support/programs.h"
#include "tests/support/temp_dir.h"
#include "tests/support/time_limits.h"
#include "tests/support/world.h"

namespace vt::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class TransferRestart : public ::testing::Test {
 protected:
  static constexpr const char* kBox = "10001x";
  static constexpr int32_t kInterval = 10000;

  void SetUp() override {
    servers_ = MailServers::Load();
    ASSERT_TRUE(servers_.ok) << "mail servers not started (VT_MAILTEST_ENV)";
    servers_.Clear("alice");
    // The mailbox's password is kept under the key of this configuration folder, which the
    // programs are started with.
    setenv("XDG_CONFIG_HOME", (home_.path() + "/config").c_str(), 1);
    setenv("VELTRANE_DATA", data_.c_str(), 1);
    ResetGlobals();
    ResetPrefsGlobals();
    SetMainWindow(nullptr);
    gDataPath = data_;
    fs::create_directories(data_ + "Temp");
    auto box = LoopbackMailbox(servers_, kBox, "alice");
    gAccounts.Add(box);
    AddFolder("J1", kBox, "Trash", kTrash);
    SaveDocument(vt::frmMain());
    ASSERT_TRUE(WriteAccountsFile(data_, {box}, kInterval));
    ResetGlobals();
  }
  void TearDown() override {
    ResetGlobals();
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("VELTRANE_DATA");
  }

  // The process id of the transfer program holding the data folder; 0 when none does.
  pid_t ServerPid() const {
    if (!IsLocked(data_ + kServerLock)) return 0;
    std::string text;
    if (!modTools::ReadAllBytes(data_ + kServerLock, text) || text.empty() || text.back() != '\n') return 0;
    return static_cast<pid_t>(std::atol(text.c_str()));
  }
  void Put(const std::string& subject) const {
    servers_.Put("alice", "From: Bob <bob@example.test>\r\nTo: alice@" + servers_.domain + "\r\nSubject: " + subject +
                              "\r\nMessage-ID: <" + subject +
                              "@example.test>\r\nDate: Mon, 14 Dec 2026 09:00:00 "
                              "+0000\r\n\r\nHello.\r\n");
  }
  // Fetched from the server and taken in by the client.
  bool Taken() const { return servers_.Count("alice") == 0 && !fs::exists(data_ + "incoming" + kBox + ".xml"); }
  std::string DialogLog() const {
    std::string text;
    (void)modTools::ReadAllBytes(home_.path() + "/dialogs.log", text);
    return text;
  }
  // How often each subject is in the stored mails.
  std::map<std::string, int> Stored() {
    ResetGlobals();
    gDataPath = data_;
    InitDocument(vt::frmMain());
    std::map<std::string, int> seen;
    for (int32_t i = 1; i <= gMails.count(); ++i) ++seen[gMails.Item(i)->MailSubject];
    ResetGlobals();
    return seen;
  }

  MailServers servers_;
  TempDir home_;
  std::string data_ = home_.path() + "/data/";
};

TEST_F(TransferRestart, KilledTransferProgramIsStartedAgainAndMailComesOnce) {
  Program client(VELTRANE_CLIENT_PROGRAM, home_.path());
  ASSERT_TRUE(WaitFor([&] { return ServerPid() > 0; }, kHangLimit)) << DialogLog();
  // The road works before the kill.
  Put("before");
  ASSERT_TRUE(WaitFor([&] { return Taken(); }, kHangLimit)) << DialogLog();

  const pid_t first = ServerPid();
  ASSERT_GT(first, 0);
  ASSERT_EQ(::kill(first, SIGKILL), 0);
  ASSERT_TRUE(WaitFor([&] { return ServerPid() != first; }, kHangLimit));
  EXPECT_TRUE(WaitFor([&] { return ServerPid() > 0; }, kHangLimit)) << "noticed and started again";

  Put("after");
  EXPECT_TRUE(WaitFor([&] { return Taken(); }, kHangLimit)) << "received within one polling interval and a few seconds";

  EXPECT_EQ(DialogLog().find("Mail is not being received"), std::string::npos) << DialogLog();

  // Its third end within ten minutes: no more starts, and the user is told once.
  for (int end = 2; end <= 3; ++end) {
    SCOPED_TRACE("end " + std::to_string(end));
    const pid_t running = ServerPid();
    ASSERT_GT(running, 0);
    ASSERT_EQ(::kill(running, SIGKILL), 0);
    ASSERT_TRUE(WaitFor([&] { return ServerPid() != running; }, kHangLimit));
    if (end == 2) {
      EXPECT_TRUE(WaitFor([&] { return ServerPid() > 0; }, kHangLimit)) << "started again";
    }
  }
  EXPECT_TRUE(WaitFor([&] { return DialogLog().find("Mail is not being received") != std::string::npos; }, kHangLimit));
  EXPECT_FALSE(WaitFor([&] { return ServerPid() > 0; }, 3s)) << "not started again";
  const std::string log = DialogLog();
  EXPECT_EQ(log.find("Mail is not being received"), log.rfind("Mail is not being received")) << log;
  EXPECT_NE(log.find("ended 3 times within 10 minutes"), std::string::npos) << log;

  client.Signal(SIGTERM);
  EXPECT_EQ(client.Wait(kHangLimit), 0);
  const std::map<std::string, int> stored = Stored();
  EXPECT_EQ(stored, (std::map<std::string, int>{{"before", 1}, {"after", 1}}));
}

}  // namespace
}  // namespace vt::test
