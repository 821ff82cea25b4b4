/*
 * Holds process-wide state as plain globals. A reset first restores the values set here, then runs
 * the registered callbacks in the order they were added.
 */
#include "core/base/globals.h"

#include <vector>

#include "core/base/paths.h"

std::string gDataPath = vt::DefaultDataFolder();
int32_t gReady = 0;
int32_t gNumWindows = 0;
int16_t gLocalZone = 0;
int32_t gMainVisible = 0;
int32_t gFirstStart = 0;

namespace vt {

namespace {
// Built on first use, so a static initializer elsewhere can register before this file's own
// globals exist.
std::vector<void (*)()>& Resetters() {
  static std::vector<void (*)()> r;
  return r;
}
}  // namespace

void ResetCoreGlobals() {
  gDataPath = DefaultDataFolder();
  gReady = 0;
  // Written directly, so the window count listener is not called.
  gNumWindows = 0;
  gLocalZone = 0;
  gMainVisible = 0;
  gFirstStart = 0;
}

namespace {
void (*gWindowCountListener)() = nullptr;
void WindowCountChanged() {
  if (gWindowCountListener) gWindowCountListener();
}
}  // namespace

void WindowOpened() {
  ++gNumWindows;
  WindowCountChanged();
}

void WindowClosed() {
  --gNumWindows;
  WindowCountChanged();
}

void SetWindowCountListener(void (*fn)()) { gWindowCountListener = fn; }

void RegisterGlobalReset(void (*fn)()) { Resetters().push_back(fn); }

void ResetGlobals() {
  ResetCoreGlobals();
  for (auto fn : Resetters()) fn();
}

}  // namespace vt
