/*
 * Holds the decisions of the message window that need no widgets: which controls a view shows, the
 * wording of captions and certificate texts, and what a mailing-list button does. Most functions
 * just turn their arguments into a value. InboxOpenReplies is the exception: it walks the global
 * gLetters and takes out the letters it has opened.
 */
#include "ui/viewer/mail_logic.h"

#include "base/dates.h"
#include "base/text.h"
#include "core/headers.h"
#include "platform/mail/mail_message.h"
#include "records/globals.h"

namespace vt::ui {

ViewControls ControlsOfView(MailView view, bool hasAttachments) {
  ViewControls c;
  switch (view) {
    case MailView::Body:
      c.body = true;
      c.files = hasAttachments;
      break;
    case MailView::Headers: c.headers = true; break;
    case MailView::Source: c.source = true; break;
    case MailView::Certificates: c.cert = true; break;
  }
  return c;
}

std::string CertificateText(const clsMail& mail, const std::string& onBehalf) {
  std::string text;
  if (mail.MailSigned == 1) {
    text += mail.MailSignedValid == 1 ? "Valid signing certificate:" : "Invalid signing certificate:";
    text += "\r\n\r\n" + mail.MailSignedBy();
    if (!onBehalf.empty()) text += "\r\n\r\n" + onBehalf;
  }
  // The two parts are independent: a mail both signed and encrypted gets both, set apart by blank
  // lines, and one with neither gives an empty text.
  if (mail.MailEncrypted == 1) {
    if (!text.empty()) text += "\r\n\r\n\r\n";
    text += mail.MailEncryptedOK == 1 ? "Valid encryption certificate:" : "Invalid encryption certificate:";
    text += "\r\n\r\n" + mail.MailEncryptedBy();
  }
  return text;
}

std::string SignedMarkText(const std::string& signer) { return signer.empty() ? "Signed " : "Signed by " + signer; }

std::string SenderBoxText(const std::string& sender, const std::string& signer) {
  return signer.empty() ? sender : signer + " on behalf of " + sender;
}

ReplyEntries ReplyEntriesFor(int16_t responseType) {
  ReplyEntries e;
  // For 0 the entries keep their defaults; any value other than 0 and 1 counts as a forward.
  if (responseType == 0) return e;
  e.enabled = true;
  if (responseType == 1) {
    e.menuCaption = "Reply...";
    e.buttonCaption = "View Reply";
    e.picture = "reply";
  } else {
    e.menuCaption = "Forward...";
    e.buttonCaption = "View Forward";
    e.picture = "forward";
  }
  return e;
}

std::string ResponseCaption(int16_t responseType, const std::string& sentText, OleDate responseDate) {
  std::string caption = responseType == 1 ? "Reply " : "Forward ";
  // A sent text takes precedence, and the response date is used only without one.
  if (!sentText.empty()) return caption + "sent " + sentText;
  return caption + "created " + ToLowerAscii(modApplication::GetDateText(responseDate)) + " at " +
         modApplication::ClockTime(responseDate);
}

const char* ListHeader(ListCommand command) {
  switch (command) {
    case ListCommand::Post: return "list-post";
    case ListCommand::Owner: return "list-owner";
    case ListCommand::Help: return "list-help";
    case ListCommand::Unsubscribe: return "list-unsubscribe";
  }
  return "";
}

namespace {
// The entries of a list header: each text between "<" and the next ">"; without "<" the
// whole value, trimmed.
std::vector<std::string> Entries(const std::string& v) {
  std::vector<std::string> out;
  if (v.find('<') == std::string::npos) {
    out.push_back(TrimWhite(v));
    return out;
  }
  std::size_t at = 0;
  while ((at = v.find('<', at)) != std::string::npos) {
    const std::size_t end = v.find('>', at + 1);
    if (end == std::string::npos) break;
    out.push_back(v.substr(at + 1, end - at - 1));
    at = end + 1;
  }
  return out;
}
}  // namespace

ListAction ListActionFor(ListCommand command, const MailMessage& message) {
  ListAction a;
  const std::string v = message.HeaderValue(ListHeader(command));
  // A web entry wins even when a mail entry stands before it; a letter is prepared only if "http"
  // occurs nowhere in the header.
  if (ContainsNoCase(v, "http")) {
    for (const std::string& e : Entries(v)) {
      if (StartsWithNoCase(e, "http://") || StartsWithNoCase(e, "https://")) {
        a.kind = ListAction::Web;
        a.url = e;
        return a;
      }
    }
    return a;  // "http" only inside a mail address: nothing to open
  }
  a.kind = ListAction::Letter;
  // Post answers the message itself, so its address comes from the message; the other commands
  // take theirs from the list header.
  a.to = command == ListCommand::Post ? modMail::GetReplyAddress(message) : modMail::GetAddress(v);
  if (command == ListCommand::Post || command == ListCommand::Unsubscribe) {
    std::string subject = modMail::GetParameter(v, "subject=");
    const std::size_t gt = subject.find('>');
    // Cuts off the closing bracket and whatever follows it, so "remove>, <x" leaves "remove".
    if (gt != std::string::npos) subject.resize(gt);
    a.subject = subject;
  }
  return a;
}

std::string CrlfText(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') {
      out += "\r\n";
      // Skips the second half of a CR LF pair so that it stays one line break; a lone CR or LF
      // also becomes one pair.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

int16_t InboxOpenReplies(const std::string& messageId, const std::string& accountKey,
                         const std::function<bool(const std::shared_ptr<clsLetter>&)>& openLetter) {
  int16_t result = 0;
  if (!openLetter) return result;
  // Removing a letter changes the collection being indexed, so the scan starts again at 1 after
  // each one and ends with a pass that finds no match.
  bool again = true;
  while (again) {
    again = false;
    for (int32_t i = 1; i <= gLetters.count(); ++i) {
      std::shared_ptr<clsLetter> letter = gLetters.Item(i);
      if (!letter || letter->LetterAccount != accountKey || letter->LetterInReplyTo != messageId ||
          letter->LetterStatus != kLetterSent)
        continue;
      // A refusal stops everything and leaves that letter in gLetters; the result is still 1 if an
      // earlier one was opened. Removal has to come after the opening for this to hold.
      if (!openLetter(letter)) return result;
      gLetters.Remove(letter->LetterFile, 0);
      result = 1;
      again = true;
      break;
    }
  }
  return result;
}

}  // namespace vt::ui
