#include "core/document.h"

#include <ctime>
#include <functional>
#include <set>
#include <vector>

#include "base/atomic_write.h"
#include "base/file_system.h"
#include "base/globals.h"
#include "base/oledate.h"
#include "core/hooks.h"
#include "core/mailboxes.h"
#include "core/prefs.h"
#include "core/ready_hold.h"
#include "core/startup.h"
#include "models/main_window.h"
#include "platform/shell/dialogs.h"
#include "records/globals.h"

namespace vt {

namespace {

// One store file and its collection, in load and save order.
struct Store {
  const char* file;
  std::function<void()> read;
  std::function<bool()> write;
  std::function<int16_t()> readOK;
  // Records the last read left out; nothing for the stores that hang on no other.
  std::function<LoadLosses()> losses;
};

std::string gSelectedKey;
// Stores whose unreadable file could not be kept aside: they are not written in this run,
// so the file that failed to read stays as it is.
std::set<std::string> gHeldBack;
// The files kept aside at the last load, with their copies ("" when the copy failed), for
// the one message that tells the user.
std::vector<std::pair<std::string, std::string>> gKeptAside;
bool gPrefsDefaults = false;  // Prefs.dat was damaged: the settings started with their defaults

const std::vector<Store>& Stores() {
  static const std::vector<Store> stores = {
      {"Accounts.dat", [] { gAccounts.ReadProperties(); }, [] { return gAccounts.WriteProperties(); },
       [] { return gAccounts.ReadOK; }, nullptr},
      {"Folders.dat", [] { gSelectedKey = gFolders.ReadProperties(); }, [] { return gFolders.WriteProperties(); },
       [] { return gFolders.ReadOK; }, [] { return gFolders.Losses; }},
      {"Contacts.dat", [] { gContacts.ReadProperties(); }, [] { return gContacts.WriteProperties(); },
       [] { return gContacts.ReadOK; }, [] { return gContacts.Losses; }},
      {"Groups.dat", [] { gGroups.ReadProperties(); }, [] { return gGroups.WriteProperties(); },
       [] { return gGroups.ReadOK; }, [] { return gGroups.Losses; }},
      {"Mails.dat", [] { gMails.ReadProperties(); }, [] { return gMails.WriteProperties(); },
       [] { return gMails.ReadOK; }, [] { return gMails.Losses; }},
      {"Letters.dat", [] { gLetters.ReadProperties(); }, [] { return gLetters.WriteProperties(); },
       [] { return gLetters.ReadOK; }, [] { return gLetters.Losses; }},
      {"Notes.dat", [] { gNotes.ReadProperties(); }, [] { return gNotes.WriteProperties(); },
       [] { return gNotes.ReadOK; }, [] { return gNotes.Losses; }},
      {"SpamLog.dat", [] { gSpamLogs.ReadProperties(); }, [] { return gSpamLogs.WriteProperties(); },
       [] { return gSpamLogs.ReadOK; }, [] { return gSpamLogs.Losses; }},
  };
  return stores;
}

bool Exists(const std::string& name) { return modTools::FileExists(gDataPath + name) == 1; }

// A file is copied aside (once a load) before anything can write over it; when even that
// fails, it is not written in this run.
void KeepAsideOnce(const std::string& file) {
  for (const auto& kept : gKeptAside)
    if (kept.first == file) return;
  std::string copy = KeepAside(file);
  if (copy.empty()) gHeldBack.insert(file);
  gKeptAside.emplace_back(file, std::move(copy));
}

// A store that did not read whole, or that left records out, is kept aside: the next save
// writes only what was loaded. Records that name a mailbox or folder the other store does
// not hold mean that store may be the damaged one: it is kept aside too, as it was.
void GuardRead(const Store& s) {
  if (!Exists(s.file)) return;
  if (s.readOK() == 0) KeepAsideOnce(s.file);
  if (!s.losses) return;
  const LoadLosses lost = s.losses();
  if (lost.records == 0) return;
  if (lost.missingMailbox) KeepAsideOnce("Accounts.dat");
  if (lost.missingFolder) KeepAsideOnce("Folders.dat");
  KeepAsideOnce(s.file);
}

// A Prefs.dat whose version no program ever wrote is damaged: it is kept aside and the
// settings start with their defaults (the version of a later program ends the start-up
// before this, StartupBegin).
void GuardPrefs() {
  if (CheckPrefsVersion() != PrefsVersion::Damaged) return;
  KeepAsideOnce(kPrefsFile);
  gPrefsDefaults = true;
  if (!gHeldBack.count(kPrefsFile)) modTools::DeleteFileLiteral(gDataPath + kPrefsFile);
}

struct RegisterReset {
  RegisterReset() {
    RegisterGlobalReset([] {
      gSelectedKey.clear();
      gHeldBack.clear();
      gKeptAside.clear();
      gPrefsDefaults = false;
    });
  }
} gRegisterReset;

}  // namespace

std::string KeepAside(const std::string& fileName) {
  std::string bytes;
  if (!modTools::ReadAllBytes(gDataPath + fileName, bytes)) return "";
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  std::string base = gDataPath + fileName + ".unread-" + stamp;
  for (int n = 0; n < 100; ++n) {
    std::string path = n == 0 ? base : base + "-" + std::to_string(n);
    if (modTools::AtomicWriteFile(path, bytes, true)) return path;
  }
  return "";
}

void MessageIDsWrite() {
  std::string text;
  auto all = gMails.mItems.All();
  for (auto it = all.rbegin(); it != all.rend(); ++it)
    if (*it && !(*it)->MailMessageID().empty()) text += (*it)->MailMessageID() + "\r\n";
  // A failed write keeps the earlier list; the next save writes it again.
  (void)modTools::AtomicWriteFile(gDataPath + "messageids.txt", text);
}

void FoldersSelectKey(MainWindow& w, const std::string& key) { w.folderTree.SelectKey(key); }

void InitDocument(MainWindow& w) {
  gLastBackup = Now();
  gLastUpdate = Now();
  gNewsVersion = 27;
  w.SizeLeft = 2000;
  w.SizeRight = 2000;
  w.SizeFavorites = 2000;
  w.SizePreview = 2500;
  w.SizeFiles = 2000;

  gMails.Clear();
  gLetters.Clear();
  gContacts.Clear();
  gGroups.Clear();
  gFolders.Clear();
  gAccounts.Clear();
  gSpamLogs.Clear();
  gStyles.Clear();
  gNotes.Clear();
  gReceipts.Clear();
  gSelectedKey.clear();
  gHeldBack.clear();
  gKeptAside.clear();
  gPrefsDefaults = false;

  gSecurityLevel = 3;
  gBannedExtensions = kDefaultBannedExtensions;
  gSafeExtensions.clear();

  w.folderTree.nodes.Clear();
  w.messageList.rows.Clear();
  w.contactList.rows.Clear();
  w.favoriteList.rows.Clear();

  // The message list starts sorted by date and time.
  w.messageList.ResetSortMarks();

  const auto& stores = Stores();
  GuardPrefs();
  if (Exists("Accounts.dat")) {
    if (!gPrefsDefaults) PrefsLoad(w);
    stores[0].read();
    if (gAccounts.count() == 0) AccountCreateDefault();
    for (std::size_t i = 1; i < stores.size(); ++i) stores[i].read();
    // Nothing was written yet: the copies hold the files as they were found.
    for (const auto& s : stores) GuardRead(s);
  } else {
    // A first start reads nothing. Store files without a mailbox store cannot be read
    // (their records belong to mailboxes that are gone), but they are kept aside rather
    // than lost to the first save.
    for (std::size_t i = 1; i < stores.size(); ++i)
      if (Exists(stores[i].file)) KeepAsideOnce(stores[i].file);
    AccountCreateDefault();
    gFirstStart = 1;
  }

  if (!Exists("messageids.txt")) MessageIDsWrite();
  w.mnuFileDefaultChecked = IsDefaultClient() == -1;

  w.folderTree.ExpandFromRecords();
  FoldersSelectKey(w, gSelectedKey);
}

namespace {
std::vector<void (*)()>& SavedHooks() { return logicHooks().storesSaved; }
}  // namespace

void OnStoresSaved(void (*fn)()) { SavedHooks().push_back(fn); }

void SaveDocument(MainWindow& w) {
  w.folderTree.CollapsedToRecords();
  // Prefs.dat holds no mail: a failed write keeps the earlier file until the next save.
  if (!gHeldBack.count(kPrefsFile)) (void)PrefsSave(w);
  bool whole = true;
  for (const auto& s : Stores()) {
    if (gHeldBack.count(s.file))
      whole = false;
    else if (!s.write())
      whole = false;
  }
  if (whole)
    for (auto fn : SavedHooks()) fn();
}

std::string DamagedFilesText() {
  if (gKeptAside.empty()) return "";
  std::string text =
      "Some of your data could not be read. What could not be read is left out, and each file below was copied, "
      "as it was, before anything was written over it. The copies are in your data folder, " +
      gDataPath + "\r\n";
  for (const auto& [file, copy] : gKeptAside) {
    text += "\r\n" + file + ": ";
    text += copy.empty() ? "it could not be copied, so it is left as it is and not written until the next start"
                         : "copied to " + copy.substr(copy.rfind('/') + 1);
  }
  if (gPrefsDefaults) text += "\r\n\r\nYour settings start with their defaults.";
  return text;
}

void ReportDamagedFiles() {
  const std::string text = DamagedFilesText();
  gKeptAside.clear();
  if (!text.empty()) dialogs().MsgBox(text, MsgButtons::OK, MsgIcon::Exclamation, "Damaged data files");
}

void SaveTimerTick(MainWindow& w) {
  if (gReady != 1 || gNumWindows != 0) return;
  ReadyHold hold;
  SaveDocument(w);
}

}  // namespace vt
