#include "transfer/server_loop.h"

#include <time.h>

#include <algorithm>

namespace vt {

int RunServer(frmServer& form, const volatile std::sig_atomic_t& stop) {
  using Clock = frmServer::Clock;
  gPollInterval = 15000;
  form.mStopSignal = &stop;
  form.mWatchRunFlag = true;
  form.LoadAccounts();
  form.Load();
  form.StartTimers();

  frmServer::Timer* timers[] = {&form.tmrPoll, &form.tmrManual, &form.tmrQuit};
  while (true) {
    if (stop) {
      form.Unload();
      return 0;
    }
    Clock::time_point now = Clock::now();
    // A poll request is served as soon as the loop sees it while idle (it wakes at least
    // every tenth of a second), not only at the next whole second of tmrManual.
    if (form.IsIdle() && form.tmrManual.Due > now && form.PollRequested()) form.tmrManual.Due = now;
    // A mailbox that has more waiting on the server goes on once its bundle was taken.
    if (form.FollowUpTick()) continue;
    // The timer due first, if any is due now.
    frmServer::Timer* next = nullptr;
    for (frmServer::Timer* t : timers)
      if (t->Enabled && (!next || t->Due < next->Due)) next = t;
    if (next && next->Due <= now) {
      next->Due = now + std::chrono::milliseconds(next->Interval);
      if (next == &form.tmrPoll) {
        form.PollTick();
      } else if (next == &form.tmrManual) {
        form.ManualTick();
      } else if (form.QuitTick()) {
        return 0;
      }
      continue;
    }
    // Sleep until then, at most a tenth of a second, so that a stop is seen quickly.
    auto wait = std::chrono::milliseconds(100);
    if (next)
      wait = std::min(wait, std::chrono::duration_cast<std::chrono::milliseconds>(next->Due - now) +
                                std::chrono::milliseconds(1));
    timespec ts{0, static_cast<long>(std::max<long long>(wait.count(), 1) * 1000000LL)};
    nanosleep(&ts, nullptr);
  }
}

}  // namespace vt
