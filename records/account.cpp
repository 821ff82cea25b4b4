#include "records/account.h"

#include <sys/stat.h>

#include <utility>

#include "base/globals.h"
#include "platform/secrets/secrets.h"
#include "records/globals.h"
#include "records/window_settings.h"

namespace vt {

namespace {

// A password of the file last read was stored in clear (a file of an older version): the
// next write protects it.
bool gReadPlainPassword = false;

// Reads the fields of one record in order. Once a read has failed nothing more is
// assigned: neither later fields nor the defaults of older versions.
class FieldReader {
 public:
  FieldReader(StoreReader& r, int16_t version) : r_(r), v_(version) {}
  bool ok() const { return !r_.Failed(); }
  int16_t version() const { return v_; }
  void Text(std::string& f, int16_t since = 0, const char* def = "") {
    Field(f, since, def, [this] { return r_.LStr(); });
  }
  // A password and, when it cannot be read here, its stored text in unread.
  void Password(std::string& f, std::string& unread, int16_t since = 0) {
    Text(f, since);
    if (!ok()) return;
    if (!f.empty() && !secrets::IsProtected(f)) gReadPlainPassword = true;
    std::string plain;
    unread = secrets::Unprotect(f, plain) ? std::string() : f;
    f = std::move(plain);
  }
  void Int(int16_t& f, int16_t since = 0, int16_t def = 0) {
    Field(f, since, def, [this] { return r_.Integer(); });
  }
  void Long(int32_t& f, int16_t since = 0, int32_t def = 0) {
    Field(f, since, def, [this] { return r_.Long(); });
  }
  // Applies a replacement when the read so far succeeded and the condition holds.
  template <class T, class U>
  void Replace(T& f, bool when, U value) {
    if (ok() && when) f = static_cast<T>(value);
  }

 private:
  // A field the file holds from version `since` on (read, assigned only when the read
  // succeeded), or the default for an older file.
  template <class T, class D, class Read>
  void Field(T& f, int16_t since, D def, Read read) {
    if (!ok()) return;
    if (v_ >= since) {
      T x = read();
      if (ok()) f = std::move(x);
    } else {
      f = def;
    }
  }

  StoreReader& r_;
  int16_t v_;
};

// A password that could not be read is written back as it was stored.
bool WritePassword(StoreWriter& w, const std::string& plain, const std::string& unread,
                   clsAccount::Passwords passwords) {
  if (plain.empty() && !unread.empty()) {
    w.LStr(unread);
    return true;
  }
  if (passwords == clsAccount::Passwords::Plain) {
    w.LStr(plain);
    return true;
  }
  std::string stored;
  if (!secrets::Protect(plain, stored)) return false;
  w.LStr(stored);
  return true;
}

}  // namespace

bool clsAccount::WriteProperties(StoreWriter& w, Passwords passwords) const {
  w.LStr(AccountKey);
  w.Flag(AccountPoll);
  w.Flag(AccountPollCopy);
  w.Flag(AccountIsDomain);
  w.LStr(MailHost);
  w.LStr(PopUsername);
  if (!WritePassword(w, PopPassword, PopPasswordUnread, passwords)) return false;
  w.Long(PopSecure);
  w.Long(PopPort);
  w.LStr(SmtpHost);
  w.LStr(SmtpUsername);
  if (!WritePassword(w, SmtpPassword, SmtpPasswordUnread, passwords)) return false;
  w.Long(SmtpSecure);
  w.Long(SmtpPort);
  w.Integer(AccountUnused9);
  w.LStr(Smtp2Host);
  w.LStr(Smtp2Username);
  if (!WritePassword(w, Smtp2Password, Smtp2PasswordUnread, passwords)) return false;
  w.Long(Smtp2Secure);
  w.Long(Smtp2Port);
  w.LStr(AccountName);
  w.LStr(ReplyTo);
  w.LStr(AccountSignature);
  w.Integer(AccountUnread);
  w.LStr(AccountEmail);
  w.Flag(AccountResponseUse);
  w.LStr(AccountResponseText);
  w.Flag(AccountForwardUse);
  w.LStr(AccountForwardEmail);
  w.Flag(AccountForwardNoAttachments);
  w.Flag(AccountForwardHeaders);
  w.Flag(AccountCollapsed);
  w.LStr(AccountFrom);
  w.Flag(AccountMessageSound);
  w.Flag(AccountSound);
  w.Flag(AccountHTMLUse);
  w.LStr(AccountHTMLFont);
  w.Integer(AccountHTMLSize);
  w.Flag(AccountHTMLBold);
  w.Flag(AccountHTMLItalic);
  w.Colour(AccountHTMLColor);
  w.Colour(AccountHTMLBackground);
  w.LStr(AccountHTMLPicture);
  w.Flag(AccountReceipts);
  w.Flag(AccountUnzip);
  w.Flag(AccountNoReceipts);
  w.Flag(AccountRequestReceipts);
  w.Integer(AccountJunkDays);
  w.Integer(AccountSentDays);
  w.Flag(AccountJunkDelete);
  w.Flag(AccountSentDelete);
  w.Flag(AccountSpamFilter);
  w.Long(AccountMailPort);
  w.Long(AccountSizeLimit);
  w.LStr(AccountSmtpLoginDomain);
  w.Long(AccountSmtpPort);
  w.Flag(AccountDefault);
  w.LStr(AccountUserStatus);
  w.LStr(AccountSpamKeywords);
  w.Flag(AccountCheckSpelling);
  w.Integer(AccountNewMessages);
  w.Flag(AccountPriorityAlerts);
  w.Flag(AccountMessagesAll);
  return true;
}

int16_t clsAccount::ReadProperties(StoreReader& r, int16_t version) {
  FieldReader f(r, version);
  const int16_t v = version;
  f.Text(AccountKey);
  f.Int(AccountPoll);
  f.Int(AccountPollCopy, 13);
  f.Int(AccountIsDomain, 17);
  f.Text(MailHost);
  f.Text(PopUsername);
  f.Password(PopPassword, PopPasswordUnread);
  f.Long(PopSecure, 27);
  f.Long(PopPort, 27, 110);
  f.Replace(PopPort, v < 28, 110);
  f.Text(SmtpHost);
  f.Text(SmtpUsername);
  f.Password(SmtpPassword, SmtpPasswordUnread);
  f.Long(SmtpSecure, 27);
  f.Long(SmtpPort, 27, 25);
  f.Replace(SmtpPort, v < 28, 25);
  f.Int(AccountUnused9, 11);
  f.Text(Smtp2Host, 11);
  f.Text(Smtp2Username, 11);
  f.Password(Smtp2Password, Smtp2PasswordUnread, 11);
  f.Long(Smtp2Secure, 27);
  f.Long(Smtp2Port, 27, v >= 11 ? 25 : 0);
  f.Replace(Smtp2Port, v >= 11 && v < 28, 25);
  f.Text(AccountName);
  f.Text(ReplyTo);
  f.Text(AccountSignature);
  f.Int(AccountUnread);
  f.Text(AccountEmail);
  f.Int(AccountResponseUse);
  f.Text(AccountResponseText);
  f.Int(AccountForwardUse, 18);
  f.Text(AccountForwardEmail);
  f.Int(AccountForwardNoAttachments);
  f.Int(AccountForwardHeaders, 26);
  f.Int(AccountCollapsed);
  f.Text(AccountFrom);
  f.Int(AccountMessageSound);
  f.Int(AccountSound);
  f.Int(AccountHTMLUse);
  f.Text(AccountHTMLFont);
  f.Int(AccountHTMLSize);
  f.Int(AccountHTMLBold, 12);
  f.Int(AccountHTMLItalic, 12);
  f.Long(AccountHTMLColor);
  f.Long(AccountHTMLBackground, 6, 16777215);
  f.Text(AccountHTMLPicture, 9);
  f.Int(AccountReceipts);
  f.Int(AccountUnzip, 4);
  f.Int(AccountNoReceipts);
  f.Replace(AccountNoReceipts, v < 22, 0);
  f.Int(AccountRequestReceipts, 23, 1);
  f.Int(AccountJunkDays);
  f.Int(AccountSentDays, 3, 14);
  f.Int(AccountJunkDelete, 5);
  f.Int(AccountSentDelete, 5);
  f.Int(AccountSpamFilter);
  f.Replace(AccountSpamFilter, v < 10, 1);
  f.Long(AccountMailPort);
  f.Long(AccountSizeLimit);
  f.Text(AccountSmtpLoginDomain);
  f.Long(AccountSmtpPort);
  f.Int(AccountDefault, 2);
  f.Text(AccountUserStatus, 7);
  f.Text(AccountSpamKeywords, 7);
  f.Int(AccountCheckSpelling, 16);
  f.Int(AccountNewMessages, 19);
  f.Int(AccountPriorityAlerts, 20);
  f.Int(AccountMessagesAll, 24, 1);
  f.Replace(AccountMessagesAll, v < 25, 1);
  return f.ok() ? 1 : -1;
}

bool clsAccounts::Add(std::shared_ptr<clsAccount> account) {
  if (!account) return false;
  if (!mItems.Add(account, account->AccountKey)) return false;
  return events.NotifyAdded(*account);
}

void clsAccounts::Remove(const std::string& key) {
  auto account = mItems.Item(key);
  if (!account) return;
  events.NotifyRemoving(*account);
  mItems.Remove(key);
}

std::string clsAccounts::FindDefaultAccount() const {
  std::string found;
  bool done = false;
  mItems.ForEach([&](const std::shared_ptr<clsAccount>& a) {
    if (!done && a && a->AccountDefault == 1) {
      found = a->AccountKey;
      done = true;
    }
  });
  return found;
}

bool clsAccounts::Encode(StoreWriter& w, clsAccount::Passwords passwords) const {
  w.Integer(kVersion);
  w.Long(count());
  bool ok = true;
  mItems.ForEach([&](const std::shared_ptr<clsAccount>& a) {
    if (ok && a) ok = a->WriteProperties(w, passwords);
  });
  if (!ok) return false;
  w.Long(windowSettings().PollInterval());
  w.Date(gFirstAccountDate);
  w.Integer(0);
  return true;
}

namespace {
// The identity of a file as stat reports it; false when it is not there.
bool FileStamp(const std::string& path, uint64_t& device, uint64_t& inode, uint64_t& size, int64_t& modified) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  device = st.st_dev;
  inode = st.st_ino;
  size = static_cast<uint64_t>(st.st_size);
  modified = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}
}  // namespace

clsAccounts::LastWrite clsAccounts::Stored(const std::string& path) const {
  LastWrite now;
  StoreWriter plain;
  if (!Encode(plain, clsAccount::Passwords::Plain) || !FileStamp(path, now.device, now.inode, now.size, now.modified))
    return LastWrite{};
  now.path = path;
  now.state = plain.Data();
  return now;
}

bool clsAccounts::WriteProperties() const {
  const std::string path = gDataPath + "Accounts.dat";
  lastWrite_ = LastWrite{};
  if (!WriteStore(*this, path)) return false;
  lastWrite_ = Stored(path);
  return true;
}

bool clsAccounts::WritePropertiesIfChanged() const {
  const std::string path = gDataPath + "Accounts.dat";
  const LastWrite now = Stored(path);
  if (!now.path.empty() && now == lastWrite_) return true;
  return WriteProperties();
}

void clsAccounts::Decode(StoreReader& r) {
  auto head = ReadStoreHead(*this, r);
  if (!head) return;
  const int16_t version = head->version;
  mItems.Reserve(RecordsToReserve(r, head->count));
  ReadRecords(r, head->count, [&] {
    auto a = std::make_shared<clsAccount>();
    if (a->ReadProperties(r, version) != 1) ReadOK = 0;
    // A record cut short before its key was read names no mailbox: nothing to keep.
    if (a->AccountKey.empty() && r.Failed()) return;
    // A key already present ends the reading (as any failure of the collection's steps).
    if (!Add(a)) r.Fail();
  });
  // The "Poll Every" menu starts at "15 seconds"; the trailer may change it.
  windowSettings().SetPollInterval(kDefaultInterval);
  PollingInterval = kDefaultInterval;
  if (r.Failed()) {
    // The records ended in a failure: the trailer cannot be found.
    ReadOK = 0;
    return;
  }
  if (version >= 14) {
    int32_t interval = kDefaultInterval;
    if (version >= 15) {
      interval = r.Long();
    } else {
      r.Integer();
    }
    if (r.Failed()) {
      ReadOK = 0;
      return;
    }
    if (interval < 5000 || interval > 60000) interval = kDefaultInterval;
    PollingInterval = interval;
    windowSettings().SetPollInterval(interval);
  }
  OleDate first = r.Date();
  if (r.Failed()) {
    ReadOK = 0;
    return;
  }
  gFirstAccountDate = gPrefsOld == 1 ? Now() : first;
  // The reserved Integer ends the file (one that ends in it still reads). Bytes after it
  // mean a damaged count, and what they hold would be lost to a save.
  if (r.Remaining() > 2) ReadOK = 0;
}

void clsAccounts::ReadProperties() {
  const std::string path = gDataPath + "Accounts.dat";
  lastWrite_ = LastWrite{};
  gReadPlainPassword = false;
  ReadStore(*this, path);
  // What was read is what the file holds (in the form this version would store it); a
  // password it held in clear is written protected at the next tick.
  if (ReadOK == 1 && !gReadPlainPassword) lastWrite_ = Stored(path);
}

void clsAccounts::Clear() {
  mItems.Clear();
  ReadOK = 1;
  PollingInterval = kDefaultInterval;
}

}  // namespace vt
