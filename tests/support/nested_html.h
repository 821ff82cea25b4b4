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

// One article of a newsletter as much mail sends it: tables nested six deep, each with a
// picture link and a text link, and a paragraph with a coloured word.
inline std::string NewsletterArticle() {
  std::string article;
  for (int k = 0; k < 6; ++k)
    article +=
        "<table width=\"100%\" cellpadding=\"4\" cellspacing=\"0\" border=\"0\"><tr><td width=\"30%\" "
        "valign=\"top\"><a href=\"https://example.test/" +
        std::to_string(k) +
        "\"><img src=\"cid:p1\" width=\"100\" height=\"60\"></a></td><td style=\"font-family:Arial;"
        "font-size:14px;color:#333333\">Level " +
        std::to_string(k) + " <b>headline</b> text text text <a href=\"https://example.test/a\">read more</a><br>";
  article += "<p>Some paragraph of content with a <span style='color:#ff0000'>coloured</span> word and a link.</p>";
  for (int k = 0; k < 6; ++k) article += "</td></tr></table>";
  return article;
}

// One paragraph of a long report as much mail sends it inside a 600-pixel table: about 2 KB
// of words, a bold word and a link.
inline std::string ReportParagraph() {
  std::string words;
  for (int k = 0; k < 40; ++k) words += "Some words of a long report line that goes on and on ";
  return "<p><b>headline</b> " + words + "<a href=\"https://example.test/a\">read more</a></p>";
}

}  // namespace vt::test
