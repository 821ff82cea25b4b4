/*
 * Pins the byte layout of the letter store and the behaviour of its collection, gLetters. For
 * reading, OldFile and WriteOld build files of a chosen version in memory and Load passes them to
 * Decode; the tests then check the loaded items and the ReadOK flag. For writing, a saved
 * Letters.dat is read back value by value with a bare StoreReader, so an error made alike in the
 * store's own reader and writer would still show. The remaining tests cover adding, removing and
 * taking out letters, their rows in the main window's list, and the texts derived for sorting,
 * recipients, receipts and replies.
 */
#include <gtest/gtest.h>

#include "base/dates.h"
#include "tests/message_stores/fixture.h"

namespace vt::test {
namespace {

// The two dates differ in every component, so a date taken from the wrong field shows up. kDate
// goes into the letter's own date and kSent into the date sent; kDate is the earlier one, which
// the sort test relies on.
const OleDate kDate = MakeDate(2004, 3, 5, 7, 8, 9);
const OleDate kSent = MakeDate(2005, 6, 7, 8, 9, 10);

// Holds just the fields the tests vary; WriteOld hard-codes the rest. The defaults name a mailbox
// and folder that loading accepts. The time string "T" differs from the "A" and "Z" that loading
// puts in for drafts of older versions, so a kept value can be told from a replaced one.
struct OldLetter {
  std::string file = "Letter1.xml", account = "A1", folder = "F1", to = "bob@x.org";
  int16_t status = 0, templ = 0;
  std::string timeString = "T";
  int16_t result = 0;
};

// One record as a file of version v holds it (the table of the store, written here
// independently of the reader).
void WriteOld(StoreWriter& w, int16_t v, const OldLetter& l) {
  w.LStr(l.file);
  w.LStr(l.account);
  // The order of the writes is the file format: records carry no field names or lengths to
  // resynchronise on, so a field written under the wrong version condition shifts everything after
  // it.
  if (v >= 4) w.LStr(l.folder);
  w.Integer(l.status);
  w.Date(kDate);
  w.LStr("Subject");
  w.LStr(l.to);
  w.LStr("cc");
  w.LStr("bcc");
  w.LStr("body");
  w.LStr("<html>");
  if (v >= 3) w.LStr("<id@x>");
  w.Integer(1);              // priority
  w.Integer(1);              // receipt
  w.Integer(0);              // encrypted
  w.Integer(1);              // signed
  if (v >= 2) w.Integer(1);  // zipped
  w.LStr("reply@x.org");
  // The older field is four bytes wide and the flag two, so the reader must skip by version. None
  // of the four bytes is zero, so a reader that took part of them for the flag would not get the
  // expected 0.
  if (v >= 8)
    w.Integer(1);  // flagged
  else
    w.Long(0x01010101);  // the older field in the flag's place
  if (v >= 7) w.Integer(l.templ);
  w.LStr(l.timeString);
  w.Integer(3);  // receipts status
  w.LStr("<answered@x>");
  if (v >= 9) {
    w.LStr("log");
    w.Integer(l.result);
  }
  if (v >= 11) w.Date(kSent);
  // A block starts with its own version number and a count, independent of the version of the
  // file. Strings inside blocks use IStr, while those of the record itself use LStr.
  w.Integer(1);  // Files block
  w.Long(1);
  w.IStr("/a/b.pdf");
  w.IStr("b.pdf");
  // An empty Receipts block: block version 3, count 0. Older files end the record after the
  // attachments, and their letters load with no receipts.
  if (v >= 14) {
    w.Integer(3);
    w.Long(0);
  }
}

// The header is a two-byte version followed by a four-byte count, then the records back to back.
// Other tests rely on these offsets and on the size of a one-letter file.
std::string OldFile(int16_t v, const std::vector<OldLetter>& letters) {
  StoreWriter w;
  w.Integer(v);
  w.Long(static_cast<int32_t>(letters.size()));
  for (const auto& l : letters) WriteOld(w, v, l);
  return w.Data();
}

// Decodes from memory, so no Letters.dat is needed. It does not empty the store itself; tests that
// load the same file names repeatedly call Clear first, since a repeated name is refused as a
// duplicate.
void Load(const std::string& bytes) {
  StoreReader r(bytes);
  gLetters.Decode(r);
}

using LettersTest = MessageStoreTest;

TEST_F(LettersTest, Version2FileGetsTheDefaultsOfEveryLaterField) {
  AddContact("C1", "A1", "Bob", "bob@x.org", "F2");
  OldLetter draft;
  // The file name must differ from the draft's because it is the key of the collection. Status 2
  // selects the rules for sent letters, and the address matches no contact.
  OldLetter sent{.file = "Letter2.xml", .to = "nobody@x.org", .status = 2};
  Load(OldFile(2, {draft, sent}));
  ASSERT_EQ(gLetters.count(), 2);
  EXPECT_EQ(gLetters.ReadOK, 1);
  auto d = gLetters.Item(1), s = gLetters.Item(2);
  EXPECT_EQ(d->LetterFolder, "F2");  // the folder of the To address's contact
  EXPECT_EQ(s->LetterFolder, "A1");  // no contact: the mailbox
  // rfind with position 0 can match just at the start, so this tests the prefix. Version 2 files
  // store no message ID; one is made up on loading, and the next check requires it to differ
  // between letters.
  EXPECT_EQ(d->LetterMessageID.rfind("<Veltrane-", 0), 0u);
  EXPECT_NE(d->LetterMessageID, s->LetterMessageID);
  EXPECT_EQ(d->LetterZipped, 1);
  EXPECT_EQ(d->LetterFlagged, 0);  // the 4 bytes in its place were skipped
  EXPECT_EQ(d->LetterTemplate, 0);
  EXPECT_EQ(d->LetterReplyTo, "reply@x.org");
  // The file holds "T" for both letters. Only the draft's is replaced on loading.
  EXPECT_EQ(d->LetterTimeString, "Z");
  EXPECT_EQ(s->LetterTimeString, "T");
  EXPECT_EQ(d->LetterResult, 0);
  EXPECT_EQ(s->LetterResult, 1);
  EXPECT_EQ(d->LetterDateSent, kDate);
  EXPECT_EQ(d->LetterReceiptsStatus, 3);
  EXPECT_EQ(d->LetterInReplyTo, "<answered@x>");
  EXPECT_EQ(d->LetterAttachments.count(), 1);
  EXPECT_EQ(d->LetterReceipts.count(), 0);
}

TEST_F(LettersTest, VersionRulesTable) {
  struct Case {
    int16_t v;
    int16_t templ;
    const char* timeString;  // of a draft
    int16_t resultOfSent;
    OleDate dateSent;
  };
  // Each row sits at a version where a rule changes. With version 9, for instance, the file stores
  // result 5 but the sent letter must come out with 1, while version 10 keeps the 5. The time
  // string of a draft becomes "A" for a template and "Z" otherwise up to version 12.
  const Case cases[] = {
      {7, 1, "A", 1, kDate},   // template flag read from 7; result set for sent files below 10
      {9, 0, "Z", 1, kDate},   // result read from 9 on, still set for sent files below 10
      {10, 0, "Z", 5, kDate},  // result kept from 10
      {11, 0, "Z", 5, kDate},  // stored date sent replaced below 12
      {12, 0, "Z", 5, kSent},  // kept from 12
      {13, 0, "T", 5, kSent},  // time string kept from 13
      {20, 0, "T", 5, kSent},  // a newer version reads as the current one
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.v);
    gLetters.Clear();
    OldLetter draft{.templ = c.templ};
    OldLetter sent{.file = "Letter2.xml", .status = 2, .result = 5};
    Load(OldFile(c.v, {draft, sent}));
    ASSERT_EQ(gLetters.count(), 2);
    EXPECT_EQ(gLetters.Item(1)->LetterTemplate, c.templ);
    EXPECT_EQ(gLetters.Item(1)->LetterTimeString, c.timeString);
    EXPECT_EQ(gLetters.Item(2)->LetterResult, c.resultOfSent);
    EXPECT_EQ(gLetters.Item(2)->LetterDateSent, c.dateSent);
    // Folder and message ID are stored from versions 4 and 3 on, so for every row here the stored
    // values must come through instead of the defaults.
    EXPECT_EQ(gLetters.Item(1)->LetterFolder, "F1");
    EXPECT_EQ(gLetters.Item(1)->LetterMessageID, "<id@x>");
  }
}

// Fills the fields with recognisable values, saves, and reads the raw values back in file order.
// Adding or moving a stored field means changing this list together with the version rules tested
// above.
TEST_F(LettersTest, SavedFileHasVersion14AndTheLayoutFieldByField) {
  auto l = std::make_shared<clsLetter>();
  l->LetterFile = "Letter9.xml";
  l->LetterAccount = "A1";
  l->LetterFolder = "F1";
  l->LetterStatus = kLetterQueued;
  l->LetterDate = kDate;
  l->LetterSubject = "Subj";
  l->LetterTo = "to";
  l->LetterCC = "cc";
  l->LetterBCC = "bcc";
  l->LetterBodyText = "text";
  l->LetterBodyHTML = "html";
  l->LetterMessageID = "<m>";
  l->LetterPriority = 1;
  l->LetterReceipt = 1;
  l->LetterEncrypted = 1;
  l->LetterSigned = 1;
  l->LetterZipped = 1;
  l->LetterReplyTo = "rt";
  l->LetterFlagged = 1;
  l->LetterTemplate = 1;
  l->LetterTimeString = "ts";
  l->LetterReceiptsStatus = 7;
  l->LetterInReplyTo = "irt";
  l->LetterLog = "log";
  l->LetterResult = -1;
  l->LetterDateSent = kSent;
  auto f = std::make_shared<clsFile>();
  f->filePath = "/p";
  f->filename = "n";
  l->LetterAttachments.Add(f);
  auto rc = std::make_shared<clsReceipt>();
  rc->ReceiptName = "Bob";
  rc->ReceiptEmail = "bob@x";
  rc->ReceiptDate = kSent;
  rc->ReceiptStatus = -2;
  // The reads below go from the receipt's status straight to its text, so an ID written to the
  // file would break them.
  rc->ReceiptID = "never stored";
  rc->ReceiptText = "read it";
  rc->ReceiptMailer = "m";
  l->LetterReceipts.Add(rc);
  ASSERT_TRUE(gLetters.Add(l));
  ASSERT_TRUE(gLetters.WriteProperties());

  StoreReader r;
  ASSERT_TRUE(r.Open(gDataPath + "Letters.dat"));
  EXPECT_EQ(r.Integer(), 14);
  EXPECT_EQ(r.Long(), 1);
  EXPECT_EQ(r.LStr(), "Letter9.xml");
  EXPECT_EQ(r.LStr(), "A1");
  EXPECT_EQ(r.LStr(), "F1");
  // The stored number behind kLetterQueued. It is part of the file format, so renumbering the
  // constant would change the meaning of existing files.
  EXPECT_EQ(r.Integer(), -1);
  EXPECT_EQ(r.Date(), kDate);
  for (const char* s : {"Subj", "to", "cc", "bcc", "text", "html", "<m>"}) EXPECT_EQ(r.LStr(), s);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(r.Integer(), 1);  // priority, receipt, encrypted, signed, zipped
  EXPECT_EQ(r.LStr(), "rt");
  EXPECT_EQ(r.Integer(), 1);  // flagged
  EXPECT_EQ(r.Integer(), 1);  // template
  EXPECT_EQ(r.LStr(), "ts");
  EXPECT_EQ(r.Integer(), 7);
  EXPECT_EQ(r.LStr(), "irt");
  EXPECT_EQ(r.LStr(), "log");
  EXPECT_EQ(r.Integer(), -1);
  EXPECT_EQ(r.Date(), kSent);
  EXPECT_EQ(r.Integer(), 1);  // Files block
  EXPECT_EQ(r.Long(), 1);
  EXPECT_EQ(r.IStr(), "/p");
  EXPECT_EQ(r.IStr(), "n");
  EXPECT_EQ(r.Integer(), 3);  // Receipts block
  EXPECT_EQ(r.Long(), 1);
  EXPECT_EQ(r.IStr(), "Bob");
  EXPECT_EQ(r.IStr(), "bob@x");
  EXPECT_EQ(r.Date(), kSent);
  EXPECT_EQ(r.Integer(), -2);
  EXPECT_EQ(r.IStr(), "read it");
  EXPECT_EQ(r.IStr(), "m");
  EXPECT_FALSE(r.Failed());
  // Together with Failed this proves the length: nothing was missing and no extra bytes follow the
  // last receipt.
  EXPECT_TRUE(r.AtEnd());
}

// The block's own version decides which fields a receipt has: the text from 2 on, the mailer from
// 3 on. The trailing 42 comes back right only if the reader consumed exactly the bytes of its
// version.
TEST_F(LettersTest, ReceiptsBlockVersions) {
  for (int16_t bv : {1, 2, 3}) {
    SCOPED_TRACE(bv);
    StoreWriter w;
    w.Integer(bv);
    w.Long(1);
    w.IStr("n");
    w.IStr("e");
    w.Date(kDate);
    w.Integer(1);
    if (bv >= 2) w.IStr("text");
    if (bv >= 3) w.IStr("mailer");
    w.Integer(42);  // what follows the block
    StoreReader r(w.Data());
    clsReceipts list;
    list.ReadProperties(r);
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list.Item(1)->ReceiptText, bv >= 2 ? "text" : "");
    EXPECT_EQ(list.Item(1)->ReceiptMailer, bv >= 3 ? "mailer" : "");
    EXPECT_EQ(r.Integer(), 42);
  }
}

// A letter to a large group with receipts asked: its receipts and every letter stored after
// it survive a save and a fresh read.
TEST_F(LettersTest, ThousandsOfReceiptsAndTheLettersAfterThemAreReadBack) {
  for (const char* name : {"Letter1.xml", "Letter2.xml", "Letter3.xml"}) {
    auto l = std::make_shared<clsLetter>();
    l->LetterFile = name;
    l->LetterAccount = "A1";
    l->LetterFolder = "F1";
    l->LetterStatus = kLetterSent;
    ASSERT_TRUE(gLetters.Add(l));
  }
  // Items count from 1, so this is the middle letter. Letter3.xml can be found only if all 1200
  // receipts before it are read through.
  auto big = gLetters.Item(2);
  for (int i = 0; i < 1200; ++i) {
    auto rc = std::make_shared<clsReceipt>();
    rc->ReceiptName = "Member " + std::to_string(i);
    rc->ReceiptEmail = "m" + std::to_string(i) + "@x.org";
    rc->ReceiptStatus = static_cast<int16_t>(i % 2);
    big->LetterReceipts.Add(rc);
  }
  ASSERT_TRUE(gLetters.WriteProperties());

  // Emptying the store first ensures that what is counted below came from the file.
  gLetters.Clear();
  gLetters.ReadProperties();
  EXPECT_EQ(gLetters.ReadOK, 1);
  ASSERT_EQ(gLetters.count(), 3);
  EXPECT_EQ(gLetters.Item(3)->LetterFile, "Letter3.xml");
  ASSERT_EQ(gLetters.Item(2)->LetterReceipts.count(), 1200);
  // Receipt numbers start at 0 and items at 1, so the last item, 1200, is member 1199.
  EXPECT_EQ(gLetters.Item(2)->LetterReceipts.Item(1200)->ReceiptEmail, "m1199@x.org");
  EXPECT_EQ(gLetters.Item(1)->LetterReceipts.count(), 0);

  // A receipts count larger than the file holds keeps the receipts before the end and
  // reports the short read.
  StoreWriter w;
  w.Integer(3);
  w.Long(5000);
  for (int i = 0; i < 2; ++i) {
    w.IStr("n");
    w.IStr("e");
    w.Date(kDate);
    w.Integer(1);
    w.IStr("");
    w.IStr("");
  }
  StoreReader r(w.Data());
  clsReceipts list;
  list.ReadProperties(r);
  EXPECT_EQ(list.count(), 2);
  EXPECT_TRUE(r.Failed());
}

TEST_F(LettersTest, RecordsWithoutFileOrMailboxAreNotLoadedAndDuplicatesDoNotStopTheRest) {
  // Refused records must still be read to their end, or the next one would start at the wrong
  // byte. Of the five, the first has no file name, the second an unknown mailbox and the fourth
  // repeats L3, which leaves L3 and L4 at positions 1 and 2.
  Load(OldFile(14, {OldLetter{.file = ""}, OldLetter{.file = "L2", .account = "gone"}, OldLetter{.file = "L3"},
                    OldLetter{.file = "L3"}, OldLetter{.file = "L4"}}));
  ASSERT_EQ(gLetters.count(), 2);
  EXPECT_EQ(gLetters.Item(1)->LetterFile, "L3");
  EXPECT_EQ(gLetters.Item(2)->LetterFile, "L4");
  EXPECT_EQ(gLetters.ReadOK, 0);  // the duplicate is reported
}

TEST_F(LettersTest, CountsThatReadNothingAndAMissingFile) {
  // A zero or negative count is a valid empty store, not a failed read, hence ReadOK 1.
  for (int32_t n : {0, -1}) {
    StoreWriter w;
    w.Integer(14);
    w.Long(n);
    Load(w.Data());
    EXPECT_EQ(gLetters.count(), 0);
    EXPECT_EQ(gLetters.ReadOK, 1);
  }
  // A count larger than the file holds keeps the records before the end.
  std::string bytes = OldFile(14, {OldLetter{}});
  // The count starts at byte 2, after the version, lowest byte first: 0xA0 + 0x86 * 256 + 1 *
  // 65536 = 160 + 34304 + 65536 = 100000. Byte 5 is already 0.
  bytes[2] = static_cast<char>(0xA0), bytes[3] = static_cast<char>(0x86), bytes[4] = 1;  // 100000
  Load(bytes);
  EXPECT_EQ(gLetters.count(), 1);
  EXPECT_EQ(gLetters.ReadOK, 0);
  gLetters.Clear();
  // This test has saved no Letters.dat, and unlike a count of 0 that is reported with ReadOK 0.
  gLetters.ReadProperties();
  EXPECT_EQ(gLetters.count(), 0);
  EXPECT_EQ(gLetters.ReadOK, 0);
}

TEST_F(LettersTest, SubjectIsCutAt256Characters) {
  auto a = std::make_shared<clsLetter>(), b = std::make_shared<clsLetter>();
  a->LetterFile = "a";
  a->LetterSubject = std::string(255, 's');
  b->LetterFile = "b";
  b->LetterSubject = std::string(256, 's');
  ASSERT_TRUE(gLetters.Add(a));
  ASSERT_TRUE(gLetters.Add(b));
  EXPECT_EQ(a->LetterSubject, std::string(255, 's'));
  // 252 characters plus three dots make 255, the longest subject kept whole. Add shortens the
  // subject in the caller's own object, which is why b shows it.
  EXPECT_EQ(b->LetterSubject, std::string(252, 's') + "...");
  auto dup = std::make_shared<clsLetter>();
  dup->LetterFile = "a";
  EXPECT_FALSE(gLetters.Add(dup));
  EXPECT_EQ(gLetters.count(), 2);
}

TEST_F(LettersTest, ReceiptsSummary) {
  // Any negative status makes the summary -1, whatever the others are. It is 1 when there are
  // receipts and all have status 1. Everything else gives 0, including no receipts at all and the
  // unknown status 5.
  const std::vector<std::pair<std::vector<int16_t>, int16_t>> cases = {{{}, 0},       {{0, 1}, 0},      {{1, 1}, 1},
                                                                       {{1, -2}, -1}, {{-1, 0, 1}, -1}, {{5}, 0}};
  for (const auto& [statuses, expected] : cases) {
    clsLetter l;
    for (int16_t s : statuses) {
      auto r = std::make_shared<clsReceipt>();
      r->ReceiptStatus = s;
      l.LetterReceipts.Add(r);
    }
    EXPECT_EQ(l.GetReceiptsStatus(), expected) << statuses.size();
  }
}

TEST_F(LettersTest, ToTextShowsContactLabelsOfTheLettersMailbox) {
  AddContact("C1", "A1", "Bee", "b@x.org");
  AddContact("C2", "A2", "Other mailbox", "a@x.org");
  clsLetter l;
  l.LetterAccount = "A1";
  const std::pair<const char*, const char*> cases[] = {
      {"a@x.org; b@x.org", "a@x.org, Bee"},
      {" a@x.org,", "a@x.org, "},
      {"", ""},
      {"b@x.org", "Bee"},
  };
  for (const auto& [to, expected] : cases) {
    l.LetterTo = to;
    EXPECT_EQ(l.GetToText(), expected) << to;
  }
}

TEST_F(LettersTest, SortTexts) {
  clsLetter draft;
  draft.LetterSubject = "Hello";
  draft.LetterDate = kDate;
  MarkInboxColumn(4);  // Subject
  // The leading digit groups the letters: 0 for a draft, 1 for a template, 2 for a sent one. The
  // lowercased subject is padded to 64 characters (5 + 59) so that the date part lines up, and a
  // draft has 14 nines there even though its date is set.
  EXPECT_EQ(draft.GetSortString(), "0hello" + std::string(59, ' ') + std::string(14, '9'));
  draft.LetterTemplate = 1;
  EXPECT_EQ(draft.GetSortString().substr(0, 1), "1");

  clsLetter older, newer;
  older.LetterStatus = newer.LetterStatus = kLetterSent;
  older.LetterSubject = "Old";
  older.LetterDate = kDate;
  newer.LetterSubject = "New";
  newer.LetterDate = kSent;
  MarkInboxColumn(6);  // Date
  // The date is stored as the nines' complement of its digits, so newer letters sort first in
  // ascending order: 20040305070809 becomes 79959694929190. The newer letter starts with 7994
  // after the group digit and therefore compares lower.
  EXPECT_EQ(older.GetSortString(), "279959694929190old");
  EXPECT_LT(newer.GetSortString(), older.GetSortString());
  MarkInboxColumn(0);  // nothing marked: date
  EXPECT_EQ(older.GetSortString(), "279959694929190old");
  MarkInboxColumn(2);  // flag
  older.LetterPriority = 1;
  // The flag column adds one digit before the date, 0 for this priority letter.
  EXPECT_EQ(older.GetSortString(), "2079959694929190old");
  MarkInboxColumn(3);  // paperclip
  // The priority is still 1, but this column's digit depends on attachments; with none it is 1.
  EXPECT_EQ(older.GetSortString(), "2179959694929190old");
  MarkInboxColumn(5);  // address
  older.LetterTo = "Zed@X.org";
  EXPECT_EQ(older.GetSortString(), "2" + Fixed64("zed@x.org") + "79959694929190old");
}

TEST_F(LettersTest, ReplySentDateTakesTheLastSuccessfulAnswer) {
  OleDate today = Today();
  auto add = [&](const char* file, const char* irt, int16_t result, OleDate sent) {
    auto l = std::make_shared<clsLetter>();
    l->LetterFile = file;
    l->LetterInReplyTo = irt;
    l->LetterResult = result;
    l->LetterDateSent = sent;
    gLetters.Add(l);
  };
  add("1", "<m>", 1, MakeDate(2001, 1, 1, 9, 0, 0));
  // An OleDate counts days, so 13.0 / 24 is one o'clock in the afternoon. This answer wins over
  // the one from 2001, and the later one at 14:00 is passed over because its result is -1.
  add("2", "<m>", 1, today - 1 + 13.0 / 24);
  add("3", "<m>", -1, today - 1 + 14.0 / 24);
  add("4", "<other>", 1, today);
  EXPECT_EQ(gLetters.FindReplySentDate("<m>"), "yesterday at 01:00 PM");
  EXPECT_EQ(gLetters.FindReplySentDate("<none>"), "");
}

TEST_F(LettersTest, RemoveDeletesExactlyTheLettersOwnFiles) {
  WriteData("Letter1.xml");
  WriteData("Letter1.xml.bak");
  WriteData("Attachments/a.pdf");
  TempDir outside;
  std::string foreign = outside.path() + "/user.pdf";
  std::ofstream(foreign) << "x";
  auto l = std::make_shared<clsLetter>();
  l->LetterFile = "Letter1.xml";
  l->LetterAccount = "A1";
  l->LetterFolder = "A1";
  // The third path begins with the data folder's text but climbs out of it through "..", so
  // comparing prefixes is not enough to decide what belongs to the store.
  for (std::string p : {gDataPath + "Attachments/a.pdf", foreign, gDataPath + "Attachments/../../x"}) {
    auto f = std::make_shared<clsFile>();
    f->filePath = p;
    l->LetterAttachments.Add(f);
  }
  // The node and the menu tick must be set before Add, because that is when the row is made or
  // left out.
  Select("A1");
  frmMain().mnuToolsSentChecked = true;
  ASSERT_TRUE(gLetters.Add(l));
  ASSERT_EQ(frmMain().messageList.rows.count(), 1);
  gLetters.Remove("letter1.xml", 1);  // case counts: nothing
  EXPECT_EQ(gLetters.count(), 1);
  gLetters.Remove("Letter1.xml", 1);
  EXPECT_EQ(gLetters.count(), 0);
  EXPECT_EQ(frmMain().messageList.rows.count(), 0);
  // Its files go at the next whole save of the stores, which no longer name them.
  EXPECT_TRUE(DataExists("Letter1.xml"));
  EXPECT_TRUE(DataExists("Attachments/a.pdf"));
  DeleteFilesAfterSave();
  EXPECT_FALSE(DataExists("Letter1.xml"));
  // Only the exact file name goes; a neighbour that merely starts with it stays.
  EXPECT_TRUE(DataExists("Letter1.xml.bak"));
  EXPECT_FALSE(DataExists("Attachments/a.pdf"));
  EXPECT_TRUE(std::filesystem::exists(foreign));  // never outside the data folder
  EXPECT_EQ(l->LetterAttachments.count(), 3);
}

TEST_F(LettersTest, TakeOutKeepsTheMessageFile) {
  WriteData("Letter1.xml");
  auto l = std::make_shared<clsLetter>();
  l->LetterFile = "Letter1.xml";
  gLetters.Add(l);
  // Compares pointers: the caller gets back the very object that was added, still usable after it
  // has left the store.
  EXPECT_EQ(gLetters.TakeOut("Letter1.xml"), l);
  EXPECT_EQ(gLetters.count(), 0);
  EXPECT_TRUE(DataExists("Letter1.xml"));
}

TEST_F(LettersTest, RowsFollowTheSelectedNode) {
  auto make = [](const char* file, const char* folder, int16_t status, const char* subject = "s") {
    auto l = std::make_shared<clsLetter>();
    l->LetterFile = file;
    l->LetterAccount = "A1";
    l->LetterFolder = folder;
    l->LetterStatus = status;
    l->LetterSubject = subject;
    return l;
  };
  Select("F1");
  frmMain().mnuToolsSentChecked = true;
  gLetters.Add(make("in-F1", "F1", 2));
  gLetters.Add(make("in-F2", "F2", 2));  // letters never follow subfolders
  // Lies in the selected folder as well, yet a letter with this status and subject gets no row.
  gLetters.Add(make("system", "F1", -1, "#Veltrane Chat#"));
  gLetters.Add(make("root", "A1", 2));
  ASSERT_EQ(frmMain().messageList.rows.count(), 1);
  EXPECT_EQ(frmMain().messageList.rows.Item(1)->Key, "in-F1");
  EXPECT_EQ(frmMain().messageList.rows.Item(1)->Tag, "Letter");
  // Clearing the tick keeps later letters out of the list but does not take away the row already
  // there.
  frmMain().mnuToolsSentChecked = false;
  gLetters.Add(make("hidden", "F1", 2));
  EXPECT_EQ(frmMain().messageList.rows.count(), 1);
}

TEST_F(LettersTest, TruncationAtEveryByteKeepsTheWholeRecordsBeforeTheCut) {
  std::string bytes = OldFile(14, {OldLetter{.file = "L1"}, OldLetter{.file = "L2"}});
  // Both records have the same length, so the file with one letter ends exactly where the first
  // record ends in the file with two.
  std::size_t firstEnd = OldFile(14, {OldLetter{.file = "L1"}}).size();
  for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
    gLetters.Clear();
    Load(bytes.substr(0, cut));
    EXPECT_EQ(gLetters.ReadOK, 0) << cut;
    // A half-read record is dropped. Even a cut exactly at firstEnd, which leaves one complete
    // record, is reported as a failed read because the header promises two.
    EXPECT_EQ(gLetters.count(), cut >= firstEnd ? 1 : 0) << cut;
  }
  gLetters.Clear();
  Load(bytes);
  EXPECT_EQ(gLetters.count(), 2);
  EXPECT_EQ(gLetters.ReadOK, 1);
}

}  // namespace
}  // namespace vt::test
