// Threads left to end on their own, and the end of the process: exit() in the middle of one
// waits for it (what it writes is whole, the static objects it uses stand), and one that never
// ends does not hold the process past its limit. Each case is a child process that calls
// exit() while its thread runs.
#include "base/away_threads.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/temp_dir.h"
#include "tests/support/time_limits.h"

namespace vt::test {
namespace {

// What a thread uses that a static object's destructor takes away (the object is made as the
// program starts, before any thread).
std::atomic<bool> gStanding{false};
struct Standing {
  Standing() { gStanding = true; }
  ~Standing() { gStanding = false; }
} gStandingObject;

// Runs `child` in a child process (which ends by calling exit itself) and gives its exit status.
template <class F>
int InChild(F child) {
  EXPECT_TRUE(WaitForAwayThreads(kHangLimit));  // the child starts with none of ours
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    child();
    ::_exit(99);  // child() calls exit()
  }
  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, 0), pid);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(AwayThreads, AnExitInTheMiddleOfOneWaitsForItsEnd) {
  TempDir dir;
  const std::string path = dir.path() + "/written";
  const int status = InChild([&] {
    StartAwayThread("vt-test", [path] {
      std::ofstream out(path);
      for (int i = 0; i < 200; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        out << (gStanding ? "standing\n" : "gone\n");
      }
      out << "end\n";
    });
    std::exit(3);
  });
  EXPECT_EQ(status, 3);
  std::ifstream in(path);
  std::string line, last;
  int standing = 0;
  while (std::getline(in, line)) {
    if (line == "standing") ++standing;
    last = line;
  }
  EXPECT_EQ(standing, 200) << "the static object was destroyed while the thread used it";
  EXPECT_EQ(last, "end") << "the thread was cut off by the end of the process";
}

TEST(AwayThreads, OneThatNeverEndsDoesNotHoldTheProcess) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const int status = InChild([&] {
    StartAwayThread("vt-test", [fd = ends[0]] {
      char c;
      (void)::read(fd, &c, 1);  // nothing is ever written
    });
    std::exit(4);
  });
  EXPECT_EQ(status, 4) << "the process ended with the status exit() was given";
  ::close(ends[0]);
  ::close(ends[1]);
}

}  // namespace
}  // namespace vt::test
