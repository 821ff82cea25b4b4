// Limits for waits in tests. A test waits on a condition, never on the clock; where it
// must give up at some point (a time-out of the code under test, a wait for a process),
// the limit is generous, and larger again in the sanitizer build, which runs several
// times slower, on machines with as few as two cores that run other tests at once.
#pragma once
#include <chrono>
#include <cstdio>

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

// A time in whole milliseconds, for a failure message a person reads.
template <class Duration>
std::chrono::milliseconds Millis(Duration d) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(d);
}

// How long the calling thread has waited for a processor while it was ready to run, as the
// system counts it (the second field of /proc/thread-self/schedstat); zero where it does not.
inline std::chrono::nanoseconds ReadyWait() {
  long long ran = 0, waited = 0;
  FILE* f = std::fopen("/proc/thread-self/schedstat", "r");
  if (!f) return {};
  if (std::fscanf(f, "%lld %lld", &ran, &waited) != 2) waited = 0;
  std::fclose(f);
  return std::chrono::nanoseconds(waited);
}

// The turns of a loop that must keep running while something else waits (a window's timers
// during a fetch), made on one thread: the longest time between two turns (the first counted
// from the Turns' making), less what the thread spent waiting for a processor meanwhile. That
// is the time an idle machine would show: a turn that waited for something, or worked long,
// shows in full however busy the machine, and a turn that was only slowed by other work on
// the machine does not. (How many turns fit into a time says nothing on a loaded machine.)
class Turns {
 public:
  using Clock = std::chrono::steady_clock;
  void Turn() {
    const Clock::time_point now = Clock::now();
    const std::chrono::nanoseconds ready = ReadyWait();
    const Clock::duration gap = (now - last_) - std::chrono::duration_cast<Clock::duration>(ready - lastReady_);
    if (gap > longest_) longest_ = gap;
    last_ = now;
    lastReady_ = ready;
    ++count_;
  }
  // In seconds.
  double LongestGap() const { return std::chrono::duration<double>(longest_).count(); }
  int count() const { return count_; }

 private:
  Clock::time_point last_ = Clock::now();
  std::chrono::nanoseconds lastReady_ = ReadyWait();
  Clock::duration longest_{};
  int count_ = 0;
};

}  // namespace vt::test
