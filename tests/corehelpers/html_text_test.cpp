/*
 * Pins down the exact output of the helpers that scan words, turn plain text into linked HTML,
 * turn HTML back into text, and strip pages of what could run or load. Most tests are tables of
 * input and expected string, compared byte for byte, so a change in quoting, escaping or spacing
 * shows up as a failure. Plain text goes through TextToHTML, while markup goes through
 * MakeSafeHTML or the vt functions behind a load policy. The data folder gDataPath is global
 * state: each test that sets it ends with vt::ResetGlobals(). The last test repeats short awkward
 * units into very large inputs and checks that the same helpers still finish with sane results.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/globals.h"
#include "base/text.h"
#include "core/html_safety.h"
#include "core/html_text.h"
#include "records/record_text.h"
#include "tests/support/time_limits.h"

namespace {

// The wrapper TextToHTML puts around its result, even around an empty text. Tests compare it
// literally and also cut it off by its length, so it must match the converter's output character
// for character.
const std::string kOpen = "<BODY><font SIZE='2'><font face='Courier New'>";
const std::string kClose = "</font></BODY>";

std::string Page(const std::string& inner) { return kOpen + inner + kClose; }

// A count of zero or less gives an empty string.
std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

}  // namespace

TEST(WordScanners, PositionsAroundDelimiters) {
  struct Case {
    std::string text;
    int32_t pos, start, end, linkEnd;
    std::string word;
  };
  const std::vector<Case> cases = {
      {"see a@b.com, ok", 6, 5, 11, 12, "a@b.com"},  // comma ends a word, not a link
      {"see a@b.com. ok", 6, 5, 11, 11, "a@b.com"},  // full stop before the delimiter dropped
      {"see a@b.com.", 6, 5, 12, 12, "a@b.com."},    // the last character always belongs
      {"a (x@y.z) b", 5, 4, 8, 8, "x@y.z"},          // brackets
      {"a <x@y.z> b", 5, 4, 8, 8, "x@y.z"},
      {"(x@y.z)", 3, 1, 7, 7, "(x@y.z)"},              // the first and last characters always belong
      {"a&nbspb@c.d&nbspe", 8, 7, 11, 11, "b@c.d"},    // the non-breaking space marks
      {"a&nbsp;b@c.d&nbsp;e", 9, 8, 12, 12, "b@c.d"},  // also with their semicolons
      {"word", 1, 1, 4, 4, "word"},
      {"a;b", 3, 3, 3, 3, "b"},
  };
  // The checks are EXPECT, so a failing case does not stop the rest of the table, and the trace
  // adds the input text to the failure message.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(modTools::WordStart(c.text, c.pos), c.start);
    EXPECT_EQ(modTools::WordEnd(c.text, c.pos), c.end);
    EXPECT_EQ(modTools::LinkEnd(c.text, c.pos), c.linkEnd);
    EXPECT_EQ(modTools::GetWord(c.text, c.pos), c.word);
  }
  // A position outside 1 to the text's length gives -1: 0 lies before the first character, 4 is
  // past the end of "abc", and an empty text has no valid position at all.
  EXPECT_EQ(modTools::WordStart("abc", 0), -1);
  EXPECT_EQ(modTools::WordEnd("abc", 4), -1);
  EXPECT_EQ(modTools::LinkEnd("", 1), -1);
  EXPECT_EQ(modTools::GetWord("a b", 2), "");  // on a delimiter: no word
}

// A single space stays an ordinary space so that lines can still wrap, while a run of spaces has
// to become non-breaking ones, since HTML shows a run of ordinary spaces as one.
TEST(TextToHtml, SpacesAndLineBreaks) {
  EXPECT_EQ(modText::TextToHTML(""), kOpen + kClose);
  EXPECT_EQ(modText::TextToHTML("a b"), Page("a b"));
  EXPECT_EQ(modText::TextToHTML("a  b"), Page("a&nbsp;&nbsp;b"));
  // Spaces are replaced in pairs, and an odd one at the end stays ordinary. 31 spaces are 15
  // pairs, giving 30 marks and one space; 32 are 16 pairs with nothing left over; 61 are 30 pairs,
  // giving 60 marks and one space.
  EXPECT_EQ(modText::TextToHTML(std::string(31, ' ')), Page(Repeat("&nbsp;", 30) + " "));
  EXPECT_EQ(modText::TextToHTML(std::string(32, ' ')), Page(Repeat("&nbsp;", 32)));
  EXPECT_EQ(modText::TextToHTML(std::string(61, ' ')), Page(Repeat("&nbsp;", 60) + " "));
  // CR LF counts as one line break, not two, and a lone CR or a lone LF counts as one as well.
  EXPECT_EQ(modText::TextToHTML("a\r\nb\rc\nd"), Page("a<br>b<br>c<br>d"));
}

TEST(TextToHtml, Links) {
  struct Case {
    std::string text, inner;
  };
  const std::vector<Case> cases = {
      {"go http://a.com/x, now", "go <a href=\"http://a.com/x\">http://a.com/x</a>, now"},
      {"go http://a.com. Now", "go <a href=\"http://a.com\">http://a.com</a>. Now"},
      {"go http://a.com.", "go <a href=\"http://a.com\">http://a.com</a>."},
      {"(see http://a.com)", "(see <a href=\"http://a.com\">http://a.com</a>)"},
      {"(http://a.com) x", "(<a href=\"http://a.com\">http://a.com</a>) x"},
      {"HTTPS://A.COM/p?q=1;r=2 x", "<a href=\"HTTPS://A.COM/p?q=1;r=2\">HTTPS://A.COM/p?q=1;r=2</a> x"},
      {"http://a.com/?a=1&b=2", "<a href=\"http://a.com/?a=1&amp;b=2\">http://a.com/?a=1&amp;b=2</a>"},
      {"mail me@x.org. Bye", "mail <a href=\"mailto:me@x.org\">me@x.org</a>. Bye"},
      {"mail me@x.org.", "mail <a href=\"mailto:me@x.org\">me@x.org</a>."},
      {"Ann <ann@x.org>", "Ann &lt;<a href=\"mailto:ann@x.org\">ann@x.org</a>&gt;"},
      {"user@localhost here", "user@localhost here"},
      {"http://u@x.com", "<a href=\"http://u@x.com\">http://u@x.com</a>"},
      {"a@b.c,d@e.f", "<a href=\"mailto:a@b.c\">a@b.c</a>,<a href=\"mailto:d@e.f\">d@e.f</a>"},
      {"line http://a.com\r\nnext", "line <a href=\"http://a.com\">http://a.com</a><br>next"},
      // After two spaces: neither address begins with the ";" of the non-breaking space.
      {"see  http://a.com  or  me@x.org  now",
       "see&nbsp;&nbsp;<a href=\"http://a.com\">http://a.com</a>&nbsp;&nbsp;or&nbsp;&nbsp;"
       "<a href=\"mailto:me@x.org\">me@x.org</a>&nbsp;&nbsp;now"},
      // An address inside a web address is neither linked twice nor cut into the markup.
      {"http://a.com/?u=https://b.com/,c@d.ef",
       "<a href=\"http://a.com/?u=https://b.com/,c@d.ef\">http://a.com/?u=https://b.com/,c@d.ef</a>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(modText::TextToHTML(c.text), Page(c.inner));
  }
}

// "&", "<", ">" and quotes around and inside links: the page shows the text escaped, and each
// link's attribute, read as HTML reads a double-quoted value, is the address as written.
TEST(TextToHtml, LinksKeepTheirAddressesAsWritten) {
  struct Case {
    std::string text, inner;
    // The href values expected in the page, in page order and with their escapes undone.
    std::vector<std::string> targets;
  };
  const std::vector<Case> cases = {
      {"https://x.test/c?q=1&r=2",
       "<a href=\"https://x.test/c?q=1&amp;r=2\">https://x.test/c?q=1&amp;r=2</a>",
       {"https://x.test/c?q=1&r=2"}},
      {"<https://x.test/?a=1&b=2>",
       "&lt;<a href=\"https://x.test/?a=1&amp;b=2\">https://x.test/?a=1&amp;b=2</a>&gt;",
       {"https://x.test/?a=1&b=2"}},
      {"'http://x.test/p?a=\"b\"&c='d'' x",
       "&#39;<a href=\"http://x.test/p?a=&quot;b&quot;&amp;c=&#39;d\">http://x.test/p?a=&quot;b&quot;&amp;c=&#39;d</a>"
       "&#39;&#39; x",
       {"http://x.test/p?a=\"b\"&c='d"}},
      {"http://x.test/&amp;&lt;x",
       "<a href=\"http://x.test/&amp;amp;&amp;lt;x\">http://x.test/&amp;amp;&amp;lt;x</a>",
       {"http://x.test/&amp;&lt;x"}},
      {"o'neil@x.test", "<a href=\"mailto:o&#39;neil@x.test\">o&#39;neil@x.test</a>", {"mailto:o'neil@x.test"}},
      {"'o'neil@x.test'",
       "&#39;<a href=\"mailto:o&#39;neil@x.test\">o&#39;neil@x.test</a>&#39;",
       {"mailto:o'neil@x.test"}},
      {"<tom&jerry@x.test>",
       "&lt;<a href=\"mailto:tom&amp;jerry@x.test\">tom&amp;jerry@x.test</a>&gt;",
       {"mailto:tom&jerry@x.test"}},
      {"\"tom&jerry@x.test\" or a&b",
       "&quot;<a href=\"mailto:tom&amp;jerry@x.test\">tom&amp;jerry@x.test</a>&quot; or a&amp;b",
       {"mailto:tom&jerry@x.test"}},
      // A ";" written in the text ends a word, also after "&amp".
      {"x&amp;y@x.test&amp;z", "x&amp;amp;<a href=\"mailto:y@x.test\">y@x.test</a>&amp;amp;z", {"mailto:y@x.test"}},
  };
  // A double-quoted attribute value as HTML reads it: the escapes this conversion writes.
  auto decode = [](std::string v) {
    // The order matters: "&amp;" must come last. An address containing "&lt;" is written as
    // "&amp;lt;"; undoing "&amp;" first would produce a new "&lt;", and the next round would
    // wrongly turn that into "<".
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}}) {
      // The search goes on after the inserted character, so a decoded "&" is not combined with
      // what follows it: "&amp;amp;" becomes "&amp;" and not "&".
      for (std::size_t i = v.find(from); i != std::string::npos; i = v.find(from, i + to.size()))
        v.replace(i, from.size(), to);
    }
    return v;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string page = modText::TextToHTML(c.text);
    EXPECT_EQ(page, Page(c.inner));
    std::vector<std::string> targets;
    // The 6 is the length of the text href=" that was searched for. The next raw quote closes the
    // value, because quotes belonging to the address are written as &quot; in the page.
    for (std::size_t i = page.find("href=\""); i != std::string::npos; i = page.find("href=\"", i + 1))
      targets.push_back(decode(page.substr(i + 6, page.find('"', i + 6) - i - 6)));
    // Comparing whole lists also catches a link too many, a missing one, or two in the wrong
    // order.
    EXPECT_EQ(targets, c.targets);
  }
}

// A link ends where its address ends: the punctuation of the sentence around it stays text.
TEST(TextToHtml, LinksLeaveTheSentencesPunctuationOut) {
  struct Case {
    std::string text, inner;
  };
  const std::vector<Case> cases = {
      // The notice of a refused recipient: the colon is no part of the address.
      {"Delivery to juergen@example.test: 550 no such user",
       "Delivery to <a href=\"mailto:juergen@example.test\">juergen@example.test</a>: 550 no such user"},
      {"ask juergen@example.test!", "ask <a href=\"mailto:juergen@example.test\">juergen@example.test</a>!"},
      {"ask juergen@example.test?", "ask <a href=\"mailto:juergen@example.test\">juergen@example.test</a>?"},
      {"write (juergen@example.test)", "write (<a href=\"mailto:juergen@example.test\">juergen@example.test</a>)"},
      {"to ann@mail-1.example.test:25", "to <a href=\"mailto:ann@mail-1.example.test\">ann@mail-1.example.test</a>:25"},
      // Nor are the brackets and quotes before an address, even at the start of the text.
      {"(ann@example.test) wrote", "(<a href=\"mailto:ann@example.test\">ann@example.test</a>) wrote"},
      {"[ann@example.test]", "[<a href=\"mailto:ann@example.test\">ann@example.test</a>]"},
      {"<ann@example.test>", "&lt;<a href=\"mailto:ann@example.test\">ann@example.test</a>&gt;"},
      {"\"ann@example.test\"", "&quot;<a href=\"mailto:ann@example.test\">ann@example.test</a>&quot;"},
      {"'ann@example.test'", "&#39;<a href=\"mailto:ann@example.test\">ann@example.test</a>&#39;"},
      {"\u201Cann@example.test\u201D", "\u201C<a href=\"mailto:ann@example.test\">ann@example.test</a>\u201D"},
      {"\u2018ann@example.test\u2019", "\u2018<a href=\"mailto:ann@example.test\">ann@example.test</a>\u2019"},
      {"\u00ABann@example.test\u00BB.", "\u00AB<a href=\"mailto:ann@example.test\">ann@example.test</a>\u00BB."},
      {"an \u201Eann@example.test\u201C", "an \u201E<a href=\"mailto:ann@example.test\">ann@example.test</a>\u201C"},
      {"...ann@example.test", "...<a href=\"mailto:ann@example.test\">ann@example.test</a>"},
      // What an address may begin with stays; an address needs something before its "@".
      {"_ann+x@example.test", "<a href=\"mailto:_ann+x@example.test\">_ann+x@example.test</a>"},
      {"@example.test (@example.test) \"@example.test\"", "@example.test (@example.test) &quot;@example.test&quot;"},
      // Web addresses: one mark or several at the end, quotes, brackets.
      {"see http://a.test/x.", "see <a href=\"http://a.test/x\">http://a.test/x</a>."},
      {"see http://a.test/x:", "see <a href=\"http://a.test/x\">http://a.test/x</a>:"},
      {"see http://a.test/x; y", "see <a href=\"http://a.test/x\">http://a.test/x</a>; y"},
      {"is it http://a.test/x?!", "is it <a href=\"http://a.test/x\">http://a.test/x</a>?!"},
      {"(see https://a.test/x).", "(see <a href=\"https://a.test/x\">https://a.test/x</a>)."},
      {"[https://a.test/x]", "[<a href=\"https://a.test/x\">https://a.test/x</a>]"},
      {"\"http://a.test/x\"", "&quot;<a href=\"http://a.test/x\">http://a.test/x</a>&quot;"},
      {"'http://a.test/x'.", "&#39;<a href=\"http://a.test/x\">http://a.test/x</a>&#39;."},
      {"\u201Chttp://a.test/x\u201D", "\u201C<a href=\"http://a.test/x\">http://a.test/x</a>\u201D"},
      {"(\"http://a.test/x\")", "(&quot;<a href=\"http://a.test/x\">http://a.test/x</a>&quot;)"},
      {"\u00AB<https://a.test/x>\u00BB", "\u00AB&lt;<a href=\"https://a.test/x\">https://a.test/x</a>&gt;\u00BB"},
      // What belongs to an address stays: marks inside it, a final "&", a final "/".
      {"http://a.test/a,b;c:d?e=1&f=2 x",
       "<a href=\"http://a.test/a,b;c:d?e=1&amp;f=2\">http://a.test/a,b;c:d?e=1&amp;f=2</a> x"},
      {"http://a.test/?x&", "<a href=\"http://a.test/?x&amp;\">http://a.test/?x&amp;</a>"},
      {"http://a.test/x/.", "<a href=\"http://a.test/x/\">http://a.test/x/</a>."},
      // Never less than the scheme.
      {"http:.", "<a href=\"http:\">http:</a>."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(modText::TextToHTML(c.text), Page(c.inner));
  }
}

// Instead of comparing with a fixed page, this looks at each tag and each href in the result, so
// the hostile texts may be linked or not, as long as no markup of their own comes through.
TEST(TextToHtml, PlainTextNeverBecomesLiveMarkup) {
  const std::vector<std::string> hostile = {
      "<script>alert(1)</script>", "<img src=x onerror=alert(1)>", "http://x.com/'><script>alert(1)</script>",
      "\"><img src=x>@a.b",        "a'onmouseover='x'@b.com",      "<a href='javascript:alert(1)'>x</a>",
  };
  for (const auto& h : hostile) {
    SCOPED_TRACE(h);
    std::string page = modText::TextToHTML(h);
    // The wrapper is cut off first, since its body and font tags would fail the check below.
    std::string inner = page.substr(kOpen.size(), page.size() - kOpen.size() - kClose.size());
    // Every tag in the page is one of ours: a link opening, its closing or a line break.
    for (std::size_t i = inner.find('<'); i != std::string::npos; i = inner.find('<', i + 1)) {
      std::string rest = inner.substr(i);
      // rfind with position 0 is a test for a prefix: it can only match at the very start of rest.
      bool ours = rest.rfind("<a href=\"http", 0) == 0 || rest.rfind("<a href=\"mailto:", 0) == 0 ||
                  rest.rfind("</a>", 0) == 0 || rest.rfind("<br>", 0) == 0;
      EXPECT_TRUE(ours) << rest;
    }
    // Inside our links' quoted href no quote of the text survives.
    for (std::size_t i = inner.find("href=\""); i != std::string::npos; i = inner.find("href=\"", i + 1)) {
      std::size_t end = inner.find('"', i + 6);
      // This has to be an ASSERT: without a closing quote, end is npos, and end + 1 would wrap
      // round to 0 and look at an unrelated character.
      ASSERT_NE(end, std::string::npos);
      // The converter writes nothing but the href in a link's opening tag, so the closing quote
      // must be followed by ">". A quote let through from the text would end the value early and
      // leave something else there.
      EXPECT_EQ(inner[end + 1], '>');
    }
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_EQ(page.find("<img"), std::string::npos);
  }
  EXPECT_EQ(modText::TextToHTML("<b>&amp;"), Page("&lt;b&gt;&amp;amp;"));
}

TEST(HtmlToText, TagsDroppedParagraphsKept) {
  // Only the end of a paragraph produces a line break. Line breaks in the source are dropped
  // without a space in their place, so "one\r\ntwo" joins into one word.
  EXPECT_EQ(modText::HTMLToText(""), "");
  EXPECT_EQ(modText::HTMLToText("<html><body><p>Hello</p></body></html>"), "Hello\r\n");
  EXPECT_EQ(modText::HTMLToText("one\r\ntwo\nthree"), "onetwothree");
  // The "=" followed by CR LF is a soft break and vanishes, joining "bo" and "ld". Spaces at both
  // ends are trimmed, but "&nbsp;" is passed on undecoded.
  EXPECT_EQ(modText::HTMLToText("  a <b>bo=\r\nld</b> &nbsp;x  "), "a bold &nbsp;x");
  // A loose ">" is dropped on its own, leaving the spaces on either side of it, and a tag still
  // open at the end of the text is dropped with its contents.
  EXPECT_EQ(modText::HTMLToText("a > b <i"), "a  b");
  // Only "=" followed by CR LF is a soft break: "=" before a lone LF, or at the end of the text,
  // stays.
  EXPECT_EQ(modText::RemoveSoftBreaks("ab=\r\ncd=\nx="), "abcd=\nx=");
}

TEST(TextHelpers, CountRemoveAndThousands) {
  // Overlapping matches count: "aa" begins at the first, second and third character of "aaaa".
  EXPECT_EQ(modText::CountText("aaaa", "aa"), 3);
  EXPECT_EQ(modText::CountText("1.2.3.4", "."), 3);
  EXPECT_EQ(modText::CountText("ab", "abc"), 0);
  // Opening and closing tags match in either case, a space before the closing ">" is allowed, and
  // the content goes with the tags.
  EXPECT_EQ(modText::RemoveElement("a<SCRIPT>x</script>b<script>y</Script >c", "script"), "abc");
  // Without a closing tag nothing is removed, because there is no telling where the element ends.
  // MakeSafeHTML is stricter and drops the lone opening tag.
  EXPECT_EQ(modText::RemoveElement("a<iframe src=x>b", "IFRAME"), "a<iframe src=x>b");
  // Groups are counted from the right and the sign does not count as a digit, so "-1234" gives
  // "-1,234" and not "-,1234" or the like. Spaces around the number are trimmed.
  struct {
    const char* in;
    const char* out;
  } const thousands[] = {
      {"1234567", "1,234,567"}, {"123456", "123,456"}, {"-1234", "-1,234"}, {" 999 ", "999"}, {"", ""}, {"12", "12"}};
  for (const auto& t : thousands) EXPECT_EQ(modText::AddThousands(t.in), t.out) << t.in;
}

TEST(RichText, LinksAndLabelsStyled) {
  std::string text = "From: a@b.com\r\nSee http://x.org, or mail.\r\nSubject: hi";
  auto runs = modText::RichTextRuns(text);
  // An ASSERT, because the lines below index the runs up to 3.
  ASSERT_EQ(runs.size(), 4u);
  // start is 1-based, hence the - 1 for substr.
  EXPECT_EQ(text.substr(runs[0].start - 1, runs[0].length), "http://x.org");  // stops at ","
  EXPECT_TRUE(runs[0].underline);
  EXPECT_EQ(runs[0].colour, 0xFF0000);
  EXPECT_EQ(text.substr(runs[1].start - 1, runs[1].length), "a@b.com");
  EXPECT_EQ(text.substr(runs[2].start - 1, runs[2].length), "From:");
  EXPECT_TRUE(runs[2].bold);
  EXPECT_EQ(text.substr(runs[3].start - 1, runs[3].length), "Subject:");
  // Two "@" in a row end the mail scan: the second address is not reached.
  EXPECT_EQ(modText::RichTextRuns("x@@y.z a@b.c").size(), 1u);
}

// The second argument decides about links: 0 leaves web links working, 1 blocks them. Scripts and
// frames go in either case; the -1 example shows a plain text handed back unchanged.
TEST(MakeSafeHtml, PartCases) {
  EXPECT_EQ(modApplication::MakeSafeHTML("a<SCRIPT>alert(1)</SCRIPT>b", 0), "ab");
  EXPECT_EQ(modApplication::MakeSafeHTML("<a href=\"http://x.com\">HTTPS://Y.COM</a>", 0),
            "<a href=\"http://x.com\">HTTPS://Y.COM</a>");
  EXPECT_EQ(modApplication::MakeSafeHTML("<a href=\"http://x.com\">HTTPS://Y.COM</a>", 1),
            "<a href=\"blocked://x.com\">HTTPS://Y.COM</a>");
  EXPECT_EQ(modApplication::MakeSafeHTML("see HTTP://x", -1), "see HTTP://x");
  // An opening frame tag without its closing tag is removed; the text after it stays.
  EXPECT_EQ(modApplication::MakeSafeHTML("a<IFRAME src='http://evil'>b", 0), "ab");
  EXPECT_EQ(modApplication::MakeSafeHTML("a<script>b", 0), "ab");
}

TEST(MakeSafeHtml, BlockingChangesWhereLinksPointNeverTheText) {
  gDataPath = "/data/";
  struct Case {
    std::string in, out;
  };
  // The scheme is judged after decoding, so a leading space or "&#116;" for "t" does not hide it,
  // and both http and https become "blocked". Only attributes that lead somewhere change, here
  // href and action; a title or the visible text may hold the same address and stays. Mail links
  // and jumps within the page are left alone.
  const std::vector<Case> cases = {
      {"<a href=\"HTTPS://x.org/a\">https://x.org/a</a>", "<a href=\"blocked://x.org/a\">https://x.org/a</a>"},
      {"<a href=\" http://x.org\">go</a> http://y.org", "<a href=\" blocked://x.org\">go</a> http://y.org"},
      {"<a href=\"h&#116;tp://x.org\">x</a>", "<a href=\"blocked://x.org\">x</a>"},
      {"<a href=\"mailto:a@b.org\">a@b.org</a>", "<a href=\"mailto:a@b.org\">a@b.org</a>"},
      {"<a href=\"#top\">top</a>", "<a href=\"#top\">top</a>"},
      {"<form action=\"http://x.org/f\"></form>", "<form action=\"blocked://x.org/f\"></form>"},
      {"<p title=\"http://x.org\">http://x.org</p>", "<p title=\"http://x.org\">http://x.org</p>"},
      // Plain text made into a page: the link is disabled, the address stays readable.
      {"<a href=\"http://www.example.org/\">http://www.example.org/</a>",
       "<a href=\"blocked://www.example.org/\">http://www.example.org/</a>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(modApplication::MakeSafeHTML(c.in, 1), c.out);
  }
  vt::ResetGlobals();
}

TEST(MakeSafeHtml, PicturesNotShownBecomeTheirAltText) {
  gDataPath = "/data/";
  // Stands in for the caller that knows which pictures will be displayed: it gets the src and
  // answers for exactly one file.
  auto shown = [](std::string_view src) { return src == "/data/Attachments/Content1x.png"; };
  // The expected frame is built by the same function the sanitizer's output is compared with, so
  // the table does not depend on its markup. The two checks after it fix what matters: the alt
  // text is escaped, and the frame holds no picture that could itself be loaded.
  const std::string frame = vt::PictureFrame("Spring <sale>");
  EXPECT_NE(frame.find("Spring &lt;sale&gt;"), std::string::npos);
  EXPECT_EQ(frame.find("<img"), std::string::npos);
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"<img src=\"http://127.0.0.1:9/p.gif\" width=600 height=300 alt=\"Spring <sale>\">", frame},
      {"<img src=\"/data/Attachments/Content1x.png\" alt=\"Logo\">",
       "<img src=\"/data/Attachments/Content1x.png\" alt=\"Logo\">"},
      {"<img src=\"/data/Attachments/Content2x.png\" alt=\"Spring <sale>\">", frame},  // not written for it
      {"<img src=\"cid:lost@x\" alt=\"Spring <sale>\">", frame},
      {"a<img src=\"http://t.example/pixel.gif\" width=1 height=1>b", "ab"},  // no alt: nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    // With the callback, a refused picture is replaced by its frame or, without alt text, by
    // nothing. Calls without it keep the img tag and lose only the src.
    EXPECT_EQ(modApplication::MakeSafeHTML(c.in, 1, shown), c.out);
  }
  vt::ResetGlobals();
}

TEST(MakeSafeHtml, NothingRunsOrLoads) {
  gDataPath = "/data/";
  struct Case {
    std::string in, out;
  };
  // Schemes are compared after decoding and without leading spaces, tabs inside them, or regard to
  // case, so "JaVa&#x53;cript&colon;" is still recognised. A style is dropped whole when it would
  // load something and kept when it only sets colours. Tags written anew get double-quoted
  // attributes, hence src=x turning into src="x". In the nested script case, what is left must not
  // close up into a new script tag: the output has "<scr>" followed by plain text.
  const std::vector<Case> cases = {
      {"<img src=x onerror=alert(1)>", "<img src=\"x\">"},
      {"<body onload='x()' bgcolor=#fff>", "<body bgcolor=\"#fff\">"},
      {"<a href='javascript:alert(1)'>x</a>", "<a>x</a>"},
      {"<a href=\"  JaVa&#x53;cript&colon;x\">x</a>", "<a>x</a>"},
      {"<a href=\"java\tscript:x\">x</a>", "<a>x</a>"},
      {"<img src=\"data:image/png;base64,AAAA\">", "<img>"},
      {"<img src=\"http://tracker/p.gif\" width=1>", "<img width=\"1\">"},
      {"<img src=//tracker/p.gif>", "<img>"},
      {"<img src=\"cid:part1@x\">", "<img src=\"cid:part1@x\">"},
      {"<img src=\"/data/Attachments/Content1x.png\">", "<img src=\"/data/Attachments/Content1x.png\">"},
      {"<table background='http://x/y.jpg'><tr>", "<table><tr>"},
      {"<p style=\"background:url(http://x/y)\">t</p>", "<p>t</p>"},
      {"<p style=\"color:red\">t</p>", "<p style=\"color:red\">t</p>"},
      {"<style>@import 'http://x/y.css';</style>t", "t"},
      {"<style>p{color:red}</style>t", "<style>p{color:red}</style>t"},
      {"<meta http-equiv=refresh content='0;url=http://x'>t", "t"},
      {"<object data=x></object><embed src=y>t", "t"},
      {"<!-- <script>x</script> -->t", "t"},
      {"<svg><script>x</script></svg>t", "t"},
      {"<img/src=x/onerror=y>", "<img/src=x/onerror=y>"},  // one unquoted value, harmless
      {"<img src=x\n/onerror=y>", "<img src=\"x\">"},
      {"a < b and c > d", "a &lt; b and c > d"},
      {"<p title=\"a<b\">", "<p title=\"a&lt;b\">"},
      {"<div\"><script>x</script>", "<div>"},
      {"<scr<script>ipt>alert(1)</script>", "<scr>ipt>alert(1)"},
      // A text that ends inside a tag: the rest is text.
      {"<p>ok<img src=\"x onerror=y><b>", "<p>ok&lt;img src=\"x onerror=y>&lt;b>"},
      {"<p>ok<a href", "<p>ok&lt;a href"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    // Run with 0, the setting that leaves web links working, to show that none of this depends on
    // links being blocked.
    EXPECT_EQ(modApplication::MakeSafeHTML(c.in, 0), c.out);
  }
  vt::ResetGlobals();
}

TEST(MakeSafeHtml, LettersKeepOnlyOwnAttachments) {
  gDataPath = "/data/";
  // An address that may not be loaded costs the picture its src, not its tag, so the page keeps
  // its structure.
  EXPECT_EQ(vt::SanitizeHtml("<img src=\"/home/u/.ssh/id_rsa\">", vt::LoadPolicy::OwnAttachmentsOnly), "<img>");
  // The path starts inside Attachments but climbs out again, so comparing only its beginning would
  // let it through.
  EXPECT_EQ(vt::SanitizeHtml("<img src=\"/data/Attachments/../Prefs.dat\">", vt::LoadPolicy::OwnAttachmentsOnly),
            "<img>");
  // Only the message's own files in Attachments/; another file there (another letter's
  // attachment) is dropped like any other local file.
  const std::vector<std::string> own = {"/data/Attachments/Content1x.png"};
  vt::SanitizeOptions letter;
  letter.policy = vt::LoadPolicy::OwnAttachmentsOnly;
  // Only a pointer to the list is stored, so the vector has to outlive the options that refer to
  // it.
  letter.ownFiles = &own;
  // The same file is recognised both as a plain path and as a file address, and is written back in
  // the form it came in.
  EXPECT_EQ(vt::SanitizeHtml("<img src=\"/data/Attachments/Content1x.png\">", letter),
            "<img src=\"/data/Attachments/Content1x.png\">");
  EXPECT_EQ(vt::SanitizeHtml("<img src=\"file:///data/Attachments/Content1x.png\">", letter),
            "<img src=\"file:///data/Attachments/Content1x.png\">");
  EXPECT_EQ(vt::SanitizeHtml("<img src=\"/data/Attachments/report.pdf\">", letter), "<img>");
  // With the policy alone there is no list of own files, so even a path inside Attachments is
  // refused.
  EXPECT_EQ(vt::SanitizeHtml("<img src=\"/data/Attachments/Content1x.png\">", vt::LoadPolicy::OwnAttachmentsOnly),
            "<img>");
  // A cid address names a part of the message itself and not a file on disk, so it needs no entry
  // in the list.
  EXPECT_EQ(vt::SanitizeHtml("<img src=\"cid:a\">", vt::LoadPolicy::OwnAttachmentsOnly), "<img src=\"cid:a\">");
  // For showing, local files stay (the viewer only loads the message's own files).
  EXPECT_EQ(vt::SanitizeHtml("<img src=\"/home/u/p.png\">", vt::LoadPolicy::LocalFiles), "<img src=\"/home/u/p.png\">");
  // The folder alone is not an attachment; a file name has to follow it.
  EXPECT_FALSE(vt::IsOwnAttachmentPath("/data/Attachments/"));
  EXPECT_TRUE(vt::IsOwnAttachmentPath("file:///data/Attachments/a.png"));
  vt::ResetGlobals();
}

TEST(MakeSafeHtml, OwnLettersLoseOnlyAddressesThatMustNotLeave) {
  gDataPath = "/data/";
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"<a href='javascript:alert(1)'>x</a>", "<a>x</a>"},
      {"<a href=' JaVa&#115;cript:go()' title=t>x</a>", "<a title=\"t\">x</a>"},
      {"<img src=\"file:///home/u/secret.png\" width=3>", "<img width=\"3\">"},
      {"<body background=\"file:///etc/x.jpg\">", "<body>"},
      {"<p onclick=\"go()\">x</p>", "<p>x</p>"},
      // What the letter itself holds stays exactly as written.
      {"<img src=\"file:///data/Attachments/a.png\">", "<img src=\"file:///data/Attachments/a.png\">"},
      {"<IMG alt=\"\" hspace=0 src=\"/data/Attachments/b.png\" align=baseline border=0>",
       "<IMG alt=\"\" hspace=0 src=\"/data/Attachments/b.png\" align=baseline border=0>"},
      {"<a href=\"https://example.org/\">site</a> <img src=\"cid:x\">",
       "<a href=\"https://example.org/\">site</a> <img src=\"cid:x\">"},
      {"<p style=\"margin-left:5px\">1 < 2</p><!--StartFragment-->",
       "<p style=\"margin-left:5px\">1 < 2</p><!--StartFragment-->"},
  };
  // A tag that loses an attribute is written anew, so title=t comes back as title="t". A tag with
  // nothing to remove keeps its original bytes, including unquoted values and capitals, and so
  // does the text: "1 < 2" stays as it is, where MakeSafeHTML would write "&lt;".
  for (const Case& c : cases) EXPECT_EQ(vt::DropUnsafeAddresses(c.in), c.out) << c.in;
  vt::ResetGlobals();
}

// A page written in a data folder that was copied or restored elsewhere since names the
// program's own pictures at the old place: they are read in the data folder in use, by name
// only, and nothing else moves with them.
TEST(MakeSafeHtml, OwnPicturesOfAMovedFolderAreReadHere) {
  gDataPath = "/data/";
  struct Case {
    const char* recorded;
    const char* here;
  } cases[] = {
      {"/old/place/Attachments/Content1x.png", "/data/Attachments/Content1x.png"},
      {"/home/other/.local/share/Veltrane/Attachments/report(1).pdf", "/data/Attachments/report(1).pdf"},
      {"/data/Attachments/Content1x.png", "/data/Attachments/Content1x.png"},
      {"/data/Temp/Attachments/x.png", "/data/Temp/Attachments/x.png"},  // inside: as written
      // Only a name directly inside a folder "Attachments".
      {"/old/Attachments/../Prefs.dat", "/old/Attachments/../Prefs.dat"},
      {"/old/Attachments/..", "/old/Attachments/.."},
      {"/old/Attachments/", "/old/Attachments/"},
      {"/old/Attachments/sub/x.png", "/old/Attachments/sub/x.png"},
      {"/old/MyAttachments/x.png", "/old/MyAttachments/x.png"},
      {"/old/attachments/x.png", "/old/attachments/x.png"},
      {"Attachments/x.png", "Attachments/x.png"},
      {"/etc/passwd", "/etc/passwd"},
  };
  // The part after the old "/Attachments/" is joined to the current folder:
  // "/old/place/Attachments/Content1x.png" becomes "/data/Attachments/Content1x.png". A path that
  // does not qualify is returned unchanged, not emptied, so refusing it is left to the policy
  // check. The folder name is matched whole and with its capital.
  for (const Case& c : cases) EXPECT_EQ(vt::AttachmentHere(c.recorded), c.here) << c.recorded;

  // In a page: its pictures and backgrounds, as a path or a file address; a letter from the
  // message keeps only the message's own files.
  const std::vector<std::string> own = {"/data/Attachments/Content1x.png"};
  vt::SanitizeOptions letter;
  letter.policy = vt::LoadPolicy::OwnAttachmentsOnly;
  letter.ownFiles = &own;
  // Within this test the name hides the Page() helper defined at the top.
  struct Page {
    const char* in;
    const char* out;
  } pages[] = {
      {"<img src=\"/old/Attachments/Content1x.png\" alt=\"a\">",
       "<img src=\"/data/Attachments/Content1x.png\" alt=\"a\">"},
      {"<img src=\"file:///old/Attachments/Content1x.png\">", "<img src=\"file:///data/Attachments/Content1x.png\">"},
      {"<body background=\"/old/Attachments/Content1x.png\">", "<body background=\"/data/Attachments/Content1x.png\">"},
      {"<img src=\"/old/Attachments/Content2x.png\">", "<img>"},  // another mail's
      {"<img src=\"/old/Attachments/x/../Content1x.png\">", "<img>"},
      {"<a href=\"/old/Attachments/Content1x.png\">x</a>", "<a href=\"/old/Attachments/Content1x.png\">x</a>"},
  };
  // Moving comes before the check against the own files: the list holds
  // "/data/Attachments/Content1x.png", so the old path could match only once it was rewritten.
  // Content2x.png would move too, but is not in the list and loses its src. Links are not moved;
  // only pictures and backgrounds are.
  for (const Page& p : pages) EXPECT_EQ(vt::SanitizeHtml(p.in, letter), p.out) << p.in;
  // This function moves and does not filter: "/etc/x.png" stays. The tag it changes is written
  // anew, with border=0 now quoted, while its capitals remain.
  EXPECT_EQ(vt::PlaceOwnPicturesHere("<p>x</p><IMG src=\"/old/Attachments/b.png\" border=0><img src=\"/etc/x.png\">"),
            "<p>x</p><IMG src=\"/data/Attachments/b.png\" border=\"0\"><img src=\"/etc/x.png\">");
  vt::ResetGlobals();
}

// Hostile texts of 4 MiB (a link inside a link, endless words, an unclosed attribute ...)
// finish: every helper reads its text in one pass. No time is measured here; the rates
// are in bench/html_text. The sanitizer build reads 1 MiB: a pass that went back over its
// text would not finish there either, and the 4 MiB took it half a minute.
TEST(TextHelpers, HostileFourMebibyteInputsFinish) {
  constexpr std::size_t kSize = vt::test::kSlowdown == 1 ? 4u << 20 : 1u << 20;
  // Appends whole units until kSize is reached, so the result may be longer by less than one unit;
  // the reserve leaves room for that.
  auto repeat = [](const std::string& unit) {
    std::string s;
    s.reserve(kSize + unit.size());
    while (s.size() < kSize) s += unit;
    return s;
  };
  const std::vector<std::string> plain = {
      "a@",
      "http://a.b/https://c.d/e@f.g ",
      "http:",
      "a.b@",
      "x  ",
      "<&>\"'",
      "@",
      "a@@b.c ",
      "https://x.y/?",
      "&nbsp;a@b.c",
      "https://a.b/c http://d.e/f@g.h x@y.z, ",
      "see http://a.bc/d?e=1 ok ",
      "http://a.b/c@d.e.",
  };
  for (const auto& unit : plain) {
    SCOPED_TRACE(unit);
    const std::string text = repeat(unit);
    const std::string page = modText::TextToHTML(text);
    // A rough lower bound that catches a converter giving up halfway; the exact output is covered
    // by the small tables.
    EXPECT_GT(page.size(), text.size() / 2);
    EXPECT_EQ(page.find("<script"), std::string::npos);
    const auto runs = modText::RichTextRuns(text);
    // start - 1 + length is the offset just past the run, which may equal the text's size but not
    // exceed it. ASSERT stops at the first bad run, since a text this size can yield a huge number
    // of them.
    for (const auto& r : runs) ASSERT_LE(static_cast<std::size_t>(r.start - 1 + r.length), text.size());
    EXPECT_GE(modTools::WordEnd(text, 1), 0);
  }
  const std::vector<std::string> html = {
      "<a href=\"http://a.b/\">https://c.d/</a>",
      "<a x=\"",
      "<script>",
      "<iframe>",
      "<style>",
      "<!",
      "<",
      "<!--",
      "<img alt=a src=http://x/p.gif>",
      "<p onclick=x>t</p>",
      "<a href='",
      "</",
      "<img alt=\"a\" src=\"http://x/p.gif\" width=\"600\" height=\"300\">",
      "<scr<script>x</script>ipt>",
  };
  // Refuses each picture, so the img units go through the replacement by alt text instead of
  // simply passing.
  auto shown = [](std::string_view) { return false; };
  for (const auto& unit : html) {
    SCOPED_TRACE(unit);
    const std::string text = repeat(unit);
    const std::string safe = modApplication::MakeSafeHTML(text, 1, shown);
    EXPECT_EQ(safe.find("<script"), std::string::npos);
    // Links are blocked by the argument 1, so no href may still begin with http.
    EXPECT_EQ(safe.find("href=\"http"), std::string::npos);
    // The result is not looked at; the call only has to come back.
    modText::HTMLToText(text);
    // Only the closing tag is searched for: an opening tag that is never closed stays by design,
    // as the small iframe example shows.
    EXPECT_EQ(vt::FindNoCase(modText::RemoveElement(text, "script"), "</script"), std::string::npos);
    // None of the units contains "=" followed by CR LF, so there is no soft break to remove.
    EXPECT_EQ(modText::RemoveSoftBreaks(text), text);
  }
  // The unit is 8 characters long and divides kSize exactly, so 4 MiB hold 524288 of them. The
  // search text is in capitals to show that case is ignored.
  EXPECT_EQ(modText::CountText(repeat("<script>"), "<SCRIPT>"), static_cast<int32_t>(kSize / 8));
  const std::string digits = repeat("123");
  // A number of n digits takes (n - 1) / 3 commas: 7 digits take 2, and 6 digits take 1 because no
  // comma goes in front of the first group.
  EXPECT_EQ(modText::AddThousands(digits).size(), digits.size() + (digits.size() - 1) / 3);
}
