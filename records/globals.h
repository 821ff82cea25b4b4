// The record collections of the client: one of each kind, held for the client's life.
// vt::ResetGlobals() empties them.
#pragma once
#include <cstdint>

#include "base/oledate.h"
#include "records/account.h"
#include "records/contact.h"
#include "records/folder.h"
#include "records/group.h"
#include "records/style.h"

// ---- mailboxes, contacts, folders, groups, styles
extern vt::clsAccounts gAccounts;
extern vt::clsContacts gContacts;
extern vt::clsFolders gFolders;
extern vt::clsGroups gGroups;
extern vt::clsStyles gStyles;
// The date the first mailbox was created (kept in the trailer of Accounts.dat).
extern vt::OleDate gFirstAccountDate;
// 1 when the preferences file read at this start was older than version 75; the
// mailbox store then stamps gFirstAccountDate with the present moment.
extern int16_t gPrefsOld;
// ---- end of mailboxes, contacts, folders, groups, styles

// ---- letters, received mails, quarantine log, notes, waiting receipts
#include "records/letter.h"
#include "records/mail.h"
#include "records/note.h"
#include "records/spamlog.h"
extern vt::clsLetters gLetters;
extern vt::clsMails gMails;
extern vt::clsSpamLogs gSpamLogs;
extern vt::clsNotes gNotes;
// Received receipts that wait to be matched to their letters.
extern vt::clsReceipts gReceipts;
// ---- end of letters, received mails, quarantine log, notes, waiting receipts

namespace vt {
// Runs fn once the collections above are constructed (at once when they are): for what
// subscribes to them from the start of the run, whatever the order of static start-up.
void WhenCollectionsExist(void (*fn)());
}  // namespace vt
