// The header helpers that read an e-mail object.
#include "core/headers.h"
#include "platform/mail/mail_message.h"

namespace modMail {

// An empty header counts as absent.
int16_t IsMailingList(const vt::MailMessage& message) {
  for (const char* h : {"mailing-list", "list-post", "list-owner", "list-help", "list-unsubscribe"})
    if (!message.HeaderValue(h).empty()) return -1;
  return 0;
}

std::string GetReplyAddress(const vt::MailMessage& message) {
  std::string to = message.ReplyToAddress();
  if (to.empty()) to = message.HeaderValue("list-post");
  if (to.empty() && IsMailingList(message) == -1) to = message.HeaderValue("x-apparently-to");
  if (to.empty()) to = message.FromEmailAddress();
  return GetAddress(to);
}

}  // namespace modMail
