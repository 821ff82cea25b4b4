// The structure bound on HTML from outside: pages within the limits pass as they are, written
// loosely or not (paragraphs, items, rows and cells closed by the next one count once); each
// limit keeps its last level and leaves out the next with its text kept; a page over the tag
// or byte limit comes back as its text.
#include "base/html_bound.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

std::string Nested(const std::string& open, const std::string& close, int depth, const std::string& inner = "Q") {
  return Repeat(open, depth) + inner + Repeat(close, depth);
}

TEST(HtmlBound, PagesWithinTheLimitsPassAsTheyAre) {
  const std::string newsletter = "<html><head><style>td>p{color:red}</style></head><body bgcolor=FFFFFF>" +
                                 Nested("<table width=\"100%\"><tr><td align=center>", "</td></tr></table>", 8,
                                        "<p>a < b<p>c<ul><li>one<li>two</ul><div title='x>y'>d</div>") +
                                 "<!-- <table> -->";
  const std::string pages[] = {
      newsletter,
      // Closed by the next one, never written closed: each counts once.
      Repeat("<p>para", 500) + Repeat("<li>item", 500) + "<table>" + Repeat("<tr><td>a<td>b", 2000) + "</table>",
      Nested("<div>", "</div>", 64),
      Nested("<ul><li>", "</li></ul>", 16),
      Nested("<blockquote>", "</blockquote>", 40),
      "<table>" + Repeat("<tr>" + Repeat("<td>c</td>", 64) + "</tr>", 64) + "</table>",
  };
  for (const std::string& page : pages) {
    const vt::BoundedHtml b = vt::BoundHtml(page);
    std::string want = page;
    // A '<' that begins no tag is text.
    for (std::size_t at = want.find("a < b"); at != std::string::npos; at = want.find("a < b", at))
      want.replace(at, 5, "a &lt; b");
    EXPECT_TRUE(b.html == want) << page.substr(0, 80);
    EXPECT_EQ(b.tagsLeftOut, 0u) << page.substr(0, 80);
    EXPECT_FALSE(b.asText);
  }
}

TEST(HtmlBound, EachLimitLeavesOutTheNextLevelAndKeepsItsText) {
  struct Case {
    std::string page, want;
    std::size_t leftOut;
  } cases[] = {
      {Nested("<table><tr><td>", "</td></tr></table>", 9), Nested("<table><tr><td>", "</td></tr></table>", 8, " Q  "),
       3},
      {Nested("<span>", "</span>", 66), Nested("<span>", "</span>", 64), 2},
      {Nested("<div>", "</div>", 65, "Q"), Nested("<div>", "</div>", 64, "<br>Q"), 1},
      {Nested("<ol>", "</ol>", 17), Nested("<ol>", "</ol>", 16, "<br>Q"), 1},
      // Cells past 64 in a row, rows past 4,096 cells, join the cell before.
      {"<table><tr>" + Repeat("<td>c", 65) + "</table>", "<table><tr>" + Repeat("<td>c", 64) + " c</table>", 1},
      {"<table>" + Repeat("<tr><td>a<td>b", 2049) + "</table>",
       "<table>" + Repeat("<tr><td>a<td>b", 2048) + " a b</table>", 3},
      // A cell or row without a table gets one from the reader: it counts.
      {Repeat("<div>", 62) + "<td>Q", Repeat("<div>", 62) + " Q", 1},
  };
  for (const Case& c : cases) {
    const vt::BoundedHtml b = vt::BoundHtml(c.page);
    EXPECT_TRUE(b.html == c.want) << c.page.substr(0, 80) << "\n... " << b.html.substr(b.html.size() - 80);
    EXPECT_EQ(b.tagsLeftOut, c.leftOut) << c.page.substr(0, 80);
  }
  // Thousands of levels come down to the limit, and the text stays.
  for (int depth : {1000, 3000}) {
    const vt::BoundedHtml b = vt::BoundHtml(Nested("<table><tr><td>", "</td></tr></table>", depth, "deepest"));
    EXPECT_TRUE(b.html == Nested("<table><tr><td>", "</td></tr></table>", 8,
                                 std::string(static_cast<std::size_t>(depth - 8), ' ') + "deepest" +
                                     std::string(static_cast<std::size_t>(2 * (depth - 8)), ' ')));
    EXPECT_EQ(b.tagsLeftOut, static_cast<std::size_t>(3 * (depth - 8)));
    EXPECT_EQ(vt::BoundHtml(b.html).html, b.html) << "within the limits";
  }
}

TEST(HtmlBound, PagesOverTheTagOrByteLimitAreShownAsText) {
  const std::string tags = "<div><p>First &amp; one</p>" + Repeat("<b>x</b>", 50001) + "</div><script>no()</script>";
  const vt::BoundedHtml b = vt::BoundHtml(tags);
  ASSERT_TRUE(b.asText);
  EXPECT_EQ(b.html.rfind("<html><body><p style=\"white-space: pre-wrap\">First &amp; one\nxx", 0), 0u)
      << b.html.substr(0, 80);
  EXPECT_EQ(b.html.find("no()"), std::string::npos);
  const vt::BoundedHtml big = vt::BoundHtml(std::string(vt::kMaxHtmlBytes + 1, 'a'));
  EXPECT_TRUE(big.asText);
  EXPECT_FALSE(vt::BoundHtml(std::string(vt::kMaxHtmlBytes, 'a')).asText);
}

}  // namespace
