/*
 * Works on text alone and keeps no state. GetAddress first tries the text as a mailto link through
 * GetParameter, then as a display form, while GetEmailAddress searches free text for an "@". The
 * yes/no results differ in their "no", -1 or 0, so callers must compare with 1 rather than test
 * for non-zero.
 */
#include "core/headers.h"

#include "base/fields.h"
#include "base/text.h"
#include "records/mail.h"

namespace modMail {

int16_t IsReceipt(std::string_view subject) {
  for (std::string_view p : {"Not Read:", "Deleted:", "Read:"})
    if (vt::StartsWithNoCase(subject, p)) return 1;
  return -1;
}

// The body is examined only when neither sender field matches.
int16_t IsBounce(std::string_view fromAddress, std::string_view fromName, std::string_view body) {
  for (std::string_view s : {"mailer-daemon", "postmaster", "Servicio-Correo"})
    if (vt::ContainsNoCase(fromAddress, s) || vt::ContainsNoCase(fromName, s)) return 1;
  return vt::IsBounceBody(body) ? 1 : 0;
}

std::string GetParameter(std::string_view text, std::string_view marker) {
  if (marker.empty()) return "";
  std::size_t m = vt::FindNoCase(text, marker);
  if (m == std::string_view::npos) return "";
  std::size_t start = m + marker.size();
  std::size_t end = text.size();
  std::size_t amp = text.find('&', m);
  std::size_t q = text.find('?', m);
  if (amp != std::string_view::npos && amp < end) end = amp;
  if (q != std::string_view::npos && q < end) end = q;
  if (end <= start) return "";
  return std::string(text.substr(start, end - start));
}

std::string GetAddress(std::string_view input) {
  std::string text(input);
  std::string link = GetParameter(text, "mailto:");
  if (!link.empty()) text = link;
  std::size_t gt = text.size() > 1 ? text.find('>', 1) : std::string::npos;
  std::size_t lt = text.find('<');
  if (gt != std::string::npos && lt != std::string::npos) {
    if (gt < lt) return "";
    text = text.substr(lt + 1, gt - lt - 1);
  }
  std::string out;
  for (char c : text)
    if (c != '<' && c != '>') out += c;
  return vt::TrimSpaces(out);
}

}  // namespace modMail

namespace modText {

std::string GetEmailAddress(std::string_view text) {
  if (text.size() > 32767) return "";
  std::size_t at = text.find('@');
  if (at == std::string_view::npos) return "";
  auto isAddressChar = [&](std::size_t i) {
    char c = text[i];
    return modTools::IsAlphanumeric(text, static_cast<int32_t>(i + 1)) == 1 || c == '-' || c == '_' || c == '.' ||
           c == '+';
  };
  // Grows outwards from the first "@" until a character that cannot belong to an address.
  std::size_t start = at;
  while (start > 0 && isAddressChar(start - 1)) --start;
  std::size_t end = at;
  while (end + 1 < text.size() && isAddressChar(end + 1)) ++end;
  return std::string(text.substr(start, end - start + 1));
}

}  // namespace modText
