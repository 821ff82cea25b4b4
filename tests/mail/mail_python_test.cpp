// What SaveEmlFile writes is read the same way by an independent parser (Python's email).
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/mail/mail_message.h"
#include "tests/support/python_oracle.h"
#include "tests/support/temp_dir.h"

namespace vt {
namespace {

// Builds one message with non-ASCII names, a related picture, attachments and a nested message,
// saves it to a temporary directory and compares what Python extracts with the values put in. The
// result holds a list of strings per key, so order and count are checked too. Text bodies pass
// through Lf on both sides, which drops a CR only when an LF follows, while attachment bytes are
// compared untouched.
std::string Lf(std::string s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i)
    if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) out.push_back(s[i]);
  return out;
}

// key -> values in order
std::map<std::string, std::vector<std::string>> ReadWithPython(const std::string& path) {
  // EXPECT is used because the ASSERT macros return void and cannot stand in a function with a
  // result; a failed read is recorded and the test goes on.
  test::PythonRead read = test::ReadEmlWithPython(path);
  EXPECT_TRUE(read.ok) << read.output;
  return read.values;
}

// 131 is odd, so 256 steps give each byte value once, starting 7, 138, 13; 257 bytes cover them
// all and wrap back to 7.
std::string Binary(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>((i * 131 + 7) & 0xFF));
  return s;
}

TEST(MailEml, PythonReadsWhatSaveEmlFileWrites) {
  if (!test::HavePython()) GTEST_SKIP() << "python3 not available";
  test::TempDir dir;
  std::string pic = dir.path() + "/logo.gif";
  {
    FILE* f = fopen(pic.c_str(), "wb");
    std::string gif = "GIF89a" + Binary(300);
    fwrite(gif.data(), 1, gif.size(), f);
    fclose(f);
  }
  MailMessage inner;
  inner.SetSubjectText("Inner message");
  inner.SetFromLine("inner@example.org");
  inner.SetBodyText("inner body");

  MailMessage m;
  m.SetSubjectText("Grüße – 日本語 and a long subject line that has to be folded somewhere along the way");
  m.SetFromLine("Zoë Ångström <zoe@example.org>");
  m.AddToRecipient("Bo Ek", "bo@example.org");
  // The comma belongs to the name: written without quoting or encoding, it would split this
  // recipient in two.
  m.AddToRecipient("Ünal, Deniz", "deniz@example.org");
  m.AddCcRecipient("", "cc@example.org");
  m.AddBccRecipient("Hidden Person", "bcc@example.org");
  m.SetReplyToAddress("reply@example.org");
  m.SetBodyText("First line – é\r\nSecond line\r\n.\r\nFrom the start\r\n");
  // The picture is embedded first because the HTML refers to it by the id returned here.
  std::string cid = m.EmbedRelatedFile(pic);
  ASSERT_FALSE(cid.empty());
  m.ComposeHtmlBody("<html><body><p>Hällo</p><img src=\"cid:" + cid + "\"></body></html>");
  m.AddAttachment("report é.pdf", Binary(5000), "application/pdf");
  m.AddAttachment("bytes.bin", Binary(257));
  m.AddAttachedMessage(inner);

  std::string path = dir.path() + "/out.eml";
  ASSERT_EQ(m.SaveEmlFile(path), 1);
  auto py = ReadWithPython(path);

  EXPECT_EQ(py["subject"], std::vector<std::string>{m.SubjectText()});
  EXPECT_EQ(py["from-addr"], std::vector<std::string>{"zoe@example.org"});
  EXPECT_EQ(py["from-name"], std::vector<std::string>{"Zoë Ångström"});
  // The outer parentheses keep the macro from taking the comma inside the braces as an argument
  // separator.
  EXPECT_EQ(py["to-addr"], (std::vector<std::string>{"bo@example.org", "deniz@example.org"}));
  EXPECT_EQ(py["to-name"], (std::vector<std::string>{"Bo Ek", "Ünal, Deniz"}));
  EXPECT_EQ(py["cc-addr"], std::vector<std::string>{"cc@example.org"});
  EXPECT_EQ(py["bcc-addr"], std::vector<std::string>{"bcc@example.org"});
  EXPECT_EQ(py["reply-to-addr"], std::vector<std::string>{"reply@example.org"});
  ASSERT_EQ(py["plain"].size(), 1u);
  EXPECT_EQ(Lf(py["plain"][0]), Lf(m.BodyText()));
  ASSERT_EQ(py["html"].size(), 1u);
  EXPECT_EQ(Lf(py["html"][0]), Lf(m.HtmlBodyText()));
  EXPECT_EQ(py["attachment-name"], (std::vector<std::string>{"report é.pdf", "bytes.bin"}));
  EXPECT_EQ(py["attachment-data"], (std::vector<std::string>{Binary(5000), Binary(257)}));
  EXPECT_EQ(py["related-id"], std::vector<std::string>{cid});
  EXPECT_EQ(py["related-data"], std::vector<std::string>{"GIF89a" + Binary(300)});
  EXPECT_EQ(py["message-subject"], std::vector<std::string>{"Inner message"});

  // And the wire form leaves Bcc out.
  EXPECT_EQ(m.ToMime(false).find("bcc@example.org"), std::string::npos);
}

}  // namespace
}  // namespace vt
