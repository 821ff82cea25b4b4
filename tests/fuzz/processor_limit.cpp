// The entry of every libFuzzer program fuzz_<name>: runs the target's own entry (its
// LLVMFuzzerTestOneInput, renamed VtFuzzTarget when it is built into such a program) on each
// input with a limit on the processor time the input may take, VELTRANE_FUZZ_CPU_SECONDS
// (default 60). An input over it fails the run as a crash does (the abort leaves the input in
// the artifacts): the limit counts what the target worked, not how long it waited for a
// processor, so it holds however many other programs share the machine's cores.
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int VtFuzzTarget(const uint8_t* data, size_t size);

namespace {

timer_t gTimer;
long gLimit = 60;

void OverLimit(int) {
  static const char kSaid[] =
      "\n==fuzz== the input took more processor time than its limit (VELTRANE_FUZZ_CPU_SECONDS)\n";
  (void)!::write(2, kSaid, sizeof kSaid - 1);
  std::abort();
}

// The process's processor time: the input runs on the program's one working thread (libFuzzer's
// other thread only sleeps between its checks).
bool MakeTimer() {
  if (const char* v = std::getenv("VELTRANE_FUZZ_CPU_SECONDS"); v && std::atol(v) > 0) gLimit = std::atol(v);
  struct sigaction act {};
  act.sa_handler = OverLimit;
  sigemptyset(&act.sa_mask);
  if (sigaction(SIGXCPU, &act, nullptr) != 0) return false;
  sigevent ev{};
  ev.sigev_notify = SIGEV_SIGNAL;
  ev.sigev_signo = SIGXCPU;
  return timer_create(CLOCK_PROCESS_CPUTIME_ID, &ev, &gTimer) == 0;
}

void Arm(long seconds) {
  itimerspec when{};
  when.it_value.tv_sec = seconds;
  (void)timer_settime(gTimer, 0, &when, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool made = MakeTimer();
  if (made) Arm(gLimit);
  const int result = VtFuzzTarget(data, size);
  if (made) Arm(0);
  return result;
}
