/*
 * Settles the stored state before the size, so an unknown state such as 1 counts as maximised and
 * skips the minimum.
 */
#include "core/item_placement.h"

namespace vt {

ItemPlacement RestorePlacement(int16_t state, int32_t width, int32_t height, int32_t minWidth, int32_t minHeight) {
  ItemPlacement p{state, width, height};
  if (p.state != 0 && p.state != 2) p.state = 2;
  if (p.state == 0) {
    if (p.width < minWidth) p.width = minWidth;
    if (p.height < minHeight) p.height = minHeight;
  }
  return p;
}

}  // namespace vt
