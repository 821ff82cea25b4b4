// The letter's message file Letter<key>.xml: the letter record as one e-mail object.
#include <sys/stat.h>
#include <unistd.h>

#include "base/globals.h"
#include "base/keys.h"
#include "base/text.h"
#include "platform/mail/mail_message.h"
#include "records/globals.h"
#include "records/letter.h"
#include "records/record_text.h"

namespace vt {

namespace {

// Adds the recipients of one field: "," counts as ";", blanks are removed, empty pieces
// add nothing.
template <class AddFn>
void AddRecipients(const std::string& field, AddFn add) {
  if (field.empty()) return;
  std::string text;
  text.reserve(field.size());
  for (char c : field) {
    if (c == ' ') continue;
    text.push_back(c == ',' ? ';' : c);
  }
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) add(text.substr(start, end - start));
    start = end + 1;
  }
}

// Embeds a picture only when the program itself wrote it into the data folder's
// Attachments/ (named where the folder was when the letter was written); any other path
// (a local file named by received HTML) stays as it is.
std::string EmbedOwnFile(MailMessage& message, const std::string& path) {
  const std::string here = AttachmentHere(path);
  if (!IsOwnAttachmentFile(here)) return "";
  return message.EmbedRelatedFile(here);
}

}  // namespace

void clsLetter::AddAttachments(MailMessage& message) const {
  for (const auto& f : LetterAttachments.All()) {
    // Under the name the user attached it by (its copy in Attachments/ may be renamed).
    if (message.AttachFile(f->filePath, f->filename) != 1) return;  // this one and the rest are left out
  }
}

std::string clsLetter::MissingAttachment() const {
  for (const auto& f : LetterAttachments.All()) {
    if (!f) continue;
    struct stat st {};
    if (::stat(f->filePath.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(f->filePath.c_str(), R_OK) != 0)
      return f->filePath;
  }
  return "";
}

std::string clsLetter::EmbedImages(MailMessage& message) const {
  try {
    std::string html = LetterBodyHTML;
    std::size_t b = FindNoCase(html, "<BODY");
    std::size_t e = FindNoCase(html, "</BODY");
    if (b == std::string::npos || e == std::string::npos || b >= e) return LetterBodyHTML;
    std::size_t i = b;
    while (true) {
      std::size_t end = FindNoCase(html, "</BODY");
      if (end == std::string::npos || i >= end) break;
      // The editor writes its tags in either case.
      if (FindNoCase(std::string_view(html).substr(i, 4), "<IMG") != 0) {
        ++i;
        continue;
      }
      std::size_t g = html.find('>', i);
      std::size_t s = FindNoCase(html, "src=\"", i);
      std::size_t c = s == std::string::npos ? std::string::npos : html.find('"', s + 6);
      if (g == std::string::npos || s == std::string::npos || s <= i || c == std::string::npos || c <= s || c >= g) {
        ++i;
        continue;
      }
      std::string value = html.substr(s + 5, c - (s + 5));
      if (value.compare(0, 4, "cid:") == 0) {
        ++i;
        continue;
      }
      std::string cid = EmbedOwnFile(message, value);
      if (cid.empty()) {
        ++i;
        continue;
      }
      html.replace(s + 4, c - (s + 4) + 1, "cid:" + cid);
      i = s + 1;
    }
    // The first background picture of the page.
    std::size_t bg = FindNoCase(html, "background=");
    if (bg != std::string::npos) {
      std::size_t quote = bg + 11;  // taken to be the opening quote
      std::size_t start = quote + 1;
      std::size_t close = start + 1 <= html.size() ? html.find('"', start + 1) : std::string::npos;
      if (close != std::string::npos && close - start >= 2) {
        std::string cid = EmbedOwnFile(message, html.substr(start, close - start));
        if (!cid.empty()) html.replace(quote, close - quote + 1, "cid:" + cid);
      }
    }
    return html;
  } catch (...) {
    return LetterBodyHTML;
  }
}

bool clsLetter::SaveFileXML() {
  MailMessage message;
  AddRecipients(LetterTo, [&](const std::string& a) { message.AddToRecipient("", a); });
  AddRecipients(LetterCC, [&](const std::string& a) { message.AddCcRecipient("", a); });
  AddRecipients(LetterBCC, [&](const std::string& a) { message.AddBccRecipient("", a); });
  message.SetSubjectText(LetterSubject);
  if (LetterReceipt == 1) {
    auto account = gAccounts.Item(LetterAccount);
    if (account) message.SetHeaderField("disposition-notification-to", account->AccountEmail);
  }
  if (LetterPriority == 1) {
    message.SetHeaderField("x-priority", "1 (Highest)");
    message.SetHeaderField("importance", "High");
  }
  message.SetHeaderField("CKX-MyKey", LetterFile);
  message.SetHeaderField("CKX-MySendEncrypted", LetterEncrypted == 1 ? "1" : "0");
  message.SetHeaderField("CKX-MySendSigned", LetterSigned == 1 ? "1" : "0");
  message.SetHeaderField("CKX-MySendZipped", LetterZipped == 1 ? "1" : "0");
  AddAttachments(message);
  if (!LetterBodyText.empty()) message.SetBodyText(LetterBodyText);
  if (!LetterBodyHTML.empty()) message.ComposeHtmlBody(EmbedImages(message));
  if (!LetterReplyTo.empty()) message.SetReplyToAddress(LetterReplyTo);
  if (!LetterInReplyTo.empty()) message.SetHeaderField("In-Reply-To", LetterInReplyTo);
  // The id goes on the wire with the sending mailbox's domain, and the record keeps it so:
  // receipts and replies name it whole.
  if (LetterMessageID.empty()) LetterMessageID = modApplication::NewKey() + "-" + modApplication::NewKey();
  auto sender = gAccounts.Item(LetterAccount);
  LetterMessageID = modApplication::WithMessageIDDomain(LetterMessageID,
                                                        modApplication::MessageIDDomain(sender ? sender->AccountEmail
                                                                                               : std::string()));
  message.SetHeaderField("Message-ID", LetterMessageID);
  // The new file takes the old one's place only once it is complete.
  std::string name = LetterFile;
  if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos || name == "." ||
      name == "..")
    return false;
  return message.WriteXmlFile(gDataPath + name) == 1;
}

}  // namespace vt
