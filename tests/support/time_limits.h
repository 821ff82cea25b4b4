// Limits for waits in tests. A test waits on a condition, never on the clock; where it
// must give up at some point (a time-out of the code under test, a wait for a process),
// the limit is generous, and larger again in the sanitizer build, which runs several
// times slower, on machines with as few as two cores that run other tests at once.
#pragma once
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

}  // namespace vt::test
