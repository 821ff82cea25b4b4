// The placement a new letter, message or note window opens with, from the stored state and
// outer size of the last one closed.
#pragma once
#include <cstdint>

namespace vt {

struct ItemPlacement {
  int16_t state = 0;  // 0 normal, 2 maximised
  int32_t width = 0, height = 0;
};
// Any state other than 0 or 2 becomes 2; a normal window is held at the minimum size.
ItemPlacement RestorePlacement(int16_t state, int32_t width, int32_t height, int32_t minWidth, int32_t minHeight);

}  // namespace vt
