// The raw header walk under the transport and S/MIME code: fields with their continuation
// lines, a stray line without a colon, LF or CRLF line ends, a message without a body.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/mail/transport_mime.h"

namespace mw = vt::mailwire;

namespace {

std::vector<std::string> Fields(const std::string& msg) {
  std::vector<std::string> out;
  for (auto [start, end] : mw::FieldSpans(msg, mw::SplitHeader(msg))) out.push_back(msg.substr(start, end - start));
  return out;
}

}  // namespace

TEST(HeaderFields, SpansCoverTheHeaderBlockFieldByField) {
  const std::string msg =
      "Subject: one\r\n"
      "  two\r\n"
      "\tthree\r\n"
      "stray line\n"
      "To: a@example.org\r\n"
      "\r\n"
      "Body: not a field\r\n";
  EXPECT_EQ(Fields(msg), (std::vector<std::string>{"Subject: one\r\n  two\r\n\tthree\r\n", "stray line\n",
                                                   "To: a@example.org\r\n"}));
  EXPECT_EQ(mw::HeaderValue(msg, "subject"), "one  two\tthree");
  EXPECT_EQ(mw::HeaderValue(msg, "Body"), "");
  EXPECT_EQ(mw::RemoveHeader(msg, "Subject"), "stray line\nTo: a@example.org\r\n\r\nBody: not a field\r\n");

  // No blank line: all header, the last field without a line end.
  EXPECT_EQ(Fields("A: 1\nB: 2\n 3"), (std::vector<std::string>{"A: 1\n", "B: 2\n 3"}));
  EXPECT_EQ(mw::HeaderValue("A: 1\nB: 2\n 3", "B"), "2 3");
  EXPECT_TRUE(Fields("").empty());
  EXPECT_TRUE(Fields("\r\nBody: x\r\n").empty());
}
