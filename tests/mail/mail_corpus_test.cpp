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

namespace vt {
namespace {

// Beside the checkout (../shared), or beside the folder of worktrees (../../shared).
std::string CorpusFolder() {
  for (const char* rel : {"/../shared/corpora/mail-parser", "/../../shared/corpora/mail-parser"}) {
    std::string p = std::string(VELTRANE_SOURCE_DIR) + rel;
    std::error_code ec;
    if (std::filesystem::is_directory(p, ec)) return p;
  }
  return {};
}

std::string B64(const std::string& s) {
  if (s == "-") return s;
  static const std::string abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned acc = 0;
  int bits = 0;
  for (char c : s) {
    auto p = abc.find(c);
    if (p == std::string::npos) continue;
    acc = (acc << 6) | static_cast<unsigned>(p);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  return out;
}

// Blanks collapsed: parsers differ in how they join the words of folded lines.
std::string Squeeze(const std::string& s) {
  std::string out;
  for (char c : s) {
    bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\n';
    if (blank) {
      if (!out.empty() && out.back() != ' ') out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Where the corpus' parser gave up on raw 8-bit bytes (U+FFFD), this side decodes them as
// Windows-1252; the texts are then compared without their non-ASCII characters.
std::string AsciiOnly(const std::string& s) {
  std::string out;
  for (char c : s)
    if (static_cast<unsigned char>(c) < 0x80) out.push_back(c);
  return out;
}

struct Entry {
  std::string path, subject, from;  // "-" when the corpus gives none
};

TEST(MailCorpus, EveryFileParsesWithTheListedSubjectAndSender) {
  const std::string kCorpus = CorpusFolder();
  if (kCorpus.empty()) GTEST_SKIP() << "corpus not present (../shared/corpora/mail-parser)";
  if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 not available";
  std::string cmd = "python3 '" VELTRANE_SOURCE_DIR "/tests/mail/corpus_expect.py' '" + kCorpus + "'";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string all;
  char buf[1 << 16];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) all.append(buf, n);
  ASSERT_EQ(pclose(p), 0);
  std::vector<Entry> entries;
  std::size_t pos = 0;
  while (pos < all.size()) {
    std::size_t nl = all.find('\n', pos);
    if (nl == std::string::npos) nl = all.size();
    std::string line = all.substr(pos, nl - pos);
    pos = nl + 1;
    auto t1 = line.find('\t'), t2 = line.rfind('\t');
    if (t1 == std::string::npos || t1 == t2) continue;
    entries.push_back({line.substr(0, t1), B64(line.substr(t1 + 1, t2 - t1 - 1)), B64(line.substr(t2 + 1))});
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
