// Clean Up Database, Rebuild Index and the message-id log.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "base/atomic_write.h"
#include "base/file_system.h"
#include "base/globals.h"
#include "core/document.h"
#include "core/maintenance.h"
#include "models/main_window.h"
#include "pipeline/filing.h"
#include "platform/mail/mail_message.h"
#include "records/account.h"
#include "records/folder.h"
#include "records/globals.h"
#include "records/letter.h"
#include "records/mail.h"
#include "records/record_text.h"
#include "tests/support/temp_dir.h"

namespace vt::test {
namespace {

namespace fs = std::filesystem;

// Two mailboxes are set up: "A1" is the default one, "A2" is not. The tests use the difference to
// see where a mail without a known recipient goes.
class MaintenanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGlobals();
    gDataPath = dir_.path() + "/";
    fs::create_directories(gDataPath + "Cleanup");
    AddAccount("A1", "Home", "home@example.org", 1);
    AddAccount("A2", "Office", "office@example.org", 0);
  }
  void TearDown() override { ResetGlobals(); }
  static void AddAccount(const std::string& key, const std::string& name, const std::string& email, int16_t def) {
    auto a = std::make_shared<clsAccount>();
    a->AccountKey = key;
    a->AccountName = name;
    a->AccountEmail = email;
    a->AccountDefault = def;
    gAccounts.Add(a);
  }
  // A message file addressed as given.
  void Message(const std::string& file, const std::string& to, const std::string& subject = "Hello",
               const std::string& priority = "") {
    MailMessage m;
    m.SetFromLine("Ann <ann@example.net>");
    m.SetHeaderField("To", to);
    m.SetSubjectText(subject);
    m.SetBodyText("Body of " + subject);
    // Without a priority the header is left out altogether, which lets a test check the value a
    // mail gets when it has none.
    if (!priority.empty()) m.SetHeaderField("X-Priority", priority);
    ASSERT_EQ(m.WriteXmlFile(gDataPath + file), 1);
  }
  // Adds just the record; whether its file exists is up to the test. The file name is also the key
  // by which gMails finds the mail.
  static void Index(const std::string& file) {
    auto m = std::make_shared<clsMail>();
    m->MailFile = file;
    m->MailAccount = "A1";
    m->MailFolder = "A1";
    gMails.Add(m);
  }
  static std::string Bytes(const std::string& path) {
    std::string b;
    (void)modTools::ReadAllBytes(path, b);
    return b;
  }
  TempDir dir_;
};

TEST_F(MaintenanceTest, CleanUpKeepsExactlyTheIndexedFiles) {
  for (const char* f : {"Mail1x.xml", "Mail2x.xml", "Mail3x.xml", "Mail4x.xml", "Mail5x.xml"}) Message(f, "a@b.c", f);
  ASSERT_TRUE(modTools::AtomicWriteFile(gDataPath + "Letter7x.xml", "letter 7"));
  ASSERT_TRUE(modTools::AtomicWriteFile(gDataPath + "Letter8x.xml", "letter 8"));
  ASSERT_TRUE(modTools::AtomicWriteFile(gDataPath + "Spam9x.xml", "quarantined"));
  ASSERT_TRUE(modTools::AtomicWriteFile(gDataPath + "Cleanup/Mail0x.xml", "left over"));
  Index("Mail2x.xml");
  Index("Mail4x.xml");
  Index("Mail6x.xml");  // its file is missing: nothing happens to it
  auto letter = std::make_shared<clsLetter>();
  letter->LetterFile = "Letter8x.xml";
  letter->LetterAccount = "A1";
  gLetters.Add(letter);
  // Read before the clean-up so that the kept files can be compared byte for byte, not merely by
  // name.
  const std::string two = Bytes(gDataPath + "Mail2x.xml"), four = Bytes(gDataPath + "Mail4x.xml");

  // Mail1x, Mail3x, Mail5x and Letter7x have no record. The leftover in Cleanup is removed but not
  // counted, and the Spam file is left alone although nothing indexes it.
  EXPECT_EQ(DatabaseCleanup(), 4);
  EXPECT_EQ(MessageFiles("Mail"), (std::vector<std::string>{"Mail2x.xml", "Mail4x.xml"}));
  EXPECT_EQ(MessageFiles("Letter"), (std::vector<std::string>{"Letter8x.xml"}));
  EXPECT_EQ(Bytes(gDataPath + "Mail2x.xml"), two);
  EXPECT_EQ(Bytes(gDataPath + "Mail4x.xml"), four);
  EXPECT_TRUE(fs::exists(gDataPath + "Spam9x.xml"));
  // Checks both that the old leftover is gone and that the four removed files were not left here.
  EXPECT_TRUE(fs::is_empty(gDataPath + "Cleanup"));
}

TEST_F(MaintenanceTest, RebuildRecoversUnindexedMailIntoItsMailboxOnce) {
  auto folder = std::make_shared<clsFolder>();
  folder->folderKey = "F2";
  folder->FolderAccount = "A2";
  folder->folderName = "Reports";
  folder->FolderFilterSubject = "Quarterly";
  gFolders.Add(folder);
  Index("Mail1x.xml");
  Message("Mail1x.xml", "home@example.org", "Indexed");
  Message("Mail2x.xml", "Bob <OFFICE@example.org>", "Quarterly figures", "1 (Highest)");  // second mailbox
  Message("Mail3x.xml", "stranger@example.net", "Unknown");       // nobody known: the default mailbox
  Message("Mail4x.xml", "x.office@example.org.uk", "Substring");  // a substring counts
  ASSERT_TRUE(modTools::AtomicWriteFile(gDataPath + "Mail5x.xml", "not a message"));

  std::vector<int32_t> steps;
  MaintenanceProgress p;
  // Records the steps to show that progress counts each Mail file, including the one already
  // indexed and the one that cannot be read: five steps for three recovered mails.
  p.Step = [&](int32_t v) { steps.push_back(v); };
  // The callback chooses the folder once the mailbox is known, so the filter of folder "F2"
  // applies to mail of "A2".
  EXPECT_EQ(RebuildIndex([](clsMail& m) { MailFindFolder(frmMain().folderTree, m); }, p), 3);
  EXPECT_EQ(steps, (std::vector<int32_t>{1, 2, 3, 4, 5}));
  auto two = gMails.mItems.Item("Mail2x.xml");
  // ASSERT, because the lines below would otherwise use a null pointer.
  ASSERT_TRUE(two);
  // The address is found in spite of its capitals and the name and brackets around it.
  EXPECT_EQ(two->MailAccount, "A2");
  EXPECT_EQ(two->MailFolder, "F2") << "filed by its mailbox's folder filter";
  // The number is taken from the front of "1 (Highest)".
  EXPECT_EQ(two->MailPriority, 1);
  EXPECT_EQ(two->MailRead, 1);
  EXPECT_EQ(two->MailSubject, "Quarterly figures");
  EXPECT_EQ(gMails.mItems.Item("Mail3x.xml")->MailAccount, "A1");
  EXPECT_EQ(gMails.mItems.Item("Mail4x.xml")->MailAccount, "A2");
  EXPECT_EQ(gMails.mItems.Item("Mail4x.xml")->MailPriority, 0);
  EXPECT_FALSE(gMails.mItems.Item("Mail5x.xml"));

  // The three recovered mails are now indexed, and the file that is no message still yields
  // nothing.
  EXPECT_EQ(RebuildIndex([](clsMail& m) { MailFindFolder(frmMain().folderTree, m); }), 0)
      << "the second run recovers nothing";

  // Without a default mailbox, a file addressed to nobody known is skipped.
  gAccounts.Item("A1")->AccountDefault = 0;
  Message("Mail6x.xml", "stranger@example.net", "Skipped");
  EXPECT_EQ(RebuildIndex([](clsMail& m) { MailFindFolder(frmMain().folderTree, m); }), 0);
}

// The file of a mail deleted since the last save is still named by the saved store: Rebuild
// Index does not bring the mail back, Clean Up Database leaves the file to the save.
TEST_F(MaintenanceTest, AMailDeletedSinceTheLastSaveIsNeitherRecoveredNorCleanedUpBeforeIt) {
  Message("Mail1x.xml", "home@example.org", "Deleted");
  Message("Mail2x.xml", "home@example.org", "Unindexed");
  Index("Mail1x.xml");
  gMails.Remove("Mail1x.xml", 1);
  // Counts only Mail2x.xml; the deleted mail's file is still on disk but must not return as a new
  // mail.
  EXPECT_EQ(RebuildIndex([](clsMail& m) { MailFindFolder(frmMain().folderTree, m); }), 1);
  EXPECT_FALSE(gMails.mItems.Item("Mail1x.xml"));
  // Neither file is removed: Mail1x.xml waits for the save, and Mail2x.xml has just been indexed
  // by the rebuild.
  EXPECT_EQ(DatabaseCleanup(), 0);
  EXPECT_EQ(MessageFiles("Mail"), (std::vector<std::string>{"Mail1x.xml", "Mail2x.xml"}));
  // The step that follows a save, called directly here; only now does the deleted mail's file go.
  DeleteFilesAfterSave();
  EXPECT_EQ(MessageFiles("Mail"), (std::vector<std::string>{"Mail2x.xml"}));
}

TEST_F(MaintenanceTest, MessageIdLogListsTheLastMailFirst) {
  for (const char* id : {"A", "", "B", "C"}) {
    auto m = std::make_shared<clsMail>();
    // The mail without an id still needs a file name of its own, so it gets "none" in place of the
    // empty text.
    m->MailFile = std::string("Mail") + (*id ? id : "none") + "x.xml";
    m->SetMailMessageID(id);
    gMails.Add(m);
  }
  MessageIDsWrite();
  // Added as A, empty, B, C and written from the last back to the first. The mail without an id
  // leaves no blank line, and the final id ends with CR LF as well.
  EXPECT_EQ(Bytes(gDataPath + "messageids.txt"), "C\r\nB\r\nA\r\n");
}

}  // namespace
}  // namespace vt::test
