// The spam keyword test against the look-alike spellings of a keyword.
#include <gtest/gtest.h>

#include "core/prefs.h"
#include "pipeline/screening.h"

namespace vt::test {
namespace {

TEST(SpamKeywords, DisguisedSpellingsAreFound) {
  ResetPrefsGlobals();
  gSpamKeywords = "casino, viagra";
  SpamKeywordsLoad();
  struct Case {
    const char* text;
    bool found;
  } cases[] = {
      {"Visit our CASINO", true}, {"CAS1NO tonight", true}, {"the caslno", true},
      {"c a s i n o", true},      {"c.a.s.i.n.o", true},    {"big cassino night", true},
      {"v1agra", true},           {"a casual note", false}, {"", false},
  };
  for (const auto& c : cases) {
    gSpamKeywordHits.clear();
    EXPECT_EQ(modSpamTools::SpamKeywordsCheck(c.text) > 0, c.found) << c.text;
  }
  // Each keyword found in one text is listed once, in list order.
  gSpamKeywordHits.clear();
  modSpamTools::SpamKeywordsCheck("viagra and casino");
  EXPECT_EQ(gSpamKeywordHits, ", casino, viagra");
}

}  // namespace
}  // namespace vt::test
