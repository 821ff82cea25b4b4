/*
 * Splits a text at a one-byte delimiter, scanning it afresh at each call and keeping nothing
 * between calls. FieldStart and FieldEnd give the inclusive bounds of a field, GetField cuts and
 * trims what lies between them, and the two list searches take their entries through GetField. A
 * delimiter that is not exactly one byte leaves the whole text as one field.
 */
#include "base/fields.h"

#include "base/case_fold.h"
#include "base/text.h"

namespace modTools {

int32_t FieldCount(std::string_view text, std::string_view delimiter) {
  if (text.empty()) return 0;
  if (delimiter.size() != 1) return 1;
  int32_t n = 1;
  for (char c : text)
    if (c == delimiter[0]) ++n;
  return n;
}

int32_t FieldStart(std::string_view text, int32_t n, std::string_view delimiter) {
  if (text.empty() || n < 1 || n > FieldCount(text, delimiter)) return -1;
  if (n == 1) return 1;
  int32_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // One is added to step past the delimiter and one to count from 1: in "a,b,c" the first comma
    // has index 1, so field 2 starts at 3.
    if (text[i] == delimiter[0] && ++seen == n - 1) return static_cast<int32_t>(i) + 2;
  }
  return -1;
}

int32_t FieldEnd(std::string_view text, int32_t n, std::string_view delimiter) {
  int32_t count = FieldCount(text, delimiter);
  if (text.empty() || n < 1 || n > count) return -1;
  if (n == count) return static_cast<int32_t>(text.size());
  int32_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The delimiter's index from 0 is already the position from 1 of the byte before it. An empty
    // field therefore ends one before its start: field 2 of "a,,c" has start 3 and end 2, which
    // GetField turns into "".
    if (text[i] == delimiter[0] && ++seen == n) return static_cast<int32_t>(i);
  }
  return -1;
}

std::string GetField(std::string_view text, int32_t n, std::string_view delimiter) {
  int32_t s = FieldStart(text, n, delimiter);
  int32_t e = FieldEnd(text, n, delimiter);
  if (s < 1 || e < s - 1 || e > static_cast<int32_t>(text.size())) return "";
  if (e < s) return "";
  return vt::TrimSpaces(text.substr(static_cast<std::size_t>(s - 1), static_cast<std::size_t>(e - s + 1)));
}

int32_t FindField(std::string_view text, std::string_view list, std::string_view delimiter) {
  if (text.empty()) return -1;
  int32_t count = FieldCount(list, delimiter);
  for (int32_t i = 1; i <= count; ++i) {
    if (vt::ContainsCaseFolded(text, GetField(list, i, delimiter))) return i;
  }
  return -1;
}

bool HasListEntry(std::string_view text, std::string_view list, std::string_view delimiter) {
  if (text.empty()) return false;
  const int32_t count = FieldCount(list, delimiter);
  for (int32_t i = 1; i <= count; ++i) {
    const std::string entry = GetField(list, i, delimiter);
    if (!entry.empty() && vt::ContainsCaseFolded(text, entry)) return true;
  }
  return false;
}

int16_t IsAlphanumeric(std::string_view text, int32_t position) {
  if (position < 1 || position > static_cast<int32_t>(text.size())) return -1;
  auto c = static_cast<unsigned char>(text[static_cast<std::size_t>(position - 1)]);
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return 1;
  return -1;
}

}  // namespace modTools
