// The window thread's stall log: a 10 ms timer of the thread that runs it notes the time
// between its turns, which grows when the thread serves no event. Every gap over 100 ms is
// written to the log file as a line "<end> <gap> <cpu>" (ms of the monotonic clock; <cpu>:
// ms of processor time the thread used in the gap, which a machine busy with other work does
// not lengthen), and the longest gap since the start (or Restart) is kept. The client keeps one when
// VELTRANE_STALL_LOG names a file; benches and tests read the file or ask Longest().
#pragma once
#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

namespace vt::widgets {

class StallLog : public QObject {
 public:
  // The log file holds the gaps over this many ms: one that holds none saw no such gap.
  static constexpr long long kLoggedOverMs = 100;
  // path: the log file, appended to; "" keeps no file.
  explicit StallLog(const std::string& path);
  ~StallLog() override;
  StallLog(const StallLog&) = delete;
  StallLog& operator=(const StallLog&) = delete;

  // The longest gap in ms since the start or the last Restart (the one still open counted).
  long long Longest() const;
  void Restart();

 private:
  void Turn();
  QTimer timer_;
  std::FILE* log_ = nullptr;
  std::chrono::steady_clock::time_point last_;
  std::chrono::nanoseconds lastCpu_{};
  long long longest_ = 0;
};

// The log VELTRANE_STALL_LOG names, running; none when it is not set.
std::unique_ptr<StallLog> StallLogFromEnvironment();

}  // namespace vt::widgets
