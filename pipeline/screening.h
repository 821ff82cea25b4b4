// Screening of received mail: banned attachment types (also inside zips), the tests on the
// message's XML form and on plain texts, the spam keyword test with its look-alike
// variants, and the quarantine entry of a rejected message.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mail/mail_message.h"

// The keyword list built from gSpamKeywords (empty entries left out), and the keywords
// found while one message is screened (", " before each).
extern std::vector<std::string> gSpamKeywordList;
extern std::string gSpamKeywordHits;

namespace vt {

// Rebuilds gSpamKeywordList from gSpamKeywords.
void SpamKeywordsLoad();
// 1 when an attachment (or a file inside a zip attachment, on a copy) has a banned type (one
// that runs a program here, or one of gBannedExtensions), or a zip goes past the unpacking
// budget; else 0. The message is not changed.
int16_t SpamVirusCheck(const MailMessage& message);
// The same against the given list of banned extensions (any thread: reads no setting).
int16_t SpamVirusCheck(const MailMessage& message, const std::string& banned);
// The quarantine reason of such a message, "" for none: kBannedAttachmentsReason for a type
// of the banned list or a zip past the budget; for types that are banned only because they
// run a program here, a text that names them ("Attachments that run programs on this system
// (.bin, .sh)"), as the user's banned list does not hold them.
std::string SpamVirusReason(const MailMessage& message, const std::string& banned);
inline constexpr const char* kBannedAttachmentsReason = "Banned attachments (possible virus)";
// Replaces zip attachments by their files, up to 20 levels deep, within the budget.
// OverBudget when a zip went past it (the caller treats the message as banned).
UnzipResult MailUnzipAttachments(MailMessage& message);
// Writes the quarantine entry and the message's Spam<key>.xml; returns that file's name,
// "" when it could not be written. written: the name of a file in the data folder that
// already holds the message's XML (flushed to disk); it is renamed instead of writing again.
std::string SpamLogAdd(const std::string& accountKey, const MailMessage& message, const std::string& reason,
                       int16_t spamLevel, const std::string& written = "");

}  // namespace vt

namespace modText {
int16_t SpamSubjectCharsetCheck(const vt::MailMessage& message);
int16_t SpamSubjectSizeCheck(const vt::MailMessage& message);
int16_t SpamBase64Check(const vt::MailMessage& message);
// The same three tests on the message's XML text form.
int16_t SpamSubjectCharsetCheckXml(std::string_view xml);
int16_t SpamSubjectSizeCheckXml(std::string_view xml);
int16_t SpamBase64CheckXml(std::string_view xml);
int16_t SpamExtendedAsciiCheck(std::string_view text);
int16_t SpamEncodedAsciiCheck(std::string_view text);
std::string SpamStripText(std::string_view text);
}  // namespace modText

namespace modSpamTools {
// These look for gSpamKeywordList and add the keywords found to gSpamKeywordHits; the
// overloads take the list and the hits instead (any thread).
int32_t SpamKeywordsCheck(std::string_view text);
int32_t SpamKeywordsVariants(const std::string& text);
int32_t SpamKeywordsScan(const std::string& text);
int32_t SpamKeywordsCheck(std::string_view text, const std::vector<std::string>& list, std::string& hits);
int32_t SpamKeywordsVariants(const std::string& text, const std::vector<std::string>& list, std::string& hits);
int32_t SpamKeywordsScan(const std::string& text, const std::vector<std::string>& list, std::string& hits);
}  // namespace modSpamTools
