// Shared set-up of the transport tests: the folder's mail servers, a private config folder
// (trust file, certificate stores) and mail managers pointed at the servers.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <string>

#include "platform/mail/mailman.h"
#include "tests/support/mail_servers.h"
#include "tests/support/temp_dir.h"
#include "tests/support/time_limits.h"

namespace vt::test {

class TransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    servers_ = MailServers::Load();
    ASSERT_TRUE(servers_.ok) << "mail servers not started (VT_MAILTEST_ENV)";
    setenv("XDG_CONFIG_HOME", config_.path().c_str(), 1);
    for (const char* u : {"alice", "bob", "carol"}) servers_.Clear(u);
  }
  void TearDown() override { unsetenv("XDG_CONFIG_HOME"); }

  // Trusts the servers' test CA through the user's trust file.
  void TrustTestCa() {
    std::string dir = config_.path() + "/Veltrane";
    RunShell("mkdir -p '" + dir + "'");
    std::ofstream(dir + "/trusted-servers.pem") << MailServers::Read(servers_.ca);
  }

  void PointPop(MailMan2& m, const std::string& user, const std::string& password = "secret", bool tls = false,
                bool implicitPort = false) {
    m.PopServerHost = "127.0.0.1";
    m.PopServerPort = implicitPort ? servers_.pop3s : servers_.pop3;
    m.PopLoginName = servers_.Login(user);
    m.PopLoginPassword = password;
    m.PopUseSsl = tls ? 1 : 0;
    // Generous: a TLS handshake with a loaded loopback server can take seconds (tests of
    // the time-outs themselves set short ones).
    m.SessionTimeout = GenerousSeconds(30);
    m.ReceiveTimeout = GenerousSeconds(30);
  }
  void PointSmtp(MailMan2& m, const std::string& user = "alice", const std::string& password = "secret",
                 bool tls = false, bool implicitPort = false) {
    m.SmtpServerHost = "127.0.0.1";
    m.SmtpServerPort = implicitPort ? servers_.smtps : servers_.smtp;
    m.SmtpLoginName = servers_.Login(user);
    m.SmtpLoginPassword = password;
    m.SmtpUseSsl = tls ? 1 : 0;
    m.SessionTimeout = GenerousSeconds(30);
    m.ReceiveTimeout = GenerousSeconds(30);
  }
  // Messages on the server as a fresh session sees them.
  int ServerCount(const std::string& user) {
    MailMan2 m;
    PointPop(m, user);
    int n = m.ServerMessageCount();
    m.EndPopSession();
    return n < 0 ? 0 : n;
  }
  // Puts a message into the maildir and lets the server number it before the next one.
  void PutInOrder(const std::string& user, const std::string& message) {
    servers_.Put(user, message);
    ServerCount(user);
  }
  std::string Addr(const std::string& user) const { return user + "@" + servers_.domain; }

  MailServers servers_;
  TempDir config_;
};

inline std::string SimpleMessage(const std::string& id, const std::string& subject, const std::string& body) {
  return "From: Seed <seed@example.test>\r\nTo: alice@example.test\r\nSubject: " + subject + "\r\nMessage-ID: <" + id +
         ">\r\nDate: Mon, 14 Dec 2026 09:00:00 +0000\r\n\r\n" + body + "\r\n";
}

}  // namespace vt::test
