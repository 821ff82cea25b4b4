#include "base/html_bound.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace vt {

namespace {

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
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
  for (std::size_t i = 0; i < html.size();) {
    const char c = html[i];
    if (c != '<' || i + 1 >= html.size()) {
      text(c);
      ++i;
      continue;
    }
    const char next = html[i + 1];
    if (html.substr(i, 4) == "<!--") {
      i = CommentEnd(html, i);
      continue;
    }
    if (next == '!' || next == '?') {
      const std::size_t e = html.find('>', i);
      i = e == std::string_view::npos ? html.size() : e + 1;
      continue;
    }
    if (!IsLetter(next) && !(next == '/' && i + 2 < html.size() && IsLetter(html[i + 2]))) {
      text(c);
      ++i;
      continue;
    }
    const Tag t = ReadTag(html, i);
    if (t.end == 0) break;
    i = t.end;
    if (!t.closing && IsRawText(t.name)) {
      i = RawTextEnd(html, i, t.name);
      continue;
    }
    if (BreaksLine(t.name))
      lineBreak();
    else if (t.name == "td" || t.name == "th")
      text(' ');
  }
  out += "</p></body></html>";
  return out;
}

// The element tree as the reader builds it: the open elements, innermost last.
class Tree {
 public:
  struct Open {
    std::string name;
    int tables = 0, lists = 0;  // open tables and lists up to this one
    // Of a table: its rows, the cells of its last row and of its widest row.
    int rows = 0, cells = 0, columns = 0;
  };
  // What the reader does as an element opens: it closes the open elements from keep on, and
  // makes a table (and a row) around a cell or row that has none.
  struct Plan {
    std::size_t keep = 0;
    bool makesTable = false, makesRow = false;
  };

  std::vector<Open> open;

  int Tables() const { return open.empty() ? 0 : open.back().tables; }
  void Push(std::string_view name) {
    Open o{std::string(name), Tables(), open.empty() ? 0 : open.back().lists};
    if (name == "table") ++o.tables;
    if (IsList(name)) ++o.lists;
    open.push_back(std::move(o));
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
  bool Within(const Plan& p, std::string_view n) const {
    const std::size_t depth = p.keep + p.makesTable + p.makesRow + 1;
    const int tables = (p.keep ? open[p.keep - 1].tables : 0) + p.makesTable + (n == "table");
    const int lists = (p.keep ? open[p.keep - 1].lists : 0) + IsList(n);
    if (depth > static_cast<std::size_t>(kMaxHtmlDepth) || tables > kMaxHtmlTableDepth || lists > kMaxHtmlListDepth)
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
  void Enter(const Plan& p, std::string_view n) {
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
    Push(n);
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

}  // namespace

BoundedHtml BoundHtml(std::string_view html) {
  BoundedHtml r;
  if (html.size() > kMaxHtmlBytes || CountTags(html) > kMaxHtmlTags) {
    r.html = TextOf(html);
    r.asText = true;
    return r;
  }
  std::string& out = r.html;
  out.reserve(html.size());
  Tree tree;
  // Opening tags left out whose closing tags are still to come (by name), and the tables
  // left out that are open: every part of a table inside one is left out with it.
  std::vector<std::pair<std::string, int>> leftOut;
  int tablesLeftOut = 0;
  auto countLeftOut = [&](const std::string& name, int step) -> int {
    for (auto& [n, count] : leftOut)
      if (n == name) return count += step;
    if (step > 0) leftOut.emplace_back(name, step);
    return std::max(step, 0);
  };

  std::size_t from = 0;  // the first byte not yet written
  auto copyTo = [&](std::size_t to) {
    out.append(html.substr(from, to - from));
    from = to;
  };
  for (std::size_t i = 0; i < html.size();) {
    const std::size_t lt = html.find('<', i);
    if (lt == std::string_view::npos || lt + 1 >= html.size()) break;
    i = lt;
    const char next = html[i + 1];
    if (html.substr(i, 4) == "<!--") {
      i = CommentEnd(html, i);
      continue;
    }
    if (next == '!' || next == '?') {
      const std::size_t e = html.find('>', i);
      i = e == std::string_view::npos ? html.size() : e + 1;
      continue;
    }
    if (!IsLetter(next) && !(next == '/' && i + 2 < html.size() && IsLetter(html[i + 2]))) {
      // A '<' that begins no tag is text.
      copyTo(i);
      out += "&lt;";
      from = ++i;
      continue;
    }
    const Tag t = ReadTag(html, i);
    if (t.end == 0) {
      // A tag that never ends: the rest is left out.
      copyTo(i);
      from = html.size();
      break;
    }
    const std::string& n = t.name;
    const std::size_t start = i;
    auto leaveOut = [&](std::string_view instead = {}) {
      copyTo(start);
      out.append(instead);
      from = t.end;
    };
    i = t.end;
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
          tree.PopTo(k);
          break;
        }
      continue;
    }
    if (IsRawText(n)) {
      i = RawTextEnd(html, i, n);
      continue;
    }
    if (IsVoid(n) || n == "html" || n == "head" || n == "body") continue;
    if (tablesLeftOut > 0 && IsTablePart(n)) {
      if (n == "table") ++tablesLeftOut;
      ++r.tagsLeftOut;
      leaveOut(n == "td" || n == "th" ? " " : "");
      continue;
    }
    // Where the reader puts it, and whether that stays within the limits.
    const Tree::Plan plan = tree.PlanFor(n);
    if (tree.Within(plan, n)) {
      tree.Enter(plan, n);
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
  return r;
}

}  // namespace vt
