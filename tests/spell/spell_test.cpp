// The spelling layer against the en_US dictionary the setup script installs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/spell/spell.h"
#include "tests/support/temp_dir.h"

namespace vt::test {
namespace {

namespace fs = std::filesystem;
using spell::Dictionary;
using spell::SpellSession;

const std::string kEnUs = "/usr/share/hunspell/en_US";

std::vector<std::string> WordTexts(const std::string& text, bool markup) {
  std::vector<std::string> out;
  for (const auto& w : spell::Words(text, markup)) out.push_back(text.substr(w.offset, w.length));
  return out;
}

TEST(Spelling, TheUsersLanguageElseEnglish) {
  TempDir dir;
  for (const char* name : {"de_DE", "fr"}) {
    std::ofstream(dir.path() + "/" + name + ".aff") << "SET UTF-8\n";
    std::ofstream(dir.path() + "/" + name + ".dic") << "0\n";
  }
  const std::vector<std::string> folders = {dir.path(), "/usr/share/hunspell"};
  struct Case {
    const char* locale;
    std::string want;
  } cases[] = {{"de_DE.UTF-8", dir.path() + "/de_DE"},
               {"de_AT.UTF-8@euro", dir.path() + "/de_DE"},  // another country of the language
               {"fr_CA", dir.path() + "/fr"},
               {"sv_SE.UTF-8", kEnUs},  // not installed
               {"C", kEnUs},
               {"", kEnUs}};
  for (const Case& c : cases) EXPECT_EQ(spell::FindDictionary(c.locale, folders), c.want) << c.locale;
  EXPECT_EQ(spell::FindDictionary("de_DE", {dir.path() + "/none"}), "");
}

TEST(Spelling, WordsSkipMarkupReferencesAndNumbers) {
  EXPECT_EQ(WordTexts("Don't stop, it's 42 o'clock—2nd try; x'", false),
            (std::vector<std::string>{"Don't", "stop", "it's", "o'clock", "2nd", "try", "x"}));
  EXPECT_EQ(WordTexts("<p class=\"teh\">Hello&nbsp;wrold <b>grüße</b></p><style>p{colr:red}</style>&amp;", true),
            (std::vector<std::string>{"Hello", "wrold", "grüße"}));
  EXPECT_EQ(WordTexts("<p class=\"teh\">", false), (std::vector<std::string>{"p", "class", "teh"}));
  // Bytes that are no UTF-8 stay inside their word; a cut-off sequence ends the text safely.
  EXPECT_EQ(WordTexts("ab\xff"
                      "cd ef\xe2\x80",
                      false),
            (std::vector<std::string>{"ab\xff"
                                      "cd",
                                      "ef\xe2\x80"}));
}

TEST(Spelling, ASessionOffersSuggestionsAndTakesEveryAnswer) {
  TempDir dir;
  Dictionary dict(kEnUs, dir.path() + "/words.txt");
  ASSERT_TRUE(dict.Ok());
  EXPECT_TRUE(dict.Check("the"));
  EXPECT_FALSE(dict.Check("teh"));
  const std::vector<std::string> s = dict.Suggest("teh");
  EXPECT_NE(std::find(s.begin(), s.end(), "the"), s.end());

  SpellSession session(dict, "<b>Teh</b> cat saw teh dog, teh end. Veltrane wrold wrold zzq", true);
  ASSERT_TRUE(session.Next());
  EXPECT_EQ(session.Word(), "Teh");
  session.Change("The");
  ASSERT_TRUE(session.Next());
  EXPECT_EQ(session.Word(), "teh");
  session.ChangeAll("the");  // the next "teh" changes by itself
  ASSERT_TRUE(session.Next());
  EXPECT_EQ(session.Word(), "Veltrane");
  session.Add();
  ASSERT_TRUE(session.Next());
  EXPECT_EQ(session.Word(), "wrold");
  session.IgnoreAll();
  ASSERT_TRUE(session.Next());
  EXPECT_EQ(session.Word(), "zzq");
  session.Ignore();
  EXPECT_FALSE(session.Next());
  EXPECT_EQ(session.Text(), "<b>The</b> cat saw the dog, the end. Veltrane wrold wrold zzq");
  EXPECT_TRUE(session.Changed());

  // An added word is known to the next dictionary that reads the personal file.
  Dictionary again(kEnUs, dir.path() + "/words.txt");
  EXPECT_TRUE(again.Check("Veltrane"));
  EXPECT_FALSE(again.Check("wrold"));
}

// A link or a pipe in the place of the added words' file: the dictionary neither reads
// through the link nor waits on the pipe, and Add writes a file of its own there, so what the
// link leads to keeps its bytes.
TEST(Spelling, AddedWordsAreNeverWrittenThroughALinkNorWaitedForOnAPipe) {
  TempDir dir;
  const std::string words = dir.path() + "/words.txt", outside = dir.path() + "/notes.txt";
  const std::string kept = "Thesis notes\n";
  for (const std::string what : {"link", "pipe"}) {
    SCOPED_TRACE(what);
    std::ofstream(outside, std::ios::binary | std::ios::trunc) << kept;
    fs::remove(words);
    if (what == "link")
      fs::create_symlink(outside, words);
    else
      ASSERT_EQ(::mkfifo(words.c_str(), 0600), 0);
    Dictionary dict(kEnUs, words);
    if (what == "link") {
      EXPECT_FALSE(dict.Check("Thesis notes")) << "nothing was read through the link";
      dict.Add("Veltrane");
      EXPECT_FALSE(fs::is_symlink(words));
      std::ifstream in(words, std::ios::binary);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "Veltrane\n");
    } else {
      dict.Add("Veltrane");  // a pipe is not written to, and nothing waits on it
      EXPECT_TRUE(dict.Check("Veltrane"));
    }
    std::ifstream in(outside, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), kept);
    if (HasFailure()) return;  // the pipe's case would hang a reader that waits
  }
}

}  // namespace
}  // namespace vt::test
