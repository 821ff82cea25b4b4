// Received mails: the index record of every Mail<key>.xml and the store file Mails.dat.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/interned_text.h"
#include "base/oledate.h"
#include "base/tallied.h"
#include "records/collection_events.h"
#include "records/packed_texts.h"
#include "records/store_file.h"

namespace vt {

class MailMessage;

// The counter of edits of mails: the save writes Mails.dat only when it moved (or the list
// changed) since the file was last written or read.
struct MailEdits {};

// Every stored field counts its edits (MailEdits); the fields the folder counts read count
// for them too (CountsTally).
class clsMail : private FieldsCountedAs<MailEdits> {
 public:
  // Largest fields first, so that the record packs without holes.
  Text MailFile;  // "Mail" & key & ".xml"; the key in gMails
  Text MailSubject;
  Text MailFromName;
  TalliedString<CountsTally, MailEdits> MailFromEmail;
  TalliedList<clsFiles, MailEdits> MailPictures;
  TalliedList<clsFiles, MailEdits> MailAttachmentNames;
  // Keys of a mailbox and a folder: a store holds only a few distinct ones, so each mail
  // points at a shared copy.
  TalliedText<CountsTally, MailEdits> MailFolder;
  TalliedText<CountsTally, MailEdits> MailAccount;
  Field<OleDate> MailDateReceived = 0;
  Field<OleDate> MailDateSent = 0;
  Field<OleDate> MailResponseDate = 0;
  Field<int32_t> MailAttachments = 0;
  Field<int32_t> MailFlagged = 0;
  Counted<int16_t> MailRead = 0;
  Field<int16_t> MailReceipt = 0;
  Field<int16_t> MailDone = 0;
  Field<int16_t> MailHasHTML = 0;
  Counted<int16_t> MailPriority = 0;
  Field<int16_t> MailSigned = 0;
  Field<int16_t> MailSignedValid = 0;
  Field<int16_t> MailEncrypted = 0;
  Field<int16_t> MailEncryptedOK = 0;
  Field<int16_t> MailResponseType = 0;  // 0 not answered, 1 replied, 2 forwarded
  Field<int16_t> MailSpamLevel = 0;     // 0 none, 1 spam, 2 attachment type known to spread viruses

  // The long or rarely read texts: kept packed in one block per record (a store of a
  // hundred thousand mails holds them in little memory).
  std::string MailReturnPath() const { return cold_.Get(kReturnPath); }
  void SetMailReturnPath(std::string_view v) { cold_.Set(kReturnPath, v); }
  std::string MailReplyTo() const { return cold_.Get(kReplyTo); }
  void SetMailReplyTo(std::string_view v) { cold_.Set(kReplyTo, v); }
  std::string MailTo() const { return cold_.Get(kTo); }
  void SetMailTo(std::string_view v) { cold_.Set(kTo, v); }
  std::string MailDeliveredTo() const { return cold_.Get(kDeliveredTo); }
  void SetMailDeliveredTo(std::string_view v) { cold_.Set(kDeliveredTo, v); }
  std::string MailName() const { return cold_.Get(kName); }
  // The same without a copy: valid until the record's next change.
  std::string_view MailNameView() const { return cold_.View(kName); }
  void SetMailName(std::string_view v) { cold_.Set(kName, v); }
  std::string MailMessageID() const { return cold_.Get(kMessageID); }
  void SetMailMessageID(std::string_view v) { cold_.Set(kMessageID, v); }
  // The body text. A record read from the store file reads it from that file when asked.
  std::string MailBody() const;
  // The body without a copy of its own where it is held in memory; one read from the store
  // file is read into `buffer` (which the view then points into).
  std::string_view MailBodyView(std::string& buffer) const;
  void SetMailBody(std::string_view v);
  std::string MailReceiptName() const { return cold_.Get(kReceiptName); }
  void SetMailReceiptName(std::string_view v) { cold_.Set(kReceiptName, v); }
  std::string MailSignedBy() const { return cold_.Get(kSignedBy); }
  void SetMailSignedBy(std::string_view v) { cold_.Set(kSignedBy, v); }
  std::string MailEncryptedBy() const { return cold_.Get(kEncryptedBy); }
  void SetMailEncryptedBy(std::string_view v) { cold_.Set(kEncryptedBy, v); }
  std::string MailReplyToID() const { return cold_.Get(kReplyToID); }
  void SetMailReplyToID(std::string_view v) { cold_.Set(kReplyToID, v); }
  std::string MailUnused2() const { return cold_.Get(kUnused2); }
  void SetMailUnused2(std::string_view v) { cold_.Set(kUnused2, v); }
  std::string MailCC() const { return cold_.Get(kCC); }
  void SetMailCC(std::string_view v) { cold_.Set(kCC, v); }
  std::string MailBCC() const { return cold_.Get(kBCC); }
  void SetMailBCC(std::string_view v) { cold_.Set(kBCC, v); }
  std::string MailMailerUsed() const { return cold_.Get(kMailerUsed); }
  void SetMailMailerUsed(std::string_view v) { cold_.Set(kMailerUsed, v); }
  std::string MailUnused1() const { return cold_.Get(kUnused1); }
  void SetMailUnused1(std::string_view v) { cold_.Set(kUnused1, v); }
  // What the message list looks for in a body, found whenever the body is read or set, so
  // that a list of every mail reads no body.
  enum BodyMark : uint8_t { kBodyBounce = 1, kBodyDeleted = 2, kBodyPingFailure = 4, kBodyPingSuccess = 8 };
  bool MailBodyHas(BodyMark mark) const { return (bodyMarks_ & mark) != 0; }
  // The characters of the body that fold to ASCII letters (AsciiFoldMarks of
  // base/case_fold.h, found with the marks above), for the Find bar.
  uint8_t MailBodyFoldMarks() const { return bodyFolds_; }

  // One Mails.dat record (40 fields). False (the bytes then incomplete) when a body kept in
  // the store file can no longer be read from it.
  [[nodiscard]] bool WriteProperties(StoreWriter& w) const;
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

 private:
  enum ColdText : std::size_t {
    kReturnPath,
    kReplyTo,
    kTo,
    kDeliveredTo,
    kBody,
    kReceiptName,
    kSignedBy,
    kEncryptedBy,
    kReplyToID,
    kUnused2,
    kCC,
    kBCC,
    kMailerUsed,
    kUnused1,
    kName,
    kMessageID,
    kColdTexts
  };
  void MarkBody(std::string_view body);
  // The packed texts, each change counted.
  class ColdTexts {
   public:
    ColdTexts() = default;
    ColdTexts(const ColdTexts&) = default;
    ColdTexts& operator=(const ColdTexts& other) {
      if (this != &other) {
        texts_ = other.texts_;
        CountEdit<MailEdits>();
      }
      return *this;
    }
    std::string_view View(std::size_t i) const { return texts_.View(i); }
    std::string Get(std::size_t i) const { return texts_.Get(i); }
    bool Empty() const { return texts_.Empty(); }
    void Set(std::size_t i, std::string_view v) {
      if (texts_.View(i) == v) return;
      texts_.Set(i, v);
      CountEdit<MailEdits>();
    }
    template <class Texts>
    void Assign(const Texts& all) {
      texts_.Assign(all);
      CountEdit<MailEdits>();
    }

   private:
    PackedTexts<kColdTexts> texts_;
  };
  ColdTexts cold_;
  // A body still in the store file: where it is (bodySource_ unset: the body is in cold_).
  std::shared_ptr<const StoreSource> bodySource_;
  uint64_t bodyAt_ = 0;
  uint32_t bodySize_ = 0;
  uint8_t bodyMarks_ = 0;
  uint8_t bodyFolds_ = 0;
};

// The words in a body that mark a delivery failure report.
bool IsBounceBody(std::string_view body);

class clsMails {
 public:
  static constexpr int16_t kVersion = 11;
  KeyedList<clsMail> mItems;
  int16_t ReadOK = 0;
  LoadLosses Losses;  // records the last read left out
  // Told of every mail added and removed (the message list follows them).
  CollectionEvents<clsMail> events;

  // Files the mail under MailFile (false when taken): an empty folder becomes the
  // mailbox, the subject is cut, the record is filled from its file (not while the store
  // loads), and the listeners are told.
  bool Add(std::shared_ptr<clsMail> mail);
  // The same for a record just filled from the message its file was written from: the
  // file is not read again.
  bool AddFilled(std::shared_ptr<clsMail> mail);
  std::shared_ptr<clsMail> Item(int32_t index) const { return mItems.Item(index); }
  // deletePictures 1: the mail is deleted for good, with its message file and pictures,
  // which go at the next whole save (DeleteDataFileAfterSave).
  // deletePictures 0: the viewer holds the mail; it leaves the collection and the list,
  // and its message file stays until the viewer writes it back.
  void Remove(const std::string& mailFile, int16_t deletePictures);
  int32_t FindIndex(const std::string& mailFile) const { return mItems.IndexOf(mailFile); }
  int32_t count() const { return mItems.count(); }
  void Clear() { mItems.Clear(); }
  [[nodiscard]] bool WriteProperties();
  void ReadProperties();
  // Takes the records another collection read (ReadProperties, on any thread, while this one
  // was left alone) as if this one had read them; the listeners are not told of them (a load
  // lists no row before the tree is filled).
  void TakeRead(clsMails&& read);
  // False when a record could not be written whole (the file must then not replace the last one).
  [[nodiscard]] bool Encode(StoreWriter& w);
  void Decode(StoreReader& r);

 private:
  int16_t version_ = 0;
  int16_t loading_ = 0;
};

}  // namespace vt
