// Threads that nobody joins: work left to end on its own (a read stuck on a server that never
// answers, files deleted or flushed after the command returned, a page prepared for a view
// that may go). Every such thread is started here and counted while it runs, so that the end
// of the process cannot come in the middle of one: the process's end (exit(), the return from
// main) first waits for those still running, up to kAwayThreadsAtEnd, before any static object
// or library state they may use is torn down; past that it ends at once (_exit, with the
// status exit() was given, its output flushed), never destroying what a thread still uses.
#pragma once
#include <chrono>
#include <functional>

namespace vt {

inline constexpr std::chrono::seconds kAwayThreadsAtEnd{10};

// Runs `work` on a thread of its own named `name` (at most 15 characters), which nobody
// joins. Throws std::system_error when no thread can be had (the caller then does the work
// itself, or goes without). What `work` holds is released before the thread counts as ended.
void StartAwayThread(const char* name, std::function<void()> work);

// How many threads started by StartAwayThread have not ended.
int AwayThreadsRunning();

// Waits for every thread started by StartAwayThread to end, up to `limit`; true when none runs.
bool WaitForAwayThreads(std::chrono::milliseconds limit);

}  // namespace vt
