// The first mailbox of a start without mailboxes, and what every new mailbox is born with:
// its default settings, its Trash, Sent and Drafts folders and its support contact.
#pragma once
#include <string>

namespace vt {

class clsAccount;

// The address of the support contact that every new mailbox receives.
inline const char* kSupportAddress = "support@veltrane.invalid";

// The default settings of a new mailbox (key and name are the caller's).
void AccountSetDefaults(clsAccount& account);
// "My Mailbox": new key, defaults, AccountDefault 1, added to gAccounts; then its Sent,
// Trash and Drafts folders and the support contact; gFirstAccountDate := now. Writes no file.
void AccountCreateDefault();
// Each adds one system folder of the mailbox to gFolders.
void FolderCreateTrash(const std::string& accountKey);
void FolderCreateSent(const std::string& accountKey);
void FolderCreateDrafts(const std::string& accountKey);
// Adds the support contact of the mailbox to gContacts; an empty key does nothing.
void ContactAddSupport(const std::string& accountKey);

}  // namespace vt
