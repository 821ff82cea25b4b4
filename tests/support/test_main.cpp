// The test programs' main: the tests, then a wait for the threads that the code under test
// left to end on their own (base/away_threads.h), so that the program's end never tears down
// the libraries one of them still uses. One still running after the hang limit fails the run.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>

#include "base/away_threads.h"
#include "tests/support/time_limits.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const int failed = RUN_ALL_TESTS();
  if (!vt::WaitForAwayThreads(vt::test::kHangLimit)) {
    std::fprintf(stderr, "%d threads left to end on their own still ran %lld s after the tests\n",
                 vt::AwayThreadsRunning(), static_cast<long long>(vt::test::kHangLimit.count()));
    std::fflush(nullptr);
    ::_exit(1);
  }
  return failed;
}
