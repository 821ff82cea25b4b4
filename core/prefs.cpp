/*
 * Keeps the client's settings in process globals and moves them to and from one binary file. The
 * file carries no field names: ReadPrefs and PrefsEncode agree by order and size alone, so a
 * change in one needs the same change in the other. The version number at the front tells the
 * reader which fields to expect, and values are applied as the reading goes on. Places whose
 * values are no longer used are read and dropped, and written as zeros or empty strings.
 */
#include "core/prefs.h"

#include <cmath>
#include <limits>

#include "base/atomic_write.h"
#include "base/globals.h"
#include "base/paths.h"
#include "models/main_window.h"
#include "records/globals.h"
#include "records/store_file.h"

// Start values: vt::ResetPrefsGlobals(), applied once at load and by every reset.
std::string gBackupPath;
int32_t gTipsAtStartup;
int16_t gPrefsSpare;
// gPrefsOld is defined beside the mailbox store that reads it (records/globals.cpp), so
// that the transfer program, which links the records but not the client core, has it too.
int16_t gSecurityLevel;
std::string gSpamKeywords;
std::string gBannedExtensions;
std::string gBlacklist;
std::vector<std::string> gSafeExtensions;
int16_t gNewsVersion;
int16_t gMainWindowState;
int32_t gMainWindowLeft, gMainWindowTop, gMainWindowWidth, gMainWindowHeight;
int16_t gItemWindowState;
int32_t gItemWindowLeft, gItemWindowTop, gItemWindowWidth, gItemWindowHeight;

int32_t gMessagesPending;
int32_t gNumAlerts;
int32_t gAlertBackColor;
int32_t gColorNavy;
int32_t gColorDarkRed;
int32_t gBorders;
vt::OleDate gLastBackup;
vt::OleDate gLastUpdate;

namespace vt {

namespace {

// Null until SetSpamKeywordsLoader is called; reading the preferences works without it.
void (*gSpamKeywordsLoader)() = nullptr;

// Objects of one source file are initialised in the order of their definitions, so this one must
// stay below the globals it fills. Placed above them, it would assign to strings not yet
// constructed.
struct RegisterReset {
  RegisterReset() {
    ResetPrefsGlobals();
    RegisterGlobalReset(&ResetPrefsGlobals);
  }
} gRegisterReset;

// Message-list columns 4 to 7 and the largest width each takes from the file.
constexpr int32_t kColumnMax[4] = {20000, 5000, 2000, 2000};

// Puts the single check mark of the Automatic Backup menu on the item of that many hours,
// on "Never" for any other value.
void SetBackupMenu(MainWindow& w, int32_t hours) {
  w.ClearBackupMenus();
  // "Never" is the starting choice, and a matching item takes the mark over. The loop begins at 1
  // because item 0 is this fallback.
  w.mnuFileSaveChecked[0] = true;
  for (int i = 1; i < 6; ++i)
    if (MainWindow::kBackupHours[i] == hours) {
      w.mnuFileSaveChecked[0] = false;
      w.mnuFileSaveChecked[i] = true;
    }
}

// Rounds to the nearest whole number. The test is written as a negation so that NaN, which fails
// both comparisons, gives 0 like a value out of range. ReadPrefs takes a width of 0 as "leave the
// column alone".
int32_t Twips(double v) {
  double r = std::nearbyint(v);
  if (!(r >= std::numeric_limits<int32_t>::min() && r <= std::numeric_limits<int32_t>::max())) return 0;
  return static_cast<int32_t>(r);
}

bool Fits16(int32_t v) { return v >= INT16_MIN && v <= INT16_MAX; }

// Reads the file's fields in order; returns at the first field that cannot be read, the
// fields before it applied. True when every field read and the file ended after the last.
bool ReadPrefs(MainWindow& w, StoreReader& r) {
  const int32_t V = r.Long();
  if (r.Failed()) return false;
  // The flag is raised here for an older file and lowered by PrefsSave; a file of the current
  // version or a newer one does not touch it.
  if (V < kPrefsVersion) gPrefsOld = 1;

  for (int i = 0; i < 4; ++i) {
    int32_t width = r.Long();
    if (r.Failed()) return false;
    // Zero or a negative width keeps the present one; others are brought into range. For column 5
    // a stored 6000 becomes 5000, and 40 becomes 100.
    if (width > 0) {
      if (width > kColumnMax[i]) width = kColumnMax[i];
      if (width < 100) width = 100;
      w.messageList.SetColumnWidth(4 + i, width);
    }
  }
  // These values are read just to move past them: four, and six more from version 7, which are the
  // ten zeros PrefsEncode writes.
  for (int i = 0; i < 4; ++i) r.Long();
  if (V >= 7)
    for (int i = 0; i < 6; ++i) r.Long();
  if (r.Failed()) return false;

  for (int32_t* size : {&w.SizeLeft, &w.SizeRight, &w.SizeFavorites, &w.SizePreview, &w.SizeFiles}) {
    int32_t v = r.Long();
    if (r.Failed()) return false;
    if (v > 0) *size = v;
  }
  // Fields are read into a local first, so a failed read leaves the global at its former value.
  int16_t spare = r.Integer();
  if (r.Failed()) return false;
  gPrefsSpare = spare;

  if (V >= 2) {
    std::string path = r.LStr();
    if (r.Failed()) return false;
    gBackupPath = path;
  }
  // The path of an older file is read to keep the position, then dropped. For version 20 the next
  // block fills in the default path and 2 hours, and the last of these steps sets the menu again
  // with 0.
  if (V < 43) gBackupPath.clear();
  if (V >= 3) {
    int32_t hours = r.Integer();
    if (r.Failed()) return false;
    // An empty path brings the default archive and 2 hours, whatever number of hours the file
    // held.
    if (gBackupPath.empty()) {
      gBackupPath = DefaultBackupPath();
      hours = 2;
    }
    SetBackupMenu(w, hours);
  }
  if (V < 43) SetBackupMenu(w, 0);

  // The file's list replaces the present one. Damage before this point returns earlier and leaves
  // the list as it was.
  gSafeExtensions.clear();
  if (V >= 4) {
    int32_t n = r.Long();
    // Testing Failed() in the loop stops a damaged, huge count at the first string that cannot be
    // read. A negative count reads nothing.
    for (int32_t i = 0; i < n && !r.Failed(); ++i) {
      std::string ext = r.LStr();
      if (!r.Failed()) gSafeExtensions.push_back(std::move(ext));
    }
    if (r.Failed()) return false;
  }
  if (V >= 8) {
    int32_t n = r.Long();
    for (int32_t i = 0; i < n && !r.Failed(); ++i) r.LStr();
  }
  if (V >= 9) r.LStr();
  if (r.Failed()) return false;

  // The version gates do not rise through the file: the field of version 73 stands before that of
  // version 58. What counts is the place in the file, so these blocks must not be sorted by
  // version.
  if (V >= 73) {
    int16_t level = r.Integer();
    if (r.Failed()) return false;
    gSecurityLevel = level;
  }
  if (V >= 58) {
    std::string kw = r.LStr();
    // A number follows each of the three texts and is dropped, but it must be readable before the
    // text is applied.
    r.Integer();
    if (r.Failed()) return false;
    gSpamKeywords = kw;
    if (gSpamKeywordsLoader) gSpamKeywordsLoader();
  }
  if (V >= 59) {
    std::string banned = r.LStr();
    r.Integer();
    if (r.Failed()) return false;
    gBannedExtensions = banned;
  }
  if (V >= 62) {
    std::string black = r.LStr();
    r.Integer();
    if (r.Failed()) return false;
    gBlacklist = black;
  }
  // Dropped fields: three strings, five 16-bit numbers and three runs of 4 bytes. PrefsEncode
  // writes the numbers and runs together as eleven 16-bit zeros, 10 + 12 = 22 bytes.
  if (V >= 10) r.LStr();
  if (V >= 12) r.LStr();
  if (V >= 22) r.LStr();
  if (V >= 11) r.Integer();
  if (V >= 13) r.Integer();
  if (V >= 15) r.Integer();
  if (V >= 21) r.Integer();
  if (V >= 33) r.Integer();
  if (V >= 36) r.Skip(4);
  if (V >= 40) r.Skip(4);
  if (V >= 19) r.Skip(4);
  if (r.Failed()) return false;

  if (V >= 29) {
    // The ten values are read before the first is applied, so a file cut off inside the block
    // changes neither window. A bad v[5] is noticed later, when the main window's values are
    // already set.
    int32_t v[10];
    for (int32_t& x : v) {
      x = r.Long();
      if (r.Failed()) return false;
    }
    if (!Fits16(v[0])) return false;
    gMainWindowState = static_cast<int16_t>(v[0]);
    gMainWindowLeft = v[1];
    gMainWindowTop = v[2];
    gMainWindowWidth = v[3];
    gMainWindowHeight = v[4];
    if (!Fits16(v[5])) return false;
    gItemWindowState = static_cast<int16_t>(v[5]);
    gItemWindowLeft = v[6];
    gItemWindowTop = v[7];
    gItemWindowWidth = v[8];
    gItemWindowHeight = v[9];
  }
  // This also overrides the size just read from a file of version 29 to 31.
  if (V < 32) {
    gItemWindowWidth = 11000;
    gItemWindowHeight = 7000;
  }

  // Reads one menu check mark. A file older than `gate` has no such field, so the mark stays as it
  // is and reading goes on; any stored value but 1 clears it.
  auto flag = [&](int32_t gate, bool& checked) {
    if (V < gate) return true;
    int16_t v = r.Integer();
    if (r.Failed()) return false;
    checked = v == 1;
    return true;
  };
  if (!flag(35, w.mnuToolsSentChecked)) return false;
  if (!flag(47, w.mnuToolsInboxChecked)) return false;
  if (V >= 46) {
    int16_t column = r.Integer();
    if (r.Failed()) return false;
    w.messageList.SetStoredSortColumn(column);
  }
  if (V >= 60) {
    int16_t news = r.Integer();
    if (r.Failed()) return false;
    gNewsVersion = news;
  }
  if (!flag(66, w.mnuToolsCompanyChecked)) return false;
  if (!flag(67, w.mnuToolsLabelsChecked)) return false;
  if (V >= 70) {
    int16_t tips = r.Integer();
    if (r.Failed()) return false;
    gTipsAtStartup = tips;
  }
  // Turns the tips on even when a file of version 70 or 71 stored another value.
  if (V < 72) gTipsAtStartup = 1;
  return r.AtEnd();
}

}  // namespace

// The name is appended directly, so HomeFolder() has to end with its separator.
std::string DefaultBackupPath() { return HomeFolder() + "Veltrane Backup.vbf"; }

void ResetPrefsGlobals() {
  gBackupPath = DefaultBackupPath();
  gTipsAtStartup = 1;
  gPrefsSpare = 0;
  gSecurityLevel = 3;
  gSpamKeywords.clear();
  gBannedExtensions = kDefaultBannedExtensions;
  gBlacklist.clear();
  gSafeExtensions.clear();
  gNewsVersion = 27;
  gMainWindowState = 2;
  gMainWindowLeft = gMainWindowTop = gMainWindowWidth = gMainWindowHeight = 0;
  gItemWindowState = 0;
  gItemWindowLeft = gItemWindowTop = 0;
  gItemWindowWidth = 11000;
  gItemWindowHeight = 7000;
  gMessagesPending = 0;
  gNumAlerts = 0;
  // Colours hold red in the low byte, then green, then blue: 222, 229 and 250 give 16442846.
  gAlertBackColor = 222 + 256 * 229 + 65536 * 250;
  gColorNavy = 65536 * 128;
  gColorDarkRed = 156;
  gBorders = 100;
  gLastBackup = 0;
  gLastUpdate = 0;
}

void InboxColumnsEnsure(MainWindow& w) { w.messageList.EnsureColumns(); }

bool PrefsLoad(MainWindow& w) {
  // The columns must exist before the reading, which sets the widths of columns 4 to 7.
  InboxColumnsEnsure(w);
  StoreReader r;
  if (!r.Open(gDataPath + kPrefsFile)) return true;
  return ReadPrefs(w, r);
}

std::string PrefsEncode(const MainWindow& w) {
  StoreWriter o;
  o.Long(kPrefsVersion);
  for (int32_t c = 4; c <= 7; ++c) o.Long(Twips(w.messageList.ColumnWidth(c)));
  for (int i = 0; i < 10; ++i) o.Long(0);
  for (int32_t size : {w.SizeLeft, w.SizeRight, w.SizeFavorites, w.SizePreview, w.SizeFiles}) o.Long(size);
  o.Integer(gPrefsSpare);
  o.LStr(gBackupPath);
  // Stays 0 when none of items 1 to 5 is checked, which stands for "Never".
  int16_t hours = 0;
  for (int i = 1; i < 6; ++i)
    if (w.mnuFileSaveChecked[i]) hours = static_cast<int16_t>(MainWindow::kBackupHours[i]);
  o.Integer(hours);
  o.Long(static_cast<int32_t>(gSafeExtensions.size()));
  for (const auto& e : gSafeExtensions) o.LStr(e);
  // An empty list and an empty string, in the places the reader drops for versions 8 and 9.
  o.Long(0);
  o.LStr("");
  o.Integer(gSecurityLevel);
  o.LStr(gSpamKeywords);
  o.Integer(0);
  o.LStr(gBannedExtensions);
  o.Integer(0);
  o.LStr(gBlacklist);
  o.Integer(0);
  for (int i = 0; i < 3; ++i) o.LStr("");
  for (int i = 0; i < 11; ++i) o.Integer(0);
  // The window states are held in 16 bits but written in 32, which is why the reader checks their
  // range.
  o.Long(gMainWindowState);
  o.Long(gMainWindowLeft);
  o.Long(gMainWindowTop);
  o.Long(gMainWindowWidth);
  o.Long(gMainWindowHeight);
  o.Long(gItemWindowState);
  o.Long(gItemWindowLeft);
  o.Long(gItemWindowTop);
  o.Long(gItemWindowWidth);
  o.Long(gItemWindowHeight);
  o.Integer(w.mnuToolsSentChecked ? 1 : 0);
  o.Integer(w.mnuToolsInboxChecked ? 1 : 0);
  o.Integer(w.messageList.StoredSortColumn());
  o.Integer(gNewsVersion);
  o.Integer(w.mnuToolsCompanyChecked ? 1 : 0);
  o.Integer(w.mnuToolsLabelsChecked ? 1 : 0);
  o.Integer(static_cast<int16_t>(gTipsAtStartup));
  return o.Data();
}

bool PrefsSave(const MainWindow& w) {
  gPrefsOld = 0;
  return modTools::AtomicWriteFile(gDataPath + kPrefsFile, PrefsEncode(w));
}

// Has to be called before PrefsLoad for that load to reach the function.
void SetSpamKeywordsLoader(void (*fn)()) { gSpamKeywordsLoader = fn; }

}  // namespace vt
