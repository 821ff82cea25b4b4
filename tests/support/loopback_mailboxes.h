// Mailboxes of the loopback servers' users (tests/support/mail_servers.h), and the
// Accounts.dat that the two programs read them from.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "base/oledate.h"
#include "records/account.h"
#include "records/store_file.h"
#include "tests/support/mail_servers.h"

namespace vt::test {

// The mailbox "Box <user>" of one of the servers' users (password "secret"): POP3 and the
// primary SMTP server on the plain loopback ports.
inline std::shared_ptr<clsAccount> LoopbackMailbox(const MailServers& servers, const std::string& key,
                                                   const std::string& user, int16_t poll = 1) {
  auto a = std::make_shared<clsAccount>();
  a->AccountKey = key;
  a->AccountName = "Box " + user;
  a->AccountEmail = user + "@" + servers.domain;
  a->AccountPoll = poll;
  a->MailHost = "127.0.0.1";
  a->PopUsername = servers.Login(user);
  a->PopPassword = "secret";
  a->PopPort = servers.pop3;
  a->SmtpHost = "127.0.0.1";
  a->SmtpUsername = servers.Login(user);
  a->SmtpPassword = "secret";
  a->SmtpPort = servers.smtp;
  return a;
}

// Writes `dataPath` + "Accounts.dat": the records through their own writer, then the trailer
// (the polling interval in ms: a Long from version 15, an Integer in version 14, none
// before; the first mailbox's date; the spare Integer). False when a write failed.
inline bool WriteAccountsFile(const std::string& dataPath, const std::vector<std::shared_ptr<clsAccount>>& boxes,
                              int32_t interval = 15000, int16_t version = 28) {
  StoreWriter w;
  w.Integer(version);
  w.Long(static_cast<int32_t>(boxes.size()));
  for (const auto& a : boxes)
    if (!a->WriteProperties(w)) return false;
  if (version >= 15)
    w.Long(interval);
  else if (version == 14)
    w.Integer(static_cast<int16_t>(interval));
  w.Date(OleDate{});
  w.Integer(0);
  return w.Commit(dataPath + "Accounts.dat");
}

}  // namespace vt::test
