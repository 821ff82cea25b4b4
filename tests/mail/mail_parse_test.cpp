// Real-world shapes of mail parse to the expected fields; hostile input is survived.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/file_system.h"
#include "platform/mail/mail_internal.h"
#include "platform/mail/mail_message.h"
#include "platform/mail/mailman.h"
#include "tests/support/temp_dir.h"

namespace vt {
namespace {

const std::string kData = VELTRANE_TEST_DATA "/mail/";

OleDate Utc(int y, int mo, int d, int h, int mi, int s) {
  std::tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  return FromTimeT(timegm(&t));
}

struct Fixture {
  const char* file;
  std::string subject, fromAddr, fromName;
  std::vector<std::string> to, cc;
  std::string plainHas, htmlHas;
  std::vector<std::string> attachments;
  int related;
  OleDate date;
};

TEST(MailParse, AwkwardRealWorldShapes) {
  const std::vector<Fixture> table = {
      {"no-mime-8bit.eml",
       "Grüße aus Köln",
       "joerg@example.de",
       "Jörg Müller",
       {"you@example.org"},
       {},
       "Schöne Grüße € 5",
       "",
       {},
       0,
       Utc(2026, 12, 7, 7, 30, 0)},
      {"folded-encoded-words.eml",
       "Dies ist eine lange Betreffzeile mit Ümlauten und ä mehr plain tail",
       "renee@example.org",
       "Renée O'Brien",
       {"andre@example.org", "lf@example.org"},
       {},
       "Body.",
       "",
       {},
       0,
       Utc(2026, 12, 6, 7, 59, 59)},
      {"missing-final-boundary.eml",
       "Truncated multipart",
       "sender@example.org",
       "",
       {"a@example.org"},
       {},
       "First part text.",
       "",
       {"data.bin"},
       0,
       0},
      {"wrong-boundary.eml",
       "Boundary never used",
       "sender@example.org",
       "",
       {"a@example.org"},
       {},
       "Text under a boundary that was never declared.",
       "",
       {},
       0,
       0},
      {"mixed-related-alternative.eml",
       "Mixed, related and alternative",
       "news@example.com",
       "Newsletter",
       {"reader@example.org"},
       {"two@example.org", "three@example.org"},
       "Plain version été.",
       "<p>HTML version été.</p>",
       {"été report.pdf"},
       1,
       0},
      {"html-only-cp1252-qp.eml",
       "Price € 20",
       "shop@example.com",
       "",
       {"buyer@example.org"},
       {},
       "",
       "Price: € 20 – today",
       {},
       0,
       0},
      {"lf-undeclared-utf8.eml", "Undeclared", "a@example.org", "", {"b@example.org"}, {}, "naïve café", "", {}, 0, 0},
      {"groups-and-undisclosed.eml",
       "Groups",
       "team@example.org",
       "Team",
       {},
       {"j@example.org", "ann@example.org", "solo@example.org"},
       "Hello group.",
       "",
       {},
       0,
       0},
      {"unknown-charset.eml", "café", "a@example.org", "", {"b@example.org"}, {}, "café — ok", "", {}, 0, 0},
      {"nameless-and-hostile-names.eml",
       "Names",
       "a@example.org",
       "",
       {"b@example.org"},
       {},
       "see parts",
       "",
       {"part3.dat", "passwd", "evil.exe"},
       0,
       0},
      {"related-pictures-as-attachments.eml",
       "Winter sale",
       "news@shop.example.net",
       "Example Shop",
       {"reader@example.org"},
       {},
       "",
       "<h2>Winter sale</h2>",
       {"prices.pdf"},  // the pictures the page names are its pictures, whatever their disposition
       4,
       Utc(2026, 12, 9, 8, 0, 0)},
      {"related-root-after-picture.eml",
       "Weekly chart",
       "reports@example.org",
       "Reports",
       {"reader@example.org"},
       {},
       "",
       "This week's chart:",
       {},
       1,
       Utc(2026, 12, 10, 16, 30, 0)},
      {"attached-message-and-names.eml",
       "Fwd: the thread and the files",
       "colleague@example.org",
       "Colleague",
       {"reader@example.org"},
       {},
       "Forwarding the thread, and the files.",
       "",
       {"forwarded message.eml", std::string(196, 'A') + ".txt", "photogpj.exe", "part6.txt", "part7.dat"},
       0,
       Utc(2026, 12, 11, 10, 0, 0)},
      {"raw-utf8-headers.eml",
       "Räksmörgås ☃",
       "asa@example.se",
       "Åsa",
       {"bjorn@example.se"},
       {},
       "Hej",
       "",
       {},
       0,
       Utc(2026, 12, 1, 12, 0, 0)},
  };
  MailMan2 man;
  for (const Fixture& f : table) {
    SCOPED_TRACE(f.file);
    auto m = man.LoadEmlFile(kData + f.file);
    ASSERT_TRUE(m.has_value()) << man.LastErrorReport();
    EXPECT_EQ(m->SubjectText(), f.subject);
    EXPECT_EQ(m->FromEmailAddress(), f.fromAddr);
    EXPECT_EQ(m->FromDisplayName(), f.fromName);
    std::vector<std::string> to, cc, att;
    for (int i = 0; i < m->ToCount(); ++i) to.push_back(m->ToAddressAt(i));
    for (int i = 0; i < m->CcCount(); ++i) cc.push_back(m->CcAddressAt(i));
    for (int i = 0; i < m->AttachmentCount(); ++i) att.push_back(m->AttachmentNameAt(i));
    EXPECT_EQ(to, f.to);
    EXPECT_EQ(cc, f.cc);
    EXPECT_EQ(att, f.attachments);
    EXPECT_NE(m->BodyText().find(f.plainHas), std::string::npos) << m->BodyText();
    if (f.htmlHas.empty())
      EXPECT_EQ(m->HtmlBodyText(), "");
    else
      EXPECT_NE(m->HtmlBodyText().find(f.htmlHas), std::string::npos) << m->HtmlBodyText();
    EXPECT_EQ(m->RelatedCount(), f.related);
    if (f.date != 0) {
      EXPECT_NEAR(m->MessageDate(), f.date, 1.0 / 86400 / 2);
    }
  }
}

// A Date field's comments and extra blanks, wherever they stand, are no part of the date.
TEST(MailParse, DateFieldsWithCommentsAndBlanks) {
  const OleDate want = Utc(1997, 11, 21, 15, 55, 6);
  struct Case {
    const char* field;
    OleDate want;
  } cases[] = {
      {"Fri, 21 Nov 1997 09(comment):   55  :  06 -0600", want},
      {"Fri, 21 Nov 1997 09:55:06 -0600", want},
      {"(a (nested) comment) Fri,  21(x)Nov 1997\r\n 09 : 55 : 06 -0600 (CST)", want},
      {"Fri, 21 Nov 1997 09:55:06 -0600 (an open (comment", want},
      {"(only a comment)", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    auto m = MailMessage::FromMime(std::string("From: a@b.test\r\nDate: ") + c.field + "\r\n\r\nx\r\n");
    ASSERT_TRUE(m.has_value());
    EXPECT_NEAR(m->MessageDate(), c.want, 1.0 / 86400 / 2);
  }
}

TEST(MailParse, PartsKeepTheirBytesAndContentIds) {
  MailMan2 man;
  auto m = man.LoadEmlFile(kData + "mixed-related-alternative.eml");
  ASSERT_TRUE(m.has_value());
  ASSERT_EQ(m->RelatedCount(), 1);
  EXPECT_EQ(m->RelatedContentIdAt(0), "logo@x");
  EXPECT_EQ(m->RelatedDataAt(0).substr(0, 4), "\x89PNG");
  EXPECT_EQ(m->AttachmentDataAt(0).size(), 209u);
  auto t = man.LoadEmlFile(kData + "missing-final-boundary.eml");
  ASSERT_TRUE(t.has_value());
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  EXPECT_EQ(t->AttachmentDataAt(0), all);
}

TEST(MailParse, PicturesShownByContentIdOutsideRelatedAreRelated) {
  auto m = MailMessage::FromMime(
      "Subject: s\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
      "--b\r\nContent-Type: text/html\r\n\r\n<img src=\"CID:pic1\">\r\n"
      "--b\r\nContent-Type: image/gif\r\nContent-ID: <pic1>\r\nContent-Transfer-Encoding: base64\r\n\r\nR0lGODlh\r\n"
      "--b\r\nContent-Type: image/gif\r\nContent-ID: <pic2>\r\nContent-Transfer-Encoding: base64\r\n\r\nR0lGODlh\r\n"
      "--b--\r\n");
  ASSERT_TRUE(m.has_value());
  ASSERT_EQ(m->RelatedCount(), 1);
  EXPECT_EQ(m->RelatedContentIdAt(0), "pic1");
  EXPECT_EQ(m->AttachmentCount(), 1);  // not shown by the HTML: an ordinary attachment
}

// The root of a multipart/related is the part its "start" names, else the first of its
// "type", else the first part; the parts the root's page names are its pictures, the others
// are listed.
TEST(MailParse, RelatedRootAndItsResources) {
  auto part = [](const std::string& head, const std::string& body) {
    return "--r\r\n" + head + "\r\n\r\n" + body + "\r\n";
  };
  const std::string pic = "Content-Type: image/gif\r\nContent-Transfer-Encoding: base64\r\nContent-ID: <pic@x>";
  const std::string page = "Content-Type: text/html\r\n";
  struct Case {
    const char* what;
    std::string params, parts;
    std::string html;  // the body shown
    int related;
    std::vector<std::string> attachments;
  } cases[] = {
      {"start names the second page",
       "; start=\"<two@x>\"; type=\"text/html\"",
       part(page + "Content-ID: <one@x>", "<p>one</p>") + part(page + "Content-ID: <two@x>", "<img src=cid:pic@x>") +
           part(pic, "R0lGODlh"),
       "<img src=",
       1,
       {"related3.htm"}},
      {"type finds the page after the picture",
       "; type=\"text/html\"",
       part(pic, "R0lGODlh") + part(page, "<img src=\"cid:pic@x\">"),
       "<img src=",
       1,
       {}},
      {"type finds an alternative after the picture",
       "; type=\"multipart/alternative\"",
       part(pic, "R0lGODlh") + part("Content-Type: multipart/alternative; boundary=a",
                                    "--a\r\nContent-Type: text/plain\r\n\r\nplain\r\n--a\r\n" + page +
                                        "\r\n<img src='cid:pic@x'>\r\n--a--"),
       "<img src=",
       1,
       {}},
      {"a start that names no part: the first part",
       "; start=\"<gone@x>\"",
       part(page, "<img src=\"cid:pic@x\">") + part(pic, "R0lGODlh"),
       "<img src=",
       1,
       {}},
      {"a named picture marked as attachment is shown",
       "",
       part(page, "<img src=\"cid:pic@x\"><img src=\"a/b.gif\">") +
           part(pic + "\r\nContent-Disposition: attachment; filename=p.gif", "R0lGODlh") +
           part("Content-Type: image/gif\r\nContent-Location: a/b.gif\r\nContent-Disposition: attachment", "x"),
       "<img src=",
       2,
       {}},
      {"a picture the page does not name is listed",
       "",
       part(page, "<p>no pictures</p>") + part(pic + "\r\nContent-Disposition: inline; filename=p.gif", "R0lGODlh") +
           part("Content-Type: image/gif\r\nContent-Location: c.gif", "x"),
       "<p>no pictures</p>",
       0,
       {"p.gif", "c.gif"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto m = MailMessage::FromMime("Subject: s\r\nContent-Type: multipart/related; boundary=r" + c.params + "\r\n\r\n" +
                                   c.parts + "--r--\r\n");
    ASSERT_TRUE(m.has_value());
    EXPECT_NE(m->HtmlBodyText().find(c.html), std::string::npos) << m->HtmlBodyText();
    EXPECT_EQ(m->RelatedCount(), c.related);
    std::vector<std::string> att;
    for (int i = 0; i < m->AttachmentCount(); ++i) att.push_back(m->AttachmentNameAt(i));
    EXPECT_EQ(att, c.attachments);
  }
}

TEST(MailParse, ParsesOnManyThreadsAtOnce) {
  std::string bytes;
  ASSERT_TRUE(modTools::ReadAllBytes(kData + "mixed-related-alternative.eml", bytes));
  std::vector<std::thread> threads;
  std::atomic<int> good{0};
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        auto m = MailMessage::FromMime(bytes);
        if (m && m->SubjectText() == "Mixed, related and alternative" && m->RelatedCount() == 1 &&
            MailMessage::FromXml(m->ToXml()).has_value())
          ++good;
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(good.load(), 400);
}

TEST(MailParse, HostileNamesNeverLeaveTheFolder) {
  MailMan2 man;
  auto m = man.LoadEmlFile(kData + "nameless-and-hostile-names.eml");
  ASSERT_TRUE(m.has_value());
  test::TempDir dir;
  std::string sub = dir.path() + "/a/b";
  std::filesystem::create_directories(sub);
  for (int i = 0; i < m->AttachmentCount(); ++i) ASSERT_EQ(m->SaveAttachmentAt(i, sub), 1);
  std::vector<std::string> names;
  for (auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
    if (e.is_regular_file()) {
      names.push_back(e.path().lexically_relative(dir.path()).string());
      auto perms = std::filesystem::status(e.path()).permissions();
      EXPECT_EQ(perms & (std::filesystem::perms::owner_exec | std::filesystem::perms::group_exec |
                         std::filesystem::perms::others_exec),
                std::filesystem::perms::none);
    }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a/b/evil.exe", "a/b/part3.dat", "a/b/passwd"}));
}

std::string Nested(int depth, bool messages) {
  std::string s = "From: a@b\r\nSubject: deep\r\n";
  for (int i = 0; i < depth; ++i) {
    if (messages)
      s += "Content-Type: message/rfc822\r\n\r\nSubject: level " + std::to_string(i) + "\r\n";
    else
      s += "Content-Type: multipart/mixed; boundary=\"b" + std::to_string(i) + "\"\r\n\r\n--b" + std::to_string(i) +
           "\r\n";
  }
  return s + "\r\nhello\r\n";
}

TEST(MailParse, HostileInputIsBounded) {
  // Deep nesting of both kinds: parsed, written and read back without running away.
  for (bool messages : {false, true}) {
    auto m = MailMessage::FromMime(Nested(50000, messages));
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->SubjectText(), "deep");
    auto back = MailMessage::FromXml(m->ToXml());
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(*back == *m);
    EXPECT_TRUE(MailMessage::FromMime(m->ToMime()).has_value());
  }
  // A flood of header fields is cut to the limit.
  std::string flood;
  for (int i = 0; i < 100000; ++i) flood += "X-Flood-" + std::to_string(i) + ": v\r\n";
  auto f = MailMessage::FromMime("Subject: flood\r\n" + flood + "\r\nbody");
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(static_cast<std::size_t>(f->HeaderCount()), MailMessage::MaxHeaderFields);
  EXPECT_EQ(f->SubjectText(), "flood");
  // Garbage parses to something.
  for (std::string junk : {std::string(), std::string("\0\0\0", 3), std::string(":\r\n\r\n"),
                           std::string("Content-Type: multipart/mixed; boundary=\"\"\r\n\r\n--\r\n--\r\n")}) {
    EXPECT_TRUE(MailMessage::FromMime(junk).has_value());
  }
}

TEST(MailParse, MessageOfTensOfMegabytes) {
  std::string big(30u << 20, 'A');
  for (std::size_t i = 76; i < big.size(); i += 78) {
    big[i] = '\r';
    big[i + 1] = '\n';
  }
  std::string mime =
      "From: a@example.org\r\nSubject: big\r\nMIME-Version: 1.0\r\n"
      "Content-Type: multipart/mixed; boundary=\"q\"\r\n\r\n--q\r\nContent-Type: text/plain\r\n\r\nsee\r\n"
      "--q\r\nContent-Type: application/octet-stream; name=\"big.bin\"\r\n"
      "Content-Transfer-Encoding: base64\r\n\r\n" +
      big + "\r\n--q--\r\n";
  auto m = MailMessage::FromMime(mime);
  ASSERT_TRUE(m.has_value());
  ASSERT_EQ(m->AttachmentCount(), 1);
  EXPECT_GT(m->AttachmentDataAt(0).size(), 20u << 20);
  test::TempDir dir;
  ASSERT_EQ(m->WriteXmlFile(dir.path() + "/big.xml"), 1);
  MailMessage back;
  ASSERT_EQ(back.ReadXmlFile(dir.path() + "/big.xml"), 1);
  EXPECT_TRUE(back == *m);
}

std::string FixtureBytes(const std::string& file) {
  std::string bytes;
  EXPECT_TRUE(modTools::ReadAllBytes(kData + file, bytes)) << file;
  return bytes;
}
MailMessage ParsedFixture(const std::string& file) {
  std::optional<MailMessage> m = MailMessage::FromMime(FixtureBytes(file));
  EXPECT_TRUE(m) << file;
  return m ? std::move(*m) : MailMessage();
}

// A uuencoded line shorter than its length character says (a relay stripped its trailing
// blanks, which carry zero bits) is read as if padded with blanks; the same file with its
// lines as written is the control.
TEST(MailParse, UuencodedLinesThatLostTheirTrailingBlanks) {
  const std::string file = FixtureBytes("uuencoded.bin");
  ASSERT_EQ(file.size(), 90u);
  const MailMessage m = ParsedFixture("uuencoded-lines-without-blanks.eml");
  ASSERT_EQ(m.AttachmentCount(), 2);
  EXPECT_EQ(m.AttachmentNameAt(0), "stripped.bin");
  EXPECT_EQ(m.AttachmentDataAt(0), file);
  EXPECT_EQ(m.AttachmentNameAt(1), "kept.bin");
  EXPECT_EQ(m.AttachmentDataAt(1), file);
  EXPECT_EQ(m.BodyText(), "The same file twice.");

  // The decoder fed a byte at a time, with lines past their length, a last line without a
  // line break, and text before "begin" and after the end.
  struct Case {
    const char* what;
    std::string text, want;
  } cases[] = {
      {"padded and cut lines alike", "preamble\nbegin 644 a\r\n#86)C\r\n&86)C86)C\r\n`\r\nend\r\nM86)C\n", "abcabcabc"},
      {"a cut line is padded with zero bits", "begin 600 z\n&86)C\n \nend\n", std::string("abc\0\0\0", 6)},
      {"characters past the length are passed over", "begin 600 z\n#86)CXXXX\n`\n", "abc"},
      {"no end line, no final line break", "begin 600 z\n#86)C", "abc"},
      {"nothing before a begin line", "#86)C\n`\nend\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string whole, bytewise;
    mailimpl::UuLenient a, b;
    a.Feed(c.text, whole);
    a.Finish(whole);
    for (char ch : c.text) b.Feed(std::string_view(&ch, 1), bytewise);
    b.Finish(bytewise);
    EXPECT_EQ(whole, c.want);
    EXPECT_EQ(bytewise, c.want);
  }
}

// UTF-8 text with one invalid byte stays UTF-8, that byte read as U+FFFD: in a part labelled
// UTF-8, a sender's name and a subject; a recipient whose address holds a stray 8-bit byte
// (no UTF-8 around it: Windows-1252) is kept. The valid UTF-8 part beside them is the control.
TEST(MailParse, OneInvalidByteInUtf8Text) {
  const std::string russian = "Профиль пользователя обновлён";
  const MailMessage m = ParsedFixture("utf8-one-invalid-byte.eml");
  EXPECT_EQ(m.BodyText(), russian);
  EXPECT_EQ(m.HtmlBodyText(),
            "<html><body><p>" + russian + "</p><p>Профи\xEF\xBF\xBD" + russian.substr(10) + "</p></body></html>");
  EXPECT_EQ(m.SubjectText(), "Профиль\xEF\xBF\xBD" + russian.substr(14));
  EXPECT_EQ(m.FromDisplayName(), "Юникод запрещен\xEF\xBF\xBD");
  EXPECT_EQ(m.FromEmailAddress(), "h@example.test");
  ASSERT_EQ(m.ToCount(), 2);
  EXPECT_EQ(m.ToAddressAt(0), "\xC2\xB4google@example.test");
  EXPECT_EQ(m.ToAddressAt(1), "b@example.test");

  // The same in encoded words of names, one word or several.
  std::optional<MailMessage> words = MailMessage::FromMime(
      "From: =?UTF-8?B?0K7QvdC40LrQvtC0INC30LDQv9GA0LXRidC10L3x?= <h@example.test>\r\n"
      "To: =?utf-8?q?J=C3=BCrgen_M=C3?= =?utf-8?q?=BCller=FF?= <j@example.test>\r\n\r\nx\r\n");
  ASSERT_TRUE(words);
  EXPECT_EQ(words->FromDisplayName(), "Юникод запрещен\xEF\xBF\xBD");
  EXPECT_EQ(words->ToNameAt(0), "Jürgen Müller\xEF\xBF\xBD");
}

// A header block ended by a line of blanks, or by no line at all, ends where its fields end:
// the body is the declared multipart, as with a real empty line (the control).
TEST(MailParse, HeaderBlockNotEndedByAnEmptyLine) {
  const std::string blank = FixtureBytes("header-ended-by-a-blank.eml");
  const std::size_t at = blank.find("\r\n \r\n--b2");
  ASSERT_NE(at, std::string::npos);
  const std::string proper = blank.substr(0, at) + "\r\n\r\n" + blank.substr(at + 5);
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"a line of one blank", blank},
      {"no separator", FixtureBytes("header-without-separator.eml")},
      {"LF line ends",
       [&] {
         std::string lf;
         for (char c : blank)
           if (c != '\r') lf += c;
         return lf;
       }()},
      {"an empty line (control)", proper},
  };
  MailMessage control;
  MailCodec::ParseHeaderBlock(proper, control);
  ASSERT_EQ(control.HeaderCount(), 7);
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    std::optional<MailMessage> m = MailMessage::FromMime(bytes);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->SubjectText().substr(0, 23), "The header ends early: ");
    EXPECT_EQ(m->BodyText(), "");
    EXPECT_EQ(m->HtmlBodyText(), "<html><body><p>The text of the mail.</p></body></html>");
    ASSERT_EQ(m->AttachmentCount(), 1);
    EXPECT_EQ(m->AttachmentNameAt(0), "dot.png");
    EXPECT_EQ(m->AttachmentDataAt(0).substr(1, 3), "PNG");
    // The header list read without the full parser ends at the same line.
    MailMessage quick;
    MailCodec::ParseHeaderBlock(bytes, quick);
    EXPECT_EQ(quick.HeaderCount(), 7);
    EXPECT_EQ(quick.RawHeaderValue("Content-Type"), "multipart/mixed; boundary=\"b2\"");
  }
}

// A line of blanks inside a field is folding (obsolete but allowed), not the end of the header
// block: a subject folded over a line of one blank keeps its second line, a To folded over a
// line of a tab keeps its second address, and a line of blanks before Content-Type keeps the
// declared parts. Ordinary folding and a line of blanks before the first boundary (where it
// does end the block) are the controls. Each in LF and CRLF, through the full parse and the
// header list read without it.
TEST(MailParse, FieldFoldedOverALineOfBlanks) {
  struct Case {
    const char* what;
    const char *to, *subject, *beforeType, *separator;
    const char* wantSubject;
  } cases[] = {
      {"a subject folded over a line of one blank", "alice@example.test, bob@example.test",
       "Quarterly report\n \n for the board", "", "\n", "Quarterly report  for the board"},
      {"a To folded over a line of a tab", "alice@example.test,\n\t\n bob@example.test", "Quarterly report", "", "\n",
       "Quarterly report"},
      {"lines of blanks before Content-Type", "alice@example.test, bob@example.test", "Quarterly report", " \n\t \n",
       "\n", "Quarterly report"},
      {"ordinary folding (control)", "alice@example.test,\n bob@example.test", "Quarterly report\n for the board", "",
       "\n", "Quarterly report for the board"},
      {"a line of blanks before the first boundary (control)", "alice@example.test, bob@example.test",
       "Quarterly report", "", " \n", "Quarterly report"},
  };
  for (const Case& c : cases)
    for (const bool crlf : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (crlf ? ", CRLF" : ", LF"));
      std::string bytes = std::string("From: Sender <sender@example.test>\nTo: ") + c.to + "\nSubject: " + c.subject +
                          "\nMessage-ID: <folded@example.test>\nMIME-Version: 1.0\n" + c.beforeType +
                          "Content-Type: multipart/alternative; boundary=\"alt\"\n" + c.separator +
                          "--alt\nContent-Type: text/plain; charset=us-ascii\n\nThe plain text.\n"
                          "--alt\nContent-Type: text/html; charset=us-ascii\n\n<p>The HTML text.</p>\n--alt--\n";
      if (crlf) {
        std::string with;
        for (char ch : bytes) with += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
        bytes = with;
      }
      std::optional<MailMessage> m = MailMessage::FromMime(bytes);
      ASSERT_TRUE(m);
      EXPECT_EQ(m->SubjectText(), c.wantSubject);
      EXPECT_EQ(m->ToAddresses(), (std::vector<std::string>{"alice@example.test", "bob@example.test"}));
      EXPECT_EQ(m->HeaderValue("Message-ID"), "<folded@example.test>");
      EXPECT_EQ(m->BodyText(), "The plain text.");
      EXPECT_EQ(m->HtmlBodyText(), "<p>The HTML text.</p>");
      MailMessage quick;
      MailCodec::ParseHeaderBlock(bytes, quick);
      EXPECT_EQ(quick.HeaderCount(), 6);
      EXPECT_EQ(quick.HeaderValue("Subject"), m->HeaderValue("Subject"));
      EXPECT_EQ(quick.HeaderValue("To"), m->HeaderValue("To"));
      EXPECT_EQ(quick.RawHeaderValue("Content-Type"), "multipart/alternative; boundary=\"alt\"");
    }
}

// A base64 file's data ends at its padding: text after it up to the next boundary is no part
// of the file, whether a line that only looks like the boundary ("--b-->", "--bx", which are
// not boundaries and start no part) or the closing boundary comes first; a file that ends
// cleanly is the control. The decoder fed whole and a byte at a time stops at the padding too.
TEST(MailParse, Base64DataEndsAtItsPadding) {
  const std::string html = "<html>\n";
  struct Case {
    const char* what;
    const char* after;
  } cases[] = {
      {"text after the closing boundary", "--b--\r\nPotentially malicious content\r\n"},
      {"text after a line --b-->", "--b-->\r\nPotentially malicious content\r\n--b--\r\n"},
      {"text after a line --bx", "--bx\r\nPotentially malicious content\r\n--b--\r\n"},
      {"no boundary after the text", "--b-->\r\nPotentially malicious content\r\n"},
      {"ends cleanly (control)", "--b--\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<MailMessage> m = MailMessage::FromMime(
        std::string("From: a@example.test\r\nSubject: A file\r\nMIME-Version: 1.0\r\n"
                    "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
                    "--b\r\nContent-Type: text/plain\r\n\r\nThe file follows.\r\n"
                    "--b\r\nContent-Type: text/html; name=\"test.html\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
                    "PGh0bWw+Cg==\r\n") +
        c.after);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->BodyText(), "The file follows.");
    ASSERT_EQ(m->AttachmentCount(), 1);
    EXPECT_EQ(m->AttachmentNameAt(0), "test.html");
    EXPECT_EQ(m->AttachmentDataAt(0), html);
  }

  struct Text {
    const char* text;
    std::string want;
  } texts[] = {
      {"PGh0bWw+Cg==\r\n--b-->\r\nPotentially malicious content\r\n", html},
      {"QUJDRA=\r\n=QUJD", "ABCD"},
      {"QUJD\r\nRA", "ABCD"},  // no padding: the data runs to the end
  };
  for (const Text& t : texts) {
    SCOPED_TRACE(t.text);
    std::string whole, bytewise;
    mailimpl::Base64Lenient a, b;
    a.Feed(t.text, whole);
    for (const char* p = t.text; *p; ++p) b.Feed(std::string_view(p, 1), bytewise);
    EXPECT_EQ(whole, t.want);
    EXPECT_EQ(bytewise, t.want);
  }
}

// The signature of a PGP-signed message, which nothing here checks, is kept as the
// attachment it is; an S/MIME signature (the receive check's) is not listed (the control).
TEST(MailParse, PgpSignatureIsKeptAsAnAttachment) {
  const MailMessage pgp = ParsedFixture("pgp-signed.eml");
  EXPECT_EQ(pgp.BodyText(), "This text is signed.");
  ASSERT_EQ(pgp.AttachmentCount(), 1);
  EXPECT_EQ(pgp.AttachmentNameAt(0), "signature.asc");
  EXPECT_EQ(pgp.AttachmentDataAt(0).substr(0, 29), "-----BEGIN PGP SIGNATURE-----");
  EXPECT_EQ(pgp.SignedOnReceipt(), 0);

  std::string smime;
  ASSERT_TRUE(modTools::ReadAllBytes(VELTRANE_SOURCE_DIR "/tests/fuzz/corpus/smime_incoming/signed.eml", smime));
  std::optional<MailMessage> s = MailMessage::FromMime(smime);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->BodyText(), "signed text");
  EXPECT_EQ(s->AttachmentCount(), 0);
}

// A NUL ("=00") is shown as U+FFFD wherever decoded text has one, and the text goes on after
// it, whatever the charset: the conversion of a legacy charset ended the text there.
TEST(MailParse, NulShowsAsReplacementAndTheTextGoesOn) {
  const std::string bad = "\xEF\xBF\xBD";
  struct Case {
    const char* type;
    const char* charset;  // "" for none
    const char* qp;
    std::string want;
  } cases[] = {
      {"plain", "windows-1252", "LinkId=00000000 =96 the rest", "LinkId" + bad + "000000 – the rest"},
      {"html", "iso-8859-1", "<p>caf=E9=00menu</p>", "<p>café" + bad + "menu</p>"},
      {"plain", "koi8-r", "=F0=00=F0", "П" + bad + "П"},
      {"plain", "utf-8", "caf=C3=A9=00menu", "café" + bad + "menu"},
      {"plain", "us-ascii", "a=00b", "a" + bad + "b"},
      {"plain", "", "a=00b", "a" + bad + "b"},
      {"plain", "iso-2022-jp", "=1B$B$\"=1B(B=00x", "あ" + bad + "x"},
      {"plain", "iso-2022-jp", "=1B$B-b=1B(B=00x", "№" + bad + "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.charset);
    const std::string charset = *c.charset ? std::string("; charset=") + c.charset : std::string();
    std::optional<MailMessage> m = MailMessage::FromMime(
        std::string("From: a@example.test\r\nContent-Type: text/") + c.type + charset +
        "\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n" + c.qp + "\r\n");
    ASSERT_TRUE(m);
    EXPECT_EQ(std::string(c.type) == "plain" ? m->BodyText() : m->HtmlBodyText(), c.want + "\r\n");
  }

  // The header texts: subject, names (one word, and words joined), a file name.
  const MailMessage f = ParsedFixture("nul-in-quoted-printable.eml");
  EXPECT_EQ(f.SubjectText(), "Undeliverable: café" + bad + "menu");
  EXPECT_EQ(f.FromDisplayName(), "Office" + bad + "365");
  EXPECT_EQ(f.BodyText(), "See https://example.test/help?LinkId" + bad + "000000 – then the rest.\r\nThe last line.");
  EXPECT_EQ(f.HtmlBodyText(), "<p>LinkId" + bad + "000000 café</p><p>The last paragraph.</p>");
  ASSERT_EQ(f.AttachmentCount(), 1);
  EXPECT_EQ(f.AttachmentNameAt(0), "notes" + bad + "old.txt");
  EXPECT_EQ(f.AttachmentDataAt(0), "The notes.");  // a file's bytes stay as they are
  std::optional<MailMessage> joined = MailMessage::FromMime(
      "From: a@example.test\r\nTo: =?iso-8859-1?Q?J=FCrgen=00?= =?iso-8859-1?Q?M=FCller?= "
      "<j@example.test>\r\n\r\nx\r\n");
  ASSERT_TRUE(joined);
  EXPECT_EQ(joined->ToNameAt(0), "Jürgen" + bad + "Müller");
  // File names of the extended form (RFC 2231), in a legacy charset and in UTF-8.
  std::optional<MailMessage> extended = MailMessage::FromMime(
      "From: a@example.test\r\nContent-Type: multipart/mixed; boundary=x\r\n\r\n--x\r\n"
      "Content-Type: text/plain\r\nContent-Disposition: attachment; filename*=iso-8859-1''r%E9sum%E9%00old.txt\r\n"
      "\r\none\r\n--x\r\nContent-Type: text/plain; name*=\"utf-8''caf%C3%A9%00old.txt\"\r\n"
      "Content-Disposition: attachment\r\n\r\ntwo\r\n--x--\r\n");
  ASSERT_TRUE(extended);
  ASSERT_EQ(extended->AttachmentCount(), 2);
  EXPECT_EQ(extended->AttachmentNameAt(0), "résumé" + bad + "old.txt");
  EXPECT_EQ(extended->AttachmentNameAt(1), "café" + bad + "old.txt");
}

// A message/rfc822 part that holds no message (only text, as delivery reports carry) keeps
// its text as a text attachment; lines of text before an attached message's fields are kept
// at the start of its text. A part that is a message is read as one (the control).
TEST(MailParse, AttachedMessageThatIsNoMessageKeepsItsText) {
  const MailMessage f = ParsedFixture("attached-text-not-a-message.eml");
  ASSERT_EQ(f.AttachmentCount(), 2);
  EXPECT_EQ(f.AttachmentDataAt(0).substr(0, 14), "Reporting-MTA:");
  EXPECT_EQ(f.AttachmentNameAt(1), "part5.txt");
  EXPECT_EQ(f.AttachmentDataAt(1), "[original message goes here]");
  ASSERT_EQ(f.AttachedMessageCount(), 2);
  EXPECT_EQ(f.AttachedMessageAt(0).SubjectText(), "The message as sent");
  EXPECT_EQ(f.AttachedMessageAt(0).BodyText(), "Its text.");
  EXPECT_EQ(f.AttachedMessageAt(1).SubjectText(), "Lunch on Friday");
  EXPECT_EQ(f.AttachedMessageAt(1).FromEmailAddress(), "reader@example.org");
  EXPECT_EQ(f.AttachedMessageAt(1).BodyText(), "The original message follows.\r\n\r\nShall we meet at noon?");

  // Line ends, a boundary-like text inside the part, no closing boundary, a header block
  // that a line of blanks ends (the parser then reads a copy of the bytes with an empty line
  // put in), a part inside an attached message, a message that is only such a part.
  struct Case {
    const char* what;
    std::string mime;
    std::string text;  // of the one attachment, found where the case says
    bool nested;
  } cases[] = {
      {"LF",
       "From: a@b.test\nContent-Type: multipart/mixed; boundary=x\n\n--x\nContent-Type: message/rfc822\n\n"
       "only text --x not a boundary\nsecond line\n--x--\n",
       "only text --x not a boundary\nsecond line", false},
      {"no closing boundary",
       "From: a@b.test\nContent-Type: multipart/mixed; boundary=x\n\n--x\n"
       "Content-Type: message/rfc822\n\n[original]\r\n",
       "[original]\r\n", false},
      {"block ended by blanks",
       "From: a@b.test\r\nContent-Type: multipart/mixed; boundary=x\r\n \r\n--x\r\n"
       "Content-Type: message/rfc822\r\n\r\n[original]\r\n--x--\r\n",
       "[original]", false},
      {"nested",
       "From: a@b.test\r\nContent-Type: multipart/mixed; boundary=o\r\n\r\n--o\r\n"
       "Content-Type: message/rfc822\r\n\r\nFrom: c@d.test\r\nSubject: inner\r\n"
       "Content-Type: multipart/mixed; boundary=i\r\n\r\n--i\r\nContent-Type: message/rfc822\r\n\r\n"
       "deep text\r\n--i--\r\n--o--\r\n",
       "deep text", true},
      {"only the part", "From: a@b.test\nContent-Type: message/rfc822\n\njust text\n", "just text\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<MailMessage> m = MailMessage::FromMime(c.mime);
    ASSERT_TRUE(m);
    ASSERT_EQ(m->AttachedMessageCount(), c.nested ? 1 : 0);
    const MailMessage holder = c.nested ? m->AttachedMessageAt(0) : *m;
    EXPECT_EQ(holder.AttachedMessageCount(), 0);
    ASSERT_EQ(holder.AttachmentCount(), 1);
    EXPECT_EQ(holder.AttachmentDataAt(0), c.text);
    if (c.nested) {
      EXPECT_EQ(holder.SubjectText(), "inner");
    }
  }
}

// ISO-2022-JP is read with its common supersets: the vendors' row 13 (No., circled digits),
// JIS X 0212, half-width katakana by escape or shift. What reads as no character is one
// U+FFFD, never an escape or control byte; plain ISO-2022-JP reads as before (the control).
TEST(MailParse, Iso2022JpWithTheVendorsCharacters) {
  const std::string bad = "\xEF\xBF\xBD";
  struct Case {
    const char* bytes;
    std::string want;
  } cases[] = {
      {"\x1b$B$\"$$\x1b(B", "あい"},
      {"\x1b$B-b\x1b(B41", "№41"},
      {"\x1b$B'('%-b\x1b(B41", "ЖД№41"},
      {"\x1b$B-!-\"\x1b(B", "①②"},
      {"\x1b$(D0!\x1b(B", "丂"},
      {"\x1b(I1\x1b(Ba\x0e"
       "2\x0f"
       "b",
       "ｱaｲb"},
      {"\x1b(J\\~\x1b(B\\", "¥‾\\"},
      {"\x1b$B/!\x1b(Bx", bad + "x"},  // row 15: no character
      {"\x1b$B$\"/!-b$$\x1b(B", "あ" + bad + "№い"},
      {"\x1b$B$\"$", "あ" + bad},  // half a character at the end
      {"\x1b$Zab", bad + "$Zab"},  // no set this reader knows
      {"a\x80"
       "b",
       "a" + bad + "b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(mailimpl::Iso2022JpToUtf8(c.bytes), c.want);
  }

  const MailMessage f = ParsedFixture("iso-2022-jp-vendor-characters.eml");
  EXPECT_EQ(f.SubjectText(), "資料№41の件");
  EXPECT_EQ(f.FromDisplayName(), "佐藤花子");
  EXPECT_EQ(f.BodyText(), "お見積り①を送ります。\r\n外字" + bad + "は読めません。\r\n");
  // A name, read by the address parser after the words are joined.
  std::optional<MailMessage> name = MailMessage::FromMime(
      "From: =?ISO-2022-JP?B?GyRCOjRGIxsoQhskQi0hGyhC?= <sato@example.co.jp>\r\n"
      "Subject: =?ISO-2022-JP?B?GyRCLWIbKEI=?=\r\n\r\nx\r\n");
  ASSERT_TRUE(name);
  EXPECT_EQ(name->FromDisplayName(), "佐藤①");
  EXPECT_EQ(name->SubjectText(), "№");
}

// Text in a legacy charset is read through the superset its senders write, and each sequence
// that reads as no character, or is cut at the end, is one U+FFFD with the text going on
// after it: the same rule for every charset. An ASCII byte after a lead byte is read again.
// The text falls back to another reading only where the system knows no such charset.
TEST(MailParse, OneRuleForABadOrCutCharacterInEveryCharset) {
  const std::string bad = "\xEF\xBF\xBD";
  struct Case {
    const char* charset;
    std::string bytes;
    std::string want;
  } cases[] = {
      {"shift_jis", "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x96\x7b\x95\xb6\x93", "日本語の本文" + bad},  // cut
      {"shift_jis", "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x96\x7b\x95\xb6", "日本語の本文"},
      {"sjis", "\x89\xef\x8b\x63\x82\xcd\x87\x40\x87\x8a", "会議は①㈱"},  // the vendor rows
      {"x-sjis", "C:\\dir", "C:\\dir"},                                   // a backslash, not a yen sign
      {"shift_jis", "\x82\xa0\x85\x9f\x82\xa2", "あ" + bad + "い"},       // a pair that is no character
      {"shift_jis", "\x82\xa0\x85\x40\x82\xa2", "あ" + bad + "@い"},      // an ASCII byte read again
      {"shift_jis", "\x82\xa0\x82\r\n", "あ" + bad + "\r\n"},             // the line break stays
      {"shift_jis",
       "a\xfd"
       "b",
       "a" + bad + "b"},  // a byte that starts no character
      {"gb2312", "\xc4\xe3\xba\xc3\xa3\xac\xca\xc0\xbd\xe7\xc4", "你好，世界" + bad},
      {"gb2312", "\xd6\xd0\xce\xc4\xd3\xca\xbc\xfe", "中文邮件"},
      {"gb2312", "\xd6\xd0\xff\xce\xc4", "中" + bad + "文"},
      {"euc-kr", "\xc7\xd1\xb1\xb9\xbe", "한국" + bad},
      {"ks_c_5601-1987", "\x8c\x63\xb9\xe6", "똠방"},  // Windows-949's syllables
      {"big5", "\xa4\xa4\xa4\xe5\xa4", "中文" + bad},
      {"euc-jp", "\xad\xa1\xa4\xa2\xa4", "①あ" + bad},
      {"iso-8859-1", "\x93quoted\x94 caf\xe9", "“quoted” café"},  // as Windows-1252
      {"iso-2022-jp", "\x1b$B$\"$", "あ" + bad},
      {"iso-2022-jp", "caf\xc3\xa9", "café"},  // 8-bit text without an escape: no ISO-2022-JP
      {"x-no-such-charset", "caf\xc3\xa9", "café"},
      {"x-no-such-charset", "caf\xe9", "café"},
      {"", "caf\xe9", "café"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.charset) + ": " + c.want);
    EXPECT_EQ(mailimpl::DecodeMailText(c.bytes, c.charset), c.want);
  }

  // The same through a message: subjects cut by a byte count (the whole words the control),
  // a file name of the extended form with a cut character, and one continued over sections
  // with a character split between two.
  std::optional<MailMessage> m = MailMessage::FromMime(
      "From: =?gb2312?B?xOO6w6OsysC958Q=?= <a@example.test>\r\n"
      "Subject: =?shift_jis?B?k/qWe4zqgsyWe5W2kw==?=\r\nContent-Type: multipart/mixed; boundary=x\r\n\r\n--x\r\n"
      "Content-Type: text/plain; charset=gb2312\r\n\r\n\xd6\xd0\xce\xc4\xd3\xca\xbc\xfe\xd6\r\n--x\r\n"
      "Content-Type: application/octet-stream\r\n"
      "Content-Disposition: attachment; filename*=shift_jis''%8E%91%97%BF%8E.bin\r\n\r\none\r\n--x\r\n"
      "Content-Type: application/octet-stream; name*0*=shift_jis''%8E%91%97; name*1*=%BF%82%CC; name*2=\".txt\"\r\n"
      "\r\ntwo\r\n--x--\r\n");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->SubjectText(), "日本語の本文" + bad);
  EXPECT_EQ(m->FromDisplayName(), "你好，世界" + bad);
  EXPECT_EQ(m->BodyText(), "中文邮件" + bad);
  ASSERT_EQ(m->AttachmentCount(), 2);
  EXPECT_EQ(m->AttachmentNameAt(0), "資料" + bad + ".bin");
  EXPECT_EQ(m->AttachmentNameAt(1), "資料の.txt");
  std::optional<MailMessage> whole = MailMessage::FromMime(
      "From: =?gb2312?B?xOO6w6OsysC95w==?= <a@example.test>\r\nSubject: =?shift_jis?B?k/qWe4zqgsyWe5W2?=\r\n"
      "Content-Type: text/plain; charset=shift_jis\r\n\r\n\x89\xef\x8b\x63\x82\xcd\x87\x40\x87\x8a\r\n");
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->SubjectText(), "日本語の本文");
  EXPECT_EQ(whole->FromDisplayName(), "你好，世界");
  EXPECT_EQ(whole->BodyText(), "会議は①㈱\r\n");
}

// A boundary is only the whole delimiter line: an attached text (a message part without
// fields) keeps a line that only begins with the boundary, and ends at the real one.
TEST(MailParse, OnlyTheWholeLineIsABoundary) {
  for (const char* eol : {"\r\n", "\n"}) {
    SCOPED_TRACE(eol[0] == '\r' ? "CRLF" : "LF");
    const std::string n = eol;
    std::optional<MailMessage> m = MailMessage::FromMime(
        "From: a@example.test" + n + "Content-Type: multipart/mixed; boundary=b1" + n + n + "--b1" + n +
        "Content-Type: text/plain" + n + n + "The report." + n + "--b1" + n + "Content-Type: message/rfc822" + n + n +
        "[original text]" + n + "--b1x not a boundary" + n + "--b1-- nor this" + n + "the last line" + n + "--b1-- " +
        n);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->BodyText(), "The report.");
    ASSERT_EQ(m->AttachmentCount(), 1);
    EXPECT_EQ(m->AttachmentDataAt(0),
              "[original text]" + n + "--b1x not a boundary" + n + "--b1-- nor this" + n + "the last line");
  }
}

// A sender with a name and the null address (as bounces are sent) shows its name; other
// senders as before (the controls).
TEST(MailParse, NullSenderShowsItsName) {
  struct Case {
    const char* from;
    const char* name;
    const char* addr;
  } cases[] = {
      {"MAILER-DAEMON <>", "MAILER-DAEMON", ""},
      {"\"Mail Delivery System\" <>", "Mail Delivery System", ""},
      {"=?utf-8?Q?Syst=C3=A8me?= <>", "Système", ""},
      {"<>", "", ""},
      {"Bob Sender <bob@example.test>", "Bob Sender", "bob@example.test"},
      {"MAILER-DAEMON@mx.example.test (Mail Delivery System)", "Mail Delivery System", "MAILER-DAEMON@mx.example.test"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    std::optional<MailMessage> m = MailMessage::FromMime(std::string("From: ") + c.from + "\r\n\r\nx\r\n");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->FromDisplayName(), c.name);
    EXPECT_EQ(m->FromEmailAddress(), c.addr);
  }
}

// The header list of a mailbox is read without the full parser: its fields must be the
// ones the full parse of the same block gives.
TEST(HeaderBlock, SameFieldsAsTheFullParse) {
  const char* blocks[] = {
      "From: a@b\r\nSubject: Plain\r\nMessage-ID: <p@x>\r\n\r\nbody\r\n",
      "From: a@b\nSubject: folded\n\tacross lines\nMessage-ID:\n <f@x>\n\n",
      "From: a@b\r\nNo colon here\r\nBad Name: skipped\r\nSubject : spaced name\r\nMessage-ID:<n@x>\r\n\r\n",
      "Subject: =?UTF-8?B?w6Rww6Rs?=\r\nMessage-ID: <e@x>\r\n",
      " folded first line\r\nMessage-ID: <z@x>\r\n\r\n",
      "From: a@b\r\nSubject: folded over\r\n \r\n a blank line\r\nTo: c@d\r\n\t\r\nX-Field: a field\r\n\r\n",
      "From: a@b\r\nSubject: blank line\r\n \r\n--b\r\nX-Part: not a field of the message\r\n\r\n",
      "From: a@b\r\nSubject: no separator\r\n--b\r\nContent-Type: text/html\r\n\r\n",
      "From a@b Mon Dec 14 09:30:00 2026\r\nFrom: a@b\r\nSubject: mailbox line\r\n\r\n",
      "",
  };
  for (const char* block : blocks) {
    SCOPED_TRACE(block);
    std::optional<MailMessage> full = MailMessage::FromMime(block);
    ASSERT_TRUE(full);
    MailMessage quick;
    MailCodec::ParseHeaderBlock(block, quick);
    EXPECT_EQ(quick.Headers(), full->Headers());
  }
}

}  // namespace
}  // namespace vt
