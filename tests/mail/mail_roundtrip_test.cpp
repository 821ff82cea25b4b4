// Message and bundle files read back what they wrote.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/mail/mail_bundle.h"
#include "platform/mail/mail_message.h"
#include "platform/mail/mailman.h"
#include "tests/support/temp_dir.h"

namespace vt {
namespace {

// Messages are built through the setters or parsed from raw MIME, written as XML, then read back
// both by MailMessage itself and by MailMan2 as a bundle of one, and both results must equal the
// original. Two further tests compare single fields with literals and check the order within a
// bundle. Binary supplies attachment bytes; its i / 251 term shifts the pattern, so that a long
// attachment does not simply repeat every 256 bytes.
std::string Binary(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>((i * 7 + i / 251) & 0xFF));
  return s;
}

// A failed parse is recorded without stopping the test, and the caller carries on with a default
// message.
MailMessage Parse(const std::string& mime) {
  auto m = MailMessage::FromMime(mime);
  EXPECT_TRUE(m.has_value());
  return m ? *m : MailMessage();
}

// The message is made by a function rather than stored, so it is built inside the test loop and a
// failure while making it is reported under its label.
struct Case {
  const char* label;
  std::function<MailMessage()> make;
  std::string subject;  // expected decoded subject
};

MailMessage Built() {
  MailMessage m;
  m.SetSubjectText("Built letter");
  m.SetFromLine("Anna Berg <anna@example.org>");
  m.AddToRecipient("Bo Ek", "bo@example.org");
  m.AddToRecipient("", "cy@example.org");
  m.AddCcRecipient("Dörte Fähr", "doerte@example.org");
  m.AddBccRecipient("Hidden", "hidden@example.org");
  m.SetReplyToAddress("reply@example.org");
  m.SetBodyText("Line one\r\nLine two with ü\r\n");
  m.SetHeaderField("CKX-MyKey", "Letter123.xml");
  m.SetHeaderField("CKX-MySendZipped", "1");
  m.SetHeaderField("CKX-MySignedBy", "Jürgen Signer");
  // 70000 bytes is more than a 16-bit length can hold, and the empty attachment after it covers
  // the other extreme.
  m.AddAttachment("data.bin", Binary(70000));
  m.AddAttachment("empty.txt", "");
  return m;
}

MailMessage WithHtmlAndPictures() {
  MailMessage m = Built();
  m.ComposeHtmlBody("<html><body><p>Hi <b>there</b> &amp; more</p><img src=\"cid:x\"></body></html>");
  test::TempDir dir;
  std::string pic = dir.path() + "/pic.png";
  FILE* f = fopen(pic.c_str(), "wb");
  // The signature contains CR LF and a bare LF, so the file is opened in binary mode to keep them
  // unchanged; it ends up 8 + 500 bytes long.
  std::string png = "\x89PNG\r\n\x1a\n" + Binary(500);
  fwrite(png.data(), 1, png.size(), f);
  fclose(f);
  EXPECT_FALSE(m.EmbedRelatedFile(pic).empty());
  return m;
}

const char kShiftJis[] =
    "From: =?Shift_JIS?B?k/qWe4zq?= <jp@example.jp>\r\n"
    "To: a@example.org\r\n"
    "Subject: =?Shift_JIS?B?k/qWe4zqgsyMj5a8?=\r\n"
    "Date: Tue, 1 Dec 2026 10:00:00 +0900\r\n"
    "Message-ID: <sjis@example.jp>\r\n"
    "\r\n"
    "body\r\n";

// In Q encoding an underscore is a space, so the subject reads "Café crème". The "=" at the end of
// the first body line is a soft break, which joins the text to "Café au lait and more".
const char kLatin1[] =
    "From: \"Caf=?ISO-8859-1?Q?=E9?=\" <cafe@example.fr>\r\n"
    "To: x@example.org, \"Y Z\" <y@example.org>\r\n"
    "Cc: Group: c1@example.org, c2@example.org;\r\n"
    "Subject: =?ISO-8859-1?Q?Caf=E9_cr=E8me?=\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: text/plain; charset=ISO-8859-1\r\n"
    "Content-Transfer-Encoding: quoted-printable\r\n"
    "\r\n"
    "Caf=E9 au lait=\r\n"
    " and more\r\n";

// Both messages have a Subject; Cases expects the outer one, so the nested headers must not
// replace it.
const char kAttachedMessage[] =
    "From: outer@example.org\r\n"
    "To: a@example.org\r\n"
    "Subject: =?UTF-8?B?w4TDpMOfIG91dGVy?=\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"b1\"\r\n"
    "\r\n"
    "--b1\r\n"
    "Content-Type: text/plain; charset=utf-8\r\n"
    "\r\n"
    "See the attached message.\r\n"
    "--b1\r\n"
    "Content-Type: message/rfc822\r\n"
    "\r\n"
    "From: inner@example.org\r\n"
    "Subject: inner one\r\n"
    "Content-Type: text/plain\r\n"
    "\r\n"
    "inner body\r\n"
    "--b1--\r\n";

std::vector<Case> Cases() {
  return {
      {"built", Built, "Built letter"},
      {"html+related", WithHtmlAndPictures, "Built letter"},
      {"shift_jis", [] { return Parse(kShiftJis); }, "日本語の件名"},
      {"latin1", [] { return Parse(kLatin1); }, "Café crème"},
      {"attached", [] { return Parse(kAttachedMessage); }, "Ääß outer"},
      {"mime of built", [] { return Parse(WithHtmlAndPictures().ToMime()); }, "Built letter"},
  };
}

TEST(MailRoundTrip, XmlFileAndBundleOfOneGiveTheSameMessage) {
  test::TempDir dir;
  MailMan2 man;
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.label);
    MailMessage m = c.make();
    EXPECT_EQ(m.SubjectText(), c.subject);
    // Each case writes to the same path, so WriteXmlFile has to replace the file left by the case
    // before.
    std::string path = dir.path() + "/Mail1.xml";
    ASSERT_EQ(m.WriteXmlFile(path), 1);
    MailMessage back;
    ASSERT_EQ(back.ReadXmlFile(path), 1) << back.LastErrorReport();
    EXPECT_TRUE(back == m);
    EXPECT_EQ(back.SubjectText(), c.subject);
    auto bundle = man.LoadBundleFile(path);
    ASSERT_TRUE(bundle.has_value()) << man.LastErrorReport();
    ASSERT_EQ(bundle->ItemCount(), 1);
    EXPECT_TRUE(bundle->MessageAt(0) == m);
  }
}

// Comparing with literals also catches a value that was already lost when the message was built,
// which comparing two messages would not show.
TEST(MailRoundTrip, FieldsOfBuiltLetter) {
  MailMessage m = WithHtmlAndPictures();
  test::TempDir dir;
  ASSERT_EQ(m.WriteXmlFile(dir.path() + "/a.xml"), 1);
  MailMessage b;
  ASSERT_EQ(b.ReadXmlFile(dir.path() + "/a.xml"), 1);
  EXPECT_EQ(b.FromEmailAddress(), "anna@example.org");
  EXPECT_EQ(b.FromDisplayName(), "Anna Berg");
  EXPECT_EQ(b.ReplyToAddress(), "reply@example.org");
  ASSERT_EQ(b.ToCount(), 2);
  EXPECT_EQ(b.ToAddressAt(0), "bo@example.org");
  EXPECT_EQ(b.ToNameAt(0), "Bo Ek");
  EXPECT_EQ(b.ToAddressAt(1), "cy@example.org");
  ASSERT_EQ(b.CcCount(), 1);
  EXPECT_EQ(b.CcNameAt(0), "Dörte Fähr");
  ASSERT_EQ(b.BccCount(), 1);
  EXPECT_EQ(b.BccAddressAt(0), "hidden@example.org");
  // The header was set as "CKX-MyKey", so this lookup needs names to match regardless of case.
  EXPECT_EQ(b.HeaderValue("ckx-mykey"), "Letter123.xml");
  EXPECT_EQ(b.HeaderValue("CKX-MySignedBy"), "Jürgen Signer");
  EXPECT_EQ(b.BodyText(), "Line one\r\nLine two with ü\r\n");
  // The count of 2 includes the zero-length empty.txt; the picture is counted as related instead.
  ASSERT_EQ(b.AttachmentCount(), 2);
  EXPECT_EQ(b.AttachmentNameAt(0), "data.bin");
  EXPECT_EQ(b.AttachmentDataAt(0), Binary(70000));
  ASSERT_EQ(b.RelatedCount(), 1);
  EXPECT_EQ(b.RelatedFileNameAt(0), "pic.png");
}

TEST(MailRoundTrip, BundleOfThreeKeepsOrder) {
  test::TempDir dir;
  MailBundle b;
  for (const char* s : {"first", "second", "third"}) {
    MailMessage m;
    m.SetSubjectText(s);
    b.AddMessage(m);
  }
  std::string path = dir.path() + "/incoming1.xml";
  ASSERT_EQ(b.WriteXmlFile(path, true), 1);
  ASSERT_EQ(MailBundle().WriteXmlFile(path, true), 0);  // the hand-over file is not replaced
  MailMan2 man;
  auto back = man.LoadBundleFile(path);
  ASSERT_TRUE(back.has_value());
  // Still three messages, so the refused write of the empty bundle left the file's content alone.
  ASSERT_EQ(back->ItemCount(), 3);
  EXPECT_EQ(back->MessageAt(0).SubjectText(), "first");
  EXPECT_EQ(back->MessageAt(1).SubjectText(), "second");
  EXPECT_EQ(back->MessageAt(2).SubjectText(), "third");
  // Index 3 is one past the end, and a message with an empty subject is expected there rather than
  // a failure.
  EXPECT_EQ(back->MessageAt(3).SubjectText(), "");
}

}  // namespace
}  // namespace vt
