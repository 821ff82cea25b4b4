// Filling a mail record from its message file Mail<key>.xml.
#include <sys/stat.h>

#include <array>
#include <string>
#include <vector>

#include "base/dates.h"
#include "base/globals.h"
#include "platform/mail/mailman.h"
#include "records/mail.h"
#include "records/record_text.h"

namespace vt {

namespace {
std::string JoinAddresses(const std::vector<std::string>& addresses) {
  std::size_t size = 0;
  for (const std::string& a : addresses) size += a.size() + 2;
  std::string out;
  out.reserve(size);
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    if (i > 0) out += "; ";
    out += addresses[i];
  }
  return out;
}
}  // namespace

bool clsMail::SetMailFields() {
  // Only a bare file name of the data folder is read.
  if (MailFile.empty() || MailFile.find('/') != std::string::npos || MailFile.find('\\') != std::string::npos ||
      MailFile == "." || MailFile == "..")
    return false;
  std::string path = gDataPath + MailFile;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return true;  // no file: unchanged

  MailMan2 mailman;
  std::optional<MailBundle> bundle = mailman.LoadBundleFile(path);
  if (!bundle || bundle->ItemCount() < 1) return false;  // the record keeps its values
  SetMailFieldsFrom(bundle->MessageAt(0));
  return true;
}

void clsMail::SetMailFieldsFrom(const MailMessage& message) {
  MailSubject = CutSubject(message.SubjectText());
  MailDateSent = modApplication::ParseDate(message.HeaderValue("received"), message.MessageDate());
  // A message that gives no date of its own (no Date field, none readable, no Received
  // field) is dated by its arrival, never by the zero date.
  if (MailDateSent == 0) MailDateSent = MailDateReceived != 0 ? MailDateReceived.get() : Now();
  MailFromName = message.FromDisplayName();
  MailFromEmail = message.FromEmailAddress();
  // The packed texts are set together: texts the message does not give keep their values.
  std::array<std::string, kColdTexts> cold;
  for (std::size_t k = 0; k < kColdTexts; ++k) cold[k] = cold_.Get(k);
  cold[kName] = !MailFromName.empty() ? MailFromName.str() : MailFromEmail.str();
  cold[kReturnPath] = message.HeaderValue("return-path");
  cold[kReplyTo] = message.HeaderValue("reply-to");
  if (const std::vector<std::string> to = message.ToAddresses(); !to.empty()) cold[kTo] = JoinAddresses(to);
  cold[kDeliveredTo] = message.HeaderValue("delivered-to");
  cold[kReceiptName] = message.HeaderValue("disposition-notification-to");
  if (cold[kReceiptName].empty()) cold[kReceiptName] = message.HeaderValue("Return-Receipt-To");
  if (const std::vector<std::string> cc = message.CcAddresses(); !cc.empty()) cold[kCC] = JoinAddresses(cc);
  if (const std::vector<std::string> bcc = message.BccAddresses(); !bcc.empty()) cold[kBCC] = JoinAddresses(bcc);
  MailHasHTML = message.HtmlBodyText().empty() ? 0 : 1;
  MailAttachments = message.AttachmentCount();
  cold[kMessageID] = message.HeaderValue("message-id");
  cold[kReplyToID] = message.HeaderValue("in-reply-to");
  if (message.HeaderValue("CKX-MyReceivedSigned") == "1") {
    MailSigned = 1;
    MailSignedValid = message.HeaderValue("CKX-MySignaturesValid") == "1" ? 1 : 0;
    cold[kSignedBy] = message.HeaderValue("CKX-MySignedBy");
  } else {
    MailSigned = 0;
    MailSignedValid = 1;
    cold[kSignedBy].clear();
  }
  if (message.HeaderValue("CKX-MyReceivedEncrypted") == "1") {
    MailEncrypted = 1;
    MailEncryptedOK = message.HeaderValue("CKX-MyDecrypted") == "1" ? 1 : 0;
    cold[kEncryptedBy] = message.HeaderValue("CKX-MyEncryptedBy");
  } else {
    MailEncrypted = 0;
    MailEncryptedOK = 1;
    cold[kEncryptedBy].clear();
  }
  cold[kMailerUsed] = message.HeaderValue("x-mailer");
  cold_.Assign(cold);
  SetMailBody(message.BodyText());
  MailAttachmentNames.Clear();
  for (int32_t i = 0; i < message.AttachmentCount(); ++i) {
    auto f = std::make_shared<clsFile>();
    f->filename = message.AttachmentNameAt(i);
    MailAttachmentNames.Add(f);
  }
}

}  // namespace vt
