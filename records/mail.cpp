#include "records/mail.h"

#include <array>
#include <utility>

#include "base/case_fold.h"
#include "base/dates.h"
#include "base/globals.h"
#include "base/text.h"
#include "records/globals.h"
#include "records/record_text.h"
#include "records/window_settings.h"

namespace vt {

bool clsMail::WriteProperties(StoreWriter& w) const {
  std::string stored;
  if (bodySource_ && !bodySource_->Text(bodyAt_, bodySize_, stored)) return false;
  w.LStr(MailFile);
  w.LStr(MailAccount);
  w.LStr(MailFolder);
  w.Integer(MailRead);
  w.Integer(MailReceipt);
  w.Integer(MailDone);
  w.Date(MailDateReceived);
  w.LStr(MailSubject);
  w.Date(MailDateSent);
  w.LStr(cold_.View(kName));
  w.LStr(MailFromName);
  w.LStr(MailFromEmail);
  w.LStr(cold_.View(kReturnPath));
  w.LStr(cold_.View(kReplyTo));
  w.LStr(cold_.View(kTo));
  w.LStr(cold_.View(kDeliveredTo));
  w.LStr(cold_.View(kReceiptName));
  w.LStr(cold_.View(kCC));
  w.LStr(cold_.View(kBCC));
  w.LStr(bodySource_ ? std::string_view(stored) : cold_.View(kBody));
  w.Integer(MailHasHTML);
  w.Integer(MailPriority);
  w.Integer(MailSigned);
  w.Integer(MailSignedValid);
  w.LStr(cold_.View(kSignedBy));
  w.Integer(MailEncrypted);
  w.Integer(MailEncryptedOK);
  w.LStr(cold_.View(kEncryptedBy));
  w.Long(MailAttachments);
  w.LStr(cold_.View(kMessageID));
  w.LStr(cold_.View(kReplyToID));
  w.Long(MailFlagged);
  w.LStr(cold_.View(kUnused2));
  w.Integer(MailResponseType);
  w.Date(MailResponseDate);
  w.LStr(cold_.View(kMailerUsed));
  w.LStr(cold_.View(kUnused1));
  MailPictures.WriteProperties(w);
  MailAttachmentNames.WriteProperties(w);
  w.Integer(MailSpamLevel);
  return true;
}

void clsMail::ReadProperties(StoreReader& r, int16_t v) {
  // The packed texts go from the file's bytes into the record's block without a copy of
  // their own (only bytes that are not UTF-8 are decoded aside). Texts an older layout does
  // not hold keep the values they had.
  std::array<std::string_view, kColdTexts> cold{};
  std::array<std::string, kColdTexts> decoded;
  if (!cold_.Empty())
    for (std::size_t k = 0; k < kColdTexts; ++k) cold[k] = decoded[k] = cold_.Get(k);
  uint64_t at = 0;
  auto text = [&](ColdText k) {
    const std::string_view bytes = r.LStrBytes(at);
    if (IsValidUtf8(bytes)) {
      cold[k] = bytes;
    } else {
      decoded[k] = DecodeStoredText(bytes);
      cold[k] = decoded[k];
    }
  };
  MailFile = r.LStr();
  // The keys go from the file's bytes to the shared copies without a copy of their own.
  auto key = [&r] {
    uint64_t at = 0;
    const std::string_view bytes = r.LStrBytes(at);
    return IsValidUtf8(bytes) ? InternedText(bytes) : InternedText(DecodeStoredText(bytes));
  };
  MailAccount = key();
  MailFolder = key();
  if (MailFolder.empty()) MailFolder = MailAccount;
  MailRead = r.Integer();
  MailReceipt = r.Integer();
  if (v >= 6) MailDone = r.Integer();
  MailDateReceived = r.Date();
  MailSubject = r.LStr();
  if (MailSubject.size() >= 256) MailSubject = CutSubject(MailSubject);  // shorter: never cut
  MailDateSent = r.Date();
  text(kName);
  MailFromName = r.LStr();
  MailFromEmail = r.LStr();
  text(kReturnPath);
  if (v >= 10) text(kReplyTo);
  text(kTo);
  text(kDeliveredTo);
  if (v >= 2) text(kReceiptName);
  text(kCC);
  text(kBCC);
  uint64_t bodyAt = 0;
  const std::string_view body = r.LStrBytes(bodyAt);
  MarkBody(body);  // the words looked for are ASCII: the same in the bytes as in the text
  // Bytes that are not UTF-8 are read as the stores read them: as Windows-1252, where "\xDF"
  // is "ß", unless they are UTF-8 but for a few.
  if (body.find('\xDF') != std::string_view::npos && !IsValidUtf8(body))
    bodyFolds_ = AsciiFoldMarks(DecodeStoredText(body));
  bodySource_ = body.empty() ? nullptr : r.Source();
  if (bodySource_) {
    bodyAt_ = bodyAt;
    bodySize_ = static_cast<uint32_t>(body.size());
    cold[kBody] = {};
  } else if (IsValidUtf8(body)) {
    cold[kBody] = body;
  } else {
    decoded[kBody] = DecodeStoredText(body);
    cold[kBody] = decoded[kBody];
  }
  if (v >= 7) MailHasHTML = r.Integer();
  MailPriority = r.Integer();
  MailSigned = r.Integer();
  MailSignedValid = r.Integer();
  text(kSignedBy);
  MailEncrypted = r.Integer();
  MailEncryptedOK = r.Integer();
  text(kEncryptedBy);
  MailAttachments = r.Long();
  text(kMessageID);
  text(kReplyToID);
  MailFlagged = r.Long();
  text(kUnused2);
  MailResponseType = r.Integer();
  MailResponseDate = r.Date();
  text(kMailerUsed);
  if (v >= 3) {
    text(kUnused1);
    if (v <= 8) cold[kUnused1] = {};
  }
  cold_.Assign(cold);
  if (v >= 4) {
    MailPictures.ReadProperties(r);
    PlaceAttachmentsHere(MailPictures);  // a data folder copied or restored elsewhere
  }
  if (v >= 8) MailAttachmentNames.ReadProperties(r);
  if (v >= 11) MailSpamLevel = r.Integer();
}

bool IsBounceBody(std::string_view body) {
  return ContainsNoCase(body, "This is the qmail-send program") || ContainsNoCase(body, "This is the Postfix program");
}

void clsMail::MarkBody(std::string_view body) {
  bodyMarks_ = 0;
  if (IsBounceBody(body)) bodyMarks_ |= kBodyBounce;
  if (ContainsNoCase(body, "deleted")) bodyMarks_ |= kBodyDeleted;
  if (ContainsNoCase(body, "Ping failure")) bodyMarks_ |= kBodyPingFailure;
  if (ContainsNoCase(body, "Ping success")) bodyMarks_ |= kBodyPingSuccess;
  bodyFolds_ = AsciiFoldMarks(body);
}

std::string clsMail::MailBody() const {
  if (!bodySource_) return cold_.Get(kBody);
  std::string text;
  (void)bodySource_->Text(bodyAt_, bodySize_, text);  // a body the file no longer holds reads as empty
  return text;
}

std::string_view clsMail::MailBodyView(std::string& buffer) const {
  if (!bodySource_) return cold_.View(kBody);
  (void)bodySource_->Text(bodyAt_, bodySize_, buffer);  // a body the file no longer holds reads as empty
  return buffer;
}

void clsMail::SetMailBody(std::string_view v) {
  if (bodySource_) {
    bodySource_.reset();
    CountEdit<MailEdits>();  // the body read from the store file is replaced
  }
  cold_.Set(kBody, v);
  MarkBody(v);
}

std::string clsMail::GetFromText() const {
  std::string result = MailName();
  int32_t idx = gContacts.FindEmailIndexForAccount(MailFromEmail, MailAccount);
  if (idx != -1) {
    auto c = gContacts.Item(idx);
    if (c) result = c->ContactLabel();
  }
  return result;
}

std::string clsMail::GetSortString() const {
  std::string out;
  WriteSortString(*this, out);
  return out;
}

void WriteSortString(const clsMail& mail, std::string& out) {
  const int16_t column = windowSettings().InboxSortColumn();
  SortText(out, column, '2', column == 1 ? mail.MailPriority == 1 : mail.MailAttachments != 0,
           modApplication::GetSortDate(mail.MailDateReceived, 1, 1), mail.MailSubject,
           column == 4 ? mail.GetFromText() : std::string());
}

void clsMail::DeletePictures() const {
  for (const auto& f : MailPictures.All()) DeleteOwnFile(f->filePath);
}

bool clsMails::Add(std::shared_ptr<clsMail> mail) {
  if (!mail || mItems.Exists(mail->MailFile)) return false;
  // A file that cannot be read leaves the record as it was; the mail is still kept.
  if (loading_ != 1) mail->SetMailFields();
  return AddFilled(std::move(mail));
}

bool clsMails::AddFilled(std::shared_ptr<clsMail> mail) {
  if (!mail || mItems.Exists(mail->MailFile)) return false;
  if (mail->MailFolder.empty()) mail->MailFolder = mail->MailAccount;
  if (mail->MailSubject.size() >= 256) mail->MailSubject = CutSubject(mail->MailSubject);  // shorter: never cut
  if (!mItems.Add(mail, mail->MailFile)) return false;
  events.NotifyAdded(*mail);
  return true;
}

void clsMails::Remove(const std::string& mailFile, int16_t deletePictures) {
  auto mail = mItems.Item(mailFile);
  if (!mail) return;
  if (mail->MailReceipt == 1 && mail->MailRead != 1) {
    windowSettings().MailLeavesUnread(*mail);
    mail->MailReceipt = 0;
  }
  events.NotifyRemoving(*mail);
  if (deletePictures == 1) {
    DeleteDataFileAfterSave(mail->MailFile);
    for (const auto& f : mail->MailPictures.All()) DeleteOwnFileAfterSave(f->filePath);
  }
  mItems.Remove(mailFile);
}

bool clsMails::Encode(StoreWriter& w) {
  version_ = kVersion;
  w.Integer(kVersion);
  w.Long(count());
  bool whole = true;
  mItems.ForEach([&](const std::shared_ptr<clsMail>& m) { whole = m->WriteProperties(w) && whole; });
  return whole;
}

bool clsMails::WriteProperties() { return WriteStore(*this, gDataPath + "Mails.dat"); }

void clsMails::Decode(StoreReader& r) {
  loading_ = 1;
  if (auto head = ReadStoreHead(*this, r)) {
    version_ = head->version;
    mItems.Reserve(RecordsToReserve(r, head->count));
    ReadRecords(r, head->count, [&] {
      auto mail = std::make_shared<clsMail>();
      mail->ReadProperties(r, head->version);
      if (r.Failed()) return;
      if (mail->MailFile.empty()) return Losses.Other();
      if (gAccounts.FindIndex(mail->MailAccount) == -1) return Losses.Mailbox();
      if (mail->MailFolder != mail->MailAccount && gFolders.FindIndex(mail->MailFolder) == -1) return Losses.Folder();
      // A second record of a file already read is left out; the others still load.
      if (!Add(mail)) ReadOK = 0;
    });
  }
  if (r.Failed()) ReadOK = 0;
  CheckStoreEnd(*this, r);
  loading_ = 0;
}

void clsMails::ReadProperties() { ReadStore(*this, gDataPath + "Mails.dat"); }

void clsMails::TakeRead(clsMails&& read) {
  mItems = std::move(read.mItems);
  read.mItems.Clear();
  ReadOK = read.ReadOK;
  Losses = read.Losses;
  version_ = read.version_;
}

}  // namespace vt
