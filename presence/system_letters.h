// The mails between installations: status requests and answers, chat lines, instant
// messages and alerts. Each is a letter queued straight into gLetters (never through the
// letter window) with a subject made of the product name and a kind word between "#"
// signs; the hand-off removes it once the transfer program has taken it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace vt {

class clsLetter;
class MailMessage;

enum class SystemKind { StatusRequest, StatusResponse, Chat, Message, Alert };

// "#Veltrane Status Request#", "#Veltrane Status Response#", "#Veltrane Chat#",
// "#Veltrane Message#", "#Veltrane Alert#".
std::string SystemSubject(SystemKind kind);

// Queues one system letter from the mailbox to the address(es): the letter's file is
// written first, then the letter joins gLetters. nullptr when the file could not be
// written (nothing is queued then).
std::shared_ptr<clsLetter> QueueSystemLetter(SystemKind kind, const std::string& accountKey, const std::string& to,
                                             const std::string& body, int16_t encrypted);

// The body of a status answer: "Status: Available" or "Status: Unavailable", an empty line,
// "IP Address: <address>".
std::string StatusResponseBody(bool available, const std::string& address);

// 1 when the address as a whole is a contact of the mailbox that receives encrypted mail.
int16_t SendsEncrypted(const std::string& address, const std::string& accountKey);

// The text without any CR or LF.
std::string WithoutLineBreaks(const std::string& text);

// The contact of the mailbox that sent this message, or nullptr. A message counts as sent
// by a contact only when its From address is the contact's and it came from this program
// (its mailer header names the product): a forged From without it is a stranger's.
std::shared_ptr<class clsContact> SendingContact(const MailMessage& message, const std::string& accountKey);

// Received texts are cut to this many bytes (on a character boundary) before they are
// queued or shown.
constexpr std::size_t kMaxReceivedText = 64 * 1024;

}  // namespace vt
