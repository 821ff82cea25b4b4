// Reading the stall log that the real client writes when VELTRANE_STALL_LOG names a file:
// one line "<end> <gap> <cpu>" for each gap over 100 ms of its window's thread (ms of the
// monotonic clock; cpu: the processor time the thread used in the gap).
#pragma once
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

namespace vt::test {

// Now on the clock the log's ends are written in (ms).
inline long long MonotonicMs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The most processor time (ms) of the window's thread in one gap that ended at or after
// `from`; gaps gets each such gap as " end:length:processor" (end counted from `from`) for
// a failure message. What counts is that processor time: a machine loaded with other work
// lengthens the gaps, not that.
inline long long LongestStallCpu(const std::string& log, long long from, std::string& gaps) {
  long long longest = 0, at = 0, gap = 0, cpu = 0;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);)
    if (std::sscanf(line.c_str(), "%lld %lld %lld", &at, &gap, &cpu) == 3 && at >= from) {
      longest = std::max(longest, cpu);
      gaps += " " + std::to_string(at - from) + ":" + std::to_string(gap) + ":" + std::to_string(cpu);
    }
  return longest;
}

}  // namespace vt::test
