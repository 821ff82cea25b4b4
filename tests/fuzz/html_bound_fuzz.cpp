// The structure bound on HTML from outside, driven with deep and wide pages: an input whose
// first byte is below 0x80 is a page as it is; any other is a recipe, each byte one piece of
// a page (tables, rows, cells, lists, blocks, inline elements, their closing tags, text)
// repeated up to 256 times, so that a short input makes a page thousands of levels deep or
// wide, or one of tens of thousands of distinct element names (a piece that names a new one
// each time). scripts/fuzz.sh fails an input that takes seconds, as a crash: every pass of
// the bound is linear in the page. The bounded page keeps every letter of text, grows by at most a few times (escapes,
// wrapper tables given as blocks with their colours) and bounding it again keeps it as markup.
// (Bounding it again may leave out a few more tags: leaving tags out can make a table a
// wrapper or a wrapper's content other than one table, which changes the levels it costs.)
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/html_bound.h"

namespace {

constexpr std::string_view kNewName = "<new name>";

std::string Recipe(const uint8_t* data, size_t size) {
  static constexpr std::string_view kPieces[] = {"<table><tr><td>",
                                                 "</td></tr></table>",
                                                 "<tr>",
                                                 "<td>",
                                                 "</td>",
                                                 "<table>",
                                                 "</table>",
                                                 "<ul><li>",
                                                 "</li></ul>",
                                                 "<ol>",
                                                 "<li>",
                                                 "<div>",
                                                 "</div>",
                                                 "<p>",
                                                 "</p>",
                                                 "<span>",
                                                 "</span>",
                                                 "<b><i>",
                                                 "</i></b>",
                                                 "<blockquote>",
                                                 "</blockquote>",
                                                 "<dl><dt>",
                                                 "<dd>",
                                                 "<th>",
                                                 "<thead>",
                                                 "<font color=red>",
                                                 "</font>",
                                                 "<br>",
                                                 "<!-- c -->",
                                                 "<style>td>b{}</style>",
                                                 "Q",
                                                 " Q ",
                                                 "<td x='>'>",
                                                 "<a href=\"x\">",
                                                 "</a>",
                                                 "< Q",
                                                 "<table bgcolor=red style='color:blue'><tr><td align=center>",
                                                 "</td></tr></table><table><tr><td>",
                                                 "<table width=600 bgcolor=#eeeeee><tr><td>",
                                                 "<center>",
                                                 kNewName};
  constexpr size_t kCount = sizeof(kPieces) / sizeof(kPieces[0]);
  std::string page;
  size_t names = 0;
  for (size_t i = 1; i + 1 < size; i += 2) {
    const std::string_view piece = kPieces[data[i] % kCount];
    for (int k = 0; k <= data[i + 1]; ++k) {
      if (piece == kNewName)
        page += "<n" + std::to_string(++names) + ">";
      else
        page += piece;
    }
  }
  return page;
}

size_t Letters(std::string_view s) {
  size_t n = 0;
  for (char c : s) n += c == 'Q';
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool recipe = data[0] >= 0x80;
  const std::string page = recipe ? Recipe(data, size) : std::string(reinterpret_cast<const char*>(data), size);
  const vt::BoundedHtml once = vt::BoundHtml(page);
  if (once.html.size() > 4 * page.size() + 128) std::abort();
  if (once.asText) return 0;
  // The recipes' text is the letter Q, which no piece's tag holds.
  if (recipe && Letters(once.html) != Letters(page)) std::abort();
  const vt::BoundedHtml again = vt::BoundHtml(once.html);
  if (again.asText) std::abort();
  return 0;
}
