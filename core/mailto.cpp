/*
 * Takes a mailto link apart into address, subject and body. The raw text is cut at its separators
 * first and each piece is percent-decoded afterwards, so an encoded "%26" inside a subject does
 * not end the field. Decoded pieces then lose their control characters, except tabs and line
 * breaks in the body.
 */
#include "core/mailto.h"

#include "base/text.h"

namespace vt {

namespace {

std::string Text(std::string_view raw) { return DecodeText(PercentDecode(raw)); }

// A header line: no control characters at all.
std::string OneLine(const std::string& s) { return TrimWhite(DropControlChars(s)); }

// The body keeps tabs and line breaks (a lone CR or LF becomes CR LF).
std::string BodyText(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    const auto u = static_cast<unsigned char>(c);
    if (c == '\r') {
      out += "\r\n";
      // Skips the LF of a CR LF pair, which would otherwise give a second line break.
      if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      out += "\r\n";
    } else if (c == '\t' || (u >= 0x20 && u != 0x7f)) {
      out += c;
    }
  }
  return out;
}

}  // namespace

bool IsMailtoLink(std::string_view text) { return text.size() >= 7 && ToLowerAscii(text.substr(0, 7)) == "mailto:"; }

MailtoLink ParseMailto(std::string_view text) {
  MailtoLink link;
  const std::string lower = ToLowerAscii(text);
  // The position found in the lower-cased copy is used on the original, so both must have the same
  // length. Text before the marker is ignored.
  const std::size_t marker = lower.find("mailto:");
  if (marker == std::string::npos) return link;
  std::string_view rest = text.substr(marker + 7);
  const std::size_t query = rest.find('?');
  link.address = OneLine(Text(rest.substr(0, rest.find_first_of("?&"))));
  if (query == std::string_view::npos) return link;
  std::string_view fields = rest.substr(query + 1);
  bool haveSubject = false, haveBody = false;
  while (!fields.empty()) {
    const std::size_t amp = fields.find('&');
    std::string_view field = fields.substr(0, amp);
    // Moves on before the field is examined, so the continue below cannot loop forever.
    fields = amp == std::string_view::npos ? std::string_view() : fields.substr(amp + 1);
    const std::size_t eq = field.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string name = ToLowerAscii(Text(field.substr(0, eq)));
    // The first field of each name counts.
    if (name == "subject" && !haveSubject) {
      link.subject = OneLine(Text(field.substr(eq + 1)));
      // Set even for an empty subject, so a later one cannot replace it.
      haveSubject = true;
    } else if (name == "body" && !haveBody) {
      link.body = BodyText(Text(field.substr(eq + 1)));
      haveBody = true;
    }
  }
  return link;
}

}  // namespace vt
