// The structure bound on HTML from outside: pages within the limits pass as they are, written
// loosely or not (paragraphs, items, rows and cells closed by the next one count once); each
// limit keeps its last level and leaves out the next with its text kept; a page over the tag
// or byte limit comes back as its text.
#include "base/html_bound.h"

#include <gtest/gtest.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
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
                                 Nested("<table width=\"100%\"><tr><td width=1></td><td align=center>",
                                        "</td></tr></table>", 8,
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
      // A table past the limit on tables is given as blocks, a cell each.
      {Nested("<table><tr><td>a<td>", "</td></tr></table>", 9),
       Nested("<table><tr><td>a<td>", "</td></tr></table>", 8, "<div><div>a</div><div>Q</div></div>"), 1},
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
  // Thousands of levels come down to the limit (or less, for the layout's work on the text
  // left in the deepest table): the tables past it are given as blocks down to the limit on
  // elements, and past that left out; the text stays.
  for (int depth : {1000, 3000}) {
    const std::string page = Nested("<table><tr><td>z<td>", "</td></tr></table>", depth, "deepest");
    const vt::BoundedHtml b = vt::BoundHtml(page);
    const int kept = b.tableDepth;
    const std::string tables = Repeat("<table><tr><td>z<td>", kept);
    EXPECT_EQ(b.html.substr(0, tables.size()), tables);
    const std::size_t blocks = (vt::kMaxHtmlDepth - 3 * static_cast<std::size_t>(kept)) / 2;
    EXPECT_EQ(b.html.find(Repeat("<div><div>z</div><div>", static_cast<int>(blocks))), tables.size())
        << b.html.substr(0, 2000);
    EXPECT_NE(b.html.find("> z  z "), std::string::npos);
    EXPECT_EQ(std::count(b.html.begin(), b.html.end(), 'z'), depth);
    EXPECT_NE(b.html.find("deepest"), std::string::npos);
    EXPECT_EQ(vt::BoundHtml(b.html).html, b.html) << "within the limits";
    // One cell each: wrappers, given as blocks down to the element limit.
    const vt::BoundedHtml w = vt::BoundHtml(Nested("<table><tr><td>", "</td></tr></table>", depth, "deepest"));
    EXPECT_NE(w.html.find("deepest"), std::string::npos);
    EXPECT_EQ(vt::BoundHtml(w.html).html, w.html) << "within the limits";
  }
}

std::size_t Count(const std::string& s, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

// Newsletters nest one-cell tables around their content for a width, an alignment or a
// background: inside another table they come out as blocks that keep the background and the
// alignment and cost the layout no level of tables; tables of several cells, and one-cell
// tables that hold no table (buttons), stay tables.
TEST(HtmlBound, WrapperTablesInsideTablesBecomeBlocks) {
  std::string chain, want;
  for (int i = 0; i < 20; ++i) {
    const std::string open =
        "<table bgcolor=\"#eeeeee\" width=600 align=center><tr><td align=center style='color:red'>";
    chain += open + "L" + std::to_string(i);
    want += (i == 0 || i == 19
                 ? open
                 : "<div style=\"background-color:#eeeeee;\"><div align=\"center\" style=\"color:red\">") +
            "L" + std::to_string(i);
  }
  for (int i = 0; i < 20; ++i) {
    chain += "</td></tr></table>";
    want += i == 0 || i == 19 ? "</td></tr></table>" : "</div></div>";
  }
  const std::string button = "<table><tr><td bgcolor=\"#0066cc\"><a href=\"x\">Read</a></td></tr></table>";
  const std::string columns = "<table><tr><td>left" + button + "</td><td>right" + button + "</td></tr></table>";
  struct Case {
    std::string page, want;  // want empty: check only the counts
    std::size_t tables;      // tables left
  } cases[] = {
      {chain, want, 2},
      // Loosely written: cells and rows closed by the table's end, or never.
      // (Outside every table a wrapper without a width is a block too.)
      {Nested("<table><tr><td>", "</table>", 20), "", 1},
      {Repeat("<table><tr><td>", 20) + "Q", "", 1},
      // A real table (two columns, a button in each) inside wrappers 20 deep is kept as it is.
      {Nested("<table width=600><tr><td>", "</td></tr></table>", 20, columns), "", 4},
      // Twenty levels of two-column tables: the table limit still holds.
      {Nested("<table><tr><td>a</td><td>", "</td></tr></table>", 20), "", 8},
  };
  for (const Case& c : cases) {
    const vt::BoundedHtml b = vt::BoundHtml(c.page);
    if (!c.want.empty()) {
      EXPECT_TRUE(b.html == c.want) << b.html;
    }
    EXPECT_EQ(Count(b.html, "<table"), c.tables) << b.html;
    if (c.page.find("</") != std::string::npos) {
      EXPECT_EQ(Count(b.html, "<div"), Count(b.html, "</div>")) << b.html;
    }
    for (char letter : {'Q', 'L'})
      EXPECT_EQ(Count(b.html, std::string(1, letter)), Count(c.page, std::string(1, letter)));
    EXPECT_EQ(Count(b.html, "Read"), Count(c.page, "Read"));
    EXPECT_EQ(vt::BoundHtml(b.html).html, b.html) << "within the limits";
  }
}

// The reader honours a table's width only outside every table, and lets a cell's content
// take no alignment from around its table, as a block does: outside tables a wrapper stays a
// table only for a width in pixels, and a cell given as a block is aligned to the left when
// it would take an alignment from around it.
TEST(HtmlBound, WrappersKeepTheirWidthAndTheAlignmentOfTheirCells) {
  const std::string button = "<table><tr><td>Go</td></tr></table>";
  struct Case {
    std::string page, want;
  } cases[] = {
      // A full-width background around a 600-pixel table, centred.
      {"<table width=\"100%\" bgcolor=\"#f2f2f2\"><tr><td align=\"center\"><table width=\"600\" "
       "bgcolor=\"#ffffff\"><tr><td>Hi" +
           button + "</td></tr></table></td></tr></table>",
       "<div style=\"background-color:#f2f2f2;\"><div align=\"center\"><table width=\"600\" "
       "bgcolor=\"#ffffff\"><tr><td>Hi" +
           button + "</td></tr></table></div></div>"},
      {"<table width=\"600px\"><tr><td><table width=\"100%\"><tr><td>a</td><td>b</td></tr></table></td></tr></table>",
       "<table width=\"600px\"><tr><td><table width=\"100%\"><tr><td>a</td><td>b</td></tr></table></td></tr></table>"},
      // A wrapper's cell without an alignment inside a centred one: the button stays left.
      {"<table><tr><td align=\"center\"><table><tr><td>" + button + "Hi</td></tr></table></td></tr></table>",
       "<div><div align=\"center\"><div><div align=\"left\">" + button + "Hi</div></div></div></div>"},
      {"<center><table><tr><td>" + button + "<p>Hi</td></tr></table></center>",
       "<center><div><div align=\"left\">" + button + "<p>Hi</p></div></div></center>"},
      // Nothing to undo: no alignment around it.
      {"<div><table><tr><td>" + button + "Hi</td></tr></table></div>",
       "<div><div><div>" + button + "Hi</div></div></div>"},
  };
  for (const Case& c : cases) {
    const vt::BoundedHtml b = vt::BoundHtml(c.page);
    EXPECT_TRUE(b.html == c.want) << c.page << "\n" << b.html;
    EXPECT_EQ(vt::BoundHtml(b.html).html, b.html) << "within the limits";
  }
}

// The deepest tables inside tables of a page.
int TableDepth(const std::string& html) {
  int depth = 0, deepest = 0;
  for (std::size_t at = html.find("table"); at != std::string::npos; at = html.find("table", at + 1)) {
    if (at > 0 && html[at - 1] == '<') deepest = std::max(deepest, ++depth);
    if (at > 1 && html[at - 1] == '/' && html[at - 2] == '<') --depth;
  }
  return deepest;
}

// A newsletter of tables nested 20 deep (wrappers for width and background, two columns, a
// button table in each): every table that holds content stays a table, within the limit.
TEST(HtmlBound, ANewsletterTwentyDeepKeepsItsColumnsAndButtons) {
  std::ifstream in(VELTRANE_SOURCE_DIR "/tests/data/html/newsletter-20-deep.html", std::ios::binary);
  const std::string page{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_EQ(TableDepth(page), 20);
  const vt::BoundedHtml b = vt::BoundHtml(page);
  EXPECT_EQ(b.tagsLeftOut, 0u);
  EXPECT_LE(TableDepth(b.html), vt::kMaxHtmlTableDepth);
  EXPECT_EQ(Count(b.html, "<td width=\"50%\" valign=\"top\">"), 2u) << "two columns";
  for (const char* button : {"#1a73e8", "#d93025", "#2e7d32\" align=\"center\"><a"})
    EXPECT_EQ(Count(b.html, "<td bgcolor=\"" + std::string(button)), 1u) << button;
  for (const char* text : {"The Trail Letter", "Hello hiker", "Twelve trails", "SPRING20", "Read the guide",
                           "Get the code", "See all events", "Unsubscribe"})
    EXPECT_EQ(Count(b.html, text), Count(page, text)) << text;
  // The 600-pixel body keeps its width (a table outside every table) and sits centred on the
  // grey of the wrappers around it, given as blocks.
  EXPECT_EQ(b.html.find("<table"), b.html.find("<table width=\"600\"")) << b.html;
  const std::size_t body = b.html.find("<table width=\"600\"");
  const std::size_t centred = b.html.rfind("<div align=\"center\">", body);
  ASSERT_NE(centred, std::string::npos) << b.html;
  EXPECT_EQ(b.html.find_first_not_of(" \n", centred + 20), body) << b.html;
}

std::string ReadData(const std::string& name) {
  std::ifstream in(VELTRANE_SOURCE_DIR "/tests/data/html/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A newsletter of 80 product cards in two columns (four levels of tables in a 600-pixel
// body, a button table of white text on red in each card) keeps every table; twice
// as many cards make a table over the bound on one step of the layout, and the tables cut
// then keep their colours: every button's white text stays on its red.
TEST(HtmlBound, ANewsletterOfEightyCardsIsKeptAndACutKeepsItsButtonsReadable) {
  const std::string page = ReadData("newsletter-80-cards.html");
  ASSERT_EQ(Count(page, "Buy now"), 80u);
  const vt::BoundedHtml b = vt::BoundHtml(page);
  EXPECT_EQ(b.tagsLeftOut, 0u);
  EXPECT_EQ(b.tableDepth, vt::kMaxHtmlTableDepth);
  // (Only the full-width wrapper around the 600-pixel body is given as a block.)
  EXPECT_EQ(Count(b.html, "<table"), Count(page, "<table") - 1);
  EXPECT_EQ(Count(b.html, "<td bgcolor=\"#e4002b\""), 80u);
  const std::size_t first = page.find("<!-- row -->"), last = page.rfind("<!-- /row -->");
  const std::string twice = page.substr(0, last) + page.substr(first);
  ASSERT_EQ(Count(twice, "Buy now"), 160u);
  const vt::BoundedHtml cut = vt::BoundHtml(twice);
  EXPECT_GT(cut.tagsLeftOut, 0u);
  EXPECT_LT(cut.tableDepth, 4);
  EXPECT_LE(cut.tableLayoutCost, vt::kMaxHtmlTableLayoutCost);
  EXPECT_EQ(Count(cut.html, "bgcolor=\"#e4002b\"") + Count(cut.html, "background-color:#e4002b;"), 160u);
  EXPECT_EQ(Count(cut.html, "Buy now"), 160u);
  for (std::size_t at = cut.html.find("Buy now"); at != std::string::npos; at = cut.html.find("Buy now", at + 1)) {
    const std::size_t red = std::max(cut.html.rfind("bgcolor=\"#e4002b\"", at) + 1,
                                     cut.html.rfind("background-color:#e4002b;", at) + 1);
    ASSERT_GT(red, 0u);
    EXPECT_EQ(cut.html.find("Buy now", red), at) << "each button on its own red";
  }
}

// Where a table is past the limit on tables, its table and cells are given as blocks with
// their backgrounds (colour, picture, style) and alignment, so that no text loses the colour
// it was written on.
TEST(HtmlBound, ATableCutKeepsItsBackgroundsAndColours) {
  const std::string around = Repeat("<table><tr><td>a</td><td>", 8);
  const std::string closing = Repeat("</td></tr></table>", 8);
  struct Case {
    std::string table, want;
  } cases[] = {
      {"<table><tr><td bgcolor=\"#e4002b\" align=center><a style=\"color:#ffffff\">Buy now</a></td></tr></table>",
       "<div><div align=\"center\" style=\"background-color:#e4002b;\"><a style=\"color:#ffffff\">Buy "
       "now</a></div></div>"},
      {"<table bgcolor=1b3a4b><tr><td><font color=white>Sale</font></td></tr></table>",
       "<div style=\"background-color:#1b3a4b;\"><div><font color=white>Sale</font></div></div>"},
      {"<table><tr><td style=\"background:#000;color:#fff\">Dark</td><td background=\"pic.png\">Pic</td></tr></table>",
       "<div><div style=\"background:#000;color:#fff\">Dark</div><div "
       "style=\"background-image:url(pic.png);\">Pic</div></div>"},
      // A picture's address that would end the style is left out.
      {"<table><tr><td background=\"a);color:red\">Q</td></tr></table>", "<div><div>Q</div></div>"},
  };
  for (const Case& c : cases) {
    const vt::BoundedHtml b = vt::BoundHtml(around + c.table + closing);
    EXPECT_EQ(b.tableDepth, vt::kMaxHtmlTableDepth);
    EXPECT_EQ(b.html, around + c.want + closing);
    EXPECT_EQ(b.tagsLeftOut, 1u);
    EXPECT_EQ(vt::BoundHtml(b.html).html, b.html) << "within the limits";
  }
}

double ThreadMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Every pass of the bound is linear in the page: a page of as many distinct element names as
// tags, left out past the limit on elements (and then shown as its text, for its tags), costs
// four times as much at four times the size, not sixteen (this thread's CPU time, the least
// of three runs).
TEST(HtmlBound, ThePageOfDistinctNamesTakesLinearTime) {
  auto page = [](int names) {
    std::string p = Repeat("<div>", 64);
    char tag[16];
    for (int i = 1; i <= names; ++i) {
      std::snprintf(tag, sizeof tag, "<a%05d>x", i);
      p += tag;
    }
    return p;
  };
  double ms[2];
  const int sizes[2] = {24975, 99900};
  for (int k = 0; k < 2; ++k) {
    const std::string p = page(sizes[k]);
    ms[k] = 1e9;
    for (int run = 0; run < 3; ++run) {
      const double start = ThreadMs();
      const vt::BoundedHtml b = vt::BoundHtml(p);
      ms[k] = std::min(ms[k], ThreadMs() - start);
      EXPECT_TRUE(b.asText) << "over the reader's tags";
    }
  }
  EXPECT_LT(ms[1], 8 * ms[0]) << ms[0] << " ms, then " << ms[1] << " ms";
}

// The layout lays the content of each table's cells out twice, so its work on a page grows
// with its tags times 2 to the power of the tables around them: a page over the bound on that
// work, or with a table outside tables over the bound on one (which the layout does in one
// step, its text counted too), nests its tables less deep, as deep as keeps it within, or is
// shown as its text.
TEST(HtmlBound, APageOverTheLayoutBoundNestsItsTablesLessDeepOrIsShownAsText) {
  const std::string article = Nested("<table width=\"100%\"><tr><td width=\"30%\"><img src=\"p.png\"></td><td>",
                                     "</td></tr></table>", 6, "<b>headline</b> text <a href=\"x\">more</a><br>");
  const std::string paragraph = "<p>" + Repeat("a few words ", 50) + "</p>";
  struct Case {
    int articles, each;  // articles, each that many in a 600-pixel table
    bool text;           // each followed by a paragraph of 600 bytes
    int tags;            // then that many bold words
    int tableDepth;      // -1: shown as text
  } cases[] = {
      {2, 2, false, 0, vt::kMaxHtmlTableDepth},  // as it is
      {20, 20, false, 0, 6},
      {200, 200, false, 0, 1},
      {200, 200, true, 0, 0},  // one table over the bound on a table, for its text
      {200, 1, true, 0, 4},    // the same page in 200 tables
      {2000, 1, false, 0, -1},
      {0, 1, false, 25000, -1},  // no tables, but tags enough
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.articles) + " articles, " + std::to_string(c.each) + " a table");
    std::string page;
    for (int i = 0; i < c.articles; i += c.each)
      page += "<table width=600><tr><td>" +
              Repeat(article + (c.text ? paragraph : ""), std::min(c.each, c.articles - i)) + "</td></tr></table>";
    page += Repeat("<b>headline</b>", c.tags);
    const vt::BoundedHtml b = vt::BoundHtml(page);
    EXPECT_EQ(b.asText, c.tableDepth < 0) << c.articles;
    EXPECT_EQ(Count(b.html, "headline"), Count(page, "headline")) << c.articles;
    if (c.tableDepth < 0) continue;
    EXPECT_EQ(b.tableDepth, c.tableDepth) << c.articles;
    EXPECT_LE(TableDepth(b.html), c.tableDepth) << c.articles;
    EXPECT_LE(b.layoutCost, vt::kMaxHtmlLayoutCost) << c.articles;
    EXPECT_LE(b.tableLayoutCost, vt::kMaxHtmlTableLayoutCost) << c.articles;
    if (c.tableDepth == vt::kMaxHtmlTableDepth) {
      EXPECT_TRUE(b.html == page);
    }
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
