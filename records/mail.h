// Received mails: the index record of every Mail<key>.xml and the store file Mails.dat.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "base/oledate.h"
#include "records/collection_events.h"
#include "records/store_file.h"

namespace vt {

class MailMessage;

class clsMail {
 public:
  std::string MailFile;  // "Mail" & key & ".xml"; the key in gMails
  int16_t MailRead = 0;
  int16_t MailReceipt = 0;
  std::string MailFolder;
  std::string MailAccount;
  int16_t MailDone = 0;
  OleDate MailDateReceived = 0;
  std::string MailSubject;
  OleDate MailDateSent = 0;
  std::string MailName;
  std::string MailFromName;
  std::string MailFromEmail;
  std::string MailReturnPath;
  std::string MailReplyTo;
  std::string MailTo;
  std::string MailDeliveredTo;
  std::string MailBody;
  int16_t MailHasHTML = 0;
  int32_t MailAttachments = 0;
  std::string MailReceiptName;
  int16_t MailPriority = 0;
  int16_t MailSigned = 0;
  int16_t MailSignedValid = 0;
  std::string MailSignedBy;
  int16_t MailEncrypted = 0;
  int16_t MailEncryptedOK = 0;
  std::string MailEncryptedBy;
  std::string MailMessageID;
  std::string MailReplyToID;
  int32_t MailFlagged = 0;
  std::string MailUnused2;
  std::string MailCC;
  std::string MailBCC;
  int16_t MailResponseType = 0;  // 0 not answered, 1 replied, 2 forwarded
  OleDate MailResponseDate = 0;
  std::string MailMailerUsed;
  std::string MailUnused1;
  clsFiles MailPictures;
  clsFiles MailAttachmentNames;
  int16_t MailSpamLevel = 0;  // 0 none, 1 spam, 2 attachment type known to spread viruses

  // One Mails.dat record (40 fields).
  void WriteProperties(StoreWriter& w) const;
  void ReadProperties(StoreReader& r, int16_t v);
  // Fills the record from its message file. True when the file was read, or is missing
  // (the record is then unchanged); false when it exists but holds no readable message,
  // the record then keeping every value it had.
  bool SetMailFields();
  // The same fields from a message in memory (the one the file holds or is about to hold).
  void SetMailFieldsFrom(const MailMessage& message);
  std::string GetSortString() const;
  std::string GetFromText() const;
  // Deletes the extracted picture files (only inside the data folder); the list stays.
  void DeletePictures() const;
};

class clsMails {
 public:
  static constexpr int16_t kVersion = 11;
  KeyedList<clsMail> mItems;
  int16_t ReadOK = 0;
  // Told of every mail added and removed (the message list follows them).
  CollectionEvents<clsMail> events;

  // Files the mail under MailFile (false when taken): an empty folder becomes the
  // mailbox, the subject is cut, the record is filled from its file (not while the store
  // loads), and the listeners are told.
  bool Add(std::shared_ptr<clsMail> mail);
  std::shared_ptr<clsMail> Item(int32_t index) const { return mItems.Item(index); }
  // deletePictures 1: the mail is deleted for good, with its message file and pictures.
  // deletePictures 0: the viewer holds the mail; it leaves the collection and the list,
  // and its message file stays until the viewer writes it back.
  void Remove(const std::string& mailFile, int16_t deletePictures);
  int32_t FindIndex(const std::string& mailFile) const { return mItems.IndexOf(mailFile); }
  int32_t count() const { return mItems.count(); }
  void Clear() { mItems.Clear(); }
  bool WriteProperties();
  void ReadProperties();
  void Encode(StoreWriter& w);
  void Decode(StoreReader& r);

 private:
  int16_t version_ = 0;
  int16_t loading_ = 0;
};

}  // namespace vt
