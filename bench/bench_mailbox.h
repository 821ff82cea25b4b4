// The mailboxes of the benches' data folders: the default mailbox with a user folder, as the
// window benches fill it; the one mailbox of a receive bench, on the loopback Dovecot.
#pragma once
#include <stdlib.h>

#include <memory>
#include <string>

#include "base/atomic_write.h"
#include "base/globals.h"
#include "base/keys.h"
#include "base/oledate.h"
#include "core/mailboxes.h"
#include "core/startup.h"
#include "models/main_window.h"
#include "records/account.h"
#include "records/folder.h"
#include "records/globals.h"
#include "records/mail.h"
#include "records/store_file.h"

namespace bench {

// The start of a data folder at `data` (with its trailing slash) in the globals, as a first
// start makes it: the globals reset, the folders made, the default mailbox (gAccounts.Item(1),
// not polled) with a user folder "Work", which is returned. The bench fills it and saves.
inline std::shared_ptr<vt::clsFolder> StartDataFolder(const std::string& data) {
  vt::ResetGlobals();
  gDataPath = data;
  vt::CreateFolders();
  vt::AccountCreateDefault();
  gAccounts.Item(1)->AccountPoll = 0;
  auto work = std::make_shared<vt::clsFolder>();
  work->folderKey = modApplication::NewKey();
  work->FolderAccount = gAccounts.Item(1)->AccountKey;
  work->folderName = "Work";
  gFolders.Add(work);
  return work;
}

// A first start's data folder in a new folder /tmp/<name>.XXXXXX (gDataPath its "data/", the
// settings in its "config/"), the default mailbox made: that folder, which the bench
// removes, or "" when it could not be made.
inline std::string ScratchDataFolder(const std::string& name) {
  std::string dir = "/tmp/" + name + ".XXXXXX";
  if (!mkdtemp(dir.data())) return "";
  gDataPath = dir + "/data/";
  setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
  vt::CreateFolders();
  vt::AccountCreateDefault();
  return dir;
}

// The one mailbox of a receive bench's data folder: alice's mailbox on the loopback Dovecot,
// keeping its messages on the server, written as the client writes Accounts.dat, with the
// transfer program's run flag set.
// data: the data folder, with its trailing slash. False when a file could not be written.
inline bool WriteBenchMailbox(const std::string& data, const char* key, int port) {
  vt::clsAccount a;
  a.AccountKey = key;
  a.AccountName = "Bench";
  a.AccountEmail = "alice@example.test";
  a.MailHost = "127.0.0.1";
  a.PopUsername = "alice";
  a.PopPassword = "secret";
  a.PopPort = port;
  a.AccountPollCopy = 1;
  vt::StoreWriter w;
  w.Integer(28);
  w.Long(1);
  if (!a.WriteProperties(w)) return false;
  w.Long(60000);
  w.Date(0);
  w.Integer(0);
  return w.Commit(data + "Accounts.dat") &&
         modTools::AtomicWriteFile(data + "Temp/server.tmp", std::string("\x01\x00", 2));
}

// `mails` received mails of the first mailbox in the store (not yet saved), a hundred a
// day back from now, from 500 senders, each with a body of 300 bytes, and the message
// list's stored sort column (6 Date and Time, as a new user's list starts; 5 Address, whose
// sort texts are the longest).
inline void AddReceivedMails(int mails, int sortColumn) {
  const std::string account = gAccounts.Item(1)->AccountKey;
  const std::string body(300, 'x');
  for (int i = 0; i < mails; ++i) {
    auto m = std::make_shared<vt::clsMail>();
    m->MailFile = "Mail" + modApplication::NewKey() + ".xml";
    m->MailAccount = account;
    m->MailFolder = account;
    m->MailRead = i % 3 == 0;
    m->MailDateReceived = vt::Now() - i / 100.0;
    m->MailDateSent = m->MailDateReceived;
    m->MailSubject = "Quarterly report number " + std::to_string(i);
    m->MailFromName = "Sender " + std::to_string(i % 500);
    m->SetMailName(m->MailFromName);  // the list's Address column, as a received mail has it
    m->MailFromEmail = "sender" + std::to_string(i % 500) + "@example.com";
    m->SetMailTo("me@example.com");
    m->SetMailBody(body);
    m->SetMailMessageID("<" + std::to_string(i) + ".bench@example.com>");
    gMails.mItems.Add(m, m->MailFile);
  }
  vt::frmMain().messageList.EnsureColumns();
  vt::frmMain().messageList.SetStoredSortColumn(sortColumn);
}

}  // namespace bench
