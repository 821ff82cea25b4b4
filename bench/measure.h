// Small measures the benches share: the median of a few runs, a process's memory and the
// monotonic clock in milliseconds.
#pragma once
#include <sys/types.h>
#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace bench {

// The middle value (the upper one of an even count); 0 for none.
inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Milliseconds of the monotonic clock: the clock of the client's stall log
// (VELTRANE_STALL_LOG).
inline long long MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// A memory figure in KB of a process's status ("VmRSS:" now, "VmHWM:" its peak so far), -1
// when it can't be read; of this process without a pid.
inline long StatusKb(const char* field, const std::string& pid = "self") {
  std::ifstream in("/proc/" + pid + "/status");
  std::string line;
  const std::string key = field;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + key.size());
  return -1;
}

// The process's peak resident memory in KB (VmHWM), -1 when it can't be read.
inline long PeakKb(pid_t pid) { return StatusKb("VmHWM:", std::to_string(pid)); }

}  // namespace bench
