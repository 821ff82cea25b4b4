/*
 * Checks reading and writing of Prefs.dat, in the current layout, in older ones and when damaged.
 * Encode turns one PrefsValues into the bytes of a chosen version, Load puts them in a temporary
 * data folder and calls PrefsLoad, and the tests then look at the globals and the main window's
 * model. That state is shared by the whole process, so the fixture resets the globals around each
 * test. A test that resets them midway has to set gDataPath again before its next load.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/atomic_write.h"
#include "base/file_system.h"
#include "base/globals.h"
#include "core/prefs.h"
#include "models/main_window.h"
#include "records/globals.h"
#include "records/store_file.h"
#include "tests/support/temp_dir.h"

namespace {

// Values of one preferences file, written in the layout of any version V: a field is in
// the file only when V passes its gate.
struct PrefsValues {
  // These land in columns 4 to 7 of the message list, so widths[0] is Width(4) and widths[3] is
  // Width(7).
  int32_t widths[4] = {3000, 2000, 1500, 1100};
  int32_t sizes[5] = {2100, 2200, 2300, 2400, 2500};
  int16_t spare = 7;
  std::string backup = "/home/u/b.vbf";
  int16_t hours = 6;
  std::vector<std::string> safe = {"pdf", "doc"};
  int16_t level = 4;
  std::string keywords = "viagra", banned = "exe, scr", black = "spam@example.com";
  // State, left, top, width and height, in file order. The 120 also serves as a landmark: the
  // damage test searches the bytes for it.
  int32_t main[5] = {0, 120, 130, 14000, 9000};
  int32_t item[5] = {0, 10, 20, 12000, 8000};
  // tips is 0 because a load that never reaches this last field leaves 1, so a 0 afterwards shows
  // that the file was read to its end.
  int16_t sent = 1, inbox = 0, sort = 4, news = 31, company = 1, labels = 0, tips = 0;
};

// The order of the lines is the order in the file, which is not the order of the gates: the field
// of version 73 stands before that of 58. The highest gate is 73, so versions 73, 74 and 75 differ
// in their first four bytes only.
std::string Encode(int32_t V, const PrefsValues& p) {
  vt::StoreWriter w;
  w.Long(V);
  for (int32_t x : p.widths) w.Long(x);
  for (int i = 0; i < 4; ++i) w.Long(0);
  if (V >= 7)
    for (int i = 0; i < 6; ++i) w.Long(0);
  for (int32_t x : p.sizes) w.Long(x);
  w.Integer(p.spare);
  if (V >= 2) w.LStr(p.backup);
  if (V >= 3) w.Integer(p.hours);
  if (V >= 4) {
    w.Long(static_cast<int32_t>(p.safe.size()));
    for (const auto& s : p.safe) w.LStr(s);
  }
  if (V >= 8) w.Long(0);
  if (V >= 9) w.LStr("");
  if (V >= 73) w.Integer(p.level);
  if (V >= 58) w.LStr(p.keywords), w.Integer(0);
  if (V >= 59) w.LStr(p.banned), w.Integer(0);
  if (V >= 62) w.LStr(p.black), w.Integer(0);
  for (int gate : {10, 12, 22})
    if (V >= gate) w.LStr("");
  // A gate listed twice stands for two fields that came with the same version.
  for (int gate : {11, 13, 15, 21, 33, 36, 36, 40, 40, 19, 19})
    if (V >= gate) w.Integer(0);
  if (V >= 29) {
    for (int32_t x : p.main) w.Long(x);
    for (int32_t x : p.item) w.Long(x);
  }
  if (V >= 35) w.Integer(p.sent);
  if (V >= 47) w.Integer(p.inbox);
  if (V >= 46) w.Integer(p.sort);
  if (V >= 60) w.Integer(p.news);
  if (V >= 66) w.Integer(p.company);
  if (V >= 67) w.Integer(p.labels);
  if (V >= 70) w.Integer(p.tips);
  return w.Data();
}

class PrefsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vt::ResetGlobals();
    gDataPath = dir.path() + "/";
    vt::InboxColumnsEnsure(vt::frmMain());
  }
  void TearDown() override { vt::ResetGlobals(); }
  // A failed ASSERT here leaves only this helper, so the calling test goes on without having
  // loaded anything.
  void Load(const std::string& bytes) {
    ASSERT_TRUE(modTools::AtomicWriteFile(gDataPath + "Prefs.dat", bytes));
    vt::PrefsLoad(vt::frmMain());
  }
  vt::MainWindow& w() { return vt::frmMain(); }
  // Columns count from 1 and the index is not checked, so the headers must exist before this is
  // called.
  int32_t Width(int column) { return w().messageList.rows.ColumnHeaders[static_cast<std::size_t>(column - 1)].Width; }
  // Gives the hours of the checked menu item, or -1 unless exactly one of the six is checked.
  int BackupHours() {
    int found = -1, n = 0;
    for (int i = 0; i < 6; ++i)
      if (w().mnuFileSaveChecked[i]) found = vt::MainWindow::kBackupHours[i], ++n;
    return n == 1 ? found : -1;
  }
  // One digit per column, 1 where the list is sorted by it: "0001000" means column 4.
  std::string SortTags() {
    std::string s;
    for (const auto& h : w().messageList.rows.ColumnHeaders) s += h.Tag == "1" ? '1' : '0';
    return s;
  }
  vt::test::TempDir dir;
};

TEST_F(PrefsTest, SaveThenLoadRestoresEverySetting) {
  PrefsValues p;
  Load(Encode(75, p));
  EXPECT_EQ(gPrefsOld, 0);
  std::string saved = vt::PrefsEncode(vt::frmMain());
  EXPECT_EQ(saved, Encode(75, p)) << "a file of ours reads back and writes out byte for byte";

  // Every setting as read.
  EXPECT_EQ(Width(4), 3000);
  EXPECT_EQ(Width(7), 1100);
  EXPECT_EQ(w().SizeFiles, 2500);
  EXPECT_EQ(gPrefsSpare, 7);
  EXPECT_EQ(gBackupPath, "/home/u/b.vbf");
  EXPECT_EQ(BackupHours(), 6);
  EXPECT_EQ(gSafeExtensions, (std::vector<std::string>{"pdf", "doc"}));
  EXPECT_EQ(gSecurityLevel, 4);
  EXPECT_EQ(gSpamKeywords, "viagra");
  EXPECT_EQ(gBannedExtensions, "exe, scr");
  EXPECT_EQ(gBlacklist, "spam@example.com");
  EXPECT_EQ(gMainWindowLeft, 120);
  EXPECT_EQ(gMainWindowHeight, 9000);
  EXPECT_EQ(gItemWindowWidth, 12000);
  EXPECT_TRUE(w().mnuToolsSentChecked);
  EXPECT_FALSE(w().mnuToolsInboxChecked);
  EXPECT_EQ(SortTags(), "0001000");
  EXPECT_EQ(gNewsVersion, 31);
  EXPECT_TRUE(w().mnuToolsCompanyChecked);
  EXPECT_FALSE(w().mnuToolsLabelsChecked);
  EXPECT_EQ(gTipsAtStartup, 0);

  // Through the file: version 75 first, and the same settings after a fresh load.
  ASSERT_TRUE(vt::PrefsSave(vt::frmMain()));
  std::string bytes;
  ASSERT_TRUE(modTools::ReadAllBytes(gDataPath + "Prefs.dat", bytes));
  // 0x4b is 75, stored with the low byte first. The explicit length keeps the zero bytes in the
  // string.
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x4b\0\0\0", 4));
  vt::ResetGlobals();
  gDataPath = dir.path() + "/";
  vt::PrefsLoad(vt::frmMain());
  EXPECT_EQ(vt::PrefsEncode(vt::frmMain()), saved);
}

TEST_F(PrefsTest, OlderVersionsReadOnlyTheirFields) {
  PrefsValues p;
  {
    SCOPED_TRACE("74: read in full, marked old");
    Load(Encode(74, p));
    EXPECT_EQ(gPrefsOld, 1);
    EXPECT_EQ(gSecurityLevel, 4);
    EXPECT_EQ(gTipsAtStartup, 0);
  }
  {
    SCOPED_TRACE("45: no received-mail flag, no sort column, no tips (reset to 1)");
    vt::ResetGlobals();
    gDataPath = dir.path() + "/";
    vt::InboxColumnsEnsure(vt::frmMain());
    w().messageList.rows.ColumnHeaders[5].Tag = "1";
    w().messageList.rows.ColumnHeaders[6].Tag = "1";
    p.tips = 0;
    Load(Encode(45, p));
    // The values say 0, but this flag has gate 47 and is absent from a version 45 file, so the
    // item ends up checked.
    EXPECT_TRUE(w().mnuToolsInboxChecked);
    EXPECT_EQ(SortTags(), "0000011");
    EXPECT_EQ(gSecurityLevel, 3);
    EXPECT_EQ(gSpamKeywords, "");
    EXPECT_EQ(gBackupPath, "/home/u/b.vbf");
    EXPECT_EQ(BackupHours(), 6);
    EXPECT_EQ(gTipsAtStartup, 1);
  }
  {
    SCOPED_TRACE("42: the backup path is dropped for the default and the menu shows Never");
    vt::ResetGlobals();
    gDataPath = dir.path() + "/";
    vt::InboxColumnsEnsure(vt::frmMain());
    Load(Encode(42, p));
    // A version 42 file does hold the path and the 6 hours, and the loader discards both; at
    // version 45 they are kept.
    EXPECT_EQ(gBackupPath, vt::DefaultBackupPath());
    EXPECT_EQ(BackupHours(), 0);
  }
  {
    SCOPED_TRACE("30: item window size forced to its defaults below 32");
    vt::ResetGlobals();
    gDataPath = dir.path() + "/";
    vt::InboxColumnsEnsure(vt::frmMain());
    Load(Encode(30, p));
    EXPECT_EQ(gMainWindowWidth, 14000);
    // The file says 12000 by 8000, so these numbers show that the stored size was overridden,
    // while the main window keeps its stored 14000.
    EXPECT_EQ(gItemWindowWidth, 11000);
    EXPECT_EQ(gItemWindowHeight, 7000);
  }
}

TEST_F(PrefsTest, ValuesAreBroughtIntoRange) {
  struct Case {
    int32_t subject;
    // Widths are held between 100 and 20000. Zero or less counts as no width, and the column keeps
    // the 4000 it was given before the load.
    int32_t want;
  } cases[] = {{30000, 20000}, {50, 100}, {0, 4000}, {-5, 4000}, {5000, 5000}};
  for (const auto& c : cases) {
    vt::InboxColumnsEnsure(vt::frmMain());
    w().messageList.rows.ColumnHeaders[3].Width = 4000;
    PrefsValues p;
    p.widths[0] = c.subject;
    Load(Encode(75, p));
    EXPECT_EQ(Width(4), c.want) << c.subject;
  }
  PrefsValues p;
  p.hours = 4;
  p.sort = 9;
  Load(Encode(75, p));
  EXPECT_EQ(BackupHours(), 0) << "an interval of 4 hours is no menu item";
  EXPECT_EQ(SortTags(), "0000011") << "a sort column out of range sorts by date and time";

  // A negative count of safe types adds nothing and the rest of the file still reads.
  PrefsValues none;
  // With no strings after the count, a reader that takes none for a negative count stands exactly
  // at the next field.
  none.safe.clear();
  std::string negative = Encode(75, none);
  // Filled beforehand so that the empty list below proves that the load clears it.
  gSafeExtensions = {"x"};
  // Version, two groups of four longs, six longs, five sizes, the spare integer, the path with its
  // length, and the hours: 4 + 16 + 16 + 24 + 20 + 2 + 4 + 13 + 2 = 101.
  std::size_t countAt = 4 + 16 + 16 + 24 + 20 + 2 + 4 + PrefsValues{}.backup.size() + 2;
  negative.replace(countAt, 4, std::string("\xff\xff\xff\xff", 4));
  Load(negative);
  EXPECT_TRUE(gSafeExtensions.empty());
  EXPECT_EQ(gTipsAtStartup, 0);
}

TEST_F(PrefsTest, DamagedFileKeepsWhatWasReadBefore) {
  PrefsValues p;
  std::string full = Encode(75, p);
  // Cut inside the main window's placement: everything before it applies, nothing after.
  std::size_t cut = full.find(std::string("\x78\0\0\0", 4));  // gMainWindowLeft 120
  ASSERT_NE(cut, std::string::npos);
  // Keeps two of the four bytes of the left edge. The state before it is complete in the file as
  // 0, yet 2 is expected, so a placement read in part is not applied.
  Load(full.substr(0, cut + 2));
  EXPECT_EQ(gBlacklist, "spam@example.com");
  EXPECT_EQ(gMainWindowLeft, 0);
  EXPECT_EQ(gMainWindowState, 2);
  EXPECT_FALSE(w().mnuToolsSentChecked);

  // A window state that does not fit 16 bits ends the reading there.
  vt::ResetGlobals();
  gDataPath = dir.path() + "/";
  vt::InboxColumnsEnsure(vt::frmMain());
  p.main[0] = 70000;
  Load(Encode(75, p));
  EXPECT_EQ(gMainWindowState, 2);
  EXPECT_EQ(gMainWindowLeft, 0);
  // The file holds 0 here, so 1 shows that nothing after the bad state was taken.
  EXPECT_EQ(gTipsAtStartup, 1);

  // A text length beyond the file.
  vt::ResetGlobals();
  gDataPath = dir.path() + "/";
  std::string bad = Encode(75, PrefsValues{});
  // Offset 82, the length in front of the backup path. The bytes put there read as 2147483647; the
  // spare integer just before them still applies.
  std::size_t pathAt = 4 + 16 + 16 + 24 + 20 + 2;
  bad.replace(pathAt, 4, std::string("\xff\xff\xff\x7f", 4));
  Load(bad);
  EXPECT_EQ(gPrefsSpare, 7);
  EXPECT_EQ(gBackupPath, vt::DefaultBackupPath());

  // A missing file changes nothing.
  modTools::DeleteFileLiteral(gDataPath + "Prefs.dat");
  // Neither the 3 left by a file without this field nor the 4 in the test's files, so a reset or a
  // stray read would show.
  gSecurityLevel = 2;
  vt::PrefsLoad(vt::frmMain());
  EXPECT_EQ(gSecurityLevel, 2);
}

}  // namespace
