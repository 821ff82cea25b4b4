// Searching text without regard to case: every start position, both cases of the first
// character, offsets, and needles that do not fit; long texts (searched by skipping)
// against a plain search.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "base/text.h"

namespace {

TEST(FindNoCase, Table) {
  struct Case {
    const char* hay;
    const char* needle;
    std::size_t from;
    std::size_t want;
  } cases[] = {
      {"Ping success", "ping SUCCESS", 0, 0},
      {"xx PING failure", "ping failure", 0, 3},
      {"pinG pinG failure", "ping failure", 0, 5},
      {"ab", "abc", 0, std::string::npos},
      {"abcabc", "ABC", 1, 3},
      {"abcabc", "abc", 4, std::string::npos},
      {"abcabc", "c", 6, std::string::npos},
      {"abc", "", 2, 2},
      {"abc", "", 4, std::string::npos},
      {"1-2-3", "-3", 0, 3},
      {"Mailer-Daemon@x", "mailer-daemon", 0, 0},
      {"no match here", "There!", 0, std::string::npos},
      {"\xc3\x84rger \xc3\xa4rger", "\xc3\xa4rger", 0, 7},  // only ASCII letters fold
  };
  for (const auto& c : cases)
    EXPECT_EQ(vt::FindNoCase(c.hay, c.needle, c.from), c.want) << c.hay << " / " << c.needle << " @" << c.from;
  // append, not "+" on the temporary: g++ 12 warns wrongly (array-bounds) about the latter.
  EXPECT_TRUE(vt::ContainsNoCase(std::string(5000, 'x').append("Deleted"), "DELETED"));
}

// The first place at or after from, compared byte by byte with ASCII letters folded.
std::size_t PlainFind(const std::string& hay, const std::string& needle, std::size_t from) {
  auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  auto it = std::search(hay.begin() + static_cast<std::ptrdiff_t>(from), hay.end(), needle.begin(), needle.end(),
                        [&](char a, char b) { return fold(a) == fold(b); });
  return it == hay.end() ? std::string::npos : static_cast<std::size_t>(it - hay.begin());
}

TEST(FindNoCase, LongTextsAgreeWithAPlainSearch) {
  std::string words;
  while (words.size() < 3000) words += "This is the Postfix progra the qmail-send the tHis \xc3\xa4 1-2 ";
  const std::string needles[] = {"This is the Postfix program",
                                 "THIS IS THE QMAIL-SEND PROGRAM",
                                 "aaab",
                                 "deleted",
                                 "\xc3\xa4rger!",
                                 std::string(300, 'a').append(1, 'b'),
                                 "-2-3"};
  const std::string fillers[] = {words, std::string(3000, 'a'), std::string(3000, 'A')};
  for (const std::string& filler : fillers) {
    for (const std::string& needle : needles) {
      // The needle (in its other case too) nowhere, at the start, inside, at the very end.
      std::string upper = needle;
      for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      const std::string texts[] = {filler, needle + filler, filler.substr(0, 1234) + upper + filler, filler + needle,
                                   filler + needle.substr(0, needle.size() - 1)};
      for (const std::string& text : texts)
        for (std::size_t from : {std::size_t{0}, std::size_t{1}, std::size_t{700}, std::size_t{1234}})
          EXPECT_EQ(vt::FindNoCase(text, needle, from), PlainFind(text, needle, from))
              << needle << " in a text of " << text.size() << " @" << from;
    }
  }
}

}  // namespace
