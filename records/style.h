// Letter styles: named letter settings kept in memory only (no store file).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "records/store_file.h"

namespace vt {

class clsStyle {
 public:
  std::string StyleName;
  std::string StyleFrom;
  std::string StyleFont;
  int16_t StyleSize = 0;
  int16_t StyleBold = 0;
  int16_t StyleItalic = 0;
  int32_t StyleColor = 0;
  int32_t StyleBackground = 0;
  std::string StylePicture;
  std::string StyleSignature;
};

class clsStyles {
 public:
  NestedList<clsStyle> mItems;

  void Add(std::shared_ptr<clsStyle> style) { mItems.Add(std::move(style)); }
  std::shared_ptr<clsStyle> Item(int32_t index) const { return mItems.Item(index); }
  void Remove(int32_t index) { mItems.Remove(index); }
  int32_t count() const { return mItems.count(); }
  // Position of the first style with exactly this name (case counts); -1 when none.
  int32_t FindIndex(const std::string& name) const;
  void Clear() { mItems.Clear(); }
};

}  // namespace vt
