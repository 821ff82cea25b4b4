// Work that a window command hands to a thread of its own while the window's thread serves
// its events (but not the user's input), for the steps of a command whose work grows with the
// data and that touch nothing the window's thread uses meanwhile.
#pragma once
#include <functional>

namespace vt {

// Runs the job on another thread and returns once it ended (passing on what it threw), the
// window's events served meanwhile. Empty: the caller's thread runs the job itself.
using BesideWindow = std::function<void(const std::function<void()>& job)>;

// The job through `beside` when there is one, else on this thread.
inline void RunBeside(const BesideWindow& beside, const std::function<void()>& job) {
  if (beside)
    beside(job);
  else
    job();
}

}  // namespace vt
