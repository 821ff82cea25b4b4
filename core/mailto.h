// mailto links as the desktop hands them over (RFC 6068): the address, subject and body
// of a new letter.
#pragma once
#include <string>
#include <string_view>

namespace vt {

struct MailtoLink {
  std::string address;  // "" when the link names none
  std::string subject;
  std::string body;
};

// Reads "mailto:<address>?name=value&name=value": the marker and the names "subject" and
// "body" in any letter case, other fields ignored. Every part is percent-decoded after the
// link was split, so an escaped "&" or "?" stays in its field; decoded bytes that are not
// UTF-8 are read as Windows-1252. Line breaks and other control characters are removed from
// the address and the subject (they become header lines); the body keeps its line breaks.
MailtoLink ParseMailto(std::string_view text);

// True when the text begins with "mailto:" (any letter case).
bool IsMailtoLink(std::string_view text);

}  // namespace vt
