// Writing one code point as UTF-8: the bytes at each length's first and last value, and
// every result reads back as valid UTF-8. Reading text of no known charset: UTF-8 but for a
// few bytes stays UTF-8, anything else not UTF-8 is Windows-1252.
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

TEST(DecodeText, Utf8ButForAFewBytesStaysUtf8) {
  const std::string bad = "\xEF\xBF\xBD";  // U+FFFD
  struct Case {
    const char* what;
    std::string bytes, want;
  } cases[] = {
      {"valid UTF-8 as it is",
       "Gr\xC3\xBC\xC3\x9F"
       "e \xE2\x82\xAC",
       "Gr\xC3\xBC\xC3\x9F"
       "e \xE2\x82\xAC"},
      {"one stray byte in Cyrillic", "\xD0\x9F\xD1\x80\xD0\xBE\xD1\x84\xFF!",
       "\xD0\x9F\xD1\x80\xD0\xBE\xD1\x84" + bad + "!"},
      {"a character cut at the end", "\xD0\x9F\xD1\x80\xD0\xBE\xD1", "\xD0\x9F\xD1\x80\xD0\xBE" + bad},
      // Unicode's maximal subparts, one U+FFFD each, as common decoders count them: a cut
      // three-byte character is one, a lead byte its next byte cannot follow is one and that
      // byte another, each byte of a surrogate is one.
      {"maximal subparts",
       "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xE2\x82 \xD0\xB8 \xF0\x80 ok \xED\xA0\x80 \xD1\x8F",
       "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 " + bad + " \xD0\xB8 " + bad + bad + " ok " + bad + bad + bad +
           " \xD1\x8F"},
      {"Windows-1252 throughout", "M\xFCller \x80 5", "M\xC3\xBCller \xE2\x82\xAC 5"},
      // "ß…" in Windows-1252 bytes happens to be a UTF-8 character: one such pair beside a
      // byte that is no UTF-8 is no evidence.
      {"as many UTF-8 characters as stray bytes: Windows-1252", "Gr\xFC\xDF\x85", "Gr\xC3\xBC\xC3\x9F\xE2\x80\xA6"},
      {"a lone stray byte", "\xB4!", "\xC2\xB4!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(vt::DecodeText(c.bytes), c.want);
    EXPECT_EQ(vt::DecodeText(std::string(c.bytes)), c.want);
    EXPECT_EQ(vt::DecodeStoredText(c.bytes), c.want);
  }
  // A text handed over that is UTF-8 already comes back without a copy.
  std::string text(1000, 'a');
  const char* bytes = text.data();
  EXPECT_EQ(vt::DecodeText(std::move(text)).data(), bytes);
}

}  // namespace
