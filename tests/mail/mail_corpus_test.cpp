// The shared corpus of real-world and malformed mail (only where it is present): every file
// parses, round-trips through the XML form, and gives the subject and sender that the
// corpus lists for it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/file_system.h"
#include "platform/mail/mail_message.h"
#include "tests/support/python_oracle.h"

namespace vt {
namespace {

// A text of the corpus' list: "-" where it gives none.
std::string Listed(const std::string& field) { return field == "-" ? field : test::B64Decode(field); }

// Where the corpus' parser gave up on raw 8-bit bytes (U+FFFD), this side decodes them as
// Windows-1252; the texts are then compared without their non-ASCII characters.
using test::AsciiOnly;
using test::Squeeze;

struct Entry {
  std::string path, subject, from;  // "-" when the corpus gives none
};

TEST(MailCorpus, EveryFileParsesWithTheListedSubjectAndSender) {
  const std::string kCorpus = test::CorpusFolder();
  if (kCorpus.empty()) GTEST_SKIP() << "corpus not present (../shared/corpora/mail-parser)";
  if (!test::HavePython()) GTEST_SKIP() << "python3 not available";
  const test::CommandOutput listed = test::RunCommand(
      "python3 '" VELTRANE_SOURCE_DIR "/tests/mail/corpus_expect.py' '" + kCorpus + "'");
  ASSERT_EQ(listed.status, 0);
  std::vector<Entry> entries;
  for (const auto& f : test::TabLines(listed.text)) {
    if (f.size() < 3) continue;
    entries.push_back({f.front(), Listed(f[1]), Listed(f.back())});
  }
  ASSERT_GT(entries.size(), 50u);
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.path);
    std::string bytes;
    ASSERT_TRUE(modTools::ReadAllBytes(e.path, bytes));
    auto m = MailMessage::FromMime(bytes);
    ASSERT_TRUE(m.has_value());
    if (e.subject != "-") {
      if (e.subject.find("\xEF\xBF\xBD") != std::string::npos)
        EXPECT_EQ(Squeeze(AsciiOnly(m->SubjectText())), Squeeze(AsciiOnly(e.subject)));
      else
        EXPECT_EQ(Squeeze(m->SubjectText()), Squeeze(e.subject));
    }
    if (e.from != "-") {
      EXPECT_EQ(m->FromEmailAddress(), e.from);
    }
    auto back = MailMessage::FromXml(m->ToXml());
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(*back == *m);
    EXPECT_TRUE(MailMessage::FromMime(m->ToMime()).has_value());
  }
}

}  // namespace
}  // namespace vt
