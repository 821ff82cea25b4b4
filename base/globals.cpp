#include "base/globals.h"

#include <vector>

#include "base/paths.h"

std::string gDataPath = vt::DefaultDataFolder();
int32_t gReady = 0;
int32_t gNumWindows = 0;
int16_t gLocalZone = 0;
int32_t gMainVisible = 0;
int32_t gFirstStart = 0;

namespace vt {

namespace {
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

void RegisterGlobalReset(void (*fn)()) { Resetters().push_back(fn); }

void ResetGlobals() {
  ResetCoreGlobals();
  for (auto fn : Resetters()) fn();
}

}  // namespace vt
