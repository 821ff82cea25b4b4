/*
 * Holds the single LogicHooks object, created on first use.
 */
#include "core/hooks.h"

#include "core/folder_commands.h"

namespace vt {

LogicHooks& logicHooks() {
  static LogicHooks h;
  return h;
}

}  // namespace vt
