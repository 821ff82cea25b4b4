// Small measures the benches share: the median of a few runs, a process's memory, the
// monotonic clock and the calling thread's CPU time in milliseconds.
#pragma once
#include <signal.h>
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

// Milliseconds of CPU time the calling thread has used.
inline double ThreadMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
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

// The system call the main thread of the process (a child of this one) sleeps in, with its
// first three arguments; number -1 when the thread runs or cannot be read.
struct MainThreadSleep {
  long number = -1;
  std::string a0, a1, a2;
};
inline MainThreadSleep SleepOfMainThread(pid_t pid) {
  const std::string task = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/";
  std::ifstream stat(task + "stat");
  std::string line;
  std::getline(stat, line);
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'S') return {};
  std::ifstream sys(task + "syscall");
  MainThreadSleep sleep;
  if (!(sys >> sleep.number)) return {};
  sys >> sleep.a0 >> sleep.a1 >> sleep.a2;
  return sleep;
}

// Whether the main thread of the process sleeps in poll or ppoll with a timeout other than
// zero: its event loop waits for input. A thread that runs, waits for another (a futex) or
// reads a file is not waiting for input; a poll that only looks (timeout 0) is not either.
inline bool WaitsForInput(pid_t pid) {
  const MainThreadSleep sleep = SleepOfMainThread(pid);
  constexpr long kPoll = 7, kPpoll = 271;  // x86-64
  if (sleep.number == kPoll) return !sleep.a2.empty() && sleep.a2 != "0x0";
  if (sleep.number == kPpoll) return true;  // a null timeout waits; a zero one is rare and brief
  return false;
}

// Whether the main thread of the process sleeps in a futex: it waits for another thread (a
// lock, a join, an atomic wait).
inline bool WaitsForAnotherThread(pid_t pid) {
  constexpr long kFutex = 202;  // x86-64
  return SleepOfMainThread(pid).number == kFutex;
}

// Waits, up to `most` ms, until the process's window first waits for input (WaitsForInput,
// looked at every 1 ms); true when it did, false when it ended or the time ran out.
template <class Also>
inline bool WaitUntilWaitingForInput(pid_t pid, long long most, Also also) {
  const long long until = MonotonicMs() + most;
  while (MonotonicMs() < until) {
    also();
    if (WaitsForInput(pid)) return true;
    if (kill(pid, 0) != 0) return false;
    timespec ms{0, 1000000};
    nanosleep(&ms, nullptr);
  }
  return false;
}

}  // namespace bench
