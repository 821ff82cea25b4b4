// Mails whose text the text layout once could not lay out in time: one long line of plain
// text, one long <pre> line, and a page of many distinct unknown tag names ("<a00001>x" ...)
// inside 64 <div>. Whole messages (headers and body), as a file handed over or a mail sent.
#pragma once
#include <cstdio>
#include <string>

namespace vt::test {

inline std::string LongMail(const std::string& subject, const std::string& type, const std::string& body) {
  return "From: Sender <sender@example.test>\r\nTo: me@example.test\r\nSubject: " + subject +
         "\r\nMIME-Version: 1.0\r\nContent-Type: " + type + "; charset=us-ascii\r\n\r\n" + body + "\r\n";
}

// A text/plain mail of one line of `bytes` letters.
inline std::string LongLineMail(std::size_t bytes, const std::string& subject = "One long line") {
  return LongMail(subject, "text/plain", std::string(bytes, 'A'));
}

// An HTML mail of one <pre> line of `bytes` letters.
inline std::string PreLineMail(std::size_t bytes, const std::string& subject = "One long pre line") {
  return LongMail(subject, "text/html", "<html><body><pre>" + std::string(bytes, 'A') + "</pre></body></html>");
}

// An HTML mail of 64 <div> around `count` distinct unknown tags.
inline std::string ManyTagNamesMail(long count, const std::string& subject = "Many tag names") {
  std::string body = "<html><body>";
  for (int i = 0; i < 64; ++i) body += "<div>";
  char tag[16];
  for (long i = 1; i <= count; ++i) {
    std::snprintf(tag, sizeof tag, "<a%05ld>x", i % 100000);
    body += tag;
  }
  for (int i = 0; i < 64; ++i) body += "</div>";
  body += "</body></html>";
  return LongMail(subject, "text/html", body);
}

}  // namespace vt::test
