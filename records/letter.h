// Own letters (drafts, templates, queued and sent letters), their receipts, the store file
// Letters.dat, and the letter's message file Letter<key>.xml.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/atomic_write.h"
#include "base/interned_text.h"
#include "base/oledate.h"
#include "base/tallied.h"
#include "records/collection_events.h"
#include "records/store_file.h"

namespace vt {

class MailMessage;

class clsReceipt {
 public:
  std::string ReceiptName;
  std::string ReceiptEmail;
  OleDate ReceiptDate = 0;
  int16_t ReceiptStatus = 0;  // 0 requested, 1 read, -1 deleted unread, -2 another reply
  std::string ReceiptID;      // never stored
  std::string ReceiptText;
  std::string ReceiptMailer;
  void WriteProperties(StoreWriter& w) const;
};

// Receipts block: block version 3, count, then each receipt.
// Its entries are const: a letter's list changes only through its own members.
class clsReceipts : public NestedList<const clsReceipt> {
 public:
  static constexpr int16_t kBlockVersion = 3;
  void WriteProperties(StoreWriter& w) const;
  // Appends the receipts of one block; a count of 0 or less reads none, a larger one is read
  // as far as the file holds it.
  void ReadProperties(StoreReader& r);
};

// The values of LetterStatus, as Letters.dat stores them.
enum LetterStatusValue : int16_t {
  kLetterQueued = -1,     // waiting for the hand-off to the transfer program
  kLetterDraft = 0,       // a draft or a template
  kLetterHandedOver = 1,  // in the transfer program's outgoing file
  kLetterSent = 2,        // the transfer program took it; LetterResult says how it went
};

// The counter of edits of letters: the save writes Letters.dat only when it moved (or the
// list changed) since the file was last written or read.
struct LetterEdits {};

// Every stored field counts its edits (LetterEdits); the fields the folder counts read
// count for them too (CountsTally).
// What a letter's message file is made of, taken from the record whole: the file can be
// written from it on another thread while the record goes on changing.
struct LetterFileParts {
  std::string file;  // LetterFile
  std::string to, cc, bcc, subject;
  std::string receiptTo;  // the sending mailbox's address when a receipt is asked for
  bool highPriority = false, encrypted = false, signedToo = false, zipped = false;
  std::vector<std::pair<std::string, std::string>> attachments;  // path, the name it goes out under
  std::string bodyText, bodyHTML, replyTo, inReplyTo, messageID;
};

class clsLetter : private FieldsCountedAs<LetterEdits> {
 public:
  // A new letter starts with a fresh LetterMessageID.
  clsLetter() : clsLetter(true) {}
  // withMessageID false leaves LetterMessageID empty (the store reader fills it).
  explicit clsLetter(bool withMessageID);

  Text LetterFile;                               // "Letter" & key & ".xml"; the key in gLetters
  Counted<int16_t> LetterStatus = kLetterDraft;  // a LetterStatusValue
  // Keys of a mailbox and a folder: few distinct ones, so each letter points at a shared copy.
  TalliedText<CountsTally, LetterEdits> LetterAccount;
  TalliedText<CountsTally, LetterEdits> LetterFolder;
  Text LetterSubject;
  Text LetterTo;
  Text LetterCC;
  Text LetterBCC;
  Text LetterBodyText;
  Text LetterBodyHTML;
  Field<int16_t> LetterZipped = 0;
  Counted<int16_t> LetterPriority = 0;
  Field<int16_t> LetterReceipt = 0;
  Field<int16_t> LetterEncrypted = 0;
  Field<int16_t> LetterSigned = 0;
  Text LetterReplyTo;
  Field<OleDate> LetterDate = 0;
  Field<int16_t> LetterFlagged = 0;
  Field<int16_t> LetterReceiptsStatus = 0;
  Counted<int16_t> LetterTemplate = 0;
  Text LetterTimeString;
  TalliedList<clsFiles, LetterEdits> LetterAttachments;
  Text LetterInReplyTo;
  Text LetterMessageID;
  Text LetterLog;
  Field<int16_t> LetterResult = 0;  // 1 sent, -1 could not be sent, 0 none yet
  Field<OleDate> LetterDateSent = 0;
  TalliedList<clsReceipts, LetterEdits> LetterReceipts;

  // One Letters.dat record (28 items).
  void WriteProperties(StoreWriter& w) const;
  // Reads one record of a file of version v, with the rules for older versions.
  void ReadProperties(StoreReader& r, int16_t v);
  // Writes the letter's message file (data folder & LetterFile). False when it could not
  // be written; the earlier file then stays.
  [[nodiscard]] bool SaveFileXML() { return WriteFileXML(FileParts()); }
  // The parts of the message file; gives the letter its Message-ID first when it has none.
  LetterFileParts FileParts();
  // Writes the message file of those parts; touches no record, so it may run on any thread.
  // A stop of the gate answered before the file is in place leaves the earlier file (and no
  // partial one); false then.
  [[nodiscard]] static bool WriteFileXML(const LetterFileParts& parts, modTools::StopGate* gate = nullptr);
  // The first attachment whose file cannot be read (its path); "" when every one can. A
  // letter is queued only with all of them: the message file would leave that one and every
  // later one out.
  std::string MissingAttachment() const;
  // Deletes the attached files (only copies inside the data folder); the list stays.
  void DeleteAttachments() const;
  int16_t GetReceiptsStatus() const;
  std::string GetToText() const;
  std::string GetSortString() const;
};

class clsLetters {
 public:
  static constexpr int16_t kVersion = 14;
  KeyedList<clsLetter> mItems;
  int16_t ReadOK = 0;
  LoadLosses Losses;  // records the last read left out
  // Told of every letter added, removed or taken out (the message list follows them).
  CollectionEvents<clsLetter> events;

  // Cuts a long subject, files the letter under LetterFile (false when it is taken) and
  // tells the listeners.
  bool Add(std::shared_ptr<clsLetter> letter);
  std::shared_ptr<clsLetter> Item(int32_t index) const { return mItems.Item(index); }
  // Removes the letter, its row and its message file; with attachments 1 (deleted for good)
  // also the attached files, and its files go at the next whole save (DeleteDataFileAfterSave).
  void Remove(const std::string& letterFile, int16_t attachments);
  // Takes the letter out of the collection and the list while its window holds it; its
  // message file stays until the window writes it back. The letter, nullptr when absent.
  std::shared_ptr<clsLetter> TakeOut(const std::string& letterFile);
  int32_t FindIndex(const std::string& letterFile) const { return mItems.IndexOf(letterFile); }
  int32_t count() const { return mItems.count(); }
  void Clear() { mItems.Clear(); }
  [[nodiscard]] bool WriteProperties() const;
  void ReadProperties();
  void Encode(StoreWriter& w) const;
  void Decode(StoreReader& r);
  // When the answer to that received message was sent; "" when none was.
  std::string FindReplySentDate(const std::string& messageID) const;
};

}  // namespace vt
