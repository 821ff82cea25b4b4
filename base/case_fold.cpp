#include "base/case_fold.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>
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

// The second bytes of the characters above (each begins one byte before it), a bit each:
// sets of them are the marks of AsciiFoldMarks.
constexpr unsigned char kSecondBytes[7] = {0x9F, 0xBF, 0xB0, 0x89, 0xBA, 0x84, 0xAC};

uint8_t SecondBit(unsigned char b) {
  for (int k = 0; k < 7; ++k)
    if (kSecondBytes[k] == b) return static_cast<uint8_t>(1u << k);
  return 0;
}

// The second bytes of the characters that fold to one of the letters.
uint8_t SecondBitsOf(uint32_t letters) {
  uint8_t bits = 0;
  if (letters & Letters("s")) bits |= SecondBit(0x9F) | SecondBit(0xBF);
  if (letters & Letters("ij")) bits |= SecondBit(0xB0);
  if (letters & Letters("n")) bits |= SecondBit(0x89);
  if (letters & Letters("ahstwy")) bits |= SecondBit(0xBA);
  if (letters & Letters("k")) bits |= SecondBit(0x84);
  if (letters & Letters("filst")) bits |= SecondBit(0xAC);
  return bits;
}

// A set of those bytes, listed.
struct SecondBytes {
  unsigned char bytes[7] = {};
  int count = 0;
  explicit SecondBytes(uint8_t bits = 0) {
    for (int k = 0; k < 7; ++k)
      if (bits & (1u << k)) bytes[count++] = kSecondBytes[k];
  }
};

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

// The first position at or after from that holds one of the bytes; n when none does. ASCII
// is passed 64 bytes at a time: most mail is ASCII for long stretches.
std::size_t NextOf(const unsigned char* p, std::size_t from, std::size_t n, const SecondBytes& s) {
  std::size_t i = from;
  if (i >= n || s.count == 0) return n;
  if (s.count == 1) {
    const void* at = std::memchr(p + i, s.bytes[0], n - i);
    return at ? static_cast<std::size_t>(static_cast<const unsigned char*>(at) - p) : n;
  }
  i = NextHighByte(p, i, n);  // every byte looked for is one
  if (i == n) return n;
#if defined(__SSE2__)
  __m128i wanted[7];
  for (int k = 0; k < s.count; ++k) wanted[k] = _mm_set1_epi8(static_cast<char>(s.bytes[k]));
  auto hits = [&](const __m128i v) {
    __m128i hit = _mm_cmpeq_epi8(v, wanted[0]);
    for (int k = 1; k < s.count; ++k) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, wanted[k]));
    return _mm_movemask_epi8(hit);
  };
  for (; i + 64 <= n; i += 64) {
    const auto* at = reinterpret_cast<const __m128i*>(p + i);
    const __m128i v0 = _mm_loadu_si128(at), v1 = _mm_loadu_si128(at + 1), v2 = _mm_loadu_si128(at + 2),
                  v3 = _mm_loadu_si128(at + 3);
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(v0, v1), _mm_or_si128(v2, v3))) == 0) continue;  // ASCII
    const int m0 = hits(v0), m1 = hits(v1), m2 = hits(v2), m3 = hits(v3);
    if (m0 != 0) return i + static_cast<std::size_t>(__builtin_ctz(m0));
    if (m1 != 0) return i + 16 + static_cast<std::size_t>(__builtin_ctz(m1));
    if (m2 != 0) return i + 32 + static_cast<std::size_t>(__builtin_ctz(m2));
    if (m3 != 0) return i + 48 + static_cast<std::size_t>(__builtin_ctz(m3));
  }
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    if (_mm_movemask_epi8(v) == 0) continue;  // ASCII only
    if (const int mask = hits(v); mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(mask));
  }
  if (i < n && n >= 16) {
    // The last bytes, in one load that ends with the text.
    const std::size_t last = n - 16;
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + last));
    const int mask = _mm_movemask_epi8(v) == 0 ? 0 : hits(v) & (0xFFFF << (i - last));
    return mask != 0 ? last + static_cast<std::size_t>(__builtin_ctz(mask)) : n;
  }
#endif
  for (; i < n; ++i) {
    if (p[i] < 0x80) continue;
    for (int k = 0; k < s.count; ++k)
      if (p[i] == s.bytes[k]) return i;
  }
  return n;
}

char LowerAscii(unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); }

// Where a needle of ASCII lower case first occurs in the text, the case of ASCII letters
// ignored (as FindNoCase). Places are found sixteen at a time by the needle's first and
// last byte, and only those are compared whole.
std::size_t FindAsciiNoCase(std::string_view hay, std::string_view needle) {
  const std::size_t n = hay.size(), m = needle.size();
  if (m == 0) return 0;
  if (m > n) return std::string_view::npos;
  const auto* p = reinterpret_cast<const unsigned char*>(hay.data());
  const auto first = static_cast<unsigned char>(needle[0]), last = static_cast<unsigned char>(needle[m - 1]);
  auto rest = [&](std::size_t at) {
    for (std::size_t k = 1; k + 1 < m; ++k)
      if (LowerAscii(p[at + k]) != needle[k]) return false;
    return true;
  };
  std::size_t i = 0;
#if defined(__SSE2__)
  // A letter's byte ORed with 0x20 is its small letter; other bytes are compared as they are.
  auto letter = [](unsigned char c) { return c >= 'a' && c <= 'z'; };
  const __m128i firsts = _mm_set1_epi8(static_cast<char>(first)), lasts = _mm_set1_epi8(static_cast<char>(last));
  const __m128i firstCase = _mm_set1_epi8(letter(first) ? 0x20 : 0), lastCase = _mm_set1_epi8(letter(last) ? 0x20 : 0);
  for (; i + m - 1 + 16 <= n; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + m - 1));
    const __m128i both = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, firstCase), firsts),
                                       _mm_cmpeq_epi8(_mm_or_si128(b, lastCase), lasts));
    for (auto mask = static_cast<unsigned>(_mm_movemask_epi8(both)); mask != 0; mask &= mask - 1) {
      const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(mask));
      if (rest(at)) return at;
    }
  }
#endif
  for (; i + m <= n; ++i)
    if (LowerAscii(p[i]) == static_cast<char>(first) && LowerAscii(p[i + m - 1]) == static_cast<char>(last) && rest(i))
      return i;
  return std::string_view::npos;
}

// Whether the folding of the text before `end` ends with `want` (ASCII); `start` gets where
// the character whose folding holds want's first byte begins. Every byte of the match is
// ASCII, so a character of several bytes can take part only when it is well formed and
// its folding holds ASCII letters (as "ß" folds to "ss", "\u0149" to "\u02BCn").
bool FoldingEndsWith(const unsigned char* p, std::size_t end, std::size_t n, std::string_view want,
                     std::size_t& start) {
  std::size_t k = want.size(), i = end;
  while (k > 0) {
    if (i == 0) return false;
    std::size_t s = i - 1;
    if (p[s] < 0x80) {
      if (LowerAscii(p[s]) != want[k - 1]) return false;
      --k;
      i = s;
      continue;
    }
    while (s > 0 && Continues(p[s]) && i - s < 4) --s;
    std::size_t length = 0;
    const char* folded = FoldAt(p + s, n - s, length);
    if (!folded || length != i - s) return false;  // bytes that are not ASCII, or not one character
    for (std::size_t f = std::strlen(folded); f > 0 && k > 0; --f, --k)
      if (folded[f - 1] != want[k - 1]) return false;
    i = s;
  }
  start = i;
  return true;
}

// Whether the folding of the text from `from` on begins with `want` (ASCII).
bool FoldingBeginsWith(const unsigned char* p, std::size_t from, std::size_t n, std::string_view want) {
  std::size_t k = 0, i = from;
  while (k < want.size()) {
    if (i >= n) return false;
    if (p[i] < 0x80) {
      if (LowerAscii(p[i]) != want[k]) return false;
      ++k;
      ++i;
      continue;
    }
    std::size_t length = 0;
    const char* folded = FoldAt(p + i, n - i, length);
    if (!folded) return false;  // bytes that are not ASCII
    for (; *folded != 0 && k < want.size(); ++folded, ++k)
      if (*folded != want[k]) return false;
    i += length;
  }
  return true;
}

// A needle folded, with what its search needs to know of it.
struct Needle {
  std::string folded;
  bool ascii = true;
  uint32_t letters = 0;  // its letters that some other character folds to
  uint8_t seconds = 0;   // the second bytes of those characters
  SecondBytes listed;    // the same, listed
  // Where the folding of such a character fits in the needle, for those met so far: each
  // place of the folding's first byte at which the bytes the two share agree, the last
  // place first (the folding of a character is one entry of the table: its address
  // stands for it).
  struct Fits {
    const char* folding;
    std::vector<std::ptrdiff_t> at;
  };
  mutable std::vector<Fits> fits;
  const std::vector<std::ptrdiff_t>& FitsOf(const char* folding) const {
    for (const Fits& f : fits)
      if (f.folding == folding) return f.at;
    Fits made{folding, {}};
    const auto size = static_cast<std::ptrdiff_t>(std::strlen(folding));
    const auto whole = static_cast<std::ptrdiff_t>(this->folded.size());
    for (std::ptrdiff_t a = whole - 1; a > -size; --a) {
      bool same = true;
      for (std::ptrdiff_t t = std::max<std::ptrdiff_t>(0, -a); t < size && a + t < whole && same; ++t)
        same = folding[t] == this->folded[static_cast<std::size_t>(a + t)];
      if (same) made.at.push_back(a);
    }
    fits.push_back(std::move(made));
    return fits.back().at;
  }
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
    needle.seconds = SecondBitsOf(needle.letters);
    needle.listed = SecondBytes(needle.seconds);
    needle.fits.clear();
  }
  return needle;
}

// Where an ASCII needle, folded, first occurs in the folding of a text; with `earliest`
// false, any place where it occurs. The text is searched as it is, as an ASCII text is,
// and, in the same pass over it, for the few characters that fold to ASCII letters the
// needle holds ("\u00DF" for a needle with "s"): a match that only the folding makes
// covers one of them, so each is tried at every place of its folding in the needle, and
// the text before and after it is folded only as far as the needle reaches (a match
// reaches less than the needle's length in characters, of at most four bytes, before it).
// With marks, only the characters they name are looked for.
std::size_t FindAsciiInText(std::string_view hay, const Needle& folded, bool earliest, uint8_t marks = 0x7F) {
  const std::string& needle = folded.folded;
  std::size_t best = FindAsciiNoCase(hay, needle);
  if (best != std::string_view::npos && !earliest) return best;
  // The letters that some character folds to besides its own, and those characters'
  // second bytes.
  const uint32_t letters = folded.letters;
  const SecondBytes seconds = (folded.seconds & marks) == folded.seconds ? folded.listed
                                                                         : SecondBytes(folded.seconds & marks);
  if (seconds.count == 0) return best;
  const std::size_t m = needle.size(), reach = 4 * (m - 1);
  const auto* p = reinterpret_cast<const unsigned char*>(hay.data());
  const std::size_t n = hay.size();
  for (std::size_t next = NextOf(p, 1, n, seconds); next < n; next = NextOf(p, next + 1, n, seconds)) {
    const std::size_t j = next - 1;  // where the character would begin
    if (best != std::string_view::npos && j > best + reach) break;
    std::size_t length = 1;
    if ((AsciiLettersOfFolding(p + j, n - j, length) & letters) == 0) continue;
    const char* f = FoldAt(p + j, n - j, length);
    if (!f) continue;
    const auto size = static_cast<std::ptrdiff_t>(std::strlen(f)), whole = static_cast<std::ptrdiff_t>(m);
    // The folding's first byte at needle[a]: the further on, the earlier the match begins.
    for (const std::ptrdiff_t a : folded.FitsOf(f)) {
      std::size_t start = j;
      if (a > 0 && !FoldingEndsWith(p, j, n, std::string_view(needle).substr(0, static_cast<std::size_t>(a)), start))
        continue;
      if (a + size < whole &&
          !FoldingBeginsWith(p, j + length, n, std::string_view(needle).substr(static_cast<std::size_t>(a + size))))
        continue;
      if (!earliest) return start;
      best = std::min(best, start);
      break;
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
  return ContainsCaseFolded(hay, needle, uint8_t{0x7F});
}

bool ContainsCaseFolded(std::string_view hay, std::string_view needle, uint8_t foldMarks) {
  const Needle& folded = FoldedNeedle(needle);
  if (folded.folded.empty()) return true;
  if (folded.ascii) return FindAsciiInText(hay, folded, false, foldMarks) != std::string_view::npos;
  return !IsAscii(hay) && FindInFolding(hay, folded.folded) != std::string_view::npos;
}

uint8_t AsciiFoldMarks(std::string_view text) {
  const SecondBytes every(0x7F);
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  uint8_t marks = 0;
  for (std::size_t next = NextOf(p, 1, n, every); next < n; next = NextOf(p, next + 1, n, every)) {
    std::size_t length = 1;
    if (AsciiLettersOfFolding(p + next - 1, n - next + 1, length) != 0) marks |= SecondBit(p[next]);
  }
  return marks;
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
