// The client's stores killed with SIGKILL at random moments of the periodic save, 100
// times: after each restart every store reads completely and holds every record of every
// save that had finished. The kills run in four shards of 25, tests of their own with their
// own seeds and data folders; a shard first fills its stores with as many rounds as the
// shards before it save, so that its kills fall into saves of the sizes a single run of 100
// reaches there.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <random>

#include "base/globals.h"
#include "core/document.h"
#include "core/prefs.h"
#include "models/main_window.h"
#include "records/globals.h"
#include "tests/crash/child.h"
#include "tests/support/temp_dir.h"
#include "tests/support/time_limits.h"

namespace vt::test {
namespace {

using namespace std::chrono_literals;

std::string Key(const char* kind, int round) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%05dx", kind, round);
  return buf;
}

// The last round the child reported saved, -1 when none.
int LastSaved(const std::string& out) {
  std::size_t at = out.rfind("saved ");
  if (at == std::string::npos) return -1;
  std::size_t end = out.find('\n', at);
  if (end == std::string::npos) {  // a line cut by the kill: take the one before
    at = at == 0 ? std::string::npos : out.rfind("saved ", at - 1);
    if (at == std::string::npos) return -1;
  }
  return std::atoi(out.c_str() + at + 6);
}

constexpr int kShards = 4, kRunsPerShard = 25, kRoundsPerRun = 4;
// Rounds saved per shard of 25 kills (measured: 12 to 14; every other run lets one save finish).
constexpr int kRoundsPerShard = 13;
class StoreKill : public ::testing::TestWithParam<int> {};

TEST_P(StoreKill, EveryStoreReadsWholeAfterAKillDuringThePeriodicSave) {
  const int shard = GetParam();
  TempDir home;
  setenv("XDG_CONFIG_HOME", (home.path() + "/config").c_str(), 1);
  const std::string data = home.path() + "/data";
  setenv("VELTRANE_DATA", data.c_str(), 1);
  std::filesystem::create_directories(data + "/Temp");
  std::mt19937 random(20261214 + static_cast<unsigned>(shard));
  const int kRuns = kRunsPerShard, before = shard * kRoundsPerShard;
  int saved = -1;  // every round up to this one was saved before some kill
  int kills = 0;
  {
    // The first start writes every store once, with the rounds of the shards before.
    Child child({VELTRANE_STORE_SAVER, data, "0", std::to_string(before + 1)},
                {"XDG_CONFIG_HOME=" + home.path() + "/config"});
    ASSERT_TRUE(child.WaitFor("saved " + std::to_string(before) + "\n", kHangLimit)) << child.Output();
    child.Kill();
    saved = before;
  }
  for (int run = 0; run < kRuns; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    const int first = saved + 1;
    Child child({VELTRANE_STORE_SAVER, data, std::to_string(first), std::to_string(kRoundsPerRun)},
                {"XDG_CONFIG_HOME=" + home.path() + "/config"});
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(child.WaitFor("loaded\n", kHangLimit)) << child.Output();
    // After loading the child does nothing but save: a random moment is inside a save.
    // Every other run lets one save finish first, so that records saved before pile up.
    if (run % 2 == 1) {
      ASSERT_TRUE(child.WaitFor("saved " + std::to_string(first) + "\n", kHangLimit)) << child.Output();
    }
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 40000));
    child.Kill();
    ++kills;
    const std::string& out = child.Output();
    const int last = LastSaved(out);
    saved = std::max(saved, last);

    // The next start of the client.
    ResetGlobals();
    ResetPrefsGlobals();
    SetMainWindow(nullptr);
    gDataPath = data + "/";
    InitDocument(vt::frmMain());
    ASSERT_EQ(gAccounts.ReadOK, 1);
    ASSERT_EQ(gFolders.ReadOK, 1);
    ASSERT_EQ(gContacts.ReadOK, 1);
    ASSERT_EQ(gGroups.ReadOK, 1);
    ASSERT_EQ(gMails.ReadOK, 1);
    ASSERT_EQ(gLetters.ReadOK, 1);
    ASSERT_EQ(gNotes.ReadOK, 1);
    ASSERT_EQ(gSpamLogs.ReadOK, 1);
    for (int r = 0; r <= saved; ++r) {
      ASSERT_NE(gContacts.FindIndex(Key("C", r)), -1) << r;
      ASSERT_NE(gFolders.FindIndex(Key("F", r)), -1) << r;
      ASSERT_NE(gMails.FindIndex("Mail" + Key("M", r) + ".xml"), -1) << r;
      ASSERT_NE(gLetters.FindIndex("Letter" + Key("L", r) + ".xml"), -1) << r;
      ASSERT_NE(gNotes.FindIndex(Key("N", r)), -1) << r;
    }
    ASSERT_GE(gSpamLogs.count(), saved + 1);
    // No store was found unreadable and kept aside.
    for (auto& e : std::filesystem::directory_iterator(data))
      ASSERT_EQ(e.path().filename().string().find(".unread-"), std::string::npos) << e.path();
  }
  ResetGlobals();
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("VELTRANE_DATA");
  EXPECT_EQ(kills, kRuns);
  EXPECT_GE(saved - before, kRuns / 2) << "too few saves finished between the kills";
}
INSTANTIATE_TEST_SUITE_P(Shards, StoreKill, ::testing::Range(0, kShards));

}  // namespace
}  // namespace vt::test
