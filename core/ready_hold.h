// Holds the client not ready (gReady 0) while a command of the windows runs: a dialog is
// open, a folder is being moved. When the command ends, however it ends, gReady gets back
// the value the hold found, so a hold inside another one (a dialog opened from a modal
// dialog) leaves the client not ready for the outer one; once the client began to exit
// it stays not ready.
#pragma once
#include <cstdint>

#include "base/globals.h"
#include "core/startup.h"

namespace vt {

class ReadyHold {
 public:
  ReadyHold() : found_(gReady) { gReady = 0; }
  ~ReadyHold() {
    if (!ShutdownDone()) gReady = found_;
  }
  ReadyHold(const ReadyHold&) = delete;
  ReadyHold& operator=(const ReadyHold&) = delete;

 private:
  int32_t found_;
};

}  // namespace vt
