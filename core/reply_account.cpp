// The reply and forward builders under a mailbox key: the typing style comes from gAccounts.
#include "core/reply_text.h"
#include "records/globals.h"

namespace modApplication {

// Gives nothing when no mailbox has this key. The values stand in the order of TypingStyle's
// fields, so a new or moved field must be matched here.
std::optional<TypingStyle> TypingStyleOf(const std::string& accountKey) {
  auto account = gAccounts.Item(accountKey);
  if (!account) return std::nullopt;
  return TypingStyle{account->AccountHTMLFont, account->AccountHTMLSize, account->AccountHTMLColor,
                     account->AccountHTMLBold, account->AccountHTMLItalic};
}

std::string MakeReplyHTML(const vt::MailMessage& message, const std::string& accountKey,
                          const std::vector<std::string>& ownFiles) {
  // The pointer selects the overload that does the work. It points into this local, which outlives
  // the call; null means no typing paragraph.
  auto style = TypingStyleOf(accountKey);
  return MakeReplyHTML(message, style ? &*style : nullptr, ownFiles);
}

std::string MakeForwardHTML(const vt::MailMessage& message, const std::string& accountKey, const std::string& typed,
                            const std::vector<std::string>& ownFiles) {
  // As in the reply: an unknown mailbox still gives a forward, but without the typing paragraph
  // and so without `typed`.
  auto style = TypingStyleOf(accountKey);
  return MakeForwardHTML(message, style ? &*style : nullptr, typed, ownFiles);
}

}  // namespace modApplication
