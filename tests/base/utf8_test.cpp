// Writing one code point as UTF-8: the bytes at each length's first and last value, and
// every result reads back as valid UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "base/text.h"

namespace {

TEST(AppendUtf8, EachLengthAtItsEdges) {
  struct Case {
    char32_t cp;
    const char* want;
  } cases[] = {
      {U'A', "A"},
      {0x7F, "\x7f"},
      {0x80, "\xc2\x80"},
      {0x7FF, "\xdf\xbf"},
      {0x800, "\xe0\xa0\x80"},
      {0x20AC, "\xe2\x82\xac"},
      {0xFFFD, "\xef\xbf\xbd"},
      {0xFFFF, "\xef\xbf\xbf"},
      {0x10000, "\xf0\x90\x80\x80"},
      {0x1F600, "\xf0\x9f\x98\x80"},
      {0x10FFFF, "\xf4\x8f\xbf\xbf"},
  };
  for (const auto& c : cases) {
    std::string out = "x";
    vt::AppendUtf8(out, c.cp);
    EXPECT_EQ(out, std::string("x") + c.want) << std::hex << static_cast<unsigned>(c.cp);
    EXPECT_TRUE(vt::IsValidUtf8(out)) << std::hex << static_cast<unsigned>(c.cp);
  }
}

}  // namespace
