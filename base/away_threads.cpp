#include "base/away_threads.h"

#include <pthread.h>
#include <stdlib.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace vt {

namespace {

struct Away {
  std::mutex mutex;
  std::condition_variable ended;
  int running = 0;
};

Away& TheAway() {
  static Away* away = new Away;  // never destroyed: the threads outlive every static object
  return *away;
}

void Ended() {
  Away& away = TheAway();
  std::lock_guard<std::mutex> lock(away.mutex);
  --away.running;
  away.ended.notify_all();
}

// exit() runs this before the static objects made before the first away thread are
// destroyed; a program's main waits itself before it returns (what libraries set up later
// is torn down before this runs).
void AtExit(int status, void*) {
  if (WaitForAwayThreads(kAwayThreadsAtEnd)) return;
  std::fflush(nullptr);
  ::_exit(status);
}

}  // namespace

void StartAwayThread(const char* name, std::function<void()> work) {
  static const bool atExit = ::on_exit(AtExit, nullptr) == 0;
  (void)atExit;
  {
    Away& away = TheAway();
    std::lock_guard<std::mutex> lock(away.mutex);
    ++away.running;
  }
  try {
    std::thread([name = std::string(name), work = std::move(work)]() mutable {
      ::pthread_setname_np(::pthread_self(), name.substr(0, 15).c_str());
      work();
      work = nullptr;  // what it held goes before the thread counts as ended
      Ended();
    }).detach();
  } catch (const std::system_error&) {
    Ended();
    throw;
  }
}

int AwayThreadsRunning() {
  Away& away = TheAway();
  std::lock_guard<std::mutex> lock(away.mutex);
  return away.running;
}

bool WaitForAwayThreads(std::chrono::milliseconds limit) {
  Away& away = TheAway();
  std::unique_lock<std::mutex> lock(away.mutex);
  return away.ended.wait_for(lock, limit, [&away] { return away.running == 0; });
}

}  // namespace vt
