// The first mailbox of a start without mailboxes, and what every new mailbox is born with:
// its default settings, its Trash, Sent and Drafts folders and its support contact.
#pragma once
#include <cstdint>
#include <string>

namespace vt {

class clsAccount;
class MainWindow;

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

// A server address as typed into a server field: "host", "host:port" or "[IPv6]:port".
// With a port (a whole number 1..65535) host is the part before it (blanks and the
// brackets dropped); otherwise host is the text as typed and port 0. A bare IPv6 address
// ("::1", "fe80::1") has no port.
struct ServerAddress {
  std::string host;
  int32_t port = 0;
};
ServerAddress SplitServerAddress(const std::string& text);
// Splits a port typed with a server address (POP, SMTP and alternate SMTP) into the
// mailbox's port field. 995 turns the POP server's secure connection on, 465 an SMTP
// server's: those ports speak only TLS.
void AccountTakeServerPorts(clsAccount& account);

// The Polling menu's poll command as it reads for the window's selected node: "Poll Now ("
// and the name of the node's mailbox and ")"; "Send and Receive Mail" without one. Texts
// that name the command take it from here.
std::string PollCommandCaption(const MainWindow& window);

// The message naming the mailboxes of gAccounts whose saved POP3 or SMTP password could not
// be read here (the key of the saved passwords is missing or another's), each with what
// could not be read; "" when there is none.
std::string UnreadPasswordsText();
// Shows that message in one box when there is such a mailbox (at start, after a restore).
void ReportUnreadPasswords();

}  // namespace vt
