#include "base/text.h"

#include <cstring>

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace vt {

bool IsValidUtf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  std::size_t n = s.size(), i = 0;
  while (i < n) {
    // Plain ASCII eight bytes at a time.
    while (i + 8 <= n) {
      std::uint64_t w;
      std::memcpy(&w, p + i, 8);
      if (w & 0x8080808080808080ULL) break;
      i += 8;
    }
    if (i >= n) break;
    unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    std::uint32_t cp;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07;
    } else
      return false;
    if (i + len > n) return false;
    for (std::size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    if (len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) return false;
    if (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) return false;
    i += len;
  }
  return true;
}

namespace {
// Windows-1252 code points for 0x80..0x9F; undefined bytes map to themselves (C1 controls).
constexpr std::array<std::uint16_t, 32> kCp1252High = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                                       0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
}  // namespace

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string Cp1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  for (char ch : bytes) {
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x80)
      out.push_back(ch);
    else if (c < 0xA0)
      AppendUtf8(out, kCp1252High[c - 0x80]);
    else
      AppendUtf8(out, c);
  }
  return out;
}

namespace {

// The character that starts at p[i]: its length and whether it is well-formed; for a
// malformed one, the length of its maximal subpart (the lead byte and the continuation bytes
// that could still have made a character, at least 1).
struct Utf8Step {
  std::size_t length;
  bool ok;
};
Utf8Step StepAt(const unsigned char* p, std::size_t n, std::size_t i) {
  const unsigned char c = p[i];
  if (c < 0x80) return {1, true};
  std::size_t follow;
  unsigned char low = 0x80, high = 0xBF;  // the range of the first continuation byte
  if (c >= 0xC2 && c <= 0xDF) {
    follow = 1;
  } else if (c >= 0xE0 && c <= 0xEF) {
    follow = 2;
    if (c == 0xE0) low = 0xA0;   // no overlong forms
    if (c == 0xED) high = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    follow = 3;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return {1, false};
  }
  for (std::size_t k = 1; k <= follow; ++k) {
    if (i + k >= n) return {k, false};
    const unsigned char b = p[i + k];
    if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) return {k, false};
  }
  return {follow + 1, true};
}

// Text that is not valid UTF-8 (DecodeText).
std::string DecodeBrokenText(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t wide = 0, broken = 0;
  for (std::size_t i = 0; i < n;) {
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    const Utf8Step s = StepAt(p, n, i);
    ++(s.ok ? wide : broken);
    i += s.length;
  }
  if (wide <= broken) return Cp1252ToUtf8(bytes);
  std::string out;
  out.reserve(n + 2 * broken);
  std::size_t run = 0;  // the start of the well-formed bytes not yet copied
  for (std::size_t i = 0; i < n;) {
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    const Utf8Step s = StepAt(p, n, i);
    if (!s.ok) {
      out.append(bytes.data() + run, i - run);
      AppendUtf8(out, 0xFFFD);
      run = i + s.length;
    }
    i += s.length;
  }
  out.append(bytes.data() + run, n - run);
  return out;
}

}  // namespace

std::string DecodeText(std::string_view bytes) {
  if (IsValidUtf8(bytes)) return std::string(bytes);
  return DecodeBrokenText(bytes);
}

std::string DecodeText(std::string&& bytes) {
  if (IsValidUtf8(bytes)) return std::move(bytes);
  return DecodeBrokenText(bytes);
}

std::string DecodeStoredText(std::string_view bytes) { return DecodeText(bytes); }

std::string CutToBytes(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return std::string(text);
  std::size_t end = maxBytes;
  // Step back over continuation bytes so that no character is split.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end));
}

std::string ToLowerAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

std::string ToUpperAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return r;
}

static inline char LowerChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerChar(a[i]) != LowerChar(b[i])) return false;
  return true;
}

std::size_t FindNoCase(std::string_view hay, std::string_view needle, std::size_t from) {
  if (needle.empty()) return from <= hay.size() ? from : std::string_view::npos;
  if (needle.size() > hay.size() || from > hay.size() - needle.size()) return std::string_view::npos;
  // Candidates are found by the first character in either case, then the rest is compared
  // ignoring case. A call reads the text only up to its match, so scanning a text by
  // calling again after each match stays linear (a letter's other case may never occur:
  // looking ahead for it would read the rest of the text at every call).
  const char* const begin = hay.data();
  const char* const last = begin + (hay.size() - needle.size()) + 1;  // one past the last start
  const std::size_t m = needle.size();
  if (m >= 4 && hay.size() - from >= 256) {
    // A long text: each place is judged by the window's last character, and the window
    // moves on as far as that character allows (leftmost match first, reading no further
    // than the end of the match).
    unsigned char shift[256];
    std::memset(shift, static_cast<unsigned char>(std::min<std::size_t>(m, 255)), sizeof shift);
    for (std::size_t i = 0; i + 1 < m; ++i) {
      const auto s = static_cast<unsigned char>(std::min<std::size_t>(m - 1 - i, 255));
      const char c = LowerChar(needle[i]);
      shift[static_cast<unsigned char>(c)] = s;
      if (c >= 'a' && c <= 'z') shift[static_cast<unsigned char>(c - 'a' + 'A')] = s;
    }
    const char end = LowerChar(needle[m - 1]);
    for (const char* c = begin + from; c < last;) {
      const char tail = c[m - 1];
      if (LowerChar(tail) == end) {
        std::size_t k = 0;
        while (k + 1 < m && LowerChar(c[k]) == LowerChar(needle[k])) ++k;
        if (k + 1 == m) return static_cast<std::size_t>(c - begin);
      }
      c += shift[static_cast<unsigned char>(tail)];
    }
    return std::string_view::npos;
  }
  const char lower = LowerChar(needle[0]);
  const char upper = (lower >= 'a' && lower <= 'z') ? static_cast<char>(lower - 'a' + 'A') : lower;
  for (const char* c = begin + from; c < last; ++c) {
    if (*c != lower && *c != upper) continue;
    std::size_t k = 1;
    while (k < needle.size() && LowerChar(c[k]) == LowerChar(needle[k])) ++k;
    if (k == needle.size()) return static_cast<std::size_t>(c - begin);
  }
  return std::string_view::npos;
}

bool ContainsNoCase(std::string_view hay, std::string_view needle) {
  return FindNoCase(hay, needle) != std::string_view::npos;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && EqualsNoCase(s.substr(0, prefix.size()), prefix);
}

std::size_t Utf8CharLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

std::string TrimSpaces(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && s[b] == ' ') ++b;
  while (e > b && s[e - 1] == ' ') --e;
  return std::string(s.substr(b, e - b));
}

std::string DropControlChars(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7F) continue;
    if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(s[i + 1]) <= 0x9F) {
      ++i;
      continue;
    }
    out.push_back(s[i]);
  }
  return out;
}

namespace {
// The length of the direction mark that ends `s`, 0 when it ends in none.
std::size_t DirectionMarkAtEnd(std::string_view s) {
  const std::size_t n = s.size();
  if (n < 2) return 0;
  const auto last = static_cast<unsigned char>(s[n - 1]), before = static_cast<unsigned char>(s[n - 2]);
  if (before == 0xD8 && last == 0x9C) return 2;
  if (n < 3 || static_cast<unsigned char>(s[n - 3]) != 0xE2) return 0;
  if (before == 0x80 && (last == 0x8E || last == 0x8F || (last >= 0xAA && last <= 0xAE))) return 3;
  if (before == 0x81 && last >= 0xA6 && last <= 0xA9) return 3;
  return 0;
}
}  // namespace

std::string DropDirectionMarks(std::string_view s) {
  // Every mark begins with one of these bytes: most texts have none and are copied whole.
  if (s.find_first_of("\xD8\xE2") == std::string_view::npos) return std::string(s);
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    out.push_back(c);
    if (const std::size_t mark = DirectionMarkAtEnd(out)) out.resize(out.size() - mark);
  }
  return out;
}

std::string TrimWhite(std::string_view s) {
  auto white = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  std::size_t b = 0, e = s.size();
  while (b < e && white(s[b])) ++b;
  while (e > b && white(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

std::string WithoutComments(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  int depth = 0;
  bool quoted = false;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '\\' && i + 1 < value.size()) {
      if (depth == 0) out.append(value.substr(i, 2));
      ++i;
    } else if (depth > 0) {
      if (c == '(') ++depth;
      if (c == ')' && --depth == 0) out += ' ';
    } else if (c == '"') {
      quoted = !quoted;
      out += c;
    } else if (c == '(' && !quoted) {
      depth = 1;
    } else {
      out += c;
    }
  }
  return TrimWhite(out);
}

std::string PercentDecode(std::string_view text) {
  const auto hex = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace vt
