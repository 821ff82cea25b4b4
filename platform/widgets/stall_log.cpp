/*
 * Measures how long the thread running its event loop goes without serving a timer. Each turn
 * compares wall time and thread processor time with the marks left by the turn before, then moves
 * both marks forward. Construction, turns and Restart must run on the same thread, since the
 * processor clock read is that of the caller.
 */
#include "platform/widgets/stall_log.h"

#include <time.h>

#include <algorithm>
#include <cstdlib>

#include "base/file_system.h"

namespace vt::widgets {

namespace {
long long Ms(std::chrono::steady_clock::duration d) {
  // The cast cuts off fractions: a gap of 100.9 ms counts as 100 and stays below the logging
  // limit.
  return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}
std::chrono::nanoseconds ThreadCpu() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}
}  // namespace

StallLog::StallLog(const std::string& path) : last_(std::chrono::steady_clock::now()), lastCpu_(ThreadCpu()) {
  if (!path.empty()) log_ = modTools::OpenOwnStreamToWrite(path, "a");
  connect(&timer_, &QTimer::timeout, this, [this] { Turn(); });
  timer_.start(10);
}

StallLog::~StallLog() {
  timer_.stop();
  if (log_) std::fclose(log_);
}

void StallLog::Turn() {
  const auto now = std::chrono::steady_clock::now();
  const std::chrono::nanoseconds cpu = ThreadCpu();
  const long long gap = Ms(now - last_);
  const long long cpuGap = std::chrono::duration_cast<std::chrono::milliseconds>(cpu - lastCpu_).count();
  // The marks move before the line is written, so time spent writing falls into the next gap.
  last_ = now;
  lastCpu_ = cpu;
  longest_ = std::max(longest_, gap);
  if (gap > kLoggedOverMs && log_) {
    std::fprintf(log_, "%lld %lld %lld\n", Ms(now.time_since_epoch()), gap, cpuGap);
    // Flushed line by line, so the gaps logged so far are in the file even if the program is
    // killed later.
    std::fflush(log_);
  }
}

// During a stall no turn can run, so the open gap is added here: with 40 kept and the last turn
// 300 ms ago, the answer is 300.
long long StallLog::Longest() const { return std::max(longest_, Ms(std::chrono::steady_clock::now() - last_)); }

void StallLog::Restart() {
  last_ = std::chrono::steady_clock::now();
  lastCpu_ = ThreadCpu();
  longest_ = 0;
}

std::unique_ptr<StallLog> StallLogFromEnvironment() {
  const char* path = std::getenv("VELTRANE_STALL_LOG");
  if (!path || !*path) return nullptr;
  return std::make_unique<StallLog>(path);
}

}  // namespace vt::widgets
