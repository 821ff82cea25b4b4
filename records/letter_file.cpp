// The letter's message file Letter<key>.xml: the letter record as one e-mail object.
#include <sys/stat.h>
#include <unistd.h>

#include <unordered_map>

#include "base/globals.h"
#include "base/keys.h"
#include "base/text.h"
#include "platform/mail/mail_message.h"
#include "records/globals.h"
#include "records/letter.h"
#include "records/record_text.h"

namespace vt {

namespace {

// A place not looked for yet.
constexpr std::size_t kNotSought = std::string::npos - 1;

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

// The pictures of one letter's page, each file embedded once: every reference to the same
// file (by its path in the data folder as it is now) gets the same part's content id, so a
// page that shows one picture many times carries it once.
class PageFiles {
 public:
  explicit PageFiles(MailMessage& message) : message_(message) {}
  // The content id of the picture at path, embedded at its first reference. Embeds a picture
  // only when the program itself wrote it into the data folder's Attachments/
  // (named where the folder was when the letter was written); any other path
  // (a local file named by received HTML) stays as it is: "".
  std::string ContentId(const std::string& path) {
    std::string here = AttachmentHere(path);
    if (auto known = ids_.find(here); known != ids_.end()) return known->second;
    std::string cid = IsOwnAttachmentFile(here) ? message_.EmbedRelatedFile(here) : std::string();
    ids_.emplace(std::move(here), cid);  // a file that could not be embedded is not tried again
    return cid;
  }

 private:
  MailMessage& message_;
  std::unordered_map<std::string, std::string> ids_;
};

void AddAttachments(MailMessage& message, const LetterFileParts& parts) {
  for (const auto& [path, name] : parts.attachments) {
    // Under the name the user attached it by (its copy in Attachments/ may be renamed).
    if (message.AttachFile(path, name) != 1) return;  // this one and the rest are left out
  }
}

// The next place at or after `from` that `find` gives, kept in `at` while it is still ahead:
// the scan below moves only forward, so each kind of mark is looked for over each part of
// the page once (a page of many tags without that mark is read once, not once a tag).
template <class Find>
std::size_t NextAt(std::size_t& at, std::size_t from, Find&& find) {
  if (at == kNotSought || (at != std::string::npos && at < from)) at = find(from);
  return at;
}

std::string EmbedImages(MailMessage& message, const std::string& bodyHTML) {
  try {
    const std::string_view html = bodyHTML;
    const std::size_t b = FindNoCase(html, "<BODY");
    const std::size_t e = FindNoCase(html, "</BODY");
    if (b == std::string::npos || e == std::string::npos || b >= e) return bodyHTML;
    PageFiles files(message);
    // One pass over the page: the text up to each rewritten reference is copied once. A
    // rewrite leaves no "<IMG" or "</BODY" behind, so the rest is scanned as it was written.
    std::string out;
    out.reserve(html.size());
    std::size_t copied = 0;
    std::size_t nextTag = kNotSought, nextGt = kNotSought, nextSrc = kNotSought, nextQuote = kNotSought;
    std::size_t i = b;
    while (i < e) {
      // The editor writes its tags in either case.
      i = NextAt(nextTag, i, [&](std::size_t from) { return FindNoCase(html, "<IMG", from); });
      if (i == std::string::npos || i >= e) break;
      const std::size_t g = NextAt(nextGt, i, [&](std::size_t from) { return html.find('>', from); });
      const std::size_t s = NextAt(nextSrc, i, [&](std::size_t from) { return FindNoCase(html, "src=\"", from); });
      const std::size_t c = s == std::string::npos
                                ? std::string::npos
                                : NextAt(nextQuote, s + 6, [&](std::size_t from) { return html.find('"', from); });
      if (g == std::string::npos || s == std::string::npos || s <= i || c == std::string::npos || c <= s || c >= g) {
        ++i;
        continue;
      }
      const std::string value(html.substr(s + 5, c - (s + 5)));
      std::string cid = value.compare(0, 4, "cid:") == 0 ? std::string() : files.ContentId(value);
      if (cid.empty()) {
        ++i;
        continue;
      }
      out.append(html.substr(copied, s + 4 - copied)).append("cid:").append(cid);
      copied = c + 1;
      i = c + 1;
    }
    out.append(html.substr(copied));
    // The first background picture of the page.
    std::size_t bg = FindNoCase(out, "background=");
    if (bg != std::string::npos) {
      std::size_t quote = bg + 11;  // taken to be the opening quote
      std::size_t start = quote + 1;
      std::size_t close = start + 1 <= out.size() ? out.find('"', start + 1) : std::string::npos;
      if (close != std::string::npos && close - start >= 2) {
        std::string cid = files.ContentId(out.substr(start, close - start));
        if (!cid.empty()) out.replace(quote, close - quote + 1, "cid:" + cid);
      }
    }
    return out;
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
