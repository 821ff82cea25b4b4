// The one mailbox of a receive bench's data folder: alice's mailbox on the loopback Dovecot,
// keeping its messages on the server, written as the client writes Accounts.dat, with the
// transfer program's run flag set.
#pragma once
#include <string>

#include "base/atomic_write.h"
#include "records/account.h"
#include "records/store_file.h"

namespace bench {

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

}  // namespace bench
