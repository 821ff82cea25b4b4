// The reply and forward bodies built from an e-mail object.
#include <string>

#include "base/dates.h"
#include "base/text.h"
#include "core/html_safety.h"
#include "core/reply_text.h"
#include "platform/mail/mail_message.h"

namespace modApplication {
namespace {

// Opens the quotation; both layouts of MakeReplyHTML write the closing tag themselves.
const char* const kQuoteOpen =
    "<BLOCKQUOTE style='PADDING-LEFT: 5px; MARGIN-LEFT: 5px; BORDER-LEFT: #0000ff 2px solid'>";

// Text from a mail written into HTML.
std::string Escape(std::string_view text) {
  // Double quotes are replaced too. One pass over the input keeps the new references from being
  // escaped a second time.
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// The message's date, "" when it gives none that reads.
std::string SentText(const vt::MailMessage& m) {
  // A zero date gives "", on which the callers leave out the whole Sent line.
  vt::OleDate d = m.MessageDate();
  if (d == 0) return "";
  return ShortDate(d) + " at " + ClockTime(d);
}

// The caller has to close the element. The "#" is added here, so GetHTMLColor must supply the
// digits alone.
std::string FontOpening(const TypingStyle& s) {
  return "<FONT face='" + s.font + "' size=" + std::to_string(s.size) + " color=#" + GetHTMLColor(s.colour) + ">";
}

// The typing paragraph: bold and italic as set, the typed text, a non-breaking space.
std::string TypingParagraph(const TypingStyle& s, const std::string& typed) {
  // `typed` goes in as HTML, not escaped. The closing tags come in reverse order to keep the
  // nesting right, and a style value other than 1 counts as off.
  std::string p = "<P>" + FontOpening(s);
  if (s.bold == 1) p += "<b>";
  if (s.italic == 1) p += "<i>";
  p += typed + "&nbsp;";
  if (s.italic == 1) p += "</i>";
  if (s.bold == 1) p += "</b>";
  return p + "</FONT></P>";
}

// Positions (0-based) of the opening body tag and its ">", the closing body tag and its ">".
struct BodyTags {
  bool found = false;     // "<BODY" present
  bool complete = false;  // and every other position found
  std::size_t b = 0, c = 0, d = 0;
};

// Each search begins where the one before ended, so b < c < d when `complete` is set. For a page
// made of a plain opening body tag, "Hi" and the closing tag, b is 5, c is 8 and d is 14; the
// content is then c - b - 1 = 2 characters long. An early return leaves `complete` false.
BodyTags FindBody(const std::string& h) {
  BodyTags t;
  std::size_t a = vt::FindNoCase(h, "<BODY");
  if (a == std::string::npos) return t;
  t.found = true;
  t.b = h.find('>', a);
  if (t.b == std::string::npos) return t;
  t.c = vt::FindNoCase(h, "</BODY", t.b);
  if (t.c == std::string::npos) return t;
  t.d = h.find('>', t.c);
  if (t.d == std::string::npos) return t;
  t.complete = true;
  return t;
}

std::string After(const std::string& h, std::size_t d) { return d + 1 < h.size() ? h.substr(d + 1) : ""; }

// The page of the message, made safe to go into a letter: of local pictures only the
// message's own files stay.
std::string PageOf(const vt::MailMessage& m, const std::vector<std::string>& ownFiles) {
  vt::SanitizeOptions options;
  options.policy = vt::LoadPolicy::OwnAttachmentsOnly;
  options.ownFiles = &ownFiles;
  return vt::SanitizeHtml(m.HtmlBodyText(), options);
}

// `bracket` is for HTML output: the address goes through BracketText and is escaped. Without it
// the address is used as it stands, for the plain-text header.
std::string JoinAddresses(const vt::MailMessage& m, bool cc, bool bracket, const char* sep) {
  const std::vector<std::string> addresses = cc ? m.CcAddresses() : m.ToAddresses();
  std::string out;
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    if (i > 0) out += sep;
    out += bracket ? Escape(BracketText(addresses[i])) : addresses[i];
  }
  return out;
}

}  // namespace

// The empty first line leaves room to type above the quoted text.
std::string MakeReplyText(const vt::MailMessage& message) { return "\r\n" + QuoteText(message.BodyText()); }

std::string MakeForwardText(const vt::MailMessage& message) {
  std::string t = "\r\n\r\n----------- Original Message -----------\r\n";
  std::string name = message.FromDisplayName();
  std::string address = message.FromEmailAddress();
  // The address stands alone when the sender gave no display name, and in angle brackets behind
  // the name otherwise.
  t += "From:    " + (name.empty() ? address : name + " <" + address + ">") + "\r\n";
  const std::string sent = SentText(message);
  if (!sent.empty()) t += "Sent:    " + sent + "\r\n";
  if (message.ToCount() > 0) t += "To:      " + JoinAddresses(message, false, false, "; ") + "\r\n";
  if (message.CcCount() > 0) t += "CC:      " + JoinAddresses(message, true, false, "; ") + "\r\n";
  t += "Subject: " + message.SubjectText() + "\r\n\r\n";
  std::string body = message.BodyText();
  // A body without any carriage return gets one before each line feed, to match the line ends of
  // the header above. A body that has one already is left alone, as a second pass would turn its
  // CR LF into CR CR LF.
  if (body.find('\r') == std::string::npos) {
    std::string crlf;
    for (char c : body) {
      if (c == '\n') crlf += '\r';
      crlf += c;
    }
    body = crlf;
  }
  return t + body;
}

// Returns inline HTML without an enclosing element, so the caller chooses the font around it.
// Names, addresses and subject come from the mail and are escaped; the date is text made by
// SentText.
std::string MakeHeaderHTML(const vt::MailMessage& message) {
  std::string name = message.FromDisplayName();
  std::string address = message.FromEmailAddress();
  std::string h = "<B>From:</B> ";
  h += name.empty() ? Escape(address) + "<BR>" : Escape(name) + " [" + Escape(address) + "]<BR>";
  const std::string sent = SentText(message);
  if (!sent.empty()) h += "<B>Sent:</B> " + sent + "<BR>";
  if (message.ToCount() > 0) h += "<B>To:</B> " + JoinAddresses(message, false, true, "; ") + "<BR>";
  if (message.CcCount() > 0) h += "<B>CC:</B> " + JoinAddresses(message, true, true, "; ") + "<BR>";
  h += "<B>Subject:</B> " + Escape(message.SubjectText()) + "<BR><BR>";
  return h;
}

std::string MakeReplyHTML(const vt::MailMessage& message, const TypingStyle* style,
                          const std::vector<std::string>& ownFiles) {
  std::string h = PageOf(message, ownFiles);
  BodyTags t = FindBody(h);
  // With a body tag but no complete element there is no certain place to insert anything, so the
  // cleaned page is returned without quotation or typing paragraph.
  if (t.found && !t.complete) return h;
  if (t.found) {
    // The original opening tag is kept with its attributes, so settings such as a page background
    // survive.
    std::string r = h.substr(0, t.b + 1);
    if (style) r += TypingParagraph(*style, "");
    // The quotation wraps just the content between the body tags. The closing body tag is not
    // copied; what followed it is appended after the quotation.
    r += kQuoteOpen + h.substr(t.b + 1, t.c - t.b - 1) + "</BLOCKQUOTE>";
    return r + After(h, t.d);
  }
  // A page without a body tag is quoted whole inside a new body element.
  std::string r = "<BODY>";
  if (style) {
    r += FontOpening(*style) + "<P>";
    if (style->bold == 1) r += "<b>";
    if (style->italic == 1) r += "<i>";
    r += "&nbsp;";
    if (style->italic == 1) r += "</i>";
    if (style->bold == 1) r += "</b>";
    r += "</P></FONT>";
  }
  return r + kQuoteOpen + h + "</BLOCKQUOTE></BODY>";
}

std::string MakeForwardHTML(const vt::MailMessage& message, const TypingStyle* style, const std::string& typed,
                            const std::vector<std::string>& ownFiles) {
  std::string h = PageOf(message, ownFiles);
  BodyTags t = FindBody(h);
  if (t.found && !t.complete) return h;
  // With no mailbox the header block's font has no face of its own.
  const std::string font = style ? style->font : "";
  // The order is typed text, a rule, the details of the original, then its content. Unlike a
  // reply, the content is not put into a quotation.
  if (t.found) {
    std::string r = h.substr(0, t.b + 1);
    if (style) r += TypingParagraph(*style, typed);
    r += "<HR><FONT face='" + font + "' size=2>" + MakeHeaderHTML(message) + "</FONT>";
    r += h.substr(t.b + 1, t.c - t.b - 1);
    return r + After(h, t.d);
  }
  std::string r = "<BODY>";
  if (style) {
    r += "<P>" + FontOpening(*style) + typed + "&nbsp;</FONT></P>";
    // This paragraph and its font stay open for the header block and are closed in the return
    // below.
    r += "<P>" + FontOpening(*style);
  }
  return r + MakeHeaderHTML(message) + "</FONT></P>" + h + "</BODY>";
}

}  // namespace modApplication
