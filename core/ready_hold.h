// Holds the client not ready (gReady 0) while a command of the windows runs: a dialog is
// open, a folder is being moved. It is ready again however the command ends, unless the
// client began to exit meanwhile.
#pragma once
#include "base/globals.h"
#include "core/startup.h"

namespace vt {

class ReadyHold {
 public:
  ReadyHold() { gReady = 0; }
  ~ReadyHold() {
    if (!ShutdownDone()) gReady = 1;
  }
  ReadyHold(const ReadyHold&) = delete;
  ReadyHold& operator=(const ReadyHold&) = delete;
};

}  // namespace vt
