/*
 * Prepares the subjects, quoted text, colours and bracketed text that replies and forwards need.
 * Subjects gain a prefix unless one is there. Quoting decodes UTF-8 to code points, unifies the
 * line breaks, cuts lines by character count and encodes each line again. No state is kept between
 * calls.
 */
#include "core/reply_text.h"

#include <cstdio>
#include <exception>

#include "base/text.h"

namespace modApplication {

std::string MakeReplySubject(std::string_view subject) {
  if (subject.size() > 2) {
    std::string_view head = subject.substr(0, 3);
    if (head == "Re:" || head == "RE:" || head == "re:") return std::string(subject);
  }
  return "Re: " + std::string(subject);
}

std::string MakeForwardSubject(std::string_view subject) {
  if (subject.size() > 2) {
    std::string_view h3 = subject.substr(0, 3);
    // "Fwd: Hi" has the three-character head "Fwd", which matches nothing, so the four-character
    // head "Fwd:" is compared as well.
    std::string_view h4 = subject.substr(0, subject.size() > 3 ? 4 : 3);
    if (h3 == "Fw:" || h3 == "FW:" || h3 == "fw:" || h4 == "FWD:" || h4 == "Fwd:" || h4 == "fwd:")
      return std::string(subject);
  }
  return "Fw: " + std::string(subject);
}

namespace {

// UTF-8 to code points and back, so that quoting counts characters, not bytes.
// Bytes that are not UTF-8 pass through one by one (as code points 0xDC80.. of their own).
std::u32string Decode(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    // The lead byte's high bits give the sequence length: 0xC3 is 110 in its top three bits, so 2.
    // A stray continuation byte gives 0.
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // This bound keeps the loop below from reading past the end when the text stops inside a
    // sequence.
    bool ok = len > 0 && i + static_cast<std::size_t>(len) <= s.size();
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; ok && k < len; ++k) {
      auto d = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
      if ((d & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (d & 0x3F);
    }
    if (!ok) {
      // Only the lead byte is passed through, and decoding resumes at the very next byte. A single
      // byte below 0x80 never fails, so the result lies in 0xDC80..0xDCFF, the range Append turns
      // back into bytes.
      out.push_back(0xDC00 + c);
      ++i;
      continue;
    }
    out.push_back(cp);
    i += static_cast<std::size_t>(len);
  }
  return out;
}

void Append(std::string& out, char32_t cp) {
  if (cp >= 0xDC80 && cp <= 0xDCFF) {
    out.push_back(static_cast<char>(cp - 0xDC00));
  } else {
    vt::AppendUtf8(out, cp);
  }
}

std::string Encode(std::u32string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t cp : s) Append(out, cp);
  return out;
}

}  // namespace

std::string QuoteText(std::string_view input) {
  if (input.empty()) return "";
  try {
    constexpr std::size_t kWidth = 80;
    constexpr std::size_t kRestLimit = 32000;
    std::u32string text = Decode(input);
    bool hasCr = text.find(U'\r') != std::u32string::npos;
    std::u32string t;
    t.reserve(text.size());
    for (char32_t c : text) {
      if (c == U'\n') {
        // CR alone marks a break from here on: LF becomes CR in text without any CR, and is
        // dropped otherwise, so CR LF counts once.
        if (!hasCr) t.push_back(U'\r');
      } else {
        t.push_back(c);
      }
    }
    std::string out;
    std::u32string_view rest(t);
    while (!rest.empty()) {
      std::u32string_view line;
      std::size_t cr = rest.substr(0, kWidth).find(U'\r');
      if (cr != std::u32string_view::npos) {
        line = rest.substr(0, cr);
        rest.remove_prefix(cr + 1);
      } else if (rest.size() < kWidth) {
        line = rest;
        rest = {};
      } else {
        // The last space within the first 80 characters ends the line and is itself dropped.
        // Without a space the line is cut hard at 80.
        std::size_t sp = rest.substr(0, kWidth).rfind(U' ');
        if (sp != std::u32string_view::npos) {
          line = rest.substr(0, sp);
          rest.remove_prefix(sp + 1);
        } else {
          line = rest.substr(0, kWidth);
          rest.remove_prefix(kWidth);
        }
      }
      // After the first line the remainder is cut to 32000 characters, which bounds the length of
      // the quote.
      if (rest.size() > kRestLimit) rest = rest.substr(0, kRestLimit);
      out += "\r\n> ";
      out += Encode(line);
    }
    return out;
  } catch (const std::exception&) {
    // Partial output is discarded here, and the text comes back unquoted.
    return std::string(input) + "\r\n";
  }
}

std::string GetHTMLColor(int32_t colour) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "%06X", static_cast<uint32_t>(colour));
  // 0x00FF8040 prints as "FF8040" and is returned as "4080FF".
  std::string h(hex);
  // Digit pairs in reverse order: characters 5-6, 3-4, 1-2.
  return h.substr(4, 2) + h.substr(2, 2) + h.substr(0, 2);
}

std::string BracketText(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == '<')
      c = '[';
    else if (c == '>')
      c = ']';
  }
  return out;
}

}  // namespace modApplication
