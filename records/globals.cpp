#include "records/globals.h"

#include "base/globals.h"
#include "base/keys.h"

// ---- mailboxes, contacts, folders, groups, styles
vt::clsAccounts gAccounts;
vt::clsContacts gContacts;
vt::clsFolders gFolders;
vt::clsGroups gGroups;
vt::clsStyles gStyles;
// Zero at load, as the reset below sets them again.
vt::OleDate gFirstAccountDate;
int16_t gPrefsOld;

namespace {
struct RegisterStores1 {
  RegisterStores1() {
    vt::RegisterGlobalReset([] {
      gAccounts.Clear();
      gContacts.Clear();
      gFolders.Clear();
      gGroups.Clear();
      gStyles.Clear();
      gFirstAccountDate = 0;
      gPrefsOld = 0;
    });
    // A new object key is never one that a mailbox, contact, folder or group holds.
    vt::RegisterKeyInUseTest([](const std::string& key) {
      return gAccounts.mItems.Exists(key) || gContacts.mItems.Exists(key) || gFolders.mItems.Exists(key) ||
             gGroups.mItems.Exists(key);
    });
  }
} gRegisterStores1;
}  // namespace
// ---- end of mailboxes, contacts, folders, groups, styles

// ---- letters, received mails, quarantine log, notes, waiting receipts
#include <sys/stat.h>

#include "base/keys.h"
vt::clsLetters gLetters;
vt::clsMails gMails;
vt::clsSpamLogs gSpamLogs;
vt::clsNotes gNotes;
vt::clsReceipts gReceipts;

namespace {
bool DataFileExists(const std::string& name) {
  struct stat st {};
  return ::lstat((gDataPath + name).c_str(), &st) == 0;
}

struct RegisterStores2 {
  RegisterStores2() {
    vt::RegisterGlobalReset([] {
      gLetters.Clear();
      gMails.Clear();
      gSpamLogs.Clear();
      gNotes.Clear();
      gReceipts.Clear();
    });
    // A key is taken when a letter, mail or note uses it; a message file still on disk
    // (its window holds the record) keeps its key taken too.
    vt::RegisterKeyInUseTest([](const std::string& k) {
      std::string letter = "Letter" + k + ".xml", mail = "Mail" + k + ".xml";
      return gLetters.FindIndex(letter) != -1 || gMails.FindIndex(mail) != -1 || gNotes.FindIndex(k) != -1 ||
             DataFileExists(letter) || DataFileExists(mail);
    });
  }
} gRegisterStores2;
}  // namespace
// ---- end of letters, received mails, quarantine log, notes, waiting receipts

// ---- what follows the collections from the start of the run
#include <vector>
namespace {
// Constant-initialised: true once the collections above are constructed.
bool gCollectionsExist = false;
std::vector<void (*)()>& Waiting() {
  static std::vector<void (*)()> waiting;
  return waiting;
}
// Defined after the collections, so that they exist when the waiting ones subscribe.
struct CollectionsExist {
  CollectionsExist() {
    gCollectionsExist = true;
    for (auto fn : Waiting()) fn();
    Waiting().clear();
  }
} gCollectionsExistMark;
}  // namespace

namespace vt {
void WhenCollectionsExist(void (*fn)()) {
  if (gCollectionsExist)
    fn();
  else
    Waiting().push_back(fn);
}
}  // namespace vt
