/*
 * Builds the letters that installations send each other and recognizes the mails that come from a
 * contact's installation. Queuing writes the letter's file and then adds the letter to gLetters,
 * while SendingContact is the test that received mail has to pass before it can act for a contact.
 */
#include "presence/system_letters.h"

#include "base/dates.h"
#include "base/keys.h"
#include "base/text.h"
#include "base/version.h"
#include "platform/mail/mail_message.h"
#include "records/globals.h"
#include "records/letter.h"

namespace vt {

// presence.cpp finds waiting letters by comparing whole subjects with this result, so both sides
// must use this function.
std::string SystemSubject(SystemKind kind) {
  const char* word = "";
  switch (kind) {
    case SystemKind::StatusRequest: word = "Status Request"; break;
    case SystemKind::StatusResponse: word = "Status Response"; break;
    case SystemKind::Chat: word = "Chat"; break;
    case SystemKind::Message: word = "Message"; break;
    case SystemKind::Alert: word = "Alert"; break;
  }
  return std::string("#") + kProductName + " " + word + "#";
}

std::shared_ptr<clsLetter> QueueSystemLetter(SystemKind kind, const std::string& accountKey, const std::string& to,
                                             const std::string& body, int16_t encrypted) {
  auto letter = std::make_shared<clsLetter>();
  letter->LetterFile = "Letter" + modApplication::NewKey() + ".xml";
  letter->LetterStatus = kLetterQueued;
  letter->LetterDate = Now();
  letter->LetterTimeString = modApplication::GetDateStamp(letter->LetterDate);
  letter->LetterAccount = accountKey;
  letter->LetterSubject = SystemSubject(kind);
  letter->LetterBodyText = body;
  letter->LetterTo = to;
  letter->LetterEncrypted = encrypted == 1 ? 1 : 0;
  // The file comes first, so a letter whose file could not be written never enters gLetters.
  if (!letter->SaveFileXML()) return nullptr;
  if (!gLetters.Add(letter)) return nullptr;
  return letter;
}

std::string StatusResponseBody(bool available, const std::string& address) {
  // AnswerAddress and StatusReceiveResponse search for these exact words; a change here must be
  // made there too.
  return std::string(available ? "Status: Available" : "Status: Unavailable") + "\r\n\r\nIP Address: <" + address + ">";
}

int16_t SendsEncrypted(const std::string& address, const std::string& accountKey) {
  // The whole string is looked up as one address, and an address that is not found gives 0.
  int32_t i = gContacts.FindEmailIndexForAccount(address, accountKey);
  if (i == -1) return 0;
  auto c = gContacts.Item(i);
  return c && c->ContactEncryption == 1 ? 1 : 0;
}

std::string WithoutLineBreaks(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '\r' && c != '\n') out += c;
  return out;
}

std::shared_ptr<clsContact> SendingContact(const MailMessage& message, const std::string& accountKey) {
  int32_t i = gContacts.FindEmailIndexForAccount(message.FromEmailAddress(), accountKey);
  if (i == -1) return nullptr;
  // Tested after the address, so a contact's ordinary mail from another program also gives
  // nullptr.
  if (!ContainsNoCase(message.HeaderValue("x-mailer"), kProductName)) return nullptr;
  return gContacts.Item(i);
}

}  // namespace vt
