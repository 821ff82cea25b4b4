/*
 * Turns a list of extensions into one comma-separated line and back, and checks an extension
 * against the runnable types. Edited text goes through CleanSafeExtensionsText before
 * ParseSafeExtensions, which trims only blanks and would keep dots.
 */
#include "core/safe_extensions.h"

#include <algorithm>
#include <cctype>

#include "base/text.h"

namespace vt {

namespace {

std::string Lower(const std::string& s) {
  std::string out = s;
  // tolower is undefined for negative values, which a plain char above 127 can have.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string TrimBlanks(const std::string& s) {
  std::size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  std::size_t b = s.find_last_not_of(' ');
  return s.substr(a, b - a + 1);
}

}  // namespace

bool RunsProgramHere(std::string_view extension) {
  for (std::string_view e : kRunnableExtensions)
    if (EqualsNoCase(e, extension)) return true;
  return false;
}

std::string SafeExtensionsText(const std::vector<std::string>& extensions) {
  std::vector<std::string> sorted = extensions;
  // Stable, so entries differing only in case keep their given order.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const std::string& a, const std::string& b) { return Lower(a) < Lower(b); });
  std::string out;
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    if (i > 0) out += ", ";
    out += sorted[i];
  }
  return out;
}

std::string CleanSafeExtensionsText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Dropped without a blank in their place: ".pdf,\r\n.txt" becomes "pdf,txt".
    if (c == '.' || c == '\r' || c == '\n') continue;
    out += c;
  }
  return TrimBlanks(out);
}

std::vector<std::string> ParseSafeExtensions(const std::string& cleaned) {
  std::vector<std::string> out;
  if (cleaned.empty()) return out;
  std::size_t start = 0;
  while (true) {
    std::size_t comma = cleaned.find(',', start);
    std::string field = TrimBlanks(
        cleaned.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (!field.empty()) out.push_back(field);
    // Checked after the field is stored, so the last entry counts; after a trailing comma, substr
    // at the text's end gives an empty field.
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

}  // namespace vt
