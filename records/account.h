// Mailboxes: the mailbox record, the collection gAccounts and its store Accounts.dat,
// which the transfer program reads too (with this same reader).
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "records/collection_events.h"
#include "records/store_file.h"

namespace vt {

class clsAccount {
 public:
  // Stored fields, in the order of the record.
  std::string AccountKey;
  int16_t AccountPoll = 0;
  int16_t AccountPollCopy = 0;
  int16_t AccountIsDomain = 0;
  std::string MailHost;
  std::string PopUsername;
  std::string PopPassword;  // the password itself; protected only in the file
  int32_t PopSecure = 0;
  int32_t PopPort = 0;
  std::string SmtpHost;
  std::string SmtpUsername;
  std::string SmtpPassword;
  int32_t SmtpSecure = 0;
  int32_t SmtpPort = 0;
  int16_t AccountUnused9 = 0;
  std::string Smtp2Host;
  std::string Smtp2Username;
  std::string Smtp2Password;
  int32_t Smtp2Secure = 0;
  int32_t Smtp2Port = 0;
  std::string AccountName;
  std::string ReplyTo;
  std::string AccountSignature;
  int16_t AccountUnread = 0;
  std::string AccountEmail;
  int16_t AccountResponseUse = 0;
  std::string AccountResponseText;
  int16_t AccountForwardUse = 0;
  std::string AccountForwardEmail;
  int16_t AccountForwardNoAttachments = 0;
  int16_t AccountForwardHeaders = 0;
  int16_t AccountCollapsed = 0;
  std::string AccountFrom;
  int16_t AccountMessageSound = 0;
  int16_t AccountSound = 0;
  int16_t AccountHTMLUse = 0;
  std::string AccountHTMLFont;
  int16_t AccountHTMLSize = 0;
  int16_t AccountHTMLBold = 0;
  int16_t AccountHTMLItalic = 0;
  int32_t AccountHTMLColor = 0;
  int32_t AccountHTMLBackground = 0;
  std::string AccountHTMLPicture;
  int16_t AccountReceipts = 0;
  int16_t AccountUnzip = 0;
  int16_t AccountNoReceipts = 0;
  int16_t AccountRequestReceipts = 0;
  int16_t AccountJunkDays = 0;
  int16_t AccountSentDays = 0;
  int16_t AccountJunkDelete = 0;
  int16_t AccountSentDelete = 0;
  int16_t AccountSpamFilter = 0;
  int32_t AccountMailPort = 0;
  int32_t AccountSizeLimit = 0;
  std::string AccountSmtpLoginDomain;
  int32_t AccountSmtpPort = 0;
  int16_t AccountDefault = 0;
  std::string AccountUserStatus;
  std::string AccountSpamKeywords;
  int16_t AccountCheckSpelling = 0;
  int16_t AccountNewMessages = 0;
  int16_t AccountPriorityAlerts = 0;
  int16_t AccountMessagesAll = 0;

  // Working fields, never stored.
  std::string AccountReceiveMsg;
  std::string AccountSendMsg;
  int32_t AccountTempUnreads = 0;
  int32_t AccountTempSents = 0;
  int32_t AccountTempDrafts = 0;
  int32_t AccountTempChildCount = 0;
  // The stored (protected) text of a password that could not be read here: the key of the
  // saved passwords is missing or another's (the data folder came from another computer or
  // user). The password is then empty in memory; the text is written back as it came, so
  // that the right key still reads it; neither program logs in with such a password until
  // one is entered again, which replaces it.
  std::string PopPasswordUnread;
  std::string SmtpPasswordUnread;
  std::string Smtp2PasswordUnread;
  bool PopPasswordUnreadable() const { return PopPassword.empty() && !PopPasswordUnread.empty(); }
  bool SmtpPasswordUnreadable() const { return SmtpPassword.empty() && !SmtpPasswordUnread.empty(); }
  bool Smtp2PasswordUnreadable() const { return Smtp2Password.empty() && !Smtp2PasswordUnread.empty(); }
  // After the user edited the mailbox: a password entered replaces the stored text it
  // replaces for good (clearing it later leaves no password).
  void DropReplacedUnreadPasswords() {
    if (!PopPassword.empty()) PopPasswordUnread.clear();
    if (!SmtpPassword.empty()) SmtpPasswordUnread.clear();
    if (!Smtp2Password.empty()) Smtp2PasswordUnread.clear();
  }

  // Writes the stored fields, passwords protected. False when a password could not be
  // protected (the store must then not be written: it never holds a password in clear).
  // Passwords::Plain is for comparing two states in memory only (protecting the same
  // password twice gives different bytes): such bytes never go to a file.
  enum class Passwords { Protected, Plain };
  [[nodiscard]] bool WriteProperties(StoreWriter& w, Passwords passwords = Passwords::Protected) const;
  // Reads one record of a file of the given version: 1 when whole, -1 after a failure
  // (the fields read so far keep their values, the others those of a new record).
  int16_t ReadProperties(StoreReader& r, int16_t version);
};

class clsAccounts {
 public:
  static constexpr int16_t kVersion = 28;
  static constexpr int32_t kDefaultInterval = 15000;

  KeyedList<clsAccount> mItems;
  int16_t ReadOK = 1;
  // Told of every mailbox added and removed (the folder pane follows them).
  CollectionEvents<clsAccount> events;
  // The polling interval of the last read trailer, range-checked (5000..60000, else
  // 15000). The client's own interval is the "Poll Every" menu; the transfer program,
  // which has no menu, polls at this one.
  int32_t PollingInterval = kDefaultInterval;

  // Files the mailbox under its key and tells the listeners. False when the key is taken
  // (list unchanged) or a listener could not take it in (the record stays filed).
  bool Add(std::shared_ptr<clsAccount> account);
  std::shared_ptr<clsAccount> Item(int32_t position) const { return mItems.Item(position); }
  std::shared_ptr<clsAccount> Item(const std::string& key) const { return mItems.Item(key); }
  int32_t count() const { return mItems.count(); }
  void Remove(const std::string& key);
  int32_t FindIndex(const std::string& key) const { return mItems.IndexOf(key); }
  // The key of the first mailbox marked default; "" when none.
  std::string FindDefaultAccount() const;

  // Accounts.dat in gDataPath. WriteProperties is false when the file was not written.
  [[nodiscard]] bool WriteProperties() const;
  // Accounts.dat written only when what it would store differs from what it held when it
  // was last read or written here, or the file is no longer the one then (another writer
  // replaced or removed it): the hand-off's tick keeps the transfer program's settings
  // current without rewriting an unchanged store. True when the file holds the current state.
  [[nodiscard]] bool WritePropertiesIfChanged() const;
  void ReadProperties();
  // The whole file's bytes as WriteProperties writes them (false: not writable).
  [[nodiscard]] bool Encode(StoreWriter& w, clsAccount::Passwords passwords = clsAccount::Passwords::Protected) const;
  // Reads a store already in memory (the file reader and the fuzz target use it).
  void Decode(StoreReader& r);
  void Clear();

 private:
  // What Accounts.dat held when it was last read or written here (the stored fields with
  // passwords plain) and which file that was.
  struct LastWrite {
    std::string path;
    std::string state;
    uint64_t device = 0, inode = 0, size = 0;
    int64_t modified = 0;  // ns
    bool operator==(const LastWrite&) const = default;
  };
  // The current state and the file at path now (empty when either cannot be had).
  LastWrite Stored(const std::string& path) const;
  mutable LastWrite lastWrite_;
};

}  // namespace vt
