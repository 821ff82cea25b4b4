/*
 * Pins down the exact text of reply and forward bodies, plain and HTML, for small sample messages.
 * A helper builds the message, and the tests then swap its HTML body to try pages with complete,
 * missing or incomplete body tags. The typing style is passed either directly or as a mailbox key
 * that is looked up among the global accounts. Many checks compare whole strings, so even a change
 * of tag order or letter case in the output fails here.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/globals.h"
#include "base/oledate.h"
#include "core/reply_text.h"
#include "platform/mail/mail_message.h"
#include "records/globals.h"

using namespace modApplication;

namespace {

const std::string kQuote = "<BLOCKQUOTE style='PADDING-LEFT: 5px; MARGIN-LEFT: 5px; BORDER-LEFT: #0000ff 2px solid'>";

// The flags choose whether the sender has a name and whether there is a Cc. One recipient has a
// name and the other has none, so the expected To line shows that only addresses are listed. The
// body has a bare line feed, while the plain texts made from it are expected with CR LF.
vt::MailMessage Sample(bool displayName, bool cc) {
  vt::MailMessage m;
  m.SetFromEmailAddress("ann@x.org");
  if (displayName) m.SetFromDisplayName("Ann Smith");
  m.SetMessageDate(vt::MakeDate(2004, 3, 5, 17, 4, 0));
  m.AddToRecipient("Bob", "bob@y.org");
  m.AddToRecipient("", "carl@y.org");
  if (cc) m.AddCcRecipient("Dora", "dora@z.org");
  m.SetSubjectText("Plans");
  m.SetBodyText("Line one\nLine two");
  return m;
}

// The values are font, size, colour, bold and italic; the zeros give black text that is neither
// bold nor italic.
TypingStyle Arial() { return TypingStyle{"Arial", 3, 0, 0, 0}; }

}  // namespace

TEST(ReplyBodies, PlainReplyAndForward) {
  vt::MailMessage m = Sample(true, true);
  EXPECT_EQ(MakeReplyText(m), "\r\n\r\n> Line one\r\n> Line two");
  // The date 5 March 2004, 17:04 becomes 03/05/04 at 05:04 PM: month first, two-digit year,
  // twelve-hour clock.
  EXPECT_EQ(MakeForwardText(m),
            "\r\n\r\n----------- Original Message -----------\r\n"
            "From:    Ann Smith <ann@x.org>\r\n"
            "Sent:    03/05/04 at 05:04 PM\r\n"
            "To:      bob@y.org; carl@y.org\r\n"
            "CC:      dora@z.org\r\n"
            "Subject: Plans\r\n"
            "\r\n"
            "Line one\r\nLine two");

  vt::MailMessage bare = Sample(false, false);
  // Without a display name the address stands bare, with no angle brackets, and without a Cc
  // recipient the whole line is left out.
  std::string f = MakeForwardText(bare);
  EXPECT_NE(f.find("\r\nFrom:    ann@x.org\r\n"), std::string::npos);
  EXPECT_EQ(f.find("CC:"), std::string::npos);
}

TEST(ReplyBodies, HeaderBlock) {
  vt::MailMessage m = Sample(true, true);
  // The address is in square brackets here, since a browser would take one in angle brackets for a
  // tag.
  EXPECT_EQ(MakeHeaderHTML(m),
            "<B>From:</B> Ann Smith [ann@x.org]<BR>"
            "<B>Sent:</B> 03/05/04 at 05:04 PM<BR>"
            "<B>To:</B> bob@y.org; carl@y.org<BR>"
            "<B>CC:</B> dora@z.org<BR>"
            "<B>Subject:</B> Plans<BR><BR>");
  // Names and subjects from the mail are text, never markup.
  m.SetSubjectText("<script>x</script>");
  m.SetFromDisplayName("<img src=x onerror=y>");
  std::string h = MakeHeaderHTML(m);
  EXPECT_EQ(h.find("<script"), std::string::npos);
  EXPECT_EQ(h.find("<img"), std::string::npos);
  // The escaped form must be present as well: the two checks above would also pass if the subject
  // had simply been dropped.
  EXPECT_NE(h.find("&lt;script&gt;x&lt;/script&gt;"), std::string::npos);
}

TEST(ReplyBodies, HtmlReply) {
  vt::MailMessage m = Sample(true, false);
  m.ComposeHtmlBody("<html><body bgcolor=#ffffff>Hi</body></html>");
  TypingStyle arial = Arial();
  // The typing paragraph and the quote open right after the body tag, which keeps its attributes.
  // The end of the quote takes the place of the closing body tag.
  EXPECT_EQ(MakeReplyHTML(m, &arial),
            "<html><body bgcolor=#ffffff><P><FONT face='Arial' size=3 color=#000000>&nbsp;</FONT></P>" + kQuote +
                "Hi</BLOCKQUOTE></html>");
  // Without a mailbox no typing paragraph.
  EXPECT_EQ(MakeReplyHTML(m, static_cast<const TypingStyle*>(nullptr)),
            "<html><body bgcolor=#ffffff>" + kQuote + "Hi</BLOCKQUOTE></html>");

  // Colour 255 is 0000FF in hex, and with its digit pairs reversed it becomes FF0000. The page
  // below has no body tags, so the result is wrapped in a pair, and the font tag then encloses the
  // paragraph instead of standing inside it.
  TypingStyle bold{"Tahoma", 2, 255, 1, 1};
  m.ComposeHtmlBody("<p>Hi</p>");
  EXPECT_EQ(MakeReplyHTML(m, &bold),
            "<BODY><FONT face='Tahoma' size=2 color=#FF0000><P><b><i>&nbsp;</i></b></P></FONT>" + kQuote +
                "<p>Hi</p></BLOCKQUOTE></BODY>");
  // A page whose body tags are incomplete comes back unchanged.
  m.ComposeHtmlBody("<body>Hi");
  EXPECT_EQ(MakeReplyHTML(m, &bold), "<body>Hi");
  // The answered page's scripts and remote loads stay out of the letter.
  m.ComposeHtmlBody("<body>Hi<script>x()</script><img src='http://t/p.gif'></body>");
  EXPECT_EQ(MakeReplyHTML(m, static_cast<const TypingStyle*>(nullptr)), "<body>" + kQuote + "Hi<img></BLOCKQUOTE>");
}

TEST(ReplyBodies, HtmlForward) {
  vt::MailMessage m = Sample(false, false);
  // The upper-case tags show that the body is found whatever the letter case, and the opening tag
  // is kept as written.
  m.ComposeHtmlBody("<html><BODY>Hi</BODY></html>");
  TypingStyle arial = Arial();
  const std::string header = MakeHeaderHTML(m);
  // A forward does not quote the page: the typed text, a rule and the header block in size 2 go
  // before it.
  EXPECT_EQ(MakeForwardHTML(m, &arial, "Typed"),
            "<html><BODY><P><FONT face='Arial' size=3 color=#000000>Typed&nbsp;</FONT></P><HR>"
            "<FONT face='Arial' size=2>" +
                header + "</FONT>Hi</html>");

  m.ComposeHtmlBody("<p>Hi</p>");
  TypingStyle bold{"Arial", 3, 0, 1, 0};
  // Without body tags no rule is drawn, and the header block takes the typing size 3 instead of 2.
  EXPECT_EQ(MakeForwardHTML(m, &bold, "T"),
            "<BODY><P><FONT face='Arial' size=3 color=#000000>T&nbsp;</FONT></P>"
            "<P><FONT face='Arial' size=3 color=#000000>" +
                header + "</FONT></P><p>Hi</p></BODY>");
  EXPECT_EQ(MakeForwardHTML(m, static_cast<const TypingStyle*>(nullptr), "T"),
            "<BODY>" + header + "</FONT></P><p>Hi</p></BODY>");
}

TEST(ReplyBodies, TypingStyleFromTheMailbox) {
  // Accounts are global, so the globals are reset both before and after, to keep this mailbox out
  // of other tests.
  vt::ResetGlobals();
  auto account = std::make_shared<vt::clsAccount>();
  account->AccountKey = "111112222233333x";
  account->AccountHTMLFont = "Verdana";
  account->AccountHTMLSize = 4;
  account->AccountHTMLColor = 255;
  account->AccountHTMLBold = 1;
  account->AccountHTMLItalic = -1;  // only exactly 1 counts
  gAccounts.Add(account);

  vt::MailMessage m = Sample(true, false);
  m.ComposeHtmlBody("<body>Hi</body>");
  EXPECT_EQ(MakeReplyHTML(m, "111112222233333x"),
            "<body><P><FONT face='Verdana' size=4 color=#FF0000><b>&nbsp;</b></FONT></P>" + kQuote + "Hi</BLOCKQUOTE>");
  // An unknown key is no error: the reply comes out as it does with a null style, without a typing
  // paragraph.
  EXPECT_EQ(MakeReplyHTML(m, "999999999999999x"), "<body>" + kQuote + "Hi</BLOCKQUOTE>");
  // Only the font name carries over to the header block: its size stays 2 although the mailbox has
  // 4, and it gets no colour or bold.
  EXPECT_EQ(MakeForwardHTML(m, "111112222233333x", "See below"),
            "<body><P><FONT face='Verdana' size=4 color=#FF0000><b>See below&nbsp;</b></FONT></P><HR>"
            "<FONT face='Verdana' size=2>" +
                MakeHeaderHTML(m) + "</FONT>Hi");
  vt::ResetGlobals();
}
