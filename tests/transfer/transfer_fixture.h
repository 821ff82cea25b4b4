// Shared set-up of the transfer program's tests: a temporary data folder, a private config
// folder, the folder's loopback Dovecot and Postfix, mailboxes written into Accounts.dat
// with the records' own writer, and helpers for the protocol files.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/atomic_write.h"
#include "base/counted_text.h"
#include "base/globals.h"
#include "base/text.h"
#include "platform/mail/mail_bundle.h"
#include "records/account.h"
#include "records/store_file.h"
#include "tests/support/loopback_mailboxes.h"
#include "tests/support/mail_servers.h"
#include "tests/support/temp_dir.h"
#include "transfer/server.h"

namespace vt::test {

namespace fs = std::filesystem;

class TransferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    servers_ = MailServers::Load();
    ASSERT_TRUE(servers_.ok) << "mail servers not started (VT_MAILTEST_ENV)";
    setenv("XDG_CONFIG_HOME", (home_.path() + "/config").c_str(), 1);
    gDataPath = data();
    fs::create_directories(data() + "Temp/Unzip");
    ASSERT_TRUE(modTools::AtomicWriteFile(data() + "Temp/server.tmp", std::string("\x01\x00", 2)));
    for (const char* u : {"alice", "bob", "carol"}) servers_.Clear(u);
    gPollInterval = 15000;
  }
  void TearDown() override { unsetenv("XDG_CONFIG_HOME"); }

  std::string data() const { return home_.path() + "/data/"; }
  std::string home() const { return home_.path(); }
  std::string Addr(const std::string& user) const { return user + "@" + servers_.domain; }

  std::shared_ptr<clsAccount> Mailbox(const std::string& key, const std::string& user, int16_t poll = 1) {
    return LoopbackMailbox(servers_, key, user, poll);
  }
  void WriteAccounts(const std::vector<std::shared_ptr<clsAccount>>& boxes, int32_t interval = 15000,
                     int16_t version = 28) {
    ASSERT_TRUE(WriteAccountsFile(data(), boxes, interval, version));
  }

  // Queues a letter for the mailbox as the client's hand-off does.
  void QueueLetter(const std::string& key, const std::string& to, const std::string& subject,
                   const std::string& letterKey, const std::string& zipped = "0") {
    MailMessage m;
    m.AddToRecipient("Rcpt", to);
    m.SetSubjectText(subject);
    m.SetBodyText("Body of " + subject + "\r\n");
    m.SetHeaderField("CKX-MyKey", letterKey);
    m.SetHeaderField("CKX-MySendZipped", zipped);
    m.SetHeaderField("CKX-MySendEncrypted", "0");
    m.SetHeaderField("CKX-MySendSigned", "0");
    MailBundle b;
    b.AddMessage(std::move(m));
    ASSERT_EQ(b.WriteXmlFile(data() + "outgoing" + key + ".xml"), 1);
  }

  std::string Counted(const std::string& rel) const { return modTools::ReadCountedText(data() + rel); }

  // Hands one message to the first mailbox (10001x) as the client does, then runs that
  // mailbox's send turn in form; a failure names the send log.
  ::testing::AssertionResult SendOne(frmServer& form, const MailMessage& m) {
    MailBundle b;
    b.AddMessage(m);
    if (b.WriteXmlFile(data() + "outgoing10001x.xml") != 1) return ::testing::AssertionFailure() << "no bundle";
    form.Load();
    form.LoadAccounts();
    form.SendAccount(1);
    if (Counted("Temp/StatusSend10001x.dat") != "OK")
      return ::testing::AssertionFailure() << Counted("Temp/LogSend10001x.dat");
    return ::testing::AssertionSuccess();
  }
  bool Exists(const std::string& rel) const { return fs::exists(data() + rel); }
  std::optional<MailBundle> Bundle(const std::string& rel) const {
    MailBundle b;
    if (!b.LoadXmlFile(data() + rel)) return std::nullopt;
    return b;
  }

  // A message put straight into the user's maildir, numbered by the server before the next.
  // pad: lines of text added to the body (a big message reports progress while it comes).
  void Put(const std::string& user, const std::string& id, const std::string& subject, const std::string& extra = "",
           std::size_t padLines = 0) {
    std::string idLine = id.empty() ? "" : "Message-ID: <" + id + ">\r\n";
    std::string pad;
    for (std::size_t i = 0; i < padLines; ++i)
      pad += "Padding line " + std::to_string(i) + " of the test message body.\r\n";
    servers_.Put(user, "From: Seed <seed@example.test>\r\nTo: " + Addr(user) + "\r\nSubject: " + subject + "\r\n" +
                           idLine + extra + "Date: Mon, 14 Dec 2026 09:00:00 +0000\r\n\r\nText of " + subject + "\r\n" +
                           pad);
    sleep_ms(5);
  }
  static void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

  MailServers servers_;
  TempDir home_;
};

}  // namespace vt::test
