#include "records/globals.h"

#include "core/base/globals.h"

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
  }
} gRegisterStores1;
}  // namespace
// ---- end of mailboxes, contacts, folders, groups, styles
