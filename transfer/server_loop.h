// The transfer program's event loop: runs the window's three timers on this thread until
// the quit timer ends the program or a stop is asked for (a signal).
#pragma once
#include <csignal>

#include "transfer/server.h"

namespace vt {

// Start-up after the single-instance check: the mailbox list is read, the window loaded
// and the timers started; then the loop runs. stop is looked at between ticks.
// Returns the program's exit code.
int RunServer(frmServer& form, const volatile std::sig_atomic_t& stop);

}  // namespace vt
