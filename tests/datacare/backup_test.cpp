// Backups of the data folder and their restore: what the archive holds (and never holds),
// the notices of a failed backup, the automatic backup's interval, and archives that must
// not touch the data folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>

#include "base/atomic_write.h"
#include "base/dates.h"
#include "base/file_system.h"
#include "base/globals.h"
#include "core/backup.h"
#include "core/hooks.h"
#include "core/prefs.h"
#include "models/main_window.h"
#include "pipeline/intake.h"
#include "platform/certs/cert_store.h"
#include "platform/zip/zip_archive.h"
#include "records/account.h"
#include "records/globals.h"
#include "records/mail.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_certs.h"

namespace vt::test {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

// Runs the command through the shell and gathers its standard output up to end of file. The exit
// status is dropped, and a command that cannot be started gives an empty string, so a caller must
// also look for something it expects in the output. Callers put paths in single quotes because
// backup names may hold spaces.
std::string Shell(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

// The data folder lies one level below the temporary folder. Archives, the configuration folder
// and anything that escapes a restore therefore land beside the data folder, where Snapshot() does
// not count them.
class BackupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGlobals();
    // The trailing slash is needed: paths are built by plain concatenation, here and in the
    // helpers below.
    gDataPath = dir_.path() + "/data/";
    ::setenv("XDG_CONFIG_HOME", (dir_.path() + "/config").c_str(), 1);
    for (const char* f : {"Temp/Unzip", "Cleanup", "Attachments"}) fs::create_directories(gDataPath + f);
    // The recorder captures this fixture, so it must not outlive it; TearDown clears the hooks for
    // that reason.
    logicHooks().backup.postNotice = [this](MainWindow&, const std::string& name, const std::string& subject,
                                            const std::string& body) {
      notices.push_back(name + "|" + subject + "|" + body);
    };
  }
  void TearDown() override {
    // Hooks set here or in a test body hold references to the fixture and to locals of the test.
    // Clearing them keeps a later test from calling into objects that are gone.
    logicHooks().backup = {};
    ::unsetenv("XDG_CONFIG_HOME");
    ResetGlobals();
  }
  // Makes the parent folders first, so a test can name a nested file directly. A failed ASSERT
  // here leaves only this helper; the calling test goes on.
  void Put(const std::string& rel, const std::string& bytes) {
    fs::create_directories(fs::path(gDataPath + rel).parent_path());
    ASSERT_TRUE(modTools::AtomicWriteFile(gDataPath + rel, bytes));
  }
  // Every regular file of the data folder, by relative path.
  Files Snapshot() {
    Files out;
    // The iterator does not descend into links to folders, so what such a link leads to is not
    // counted as data.
    for (const auto& e : fs::recursive_directory_iterator(gDataPath))
      if (e.is_regular_file()) {
        std::string bytes;
        (void)modTools::ReadAllBytes(e.path().string(), bytes);
        // Relative names with forward slashes have the form of the archive's entry names, which
        // lets a snapshot be compared directly with a listing.
        out[e.path().lexically_relative(gDataPath).generic_string()] = bytes;
      }
    return out;
  }
  // Removes the contents but keeps the data folder itself. Temp, Cleanup and Attachments go too,
  // so a restore after this has to make the folders it needs.
  void Empty() {
    for (const auto& e : fs::directory_iterator(gDataPath)) fs::remove_all(e.path());
  }
  // Writes to one fixed path, so a second call replaces the archive of the first; restore one
  // before making the next. The checks are EXPECT because ASSERT cannot be used in a function that
  // returns a value.
  std::string WriteArchive(const std::vector<ZipEntry>& entries) {
    std::string bytes;
    EXPECT_TRUE(WriteZip(entries, bytes));
    const std::string path = dir_.path() + "/crafted.vbf";
    EXPECT_TRUE(modTools::AtomicWriteFile(path, bytes));
    return path;
  }

  TempDir dir_;
  // Posted notices in order, each as "name|subject|body".
  std::vector<std::string> notices;
};

TEST_F(BackupTest, ArchiveHoldsEveryDataFileAndRestoresThemByteForByte) {
  Put("Mail12345x.xml", "<mail/>");
  // The length is given because the text starts with a NUL byte, at which a plain C string would
  // end: three control or high bytes, a space and the six letters of "binary" make 10.
  Put("Letter2x.xml", std::string("\0\x01\xff binary", 10));
  Put("messageids.txt", "<a@x>\r\n");
  Put("Attachments/Letter2x/report.pdf", "%PDF");
  Put("Temp/StatusReceiveA1.dat", "OK");
  Put("Cleanup/left.txt", "x");
  Put("picture 1.jpg", "jpg");
  const std::string vbf = dir_.path() + "/out/Veltrane Backup.vbf";
  fs::create_directories(dir_.path() + "/out");
  ASSERT_TRUE(BackupSave(vt::frmMain(), vbf));
  EXPECT_TRUE(notices.empty());
  EXPECT_FALSE(fs::exists(gDataPath + kBackupWork));

  struct stat st {};
  ASSERT_EQ(::stat(vbf.c_str(), &st), 0);
  // The mask leaves the permission bits: the owner may read and write the archive, group and
  // others may do nothing.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Taken after the backup because BackupSave writes the stores itself; a snapshot from before
  // would lack them.
  const Files before = Snapshot();  // the stores as the backup saved them
  // An external unzip lists one name per line, so the archive is checked by a reader other than
  // the program's own zip code.
  std::string listed = Shell("unzip -Z1 '" + vbf + "'");
  std::vector<std::string> names;
  // Splits at line ends. For "a\nb\n" it takes "a", moves to 2, takes "b", moves to 4 and stops,
  // so the final line end adds no empty name. A last line without one is taken up to the end.
  for (std::size_t p = 0; p < listed.size();) {
    std::size_t e = listed.find('\n', p);
    names.push_back(listed.substr(p, e - p));
    p = e == std::string::npos ? listed.size() : e + 1;
  }
  // The snapshot is a map and yields its names in sorted order, so the listing is sorted to match.
  // Comparing whole lists also catches a name stored twice.
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected;
  for (const auto& [rel, bytes] : before) expected.push_back(rel);
  EXPECT_EQ(names, expected);
  // The test never put this file there, so it can only come from BackupSave storing the accounts
  // before it collects files.
  EXPECT_TRUE(std::count(names.begin(), names.end(), "Accounts.dat")) << "the stores are saved first";

  // With the folder emptied, whatever the next snapshot finds must have come out of the archive.
  Empty();
  std::string detail;
  ASSERT_EQ(RestoreBackupFiles(vbf, detail), RestoreResult::Restored) << detail;
  EXPECT_EQ(Snapshot(), before);
  // Snapshot() lists regular files only and would miss an empty working folder, so the top level
  // is looked through as well. rfind with position 0 matches only at the start of the name.
  for (const auto& e : fs::directory_iterator(gDataPath))
    EXPECT_NE(e.path().filename().string().rfind(".restore-", 0), 0u) << "no working folder is left";
}

TEST_F(BackupTest, NoPrivateKeyEverEntersTheArchive) {
  // The key that protects passwords and a certificate with its private key live in the
  // configuration folder; here that folder even lies inside the data folder.
  ::setenv("XDG_CONFIG_HOME", (gDataPath + ".config").c_str(), 1);
  TestCerts certs(dir_.path());
  ASSERT_TRUE(certs.ok());
  ASSERT_TRUE(certs.Make("ann", "ann@example.org"));
  std::string cert, key;
  ASSERT_TRUE(modTools::ReadAllBytes(dir_.path() + "/ann.pem", cert));
  ASSERT_TRUE(modTools::ReadAllBytes(dir_.path() + "/ann.key", key));
  CertStore store(CertStoreKind::CurrentUser);
  ASSERT_EQ(store.AddCertWithKey(cert, key), 1) << store.ErrorLogText();
  ASSERT_TRUE(modTools::AtomicWriteFile(gDataPath + ".config/Veltrane/password.key", std::string(32, '\x42')));
  // A link in the data folder to the key file is not followed either.
  fs::create_symlink(dir_.path() + "/ann.key", gDataPath + "linked.key");
  Put("Mail1x.xml", "<mail/>");

  const std::string vbf = dir_.path() + "/b.vbf";
  ASSERT_TRUE(BackupSave(vt::frmMain(), vbf));
  std::vector<ZipListing> listing;
  std::string error;
  ASSERT_EQ(ListZipFile(vbf, listing, error), ZipResult::Ok);
  // Names are checked as well as contents: the password key is plain bytes without a marker that a
  // text search could find.
  for (const ZipListing& e : listing) {
    EXPECT_EQ(e.name.find(".config"), std::string::npos) << e.name;
    EXPECT_NE(e.name, "linked.key");
  }
  // The contents are searched after unpacking, since compressed data would hide the marker of a
  // PEM key.
  const std::string text = Shell("unzip -p '" + vbf + "'");
  EXPECT_EQ(text.find("PRIVATE KEY"), std::string::npos);
  // Guards the check above: if unzip failed, the output would be empty and the missing key text
  // would prove nothing.
  EXPECT_NE(text.find("<mail/>"), std::string::npos);
}

TEST_F(BackupTest, FailuresPostTheTwoNoticesInOrderAndLeaveNoWorkFile) {
  // The default mailbox receives them as mails from "Mailer-Daemon".
  auto a = std::make_shared<clsAccount>();
  a->AccountKey = "A1";
  a->AccountName = "Home";
  a->AccountEmail = "me@example.org";
  a->AccountDefault = 1;
  gAccounts.Add(a);
  // Replaces the fixture's recorder with the real notice function, so the notices arrive in gMails
  // and can be checked as mails.
  logicHooks().backup.postNotice = &MailPostNotice;
  // The archive cannot be made: its work file's place is taken by a folder.
  fs::create_directories(gDataPath + kBackupWork);
  EXPECT_FALSE(BackupSave(vt::frmMain(), dir_.path() + "/b.vbf"));
  // ASSERT, because the lines below use both mails. Item() counts from 1, so the order of the two
  // notices is checked too.
  ASSERT_EQ(gMails.count(), 2);
  EXPECT_EQ(gMails.Item(1)->MailSubject, "Error - The backup archive file could not be created");
  EXPECT_EQ(gMails.Item(1)->MailFromName, "Mailer-Daemon");
  EXPECT_EQ(gMails.Item(2)->MailSubject, "Error - The backup file could not be saved");
  EXPECT_NE(gMails.Item(2)->MailBody().find(
                "An error was encountered when attempting to save the backup file to: " + dir_.path() + "/b.vbf"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(dir_.path() + "/b.vbf"));

  // The copy fails (no such folder): only the second notice; the work file is gone.
  fs::remove_all(gDataPath + kBackupWork);
  // Back to the recorder. The first failure went to gMails, so notices is still empty and the
  // count of one below belongs to this failure alone.
  logicHooks().backup.postNotice = [this](MainWindow&, const std::string& name, const std::string& subject,
                                          const std::string& body) {
    notices.push_back(name + "|" + subject + "|" + body);
  };
  const std::string missing = dir_.path() + "/no such folder/b.vbf";
  EXPECT_FALSE(BackupSave(vt::frmMain(), missing));
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0],
            "Mailer-Daemon|Error - The backup file could not be saved|An error was encountered when "
            "attempting to save the backup file to: " +
                missing);
  // Here the archive was made and only the copy to its destination failed, so this shows that the
  // work file is removed on the failure path too.
  EXPECT_FALSE(fs::exists(gDataPath + kBackupWork));
}

TEST_F(BackupTest, AutomaticBackupIsDueOnlyAfterMoreThanItsInterval) {
  MainWindow& w = frmMain();
  gBackupPath = dir_.path() + "/auto.vbf";
  // One fixed time serves all the checks, so the clock running on cannot tip a case that sits
  // exactly on the limit.
  const OleDate now = Now();
  // Dates count in days, and a day has 1440 minutes.
  const double minute = 1.0 / 1440;
  // Exactly the interval is not enough: 120 minutes after the last backup none is due, 121 minutes
  // after it one is.
  gLastBackup = now - 120 * minute;
  EXPECT_FALSE(BackupDue(w, now)) << "Every 2 Hours, 120 minutes: not yet";
  gLastBackup = now - 121 * minute;
  EXPECT_TRUE(BackupDue(w, now));
  gNumWindows = 1;
  EXPECT_FALSE(BackupDue(w, now)) << "never while a counted window is open";
  gNumWindows = 0;
  // The interval of each item; none checked is an hour; "Never" never.
  const int32_t minutes[6] = {0, 60, 120, 180, 360, 720};
  // The position of the checked item selects the interval, for example item 4 gives 360 minutes.
  // Clearing first leaves a single item checked in each round.
  for (int i = 0; i < 6; ++i) {
    w.ClearBackupMenus();
    w.mnuFileSaveChecked[i] = true;
    EXPECT_EQ(BackupIntervalMinutes(w), minutes[i]) << i;
  }
  w.ClearBackupMenus();
  EXPECT_EQ(BackupIntervalMinutes(w), 60);
  w.mnuFileSaveChecked[0] = true;
  // 100000 minutes is more than 69 days, beyond the longest interval of 720 minutes, so only the
  // "Never" item can hold the backup back.
  gLastBackup = now - 100000 * minute;
  EXPECT_FALSE(BackupDue(w, now));
  // The window comes from frmMain() and not from the fixture, so the two-hour item that the first
  // check relied on is put back.
  w.ClearBackupMenus();
  w.mnuFileSaveChecked[2] = true;
}

TEST_F(BackupTest, BadArchivesNeverTouchTheData) {
  Put("Accounts.dat", "accounts");
  Put("Mail1x.xml", "<mail/>");
  Put("Temp/StatusSendA1.dat", "OK");
  const Files before = Snapshot();
  struct Case {
    const char* what;
    // A function rather than a ready path: WriteArchive reuses one file, so the archive of a case
    // must be made right before its restore.
    std::function<std::string()> make;
    RestoreResult expected;
  };
  const std::vector<Case> cases = {
      {"not a zip",
       [&] {
         (void)modTools::AtomicWriteFile(dir_.path() + "/t.vbf", "just text, no archive");
         return dir_.path() + "/t.vbf";
       },
       RestoreResult::Unreadable},
      {"missing file", [&] { return dir_.path() + "/none.vbf"; }, RestoreResult::Unreadable},
      {"parent folder",
       [&] {
         // The good entry comes first on purpose: one entry that leaves the folder rejects the
         // whole archive, and "new" must not replace the accounts.
         return WriteArchive({{"Accounts.dat", "new"}, {"../evil", "x"}});
       },
       RestoreResult::UnsafeEntry},
      {"absolute path",
       [&] {
         return WriteArchive({{"/tmp/evil", "x"}});
       },
       RestoreResult::UnsafeEntry},
      {"backslash parent",
       [&] {
         // Backslashes count as separators too. From Temp, two steps up end beside the data
         // folder, which is where the loop below looks for "evil".
         return WriteArchive({{"Temp\\..\\..\\evil", "x"}});
       },
       RestoreResult::UnsafeEntry},
      {"drive",
       [&] {
         return WriteArchive({{"C:/evil", "x"}});
       },
       RestoreResult::UnsafeEntry},
      {"no store file (a photo and a readme)",
       [&] {
         // Both names are harmless, but without any store the archive is not taken for a backup.
         // Restoring it would otherwise clear the user's data for a photo.
         return WriteArchive({{"photo.jpg", "\xff\xd8 picture"}, {"readme.txt", "read me"}});
       },
       RestoreResult::NotABackup},
      {"far more unpacked than the archive's size",
       [&] {
         // 40u << 20 is 41943040 zero bytes, 40 MiB that pack down to a tiny archive. The size
         // limit has to stop it before the data folder is touched.
         return WriteArchive({{"Accounts.dat", "a"}, {"Mail2x.xml", std::string(40u << 20, '\0')}});
       },
       RestoreResult::TooLarge},
      {"a folder where a store goes",
       [&] {
         // The entry makes a folder of Accounts.dat, where the program needs a file. Folders.dat
         // beside it is a proper store, and the result is Damaged, not NotABackup.
         return WriteArchive({{"Accounts.dat/x", "x"}, {"Folders.dat", "folders"}});
       },
       RestoreResult::Damaged},
      {"a folder where another of its files goes",
       [&] {
         // Mail3x.xml would have to be a file and a folder at once, which no file system can hold.
         return WriteArchive({{"Accounts.dat", "a"}, {"Mail3x.xml", "m"}, {"Mail3x.xml/y", "y"}});
       },
       RestoreResult::Damaged},
      {"a file where one of the program's folders goes",
       [&] {
         return WriteArchive({{"Accounts.dat", "a"}, {"Temp", "not a folder"}});
       },
       RestoreResult::Damaged},
      {"truncated",
       [&] {
         // A zip file keeps its directory of entries at the end, so the first half has lost the
         // list of what it holds.
         std::string bytes;
         (void)WriteZip({{"Accounts.dat", std::string(5000, 'a')}}, bytes);
         (void)modTools::AtomicWriteFile(dir_.path() + "/cut.vbf", bytes.substr(0, bytes.size() / 2));
         return dir_.path() + "/cut.vbf";
       },
       RestoreResult::Unreadable},
  };
  // The data is not reset between cases. Each must leave it exactly as it was, and a change made
  // by one would show in those after it too.
  for (const Case& c : cases) {
    std::string detail;
    EXPECT_EQ(RestoreBackupFiles(c.make(), detail), c.expected) << c.what;
    EXPECT_EQ(Snapshot(), before) << c.what;
    EXPECT_FALSE(fs::exists(dir_.path() + "/evil")) << c.what;
  }
  // A damaged entry (its bytes changed after the checksum): nothing changes either.
  std::string bytes;
  ASSERT_TRUE(WriteZip({{"Accounts.dat", std::string(4000, 'b')}}, bytes));
  // The first match is the name in the entry's own header, ahead of the data. Adding 12, the
  // length of the name, and 10 more leads past it into the packed bytes.
  const std::size_t at = bytes.find("Accounts.dat") + 12 + 10;
  // XOR with a mask that is not zero is certain to change the byte, whatever its value.
  bytes[at] = static_cast<char>(bytes[at] ^ 0x55);
  ASSERT_TRUE(modTools::AtomicWriteFile(dir_.path() + "/bad.vbf", bytes));
  std::string detail;
  // The changed byte may break the unpacking or only the checksum, so no particular result is
  // demanded, just not Restored.
  EXPECT_NE(RestoreBackupFiles(dir_.path() + "/bad.vbf", detail), RestoreResult::Restored);
  EXPECT_EQ(Snapshot(), before);

  // A good archive without Accounts.dat: the stores and message files go, other files stay.
  std::string good = WriteArchive({{"Notes.dat", "notes"}, {"Attachments/x/y.txt", "y"}});
  ASSERT_EQ(RestoreBackupFiles(good, detail), RestoreResult::Restored) << detail;
  // Accounts.dat, Mail1x.xml and Temp/StatusSendA1.dat were there before and are gone, although
  // the archive names none of them. A status file in Temp is cleared along with the stores.
  EXPECT_EQ(Snapshot(), (Files{{"Notes.dat", "notes"}, {"Attachments/x/y.txt", "y"}}));
}

// What stands in a store's place in the data folder (a folder, a link) gives way to the
// backup's store, and a folder of the program that leads elsewhere is neither emptied nor
// written through.
TEST_F(BackupTest, RestoreGoesOverWhatStandsInAStoresPlaceAndNeverThroughALink) {
  const std::string outside = dir_.path() + "/thesis/";
  fs::create_directories(outside);
  ASSERT_TRUE(modTools::AtomicWriteFile(outside + "thesis.txt", "chapter one"));
  ASSERT_TRUE(modTools::AtomicWriteFile(outside + "notes.dat", "notes"));
  // A folder with something in it cannot be replaced by renaming a file over it; the restore has
  // to move it out of the way first.
  fs::create_directories(gDataPath + "Accounts.dat/x");
  fs::create_symlink(outside, gDataPath + "Folders.dat");
  // SetUp made Temp as a real folder; it must go before a link can take its name.
  fs::remove_all(gDataPath + "Temp");
  fs::create_directory_symlink(outside, gDataPath + "Temp");
  std::string detail;
  const std::string good = WriteArchive({{"Accounts.dat", "accounts"}, {"Folders.dat", "folders"}});
  ASSERT_EQ(RestoreBackupFiles(good, detail), RestoreResult::Restored) << detail;
  EXPECT_EQ(modTools::ReadFile(gDataPath + "Accounts.dat"), "accounts");
  EXPECT_EQ(modTools::ReadFile(gDataPath + "Folders.dat"), "folders");
  // Restoring clears Temp, as the bad-archive test shows. Here Temp is a link, so these two files
  // show that the clearing stops at the link.
  EXPECT_EQ(modTools::ReadFile(outside + "thesis.txt"), "chapter one");
  EXPECT_EQ(modTools::ReadFile(outside + "notes.dat"), "notes");
  // An archive that would put a file into the linked Temp is not put in place.
  const std::string through = WriteArchive({{"Accounts.dat", "other"}, {"Temp/x.txt", "x"}});
  // Failed and not UnsafeEntry: the name "Temp/x.txt" is fine in itself, and it is the link on the
  // disk that makes it impossible.
  EXPECT_EQ(RestoreBackupFiles(through, detail), RestoreResult::Failed);
  EXPECT_FALSE(fs::exists(outside + "x.txt"));
  // Still the text of the first restore: the accounts of the refused archive are not left in place
  // on their own.
  EXPECT_EQ(modTools::ReadFile(gDataPath + "Accounts.dat"), "accounts");
}

// Half-written files of writes cut short never enter a backup, nor come back from one.
TEST_F(BackupTest, LeftoversOfCutWritesStayOutOfBackups) {
  Put("Accounts.dat", "accounts");
  // A leftover is named by a dot, sixteen hex digits and ".part". The note below has a further
  // ending, so it is the user's own file and stays in the backup.
  Put(".0123456789abcdef.part", "half a store");
  Put("Attachments/.fedcba9876543210.part", "half a picture");
  Put(".0123456789abcdef.part.note", "the user's");
  // Lists the files without making a backup, so no stores are written first and the list holds
  // just what was put here.
  const std::vector<std::string> list = BackupFileList();
  EXPECT_EQ(list, (std::vector<std::string>{".0123456789abcdef.part.note", "Accounts.dat"}));
  Empty();
  std::string detail;
  // An archive that already holds a leftover is not refused: the entry is passed over and the rest
  // is restored.
  const std::string old = WriteArchive({{"Accounts.dat", "a"}, {".00000000000000aa.part", "half"}});
  ASSERT_EQ(RestoreBackupFiles(old, detail), RestoreResult::Restored) << detail;
  EXPECT_EQ(Snapshot(), (Files{{"Accounts.dat", "a"}}));
}

// A restore killed at each stage (a child process ends at a chosen step of its progress):
// the next start undoes it until the journal says every file is in place, and finishes it
// after; either way no working folder is left and the user is told which.
TEST_F(BackupTest, NextStartFinishesOrUndoesARestoreCutShort) {
  Put("Accounts.dat", "accounts before");
  Put("Mail1x.xml", "<mail before/>");
  Put("messageids.txt", "<a@x>\r\n");
  Put("Attachments/Letter1x/a.txt", "attachment before");
  const Files before = Snapshot();
  const std::string vbf = WriteArchive({{"Accounts.dat", "accounts of the backup"},
                                        {"Mail1x.xml", "<mail of the backup/>"},
                                        {"Mail2x.xml", "<second mail/>"},
                                        {"Attachments/Letter2x/b.txt", "b"}});
  std::vector<uint64_t> seen;
  // Packs both values into one number so that a single comparison checks them: step 3 of 9 is 309.
  logicHooks().backup.progressStep = [&](uint64_t done, uint64_t total) { seen.push_back(done * 100 + total); };
  std::string detail;
  ASSERT_EQ(RestoreBackupFiles(vbf, detail), RestoreResult::Restored) << detail;
  // The state a finished restore must reach, kept to compare with the one recovered after the last
  // step.
  const Files restored = Snapshot();
  // 4 entries unpacked, 4 put in place, then done: 9 steps in order.
  ASSERT_EQ(seen.size(), 9u);
  for (uint64_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], (i + 1) * 100 + 9);

  auto reset = [&] {
    Empty();
    for (const auto& [rel, bytes] : before) Put(rel, bytes);
  };
  // Steps 1 and 4 fall in the unpacking, 5 to 8 in the putting in place, and 9 is the end. At 8
  // the last file is in place but the restore is not yet marked done, so it is still undone.
  for (uint64_t killAt : {1, 4, 5, 7, 8, 9}) {
    SCOPED_TRACE("killed at step " + std::to_string(killAt));
    reset();
    // The child shares the disk but has its own copy of memory, so the hook it sets does not reach
    // the parent.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      logicHooks().backup.progressStep = [killAt](uint64_t done, uint64_t) {
        // _exit runs no destructors or exit handlers, so the working folder stays as a kill would
        // leave it and the child does not delete the temporary folder.
        if (done == killAt) ::_exit(0);
      };
      std::string d;
      RestoreBackupFiles(vbf, d);
      ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Status 0 comes only from the hook. A restore that ended without reaching the step leaves
    // with 1, and the recovery check would then mean nothing.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child reached the step";
    const std::string told = RecoverInterruptedRestore();
    if (killAt == 9) {
      EXPECT_NE(told.find("It has been finished"), std::string::npos) << told;
      EXPECT_EQ(Snapshot(), restored);
    } else {
      EXPECT_NE(told.find("It has been undone"), std::string::npos) << told;
      // Includes messageids.txt and the old attachment, which the archive does not hold: undoing
      // must bring back what the restore moved away, not just the replaced files.
      EXPECT_EQ(Snapshot(), before);
    }
    for (const auto& e : fs::directory_iterator(gDataPath))
      EXPECT_NE(e.path().filename().string().rfind(".restore-", 0), 0u) << e.path();
    EXPECT_EQ(RecoverInterruptedRestore(), "") << "nothing is left for a second start";
  }
}

}  // namespace
}  // namespace vt::test
