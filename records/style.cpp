/*
 * Finds a letter style by exact name, scanning positions from 1 upward.
 */
#include "records/style.h"

namespace vt {

int32_t clsStyles::FindIndex(const std::string& name) const {
  for (int32_t i = 1; i <= count(); ++i) {
    if (mItems.Item(i)->StyleName == name) return i;
  }
  return -1;
}

}  // namespace vt
