/*
 * Checks the spam log's limit of 500 entries, its file versions and the tie between an entry and
 * its XML file in the data folder. Entry makes numbered entries whose file name carries the
 * number, so the names show which ones were kept. Whether entries come in through Add or Decode,
 * the oldest beyond the limit go together with their files, and Remove deletes the file along with
 * the entry.
 */
#include <gtest/gtest.h>

#include "tests/message_stores/fixture.h"

namespace vt::test {
namespace {

std::shared_ptr<clsSpamlog> Entry(int i) {
  auto e = std::make_shared<clsSpamlog>();
  e->SpamAccount = "A1";
  e->SpamSubject = "s" + std::to_string(i);
  e->SpamLevel = 1;
  e->SpamXMLFile = "Spam" + std::to_string(i) + ".xml";
  return e;
}

using SpamLogTest = MessageStoreTest;

TEST_F(SpamLogTest, The501stEntryTakesTheOldestWithItsFile) {
  for (int i = 1; i <= 501; ++i) {
    WriteData("Spam" + std::to_string(i) + ".xml");
    gSpamLogs.Add(Entry(i));
  }
  ASSERT_EQ(gSpamLogs.count(), 500);
  EXPECT_EQ(gSpamLogs.Item(1)->SpamXMLFile, "Spam2.xml");
  EXPECT_EQ(gSpamLogs.Item(500)->SpamXMLFile, "Spam501.xml");
  int files = 0;
  // Counts names that begin with "Spam". A saved SpamLog.dat would count too, so the log must not
  // have been written by now.
  for (const auto& e : std::filesystem::directory_iterator(gDataPath))
    if (e.path().filename().string().rfind("Spam", 0) == 0) ++files;
  EXPECT_EQ(files, 500);
  EXPECT_FALSE(DataExists("Spam1.xml"));
  EXPECT_TRUE(DataExists("Spam2.xml"));
  EXPECT_TRUE(DataExists("Spam501.xml"));
}

TEST_F(SpamLogTest, AStoredLogOf600ReadsAsItsLast500) {
  StoreWriter w;
  w.Integer(4);
  // The count is over the limit: 600 - 500 = 100, so entries 1 to 100 go with their files and 101
  // becomes the first.
  w.Long(600);
  for (int i = 1; i <= 600; ++i) {
    WriteData("Spam" + std::to_string(i) + ".xml");
    Entry(i)->WriteProperties(w);
  }
  StoreReader r(w.Data());
  gSpamLogs.Decode(r);
  EXPECT_EQ(gSpamLogs.ReadOK, 1);
  ASSERT_EQ(gSpamLogs.count(), 500);
  EXPECT_EQ(gSpamLogs.Item(1)->SpamXMLFile, "Spam101.xml");
  EXPECT_FALSE(DataExists("Spam100.xml"));
  EXPECT_TRUE(DataExists("Spam101.xml"));
}

TEST_F(SpamLogTest, Version2FileAndTheCurrentLayout) {
  // Version 2 has neither mailbox nor file name. Both are read as empty, and saving writes the
  // entry in the layout of version 4, with the mailbox first and the file name last.
  StoreWriter old;
  old.Integer(2);
  old.Long(1);
  for (const char* s : {"date", "from", "to", "subject", "reason"}) old.LStr(s);
  old.Integer(2);
  StoreReader r(old.Data());
  gSpamLogs.Decode(r);
  ASSERT_EQ(gSpamLogs.count(), 1);
  auto e = gSpamLogs.Item(1);
  EXPECT_EQ(e->SpamAccount, "");
  EXPECT_EQ(e->SpamLevel, 2);
  EXPECT_EQ(e->SpamXMLFile, "");
  ASSERT_TRUE(gSpamLogs.WriteProperties());
  StoreReader saved;
  ASSERT_TRUE(saved.Open(gDataPath + "SpamLog.dat"));
  EXPECT_EQ(saved.Integer(), 4);
  EXPECT_EQ(saved.Long(), 1);
  for (const char* s : {"", "date", "from", "to", "subject", "reason"}) EXPECT_EQ(saved.LStr(), s);
  EXPECT_EQ(saved.Integer(), 2);
  EXPECT_EQ(saved.LStr(), "");
  EXPECT_TRUE(saved.AtEnd());
  // Version 1 has no level; version 3 has the file but no mailbox.
  for (int16_t v : {1, 3}) {
    StoreWriter w;
    w.Integer(v);
    w.Long(1);
    for (const char* s : {"date", "from", "to", "subject", "reason"}) w.LStr(s);
    if (v >= 2) w.Integer(1);
    if (v >= 3) w.LStr("Spam9.xml");
    gSpamLogs.Clear();
    StoreReader rv(w.Data());
    gSpamLogs.Decode(rv);
    ASSERT_EQ(gSpamLogs.count(), 1);
    EXPECT_EQ(gSpamLogs.Item(1)->SpamXMLFile, v >= 3 ? "Spam9.xml" : "");
    EXPECT_EQ(gSpamLogs.ReadOK, 1);
  }
}

TEST_F(SpamLogTest, RemoveMatchesTheFileNameExactly) {
  WriteData("Spam1.xml");
  gSpamLogs.Add(Entry(1));
  // Differs from the stored name only in its first letter's case, so neither entry nor file may
  // go.
  gSpamLogs.Remove("spam1.xml");
  EXPECT_EQ(gSpamLogs.count(), 1);
  EXPECT_TRUE(DataExists("Spam1.xml"));
  gSpamLogs.Remove("Spam1.xml");
  EXPECT_EQ(gSpamLogs.count(), 0);
  EXPECT_FALSE(DataExists("Spam1.xml"));
  gSpamLogs.Remove("Spam1.xml");
  EXPECT_EQ(gSpamLogs.count(), 0);
}

TEST_F(SpamLogTest, AStoredFileNameNeverLeavesTheDataFolder) {
  TempDir outside;
  std::string victim = outside.path() + "/keep.xml";
  std::ofstream(victim) << "x";
  auto e = Entry(1);
  // The name climbs out of the data folder. Removing the entry has to work all the same, but the
  // file outside must stay.
  e->SpamXMLFile = "../" + std::filesystem::path(outside.path()).filename().string() + "/keep.xml";
  gSpamLogs.Add(e);
  gSpamLogs.Remove(e->SpamXMLFile);
  EXPECT_EQ(gSpamLogs.count(), 0);
  EXPECT_TRUE(std::filesystem::exists(victim));
  WriteData("Spam1.xml");
  WriteData("Spam1?xml");
  auto p = Entry(1);
  p->SpamXMLFile = "Spam*.xml";
  gSpamLogs.Add(p);
  gSpamLogs.Remove("Spam*.xml");
  EXPECT_TRUE(DataExists("Spam1.xml"));  // never a pattern
}

TEST_F(SpamLogTest, TruncationAtEveryByte) {
  StoreWriter w;
  w.Integer(4);
  w.Long(2);
  Entry(1)->WriteProperties(w);
  // The length after the first entry. A cut from here on keeps that entry, while ReadOK is 0 at
  // every cut because the second is never whole.
  std::size_t firstEnd = w.Data().size();
  Entry(2)->WriteProperties(w);
  const std::string bytes = w.Data();
  for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
    gSpamLogs.Clear();
    StoreReader r(bytes.substr(0, cut));
    gSpamLogs.Decode(r);
    EXPECT_EQ(gSpamLogs.ReadOK, 0) << cut;
    EXPECT_EQ(gSpamLogs.count(), cut >= firstEnd ? 1 : 0) << cut;
  }
}

}  // namespace
}  // namespace vt::test
