// A mail whose HTML body nests tables inside table cells (<table><tr><td>) depth levels deep,
// the deepest cell holding kNestedMarker: a few kilobytes that a text document, laid out as
// written, spends minutes on (a thousand levels) or runs out of stack on (three thousand).
#pragma once
#include <string>

namespace vt::test {

inline constexpr const char* kNestedMarker = "The deepest cell";

inline std::string NestedTablesMail(int depth, const std::string& subject, const std::string& to = "b@y.test") {
  std::string html = "<html><body>";
  for (int i = 0; i < depth; ++i) html += "<table><tr><td>";
  html += kNestedMarker;
  for (int i = 0; i < depth; ++i) html += "</td></tr></table>";
  html += "</body></html>";
  return "From: Nester <n@x.test>\r\nTo: " + to + "\r\nSubject: " + subject +
         "\r\nDate: Mon, 14 Dec 2026 09:30:00 +0000\r\nMessage-ID: <nested-" + std::to_string(depth) +
         "@x.test>\r\nMIME-Version: 1.0\r\nContent-Type: text/html; charset=us-ascii\r\n\r\n" + html + "\r\n";
}

}  // namespace vt::test
