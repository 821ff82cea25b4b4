#include "base/html_bound.h"

#include "base/flat_index.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

namespace vt {

namespace {

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool OneOf(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Elements that hold nothing and need no closing tag.
bool IsVoid(std::string_view n) {
  return OneOf(n, {"br", "img", "hr", "meta", "link", "input", "col", "area", "base", "wbr", "source", "param", "embed",
                   "track", "basefont", "frame", "keygen", "isindex"});
}
// Elements whose content is not markup.
bool IsRawText(std::string_view n) { return n == "style" || n == "script"; }
bool IsTablePart(std::string_view n) {
  return OneOf(n, {"table", "tr", "td", "th", "thead", "tbody", "tfoot", "caption", "colgroup"});
}
bool IsList(std::string_view n) { return n == "ul" || n == "ol"; }
// Elements the reader takes for blocks (the paragraph rule looks past the others).
bool IsBlock(std::string_view n) {
  return OneOf(n, {"p",     "div",   "li",       "ul",      "ol",      "table",      "tr",     "td",      "th",
                   "thead", "tbody", "tfoot",    "caption", "pre",     "blockquote", "h1",     "h2",      "h3",
                   "h4",    "h5",    "h6",       "dl",      "dt",      "dd",         "center", "address", "body",
                   "html",  "form",  "fieldset", "section", "article", "header",     "footer", "nav"});
}
// Elements a later one closes by itself: their closing tags are optional, so a left-out one
// is not waited for.
bool ClosesByItself(std::string_view n) {
  return OneOf(n, {"p", "li", "td", "th", "tr", "dd", "dt", "option", "thead", "tbody", "tfoot"});
}
// A line break in the text of a page over the limits.
bool BreaksLine(std::string_view n) {
  return OneOf(n, {"p", "div", "br", "tr", "li", "table", "blockquote", "ul", "ol", "pre", "hr", "dt", "dd", "h1", "h2",
                   "h3", "h4", "h5", "h6"});
}

struct Tag {
  std::size_t end = 0;  // one past the '>'; 0 when the tag never ends
  std::string name;     // lower case
  bool closing = false;
};

// The tag at html[at] ('<' followed by a letter, or "</" and a letter). Quoted attribute
// values may hold '>'.
Tag ReadTag(std::string_view html, std::size_t at) {
  Tag t;
  std::size_t i = at + 1;
  if (html[i] == '/') {
    t.closing = true;
    ++i;
  }
  while (i < html.size() && !IsSpace(html[i]) && html[i] != '>' && html[i] != '/' && t.name.size() < 32)
    t.name.push_back(Lower(html[i++]));
  while (i < html.size() && !IsSpace(html[i]) && html[i] != '>' && html[i] != '/') ++i;
  char quote = 0;
  bool afterEquals = false;
  for (; i < html.size(); ++i) {
    const char c = html[i];
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '>') {
      t.end = i + 1;
      return t;
    }
    if ((c == '"' || c == '\'') && afterEquals && !t.closing) {
      quote = c;
      afterEquals = false;
      continue;
    }
    if (c == '=')
      afterEquals = true;
    else if (!IsSpace(c))
      afterEquals = false;
  }
  return t;
}

// Where the element whose content is not markup ends: at its closing tag, or the page's end.
std::size_t RawTextEnd(std::string_view html, std::size_t from, std::string_view name) {
  for (std::size_t i = html.find("</", from); i != std::string_view::npos; i = html.find("</", i + 2)) {
    if (i + 2 + name.size() > html.size()) break;
    bool same = true;
    for (std::size_t k = 0; k < name.size() && same; ++k) same = Lower(html[i + 2 + k]) == name[k];
    if (same) return i;
  }
  return html.size();
}

std::size_t CommentEnd(std::string_view html, std::size_t at) {
  const std::size_t e = html.find("-->", at + 4);
  return e == std::string_view::npos ? html.size() : e + 3;
}

// What the reader finds next in a page.
struct Token {
  enum Kind : unsigned char {
    kText,     // text up to the next '<'
    kStrayLt,  // a '<' that begins no tag: text
    kTag,      // a tag (the content of a style or script tag is skipped after it)
    kUnended,  // a tag that never ends: the rest of the page
  } kind = kText;
  std::size_t at = 0, end = 0;  // where it begins, one past where it ends
  Tag tag;                      // of a kTag
};

// The page as the reader takes it: text, tags, and '<' that begins none; comments,
// declarations and processing instructions are skipped, and so is the content of elements
// whose content is not markup.
class TagScanner {
 public:
  explicit TagScanner(std::string_view html) : html_(html) {}
  bool Next(Token& t) {
    while (at_ < html_.size()) {
      t.at = at_;
      if (html_[at_] != '<') {
        const std::size_t lt = html_.find('<', at_);
        t.kind = Token::kText;
        t.end = at_ = lt == std::string_view::npos ? html_.size() : lt;
        return true;
      }
      const char next = at_ + 1 < html_.size() ? html_[at_ + 1] : '\0';
      if (html_.substr(at_, 4) == "<!--") {
        at_ = CommentEnd(html_, at_);
        continue;
      }
      if (next == '!' || next == '?') {
        const std::size_t e = html_.find('>', at_);
        at_ = e == std::string_view::npos ? html_.size() : e + 1;
        continue;
      }
      if (!IsLetter(next) && !(next == '/' && at_ + 2 < html_.size() && IsLetter(html_[at_ + 2]))) {
        t.kind = Token::kStrayLt;
        t.end = ++at_;
        return true;
      }
      t.tag = ReadTag(html_, at_);
      if (t.tag.end == 0) {
        t.kind = Token::kUnended;
        t.end = at_ = html_.size();
        return true;
      }
      t.kind = Token::kTag;
      t.end = at_ = t.tag.end;
      if (!t.tag.closing && IsRawText(t.tag.name)) at_ = RawTextEnd(html_, at_, t.tag.name);
      return true;
    }
    return false;
  }

 private:
  std::string_view html_;
  std::size_t at_ = 0;
};

std::size_t CountTags(std::string_view html) {
  std::size_t n = 0;
  for (const char* p = html.data();
       (p = static_cast<const char*>(std::memchr(p, '<', static_cast<std::size_t>(html.data() + html.size() - p)))) !=
       nullptr;
       ++p)
    ++n;
  return n;
}

// The page's text: tags left out, blocks on lines of their own, runs of blanks as one;
// character references stay as written (the reader decodes them) and a '<' that begins no
// tag is escaped.
std::string TextOf(std::string_view html) {
  std::string out = "<html><body><p style=\"white-space: pre-wrap\">";
  out.reserve(html.size() / 2 + 64);
  int newlines = 2;  // line breaks just written (none wanted at the start)
  bool blank = true;
  auto text = [&](char c) {
    if (IsSpace(c)) {
      if (!blank && newlines == 0) out.push_back(' ');
      blank = true;
      return;
    }
    blank = false;
    newlines = 0;
    if (c == '<')
      out += "&lt;";
    else
      out.push_back(c);
  };
  auto lineBreak = [&] {
    if (newlines >= 2) return;
    if (!out.empty() && out.back() == ' ') out.pop_back();
    out.push_back('\n');
    ++newlines;
    blank = true;
  };
  TagScanner scan(html);
  for (Token t; scan.Next(t);) {
    if (t.kind == Token::kUnended) break;
    if (t.kind != Token::kTag) {
      for (std::size_t i = t.at; i < t.end; ++i) text(html[i]);
    } else if (BreaksLine(t.tag.name)) {
      lineBreak();
    } else if (t.tag.name == "td" || t.tag.name == "th") {
      text(' ');
    }
  }
  out += "</p></body></html>";
  return out;
}

// The value of a tag's attribute (lower-case name), or empty.
std::string_view AttributeOf(std::string_view tag, std::string_view name) {
  std::size_t i = 1;
  while (i < tag.size() && !IsSpace(tag[i]) && tag[i] != '>') ++i;
  while (i < tag.size()) {
    while (i < tag.size() && (IsSpace(tag[i]) || tag[i] == '/')) ++i;
    const std::size_t nameAt = i;
    while (i < tag.size() && !IsSpace(tag[i]) && tag[i] != '=' && tag[i] != '>') ++i;
    const std::string_view key = tag.substr(nameAt, i - nameAt);
    if (i >= tag.size() || tag[i] == '>') break;
    while (i < tag.size() && IsSpace(tag[i])) ++i;
    if (i >= tag.size() || tag[i] != '=') continue;
    ++i;
    while (i < tag.size() && IsSpace(tag[i])) ++i;
    std::size_t valueAt = i, valueEnd;
    if (i < tag.size() && (tag[i] == '"' || tag[i] == '\'')) {
      const char quote = tag[i];
      valueAt = ++i;
      while (i < tag.size() && tag[i] != quote) ++i;
      valueEnd = i++;
    } else {
      while (i < tag.size() && !IsSpace(tag[i]) && tag[i] != '>') ++i;
      valueEnd = i;
    }
    bool same = key.size() == name.size();
    for (std::size_t k = 0; k < key.size() && same; ++k) same = Lower(key[k]) == name[k];
    if (same) return tag.substr(valueAt, valueEnd - valueAt);
  }
  return {};
}

// The block a wrapper table, or its cell, is given as: its background colour, the alignment
// of a cell's content and the tag's own style, which the block takes as far as the reader
// gives blocks the properties a cell has (no width, no padding). The content of a cell is
// aligned as its own tag says, or to the left: unlike a block, a cell takes no alignment
// from the elements around its table (leftAlign: the block would take one).
std::string BlockFor(std::string_view tag, bool cell, bool leftAlign) {
  std::string style;
  const std::string_view colour = AttributeOf(tag, "bgcolor");
  if (!colour.empty() && colour.size() <= 32 && std::all_of(colour.begin(), colour.end(), [](char c) {
        return IsLetter(c) || (c >= '0' && c <= '9') || c == '#';
      }))
    // (Six bare hexadecimal digits, as much mail writes them, are a colour too.)
    style = "background-color:" +
            std::string(colour.size() == 6 && std::all_of(colour.begin(), colour.end(), IsHexDigit) ? "#" : "") +
            std::string(colour) + ";";
  const std::string_view picture = AttributeOf(tag, "background");
  if (!picture.empty() && picture.size() <= 2048 &&
      picture.find_first_of("\"'()\\<>; \t\r\n\f") == std::string_view::npos)
    style += "background-image:url(" + std::string(picture) + ");";
  for (char c : AttributeOf(tag, "style")) style.push_back(c == '"' ? '\'' : c);
  std::string block = "<div";
  const std::string_view align = AttributeOf(tag, "align");
  if (cell && !align.empty() && align.size() <= 8 && std::all_of(align.begin(), align.end(), IsLetter))
    block += " align=\"" + std::string(align) + "\"";
  else if (cell && leftAlign)
    block += " align=\"left\"";
  if (!style.empty()) block += " style=\"" + style + "\"";
  return block + ">";
}

// Whether a table's width is a number of pixels.
bool WidthInPixels(std::string_view tag) {
  std::string_view width = AttributeOf(tag, "width");
  if (width.size() > 2 && Lower(width[width.size() - 2]) == 'p' && Lower(width.back()) == 'x') width.remove_suffix(2);
  return !width.empty() && width.size() <= 5 &&
         std::all_of(width.begin(), width.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Whether an element aligns its content itself.
bool Aligns(std::string_view name, std::string_view tag) {
  return name == "center" || !AttributeOf(tag, "align").empty() ||
         AttributeOf(tag, "style").find("text-align") != std::string_view::npos;
}

// What a table of the page is given as.
enum class Wrapper : unsigned char {
  kNo,     // a table
  kBlock,  // a block: a single cell (or none) that holds a table among other content
  kGone,   // nothing: a single cell that holds one table and nothing else, which covers it
};

// What each table of the page, in the order they open, is given as when it is inside another
// table. Newsletters nest one-cell tables many deep only for a width, an alignment or a
// background; given as blocks, or left out around the one table they hold, they cost the
// layout no level of tables.
std::vector<Wrapper> Wrappers(std::string_view html) {
  struct Table {
    std::size_t index;
    int cells = 0, tables = 0;
    bool other = false;  // content in its cells besides tables
  };
  std::vector<Wrapper> wrappers;
  std::vector<Table> open;
  auto close = [&] {
    const Table& t = open.back();
    if (t.cells <= 1 && t.tables > 0) wrappers[t.index] = t.tables == 1 && !t.other ? Wrapper::kGone : Wrapper::kBlock;
    open.pop_back();
  };
  auto text = [&](std::size_t from, std::size_t to) {
    if (open.empty() || open.back().other) return;
    for (std::size_t k = from; k < to; ++k)
      if (!IsSpace(html[k])) {
        open.back().other = true;
        return;
      }
  };
  TagScanner scan(html);
  for (Token token; scan.Next(token);) {
    if (token.kind == Token::kUnended) break;
    if (token.kind != Token::kTag) {
      text(token.at, token.end);
      continue;
    }
    const Tag& t = token.tag;
    if (t.closing) {
      if (t.name == "table" && !open.empty()) close();
      continue;
    }
    if (IsRawText(t.name)) continue;
    if (t.name == "table") {
      if (!open.empty()) ++open.back().tables;
      open.push_back({wrappers.size()});
      wrappers.push_back(Wrapper::kNo);
    } else if (!open.empty() && (t.name == "td" || t.name == "th")) {
      ++open.back().cells;
    } else if (!open.empty() && (!IsTablePart(t.name) || t.name == "caption")) {
      open.back().other = true;
      if (t.name == "caption") open.back().cells += 2;
    }
  }
  while (!open.empty()) close();
  return wrappers;
}

// Elements followed at once, those the reader never sees included.
constexpr std::size_t kMaxOpen = 4 * kMaxHtmlDepth;

// The element tree as the reader builds it: the open elements, innermost last.
class Tree {
 public:
  struct Open {
    std::string name;
    int tables = 0, lists = 0;  // open tables and lists up to this one
    int depth = 0;              // elements up to this one that the reader sees
    // A wrapper table and its parts are given as blocks: out is the element written for it
    // (empty for a row or row group, which is left out), flat that it is such a part.
    std::string out;
    Wrapper flat = Wrapper::kNo;
    // Of a table: its rows, the cells of its last row and of its widest row.
    int rows = 0, cells = 0, columns = 0;
    // Its content is aligned by it or by an element around it (a table's rows and cells take
    // no alignment from around the table).
    bool aligned = false;
  };
  // What the reader does as an element opens: it closes the open elements from keep on, and
  // makes a table (and a row) around a cell or row that has none.
  struct Plan {
    std::size_t keep = 0;
    bool makesTable = false, makesRow = false;
  };

  std::vector<Open> open;
  int tableLimit = kMaxHtmlTableDepth;

  int Tables() const { return open.empty() ? 0 : open.back().tables; }
  void Push(std::string_view name, Wrapper flat = Wrapper::kNo, std::string_view out = {}) {
    Open o;
    o.name = std::string(name);
    o.tables = Tables();
    o.lists = open.empty() ? 0 : open.back().lists;
    o.depth = open.empty() ? 0 : open.back().depth;
    if (name == "table" && flat == Wrapper::kNo) ++o.tables;
    if (IsList(name)) ++o.lists;
    o.flat = flat;
    o.out = flat != Wrapper::kNo ? std::string(out) : o.name;
    if (!o.out.empty()) ++o.depth;
    open.push_back(std::move(o));
  }
  // Whether the element opened by the plan takes the alignment of the element around it.
  bool Inherits(const Plan& p) const {
    if (p.makesTable || p.keep == 0) return false;
    const Open& parent = open[p.keep - 1];
    return parent.aligned && !(parent.name == "table" && parent.flat == Wrapper::kNo);
  }
  // Whether the part of a table about to open belongs to a table given as a block.
  Wrapper InFlatTable(const Plan& p) const {
    const Open* table = TableIn(p.keep);
    return table && !p.makesTable ? table->flat : Wrapper::kNo;
  }
  // The closing tags of the elements from size on, innermost first, when one of them is
  // written as another element than it is (otherwise the reader closes them as written).
  bool ClosersFrom(std::size_t size, std::string& closers) const {
    bool needed = false;
    closers.clear();
    for (std::size_t i = open.size(); i-- > size;) {
      needed = needed || open[i].flat != Wrapper::kNo;
      if (!open[i].out.empty()) closers += "</" + open[i].out + ">";
    }
    return needed;
  }
  void PopTo(std::size_t size) { open.resize(std::min(size, open.size())); }
  // One past the innermost open element of one of the names, or 0.
  std::size_t After(std::initializer_list<std::string_view> names) const {
    for (std::size_t i = open.size(); i-- > 0;)
      if (OneOf(open[i].name, names)) return i + 1;
    return 0;
  }
  Plan PlanFor(std::string_view n) const {
    Plan p;
    p.keep = open.size();
    if (n == "p") {
      // A paragraph closes the paragraph it is in, past inline elements.
      for (std::size_t i = open.size(); i-- > 0;) {
        if (!IsBlock(open[i].name)) continue;
        if (open[i].name == "p") p.keep = i;
        break;
      }
    } else if (n == "li") {
      if (!open.empty() && open.back().name == "li") p.keep = open.size() - 1;
    } else if (n == "td" || n == "th") {
      const std::size_t row = After({"tr"});
      if (row == 0)
        p.makesTable = p.makesRow = true;
      else
        p.keep = row;
    } else if (n == "tr") {
      if (After({"table"}) == 0)
        p.makesTable = true;
      else
        p.keep = After({"table", "thead", "tbody", "tfoot"});
    } else if (OneOf(n, {"thead", "tbody", "tfoot", "caption"})) {
      p.keep = After({"table"});
    } else if (n == "dd") {
      p.keep = After({"dt", "dl"});
    } else if (n == "dt") {
      p.keep = After({"dl"});
    }
    return p;
  }
  // Whether the element opened by the plan stays within the limits.
  // flat: the element is a part of a wrapper table, given as a block when it is one.
  bool Within(const Plan& p, std::string_view n, Wrapper flat = Wrapper::kNo, bool block = false) const {
    const std::size_t depth = static_cast<std::size_t>(p.keep ? open[p.keep - 1].depth : 0) + p.makesTable +
                              p.makesRow + (flat == Wrapper::kNo || block ? 1 : 0);
    const int tables = (p.keep ? open[p.keep - 1].tables : 0) + p.makesTable + (n == "table" && flat == Wrapper::kNo);
    const int lists = (p.keep ? open[p.keep - 1].lists : 0) + IsList(n);
    // Parts of wrappers the reader never sees count apart, so that following the tree stays
    // linear in the page.
    if (depth > static_cast<std::size_t>(kMaxHtmlDepth) || p.keep + 3 > kMaxOpen || tables > tableLimit ||
        lists > kMaxHtmlListDepth)
      return false;
    // The reader gives every row of a table as many cells as its widest one.
    if (!p.makesTable && (n == "tr" || n == "td" || n == "th")) {
      const Open* table = TableIn(p.keep);
      if (table) {
        const bool row = n == "tr";
        const int rows = table->rows + row, cells = row ? 0 : table->cells + 1;
        const int columns = std::max(table->columns, cells);
        if (cells > kMaxHtmlTableColumns || static_cast<long>(rows) * columns > kMaxHtmlTableCells) return false;
      }
    }
    return true;
  }
  void Enter(const Plan& p, std::string_view n, Wrapper flat = Wrapper::kNo, std::string_view out = {}) {
    PopTo(p.keep);
    if (p.makesTable) Push("table");
    if (p.makesRow) Push("tr");
    if (Open* table = n == "tr" || n == "td" || n == "th" ? TableIn(open.size()) : nullptr) {
      if (n == "tr") {
        ++table->rows;
        table->cells = 0;
      } else {
        if (p.makesRow) table->rows = 1;
        table->columns = std::max(table->columns, ++table->cells);
      }
    }
    Push(n, flat, out);
  }

 private:
  // The innermost table among the first size open elements.
  const Open* TableIn(std::size_t size) const {
    for (std::size_t i = std::min(size, open.size()); i-- > 0;)
      if (open[i].name == "table") return &open[i];
    return nullptr;
  }
  Open* TableIn(std::size_t size) { return const_cast<Open*>(std::as_const(*this).TableIn(size)); }
};

// The layout's work on a page, for each limit on tables inside tables: every opening tag
// inside tables nested d deep (or the limit, when less) weighs 2^d, as each table lays the
// content of its cells out twice. With it, the work of the largest table outside every table,
// which the layout does in one step: there its text counts as well, as much as a tag for every
// kTextPerTag bytes that are not blanks (outside tables the layout breaks text into lines in
// steps, and the reader's time on a page goes with its tags).
using LayoutCosts = std::array<double, kMaxHtmlTableDepth + 1>;
constexpr double kTextPerTag = 16;
struct LayoutWork {
  LayoutCosts page{}, table{}, largestTable{};
  // A tag, or that many bytes of text, inside that many tables.
  void Add(int tables, std::size_t textBytes = 0) {
    const double amount = textBytes > 0 ? static_cast<double>(textBytes) / kTextPerTag : 1;
    for (std::size_t limit = 0; limit <= kMaxHtmlTableDepth; ++limit) {
      const double weight = amount * static_cast<double>(1u << std::min(tables, static_cast<int>(limit)));
      if (textBytes == 0) page[limit] += weight;
      // Without tables (limit 0) the page is laid out in steps by position.
      table[limit] = tables == 0 || limit == 0 ? 0 : table[limit] + weight;
      largestTable[limit] = std::max(largestTable[limit], table[limit]);
    }
  }
  bool Within(int limit) const {
    const auto l = static_cast<std::size_t>(limit);
    // (Without tables every tag weighs one: the reader's work.)
    return page[0] <= static_cast<double>(kMaxHtmlReadTags) && page[l] <= static_cast<double>(kMaxHtmlLayoutCost) &&
           largestTable[l] <= static_cast<double>(kMaxHtmlTableLayoutCost);
  }
};

// The page within the limits, tables nested at most tableLimit deep.
BoundedHtml Bound(std::string_view html, int tableLimit, LayoutWork& work) {
  BoundedHtml r;
  std::string& out = r.html;
  out.reserve(html.size());
  Tree tree;
  tree.tableLimit = tableLimit;
  const std::vector<Wrapper> wrappers = Wrappers(html);
  std::size_t tables = 0;  // opening table tags so far
  std::string closers;
  // Opening tags left out whose closing tags are still to come, by name (found through an
  // index: a page may name as many elements as it has tags), and the tables left out that are
  // open: every part of a table inside one is left out with it.
  struct LeftOut {
    char name[32];  // a tag's name is at most that long (see ReadTag)
    unsigned char size;
    int count;
  };
  std::vector<LeftOut> leftOut;
  FlatIndex leftOutIndex;
  const auto nameOf = [&](FlatIndex::Position p) { return std::string_view(leftOut[p].name, leftOut[p].size); };
  int tablesLeftOut = 0;
  auto countLeftOut = [&](const std::string& name, int step) -> int {
    if (const auto p = leftOutIndex.Find(name, nameOf)) return leftOut[*p].count += step;
    if (step <= 0 || name.size() > sizeof(LeftOut::name)) return 0;
    LeftOut entry{};
    std::memcpy(entry.name, name.data(), name.size());
    entry.size = static_cast<unsigned char>(name.size());
    entry.count = step;
    leftOut.push_back(entry);
    leftOutIndex.InsertNew(static_cast<FlatIndex::Position>(leftOut.size() - 1), nameOf);
    return step;
  };

  std::size_t from = 0;  // the first byte not yet written
  auto copyTo = [&](std::size_t to) {
    out.append(html.substr(from, to - from));
    from = to;
  };
  TagScanner scan(html);
  for (Token token; scan.Next(token);) {
    if (token.kind == Token::kText) {
      const auto text = html.substr(token.at, token.end - token.at);
      const auto blanks = std::count_if(text.begin(), text.end(), IsSpace);
      if (static_cast<std::size_t>(blanks) < text.size())
        work.Add(tree.Tables(), text.size() - static_cast<std::size_t>(blanks));
      continue;
    }
    if (token.kind == Token::kStrayLt) {
      // A '<' that begins no tag is text.
      copyTo(token.at);
      out += "&lt;";
      from = token.end;
      continue;
    }
    if (token.kind == Token::kUnended) {
      // A tag that never ends: the rest is left out.
      copyTo(token.at);
      from = html.size();
      break;
    }
    const Tag& t = token.tag;
    const std::string& n = t.name;
    const std::size_t start = token.at;
    auto leaveOut = [&](std::string_view instead = {}) {
      copyTo(start);
      out.append(instead);
      from = t.end;
    };
    if (t.closing) {
      if (tablesLeftOut > 0 && IsTablePart(n)) {
        if (n == "table") --tablesLeftOut;
        leaveOut(n == "tr" || n == "td" || n == "th" ? " " : "");
        continue;
      }
      if (!ClosesByItself(n) && countLeftOut(n, 0) > 0) {
        countLeftOut(n, -1);
        leaveOut();
        continue;
      }
      for (std::size_t k = tree.open.size(); k-- > 0;)
        if (tree.open[k].name == n) {
          // Elements given as others close as what they were given as.
          if (tree.ClosersFrom(k, closers)) leaveOut(closers);
          tree.PopTo(k);
          break;
        }
      continue;
    }
    if (IsRawText(n)) continue;
    work.Add(tree.Tables());
    const Wrapper wrapper = n == "table" && tables < wrappers.size() ? wrappers[tables] : Wrapper::kNo;
    if (n == "table") ++tables;
    if (IsVoid(n) || n == "html" || n == "head" || n == "body") continue;
    if (tablesLeftOut > 0 && IsTablePart(n)) {
      if (n == "table") ++tablesLeftOut;
      ++r.tagsLeftOut;
      leaveOut(n == "td" || n == "th" ? " " : "");
      continue;
    }
    // Where the reader puts it, and whether that stays within the limits.
    const Tree::Plan plan = tree.PlanFor(n);
    // A wrapper inside another table is given as a block, and so is its cell; its row is
    // left out. Outside every table a wrapper is given as a block too, unless it sets a width
    // in pixels: the reader honours a table's width only there.
    const std::string_view tag = html.substr(start, t.end - start);
    Wrapper flat = n == "table"     ? (tree.Tables() > 0         ? wrapper
                                       : wrapper == Wrapper::kNo ? Wrapper::kNo
                                       : WidthInPixels(tag)      ? Wrapper::kNo
                                                                 : Wrapper::kBlock)
                   : IsTablePart(n) ? tree.InFlatTable(plan)
                                    : Wrapper::kNo;
    // A table past the limit on tables inside tables is given as blocks too, its cells one
    // below the other, so that its backgrounds and colours stay with its text (a button's
    // white text on its cell's colour).
    if (n == "table" && flat == Wrapper::kNo && !tree.Within(plan, n, flat) &&
        tree.Within(plan, n, Wrapper::kBlock, true)) {
      flat = Wrapper::kBlock;
      ++r.tagsLeftOut;
    }
    const bool block = flat == Wrapper::kBlock && (n == "table" || n == "td" || n == "th");
    if (tree.Within(plan, n, flat, block)) {
      const bool close = tree.ClosersFrom(plan.keep, closers);
      const bool inherits = tree.Inherits(plan);
      if (close || flat != Wrapper::kNo) leaveOut(closers + (block ? BlockFor(tag, n != "table", inherits) : ""));
      tree.Enter(plan, n, flat, block ? "div" : "");
      // (A wrapper and its row given as blocks write no alignment of their own.)
      tree.open.back().aligned = n == "table" && flat == Wrapper::kNo ? false
                                 : block && n != "table"              ? !AttributeOf(tag, "align").empty()
                                 : flat != Wrapper::kNo               ? inherits
                                                                      : inherits || Aligns(n, tag);
      continue;
    }
    ++r.tagsLeftOut;
    if (n == "table") {
      ++tablesLeftOut;
      leaveOut();
    } else if (IsTablePart(n)) {
      leaveOut(n == "td" || n == "th" ? " " : "");
    } else {
      if (!ClosesByItself(n)) countLeftOut(n, 1);
      leaveOut(n == "p" || n == "div" || n == "li" || IsList(n) ? "<br>" : "");
    }
  }
  copyTo(html.size());
  r.layoutCost = static_cast<std::size_t>(work.page[static_cast<std::size_t>(tableLimit)]);
  r.tableLayoutCost = static_cast<std::size_t>(work.largestTable[static_cast<std::size_t>(tableLimit)]);
  r.tags = static_cast<std::size_t>(work.page[0]);
  r.tableDepth = tableLimit;
  return r;
}

}  // namespace

BoundedHtml BoundHtml(std::string_view html) {
  if (html.size() <= kMaxHtmlBytes && CountTags(html) <= kMaxHtmlTags) {
    LayoutWork work;
    BoundedHtml r = Bound(html, kMaxHtmlTableDepth, work);
    if (work.Within(kMaxHtmlTableDepth)) return r;
    // Tables nested less deep, as deep as the layout's work allows.
    for (int limit = kMaxHtmlTableDepth - 1; limit >= 0; --limit)
      if (work.Within(limit)) {
        LayoutWork again;
        return Bound(html, limit, again);
      }
  }
  BoundedHtml r;
  r.html = TextOf(html);
  r.asText = true;
  return r;
}

}  // namespace vt
