/*
 * Keeps the letters, their receipts and the store Letters.dat, and derives the texts by which a
 * letter is shown and sorted. Each letter is filed under the name of its message file, which is
 * therefore its key and must be neither empty nor used twice. A load reads every version of the
 * record, brings older ones up to date and files them through Add. Mailboxes and contacts have to
 * be loaded before: the first decide whether a letter is kept, the second give old letters their
 * folder.
 */
#include "records/letter.h"

#include "base/dates.h"
#include "base/fields.h"
#include "base/globals.h"
#include "base/keys.h"
#include "base/text.h"
#include "records/globals.h"
#include "records/record_text.h"
#include "records/window_settings.h"

namespace vt {

// ---------------------------------------------------------------- receipts

void clsReceipt::WriteProperties(StoreWriter& w) const {
  // The order is the one clsReceipts::ReadProperties expects. Text and mailer stand last because
  // older blocks end before them.
  w.IStr(ReceiptName);
  w.IStr(ReceiptEmail);
  w.Date(ReceiptDate);
  w.Integer(ReceiptStatus);
  w.IStr(ReceiptText);
  w.IStr(ReceiptMailer);
}

void clsReceipts::WriteProperties(StoreWriter& w) const {
  w.Integer(kBlockVersion);
  w.Long(count());
  for (const auto& r : All()) r->WriteProperties(w);
}

void clsReceipts::ReadProperties(StoreReader& r) {
  auto head = ReadBlockHead(r);
  if (!head) return;
  // The block carries a version of its own, apart from the one of the letter store around it.
  const int16_t version = head->version;
  // Bounded by what the file holds (as the Files block and the group members are), so a
  // letter with a thousand receipts or more keeps them and the letters stored after it.
  ReadRecords(r, head->count, [&] {
    auto rc = std::make_shared<clsReceipt>();
    rc->ReceiptName = r.IStr();
    rc->ReceiptEmail = r.IStr();
    rc->ReceiptDate = r.Date();
    rc->ReceiptStatus = r.Integer();
    if (version >= 2) rc->ReceiptText = r.IStr();
    if (version >= 3) rc->ReceiptMailer = r.IStr();
    if (!r.Failed()) Add(rc);
  });
}

// ---------------------------------------------------------------- letter record

clsLetter::clsLetter(bool withMessageID) {
  // The load passes false, as a stored letter brings its own ID; only records before version 3 get
  // a new one, in ReadProperties.
  if (withMessageID) LetterMessageID = modApplication::NewMessageID();
}

void clsLetter::WriteProperties(StoreWriter& w) const {
  w.LStr(LetterFile);
  w.LStr(LetterAccount);
  w.LStr(LetterFolder);
  w.Integer(LetterStatus);
  w.Date(LetterDate);
  w.LStr(LetterSubject);
  w.LStr(LetterTo);
  w.LStr(LetterCC);
  w.LStr(LetterBCC);
  w.LStr(LetterBodyText);
  w.LStr(LetterBodyHTML);
  w.LStr(LetterMessageID);
  w.Integer(LetterPriority);
  w.Integer(LetterReceipt);
  w.Integer(LetterEncrypted);
  w.Integer(LetterSigned);
  w.Integer(LetterZipped);
  w.LStr(LetterReplyTo);
  w.Integer(LetterFlagged);
  w.Integer(LetterTemplate);
  w.LStr(LetterTimeString);
  w.Integer(LetterReceiptsStatus);
  w.LStr(LetterInReplyTo);
  w.LStr(LetterLog);
  w.Integer(LetterResult);
  w.Date(LetterDateSent);
  LetterAttachments.WriteProperties(w);
  LetterReceipts.WriteProperties(w);
}

// Reads in the order of WriteProperties, taking from the file only what its version holds. A field
// that a later version added is skipped without reading, or the rest of the record would be out of
// step.
void clsLetter::ReadProperties(StoreReader& r, int16_t v) {
  LetterFile = r.LStr();
  LetterAccount = r.LStr();
  if (v >= 4) LetterFolder = r.LStr();
  LetterStatus = r.Integer();
  LetterDate = r.Date();
  LetterSubject = r.LStr();
  LetterTo = r.LStr();
  LetterCC = r.LStr();
  LetterBCC = r.LStr();
  LetterBodyText = r.LStr();
  LetterBodyHTML = r.LStr();
  if (v >= 3)
    LetterMessageID = r.LStr();
  else if (LetterMessageID.empty())
    LetterMessageID = modApplication::NewMessageID();  // as for a new record
  LetterPriority = r.Integer();
  LetterReceipt = r.Integer();
  LetterEncrypted = r.Integer();
  LetterSigned = r.Integer();
  if (v >= 2) LetterZipped = r.Integer();
  LetterReplyTo = r.LStr();
  // Either way something is read here, since both layouts have a field in this place.
  if (v >= 8) {
    LetterFlagged = r.Integer();
  } else {
    r.Long();  // an older field in this place, dropped
    LetterFlagged = 0;
  }
  if (v >= 7) LetterTemplate = r.Integer();
  LetterTimeString = r.LStr();
  LetterReceiptsStatus = r.Integer();
  LetterInReplyTo = r.LStr();
  if (v >= 9) {
    LetterLog = r.LStr();
    LetterResult = r.Integer();
  }
  if (v >= 11) LetterDateSent = r.Date();
  LetterAttachments.ReadProperties(r);
  PlaceAttachmentsHere(LetterAttachments);  // a data folder copied or restored elsewhere
  if (v >= 14) LetterReceipts.ReadProperties(r);
  // A record that broke off must not reach the upgrades, which work on the fields read above. The
  // first of them replaces even the folder that versions 4 and 5 stored, using the recipient's
  // contact or else the mailbox key.
  if (r.Failed()) return;

  // Upgrades of older files, in this order.
  if (v < 6) LetterFolder = gContacts.FindContactFolder(LetterTo, LetterAccount);
  // An old draft gets its time text from the template flag: "A" when LetterTemplate is 1, "Z"
  // otherwise.
  if (v < 13 && LetterStatus == kLetterDraft) LetterTimeString = LetterTemplate == 1 ? "A" : "Z";
  // FindReplySentDate accepts only letters with result 1, so without this the replies sent in
  // older versions would not be found.
  if (v < 10 && LetterStatus == kLetterSent) LetterResult = 1;
  // Version 11 does store a sent date, which is read above and then replaced here.
  if (v < 12) LetterDateSent = LetterDate;
}

// Only the files go; the list of attachments still names them afterwards.
void clsLetter::DeleteAttachments() const {
  for (const auto& f : LetterAttachments.All()) DeleteOwnFile(f->filePath);
}

// One status for the whole letter, the worst first: receipts of 1, 0 and -2 give -1, 1 and 0 give
// 0, and 1 and 1 give 1. A letter without receipts gives 0, the same as one still waiting. The
// stored LetterReceiptsStatus is neither read nor set.
int16_t clsLetter::GetReceiptsStatus() const {
  if (LetterReceipts.count() == 0) return 0;
  bool failed = false, waiting = false, read = false;
  for (const auto& r : LetterReceipts.All()) {
    if (r->ReceiptStatus == -1 || r->ReceiptStatus == -2) failed = true;
    if (r->ReceiptStatus == 0) waiting = true;
    if (r->ReceiptStatus == 1) read = true;
  }
  if (failed) return -1;
  if (waiting) return 0;
  if (read) return 1;
  return 0;
}

std::string clsLetter::GetToText() const {
  std::string text = LetterTo;
  // Both separators become a comma, so one split handles "A; B" and "A, B" alike.
  for (char& c : text)
    if (c == ';') c = ',';
  text = TrimSpaces(text);
  std::string out;
  int32_t n = modTools::FieldCount(text, ",");
  for (int32_t i = 1; i <= n; ++i) {
    std::string piece = TrimSpaces(modTools::GetField(text, i, ","));
    std::string name = piece;
    // Only contacts of the letter's own mailbox count; an address without one is shown as it was
    // typed.
    int32_t idx = gContacts.FindEmailIndexForAccount(piece, LetterAccount);
    if (idx != -1) {
      auto c = gContacts.Item(idx);
      if (c) name = c->ContactLabel();
    }
    if (!out.empty()) out += ", ";
    out += name;
  }
  return out;
}

std::string clsLetter::GetSortString() const {
  std::string out;
  WriteSortString(*this, out);
  return out;
}

// The mark ahead of the other values is '0' for a plain draft, '1' for a draft that is a template
// and '2' for all other letters. The flag after it means priority 1 when sorting by column 1, and
// attachments otherwise. The recipients' text is made only for column 4, as it needs a contact
// look-up for each address.
void WriteSortString(const clsLetter& letter, std::string& out) {
  const int16_t column = windowSettings().InboxSortColumn();
  const int16_t dated = letter.LetterStatus != kLetterDraft ? 1 : 0;
  SortText(out, column, letter.LetterStatus != kLetterDraft ? '2' : (letter.LetterTemplate == 1 ? '1' : '0'),
           column == 1 ? letter.LetterPriority == 1 : letter.LetterAttachments.count() > 0,
           modApplication::GetSortDate(letter.LetterDate, dated, dated), letter.LetterSubject,
           column == 4 ? letter.GetToText() : std::string());
}

// ---------------------------------------------------------------- collection

bool clsLetters::Add(std::shared_ptr<clsLetter> letter) {
  // Tested before the subject is cut, so a letter that is turned away keeps its subject unchanged.
  if (!letter || mItems.Exists(letter->LetterFile)) return false;
  letter->LetterSubject = CutSubject(letter->LetterSubject);
  if (!mItems.Add(letter, letter->LetterFile)) return false;
  events.NotifyAdded(*letter);
  return true;
}

// Listeners are told while the letter is still in the list and its files are untouched. Attachment
// files are deleted only when attachments is 1; with other values just the letter's own file goes.
// The pointer held here keeps the record alive to the end, even if letterFile refers to its name.
void clsLetters::Remove(const std::string& letterFile, int16_t attachments) {
  auto letter = mItems.Item(letterFile);
  if (!letter) return;
  events.NotifyRemoving(*letter);
  if (attachments == 1) {
    DeleteDataFileAfterSave(letter->LetterFile);
    for (const auto& f : letter->LetterAttachments.All()) DeleteOwnFileAfterSave(f->filePath);
  } else {
    DeleteDataFile(letter->LetterFile);
  }
  mItems.Remove(letterFile);
}

// Like Remove, but no file is deleted: the caller gets the record and its files stay on disk.
std::shared_ptr<clsLetter> clsLetters::TakeOut(const std::string& letterFile) {
  auto letter = mItems.Item(letterFile);
  if (!letter) return nullptr;
  events.NotifyRemoving(*letter);
  mItems.Remove(letterFile);
  return letter;
}

void clsLetters::Encode(StoreWriter& w) const {
  w.Integer(kVersion);
  w.Long(count());
  mItems.ForEach([&](const std::shared_ptr<clsLetter>& l) { l->WriteProperties(w); });
}

bool clsLetters::WriteProperties() const { return WriteStore(*this, gDataPath + "Letters.dat"); }

void clsLetters::Decode(StoreReader& r) {
  auto head = ReadStoreHead(*this, r);
  if (!head) return;
  mItems.Reserve(RecordsToReserve(r, head->count));
  ReadRecords(r, head->count, [&] {
    auto letter = std::make_shared<clsLetter>(false);
    letter->ReadProperties(r, head->version);
    if (r.Failed()) return;
    // Records without a file name or a known mailbox are counted in Losses and leave ReadOK alone,
    // whereas a repeated file name sets it to 0.
    if (letter->LetterFile.empty()) return Losses.Other();
    if (gAccounts.FindIndex(letter->LetterAccount) == -1) return Losses.Mailbox();
    // A second record of a file already read is left out; the others still load.
    if (!Add(letter)) ReadOK = 0;
  });
  if (r.Failed()) ReadOK = 0;
  CheckStoreEnd(*this, r);
}

void clsLetters::ReadProperties() { ReadStore(*this, gDataPath + "Letters.dat"); }

std::string clsLetters::FindReplySentDate(const std::string& messageID) const {
  auto all = mItems.All();
  // Walked from the end, so the reply filed last wins, whatever its date; one whose result is not
  // 1 is passed over for an earlier one.
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    const auto& l = *it;
    if (l->LetterInReplyTo == messageID && l->LetterResult == 1) {
      return LowerText(modApplication::GetDateText(l->LetterDateSent)) + " at " +
             modApplication::GetTimeText(l->LetterDateSent, 0);
    }
  }
  return "";
}

}  // namespace vt
