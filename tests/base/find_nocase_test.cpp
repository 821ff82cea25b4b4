// Searching text without regard to case: every start position, both cases of the first
// character, offsets, and needles that do not fit.
#include <gtest/gtest.h>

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
  EXPECT_TRUE(vt::ContainsNoCase(std::string(5000, 'x') + "Deleted", "DELETED"));
}

}  // namespace
