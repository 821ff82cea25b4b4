// Letters that nobody types: the away response, a folder's automatic reply, the automatic
// forward and the read or deleted receipt. Each is queued (kLetterQueued) for the
// hand-off and carries "Auto-Submitted: auto-replied"; none answers an automatic message,
// and the two answers (away response, folder reply) answer no machine and no list.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vt {

class MailMessage;
class clsMail;

// True when the message is itself automatic: an Auto-Submitted field other than "no" (any
// of them; comments and blanks are not part of the value).
bool IsAutomaticMessage(const MailMessage& message);
// True when an answer to the message would reach a machine or a list rather than a person:
// it is automatic (above); its Return-Path is empty or "<>" (a bounce or a report); a
// Precedence field is bulk, list or junk; it has a List-* or Mailing-List field; an
// X-Auto-Response-Suppress field holds All, OOF or AutoReply; it is a multipart/report (a
// delivery, disposition or feedback report); or the local part of its sender, of its Sender
// or Return-Path address, or of the address an answer goes to, is mailer-daemon, postmaster,
// listserv or majordomo, or begins with "owner-" or ends in "-request" (letter case and the
// quotes of a quoted local part ignored).
bool AnswersNoPerson(const MailMessage& message);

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
