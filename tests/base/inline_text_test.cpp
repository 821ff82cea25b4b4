#include "base/inline_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

// Texts on both sides of the inline limit keep their bytes through copies, moves and
// assignments between the two forms, an assignment from the text's own bytes included.
TEST(InlineText, KeepsItsBytesInsideAndOnTheHeap) {
  std::vector<std::string> texts = {"",
                                    "k",
                                    std::string(30, 'a'),
                                    std::string(31, 'b'),
                                    std::string(32, 'c'),
                                    std::string(200, 'd'),
                                    std::string("zero\0inside", 11)};
  for (const auto& a : texts) {
    for (const auto& b : texts) {
      vt::InlineText x(a);
      ASSERT_EQ(x.view(), a);
      EXPECT_EQ(x.size(), a.size());
      EXPECT_EQ(x.empty(), a.empty());
      vt::InlineText copy = x;
      vt::InlineText y(b);
      y = x;  // copy over either form
      EXPECT_EQ(y.view(), a);
      vt::InlineText moved = std::move(y);
      EXPECT_EQ(moved.view(), a);
      EXPECT_TRUE(y.empty());  // NOLINT(bugprone-use-after-move): a moved-from text is empty
      vt::InlineText z(b);
      z = std::move(copy);
      EXPECT_EQ(z.view(), a);
      EXPECT_EQ(x.view(), a);
      x = std::string_view(x.view()).substr(a.size() / 2);  // from its own bytes
      EXPECT_EQ(x.view(), std::string_view(a).substr(a.size() / 2));
      const vt::InlineText& same = x;
      x = same;
      EXPECT_EQ(x.str(), a.substr(a.size() / 2));
    }
  }
}
