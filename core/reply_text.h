// Subjects and bodies of a new letter made from a received message or a stored letter:
// "Re: " and "Fw: " subjects, the quoted plain reply, the plain forward with its header
// block, and the HTML reply and forward opened by the mailbox's typing paragraph.
// None of them changes the message.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vt {
class MailMessage;
class clsAccount;
}  // namespace vt

namespace modApplication {

// The mailbox's HTML typing style (font, HTML size, colour 0x00BBGGRR, bold and italic
// flags, each set only when exactly 1).
struct TypingStyle {
  std::string font;
  int16_t size = 0;
  int32_t colour = 0;
  int16_t bold = 0;
  int16_t italic = 0;
};
// The typing style of the mailbox with that key; none when the key names no mailbox.
std::optional<TypingStyle> TypingStyleOf(const std::string& accountKey);

// "Re: " in front unless the subject begins with "Re:", "RE:" or "re:".
std::string MakeReplySubject(std::string_view subject);
// "Fw: " in front unless it begins with "Fw:", "FW:", "fw:", "FWD:", "Fwd:" or "fwd:".
std::string MakeForwardSubject(std::string_view subject);
// The text as "> " lines of at most 80 characters, each preceded by CR LF.
std::string QuoteText(std::string_view text);

// CR LF and the quoted plain body.
std::string MakeReplyText(const vt::MailMessage& message);
// The plain forward: the "Original Message" line, the header lines and the plain body.
std::string MakeForwardText(const vt::MailMessage& message);
// The HTML reply: the answered page (made safe for a letter) with its body inside a
// blue-bordered quote block, after the typing paragraph of the mailbox (left out when the
// key names no mailbox). The page keeps only the pictures of "cid:" parts and of ownFiles,
// the files this program wrote into Attachments/ for that message; every other local
// picture is dropped, so no other file is embedded into the letter.
std::string MakeReplyHTML(const vt::MailMessage& message, const std::string& accountKey,
                          const std::vector<std::string>& ownFiles = {});
// The HTML forward: the typing paragraph holding typed (when the mailbox exists), a rule,
// the header block and the forwarded page's body (its pictures kept as for a reply).
std::string MakeForwardHTML(const vt::MailMessage& message, const std::string& accountKey, const std::string& typed,
                            const std::vector<std::string>& ownFiles = {});
// The same with the style given directly (null: no typing paragraph).
std::string MakeReplyHTML(const vt::MailMessage& message, const TypingStyle* style,
                          const std::vector<std::string>& ownFiles = {});
std::string MakeForwardHTML(const vt::MailMessage& message, const TypingStyle* style, const std::string& typed,
                            const std::vector<std::string>& ownFiles = {});
// "<B>From:</B> ..." lines of a forward; the names, addresses and subject HTML-escaped.
std::string MakeHeaderHTML(const vt::MailMessage& message);

// A stored colour 0x00BBGGRR as the HTML digits RRGGBB.
std::string GetHTMLColor(int32_t colour);
// Every "<" becomes "[" and every ">" becomes "]".
std::string BracketText(std::string_view text);

}  // namespace modApplication
