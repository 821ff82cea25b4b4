// The user's text compared with case ignored in every script: the folding itself, pairs of
// texts in both cases, positions in the text searched, broken bytes, and texts long enough
// to be folded in several slices.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/case_fold.h"
#include "base/text.h"

namespace {

constexpr std::size_t npos = std::string::npos;

TEST(CaseFold, FoldsEveryLetterThatHasCase) {
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"\xC3\x96sterreich \xC3\x85land SCH\xC3\x96NE", "\xC3\xB6sterreich \xC3\xA5land sch\xC3\xB6ne"},  // Ö Å Ö
      {"\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},                                                        // Été
      {"\xCE\xA3\xCF\x83\xCF\x82", "\xCF\x83\xCF\x83\xCF\x83"},                                          // Σσς
      {"\xD0\x9C\xD0\x9E\xD0\xA1\xD0\x9A\xD0\x92\xD0\x90",
       "\xD0\xBC\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0"},  // МОСКВА
      {"Stra\xC3\x9F"
       "e STRASSE \xE1\xBA\x9E",
       "strasse strasse ss"},                     // ß ẞ
      {"\xE2\x84\xAA\xE2\x84\xAB", "k\xC3\xA5"},  // Kelvin and Ångström signs
      {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},   // Deseret, four bytes
      {"\xE4\xB8\xAD\xE6\x96\x87 \xE2\x82\xAC 123", "\xE4\xB8\xAD\xE6\x96\x87 \xE2\x82\xAC 123"},  // no case
      {"AB\xC3"
       "C\x80\xFF\xED\xA0\x80Z",
       "ab\xC3"
       "c\x80\xFF\xED\xA0\x80z"},  // broken bytes stay as they are
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ@[`{", "abcdefghijklmnopqrstuvwxyz@[`{"},
  };
  for (const auto& c : cases) EXPECT_EQ(vt::CaseFolded(c.text), c.want) << c.text;
}

TEST(CaseFold, FindsPairsInEitherCase) {
  struct Case {
    const char* hay;
    const char* needle;
    std::size_t want;
  } cases[] = {
      {"Reise nach \xC3\x96sterreich", "\xC3\xB6sterreich", 11},  // österreich / Österreich
      {"\xC3\x85land trip", "\xC3\xA5land", 0},                   // åland / Åland
      {"eine sch\xC3\xB6ne Zeit", "SCH\xC3\x96NE", 5},            // SCHÖNE / schöne
      {"caf\xC3\xA9 \xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9", 6},  // été / ÉTÉ
      {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xE1\xBD\x81\xCE\xB4\xE1\xBD\xB8\xCF\x82", npos},  // accents still count
      {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82", 0},             // ΟΔΟΣ / οδος
      {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", "\xD0\xbf\xD0\xa0\xD0\x98", 0},     // Привет / пРИ
      {"gro\xC3\x9F"
       "e Stra\xC3\x9F"
       "e",
       "STRASSE", 7},           // the match begins at the "S" of the text
      {"Ma\xC3\x9F", "ss", 2},  // inside the folding of one character
      {"Stra\xC3\x9F"
       "e STRASSE",
       "strasse", 0},  // the first of two, one written with "ß"
      {"\xC3\xA4\xC3\x9F"
       "abc \xC3\xA4 ABC",
       "abc", 4},  // next to a "ß" the needle does not need
      {"x \xE2\x84\xAA"
       "elvin",
       "kelvin", 2},                           // an ASCII needle in a text that is not
      {"plain ascii text", "\xC3\xA4", npos},  // a needle that is not in an ASCII text
      {"plain ASCII text", "ascii", 6},
      {"anything", "", 0},
      {"", "a", npos},
      {"\xC3\xA4\xC3", "\xC3\x84\xC3", 0},  // a text that ends inside a character
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vt::FindCaseFolded(c.hay, c.needle), c.want) << c.hay << " / " << c.needle;
    EXPECT_EQ(vt::ContainsCaseFolded(c.hay, c.needle), c.want != npos) << c.hay << " / " << c.needle;
  }
}

// The first match in the whole text's folding, as the character of the text where it begins.
std::size_t PlainFind(const std::string& hay, const std::string& needle) {
  const std::size_t at = vt::CaseFolded(hay).find(vt::CaseFolded(needle));
  if (at == npos) return npos;
  std::size_t i = 0, reached = 0;
  while (i < hay.size()) {
    std::size_t length = 1;
    while (i + length < hay.size() && (static_cast<unsigned char>(hay[i + length]) & 0xC0) == 0x80) ++length;
    reached += vt::CaseFolded(hay.substr(i, length)).size();
    if (reached > at) break;
    i += length;
  }
  return i;
}

TEST(CaseFold, RandomTextsAgreeWithFoldingTheWholeText) {
  // Characters that fold to ASCII letters (ß, ẞ, ſ, the Kelvin sign, the ligatures fi, ff,
  // ffi and st; ŉ, İ, ẚ and ǰ, whose foldings hold ASCII letters beside other characters)
  // among ASCII, other letters and broken bytes, searched for ASCII and other needles.
  const std::vector<std::string> pieces = {"a",
                                           "S",
                                           "ss",
                                           "\xC3\x9F",
                                           "\xE1\xBA\x9E",
                                           "\xC5\xBF",
                                           "\xE2\x84\xAA",
                                           "k",
                                           "\xEF\xAC\x81",
                                           "fi",
                                           "\xC3\xA9",
                                           "\xC3\x89",
                                           "x",
                                           " ",
                                           "\xC3\xA4",
                                           "\xEF\xAC\x80",
                                           "\xEF\xAC\x83",
                                           "\xEF\xAC\x86",
                                           "\xC5\x89",
                                           "n",
                                           "\xC4\xB0",
                                           "i",
                                           "\xE1\xBA\x9A",
                                           "\xC7\xB0",
                                           "j",
                                           "\x9F",
                                           "\xC3"};
  const std::vector<std::string> needles = {"ss",
                                            "s",
                                            "SK",
                                            "fi",
                                            "k",
                                            "\xC3\x9F"
                                            "a",
                                            "a ss",
                                            "\xC3\xA9"
                                            "x",
                                            "xs",
                                            "ssss",
                                            "ffi",
                                            "fst",
                                            "n",
                                            "an",
                                            "ni",
                                            "ia",
                                            "ja",
                                            "aj",
                                            "sa"};
  std::mt19937 random(64);
  for (int i = 0; i < 4000; ++i) {
    std::string hay;
    // Some texts long enough to be read sixteen bytes at a time, past several such blocks.
    for (uint32_t k = random() % (i % 4 == 0 ? 60 : 14); k > 0; --k) hay += pieces[random() % pieces.size()];
    for (const std::string& needle : needles) {
      const std::size_t want = PlainFind(hay, needle);
      ASSERT_EQ(vt::FindCaseFolded(hay, needle), want) << hay << " / " << needle;
      ASSERT_EQ(vt::ContainsCaseFolded(hay, needle), want != npos) << hay << " / " << needle;
      // Looked for only through the characters the text is known to hold.
      ASSERT_EQ(vt::ContainsCaseFolded(hay, needle, vt::AsciiFoldMarks(hay)), want != npos) << hay << " / " << needle;
      ASSERT_EQ(vt::CaseFoldedText(hay).Find(needle), want) << hay << " / " << needle;
    }
  }
}

TEST(CaseFold, LongTextsAreSearchedAcrossTheirSlices) {
  // Texts of several folding slices (64 kB), with a character of two bytes on every line;
  // the needle at the start, across each place where a slice may end, and at the end.
  std::string text;
  while (text.size() < 300000)
    text +=
        "Gr\xC3\xBC\xC3\x9F"
        "e aus der Stadt, ";
  const std::string needle = "\xC3\x96STERREICH-\xC3\x85LAND";
  const std::string written = "\xC3\xB6sterreich-\xC3\xA5land";
  for (std::size_t at : {std::size_t{0}, std::size_t{65530}, std::size_t{65535}, std::size_t{131070},
                         std::size_t{200001}, text.size()}) {
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    const std::string hay = text.substr(0, at) + written + text.substr(at);
    EXPECT_EQ(vt::FindCaseFolded(hay, needle), at) << at;
    EXPECT_TRUE(vt::ContainsCaseFolded(hay, needle)) << at;
  }
  EXPECT_FALSE(vt::ContainsCaseFolded(text, needle));
  EXPECT_EQ(vt::FindCaseFolded(text, "SS"), 4u);  // the first "\xC3\x9F"
}

}  // namespace
