// The rich-text reader and writer: what the program writes reads back the same, rich
// text of other writers gives its text and formatting, and what does not parse is
// reported so that the caller shows it as plain text.
#include <gtest/gtest.h>

#include "platform/richtext/richtext.h"

namespace vt::richtext {
namespace {

// Checks the reader in two ways: against the writer, by a round trip, and against hand-written
// rich text with known results. Formatting is compared as a list of runs built with R, and bare
// content through PlainText. Input that fails to parse has to come back with parsed false and its
// text untouched.
richtext::Run R(const std::string& text, bool b = false, bool i = false, bool u = false) {
  richtext::Run r;
  r.text = text;
  r.bold = b;
  r.italic = i;
  r.underline = u;
  return r;
}

TEST(RichText, WrittenDocumentsReadBackUnchanged) {
  // A paragraph break is a run of its own, so two breaks in a row must stay two runs and a final
  // one must survive.
  const std::vector<std::vector<richtext::Run>> docs = {
      {},
      {R("plain")},
      {R("a "), R("bold", true), R(" and "), R("both", true, true), R(" under", false, false, true)},
      {R("line one"), R("\n"), R("\n"), R("line three", true)},
      {R("ends with an empty paragraph"), R("\n")},
      {R("\n")},
      {R("braces {x} and \\ back\tslash")},
      {R("Gr\xC3\xBC\xC3\x9F"
         "e \xE2\x82\xAC 5 \xF0\x9F\x98\x80 \xE4\xB8\xAD")},
  };
  for (const auto& runs : docs) {
    Document d;
    d.runs = runs;
    const std::string rtf = Write(d);
    EXPECT_TRUE(LooksRich(rtf));
    Document back = Read(rtf);
    EXPECT_TRUE(back.parsed) << rtf;
    EXPECT_EQ(back.runs, runs) << rtf;
  }
}

TEST(RichText, ReadsOtherWritersText) {
  struct Case {
    const char* rtf;
    const char* text;
  } cases[] = {
      {"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red255\\green0\\blue0;}\\f0 Hello\\par World}",
       "Hello\nWorld"},
      {"{\\rtf1{\\*\\generator Writer 5;}{\\info{\\title T}}caf\\'e9 \\'80}", "caf\xC3\xA9 \xE2\x82\xAC"},
      {"{\\rtf1\\uc2 A\\u8364\\'80\\'80B}",
       "A\xE2\x82\xAC"
       "B"},
      {"{\\rtf1 x{\\pict\\wmetafile8 0102abcdef}y}", "xy"},
      {"{\\rtf1 a\\~b\\-c\\tab d\\line e}",
       "a\xC2\xA0"
       "bc\td\ne"},
      {"{\\rtf1 \\{\\}\\\\}", "{}\\"},
      {"{\\rtf1 trailing\\par\n}\r\n", "trailing"},
  };
  for (const auto& c : cases) {
    Document d = Read(c.rtf);
    EXPECT_TRUE(d.parsed) << c.rtf;
    EXPECT_EQ(d.PlainText(), c.text) << c.rtf;
  }
  // Formatting ends by a switch such as \b0, by \plain, or by the closing brace of its group,
  // which is why e is not italic.
  Document d = Read("{\\rtf1 a\\b b\\b0 c{\\i d}e\\ul f\\ulnone g\\b h\\plain i}");
  std::vector<richtext::Run> want = {R("a"), R("b", true),
                                     R("c"), R("d", false, true),
                                     R("e"), R("f", false, false, true),
                                     R("g"), R("h", true),
                                     R("i")};
  EXPECT_EQ(d.runs, want);
}

TEST(RichText, PlainTextAndUnparsableRichTextArePlain) {
  Document p = Read("two\r\nlines");
  EXPECT_TRUE(p.parsed);
  EXPECT_EQ(p.PlainText(), "two\nlines");
  // In order: a missing brace, a surplus brace, text after the end, a lone backslash, non-hex
  // digits and a cut-off hex code.
  for (const char* bad :
       {"{\\rtf1 unclosed", "{\\rtf1 x}}", "{\\rtf1 x} more", "{\\rtf1 x\\", "{\\rtf1 \\'zz}", "{\\rtf1 \\'4"}) {
    Document d = Read(bad);
    EXPECT_FALSE(d.parsed) << bad;
    EXPECT_EQ(d.PlainText(), bad);  // shown as it is, nothing lost
  }
}

TEST(RichText, DeepNestingAndLongInputStayBounded) {
  // A reader that recursed once per group could exhaust the stack at 100000 levels.
  std::string deep = "{\\rtf1 ";
  for (int i = 0; i < 100000; ++i) deep += "{\\b ";
  deep += "x";
  for (int i = 0; i < 100000; ++i) deep += "}";
  deep += "}";
  Document d = Read(deep);
  EXPECT_TRUE(d.parsed);
  EXPECT_EQ(d.runs, std::vector<richtext::Run>{R("x", true)});
  // The number overflows 64 bits; it must yield no character, and its fallback ? is still skipped.
  EXPECT_EQ(Read("{\\rtf1 \\u99999999999999999999?x}").PlainText(), "x");
}

TEST(RichText, FromPlain) { EXPECT_EQ(Read(FromPlain("a {b}\nc")).PlainText(), "a {b}\nc"); }

}  // namespace
}  // namespace vt::richtext
