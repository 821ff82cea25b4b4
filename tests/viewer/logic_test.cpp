// The message window's decisions without a window: views, certificate text, reply
// entries and captions, mailing-list commands, the text form and the print page.
#include <gtest/gtest.h>

#include "base/dates.h"
#include "core/print_page.h"
#include "platform/mail/mail_message.h"
#include "records/globals.h"
#include "ui/viewer/mail_logic.h"

namespace vt::ui {
namespace {

// Runs tables of inputs through the pure functions behind the message window and the print page
// and compares the results, with no window or stored mail involved. Each certificate case fills a
// fresh clsMail by hand, while the mailing-list cases go through ListMail, which builds the
// message that ListActionFor then reads. The print tests check the header's HTML first and then,
// with a plain letter in its place, where it lands in a page. State that outlives a test is the
// fixed clock, which the caption test sets and must reset.
TEST(MailLogic, ViewControlsTable) {
  struct Case {
    MailView view;
    bool files;
    // The five flags stand for body, attachment list, headers, source and certificates, in that
    // order. In the two Body rows the files argument changes just the second flag.
    ViewControls want;
  } cases[] = {
      {MailView::Body, true, {true, true, false, false, false}},
      {MailView::Body, false, {true, false, false, false, false}},
      {MailView::Headers, true, {false, false, true, false, false}},
      {MailView::Source, true, {false, false, false, true, false}},
      {MailView::Certificates, true, {false, false, false, false, true}},
  };
  for (const Case& c : cases) EXPECT_EQ(ControlsOfView(c.view, c.files), c.want);
}

TEST(MailLogic, CertificateText) {
  struct Case {
    int16_t sig, sigValid, enc, encOK;
    // The expected text comes before onBehalf so that a row without a sender line can stop early
    // and leave onBehalf empty.
    std::string want, onBehalf = "";
  } cases[] = {
      {0, 0, 0, 0, ""},
      {1, 1, 0, 0, "Valid signing certificate:\r\n\r\nSigner"},
      {1, 1, 1, 1,
       "Valid signing certificate:\r\n\r\nSigner\r\n\r\nSigned by s@x.test on behalf of A <a@x.test>\r\n\r\n\r\n"
       "Valid encryption certificate:\r\n\r\nEncrypter",
       "Signed by s@x.test on behalf of A <a@x.test>"},
      {1, 0, 0, 0, "Invalid signing certificate:\r\n\r\nSigner"},
      {0, 0, 1, 1, "Valid encryption certificate:\r\n\r\nEncrypter"},
      {1, 1, 1, 0,
       "Valid signing certificate:\r\n\r\nSigner\r\n\r\n\r\nInvalid encryption certificate:\r\n\r\nEncrypter"},
  };
  for (const Case& c : cases) {
    clsMail m;
    m.MailSigned = c.sig;
    m.MailSignedValid = c.sigValid;
    // Both names are set in every case, even where the mail is neither signed nor encrypted. The
    // first row therefore proves that a name alone gives no text; the flags decide.
    m.SetMailSignedBy("Signer");
    m.MailEncrypted = c.enc;
    m.MailEncryptedOK = c.encOK;
    m.SetMailEncryptedBy("Encrypter");
    EXPECT_EQ(CertificateText(m, c.onBehalf), c.want);
  }
}

TEST(MailLogic, ReplyEntriesAndResponseCaptions) {
  EXPECT_FALSE(ReplyEntriesFor(0).enabled);
  const ReplyEntries reply = ReplyEntriesFor(1), forward = ReplyEntriesFor(2);
  EXPECT_EQ(reply.menuCaption, "Reply...");
  EXPECT_EQ(reply.buttonCaption, "View Reply");
  EXPECT_EQ(reply.picture, "reply");
  EXPECT_EQ(forward.menuCaption, "Forward...");
  EXPECT_EQ(forward.buttonCaption, "View Forward");
  EXPECT_EQ(forward.picture, "forward");

  // Captions say today or yesterday relative to now, so the clock is pinned to 16:00 on 10 May
  // 2024. Without this the expected words would hold on one day only.
  SetFixedNow(MakeDate(2024, 5, 10, 16, 0, 0));
  const OleDate today = MakeDate(2024, 5, 10, 14, 41, 0);
  EXPECT_EQ(ResponseCaption(2, "", today), "Forward created today at 02:41 PM");
  // A stored sent text wins over the date: the caption says "sent" with that text, and the 14:41
  // of today is not used.
  EXPECT_EQ(ResponseCaption(1, "yesterday at 03:12 PM", today), "Reply sent yesterday at 03:12 PM");
  EXPECT_EQ(ResponseCaption(1, "", MakeDate(2024, 5, 9, 9, 5, 0)), "Reply created yesterday at 09:05 AM");
  // The fixed time is global and would otherwise reach the tests that run after this one.
  SetFixedNow(0);
}

// Builds a message with a sender and subject plus the given header fields, set in the order of the
// list.
MailMessage ListMail(const std::vector<std::pair<std::string, std::string>>& headers) {
  MailMessage m;
  m.SetFromEmailAddress("poster@x.test");
  m.SetSubjectText("list");
  for (const auto& [n, v] : headers) m.SetHeaderField(n, v);
  return m;
}

TEST(MailLogic, ListHeaderTable) {
  struct Case {
    ListCommand command;
    std::vector<std::pair<std::string, std::string>> headers;
    ListAction::Kind kind;
    std::string url, to, subject;
  } cases[] = {
      // http anywhere wins over a mailto entry.
      {ListCommand::Unsubscribe,
       {{"List-Unsubscribe", "<mailto:leave@l.test?subject=unsubscribe>, <http://l.test/leave>"}},
       ListAction::Web,
       "http://l.test/leave",
       "",
       ""},
      {ListCommand::Unsubscribe,
       {{"List-Unsubscribe", "<mailto:leave@l.test?subject=unsubscribe&x=1>"}},
       ListAction::Letter,
       "",
       "leave@l.test",
       "unsubscribe"},
      {ListCommand::Unsubscribe,
       {{"List-Unsubscribe", "<mailto:leave@l.test?subject=unsubscribe>"}},
       ListAction::Letter,
       "",
       "leave@l.test",
       "unsubscribe"},
      // "http" only inside a host name: nothing at all.
      {ListCommand::Help, {{"List-Help", "<mailto:help@httpd.l.test?subject=help>"}}, ListAction::Nothing, "", "", ""},
      // Owner and Help letters start without a subject.
      {ListCommand::Owner,
       {{"List-Owner", "<mailto:owner@l.test?subject=hello>"}},
       ListAction::Letter,
       "",
       "owner@l.test",
       ""},
      // Post goes to the Reply-To address; its subject still comes from list-post.
      {ListCommand::Post,
       {{"Reply-To", "answers@l.test"}, {"List-Post", "<mailto:post@l.test?subject=topic>"}},
       ListAction::Letter,
       "",
       "answers@l.test",
       "topic"},
      {ListCommand::Post, {{"List-Post", "<mailto:post@l.test>"}}, ListAction::Letter, "", "post@l.test", ""},
      // Only the address between the brackets is opened.
      {ListCommand::Help,
       {{"List-Help", "<https://l.test/help> (the list's help page)"}},
       ListAction::Web,
       "https://l.test/help",
       "",
       ""},
      {ListCommand::Help, {{"List-Help", "  http://l.test/plain  "}}, ListAction::Web, "http://l.test/plain", "", ""},
  };
  for (const Case& c : cases) {
    // The trace names a case by its last header value, so a row must hold at least one header;
    // back() on an empty vector is undefined.
    SCOPED_TRACE(c.headers.back().second);
    const ListAction a = ListActionFor(c.command, ListMail(c.headers));
    EXPECT_EQ(a.kind, c.kind);
    // The fields an action does not use must be empty too: a Web row expects no recipient or
    // subject, and a Letter row no url.
    EXPECT_EQ(a.url, c.url);
    EXPECT_EQ(a.to, c.to);
    EXPECT_EQ(a.subject, c.subject);
  }
}

TEST(MailLogic, CrlfText) {
  // A pair "\r\n" stays one break, while a lone "\n" or "\r" becomes a pair. No existing pair is
  // doubled.
  EXPECT_EQ(CrlfText("a\r\nb\nc\rd\r\n\r\ne"), "a\r\nb\r\nc\r\nd\r\n\r\ne");
  // In this order the two characters are two separate breaks, so the result is four characters
  // long.
  EXPECT_EQ(CrlfText("\n\r"), "\r\n\r\n");
  EXPECT_EQ(CrlfText(""), "");
}

TEST(PrintPage, HeaderBlockEscapesEveryValue) {
  modApplication::PrintHeaderValues v;
  v.fromName = "Bob & Co";
  v.fromEmail = "bob@b.test";
  v.sent = MakeDate(2024, 3, 5, 15, 4, 9);
  v.to = "Ann <ann@a.test>; c@c.test";
  v.subject = "<script>x</script>";
  // Attachments may carry a path in either slash style; the header shows just the last part, so
  // "C:\\dir\\b.txt" gives b.txt.
  v.attachments = {"a.pdf", "C:\\dir\\b.txt", "../c.png"};
  const std::string h = modApplication::PrintHeaderHTML(v);
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(h.rfind("<P><FONT face='Arial' size=2 color=#000000><table", 0), 0u);
  EXPECT_NE(h.find("<B>From:</B></td><td>Bob &amp; Co [bob@b.test]</td>"), std::string::npos);
  EXPECT_NE(h.find("<B>Sent:</B></td><td>03/05/24 03:04:09 PM</td>"), std::string::npos);
  EXPECT_NE(h.find("<td>Ann &lt;ann@a.test&gt;; c@c.test</td>"), std::string::npos);
  EXPECT_EQ(h.find("CC:"), std::string::npos);
  EXPECT_NE(h.find("<td>&lt;script&gt;x&lt;/script&gt;</td>"), std::string::npos);
  EXPECT_EQ(h.find("<script"), std::string::npos);
  // The first attachment stands beside the label, and each further one gets its own row with an
  // empty first cell to keep the column aligned.
  EXPECT_NE(h.find("<B>Attachments:</B></td><td>a.pdf</td></tr><tr><td width='120'></td><td>b.txt</td></tr>"
                   "<tr><td width='120'></td><td>c.png</td>"),
            std::string::npos);
  // The closing text is 4 + 7 + 4 = 15 characters, hence the 15 here.
  EXPECT_EQ(h.substr(h.size() - 15), "<HR></FONT></P>");
  // The same values are reused with the name gone and a copy recipient added. Without a name the
  // address stands alone, without square brackets.
  v.fromName.clear();
  v.cc = "x@c.test";
  v.attachments.clear();
  const std::string h2 = modApplication::PrintHeaderHTML(v);
  EXPECT_NE(h2.find("<B>From:</B></td><td>bob@b.test</td>"), std::string::npos);
  EXPECT_NE(h2.find("<B>CC:</B></td><td>x@c.test</td>"), std::string::npos);
  EXPECT_EQ(h2.find("Attachments:"), std::string::npos);
  // A date built without a time prints as the date alone.
  EXPECT_EQ(modApplication::GeneralDate(MakeDate(2024, 3, 5)), "03/05/24");
}

TEST(PrintPage, HeaderGoesAfterTheOpeningBodyTag) {
  struct Case {
    std::string html, want;
  } cases[] = {
      {"<html><body bgcolor=x><p>t</p></body></html>", "<html><body bgcolor=x>H<p>t</p></body></html>"},
      {"<p>no body</p>", "<BODY>H<p>no body</p></BODY>"},
      {"<BODY <p>x", "<BODY <p>x"},          // opening tag never closed
      {"<body><p>x</p>", "<body><p>x</p>"},  // no closing BODY
      {"<BODY><p>x</p></BODY", "<BODY><p>x</p></BODY"},
  };
  // "H" stands for the header block. It goes behind the whole opening tag, attributes included; a
  // page without BODY tags is wrapped in a pair, and the last three rows come back unchanged.
  for (const Case& c : cases) EXPECT_EQ(modApplication::InsertPrintHeader(c.html, "H"), c.want);
}

}  // namespace
}  // namespace vt::ui
