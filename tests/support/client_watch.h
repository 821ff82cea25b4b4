// What a test sees of the real client from outside while it works: its message windows, the
// threads that prepare its pages, and the gaps of its window thread's stall log.
#pragma once
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace vt::test {

// The threads of the client `pid` that prepare a page or decode its pictures, by the names
// they give themselves.
inline int PageWorkers(int pid) {
  int n = 0;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::string name;
    std::getline(std::ifstream(task.path() / "comm"), name);
    n += name == "vt-page" || name == "vt-pictures";
  }
  return n;
}

// The message windows open in the data folder (each keeps its message in a TempXML file).
inline int OpenedMessages(const std::string& data) {
  int n = 0;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(data, ec))
    n += e.path().filename().string().rfind("TempXML", 0) == 0;
  return n;
}

inline long long MonotonicMs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The gaps of a stall log (platform/widgets/stall_log.h) that ended from `fromMs` on: the most
// processor time of the window's thread in one, and each as "end:length:processor" (ms, the end
// from `fromMs`) for a person to read.
struct Stalls {
  long long mostCpu = 0;
  std::string gaps;
};
inline Stalls StallsFrom(const std::string& log, long long fromMs) {
  Stalls out;
  long long at = 0, gap = 0, cpu = 0;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);)
    if (std::sscanf(line.c_str(), "%lld %lld %lld", &at, &gap, &cpu) == 3 && at >= fromMs) {
      out.mostCpu = std::max(out.mostCpu, cpu);
      out.gaps += " " + std::to_string(at - fromMs) + ":" + std::to_string(gap) + ":" + std::to_string(cpu);
    }
  return out;
}

}  // namespace vt::test
