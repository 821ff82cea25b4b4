// The pages made from plain text and the cleaned pages are stored with the messages and
// compared by other tests, so their bytes must not change when the helpers are made faster:
// pinned outputs for tricky inputs, and random inputs compared with a slow reference.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/globals.h"
#include "base/text.h"
#include "core/html_safety.h"
#include "core/html_text.h"

namespace {

const std::string kOpen = "<BODY><font SIZE='2'><font face='Courier New'>";
const std::string kClose = "</font></BODY>";

// The conversion written the plain way: the text escaped, then one pass per kind of link
// ("http:", "https:", mail addresses), each over the page as the previous pass left it,
// inserting its links in place. Quadratic, but easy to check by reading.
namespace reference {

constexpr std::size_t npos = std::string::npos;

bool Delimiter(char c, bool word) {
  return c == ')' || c == '>' || c == ']' || c == ' ' || c == '\r' || c == '\n' || c == '<' || c == '(' || c == '[' ||
         (word && (c == ',' || c == ';'));
}

bool At(const std::string& t, std::size_t i, std::string_view what) { return t.compare(i, what.size(), what) == 0; }

// An escape the scanners stop at, as they do at a delimiter.
bool Marker(const std::string& t, std::size_t i, bool word) {
  if (At(t, i, "&nbsp") || At(t, i, "&lt;") || At(t, i, "&gt;")) return true;
  return word && At(t, i, "&quot;");
}

// The escapes of "&" and "'", which belong to a word: their length at i, 0 for none.
std::size_t WordEscape(const std::string& t, std::size_t i) { return At(t, i, "&amp;") || At(t, i, "&#39;") ? 5 : 0; }

// End (exclusive) of the word or address holding p: before the first delimiter, less a
// full stop just before it; the text's last character always belongs.
std::size_t End(const std::string& t, std::size_t p, bool word) {
  for (std::size_t i = p; i < t.size(); ++i) {
    if (i + 1 == t.size()) return t.size();
    if (word && WordEscape(t, i) > 0) {
      i += 4;
      continue;
    }
    if (Delimiter(t[i], word) || Marker(t, i, word)) return t[i - 1] == '.' ? i - 1 : i;
  }
  return t.size();
}

// Start of the word holding q: after the last delimiter before it (the ";" of an escape of
// a word's character is none); the first character always belongs.
std::size_t Start(const std::string& t, std::size_t q) {
  for (std::size_t i = q;; --i) {
    if (i == 0) return 0;
    if (t[i] == ';' && i >= 4 && WordEscape(t, i - 4) > 0) {
      i -= 4;
      if (i == 0) return 0;
      continue;
    }
    if (Delimiter(t[i], true)) return i + 1;
  }
}

// End of the link holding pos, npos when pos is in none.
std::size_t LinkAround(const std::string& t, std::size_t pos) {
  std::size_t open = t.rfind("<a href=\"", pos);
  if (open == npos) return npos;
  std::size_t close = t.find("</a>", open);
  return pos < close + 4 ? close + 4 : npos;
}

std::string Escape(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    switch (s[i]) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      case '\r':
        if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
        out += "<br>";
        break;
      case '\n': out += "<br>"; break;
      case ' ': {
        std::size_t run = 1;
        while (i + run < s.size() && s[i + run] == ' ') ++run;
        i += run - 1;
        if (run == 1) {
          out += ' ';
        } else {
          for (std::size_t k = 0; k < (run % 30 == 1 ? run - 1 : run); ++k) out += "&nbsp;";
          if (run % 30 == 1) out += ' ';
        }
        break;
      }
      default: out += s[i];
    }
  }
  return out;
}

// A web address less what may close the sentence after it, one piece at a time: a closing
// quote (escaped or typographic), or one of . , ; : ! ? ) ] (not the ";" of "&amp;"),
// never into the scheme.
std::string TrimWeb(std::string a, std::size_t scheme) {
  const std::vector<std::string> quotes = {"&quot;", "&#39;", "\u201D", "\u2019", "\u00BB"};
  while (a.size() > scheme) {
    std::size_t cut = 0;
    for (const std::string& q : quotes)
      if (a.size() >= q.size() && a.compare(a.size() - q.size(), q.size(), q) == 0) cut = q.size();
    if (cut == 0 && std::string_view(".,;:!?)]").find(a.back()) != npos &&
        !(a.size() >= 5 && a.compare(a.size() - 5, 5, "&amp;") == 0))
      cut = 1;
    if (cut == 0 || a.size() - cut < scheme) break;
    a.resize(a.size() - cut);
  }
  return a;
}

// Typographic quotation marks: never part of a mail address.
bool Quote(const std::string& word, std::size_t i, std::size_t& length) {
  for (const std::string q :
       {"\u201C", "\u201D", "\u2018", "\u2019", "\u201E", "\u201A", "\u2039", "\u203A", "\u00AB", "\u00BB"}) {
    if (word.compare(i, q.size(), q) == 0) {
      length = q.size();
      return true;
    }
  }
  return false;
}

// What stands before a mail address in its word whose "@" is at `at`: quotation marks and
// characters no address begins with (it begins with a letter, a digit, a non-ASCII byte or
// one of !#$%&'*+-/=?^_`{|}~); `at` when nothing is left before the "@".
std::size_t LeadMail(const std::string& word, std::size_t at) {
  std::size_t n = 0, quote = 0;
  while (n < at) {
    if (Quote(word, n, quote)) {
      n += quote;
    } else if (word.compare(n, 5, "&#39;") == 0) {
      n += 5;
    } else if (std::isalnum(static_cast<unsigned char>(word[n])) || static_cast<unsigned char>(word[n]) >= 0x80 ||
               std::string_view("!#$%&'*+-/=?^_`{|}~").find(word[n]) != npos) {
      break;
    } else {
      ++n;
    }
  }
  return n;
}

// A mail address: the word from `lead` up to the end of the domain after its "@" at `at`
// (letters, digits, "-", "_", "." and non-ASCII bytes, up to a quotation mark), less final
// "." and "-"; "" without a domain.
std::string TrimMail(const std::string& word, std::size_t lead, std::size_t at) {
  std::size_t n = at + 1, quote = 0;
  while (n < word.size() && !Quote(word, n, quote) &&
         (std::isalnum(static_cast<unsigned char>(word[n])) || word[n] == '-' || word[n] == '_' || word[n] == '.' ||
          static_cast<unsigned char>(word[n]) >= 0x80))
    ++n;
  while (n > at + 1 && (word[n - 1] == '.' || word[n - 1] == '-')) --n;
  return n == at + 1 ? "" : word.substr(lead, n - lead);
}

void LinkWeb(std::string& t, std::string_view scheme) {
  for (std::size_t p = vt::FindNoCase(t, scheme); p != npos; p = vt::FindNoCase(t, scheme, p)) {
    if (std::size_t end = LinkAround(t, p); end != npos) {
      p = end;
      continue;
    }
    const std::string a = TrimWeb(t.substr(p, End(t, p, false) - p), scheme.size());
    const std::string link = "<a href=\"" + a + "\">" + a + "</a>";
    t.replace(p, a.size(), link);
    p += link.size();
  }
}

void LinkMail(std::string& t) {
  for (std::size_t q = t.find('@'); q != npos; q = t.find('@', q)) {
    if (std::size_t end = LinkAround(t, q); end != npos) {
      q = end;
      continue;
    }
    const std::size_t s = Start(t, q), e = End(t, q, true);
    const std::string word = t.substr(s, e - s);
    const std::size_t lead = LeadMail(word, q - s);
    const std::string m = lead == q - s ? "" : TrimMail(word, lead, q - s);
    if (word.find('.') == npos || vt::FindNoCase(word, "http:") != npos || vt::FindNoCase(word, "https:") != npos ||
        m.find('.') == npos) {
      q = std::max(q + 1, e);
      continue;
    }
    const std::string link = "<a href=\"mailto:" + m + "\">" + m + "</a>";
    t.replace(s + lead, m.size(), link);
    q = s + lead + link.size() + (word.size() - lead - m.size());  // the rest of the word holds no address
  }
}

std::string TextToHTML(std::string_view plain) {
  std::string t = Escape(plain);
  LinkWeb(t, "http:");
  LinkWeb(t, "https:");
  LinkMail(t);
  return kOpen + t + kClose;
}

// Every element removed from the whole text at once, the search starting over each time.
std::string RemoveElement(std::string_view html, std::string_view element) {
  std::string t(html);
  const std::string open = "<" + std::string(element), close = "</" + std::string(element);
  while (true) {
    std::size_t a = vt::FindNoCase(t, open);
    if (a == npos) break;
    std::size_t b = vt::FindNoCase(t, close, a + 1);
    if (b == npos) break;
    std::size_t c = t.find('>', b + 1);
    if (c == npos) break;
    t.erase(a, c - a + 1);
  }
  return t;
}

std::string AddThousands(std::string_view text) {
  std::string t = vt::TrimSpaces(text), out;
  for (std::size_t i = t.size(), taken = 1; i-- > 0; ++taken) {
    out.insert(out.begin(), t[i]);
    if (taken % 3 == 0 && i > 0) out.insert(out.begin(), ',');
  }
  return out;
}

}  // namespace reference

// Random texts made of pieces that meet at awkward places.
std::vector<std::string> RandomTexts(const std::vector<std::string>& pieces, int count, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<std::string> texts;
  for (int i = 0; i < count; ++i) {
    std::string t;
    const auto length = random() % 12;
    for (uint32_t k = 0; k < length; ++k) t += pieces[random() % pieces.size()];
    texts.push_back(std::move(t));
  }
  return texts;
}

uint64_t Fnv1a(uint64_t h, std::string_view s) {
  for (char c : s) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
  return (h ^ 0xff) * 0x100000001b3ULL;  // a separator, so that outputs do not run together
}

}  // namespace

TEST(TextToHtmlBytes, TrickyTextsKeepTheirPages) {
  struct Case {
    std::string text, inner;
  };
  const std::vector<Case> cases = {
      {"", ""},
      // A link inside a link, and the address inside it; the text's last character always
      // belongs to the link, even a space.
      {"http://a.b/https://c.d/e@f.g ", "<a href=\"http://a.b/https://c.d/e@f.g \">http://a.b/https://c.d/e@f.g </a>"},
      {"http://a.b/https://c.d/e@f.g x", "<a href=\"http://a.b/https://c.d/e@f.g\">http://a.b/https://c.d/e@f.g</a> x"},
      // A secure address before a plain one in the same word: each becomes its own link.
      {"https://a.b/http://c.d x", "<a href=\"https://a.b/\">https://a.b/</a><a href=\"http://c.d\">http://c.d</a> x"},
      {"https://a.b.http://c.d", "<a href=\"https://a.b\">https://a.b</a>.<a href=\"http://c.d\">http://c.d</a>"},
      // A mail address right before a web address, in one word.
      {"x@y.zhttp://a.b", "<a href=\"mailto:x@y.z\">x@y.z</a><a href=\"http://a.b\">http://a.b</a>"},
      {"a.b@c.d.https://x.y", "<a href=\"mailto:a.b@c.d\">a.b@c.d</a>.<a href=\"https://x.y\">https://x.y</a>"},
      {"x@http://a.b.c", "x@<a href=\"http://a.b.c\">http://a.b.c</a>"},
      {"a@b.c,https://x.y;u@v.w",
       "<a href=\"mailto:a@b.c\">a@b.c</a>,<a href=\"https://x.y;u@v.w\">https://x.y;u@v.w</a>"},
      // Trailing punctuation and the end of the text.
      {"(http://a.b.) x", "(<a href=\"http://a.b\">http://a.b</a>.) x"},
      {"see http://a.b.", "see <a href=\"http://a.b\">http://a.b</a>."},
      {"see http://a.b.\r\n", "see <a href=\"http://a.b\">http://a.b</a>.<br>"},
      {"a@b.c.", "<a href=\"mailto:a@b.c\">a@b.c</a>."},
      {"x [a@b.c].", "x [<a href=\"mailto:a@b.c\">a@b.c</a>]."},
      {"[a@b.c].", "[<a href=\"mailto:a@b.c\">a@b.c</a>]."},
      {"(x@y.z)", "(<a href=\"mailto:x@y.z\">x@y.z</a>)"},
      {"x (y@z.w)", "x (<a href=\"mailto:y@z.w\">y@z.w</a>)"},
      // Escapes: where they end a link and where they end a mail address.
      {"<http://a.b/?x=1&y=2>", "&lt;<a href=\"http://a.b/?x=1&amp;y=2\">http://a.b/?x=1&amp;y=2</a>&gt;"},
      {"http://a.b/\"q\" 'x'", "<a href=\"http://a.b/&quot;q\">http://a.b/&quot;q</a>&quot; &#39;x&#39;"},
      // "&" and "'" belong to an address's word (o'neil@x.test): the domain ends the address,
      // and the rest of its word holds no second one, as after ":".
      {"a@b.c&d@e.f\"g@h.i'",
       "<a href=\"mailto:a@b.c\">a@b.c</a>&amp;d@e.f&quot;<a href=\"mailto:g@h.i\">g@h.i</a>&#39;"},
      {"o'neil@x.test 'ann@y.test'",
       "<a href=\"mailto:o&#39;neil@x.test\">o&#39;neil@x.test</a> &#39;<a "
       "href=\"mailto:ann@y.test\">ann@y.test</a>&#39;"},
      {"&nbsp;a@b.c&nbsp;", "&amp;nbsp;<a href=\"mailto:a@b.c\">a@b.c</a>&amp;nbsp;"},
      {"http://a.b&nbsp;c", "<a href=\"http://a.b&amp;nbsp;c\">http://a.b&amp;nbsp;c</a>"},
      {"x  http://a.b.  y@z.w.  v",
       "x&nbsp;&nbsp;<a href=\"http://a.b\">http://a.b</a>.&nbsp;&nbsp;"
       "<a href=\"mailto:y@z.w\">y@z.w</a>.&nbsp;&nbsp;v"},
      // Mixed case.
      {"HtTp://A.B/C hTTPs://X.Y", "<a href=\"HtTp://A.B/C\">HtTp://A.B/C</a> <a href=\"hTTPs://X.Y\">hTTPs://X.Y</a>"},
      {"a@HTTP:b.c", "a@<a href=\"HTTP:b.c\">HTTP:b.c</a>"},
      // UTF-8 around and inside links.
      {"ünï http://ä.b/ö ü@é.fr ñ",
       "ünï <a href=\"http://ä.b/ö\">http://ä.b/ö</a> <a href=\"mailto:ü@é.fr\">ü@é.fr</a> ñ"},
      // Several "@" (the address ends with its domain, the rest of its word is no second
      // one), and "@" without an address.
      {"a.b@c.d@e.f x@y", "<a href=\"mailto:a.b@c.d\">a.b@c.d</a>@e.f x@y"},
      {"a@b.c:d@e.f", "<a href=\"mailto:a@b.c\">a@b.c</a>:d@e.f"},
      {"@a.b a.b@ @ @@", "@a.b a.b@ @ @@"},
      // Schemes with nothing after them.
      {"http:", "<a href=\"http:\">http:</a>"},
      {"http:https: x", "<a href=\"http:https\">http:https</a>: x"},
      {"https:", "<a href=\"https:\">https:</a>"},
      {"http", "http"},
      // Line breaks end links and addresses.
      {"http://a.b\r\nc@d.e\rf@g.h\n",
       "<a href=\"http://a.b\">http://a.b</a><br><a href=\"mailto:c@d.e\">c@d.e</a><br>"
       "<a href=\"mailto:f@g.h\">f@g.h</a><br>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(modText::TextToHTML(c.text), kOpen + c.inner + kClose);
    EXPECT_EQ(reference::TextToHTML(c.text), kOpen + c.inner + kClose);
  }
}

TEST(TextToHtmlBytes, RandomTextsAsTheReferenceMakesThem) {
  const std::vector<std::string> pieces = {
      "http://", "https://", "HTTP:", "hTtPs:",   "a.b",      "x",       "@",      "@@",   ".",  ",",    ";",
      " ",       "  ",       "\r\n",  "\r",       "\n",       "(",       ")",      "[",    "]",  "<",    ">",
      "&",       "\"",       "'",     "&nbsp;",   "&amp;",    "&lt;",    "ü",      "é.fr", "/",  "?q=1", "c@d.e",
      "www.",    "mailto:",  ".)",    "http:a@b", "ab.cd@ef", "x@http:", "s:",     "htt",  "p:", "ht",   "tps:",
      ":",       "!",        "-",     "\u201D",   "\u201C",   "\u00AB",  "\u00BB",
  };
  for (const auto& text : RandomTexts(pieces, 20000, 34)) {
    ASSERT_EQ(modText::TextToHTML(text), reference::TextToHTML(text)) << "text: " << text;
  }
}

// Removing an element can join the text around it into a new opening tag ("<scr" + "ipt>"),
// which is removed in turn.
TEST(TextHelperBytes, RemoveElementAndThousandsAsTheReferenceMakesThem) {
  const std::vector<std::string> pieces = {"<script", "</script", ">", "<scr", "ipt", "x", "<SCRIPT>", "</Script >",
                                           "<",       "/",        "s", "c",    "r",   "i", "p",        "t"};
  for (const auto& html : RandomTexts(pieces, 20000, 34)) {
    ASSERT_EQ(modText::RemoveElement(html, "script"), reference::RemoveElement(html, "script")) << "html: " << html;
    ASSERT_EQ(modText::RemoveElement(html, "s"), reference::RemoveElement(html, "s")) << "html: " << html;
  }
  EXPECT_EQ(modText::RemoveElement("<scr<script>x</script>ipt>y</script>z", "script"), "z");
  for (const std::string number : {"", "1", "12", "123", "1234", "-123", "-1234", " 1234567 ", "12345678901"})
    EXPECT_EQ(modText::AddThousands(number), reference::AddThousands(number)) << number;
}

TEST(MakeSafeHtmlBytes, TrickyPagesKeepTheirCleanedForm) {
  gDataPath = "/data/";
  auto shown = [](std::string_view src) { return src.rfind("cid:", 0) == 0; };
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"<img alt=\"a & b\" src=\"http://x/p.gif\">", vt::PictureFrame("a & b")},
      {"<IMG SRC=cid:x ALT=y>", "<IMG SRC=cid:x ALT=y>"},
      {"<img src=\"cid:a\" alt=\"b\" onload=\"x()\">", "<img src=\"cid:a\" alt=\"b\">"},
      {"<img alt=\"x\r\ny\tz\">", vt::PictureFrame("x  y z")},
      {"<img alt=\"  \" src=http://x>a", "a"},
      {"<img alt=<b>x src=y>", vt::PictureFrame("<b") + "x src=y>"},
      {"<img alt=\"ü&lt;\" src=\"http://x\">", vt::PictureFrame("ü&lt;")},
      {"<img src=x alt='unclosed", "&lt;img src=x alt='unclosed"},
      {"<p>text <a href=\"http://x", "<p>text &lt;a href=\"http://x"},
      {"<a href=\"http://x\" title='<b>'>y</a>", "<a href=\"blocked://x\" title=\"&lt;b&gt;\">y</a>"},
      {"<div a=1 b c='d' e=\"f\">", "<div a=1 b c='d' e=\"f\">"},
      {"<DIV A=1 onMouseOver=x B>", "<DIV A=\"1\" B>"},
      {"<!doctype html><img alt=a>", "<!doctype html>" + vt::PictureFrame("a")},
      {"<a href=HTTP://x.y/z>HTTP://x.y/z</a>", "<a href=\"blocked://x.y/z\">HTTP://x.y/z</a>"},
      {"<a href=\"mailto:a@b.c\">a@b.c</a>", "<a href=\"mailto:a@b.c\">a@b.c</a>"},
      {"<table background=\"cid:x\"><td background=http://x>", "<table background=\"cid:x\"><td>"},
      {"a<br/>b<br />c", "a<br/>b<br />c"},
      {"<img alt=\"a\" src=\"http://x/p.gif\"/>", vt::PictureFrame("a")},
      {"<p>1 < 2 & 3 > 2</p>", "<p>1 &lt; 2 & 3 > 2</p>"},
      {"<script>x", "x"},
      {"<style>p{}</style><style>x", "<style>p{}</style><style>x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(modApplication::MakeSafeHTML(c.in, 1, shown), c.out);
  }
  vt::ResetGlobals();
}

// Random pages cleaned with pictures hidden and links blocked, and without either: a
// digest of all the outputs, taken from the cleaner before it was made faster. Any change
// in any byte of any output changes it.
TEST(MakeSafeHtmlBytes, RandomPagesGiveThePinnedDigest) {
  gDataPath = "/data/";
  const std::vector<std::string> pieces = {
      "<img",
      " alt=",
      "\"a b\"",
      " src=",
      "http://x/p.gif",
      "cid:a",
      "'q'",
      ">",
      "<a",
      " href=",
      "HTTPS:",
      "<p",
      "</p>",
      " onclick=",
      "x",
      "<",
      "<script>",
      "</script>",
      "<!--",
      "-->",
      "<style>",
      "</style>",
      "url(",
      " style=",
      "\"",
      "'",
      " ",
      "=",
      "&#104;",
      "/",
      "<!doctype html>",
      "ü",
      "&lt;",
      "<br/>",
      "\r\n",
      "<iframe>",
      "</iframe>",
      " data=",
      "javascript:",
      "<meta>",
  };
  auto shown = [](std::string_view src) { return src.rfind("cid:", 0) == 0; };
  uint64_t digest = 0xcbf29ce484222325ULL;
  for (const auto& page : RandomTexts(pieces, 4000, 34)) {
    digest = Fnv1a(digest, modApplication::MakeSafeHTML(page, 1, shown));
    digest = Fnv1a(digest, modApplication::MakeSafeHTML(page, 0));
  }
  EXPECT_EQ(digest, 17864563683606679326ULL);
  vt::ResetGlobals();
}
