#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/reply_text.h"

using namespace modApplication;

TEST(ReplySubjects, PrefixUnlessAlreadyThere) {
  struct {
    const char* in;
    const char* reply;
    const char* forward;
  } const cases[] = {
      {"RE: x", "RE: x", "Fw: RE: x"},     {"Re:", "Re:", "Fw: Re:"},           {"re: x", "re: x", "Fw: re: x"},
      {"rE: x", "Re: rE: x", "Fw: rE: x"}, {"Reply", "Re: Reply", "Fw: Reply"}, {"", "Re: ", "Fw: "},
      {"Fwd: x", "Re: Fwd: x", "Fwd: x"},  {"FW: x", "Re: FW: x", "FW: x"},     {"fWd: x", "Re: fWd: x", "Fw: fWd: x"},
      {"FWD:", "Re: FWD:", "FWD:"},        {"Fw", "Re: Fw", "Fw: Fw"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MakeReplySubject(c.in), c.reply) << c.in;
    EXPECT_EQ(MakeForwardSubject(c.in), c.forward) << c.in;
  }
}

TEST(QuoteTextTest, LinesOfAtMostEightyCharacters) {
  // 79 characters with spaces: one line.
  std::string s79;
  while (s79.size() < 79) s79 += s79.size() % 10 == 9 ? ' ' : 'a';
  ASSERT_EQ(s79.size(), 79u);
  EXPECT_EQ(QuoteText(s79), "\r\n> " + s79);

  // 100 characters, the only space at position 60: cut there, the space dropped.
  // append, not "+" on the temporary: g++ 12 warns wrongly (array-bounds) about the latter.
  std::string s100 = std::string(59, 'b').append(1, ' ').append(40, 'c');
  EXPECT_EQ(QuoteText(s100), "\r\n> " + std::string(59, 'b') + "\r\n> " + std::string(40, 'c'));

  // 200 characters without spaces: 80, 80 and 40.
  std::string s200 = std::string(80, 'x') + std::string(80, 'y') + std::string(40, 'z');
  EXPECT_EQ(QuoteText(s200),
            "\r\n> " + std::string(80, 'x') + "\r\n> " + std::string(80, 'y') + "\r\n> " + std::string(40, 'z'));

  // Line breaks: LF alone, CR LF, and an empty line.
  EXPECT_EQ(QuoteText("one\ntwo\n\nfour"), "\r\n> one\r\n> two\r\n> \r\n> four");
  EXPECT_EQ(QuoteText("one\r\ntwo\r\n"), "\r\n> one\r\n> two");
  EXPECT_EQ(QuoteText(""), "");

  // Characters, not bytes, are counted: 79 two-byte letters are one line.
  std::string wide;
  for (int i = 0; i < 79; ++i) wide += "\xC3\xA9";
  EXPECT_EQ(QuoteText(wide), "\r\n> " + wide);
  std::string wide81 = wide + "\xC3\xA9\xC3\xA9";
  std::string first80 = wide + "\xC3\xA9";
  EXPECT_EQ(QuoteText(wide81), "\r\n> " + first80 + "\r\n> \xC3\xA9");
}

TEST(QuoteTextTest, RestLimitedTo32000AfterEachCut) {
  std::string text = std::string(10, 'a') + "\n" + std::string(40000, 'b');
  std::string q = QuoteText(text);
  std::size_t quoted = 0;
  for (char c : q)
    if (c == 'b') ++quoted;
  EXPECT_EQ(quoted, 32000u);
}

TEST(HtmlColour, DigitPairsReversed) {
  EXPECT_EQ(GetHTMLColor(255), "FF0000");
  EXPECT_EQ(GetHTMLColor(0), "000000");
  EXPECT_EQ(GetHTMLColor(16711680), "0000FF");
  EXPECT_EQ(GetHTMLColor(0x00336699), "996633");
}

TEST(Brackets, AngleBecomeSquare) {
  EXPECT_EQ(BracketText("Ann <ann@x.org>"), "Ann [ann@x.org]");
  EXPECT_EQ(BracketText("plain"), "plain");
}
