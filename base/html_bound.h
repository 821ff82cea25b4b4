// The bound on the structure of HTML that came from outside (a received mail, a message file,
// a pasted page) before it reaches a text document of the windows, which lays out nested
// tables at twice the cost for each level and recurses once per nested element: a mail of a
// few kilobytes nesting tables a thousand deep would hold the window for good, and three
// thousand deep exhaust the stack.
//
// The bound follows the page as the text document's reader builds its tree (which elements a
// new one closes: a paragraph the paragraph before it, a row the row before it, a cell the
// cell before it) and never lets it grow deeper than the limits below: an element that would
// is left out with its tags, its text kept in the element around it (a row of a table left
// out ends with a line break, a cell with a blank; a row or cell past a table's bound joins the
// cell before it the same way), but a table past the limit on tables inside tables is given
// as blocks that keep its cells' backgrounds, colours and alignment, so that no text loses
// the colour it was written on. A wrapper (a table of one cell around another table) inside
// a table counts no level: it is left out around the one table it holds, or given as a block
// that keeps its background and alignment. Outside every table a wrapper is given as such a
// block unless it sets a width in pixels, which the reader honours only there. A page of more
// tags or bytes than the limits is shown as its text. A few passes, each linear in the page
// (names are found through an index, never looked for one by one).
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace vt {

// Tables inside tables: each level doubles the time the layout takes.
inline constexpr int kMaxHtmlTableDepth = 8;
// The cells of a table (the reader gives every row as many as its widest one), and of a row.
inline constexpr long kMaxHtmlTableCells = 4096;
inline constexpr int kMaxHtmlTableColumns = 64;
// Lists inside lists.
inline constexpr int kMaxHtmlListDepth = 16;
// Elements of any kind inside each other (tables, lists, blocks, inline elements).
inline constexpr int kMaxHtmlDepth = 64;
// A page of more tags, or more bytes, is shown as its text.
inline constexpr std::size_t kMaxHtmlTags = 100000;
inline constexpr std::size_t kMaxHtmlBytes = 8u << 20;

// The tags of a page the reader builds a text document of (20,000 take it about half a
// second: a page of more is shown as its text), and the layout's work a page may take in all,
// every tag weighing 2 to the power of the tables around it (at 3 to 5 µs a unit, about half
// a second, which the layout does in steps by position but for tables): a page over it nests
// its tables less deep, as deep as keeps it within.
inline constexpr std::size_t kMaxHtmlReadTags = 20000;
inline constexpr std::size_t kMaxHtmlLayoutCost = 100000;
// The work of one table outside every table, with all it holds, its text counted too (a tag
// for every 16 bytes that are not blanks): the layout does such a table in one step of the
// window's thread (at this bound about 75 ms of the thread's own work on a machine busy with
// 15 to 20 jobs, 95 ms with 25 on eight cores), where it does the rest of a page in steps by
// position. A page with a table over it nests its tables less deep, as for the bound above.
inline constexpr std::size_t kMaxHtmlTableLayoutCost = 25000;

struct BoundedHtml {
  std::string html;
  std::size_t tagsLeftOut = 0;          // opening tags left out (with their closing tags), and
                                        // tables past the limit given as blocks
  std::size_t layoutCost = 0;           // the layout's work on html (see kMaxHtmlLayoutCost)
  std::size_t tags = 0;                 // the opening tags the reader builds (see kMaxHtmlReadTags)
  std::size_t tableLayoutCost = 0;      // that of its largest table outside tables
  int tableDepth = kMaxHtmlTableDepth;  // the limit on tables inside tables it was bounded with
  bool asText = false;                  // the page was over a limit on tags or bytes: html is its text
};

// What a view says above a page it shows as its text.
inline constexpr const char* kHtmlShownAsTextNotice =
    "This message is too large to show with its layout; it is shown as plain text.";

// The page within the limits above; a page within them comes back as it was.
BoundedHtml BoundHtml(std::string_view html);

}  // namespace vt
