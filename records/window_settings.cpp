/*
 * Hands out the registered settings object, or one shared default object while none is registered.
 */
#include "records/window_settings.h"

namespace vt {

namespace {
WindowSettings* gSettings = nullptr;
}  // namespace

WindowSettings::~WindowSettings() {
  // Destroying any other instance leaves the registration alone.
  if (gSettings == this) gSettings = nullptr;
}

WindowSettings& windowSettings() {
  static WindowSettings defaults;
  return gSettings ? *gSettings : defaults;
}

void SetWindowSettings(WindowSettings* settings) { gSettings = settings; }

}  // namespace vt
