// The message window's decisions that need no window: which controls each view shows, the
// certificate text, the reply entries and the response caption, the mailing-list commands,
// the text form of Save As, and the search for the letters that answer a message.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/oledate.h"
#include "ui/viewer/mail_layout.h"

namespace vt {
class clsLetter;
class clsMail;
class MailMessage;
}  // namespace vt

namespace vt::ui {

struct ViewControls {
  bool body = false, files = false, headers = false, source = false, cert = false;
  bool operator==(const ViewControls&) const = default;
};
// What a view shows; the attachment list only in the Body view of a message with attachments.
ViewControls ControlsOfView(MailView view, bool hasAttachments);

// "Valid signing certificate:" or "Invalid ...", a blank line and the signer, and (after a
// blank line) onBehalf when it is not empty ("Signed by ... on behalf of ..."); then (after
// three line breaks when the first part is there) the same for the encryption; "" for a
// message neither signed nor encrypted.
std::string CertificateText(const clsMail& mail, const std::string& onBehalf = "");
// The text of the status bar's mark of a valid signature: "Signed ", or "Signed by " & the
// signer for a mail signed on behalf of the sender it shows (signer not empty).
std::string SignedMarkText(const std::string& signer);
// The sender's box: the sender as shown ("Name <address>"), or signer & " on behalf of " &
// that for a mail signed on behalf of it (signer not empty).
std::string SenderBoxText(const std::string& sender, const std::string& signer);

// The View menu's reply entry and the response panel's button.
struct ReplyEntries {
  bool enabled = false;
  std::string menuCaption;    // "Reply..." or "Forward..."
  std::string buttonCaption;  // "View Reply" or "View Forward"
  std::string picture;        // "reply" or "forward"
};
ReplyEntries ReplyEntriesFor(int16_t responseType);
// The response panel's text: "Reply " or "Forward ", then "sent " and the send text when a
// letter answering the message was sent, else "created " and the lower-cased day text of
// the response date, " at " and its time.
std::string ResponseCaption(int16_t responseType, const std::string& sentText, OleDate responseDate);

// The four mailing-list buttons.
enum class ListCommand { Post, Owner, Help, Unsubscribe };
// What a list button does with its header value: open a web page, write a letter, or
// nothing (a value naming "http" without an http or https entry).
struct ListAction {
  enum Kind { Nothing, Web, Letter } kind = Nothing;
  std::string url;
  std::string to, subject;
};
ListAction ListActionFor(ListCommand command, const MailMessage& message);
// The header each button reads.
const char* ListHeader(ListCommand command);

// The plain body with every line end (CR LF, lone CR, lone LF) as one CR LF.
std::string CrlfText(const std::string& text);

// Opens every sent letter of the mailbox that answers the message id, each through the
// opener (which shows it in a letter window); an opened letter leaves gLetters. 1 when at
// least one was opened.
int16_t InboxOpenReplies(const std::string& messageId, const std::string& accountKey,
                         const std::function<bool(const std::shared_ptr<clsLetter>&)>& openLetter);

}  // namespace vt::ui
