/*
 * Builds the block of message details for a printed copy and puts it into the page.
 * PrintHeaderHTML makes table rows whose values pass through HtmlText, with GeneralDate giving the
 * Sent row when no text was supplied. InsertPrintHeader takes the finished block as HTML and does
 * not escape it again.
 */
#include "core/print_page.h"

#include <cstdio>

#include "base/text.h"

using vt::FindNoCase;

namespace modApplication {

// Works through the input once, so the "&" of a reference just written is not escaped again.
// Quotes stay as they are, which suits text between tags but not attribute values.
std::string HtmlText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string GeneralDate(vt::OleDate date) {
  vt::DateParts p;
  if (date == 0 || !vt::DecodeDate(date, p)) return "";  // the zero date is no date
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", p.month, p.day, p.year % 100);
  std::string out = buf;
  if (p.hour == 0 && p.minute == 0 && p.second == 0) return out;
  // Hour 0 becomes 12 AM, 12 stays 12 PM and 13 becomes 01 PM.
  const int h12 = p.hour % 12 == 0 ? 12 : p.hour % 12;
  std::snprintf(buf, sizeof buf, " %02d:%02d:%02d %s", h12, p.minute, p.second, p.hour < 12 ? "AM" : "PM");
  return out + buf;
}

namespace {
constexpr const char* kTable =
    "<table border='0' cellpadding='0' cellspacing='0' style='border-collapse: collapse' "
    "bordercolor='#111111' width='100%'>";
// The label is written as it stands and the value is escaped. An empty label leaves its cell
// empty, for the rows under the first attachment.
std::string Row(const char* label, const std::string& value) {
  return std::string("<tr><td width='120'>") + (*label ? std::string("<B>") + label + "</B>" : "") + "</td><td>" +
         HtmlText(value) + "</td></tr>";
}
// The three cuts run one after another, so mixed separators work: "C:\docs/a.txt" becomes
// "docs/a.txt", then "a.txt". A name that ends in a separator gives "".
std::string LastPart(const std::string& name) {
  std::string s = name;
  std::size_t at = s.find_last_of('\\');
  if (at != std::string::npos) s = s.substr(at + 1);
  at = s.find_last_of(':');
  if (at != std::string::npos) s = s.substr(at + 1);
  at = s.find_last_of('/');
  if (at != std::string::npos) s = s.substr(at + 1);
  return s;
}
}  // namespace

std::string PrintHeaderHTML(const PrintHeaderValues& v) {
  std::string out = "<P><FONT face='Arial' size=2 color=#000000>";
  out += kTable;
  if (v.fromShown) out += Row("From:", v.fromName.empty() ? v.fromEmail : v.fromName + " [" + v.fromEmail + "]");
  out += Row("Sent:", v.sentText.empty() ? GeneralDate(v.sent) : v.sentText);
  out += Row("To:", v.to);
  if (!v.cc.empty()) out += Row("CC:", v.cc);
  if (!v.bcc.empty()) out += Row("BCC:", v.bcc);
  out += Row("Subject:", v.subject);
  out += "</table>";
  if (!v.attachments.empty()) {
    out += "<br>";
    out += kTable;
    for (std::size_t i = 0; i < v.attachments.size(); ++i)
      out += Row(i == 0 ? "Attachments:" : "", LastPart(v.attachments[i]));
    out += "</table>";
  }
  out += "<HR></FONT></P>";
  return out;
}

std::string InsertPrintHeader(std::string_view html, std::string_view header) {
  const std::size_t body = FindNoCase(html, "<BODY");
  if (body == std::string_view::npos) return "<BODY>" + std::string(header) + std::string(html) + "</BODY>";
  const std::size_t open = html.find('>', body);
  if (open == std::string_view::npos) return std::string(html);
  // The search starts behind the opening tag; the position is used just to confirm that the
  // element is complete.
  const std::size_t close = FindNoCase(html, "</BODY", open + 1);
  if (close == std::string_view::npos || html.find('>', close) == std::string_view::npos) return std::string(html);
  return std::string(html.substr(0, open + 1)) + std::string(header) + std::string(html.substr(open + 1));
}

}  // namespace modApplication
