/*
 * Holds the process-wide variables, resets them together with registered hooks, and tells one
 * listener when windows open or close.
 */
#include "base/globals.h"

#include <vector>

#include "base/paths.h"

// Start values: ResetCoreGlobals(), applied once at load (below) and by every reset.
std::string gDataPath;
int32_t gReady;
int32_t gNumWindows;
int16_t gLocalZone;
int32_t gMainVisible;
int32_t gFirstStart;

namespace vt {

namespace {
// Function-local, so hooks registered during another file's static initialisation find a
// constructed vector.
std::vector<void (*)()>& Resetters() {
  static std::vector<void (*)()> r;
  return r;
}
}  // namespace

void ResetCoreGlobals() {
  gDataPath = DefaultDataFolder();
  gReady = 0;
  gNumWindows = 0;
  gLocalZone = 0;
  gMainVisible = 0;
  gFirstStart = 0;
}

namespace {
// Must stay below gDataPath: objects in one file are constructed in order, and this assigns that
// string.
struct LoadStartValues {
  LoadStartValues() { ResetCoreGlobals(); }
} gLoadStartValues;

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
  // Hooks run in registration order, after the core values are back.
  for (auto fn : Resetters()) fn();
}

}  // namespace vt
