// The real client on an empty data folder opens its first-start windows at once where the
// desktop has no tray; an exit request (SIGTERM) while they are open still ends it in order.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>

#include "tests/support/programs.h"
#include "tests/support/temp_dir.h"

namespace vt::test {
namespace {

using namespace std::chrono_literals;

TEST(FirstStart, ExitRequestWhileTheWelcomeWindowIsOpenEndsTheClient) {
  TempDir home;
  Program client(VELTRANE_CLIENT_PROGRAM, home.path());
  ASSERT_GT(client.pid(), 0);
  // The transfer program's control file is written at the end of start-up, right before
  // the first-start windows open.
  ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(home.path() + "/data/Temp/server.tmp"); }, kHangLimit));
  ASSERT_TRUE(client.Running());
  client.Signal(SIGTERM);
  EXPECT_EQ(client.Wait(kHangLimit), 0);
  // The exit saved the stores and told the transfer program to stop.
  EXPECT_TRUE(std::filesystem::exists(home.path() + "/data/Accounts.dat"));
  EXPECT_FALSE(std::filesystem::exists(home.path() + "/data/Temp/server.tmp"));
}

}  // namespace
}  // namespace vt::test
