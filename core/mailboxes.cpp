/*
 * Sets up new mailboxes with their folders and support contact, splits ports out of typed server
 * addresses, and words texts about mailboxes. The mailbox key ties a new mailbox together: its
 * folders and contact store it, so it must exist before they are made. New records go into the
 * shared gAccounts, gFolders and gContacts; the poll caption and the password message read
 * gAccounts back.
 */
#include "core/mailboxes.h"

#include <memory>

#include "base/keys.h"
#include "base/oledate.h"
#include "base/version.h"
#include "models/main_window.h"
#include "platform/shell/dialogs.h"
#include "records/globals.h"

namespace vt {

void AccountSetDefaults(clsAccount& a) {
  a.AccountPoll = 1;
  a.AccountIsDomain = 0;
  // Counts the mailboxes already in gAccounts, so this must run before the new one is added;
  // otherwise the first mailbox would find a count of 1 and not become the default.
  a.AccountDefault = gAccounts.count() == 0 ? 1 : 0;
  a.AccountMessageSound = 1;
  a.AccountSound = 1;
  a.AccountReceipts = 1;
  a.AccountUnzip = 0;
  a.AccountJunkDays = 7;
  a.AccountSentDays = 14;
  a.AccountJunkDelete = 0;
  a.AccountSentDelete = 0;
  a.AccountForwardHeaders = 1;
  a.AccountHTMLFont = "Arial";
  a.AccountHTMLSize = 3;
  a.AccountHTMLBold = 0;
  a.AccountHTMLItalic = 0;
  a.AccountHTMLColor = 0;
  a.AccountHTMLBackground = 16777215;
  a.AccountHTMLPicture.clear();
  a.AccountSpamFilter = 1;
  a.AccountSpamKeywords.clear();
  a.AccountPriorityAlerts = 0;
  a.AccountMessagesAll = 1;
  a.AccountReceiveMsg.clear();
  a.AccountSendMsg.clear();
  a.AccountRequestReceipts = 0;
  a.PopPort = 110;
  a.SmtpPort = 25;
  a.Smtp2Port = 25;
}

namespace {
// The flag points to the clsFolder field that marks the folder's kind, so one routine serves all
// three system folders. The folder gets a key of its own and refers to its mailbox through
// accountKey.
void FolderCreate(const std::string& accountKey, const char* name, int16_t clsFolder::*flag) {
  auto f = std::make_shared<clsFolder>();
  f->folderKey = modApplication::NewKey();
  f->FolderAccount = accountKey;
  f->folderName = name;
  (*f).*flag = 1;
  gFolders.Add(f);
}
}  // namespace

// The Trash folder is the one marked by FolderJunk.
void FolderCreateTrash(const std::string& accountKey) { FolderCreate(accountKey, "Trash", &clsFolder::FolderJunk); }
void FolderCreateSent(const std::string& accountKey) { FolderCreate(accountKey, "Sent", &clsFolder::FolderSent); }
void FolderCreateDrafts(const std::string& accountKey) { FolderCreate(accountKey, "Drafts", &clsFolder::FolderDrafts); }

void ContactAddSupport(const std::string& accountKey) {
  if (accountKey.empty()) return;
  auto c = std::make_shared<clsContact>();
  c->SetContactKey(modApplication::NewKey());
  c->ContactAccountKey = accountKey;
  c->ContactFolder = accountKey;
  c->SetContactName(std::string(kProductName) + " Support");
  c->SetContactEmail(kSupportAddress);
  c->ContactZovazod = 1;
  c->ContactFavorite = 1;
  gContacts.Add(c);
}

void AccountCreateDefault() {
  auto a = std::make_shared<clsAccount>();
  a->AccountKey = modApplication::NewKey();
  AccountSetDefaults(*a);
  a->AccountName = "My Mailbox";
  // Set outright, because AccountSetDefaults gives 1 only while gAccounts is empty.
  a->AccountDefault = 1;
  gAccounts.Add(a);
  FolderCreateSent(a->AccountKey);
  FolderCreateTrash(a->AccountKey);
  FolderCreateDrafts(a->AccountKey);
  ContactAddSupport(a->AccountKey);
  gFirstAccountDate = Now();
}

std::string PollCommandCaption(const MainWindow& window) {
  if (auto account = gAccounts.Item(window.folderTree.SelectedAccount()))
    return "Poll Now (" + account->AccountName + ")";
  return "Send and Receive Mail";
}

// Text that fails a check comes back whole, as typed and untrimmed, with port 0; callers test the
// port to learn whether a split took place.
ServerAddress SplitServerAddress(const std::string& text) {
  ServerAddress whole{text, 0};
  const size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return whole;
  const std::string t = text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
  size_t colon;
  std::string host;
  if (t.front() == '[') {
    const size_t close = t.find(']');
    // The port must follow the bracket directly. "[::1]:995" has its bracket at 4 and its colon at
    // 5, which gives host "::1" and digits "995"; "[::1]" alone stays whole.
    if (close == std::string::npos || close + 1 >= t.size() || t[close + 1] != ':') return whole;
    host = t.substr(1, close - 1);
    colon = close + 1;
  } else {
    colon = t.find(':');
    // With a second colon and no brackets, a port cannot be told from the last group of an IPv6
    // address, so the text stays whole.
    if (colon == std::string::npos || t.find(':', colon + 1) != std::string::npos) return whole;
    host = t.substr(0, colon);
  }
  const std::string digits = t.substr(colon + 1);
  // Five digits hold the value to 99999, so stoi cannot overflow and throw; the range check below
  // then refuses 0 and anything from 65536 up.
  if (host.empty() || digits.empty() || digits.size() > 5 ||
      digits.find_first_not_of("0123456789") != std::string::npos)
    return whole;
  const int port = std::stoi(digits);
  if (port < 1 || port > 65535) return whole;
  return {host, port};
}

void AccountTakeServerPorts(clsAccount& a) {
  auto take = [](std::string& host, int32_t& port, int32_t& secure, int32_t tlsPort) {
    const ServerAddress s = SplitServerAddress(host);
    // Without a typed port the host, the stored port and the secure setting all stay as they are.
    if (s.port == 0) return;
    host = s.host;
    port = s.port;
    // This only turns the secure setting on: "host:110" changes the port but leaves an earlier 1
    // in place.
    if (s.port == tlsPort) secure = 1;
  };
  take(a.MailHost, a.PopPort, a.PopSecure, 995);
  take(a.SmtpHost, a.SmtpPort, a.SmtpSecure, 465);
  take(a.Smtp2Host, a.Smtp2Port, a.Smtp2Secure, 465);
}

std::string UnreadPasswordsText() {
  std::string lines;
  // Collects the unreadable passwords of one mailbox first, so a mailbox without any adds no line.
  // A line reads, for example, "My Mailbox: POP3 password, SMTP password".
  gAccounts.mItems.ForEach([&](const std::shared_ptr<clsAccount>& a) {
    if (!a) return;
    std::string which;
    auto add = [&](bool unread, const char* name) {
      if (unread) which += (which.empty() ? "" : ", ") + std::string(name);
    };
    add(a->PopPasswordUnreadable(), "POP3 password");
    add(a->SmtpPasswordUnreadable(), "SMTP password");
    add(a->Smtp2PasswordUnreadable(), "alternate SMTP password");
    if (!which.empty()) lines += "\r\n" + a->AccountName + ": " + which;
  });
  if (lines.empty()) return "";
  return "The saved passwords of these mailboxes could not be read. They were saved under a key that is not here: "
         "the data folder came from another computer or user (a backup carries no keys), or the key of the saved "
         "passwords in the configuration folder is missing.\r\n" +
         lines +
         "\r\n\r\nPlease enter them again in each mailbox's properties. Until then these passwords are not sent: "
         "the mailbox shows an error when it receives or sends.";
}

void ReportUnreadPasswords() {
  const std::string text = UnreadPasswordsText();
  if (!text.empty()) dialogs().MsgBox(text, MsgButtons::OK, MsgIcon::Exclamation, "Saved passwords");
}

}  // namespace vt
