#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/file_system.h"
#include "tests/message_stores/fixture.h"

namespace vt::test {
namespace {

const OleDate kReceived = MakeDate(2004, 3, 5, 7, 8, 9);

// A window that records the receipts the collection asks for.
class ReceiptWindow : public MainWindow {
 public:
  int receipts = 0;
  void OutboxSendReceipt(clsMail& mail, int16_t deleted) override {
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(mail.MailReceipt, 1);
    ++receipts;
  }
};

struct OldMail {
  std::string file = "Mail1.xml", account = "A1", folder = "F1", subject = "Subject";
};

// One record as a file of version v holds it, from the store's table.
void WriteOld(StoreWriter& w, int16_t v, const OldMail& m) {
  w.LStr(m.file);
  w.LStr(m.account);
  w.LStr(m.folder);
  w.Integer(1);              // read
  w.Integer(1);              // receipt
  if (v >= 6) w.Integer(1);  // done
  w.Date(kReceived);
  w.LStr(m.subject);
  w.Date(kReceived - 1);
  for (const char* s : {"name", "fromname", "from@x", "return"}) w.LStr(s);
  if (v >= 10) w.LStr("replyto");
  w.LStr("to");
  w.LStr("delivered");
  if (v >= 2) w.LStr("receiptname");
  w.LStr("cc");
  w.LStr("bcc");
  w.LStr("body");
  if (v >= 7) w.Integer(1);  // has HTML
  w.Integer(1);              // priority
  w.Integer(1);              // signed
  w.Integer(1);              // signed valid
  w.LStr("signer");
  w.Integer(1);  // encrypted
  w.Integer(1);  // encrypted ok
  w.LStr("cert");
  w.Long(3);  // attachments
  w.LStr("<id>");
  w.LStr("<replyto-id>");
  w.Long(77);  // flagged
  w.LStr("unused2");
  w.Integer(2);  // response type
  w.Date(kReceived + 1);
  w.LStr("mailer");
  if (v >= 3) w.LStr("unused1");
  if (v >= 4) {
    w.Integer(1);
    w.Long(1);
    w.IStr("/pic.jpg");
    w.IStr("pic.jpg");
  }
  if (v >= 8) {
    w.Integer(1);
    w.Long(1);
    w.IStr("");
    w.IStr("att.pdf");
  }
  if (v >= 11) w.Integer(2);  // spam level
}

std::string OldFile(int16_t v, const std::vector<OldMail>& mails) {
  StoreWriter w;
  w.Integer(v);
  w.Long(static_cast<int32_t>(mails.size()));
  for (const auto& m : mails) WriteOld(w, v, m);
  return w.Data();
}

void Load(const std::string& bytes) {
  StoreReader r(bytes);
  gMails.Decode(r);
}

using MailsTest = MessageStoreTest;

TEST_F(MailsTest, OlderVersionsReadWithTheirDefaults) {
  struct Case {
    int16_t v;
    bool done, replyTo, receiptName, html, unused1, pictures, names, spam;
  };
  const Case cases[] = {
      {1, false, false, false, false, false, false, false, false},
      {5, false, false, true, false, false, true, false, false},
      {9, true, false, true, true, true, true, true, false},
      {10, true, true, true, true, true, true, true, false},
      {11, true, true, true, true, true, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.v);
    gMails.Clear();
    Load(OldFile(c.v, {OldMail{}}));
    ASSERT_EQ(gMails.count(), 1);
    EXPECT_EQ(gMails.ReadOK, 1);
    auto m = gMails.Item(1);
    EXPECT_EQ(m->MailDone, c.done ? 1 : 0);
    EXPECT_EQ(m->MailReplyTo(), c.replyTo ? "replyto" : "");
    EXPECT_EQ(m->MailReceiptName(), c.receiptName ? "receiptname" : "");
    EXPECT_EQ(m->MailHasHTML, c.html ? 1 : 0);
    EXPECT_EQ(m->MailUnused1(), c.unused1 ? "unused1" : "");  // read and emptied in 3 to 8
    EXPECT_EQ(m->MailPictures.count(), c.pictures ? 1 : 0);
    EXPECT_EQ(m->MailAttachmentNames.count(), c.names ? 1 : 0);
    EXPECT_EQ(m->MailSpamLevel, c.spam ? 2 : 0);
    EXPECT_EQ(m->MailMailerUsed(), "mailer");
    EXPECT_EQ(m->MailFlagged, 77);
    EXPECT_EQ(m->MailAttachments, 3);
  }
}

TEST_F(MailsTest, SavedFileHasVersion11AndAll40FieldsInFileOrder) {
  Load(OldFile(11, {OldMail{}}));
  ASSERT_EQ(gMails.count(), 1);
  StoreWriter w;
  (void)gMails.Encode(w);
  EXPECT_EQ(w.Data(), OldFile(11, {OldMail{}}));
  // A version 1 file saved again carries every field.
  gMails.Clear();
  Load(OldFile(1, {OldMail{}}));
  ASSERT_TRUE(gMails.WriteProperties());
  StoreReader r;
  ASSERT_TRUE(r.Open(gDataPath + "Mails.dat"));
  EXPECT_EQ(r.Integer(), 11);
  EXPECT_EQ(r.Long(), 1);
  clsMail m;
  m.ReadProperties(r, 11);
  EXPECT_FALSE(r.Failed());
  EXPECT_TRUE(r.AtEnd());
  EXPECT_EQ(m.MailReplyTo(), "");
  EXPECT_EQ(m.MailSpamLevel, 0);
  EXPECT_EQ(m.MailMailerUsed(), "mailer");
}

TEST_F(MailsTest, AcceptanceRulesAndTheEmptyFolder) {
  Load(OldFile(11, {OldMail{.file = "m1", .folder = ""}, OldMail{.file = "m2", .folder = "A1"},
                    OldMail{.file = "m3", .folder = "gone"}, OldMail{.file = "m4", .account = "gone", .folder = "F1"},
                    OldMail{.file = "", .folder = "A1"}, OldMail{.file = "m6", .folder = "F2"}}));
  ASSERT_EQ(gMails.count(), 3);
  EXPECT_EQ(gMails.Item(1)->MailFolder, "A1");
  EXPECT_EQ(gMails.Item(2)->MailFile, "m2");
  EXPECT_EQ(gMails.Item(3)->MailFile, "m6");
}

TEST_F(MailsTest, SubjectRuleOnReading) {
  Load(OldFile(11, {OldMail{.file = "a", .subject = std::string(255, 'x')},
                    OldMail{.file = "b", .subject = std::string(256, 'x')}}));
  ASSERT_EQ(gMails.count(), 2);
  EXPECT_EQ(gMails.Item(1)->MailSubject, std::string(255, 'x'));
  EXPECT_EQ(gMails.Item(2)->MailSubject, std::string(252, 'x') + "...");
}

TEST_F(MailsTest, RemoveAsksForADeletedReceiptOnlyForUnreadMail) {
  ReceiptWindow w;
  SetMainWindow(&w);
  for (const char* file : {"unread", "read"}) {
    auto m = std::make_shared<clsMail>();
    m->MailFile = file;
    m->MailAccount = "A1";
    m->MailReceipt = 1;
    m->MailRead = std::string(file) == "read" ? 1 : 0;
    ASSERT_TRUE(gMails.Add(m));
  }
  auto unread = gMails.Item(1), read = gMails.Item(2);
  gMails.Remove("unread", 1);
  EXPECT_EQ(w.receipts, 1);
  EXPECT_EQ(unread->MailReceipt, 0);
  gMails.Remove("read", 1);
  EXPECT_EQ(w.receipts, 1);
  EXPECT_EQ(read->MailReceipt, 1);
  SetMainWindow(nullptr);
}

TEST_F(MailsTest, RemoveDeletesTheOwnFilesOnlyWhenDeletedForGood) {
  WriteData("Mail1.xml");
  WriteData("Mail2.xml");
  WriteData("Attachments/Content1.jpg");
  WriteData("Attachments/Content2.jpg");
  auto add = [&](const char* file, const char* pic) {
    auto m = std::make_shared<clsMail>();
    m->MailFile = file;
    m->MailAccount = "A1";
    auto f = std::make_shared<clsFile>();
    f->filePath = gDataPath + pic;
    m->MailPictures.Add(f);
    auto outside = std::make_shared<clsFile>();
    outside->filePath = "/etc/hostname";
    m->MailPictures.Add(outside);
    gMails.Add(m);
  };
  Select("A1");
  add("Mail1.xml", "Attachments/Content1.jpg");
  add("Mail2.xml", "Attachments/Content2.jpg");
  EXPECT_EQ(frmMain().messageList.rows.count(), 2);
  gMails.Remove("Mail1.xml", 1);
  // Its files go at the next whole save of the stores, which no longer name them.
  EXPECT_TRUE(DataExists("Mail1.xml"));
  EXPECT_TRUE(DataExists("Attachments/Content1.jpg"));
  EXPECT_TRUE(WaitsForSave("Mail1.xml"));
  DeleteFilesAfterSave();
  EXPECT_FALSE(DataExists("Mail1.xml"));
  EXPECT_FALSE(DataExists("Attachments/Content1.jpg"));
  EXPECT_FALSE(WaitsForSave("Mail1.xml"));
  EXPECT_TRUE(std::filesystem::exists("/etc/hostname"));
  // The viewer holds the mail: it leaves the store, its files stay.
  gMails.Remove("Mail2.xml", 0);
  EXPECT_EQ(gMails.count(), 0);
  EXPECT_EQ(frmMain().messageList.rows.count(), 0);
  EXPECT_TRUE(DataExists("Mail2.xml"));
  EXPECT_TRUE(DataExists("Attachments/Content2.jpg"));
  gMails.Remove("Mail2.xml", 1);  // absent: nothing
}

TEST_F(MailsTest, SortTexts) {
  clsMail m;
  m.MailSubject = "Hello World";
  m.MailDateReceived = kReceived;
  m.MailDateSent = kReceived - 100;
  m.SetMailName("Ann");
  m.MailFromEmail = "ann@x.org";
  m.MailAccount = "A1";
  const std::string d = "79959694929190";
  MarkInboxColumn(4);
  EXPECT_EQ(m.GetSortString(), "2hello world" + std::string(53, ' ') + d);
  MarkInboxColumn(0);
  EXPECT_EQ(m.GetSortString(), "2" + d + "hello world");
  MarkInboxColumn(2);
  EXPECT_EQ(m.GetSortString(), "21" + d + "hello world");
  m.MailPriority = 1;
  EXPECT_EQ(m.GetSortString(), "20" + d + "hello world");
  MarkInboxColumn(3);
  EXPECT_EQ(m.GetSortString(), "21" + d + "hello world");
  MarkInboxColumn(5);
  EXPECT_EQ(m.GetSortString(), "2" + Fixed64("ann") + d + "hello world");
  // A contact of another mailbox does not name the sender; one of the mail's does.
  AddContact("C2", "A2", "Other", "ann@x.org");
  EXPECT_EQ(m.GetFromText(), "Ann");
  AddContact("C1", "A1", "Annie", "ann@x.org");
  EXPECT_EQ(m.GetFromText(), "Annie");
}

TEST_F(MailsTest, RowsFollowTheSelectedNodeAndTheFind) {
  auto add = [](const char* file, const char* folder, const char* subject) {
    auto m = std::make_shared<clsMail>();
    m->MailFile = file;
    m->MailAccount = "A1";
    m->MailFolder = folder;
    m->MailSubject = subject;
    gMails.Add(m);
  };
  gFolders.Item("F1")->FolderSubfolders = 1;
  Select("F1");
  frmMain().messageList.mSearching = 1;
  frmMain().messageList.txtFind = "NEEDLE";
  add("m1", "F1", "a needle");
  add("m2", "F2", "needle below");
  add("m3", "A1", "needle at the root");
  add("m4", "F1", "hay");
  ASSERT_EQ(frmMain().messageList.rows.count(), 2);
  EXPECT_EQ(frmMain().messageList.rows.Item(1)->Tag, "Mail");
  frmMain().mnuToolsInboxChecked = false;
  add("m5", "F1", "needle");
  EXPECT_EQ(frmMain().messageList.rows.count(), 2);
}

// The Find bar looks for a word in bodies read from the store file through the characters
// that fold to its letters, which each body's marks name: "ß" written in UTF-8, or as the
// byte 0xDF of a body that is not UTF-8 (read as Windows-1252), the Kelvin sign.
TEST_F(MailsTest, FindLooksThroughFoldingCharactersOfStoredBodies) {
  const std::pair<const char*, std::string> bodies[] = {
      {"utf8",
       "Gr\xC3\xBC\xC3\x9F"
       "e aus der Stra\xC3\x9F"
       "e 5"},
      {"cp1252",
       "Gr\xFC\xDF"
       "e aus der Stra\xDF"
       "e 5"},
      {"ascii", "down the STRASSE, 5 Kelvin"},
      {"elsewhere",
       "Gr\xC3\xBC\xC3\x9F"
       "e aus Wien"},
      {"kelvin",
       "5 \xE2\x84\xAA"
       "elvin"},
  };
  for (const auto& [file, body] : bodies) {
    auto m = std::make_shared<clsMail>();
    m->MailFile = file;
    m->MailAccount = "A1";
    m->MailFolder = "F1";
    m->MailSubject = "hello";
    m->SetMailBody(body);
    gMails.mItems.Add(m, m->MailFile);
  }
  ASSERT_TRUE(gMails.WriteProperties());
  gMails.Clear();
  gMails.ReadProperties();
  ASSERT_EQ(gMails.count(), 5);
  Select("F1");
  MessageList& list = frmMain().messageList;
  list.mSearching = 1;
  const std::pair<const char*, std::vector<std::string>> finds[] = {
      {"STRASSE", {"ascii", "cp1252", "utf8"}},
      {"5 kelvin", {"ascii", "kelvin"}},
      {"aus der strasse", {"cp1252", "utf8"}},
  };
  for (const auto& [find, want] : finds) {
    list.txtFind = find;
    list.Refill();
    std::vector<std::string> keys;
    for (int32_t i = 1; i <= list.rows.count(); ++i) keys.push_back(list.rows.Item(i)->Key);
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, want) << find;
  }
}

TEST_F(MailsTest, TruncationAtEveryByte) {
  std::string bytes = OldFile(11, {OldMail{.file = "a"}, OldMail{.file = "b"}});
  std::size_t firstEnd = OldFile(11, {OldMail{.file = "a"}}).size();
  for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
    gMails.Clear();
    Load(bytes.substr(0, cut));
    EXPECT_EQ(gMails.ReadOK, 0) << cut;
    EXPECT_EQ(gMails.count(), cut >= firstEnd ? 1 : 0) << cut;
  }
}

// The long texts a record keeps packed: every one of them round-trips through a save and a
// load whatever the others hold (empty, one byte, lengths on both sides of the packing's
// 128 and 16384 boundaries, text that is not ASCII), and a change of one leaves the others.
TEST_F(MailsTest, PackedTextsRoundTripThroughSaveAndLoad) {
  using Get = std::string (clsMail::*)() const;
  using Set = void (clsMail::*)(std::string_view);
  const std::vector<std::pair<Get, Set>> fields = {
      {&clsMail::MailReturnPath, &clsMail::SetMailReturnPath},
      {&clsMail::MailReplyTo, &clsMail::SetMailReplyTo},
      {&clsMail::MailTo, &clsMail::SetMailTo},
      {&clsMail::MailDeliveredTo, &clsMail::SetMailDeliveredTo},
      {&clsMail::MailReceiptName, &clsMail::SetMailReceiptName},
      {&clsMail::MailCC, &clsMail::SetMailCC},
      {&clsMail::MailBCC, &clsMail::SetMailBCC},
      {&clsMail::MailBody, &clsMail::SetMailBody},
      {&clsMail::MailSignedBy, &clsMail::SetMailSignedBy},
      {&clsMail::MailEncryptedBy, &clsMail::SetMailEncryptedBy},
      {&clsMail::MailReplyToID, &clsMail::SetMailReplyToID},
      {&clsMail::MailUnused2, &clsMail::SetMailUnused2},
      {&clsMail::MailMailerUsed, &clsMail::SetMailMailerUsed},
      {&clsMail::MailUnused1, &clsMail::SetMailUnused1},
      {&clsMail::MailName, &clsMail::SetMailName},
      {&clsMail::MailMessageID, &clsMail::SetMailMessageID},
  };
  const std::vector<std::string> texts = {"",
                                          "a",
                                          std::string(127, 'b'),
                                          std::string(128, 'c'),
                                          std::string(16383, 'd'),
                                          std::string(16384, 'e'),
                                          "K\xc3\xa4se \xe2\x82\xac; <x@y.org>",
                                          std::string(70000, 'f')};
  // Record r gets texts[(r + field) % count] in each field: every text in every place.
  std::vector<std::vector<std::string>> want;
  for (std::size_t r = 0; r < texts.size(); ++r) {
    auto m = std::make_shared<clsMail>();
    m->MailFile = "Mail" + std::to_string(r) + ".xml";
    m->MailAccount = "A1";
    m->MailFolder = "F1";
    std::vector<std::string> row;
    for (std::size_t f = 0; f < fields.size(); ++f) {
      row.push_back(texts[(r + f) % texts.size()]);
      ((*m).*fields[f].second)(row.back());
    }
    // A change in the middle leaves the texts around it.
    ((*m).*fields[7].second)("changed");
    row[7] = "changed";
    ((*m).*fields[7].second)(texts[r]);
    row[7] = texts[r];
    clsMail copy = *m;
    for (std::size_t f = 0; f < fields.size(); ++f) EXPECT_EQ((copy.*fields[f].first)(), row[f]) << r << " " << f;
    gMails.mItems.Add(m, m->MailFile);
    want.push_back(row);
  }
  StoreWriter w;
  (void)gMails.Encode(w);
  gMails.Clear();
  Load(w.Data());
  ASSERT_EQ(gMails.ReadOK, 1);
  ASSERT_EQ(gMails.count(), static_cast<int32_t>(texts.size()));
  for (std::size_t r = 0; r < texts.size(); ++r) {
    auto m = gMails.Item(static_cast<int32_t>(r + 1));
    for (std::size_t f = 0; f < fields.size(); ++f) EXPECT_EQ(((*m).*fields[f].first)(), want[r][f]) << r << " " << f;
  }
  // Saved again, the bytes are the same.
  StoreWriter again;
  (void)gMails.Encode(again);
  EXPECT_EQ(again.Data(), w.Data());
}

// A store file's bodies stay in the file until they are asked for: they read back whole (one
// larger than the reader's buffer too), the list's body marks are there without a read, a
// save that replaces the file still reads them from the file they came from, and a body
// that can no longer be read fails the save instead of writing the mail without it.
TEST_F(MailsTest, BodiesAreReadFromTheStoreFileOnDemand) {
  const std::vector<std::string> bodies = {"", "Ping failure: host down", std::string(3 << 20, 'z'),
                                           "text \xe2\x82\xac"};
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    auto m = std::make_shared<clsMail>();
    m->MailFile = "Mail" + std::to_string(i) + ".xml";
    m->MailAccount = "A1";
    m->MailFolder = "F1";
    m->SetMailBody(bodies[i]);
    gMails.mItems.Add(m, m->MailFile);
  }
  const std::string path = gDataPath + "Mails.dat";
  ASSERT_TRUE(gMails.WriteProperties());
  std::string first;
  ASSERT_TRUE(modTools::ReadAllBytes(path, first));
  gMails.Clear();
  gMails.ReadProperties();
  ASSERT_EQ(gMails.count(), static_cast<int32_t>(bodies.size()));
  EXPECT_TRUE(gMails.Item(2)->MailBodyHas(clsMail::kBodyPingFailure));
  EXPECT_FALSE(gMails.Item(3)->MailBodyHas(clsMail::kBodyPingFailure));
  // Saved twice: the second save reads the bodies from the file the first one replaced.
  for (int save = 0; save < 2; ++save) {
    ASSERT_TRUE(gMails.WriteProperties());
    std::string again;
    ASSERT_TRUE(modTools::ReadAllBytes(path, again));
    EXPECT_EQ(again, first) << save;
  }
  for (std::size_t i = 0; i < bodies.size(); ++i)
    EXPECT_EQ(gMails.Item(static_cast<int32_t>(i + 1))->MailBody(), bodies[i]);
  gMails.Item(4)->SetMailBody("changed");
  EXPECT_EQ(gMails.Item(4)->MailBody(), "changed");

  // The file the bodies are read from loses its bytes (cut in place): the save fails and
  // leaves the file as it is.
  gMails.Clear();
  gMails.ReadProperties();
  ASSERT_EQ(gMails.count(), static_cast<int32_t>(bodies.size()));
  ASSERT_EQ(::truncate(path.c_str(), 100), 0);
  EXPECT_FALSE(gMails.WriteProperties());
  EXPECT_EQ(std::filesystem::file_size(path), 100u);
}

}  // namespace
}  // namespace vt::test
