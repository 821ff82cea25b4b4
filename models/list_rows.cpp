#include "models/list_rows.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/case_fold.h"
#include "base/collation.h"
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
    if (ContainsCaseFolded(f, find)) return true;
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

std::vector<uint32_t> CollationRanks(const std::vector<std::string_view>& texts) {
  // Every key in one buffer, made once (keys are a few bytes a character).
  std::size_t room = 0;
  for (std::string_view t : texts) room += t.size() * 8 + 16;
  std::string keys;
  keys.reserve(room);
  std::vector<uint32_t> at(texts.size() + 1);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    at[i] = static_cast<uint32_t>(keys.size());
    AppendCollationKey(keys, texts[i]);
  }
  at[texts.size()] = static_cast<uint32_t>(keys.size());
  auto key = [&](std::size_t i) { return std::string_view(keys).substr(at[i], at[i + 1] - at[i]); };
  // The bytes every key begins with decide nothing: an entry holds the 16 bytes after them
  // as two numbers, so that most comparisons read no key.
  std::size_t common = texts.empty() ? 0 : key(0).size();
  for (std::size_t i = 1; i < texts.size() && common > 0; ++i) {
    const std::string_view a = key(0), b = key(i);
    std::size_t n = 0;
    while (n < common && n < b.size() && a[n] == b[n]) ++n;
    common = n;
  }
  struct Entry {
    uint64_t head0, head1;
    uint32_t index;
  };
  auto head = [&](std::string_view k, std::size_t from) {
    uint64_t v = 0;
    for (std::size_t b = from; b < from + 8; ++b) v = v << 8 | (b < k.size() ? static_cast<unsigned char>(k[b]) : 0u);
    return v;
  };
  std::vector<Entry> entries(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::string_view k = key(i);
    entries[i] = {head(k, common), head(k, common + 8), static_cast<uint32_t>(i)};
  }
  auto less = [&](const Entry& a, const Entry& b) {
    if (a.head0 != b.head0) return a.head0 < b.head0;
    if (a.head1 != b.head1) return a.head1 < b.head1;
    return key(a.index) < key(b.index);
  };
  std::sort(entries.begin(), entries.end(), less);
  std::vector<uint32_t> ranks(texts.size());
  uint32_t rank = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i == 0 || less(entries[i - 1], entries[i])) ++rank;
    ranks[entries[i].index] = rank;
  }
  return ranks;
}

std::string_view FirstChars(std::string_view text, std::size_t n) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (chars == n) return text.substr(0, i);
      ++chars;
    }
  }
  return text;
}

}  // namespace vt::list_rows
