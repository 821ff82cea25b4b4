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

void AddAttachments(MailMessage& message, const LetterFileParts& parts) {
  for (const auto& [path, name] : parts.attachments) {
    // Under the name the user attached it by (its copy in Attachments/ may be renamed).
    if (message.AttachFile(path, name) != 1) return;  // this one and the rest are left out
  }
}

std::string EmbedImages(MailMessage& message, const std::string& bodyHTML) {
  try {
    std::string html = bodyHTML;
    std::size_t b = FindNoCase(html, "<BODY");
    std::size_t e = FindNoCase(html, "</BODY");
    if (b == std::string::npos || e == std::string::npos || b >= e) return bodyHTML;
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
    return bodyHTML;
  }
}

}  // namespace

std::string clsLetter::MissingAttachment() const {
  for (const auto& f : LetterAttachments.All()) {
    if (!f) continue;
    struct stat st {};
    if (::stat(f->filePath.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(f->filePath.c_str(), R_OK) != 0)
      return f->filePath;
  }
  return "";
}

LetterFileParts clsLetter::FileParts() {
  LetterFileParts p;
  p.file = LetterFile;
  p.to = LetterTo;
  p.cc = LetterCC;
  p.bcc = LetterBCC;
  p.subject = LetterSubject;
  if (LetterReceipt == 1) {
    auto account = gAccounts.Item(LetterAccount);
    if (account) p.receiptTo = account->AccountEmail;
  }
  p.highPriority = LetterPriority == 1;
  p.encrypted = LetterEncrypted == 1;
  p.signedToo = LetterSigned == 1;
  p.zipped = LetterZipped == 1;
  for (const auto& f : LetterAttachments.All()) p.attachments.emplace_back(f->filePath, f->filename);
  p.bodyText = LetterBodyText;
  p.bodyHTML = LetterBodyHTML;
  p.replyTo = LetterReplyTo;
  p.inReplyTo = LetterInReplyTo;
  // The id goes on the wire with the sending mailbox's domain, and the record keeps it so:
  // receipts and replies name it whole.
  if (LetterMessageID.empty()) LetterMessageID = modApplication::NewKey() + "-" + modApplication::NewKey();
  auto sender = gAccounts.Item(LetterAccount);
  LetterMessageID = modApplication::WithMessageIDDomain(LetterMessageID,
                                                        modApplication::MessageIDDomain(sender ? sender->AccountEmail
                                                                                               : std::string()));
  p.messageID = LetterMessageID;
  return p;
}

bool clsLetter::WriteFileXML(const LetterFileParts& p, modTools::StopGate* gate) {
  const std::string& name = p.file;
  if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos || name == "." ||
      name == "..")
    return false;
  MailMessage message;
  AddRecipients(p.to, [&](const std::string& a) { message.AddToRecipient("", a); });
  AddRecipients(p.cc, [&](const std::string& a) { message.AddCcRecipient("", a); });
  AddRecipients(p.bcc, [&](const std::string& a) { message.AddBccRecipient("", a); });
  message.SetSubjectText(p.subject);
  if (!p.receiptTo.empty()) message.SetHeaderField("disposition-notification-to", p.receiptTo);
  if (p.highPriority) {
    message.SetHeaderField("x-priority", "1 (Highest)");
    message.SetHeaderField("importance", "High");
  }
  message.SetHeaderField("CKX-MyKey", p.file);
  message.SetHeaderField("CKX-MySendEncrypted", p.encrypted ? "1" : "0");
  message.SetHeaderField("CKX-MySendSigned", p.signedToo ? "1" : "0");
  message.SetHeaderField("CKX-MySendZipped", p.zipped ? "1" : "0");
  AddAttachments(message, p);
  if (!p.bodyText.empty()) message.SetBodyText(p.bodyText);
  if (!p.bodyHTML.empty()) message.ComposeHtmlBody(EmbedImages(message, p.bodyHTML));
  if (!p.replyTo.empty()) message.SetReplyToAddress(p.replyTo);
  if (!p.inReplyTo.empty()) message.SetHeaderField("In-Reply-To", p.inReplyTo);
  message.SetHeaderField("Message-ID", p.messageID);
  // The new file takes the old one's place only once it is complete, and not once stopped.
  if (gate && gate->stop.load()) return false;
  return message.WriteXmlFile(gDataPath + name, gate) == 1;
}

}  // namespace vt
