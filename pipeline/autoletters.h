// Letters that nobody types: the away response, a folder's automatic reply, the automatic
// forward and the read or deleted receipt. Each is queued (kLetterQueued) for the
// hand-off and carries "Auto-Submitted: auto-replied"; none answers an automatic message.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vt {

class MailMessage;
class clsMail;

// True when the message is itself automatic: an Auto-Submitted field other than "no".
bool IsAutomaticMessage(const MailMessage& message);

void OutboxResponse(const MailMessage& message, const std::string& accountKey);
// The folder's reply and the automatic forward quote the received page; of its local
// pictures only ownFiles (the files written into Attachments/ for that mail) stay.
void OutboxMessage(const MailMessage& message, const std::string& accountKey, const std::string& replyText,
                   const std::vector<std::string>& ownFiles);
void OutboxAutoForward(const MailMessage& message, const std::string& addresses, const std::string& accountKey,
                       int16_t noAttachments, int16_t asForward, const std::vector<std::string>& ownFiles);
// deleted 1: a "Deleted:" receipt, else "Read:".
void OutboxSendReceipt(clsMail& mail, int16_t deleted);

}  // namespace vt
