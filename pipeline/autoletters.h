// Letters that nobody types: the away response, a folder's automatic reply, the automatic
// forward and the read or deleted receipt. Each is queued (LetterStatus -1) for the
// hand-off and carries "Auto-Submitted: auto-replied"; none answers an automatic message.
#pragma once
#include <cstdint>
#include <string>

namespace vt {

class MailMessage;
class clsMail;

// True when the message is itself automatic: an Auto-Submitted field other than "no".
bool IsAutomaticMessage(const MailMessage& message);

void OutboxResponse(const MailMessage& message, const std::string& accountKey);
void OutboxMessage(const MailMessage& message, const std::string& accountKey, const std::string& replyText);
void OutboxAutoForward(const MailMessage& message, const std::string& addresses, const std::string& accountKey,
                       int16_t noAttachments, int16_t asForward);
// deleted 1: a "Deleted:" receipt, else "Read:".
void OutboxSendReceipt(clsMail& mail, int16_t deleted);

}  // namespace vt
