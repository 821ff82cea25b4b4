#include "base/case_fold.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/text.h"

namespace vt {
namespace {

struct FoldEntry {
  char32_t from;
  char to[7];  // UTF-8, NUL-terminated
};

// The characters above U+007F whose folding is other text, in order.
constexpr FoldEntry kFolds[] = {
#include "base/case_folding_table.inc"
};

// For the two-byte characters (U+0080 to U+07FF: Latin, Greek, Cyrillic, Armenian and
// others), the entry's index plus one; 0 for a character that folds to itself.
constexpr auto kTwoByteFolds = [] {
  std::array<uint16_t, 0x800> t{};
  for (std::size_t i = 0; i < std::size(kFolds); ++i)
    if (kFolds[i].from < 0x800) t[kFolds[i].from] = static_cast<uint16_t>(i + 1);
  return t;
}();

// The folding of a character of three or four bytes; nullptr when it folds to itself.
const char* FoldOfWide(char32_t cp) {
  // The ideographs and most other scripts between these have no case.
  if ((cp >= 0x2D30 && cp < 0xA640) || (cp >= 0xAC00 && cp < 0xFB00) || (cp >= 0x11900 && cp < 0x16E40) ||
      (cp >= 0x16E80 && cp < 0x1E900) || cp >= 0x1E980)
    return nullptr;
  const FoldEntry* e = std::lower_bound(std::begin(kFolds), std::end(kFolds), cp,
                                        [](const FoldEntry& f, char32_t c) { return f.from < c; });
  return e != std::end(kFolds) && e->from == cp ? e->to : nullptr;
}

bool Continues(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the well-formed character at p (its first byte at or above 0x80) and its code
// point; 0 when the bytes form none.
std::size_t DecodeAt(const unsigned char* p, std::size_t left, char32_t& cp) {
  const unsigned char c = p[0];
  if (c >= 0xC2 && c <= 0xDF) {
    if (left < 2 || !Continues(p[1])) return 0;
    cp = static_cast<char32_t>(((c & 0x1F) << 6) | (p[1] & 0x3F));
    return 2;
  }
  if (c >= 0xE0 && c <= 0xEF) {
    if (left < 3 || !Continues(p[1]) || !Continues(p[2])) return 0;
    if ((c == 0xE0 && p[1] < 0xA0) || (c == 0xED && p[1] >= 0xA0)) return 0;  // overlong, surrogate
    cp = static_cast<char32_t>(((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (left < 4 || !Continues(p[1]) || !Continues(p[2]) || !Continues(p[3])) return 0;
    if ((c == 0xF0 && p[1] < 0x90) || (c == 0xF4 && p[1] >= 0x90)) return 0;  // overlong, above U+10FFFF
    cp = static_cast<char32_t>(((c & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F));
    return 4;
  }
  return 0;
}

// The folding of the non-ASCII character at p: its bytes in the text are `length` (1 for a
// byte that starts no character, which stays as it is); the result is nullptr when the
// character folds to itself.
const char* FoldAt(const unsigned char* p, std::size_t left, std::size_t& length) {
  char32_t cp = 0;
  length = DecodeAt(p, left, cp);
  if (length == 0) {
    length = 1;
    return nullptr;
  }
  if (length == 2) {
    const uint16_t at = kTwoByteFolds[cp];
    return at == 0 ? nullptr : kFolds[at - 1].to;
  }
  return FoldOfWide(cp);
}

constexpr uint64_t kEachByte = 0x0101010101010101ULL;
constexpr uint64_t kHighBits = 0x8080808080808080ULL;

// Eight ASCII bytes with A to Z made lower case.
uint64_t LowerEight(uint64_t w) {
  const uint64_t atLeastA = (w + (0x80 - 'A') * kEachByte) & kHighBits;
  const uint64_t aboveZ = (w + (0x80 - 'Z' - 1) * kEachByte) & kHighBits;
  return w | ((atLeastA & ~aboveZ) >> 2);
}

// Writes the folding of text to out, which has room for three times its bytes (no
// character's folding is longer than that); the bytes written.
std::size_t FoldInto(char* out, std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0, o = 0;
  while (i < n) {
    while (i + 8 <= n) {
      uint64_t w;
      std::memcpy(&w, p + i, 8);
      if (w & kHighBits) break;
      w = LowerEight(w);
      std::memcpy(out + o, &w, 8);
      i += 8;
      o += 8;
    }
    if (i == n) break;
    const unsigned char c = p[i];
    if (c < 0x80) {
      out[o++] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
      ++i;
      continue;
    }
    std::size_t length = 0;
    if (const char* folded = FoldAt(p + i, n - i, length)) {
      const std::size_t k = std::strlen(folded);
      std::memcpy(out + o, folded, k);
      o += k;
    } else {
      std::memcpy(out + o, p + i, length);
      o += length;
    }
    i += length;
  }
  return o;
}

// Bytes of the folding of the character at p.
std::size_t FoldedLength(const unsigned char* p, std::size_t left, std::size_t& length) {
  if (p[0] < 0x80) {
    length = 1;
    return 1;
  }
  const char* folded = FoldAt(p, left, length);
  return folded ? std::strlen(folded) : length;
}

// The position of the first byte at or after from that is not ASCII; n when there is none.
// Read 32 bytes at a time: most mail is ASCII for long stretches.
std::size_t NextHighByte(const unsigned char* p, std::size_t from, std::size_t n) {
  std::size_t i = from;
  for (; i + 32 <= n; i += 32) {
    uint64_t w[4];
    std::memcpy(w, p + i, 32);
    if ((w[0] | w[1] | w[2] | w[3]) & kHighBits) break;
  }
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    if (w & kHighBits) break;
  }
  for (; i < n; ++i)
    if (p[i] >= 0x80) return i;
  return n;
}

bool IsAscii(std::string_view text) {
  return NextHighByte(reinterpret_cast<const unsigned char*>(text.data()), 0, text.size()) == text.size();
}

std::size_t PlaceInText(std::string_view text, std::size_t at);

// The ASCII letters of a text, a bit each (a is bit 0).
uint32_t LettersOf(std::string_view text) {
  uint32_t letters = 0;
  for (char c : text)
    if (c >= 'a' && c <= 'z') letters |= 1u << (c - 'a');
  return letters;
}

constexpr uint32_t Letters(const char* s) {
  uint32_t letters = 0;
  for (; *s; ++s) letters |= 1u << (*s - 'a');
  return letters;
}

// The ASCII letters that the folding of the non-ASCII character at p holds ("ss" for "ß",
// "k" for the Kelvin sign, "fi" for the ligature; 0 for the others), and its length.
uint32_t AsciiLettersOfFolding(const unsigned char* p, std::size_t left, std::size_t& length) {
  length = std::min(left, Utf8CharLength(p[0]));
  const unsigned char b = length >= 2 ? p[1] : 0, c = length >= 3 ? p[2] : 0;
  switch (p[0]) {
    case 0xC3: return b == 0x9F ? Letters("s") : 0;                             // U+00DF
    case 0xC4: return b == 0xB0 ? Letters("i") : 0;                             // U+0130
    case 0xC5: return b == 0x89 ? Letters("n") : b == 0xBF ? Letters("s") : 0;  // U+0149, U+017F
    case 0xC7: return b == 0xB0 ? Letters("j") : 0;                             // U+01F0
    case 0xE1:                                                                  // U+1E96 to U+1E9E
      if (b != 0xBA) return 0;
      switch (c) {
        case 0x96: return Letters("h");
        case 0x97: return Letters("t");
        case 0x98: return Letters("w");
        case 0x99: return Letters("y");
        case 0x9A: return Letters("a");
        case 0x9E: return Letters("s");
        default: return 0;
      }
    case 0xE2: return b == 0x84 && c == 0xAA ? Letters("k") : 0;                   // U+212A
    case 0xEF: return b == 0xAC && c >= 0x80 && c <= 0x86 ? Letters("filst") : 0;  // U+FB00 to U+FB06
    default: return 0;
  }
}

// The second bytes of the characters above (each begins one byte before it) that fold to
// one of the letters: at most seven.
struct SecondBytes {
  unsigned char bytes[7] = {};
  int count = 0;
  void Add(unsigned char b) {
    for (int k = 0; k < count; ++k)
      if (bytes[k] == b) return;
    bytes[count++] = b;
  }
};

SecondBytes SecondBytesOf(uint32_t letters) {
  SecondBytes s;
  if (letters & Letters("s")) s.Add(0x9F), s.Add(0xBF);
  if (letters & Letters("ij")) s.Add(0xB0);
  if (letters & Letters("n")) s.Add(0x89);
  if (letters & Letters("ahstwy")) s.Add(0xBA);
  if (letters & Letters("k")) s.Add(0x84);
  if (letters & Letters("filst")) s.Add(0xAC);
  return s;
}

// The first position at or after from that holds one of the bytes; n when none does.
std::size_t NextOf(const unsigned char* p, std::size_t from, std::size_t n, const SecondBytes& s) {
  std::size_t i = from;
#if defined(__SSE2__)
  __m128i wanted[7];
  for (int k = 0; k < s.count; ++k) wanted[k] = _mm_set1_epi8(static_cast<char>(s.bytes[k]));
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    if (_mm_movemask_epi8(v) == 0) continue;  // ASCII only
    __m128i hit = _mm_cmpeq_epi8(v, wanted[0]);
    for (int k = 1; k < s.count; ++k) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, wanted[k]));
    if (const int mask = _mm_movemask_epi8(hit); mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(mask));
  }
#endif
  for (; i < n; ++i) {
    if (p[i] < 0x80) continue;
    for (int k = 0; k < s.count; ++k)
      if (p[i] == s.bytes[k]) return i;
  }
  return n;
}

// A needle folded, with what its search needs to know of it.
struct Needle {
  std::string folded;
  bool ascii = true;
  uint32_t letters = 0;  // its letters that some other character folds to
  SecondBytes seconds;   // the second bytes of those characters
};

// The needle last folded on this thread: a search over a list asks with the same needle
// row after row.
const Needle& FoldedNeedle(std::string_view text) {
  thread_local std::string last;
  thread_local Needle needle;
  if (text != last) {
    last.assign(text);
    needle.folded.clear();
    AppendCaseFolded(needle.folded, text);
    needle.ascii = IsAscii(needle.folded);
    needle.letters = LettersOf(needle.folded) & Letters("afhijklnstwy");
    needle.seconds = SecondBytesOf(needle.letters);
  }
  return needle;
}

// Where an ASCII needle, folded, first occurs in the folding of a text; with `earliest`
// false, any place where it occurs. The text is searched as it is, as an ASCII text is,
// and read once more for the few characters that fold to ASCII letters the needle holds
// ("ß" for a needle with "s"): only around those is a piece of it folded and searched. A
// match that only the folding makes covers one of them, and reaches less than the
// needle's length in characters (of at most four bytes) before and after it.
std::size_t FindAsciiInText(std::string_view hay, const Needle& folded, bool earliest) {
  const std::string& needle = folded.folded;
  std::size_t best = FindNoCase(hay, needle);
  if (best != std::string_view::npos && !earliest) return best;
  // The letters that some character folds to besides its own.
  const uint32_t letters = folded.letters;
  if (letters == 0) return best;
  const std::size_t reach = 4 * (needle.size() - 1);
  const auto* p = reinterpret_cast<const unsigned char*>(hay.data());
  const std::size_t n = hay.size();
  thread_local std::string window;
  const SecondBytes& seconds = folded.seconds;
  const std::size_t high = NextHighByte(p, 0, n);  // most texts have none
  if (high == n) return best;
  for (std::size_t next = NextOf(p, std::max<std::size_t>(high, 1), n, seconds); next < n;
       next = NextOf(p, next + 1, n, seconds)) {
    const std::size_t j = next - 1;  // where the character would begin
    if (best != std::string_view::npos && j > best + reach) break;
    std::size_t length = 1;
    if (AsciiLettersOfFolding(p + j, n - j, length) & letters) {
      std::size_t start = j, end = j + length;
      for (std::size_t k = 1; k < needle.size() && start > 0; ++k)
        while (--start > 0 && Continues(p[start])) {
        }
      for (std::size_t k = 1; k < needle.size() && end < n; ++k)
        while (++end < n && Continues(p[end])) {
        }
      const std::string_view piece = hay.substr(start, end - start);
      char small[1024];
      if (3 * piece.size() > sizeof small) window.resize(3 * piece.size());
      char* const folded = 3 * piece.size() > sizeof small ? window.data() : small;
      const std::size_t size = FoldInto(folded, piece);
      // A few dozen bytes: a plain search, without the set-up of one for long texts.
      if (const std::size_t hit = std::string_view(folded, size).find(needle); hit != std::string_view::npos) {
        const std::size_t at = start + PlaceInText(piece, hit);
        if (!earliest) return at;
        best = std::min(best, at);
      }
    }
  }
  return best;
}

constexpr std::size_t kSlice = 64 * 1024;

// Position in the folding of hay where the folded needle first occurs; npos when it does
// not. The text is folded a slice at a time, so that a match near its start is found
// without folding the rest and a large text needs no copy of its size.
std::size_t FindInFolding(std::string_view hay, const std::string& needle) {
  const std::size_t m = needle.size();
  // A slice is at most kSlice + 3 bytes, and the end of the one before is kept.
  const std::size_t need = 3 * (kSlice + 3) + m;
  thread_local std::unique_ptr<char[]> buffer;
  thread_local std::size_t size = 0;
  if (size < need) {
    buffer = std::make_unique_for_overwrite<char[]>(need);
    size = need;
  }
  char* const buf = buffer.get();
  std::size_t kept = 0;    // bytes of the previous slice's folding kept at buf's start
  std::size_t before = 0;  // folded bytes before buf[0]
  for (std::size_t i = 0; i < hay.size();) {
    std::size_t end = std::min(hay.size(), i + kSlice);
    // A slice ends at a character's start.
    for (int k = 0; k < 3 && end < hay.size() && Continues(static_cast<unsigned char>(hay[end])); ++k) ++end;
    const std::size_t length = kept + FoldInto(buf + kept, hay.substr(i, end - i));
    if (length >= m) {
      if (const void* hit = memmem(buf, length, needle.data(), m))
        return before + static_cast<std::size_t>(static_cast<const char*>(hit) - buf);
      kept = m - 1;
    } else {
      kept = length;
    }
    std::memmove(buf, buf + length - kept, kept);
    before += length - kept;
    i = end;
  }
  return std::string_view::npos;
}

// The position in text of the character whose folding holds the folding's byte at; npos
// for npos.
std::size_t PlaceInText(std::string_view text, std::size_t at) {
  if (at == std::string_view::npos) return at;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t i = 0, reached = 0;
  while (i < text.size()) {
    std::size_t length = 0;
    reached += FoldedLength(p + i, text.size() - i, length);
    if (reached > at) break;
    i += length;
  }
  return i;
}

}  // namespace

void AppendCaseFolded(std::string& out, std::string_view text) {
  const std::size_t at = out.size();
  out.resize(at + 3 * text.size());
  out.resize(at + FoldInto(out.data() + at, text));
}

std::string CaseFolded(std::string_view text) {
  std::string out;
  AppendCaseFolded(out, text);
  return out;
}

std::size_t FindCaseFolded(std::string_view hay, std::string_view needle) {
  const Needle& folded = FoldedNeedle(needle);
  if (folded.folded.empty()) return 0;
  if (folded.ascii) return FindAsciiInText(hay, folded, true);
  if (IsAscii(hay)) return std::string_view::npos;
  return PlaceInText(hay, FindInFolding(hay, folded.folded));
}

bool ContainsCaseFolded(std::string_view hay, std::string_view needle) {
  const Needle& folded = FoldedNeedle(needle);
  if (folded.folded.empty()) return true;
  if (folded.ascii) return FindAsciiInText(hay, folded, false) != std::string_view::npos;
  return !IsAscii(hay) && FindInFolding(hay, folded.folded) != std::string_view::npos;
}

CaseFoldedText::CaseFoldedText(std::string_view text) : text_(text), ascii_(IsAscii(text)) {
  if (!ascii_) AppendCaseFolded(folded_, text);
}

std::size_t CaseFoldedText::Find(std::string_view needle) const {
  const std::string& folded = FoldedNeedle(needle).folded;
  if (folded.empty()) return 0;
  if (ascii_) return FoldedNeedle(needle).ascii ? FindNoCase(text_, folded) : std::string_view::npos;
  const void* hit = memmem(folded_.data(), folded_.size(), folded.data(), folded.size());
  return hit ? PlaceInText(text_, static_cast<std::size_t>(static_cast<const char*>(hit) - folded_.data()))
             : std::string_view::npos;
}

}  // namespace vt
