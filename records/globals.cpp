#include "records/globals.h"

#include "core/base/globals.h"
#include "core/base/keys.h"

// ---- mailboxes, contacts, folders, groups, styles
vt::clsAccounts gAccounts;
vt::clsContacts gContacts;
vt::clsFolders gFolders;
vt::clsGroups gGroups;
vt::clsStyles gStyles;
vt::OleDate gFirstAccountDate = 0;
int16_t gPrefsOld = 0;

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
