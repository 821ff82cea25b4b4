#include "models/list_rows.h"

#include <cstdlib>

#include "base/text.h"

namespace vt::list_rows {

controls::ListItem* AddSortedRow(controls::ListView& list, const std::string& key, const std::string& text,
                                 int32_t* at) {
  int32_t position = -1;
  if (list.Sorted && list.SortKey == 1 && list.count() > 0) {
    int32_t lo = 1, hi = list.count() + 1;
    while (lo < hi) {
      int32_t mid = lo + (hi - lo) / 2;
      bool before = list.SortDescending ? list.Item(mid)->Text > text : list.Item(mid)->Text <= text;
      if (before)
        lo = mid + 1;
      else
        hi = mid;
    }
    if (lo <= list.count()) position = lo;
  }
  controls::ListItem* row = list.Add(key, text, position);
  if (at) *at = position == -1 ? list.count() : position;
  return row;
}

bool FindMatches(int16_t searching, const std::string& find, std::initializer_list<std::string_view> fields) {
  if (searching != 1 || find.empty()) return true;
  for (std::string_view f : fields)
    if (ContainsNoCase(f, find)) return true;
  return false;
}

bool TagIsOne(const std::string& tag) {
  // The tags the program writes, without reading a number (a sort asks for every row).
  if (tag.size() == 1) return tag[0] == '1';
  const char* p = tag.c_str();
  char* end = nullptr;
  long v = std::strtol(p, &end, 10);
  if (end == p) return false;
  while (*end == ' ') ++end;
  return *end == 0 && v == 1;
}

bool HeaderMarked(const controls::ListView& list, std::size_t column) {
  return column >= 1 && column <= list.ColumnHeaders.size() && TagIsOne(list.ColumnHeaders[column - 1].Tag);
}

}  // namespace vt::list_rows
