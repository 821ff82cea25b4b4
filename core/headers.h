// Stateless helpers that read received messages and address texts: where a reply goes,
// mailing lists, receipt subjects, bounces, and bare addresses out of header values,
// mailto links and free text. Text searches ignore case.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace vt {
class MailMessage;
}

namespace modMail {

// The bare address a reply goes to: Reply-To, else "list-post", else "x-apparently-to" of a
// mailing-list message, else the sender.
std::string GetReplyAddress(const vt::MailMessage& message);
// -1 when the message carries "mailing-list", "list-post", "list-owner", "list-help" or
// "list-unsubscribe", else 0.
int16_t IsMailingList(const vt::MailMessage& message);
// 1 when the subject begins with "Not Read:", "Deleted:" or "Read:", else -1.
int16_t IsReceipt(std::string_view subject);
// 1 when the sender or the body shows a mail server's bounce, else 0.
int16_t IsBounce(std::string_view fromAddress, std::string_view fromName, std::string_view body);
// The bare address of a header value, a display form ("Name <a@b>") or a mailto link.
std::string GetAddress(std::string_view text);
// The value after the marker up to the next "&" or "?"; "" when absent or empty.
std::string GetParameter(std::string_view text, std::string_view marker);

}  // namespace modMail

namespace modText {
// The first address in a free text (letters, digits, "-", "_", ".", "+" around an "@").
std::string GetEmailAddress(std::string_view text);
}  // namespace modText
