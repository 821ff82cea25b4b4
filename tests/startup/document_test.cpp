/*
 * Plays whole client starts and saves against a temporary data folder: InitDocument fills the
 * global collections from the stores, SaveDocument writes them back, and the tests compare the
 * globals, the folder tree and the bytes on disk. That state is process-wide, so a restart is
 * played by resetting the globals while the folder keeps its files. Between two starts the tests
 * cut, remove or replace files to reach the recovery paths. Others cover the periodic save, the
 * removal of mail files and the subject order prepared at the start.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "base/atomic_write.h"
#include "base/collation.h"
#include "base/file_system.h"
#include "base/globals.h"
#include "core/document.h"
#include "core/mailboxes.h"
#include "core/prefs.h"
#include "models/main_window.h"
#include "records/globals.h"
#include "records/mail.h"
#include "tests/support/failing_writes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/time_limits.h"

namespace fs = std::filesystem;

namespace {

// The result of the read is dropped, so a failure does not show here. A test that expects an empty
// file has to check separately that the file exists, as the first test does for messageids.txt.
std::string Bytes(const std::string& path) {
  std::string s;
  (void)modTools::ReadAllBytes(path, s);
  return s;
}

// Takes the first two bytes as the version, low byte first: 0x0f 0x00 gives 15. The unsigned casts
// keep a byte of 0x80 or more from spreading its sign over the high byte. A file too short to hold
// a version gives -1, which matches none of the expected versions.
int16_t StoreVersion(const std::string& path) {
  std::string b = Bytes(path);
  if (b.size() < 2) return -1;
  return static_cast<int16_t>(static_cast<unsigned char>(b[0]) | static_cast<unsigned char>(b[1]) << 8);
}

// Files of the data folder whose names begin with the prefix.
std::vector<std::string> FilesStartingWith(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> v;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().filename().string().rfind(prefix, 0) == 0) v.push_back(e.path().string());
  // A directory iterator promises no order; sorting gives the callers a stable one.
  std::sort(v.begin(), v.end());
  return v;
}

class DocumentTest : public ::testing::Test {
 protected:
  void SetUp() override { Fresh(); }
  // Leaves nothing in the globals for the next test in this process.
  void TearDown() override { vt::ResetGlobals(); }
  // A new process on the same data folder.
  void Fresh() {
    // The path is set after the reset, so the reset cannot undo it. It ends in a slash because
    // file names are appended to it directly.
    vt::ResetGlobals();
    gDataPath = dir.path() + "/";
  }
  // The collection counts from 1 to count(). The first folder of that name is returned, or null
  // when there is none.
  std::shared_ptr<vt::clsFolder> Folder(const std::string& name) {
    for (int32_t i = 1; i <= gFolders.count(); ++i)
      if (gFolders.Item(i)->folderName == name) return gFolders.Item(i);
    return nullptr;
  }
  vt::MainWindow& w() { return vt::frmMain(); }
  // A member of the fixture, so the files outlive Fresh() within a test while the next test gets a
  // new folder.
  vt::test::TempDir dir;
};

TEST_F(DocumentTest, FirstStartMakesMyMailboxAndSavesEveryStore) {
  vt::InitDocument(vt::frmMain());
  EXPECT_EQ(gFirstStart, 1);
  ASSERT_EQ(gAccounts.count(), 1);
  auto box = gAccounts.Item(1);
  EXPECT_EQ(box->AccountName, "My Mailbox");
  EXPECT_EQ(box->AccountDefault, 1);
  EXPECT_EQ(box->AccountPoll, 1);
  EXPECT_EQ(box->PopPort, 110);
  EXPECT_EQ(box->SmtpPort, 25);
  ASSERT_EQ(gFolders.count(), 3);
  EXPECT_EQ(Folder("Sent")->FolderSent, 1);
  EXPECT_EQ(Folder("Trash")->FolderJunk, 1);
  EXPECT_EQ(Folder("Drafts")->FolderDrafts, 1);
  // The folders belong to the mailbox through its key, not through their position.
  for (int32_t i = 1; i <= 3; ++i) EXPECT_EQ(gFolders.Item(i)->FolderAccount, box->AccountKey);
  ASSERT_EQ(gContacts.count(), 1);
  EXPECT_EQ(gContacts.Item(1)->ContactName(), "Veltrane Support");
  EXPECT_EQ(gContacts.Item(1)->ContactFolder, box->AccountKey);
  EXPECT_EQ(gContacts.Item(1)->ContactZovazod, 1);
  EXPECT_EQ(gContacts.Item(1)->ContactFavorite, 1);
  EXPECT_GT(gFirstAccountDate, 0);
  EXPECT_TRUE(fs::exists(gDataPath + "messageids.txt"));
  EXPECT_EQ(Bytes(gDataPath + "messageids.txt"), "");
  EXPECT_EQ(w().folderTree.nodes.SelectedItem(), w().folderTree.nodes.FindKey(box->AccountKey));
  // Nothing is written before the first save.
  EXPECT_FALSE(fs::exists(gDataPath + "Accounts.dat"));

  vt::SaveDocument(vt::frmMain());
  const std::map<std::string, int16_t> versions = {
      {"Accounts.dat", 28}, {"Folders.dat", 14}, {"Contacts.dat", 15}, {"Groups.dat", 1},
      {"Mails.dat", 11},    {"Letters.dat", 14}, {"Notes.dat", 17},    {"SpamLog.dat", 4},
  };
  for (const auto& [file, version] : versions) EXPECT_EQ(StoreVersion(gDataPath + file), version) << file;
  // The length is passed because the literal contains zero bytes; without it the string would end
  // after the first byte.
  EXPECT_EQ(Bytes(gDataPath + "Prefs.dat").substr(0, 4), std::string("\x4b\0\0\0", 4));

  // The next start reads it all back and is no first start.
  const std::string key = box->AccountKey;
  Fresh();
  vt::InitDocument(vt::frmMain());
  EXPECT_EQ(gFirstStart, 0);
  ASSERT_EQ(gAccounts.count(), 1);
  // The name alone would not tell a mailbox read back from one made anew, so the key is compared.
  EXPECT_EQ(gAccounts.Item(1)->AccountKey, key);
  EXPECT_EQ(gFolders.count(), 3);
  EXPECT_EQ(gContacts.count(), 1);
}

// A mailbox store that exists but is empty differs from one that is missing: the default mailbox
// is made, yet it does not count as a first start and the other stores are still read.
TEST_F(DocumentTest, MailboxStoreWithoutMailboxesGetsOneAndReadsTheRest) {
  vt::InitDocument(vt::frmMain());
  // A marker value that has to travel through Prefs.dat to be seen again after the restart.
  gSecurityLevel = 4;
  vt::SaveDocument(vt::frmMain());
  // Only the mailbox store is rewritten here; the other files stay as the save above left them.
  gAccounts.Clear();
  ASSERT_TRUE(gAccounts.WriteProperties());  // a store holding no mailbox
  Fresh();
  vt::InitDocument(vt::frmMain());
  EXPECT_EQ(gFirstStart, 0);
  ASSERT_EQ(gAccounts.count(), 1);
  EXPECT_EQ(gAccounts.Item(1)->AccountName, "My Mailbox");
  EXPECT_EQ(gSecurityLevel, 4) << "Prefs.dat is read";
}

TEST_F(DocumentTest, TreeExpansionAndSelectionComeBack) {
  vt::InitDocument(vt::frmMain());
  auto& tree = w().folderTree.nodes;
  const std::string box = gAccounts.Item(1)->AccountKey;
  const std::string sent = Folder("Sent")->folderKey;
  // The two nodes get opposite states, so a start that expanded or collapsed both alike would fail
  // one of the checks below.
  tree.Item(tree.FindKey(box))->Expanded = false;
  tree.Item(tree.FindKey(sent))->Expanded = true;
  tree.Select(tree.FindKey(sent));
  vt::SaveDocument(vt::frmMain());

  Fresh();
  vt::InitDocument(vt::frmMain());
  EXPECT_FALSE(w().folderTree.nodes.Item(w().folderTree.nodes.FindKey(box))->Expanded);
  EXPECT_TRUE(w().folderTree.nodes.Item(w().folderTree.nodes.FindKey(sent))->Expanded);
  EXPECT_EQ(w().folderTree.nodes.SelectedItem(), w().folderTree.nodes.FindKey(sent));

  // A remembered node that is gone: the first node is selected.
  vt::FoldersSelectKey(vt::frmMain(), "no-such-node");
  EXPECT_EQ(w().folderTree.nodes.SelectedItem(), 1);
}

TEST_F(DocumentTest, StoreThatFailedToReadIsKeptAsideBeforeTheSave) {
  vt::InitDocument(vt::frmMain());
  const std::string box = gAccounts.Item(1)->AccountKey;
  // With the contact made by the first start this gives four, which is why a damaged read has to
  // yield fewer than 4.
  for (int i = 0; i < 3; ++i) {
    auto c = std::make_shared<vt::clsContact>();
    c->SetContactKey("contact" + std::to_string(i));
    c->ContactAccountKey = box;
    c->ContactFolder = box;
    c->SetContactName("Person " + std::to_string(i));
    c->SetContactEmail("person" + std::to_string(i) + "@example.org");
    gContacts.Add(c);
  }
  vt::SaveDocument(vt::frmMain());
  const std::string full = Bytes(gDataPath + "Contacts.dat");
  // Damage the file: its last record is cut short.
  ASSERT_TRUE(modTools::AtomicWriteFile(gDataPath + "Contacts.dat", full.substr(0, full.size() - 10)));
  // Kept for comparison, since the later save writes Contacts.dat again.
  const std::string damaged = Bytes(gDataPath + "Contacts.dat");

  Fresh();
  vt::InitDocument(vt::frmMain());
  EXPECT_EQ(gContacts.ReadOK, 0);
  EXPECT_LT(gContacts.count(), 4);
  auto aside = FilesStartingWith(dir.path(), "Contacts.dat.unread-");
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(Bytes(aside[0]), damaged) << "the file as it was, before anything wrote over it";

  // This save replaces the damaged store with the contacts that could be read; the copy put aside
  // must not change with it.
  vt::SaveDocument(vt::frmMain());
  EXPECT_EQ(Bytes(aside[0]), damaged);
  // The stores that read well are not copied.
  EXPECT_TRUE(FilesStartingWith(dir.path(), "Accounts.dat.unread-").empty());
  EXPECT_TRUE(FilesStartingWith(dir.path(), "Folders.dat.unread-").empty());

  // The next start reads the saved store whole, and copies nothing more.
  Fresh();
  vt::InitDocument(vt::frmMain());
  EXPECT_EQ(gContacts.ReadOK, 1);
  EXPECT_EQ(FilesStartingWith(dir.path(), "Contacts.dat.unread-").size(), 1u);
}

TEST_F(DocumentTest, StoresWithoutAMailboxStoreAreKeptAsideAtFirstStart) {
  // Six header bytes, the first two being version 15 as in the saved contact store, then four
  // bytes of content. The explicit length keeps the zero bytes. There is no Accounts.dat, so the
  // start counts as a first one although a store is present.
  ASSERT_TRUE(modTools::AtomicWriteFile(gDataPath + "Contacts.dat", std::string("\x0f\0\x01\0\0\0", 6) + "data"));
  vt::InitDocument(vt::frmMain());
  EXPECT_EQ(gFirstStart, 1);
  auto aside = FilesStartingWith(dir.path(), "Contacts.dat.unread-");
  ASSERT_EQ(aside.size(), 1u);
  // Skips the six header bytes, which leaves the content written above.
  EXPECT_EQ(Bytes(aside[0]).substr(6), "data");
}

TEST_F(DocumentTest, MessageIdLogIsRebuiltOnlyWhenMissing) {
  vt::InitDocument(vt::frmMain());
  const std::string box = gAccounts.Item(1)->AccountKey;
  // The mail without an id must add no line to the rebuilt log: of the three, two lines are
  // expected.
  for (const char* id : {"<a@x>", "", "<c@x>"}) {
    auto m = std::make_shared<vt::clsMail>();
    // The count keeps the names apart even where the id is empty, as in Mail1.xml for the second
    // mail.
    m->MailFile = "Mail" + std::string(id).substr(0, 2) + std::to_string(gMails.count()) + ".xml";
    m->MailAccount = box;
    m->MailFolder = box;
    m->SetMailMessageID(id);
    gMails.mItems.Add(m, m->MailFile);
  }
  vt::SaveDocument(vt::frmMain());
  fs::remove(gDataPath + "messageids.txt");
  Fresh();
  vt::InitDocument(vt::frmMain());
  ASSERT_EQ(gMails.count(), 3);
  EXPECT_EQ(Bytes(gDataPath + "messageids.txt"), "<c@x>\r\n<a@x>\r\n") << "the last mail first";

  // No mail carries this id, so a rebuild at the next start would be noticed.
  ASSERT_TRUE(modTools::AtomicWriteFile(gDataPath + "messageids.txt", "<kept@x>\r\n"));
  Fresh();
  vt::InitDocument(vt::frmMain());
  EXPECT_EQ(Bytes(gDataPath + "messageids.txt"), "<kept@x>\r\n");
}

// The first start writes no Accounts.dat, so its presence shows that a tick saved. Each of the
// first two ticks is held back by one condition alone: an open window, then gReady at 0.
TEST_F(DocumentTest, PeriodicSaveWaitsForEditingWindows) {
  vt::InitDocument(vt::frmMain());
  gReady = 1;
  gNumWindows = 1;
  vt::SaveTimerTick(vt::frmMain());
  EXPECT_FALSE(fs::exists(gDataPath + "Accounts.dat"));
  gNumWindows = 0;
  gReady = 0;
  vt::SaveTimerTick(vt::frmMain());
  EXPECT_FALSE(fs::exists(gDataPath + "Accounts.dat")) << "not while a long command runs";
  gReady = 1;
  vt::SaveTimerTick(vt::frmMain());
  EXPECT_TRUE(fs::exists(gDataPath + "Accounts.dat"));
  EXPECT_EQ(gReady, 1);
}

// A deleted mail's file stays until a save writes every store whole: a save that could not
// write them leaves the file with the store on disk that still names it.
TEST_F(DocumentTest, TheFileOfADeletedMailGoesOnlyWithAWholeSave) {
  vt::InitDocument(w());
  for (const char* file : {"Mail1.xml", "Mail2.xml"}) {
    auto m = std::make_shared<vt::clsMail>();
    m->MailFile = file;
    m->MailAccount = gAccounts.Item(1)->AccountKey;
    m->SetMailBody(std::string(4096, 'b'));  // the store is more than the failing writes let through
    ASSERT_TRUE(modTools::AtomicWriteFile(gDataPath + m->MailFile, "message"));
    ASSERT_TRUE(gMails.Add(m));
  }
  vt::SaveDocument(w());
  // The mail leaves the collection in memory, while the store on disk keeps naming it until a save
  // succeeds.
  gMails.Remove("Mail1.xml", 1);
  {
    // Writes fail while this object lives, so the block ends the failure before the later saves.
    vt::test::FailingWrites full(1024);
    vt::SaveDocument(w());
  }
  EXPECT_TRUE(fs::exists(gDataPath + "Mail1.xml"));
  Fresh();
  vt::InitDocument(w());
  EXPECT_EQ(gMails.count(), 2) << "the store on disk still names it";
  // The deletion was never stored, so the restart brought the mail back and it has to be deleted
  // again.
  gMails.Remove("Mail1.xml", 1);
  vt::SaveDocument(w());
  EXPECT_FALSE(fs::exists(gDataPath + "Mail1.xml"));
  Fresh();
  vt::InitDocument(w());
  EXPECT_EQ(gMails.count(), 1);
}

// The start places the subjects of the stores' mails in the alphabetical order beside the
// window's thread: once that is done, the first sort by subject after the start makes no
// collation key, and its order is the subjects' (mails of a store too small for it place
// theirs when a sort needs them).
TEST_F(DocumentTest, TheStartPlacesTheSubjectsForTheFirstSortBySubject) {
  vt::InitDocument(vt::frmMain());
  const std::string box = gAccounts.Item(1)->AccountKey;
  // The smallest number of mails for which the start is expected to place the subjects ahead.
  const auto count = static_cast<int>(vt::MessageList::kPlaceAheadFrom);
  for (int i = 0; i < count; ++i) {
    auto m = std::make_shared<vt::clsMail>();
    m->MailFile = "Mail" + std::to_string(i) + "x.xml";
    m->MailAccount = box;
    m->MailFolder = box;
    // The multiplication scatters the numbers, so the mails do not arrive sorted. The alternating
    // capital matters too: by plain byte values every "Order" would come before every "order",
    // unlike in a collated order.
    m->MailSubject = (i % 2 ? "Order " : "order ") + std::to_string(i * 7919 % count);
    m->MailDateReceived = 45000 + i / 1000.0;
    gMails.mItems.Add(m, m->MailFile);
  }
  vt::SaveDocument(vt::frmMain());
  Fresh();
  vt::InitDocument(vt::frmMain());
  vt::MessageList& list = w().messageList;
  EXPECT_TRUE(list.PlacingSubjectsAhead());
  // A deadline turns a placing that never finishes into a failed test instead of a hang.
  const auto until = std::chrono::steady_clock::now() + vt::test::kHangLimit;
  // Sleeps without serving events, so the placing has to finish without help from this thread.
  while (!list.SubjectsPlacedAhead() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_TRUE(list.SubjectsPlacedAhead());
  // Taken after the placing is done, so the keys made for it are not counted against the sort.
  const uint64_t keys = vt::CollationKeysMade();
  list.Refill();
  ASSERT_EQ(list.rows.count(), count);
  list.MoveSortMark(4);
  list.Resort();
  // Checked before the loop below, so that its comparisons cannot affect the count.
  EXPECT_EQ(vt::CollationKeysMade(), keys);
  // Compares each row with the one before it, hence the start at 2; equal neighbours are allowed.
  for (int32_t i = 2; i <= list.rows.count(); ++i)
    ASSERT_LE(vt::CollateTexts(gMails.mItems.Item(list.rows.Item(i - 1)->Key)->MailSubject.str(),
                               gMails.mItems.Item(list.rows.Item(i)->Key)->MailSubject.str()),
              0)
        << i;
}

}  // namespace
