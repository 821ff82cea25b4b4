// Text that came with mail, in the charset it declares, as UTF-8: the one reading of bodies,
// encoded words, names, parameter values and attached messages (DecodeMailText).
#include <gmime/gmime.h>
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/text.h"
#include "platform/mail/mail_internal.h"

namespace vt {
namespace mailimpl {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// How a declared charset is read.
enum class ReadBy {
  kNoCharset,    // none, UTF-8 or US-ASCII: as DecodeText reads text of no known charset
  kWindows1252,  // our own table (every byte a character)
  kIso2022Jp,    // Iso2022JpToUtf8
  kConverter,    // the system's converter, by the names given
};

struct Reading {
  ReadBy by = ReadBy::kConverter;
  const char* names[2] = {nullptr, nullptr};  // the converter's names, the first it knows
};

// The labels read through another charset than their own name: the superset their senders
// write (a desktop's code page), or our own reader. Any other label is given to the system's
// converter as the mail library names it.
struct Label {
  const char* label;
  Reading reading;
};
const Label kLabels[] = {
    {"utf-8", {ReadBy::kNoCharset, {}}},
    {"utf8", {ReadBy::kNoCharset, {}}},
    {"us-ascii", {ReadBy::kNoCharset, {}}},
    {"ascii", {ReadBy::kNoCharset, {}}},
    {"iso-8859-1", {ReadBy::kWindows1252, {}}},
    {"iso8859-1", {ReadBy::kWindows1252, {}}},
    {"iso_8859-1", {ReadBy::kWindows1252, {}}},
    {"latin1", {ReadBy::kWindows1252, {}}},
    {"l1", {ReadBy::kWindows1252, {}}},
    {"cp819", {ReadBy::kWindows1252, {}}},
    {"windows-1252", {ReadBy::kWindows1252, {}}},
    {"cp1252", {ReadBy::kWindows1252, {}}},
    {"x-cp1252", {ReadBy::kWindows1252, {}}},
    {"iso-2022-jp", {ReadBy::kIso2022Jp, {}}},
    {"csiso2022jp", {ReadBy::kIso2022Jp, {}}},
    {"iso2022jp", {ReadBy::kIso2022Jp, {}}},
    {"iso-2022-jp-ms", {ReadBy::kIso2022Jp, {}}},
    {"cp50220", {ReadBy::kIso2022Jp, {}}},
    {"cp50221", {ReadBy::kIso2022Jp, {}}},
    {"cp50222", {ReadBy::kIso2022Jp, {}}},
    {"shift_jis", {ReadBy::kConverter, {"CP932", "WINDOWS-31J"}}},
    {"shift-jis", {ReadBy::kConverter, {"CP932", "WINDOWS-31J"}}},
    {"sjis", {ReadBy::kConverter, {"CP932", "WINDOWS-31J"}}},
    {"x-sjis", {ReadBy::kConverter, {"CP932", "WINDOWS-31J"}}},
    {"ms_kanji", {ReadBy::kConverter, {"CP932", "WINDOWS-31J"}}},
    {"csshiftjis", {ReadBy::kConverter, {"CP932", "WINDOWS-31J"}}},
    {"windows-31j", {ReadBy::kConverter, {"CP932", "WINDOWS-31J"}}},
    {"cp932", {ReadBy::kConverter, {"CP932", "WINDOWS-31J"}}},
    {"ms932", {ReadBy::kConverter, {"CP932", "WINDOWS-31J"}}},
    {"euc-jp", {ReadBy::kConverter, {"EUC-JP-MS", "EUC-JP"}}},
    {"eucjp", {ReadBy::kConverter, {"EUC-JP-MS", "EUC-JP"}}},
    {"x-euc-jp", {ReadBy::kConverter, {"EUC-JP-MS", "EUC-JP"}}},
    {"euc-jp-ms", {ReadBy::kConverter, {"EUC-JP-MS", "EUC-JP"}}},
    {"cp51932", {ReadBy::kConverter, {"EUC-JP-MS", "EUC-JP"}}},
    {"gb2312", {ReadBy::kConverter, {"GBK", "CP936"}}},
    {"csgb2312", {ReadBy::kConverter, {"GBK", "CP936"}}},
    {"euc-cn", {ReadBy::kConverter, {"GBK", "CP936"}}},
    {"x-euc-cn", {ReadBy::kConverter, {"GBK", "CP936"}}},
    {"chinese", {ReadBy::kConverter, {"GBK", "CP936"}}},
    {"gbk", {ReadBy::kConverter, {"GBK", "CP936"}}},
    {"x-gbk", {ReadBy::kConverter, {"GBK", "CP936"}}},
    {"cp936", {ReadBy::kConverter, {"GBK", "CP936"}}},
    {"windows-936", {ReadBy::kConverter, {"GBK", "CP936"}}},
    {"big5", {ReadBy::kConverter, {"CP950", "BIG5"}}},
    {"csbig5", {ReadBy::kConverter, {"CP950", "BIG5"}}},
    {"cn-big5", {ReadBy::kConverter, {"CP950", "BIG5"}}},
    {"x-x-big5", {ReadBy::kConverter, {"CP950", "BIG5"}}},
    {"cp950", {ReadBy::kConverter, {"CP950", "BIG5"}}},
    {"euc-kr", {ReadBy::kConverter, {"CP949", "UHC"}}},
    {"cseuckr", {ReadBy::kConverter, {"CP949", "UHC"}}},
    {"ks_c_5601-1987", {ReadBy::kConverter, {"CP949", "UHC"}}},
    {"ks_c_5601-1989", {ReadBy::kConverter, {"CP949", "UHC"}}},
    {"ks_c_5601", {ReadBy::kConverter, {"CP949", "UHC"}}},
    {"ksc5601", {ReadBy::kConverter, {"CP949", "UHC"}}},
    {"ksc_5601", {ReadBy::kConverter, {"CP949", "UHC"}}},
    {"csksc56011987", {ReadBy::kConverter, {"CP949", "UHC"}}},
    {"korean", {ReadBy::kConverter, {"CP949", "UHC"}}},
    {"cp949", {ReadBy::kConverter, {"CP949", "UHC"}}},
    {"windows-949", {ReadBy::kConverter, {"CP949", "UHC"}}},
    {"iso-8859-9", {ReadBy::kConverter, {"CP1254", "ISO-8859-9"}}},
    {"iso8859-9", {ReadBy::kConverter, {"CP1254", "ISO-8859-9"}}},
    {"iso_8859-9", {ReadBy::kConverter, {"CP1254", "ISO-8859-9"}}},
    {"latin5", {ReadBy::kConverter, {"CP1254", "ISO-8859-9"}}},
    {"tis-620", {ReadBy::kConverter, {"CP874", "TIS-620"}}},
    {"tis620", {ReadBy::kConverter, {"CP874", "TIS-620"}}},
    {"iso-8859-11", {ReadBy::kConverter, {"CP874", "TIS-620"}}},
    {"iso8859-11", {ReadBy::kConverter, {"CP874", "TIS-620"}}},
    {"windows-874", {ReadBy::kConverter, {"CP874", "TIS-620"}}},
};

Reading ReadingOf(std::string_view charset) {
  std::string label = ToLowerAscii(TrimWhite(charset));
  while (!label.empty() && (label.front() == '"' || label.front() == '\'')) label.erase(0, 1);
  while (!label.empty() && (label.back() == '"' || label.back() == '\'')) label.pop_back();
  if (label.empty()) return {ReadBy::kNoCharset, {}};
  for (const Label& l : kLabels)
    if (label == l.label) return l.reading;
  return {ReadBy::kConverter, {nullptr, nullptr}};
}

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// The system's converter to UTF-8 from the first of the names it knows; for a label of no
// name of ours, from the name the mail library gives it (its aliases: "windows-1250"...).
iconv_t OpenConverter(const Reading& r, std::string_view label, std::string& name) {
  for (const char* n : r.names) {
    if (!n) continue;
    iconv_t cd = ::iconv_open("UTF-8", n);
    if (cd != kNoConverter) {
      name = n;
      return cd;
    }
  }
  if (r.names[0]) return kNoConverter;
  EnsureGMime();
  const std::string trimmed = TrimWhite(label);
  const char* n = g_mime_charset_iconv_name(trimmed.c_str());
  if (!n) return kNoConverter;
  name = n;
  return ::iconv_open("UTF-8", n);
}

}  // namespace

// The bytes through the converter into `out`, which grows as the output needs. A sequence
// that reads as no character, or is cut at the end, is one U+FFFD, and the conversion goes
// on after it. The sequence is the longest start of a character the bytes hold (each prefix
// of it a character cut short, as a converter of this charset alone reads it), with the byte
// after it when that byte is not ASCII (the second byte of a pair that names no character);
// one byte when it starts none. An ASCII byte after it is read again (a line break after a
// lead byte stays a line break).
void ConvertInto(iconv_t cd, const char* converterName, std::string_view bytes, std::string& out) {
  std::size_t used = out.size();
  // UTF-8 of a legacy charset is at most half again as long as its bytes for the charsets of
  // two bytes a character, and grows more only for the 8-bit alphabets (three bytes for one).
  out.resize(used + bytes.size() + bytes.size() / 2 + 16);
  char* in = const_cast<char*>(bytes.data());
  std::size_t left = bytes.size();
  iconv_t probe = kNoConverter;
  enum : unsigned char { kUnknown, kStarts, kStartsNone };
  unsigned char leads[256] = {};  // each byte: whether it starts a longer character
  auto grow = [&](std::size_t atLeast) { out.resize(std::max(out.size() * 2, used + atLeast + 64)); };
  auto replacement = [&] {
    if (out.size() - used < kReplacement.size()) grow(kReplacement.size() + left * 3);
    std::memcpy(out.data() + used, kReplacement.data(), kReplacement.size());
    used += kReplacement.size();
  };
  bool flushed = false;
  while (true) {
    char* dst = out.data() + used;
    std::size_t room = out.size() - used;
    const std::size_t r = left > 0 ? ::iconv(cd, &in, &left, &dst, &room) : ::iconv(cd, nullptr, nullptr, &dst, &room);
    const int error = errno;
    used = static_cast<std::size_t>(dst - out.data());
    if (r != static_cast<std::size_t>(-1)) {
      if (left > 0) continue;
      if (flushed) break;
      flushed = true;  // once more without input: the shift back to the first state
      continue;
    }
    if (error == E2BIG) {
      grow(left * 3);
      continue;
    }
    // One bad sequence (any other failure, which no converter is known for: the rest); a
    // state that does not end well (the shift back failed) is one too, and the end.
    if (left == 0) {
      replacement();
      break;
    }
    std::size_t skip = 1;
    if (error != EILSEQ) {
      skip = left;  // cut at the end
    } else if (left > 1) {
      if (probe == kNoConverter) probe = ::iconv_open("UTF-8", converterName);
      // Whether a prefix of k bytes is a character cut short, as the charset alone reads it;
      // for one byte known by its value after the first time.
      auto cutShort = [&](std::size_t k) {
        const auto lead = static_cast<unsigned char>(*in);
        if (k == 1 && leads[lead] != kUnknown) return leads[lead] == kStarts;
        char buf[32];
        char* pin = in;
        std::size_t pleft = k;
        char* pdst = buf;
        std::size_t proom = sizeof buf;
        ::iconv(probe, nullptr, nullptr, nullptr, nullptr);
        const bool cut = ::iconv(probe, &pin, &pleft, &pdst, &proom) == static_cast<std::size_t>(-1) && errno == EINVAL;
        if (k == 1) leads[lead] = cut ? kStarts : kStartsNone;
        return cut;
      };
      std::size_t start = 0;  // the longest start of a character
      for (std::size_t k = 1; probe != kNoConverter && k <= std::min<std::size_t>(left - 1, 4) && cutShort(k); ++k)
        start = k;
      if (start > 0) skip = start + (static_cast<unsigned char>(in[start]) >= 0x80 ? 1 : 0);
    }
    skip = std::min(skip, left);
    replacement();
    in += skip;
    left -= skip;
  }
  if (probe != kNoConverter) ::iconv_close(probe);
  out.resize(used);
}

// The sets ISO-2022-JP and its common supersets switch between with escape sequences: ASCII
// (ESC ( B), JIS X 0201 Roman (ESC ( J), its katakana (ESC ( I, or SO ... SI), JIS X 0208 with
// the vendors' rows (ESC $ @, ESC $ B; read as EUC-JP-MS reads it: NEC's row 13 and IBM's
// rows 89 to 92), JIS X 0212 (ESC $ ( D).
std::string Iso2022JpToUtf8(std::string_view bytes) {
  enum class Set { kAscii, kRoman, kKatakana, kJis0208, kJis0212 };
  Set set = Set::kAscii, beforeShift = Set::kAscii;
  const char* name = "EUC-JP-MS";
  iconv_t cd = ::iconv_open("UTF-8", name);
  if (cd == kNoConverter) cd = ::iconv_open("UTF-8", name = "EUC-JP");
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2 + 16);
  // The text as EUC-JP-MS writes it (ASCII as it is, the two-byte sets with their high bits
  // set, katakana after 0x8E, JIS X 0212 after 0x8F), with 0xFF, which starts no character,
  // where a byte or escape reads as none: converted in one go by the one rule for what is
  // no character. Only the two signs of JIS X 0201 Roman that EUC-JP has not are written
  // straight to the text.
  std::string euc;
  euc.reserve(bytes.size() + bytes.size() / 4 + 16);
  auto flush = [&] {
    if (cd != kNoConverter) {
      ConvertInto(cd, name, euc, out);
    } else {
      for (std::size_t k = 0; k < euc.size(); ++k) {
        const auto e = static_cast<unsigned char>(euc[k]);
        if (e < 0x80) {
          out.push_back(static_cast<char>(e));
        } else {
          out += kReplacement;
          k += e == 0x8F ? 2 : e == 0xFF ? 0 : 1;
        }
      }
    }
    euc.clear();
  };
  constexpr char kNone = '\xFF';
  const std::size_t n = bytes.size();
  auto graphic = [&](std::size_t at) {
    const auto b = static_cast<unsigned char>(bytes[at]);
    return b > 0x20 && b < 0x7F;
  };
  for (std::size_t i = 0; i < n;) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == 0x1B) {
      // The sets by their escapes: ESC ( B, ( J, ( H, ( I, $ @, $ B, $ ( B, $ ( Q, $ ( O, $ ( D.
      const char a = i + 1 < n ? bytes[i + 1] : '\0', b = i + 2 < n ? bytes[i + 2] : '\0',
                 d = i + 3 < n ? bytes[i + 3] : '\0';
      std::size_t len = 0;
      if (a == '(' && b == 'B')
        set = Set::kAscii, len = 2;
      else if (a == '(' && (b == 'J' || b == 'H'))
        set = Set::kRoman, len = 2;
      else if (a == '(' && b == 'I')
        set = Set::kKatakana, len = 2;
      else if (a == '$' && (b == '@' || b == 'B'))
        set = Set::kJis0208, len = 2;
      else if (a == '$' && b == '(' && (d == 'B' || d == 'Q' || d == 'O'))
        set = Set::kJis0208, len = 3;
      else if (a == '$' && b == '(' && d == 'D')
        set = Set::kJis0212, len = 3;
      if (len == 0) euc.push_back(kNone);  // an escape of no set read here: never shown as a control byte
      i += 1 + len;
      continue;
    }
    if (c == 0x0E) {
      if (set != Set::kKatakana) beforeShift = set;
      set = Set::kKatakana;
      ++i;
      continue;
    }
    if (c == 0x0F) {
      if (set == Set::kKatakana) set = beforeShift;
      ++i;
      continue;
    }
    if (c >= 0x80) {
      euc.push_back(kNone);
      ++i;
      continue;
    }
    if (c <= 0x20 || c == 0x7F || set == Set::kAscii) {
      // A run of such bytes at once.
      std::size_t j = i + 1;
      while (j < n) {
        const auto d = static_cast<unsigned char>(bytes[j]);
        if (d == 0x1B || d == 0x0E || d == 0x0F || d >= 0x80 || (set != Set::kAscii && graphic(j))) break;
        ++j;
      }
      euc.append(bytes.substr(i, j - i));
      i = j;
      continue;
    }
    if (set == Set::kRoman) {
      if (c == 0x5C || c == 0x7E) {
        flush();
        out += c == 0x5C ? "\xC2\xA5" : "\xE2\x80\xBE";
      } else {
        euc.push_back(static_cast<char>(c));
      }
      ++i;
      continue;
    }
    if (set == Set::kKatakana) {
      if (c <= 0x5F) {
        euc.push_back('\x8E');
        euc.push_back(static_cast<char>(c | 0x80));
      } else {
        euc.push_back(kNone);
      }
      ++i;
      continue;
    }
    // JIS X 0208 or 0212: a run of graphic bytes, two a character; an odd one at its end is
    // half a character.
    std::size_t j = i;
    while (j < n && graphic(j)) ++j;
    const bool plane2 = set == Set::kJis0212;
    const std::size_t pairs = (j - i) / 2, at = euc.size();
    euc.resize(at + pairs * (plane2 ? 3 : 2));
    char* w = euc.data() + at;
    for (; i + 1 < j; i += 2) {
      if (plane2) *w++ = '\x8F';
      *w++ = static_cast<char>(bytes[i] | 0x80);
      *w++ = static_cast<char>(bytes[i + 1] | 0x80);
    }
    if (i < j) {
      euc.push_back(kNone);
      ++i;
    }
  }
  flush();
  if (cd != kNoConverter) ::iconv_close(cd);
  return out;
}

std::string DecodeMailText(std::string bytes, std::string_view charset) {
  Reading r = ReadingOf(charset);
  // A 7-bit charset on 8-bit text that holds none of its escapes says nothing of the text.
  if (r.by == ReadBy::kIso2022Jp && bytes.find('\x1B') == std::string::npos &&
      std::any_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
    r.by = ReadBy::kNoCharset;
  std::string text;
  switch (r.by) {
    case ReadBy::kNoCharset: text = DecodeText(std::move(bytes)); break;
    case ReadBy::kWindows1252: text = Cp1252ToUtf8(bytes); break;
    case ReadBy::kIso2022Jp: text = Iso2022JpToUtf8(bytes); break;
    case ReadBy::kConverter: {
      std::string name;
      iconv_t cd = OpenConverter(r, charset, name);
      if (cd == kNoConverter) {
        text = DecodeText(std::move(bytes));  // a charset the system does not know
        break;
      }
      ConvertInto(cd, name.c_str(), bytes, text);
      ::iconv_close(cd);
      break;
    }
  }
  ShowNuls(text);
  return text;
}

}  // namespace mailimpl
}  // namespace vt
