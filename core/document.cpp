#include "core/document.h"

#include <ctime>
#include <functional>
#include <set>
#include <vector>

#include "base/atomic_write.h"
#include "base/file_system.h"
#include "base/globals.h"
#include "base/oledate.h"
#include "core/mailboxes.h"
#include "core/prefs.h"
#include "core/ready_hold.h"
#include "core/startup.h"
#include "records/globals.h"
#include "records/main_window.h"

namespace vt {

namespace {

// One store file and its collection, in load and save order.
struct Store {
  const char* file;
  std::function<void()> read;
  std::function<bool()> write;
  std::function<int16_t()> readOK;
};

std::string gSelectedKey;
// Stores whose unreadable file could not be kept aside: they are not written in this run,
// so the file that failed to read stays as it is.
std::set<std::string> gHeldBack;

const std::vector<Store>& Stores() {
  static const std::vector<Store> stores = {
      {"Accounts.dat", [] { gAccounts.ReadProperties(); }, [] { return gAccounts.WriteProperties(); },
       [] { return gAccounts.ReadOK; }},
      {"Folders.dat", [] { gSelectedKey = gFolders.ReadProperties(); }, [] { return gFolders.WriteProperties(); },
       [] { return gFolders.ReadOK; }},
      {"Contacts.dat", [] { gContacts.ReadProperties(); }, [] { return gContacts.WriteProperties(); },
       [] { return gContacts.ReadOK; }},
      {"Groups.dat", [] { gGroups.ReadProperties(); }, [] { return gGroups.WriteProperties(); },
       [] { return gGroups.ReadOK; }},
      {"Mails.dat", [] { gMails.ReadProperties(); }, [] { return gMails.WriteProperties(); },
       [] { return gMails.ReadOK; }},
      {"Letters.dat", [] { gLetters.ReadProperties(); }, [] { return gLetters.WriteProperties(); },
       [] { return gLetters.ReadOK; }},
      {"Notes.dat", [] { gNotes.ReadProperties(); }, [] { return gNotes.WriteProperties(); },
       [] { return gNotes.ReadOK; }},
      {"SpamLog.dat", [] { gSpamLogs.ReadProperties(); }, [] { return gSpamLogs.WriteProperties(); },
       [] { return gSpamLogs.ReadOK; }},
  };
  return stores;
}

bool Exists(const std::string& name) { return modTools::FileExists(gDataPath + name) == 1; }

// A store file that is there but did not read whole is copied aside before anything can
// write over it; when even that fails, the store is not written in this run.
void GuardFailedRead(const Store& s) {
  if (s.readOK() != 0 || !Exists(s.file)) return;
  if (KeepAside(s.file).empty()) gHeldBack.insert(s.file);
}

struct RegisterReset {
  RegisterReset() {
    RegisterGlobalReset([] {
      gSelectedKey.clear();
      gHeldBack.clear();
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
  modTools::AtomicWriteFile(gDataPath + "messageids.txt", text);
}

void FoldersSelectKey(const std::string& key) { frmMain().folderTree.SelectKey(key); }

void InitDocument() {
  MainWindow& w = frmMain();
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
  if (Exists("Accounts.dat")) {
    PrefsLoad();
    stores[0].read();
    GuardFailedRead(stores[0]);
    if (gAccounts.count() == 0) AccountCreateDefault();
    for (std::size_t i = 1; i < stores.size(); ++i) {
      stores[i].read();
      GuardFailedRead(stores[i]);
    }
  } else {
    // A first start reads nothing. Store files without a mailbox store cannot be read
    // (their records belong to mailboxes that are gone), but they are kept aside rather
    // than lost to the first save.
    for (std::size_t i = 1; i < stores.size(); ++i)
      if (Exists(stores[i].file) && KeepAside(stores[i].file).empty()) gHeldBack.insert(stores[i].file);
    AccountCreateDefault();
    gFirstStart = 1;
  }

  if (!Exists("messageids.txt")) MessageIDsWrite();
  w.marks.defaultClient = IsDefaultClient() == -1;

  w.folderTree.ExpandFromRecords();
  FoldersSelectKey(gSelectedKey);
}

namespace {
std::vector<void (*)()>& SavedHooks() {
  static std::vector<void (*)()> hooks;
  return hooks;
}
}  // namespace

void OnStoresSaved(void (*fn)()) { SavedHooks().push_back(fn); }

void SaveDocument() {
  MainWindow& w = frmMain();
  w.folderTree.CollapsedToRecords();
  PrefsSave();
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

void SaveTimerTick() {
  if (gReady != 1 || gNumWindows != 0) return;
  ReadyHold hold;
  SaveDocument();
}

}  // namespace vt
