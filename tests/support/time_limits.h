// Limits for waits in tests. A test waits on a condition, never on the clock; where it
// must give up at some point (a time-out of the code under test, a wait for a process),
// the limit is generous, and larger again in the sanitizer build, which runs several
// times slower, on machines with as few as two cores that run other tests at once.
#pragma once
#include <time.h>

#include <algorithm>
#include <chrono>

namespace vt::test {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr int kSlowdown = 4;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr int kSlowdown = 4;
#else
inline constexpr int kSlowdown = 1;
#endif
#else
inline constexpr int kSlowdown = 1;
#endif

// A generous limit in seconds, scaled for the sanitizer build.
constexpr int GenerousSeconds(int seconds) { return seconds * kSlowdown; }
inline std::chrono::seconds Generous(std::chrono::seconds s) { return s * kSlowdown; }

// "At once" or "within a second or two", as a slow or busy machine shows it. What the code
// does that soon (a program or a mail session told to stop, a 1-second time-out, a request
// served at once) comes well within this; the faults such a test is after wait for a
// 30-second time-out, or for ever. Not scaled for the sanitizer build: those time-outs are
// real seconds there too.
inline constexpr std::chrono::seconds kSoon{8};

// The limit of a wait for what takes a moment or a few seconds on an idle machine (a program's
// start, hand-over or end, a poll cycle over loopback servers, a window opening): only what
// hangs meets it, not what a machine whose two cores run other tests and other work beside
// it slows down. (A wait that is expected to give up takes a limit of its own.)
inline constexpr std::chrono::seconds kHangLimit{120 * kSlowdown};
// The same in milliseconds, for Qt's own waits that take an int (a window's activation).
inline constexpr int kHangLimitMs = static_cast<int>(std::chrono::milliseconds(kHangLimit).count());

// A time in whole milliseconds, for a failure message a person reads.
template <class Duration>
std::chrono::milliseconds Millis(Duration d) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(d);
}

// The processor time the calling thread has used (CLOCK_THREAD_CPUTIME_ID): what it ran, not
// the time it waited for a processor while other work ran on the machine.
inline std::chrono::nanoseconds ThreadCpuTime() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

// The turns of a loop that must keep running while something else works (a window's timers
// during a long command), made on one thread: how many, and the most processor time the
// thread used between two of them (the first counted from the Turns' making), which is what a
// step of work done on the thread in one go costs, however busy the machine (how long the
// thread went between turns says that only on an idle machine). A step that ran for seconds
// on the thread shows in full; a thread that waited (for a disk, a processor, a worker) shows
// nothing, so a test that must see the loop turn while it waits counts the turns.
class Turns {
 public:
  void Turn() {
    const std::chrono::nanoseconds now = ThreadCpuTime();
    longest_ = std::max(longest_, now - last_);
    last_ = now;
    ++count_;
  }
  // In seconds of the thread's processor time.
  double LongestWork() const { return std::chrono::duration<double>(longest_).count(); }
  int count() const { return count_; }

 private:
  std::chrono::nanoseconds last_ = ThreadCpuTime();
  std::chrono::nanoseconds longest_{};
  int count_ = 0;
};

}  // namespace vt::test
