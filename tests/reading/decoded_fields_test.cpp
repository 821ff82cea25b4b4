// Real-world mail read into mail records: every message of the shared corpus (where it is
// present) and of tests/data/mail goes through the MIME parse, the message file and
// clsMail::SetMailFields, and its subject, sender name and attachment names must equal what
// an independent parser (Python's e-mail package) decodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "base/file_names.h"
#include "base/file_system.h"
#include "base/globals.h"
#include "base/text.h"
#include "platform/mail/mail_bundle.h"
#include "platform/mail/mail_message.h"
#include "records/mail.h"
#include "records/record_text.h"
#include "tests/support/local_zone.h"
#include "tests/support/python_oracle.h"
#include "tests/support/temp_dir.h"

namespace vt {
namespace {

using test::AsciiOnly;
using test::Squeeze;

// A NUL that Python keeps in a text shows as U+FFFD on this side.
std::string NulShown(std::string text) {
  for (std::size_t at = text.find('\0'); at != std::string::npos; at = text.find('\0', at))
    text.replace(at, 1, "\xEF\xBF\xBD");
  return text;
}

// Where Python kept bytes it could not decode (raw 8-bit text in a header), this side reads
// them as UTF-8 or Windows-1252: such texts are compared without their non-ASCII characters.
void ExpectSameText(const std::string& ours, const std::string& given, const char* what) {
  SCOPED_TRACE(what);
  const std::string python = NulShown(given);
  if (!IsValidUtf8(given) || given.find("\xEF\xBF\xBD") != std::string::npos)
    EXPECT_EQ(Squeeze(AsciiOnly(ours)), Squeeze(AsciiOnly(python)));
  else
    EXPECT_EQ(Squeeze(ours), Squeeze(python));
}

struct Expected {
  std::string path;
  bool hasSubject = false, hasName = false, hasNames = false;
  std::string subject, name;
  std::vector<std::string> attachments;
};

std::vector<Expected> ReadWithPython(const std::vector<std::string>& args) {
  std::string cmd = "python3 '" VELTRANE_SOURCE_DIR "/tests/mail/fields_expect.py'";
  for (const auto& a : args) cmd += " '" + a + "'";
  std::vector<Expected> out;
  const test::CommandOutput listed = test::RunCommand(cmd);
  if (listed.status == -1) return out;
  EXPECT_EQ(listed.status, 0);
  for (const auto& f : test::TabLines(listed.text)) {
    if (f.size() < 3) continue;
    Expected e;
    e.path = f[0];
    e.hasSubject = f[1] != "-";
    e.subject = test::B64Decode(f[1]);
    e.hasName = f[2] != "-";
    e.name = test::B64Decode(f[2]);
    e.hasNames = !(f.size() == 4 && f[3] == "-");
    if (e.hasNames)
      for (std::size_t k = 3; k < f.size(); ++k) e.attachments.push_back(test::B64Decode(f[k]));
    out.push_back(std::move(e));
  }
  return out;
}

// The names this side makes up for parts that carry none.
bool MadeUpName(const std::string& name) {
  static const std::regex made("^(part|related)[0-9]+(\\.[A-Za-z0-9]+)?$");
  return std::regex_match(name, made);
}

void CheckAgainstPython(const std::vector<std::string>& sources, std::size_t atLeast) {
  std::vector<Expected> expected = ReadWithPython(sources);
  ASSERT_GE(expected.size(), atLeast);
  test::TempDir dir;
  const std::string saved = gDataPath;
  gDataPath = dir.path() + "/";
  int n = 0;
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.path);
    std::string bytes;
    ASSERT_TRUE(modTools::ReadAllBytes(e.path, bytes));
    auto message = MailMessage::FromMime(bytes);
    ASSERT_TRUE(message.has_value());
    // The road of a received message: its message file, then the record's fields.
    clsMail mail;
    mail.MailFile = "Mail" + std::to_string(++n) + "x.xml";
    MailBundle bundle;
    bundle.AddMessage(*message);
    ASSERT_EQ(bundle.WriteXmlFile(gDataPath + mail.MailFile), 1);
    mail.MailDateReceived = 46000.5;
    ASSERT_TRUE(mail.SetMailFields());

    if (e.hasSubject) ExpectSameText(mail.MailSubject, CutSubject(e.subject), "subject");
    if (e.hasName) ExpectSameText(mail.MailFromName, e.name, "sender name");
    EXPECT_NE(mail.MailDateSent, 0.0);
    if (e.hasNames) {
      std::vector<std::string> ours, theirs;
      for (int32_t i = 1; i <= mail.MailAttachmentNames.count(); ++i) {
        std::string name = mail.MailAttachmentNames.Item(i)->filename;
        if (!MadeUpName(name)) ours.push_back(name);
      }
      // Python names every named part; here the pictures that the HTML shows are related parts.
      MailMessage shown = *message;
      for (int32_t i = 0; i < shown.RelatedCount(); ++i) {
        std::string name = shown.RelatedFileNameAt(i);
        if (!MadeUpName(name)) ours.push_back(name);
      }
      for (const std::string& t : e.attachments) theirs.push_back(modTools::SafeFileName(NulShown(t)));
      // Where Python kept raw bytes of a name, both sides are compared without non-ASCII.
      bool raw = false;
      for (const auto& t : theirs) raw = raw || !IsValidUtf8(t) || t.find("\xEF\xBF\xBD") != std::string::npos;
      for (auto* v : {&ours, &theirs}) {
        if (raw)
          for (auto& s : *v) s = AsciiOnly(s);
        std::sort(v->begin(), v->end());
      }
      EXPECT_EQ(ours, theirs) << "attachment names";
    }
  }
  gDataPath = saved;
}

TEST(DecodedFields, OwnFixturesMatchPython) {
  if (!test::HavePython()) GTEST_SKIP() << "python3 not available";
  CheckAgainstPython({VELTRANE_TEST_DATA "/mail"}, 20);
}

TEST(DecodedFields, CorpusMatchesPython) {
  const std::string corpus = test::CorpusFolder();
  if (corpus.empty()) GTEST_SKIP() << "corpus not present (../shared/corpora/mail-parser)";
  if (!test::HavePython()) GTEST_SKIP() << "python3 not available";
  CheckAgainstPython({corpus}, 100);
}

// The cases the issue names, spelled out, so that a change in Python cannot hide them.
TEST(DecodedFields, SplitEncodedWordsAreJoinedBeforeDecoding) {
  test::TempDir dir;
  const std::string saved = gDataPath;
  gDataPath = dir.path() + "/";
  struct Case {
    const char* file;
    const char* subject;
    const char* name;
    const char* attachment;
  } cases[] = {
      {"cjk-split-words.eml", "Re: 【重要】契約更新のお知らせと今後のスケジュールについて", "山田太郎（営業部 第二課）",
       nullptr},
      {"cyrillic-long-subject.eml", nullptr, "Екатерина Александровна Преображенская",
       "Протокол заседания совета директоров.pdf"},
      {"big5.eml", "會議通知：下週一上午十點", "陳大文", nullptr},
      {"shift-jis.eml", "お見積りの件について", "佐藤花子", nullptr},
      {"koi8-r.eml", "Отчёт за ноябрь", "Иван Петров", nullptr},
      {"windows-1255.eml", "פגישה ביום שלישי", "דוד כהן", nullptr},
      {"malformed-zip-part.eml", "Figures attached", "Reports", "figures.zip"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string bytes;
    ASSERT_TRUE(modTools::ReadAllBytes(std::string(VELTRANE_TEST_DATA "/mail/") + c.file, bytes));
    auto message = MailMessage::FromMime(bytes);
    ASSERT_TRUE(message.has_value());
    clsMail mail;
    mail.MailFile = "Mailcase.xml";
    MailBundle bundle;
    bundle.AddMessage(*message);
    ASSERT_EQ(bundle.WriteXmlFile(gDataPath + mail.MailFile), 1);
    ASSERT_TRUE(mail.SetMailFields());
    if (c.subject) {
      EXPECT_EQ(mail.MailSubject, c.subject);
    }
    EXPECT_EQ(mail.MailFromName, c.name);
    if (c.attachment) {
      ASSERT_EQ(mail.MailAttachmentNames.count(), 1);
      EXPECT_EQ(mail.MailAttachmentNames.Item(1)->filename, c.attachment);
    }
  }
  // The 150-character Cyrillic subject is stored whole.
  std::string bytes;
  ASSERT_TRUE(modTools::ReadAllBytes(VELTRANE_TEST_DATA "/mail/cyrillic-long-subject.eml", bytes));
  auto message = MailMessage::FromMime(bytes);
  EXPECT_EQ(CharCount(message->SubjectText()), 150u);
  EXPECT_EQ(message->SubjectText().rfind("Уважаемые коллеги, напоминаем о переносе", 0), 0u);
  gDataPath = saved;
}

TEST(DecodedFields, MalformedEncodedWordsStayAsText) {
  // A word with a broken payload or an unknown charset is shown as written, not dropped;
  // good words around it are still decoded.
  struct Case {
    const char* raw;
    const char* decoded;
  } cases[] = {
      {"=?UTF-8?B?w6k=?= =?UTF-8?B?!!!?= end", "é =?UTF-8?B?!!!?= end"},
      {"Price =?UTF-8?Q?=E2=82=AC?=20", "Price €20"},
      {"=?utf-8?b?0J/RgA==?==?utf-8?b?0LjQsg==?=", "Прив"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    auto m = MailMessage::FromMime(std::string("Subject: ") + c.raw + "\r\nFrom: a@b.test\r\n\r\nx\r\n");
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->SubjectText(), c.decoded);
  }
}

// Headers of real mail that break the rules, each read as a reader expects, on the road
// of a received message into its record.
TEST(DecodedFields, OddHeadersOfRealMail) {
  test::TempDir dir;
  const std::string saved = gDataPath;
  gDataPath = dir.path() + "/";
  auto read = [&](const char* file, clsMail& mail) {
    std::string bytes;
    EXPECT_TRUE(modTools::ReadAllBytes(std::string(VELTRANE_TEST_DATA "/odd-headers/") + file, bytes));
    auto message = MailMessage::FromMime(bytes);
    EXPECT_TRUE(message.has_value());
    if (!message) return MailMessage();
    mail.MailFile = std::string("Mail") + file + ".xml";
    MailBundle bundle;
    bundle.AddMessage(*message);
    EXPECT_EQ(bundle.WriteXmlFile(gDataPath + mail.MailFile), 1);
    mail.MailDateReceived = 46000.5;
    EXPECT_TRUE(mail.SetMailFields());
    return *message;
  };
  // Bare addresses: after a name, the name is kept; cut only by blanks, each is an entry of
  // its own (a word with "@" is never a name), the first being the sender.
  struct Sender {
    const char* file;
    const char* name;
    const char* addr;
    const char* to;
  } senders[] = {
      {"name-then-bare-address.eml", "Big Bug", "bb@bug.com", "me@example.test"},
      {"bare-address-list.eml", "", "tim@powerup.test", "tim@powerup.test; concierge@powerup.test"},
  };
  for (const Sender& c : senders) {
    SCOPED_TRACE(c.file);
    clsMail mail;
    MailMessage m = read(c.file, mail);
    EXPECT_EQ(m.FromDisplayName(), c.name);
    EXPECT_EQ(m.FromEmailAddress(), c.addr);
    EXPECT_EQ(mail.MailFromName, c.name);
    EXPECT_EQ(mail.MailFromEmail, c.addr);
    EXPECT_EQ(mail.MailTo(), c.to);
  }
  {
    SCOPED_TRACE("a date with a comment inside its time, and extra blanks");
    test::LocalZone zone("UTC0");
    clsMail mail;
    read("bare-address-list.eml", mail);
    EXPECT_NEAR(mail.MailDateSent, MakeDate(1997, 11, 21, 15, 55, 6), 0.5 / 86400);
  }
  {
    SCOPED_TRACE("two Content-Type fields: the first counts");
    clsMail mail;
    MailMessage m = read("two-content-types.eml", mail);
    EXPECT_EQ(TrimWhite(m.BodyText()), "Hello in plain text.");
    EXPECT_NE(m.HtmlBodyText().find("Hello in <b>HTML</b>."), std::string::npos);
    EXPECT_EQ(m.BodyText().find("--alt-7"), std::string::npos) << "no raw MIME in the body";
    EXPECT_EQ(m.AttachmentCount(), 0);
  }
  {
    SCOPED_TRACE("a name from an escaped Content-Location");
    clsMail mail;
    read("escaped-content-location.eml", mail);
    ASSERT_EQ(mail.MailAttachmentNames.count(), 1);
    EXPECT_EQ(mail.MailAttachmentNames.Item(1)->filename,
              "My Report \xC3\x9C"
              "bersicht.pdf");
  }
  gDataPath = saved;
}

TEST(DecodedFields, MailWithoutDateTakesItsReceivedDate) {
  test::TempDir dir;
  const std::string saved = gDataPath;
  gDataPath = dir.path() + "/";
  std::string bytes;
  ASSERT_TRUE(modTools::ReadAllBytes(VELTRANE_TEST_DATA "/mail/no-date.eml", bytes));
  auto message = MailMessage::FromMime(bytes);
  ASSERT_TRUE(message.has_value());
  EXPECT_EQ(message->MessageDate(), 0.0);
  clsMail mail;
  mail.MailFile = "Mailnodate.xml";
  MailBundle bundle;
  bundle.AddMessage(*message);
  ASSERT_EQ(bundle.WriteXmlFile(gDataPath + mail.MailFile), 1);
  mail.MailDateReceived = 46000.25;
  ASSERT_TRUE(mail.SetMailFields());
  EXPECT_EQ(mail.MailDateSent, 46000.25);
  // Without a received date either (an opened .eml file): now, never the zero date.
  clsMail opened;
  opened.MailFile = mail.MailFile;
  ASSERT_TRUE(opened.SetMailFields());
  EXPECT_GT(opened.MailDateSent, 46000.0);
  gDataPath = saved;
}

}  // namespace
}  // namespace vt
