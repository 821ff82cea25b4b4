/*
 * Builds the hooks on the first call and returns that same object afterwards.
 */
#include "ui/hooks/window_hooks.h"

namespace vt::ui {

WindowHooks& windowHooks() {
  static WindowHooks hooks;
  return hooks;
}

}  // namespace vt::ui
