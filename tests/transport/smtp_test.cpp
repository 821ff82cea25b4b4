// SMTP against the folder's Postfix: every recipient reached without a Bcc field on the
// wire, refused logins and closed ports, TLS trust, abort of a big send.
#include <chrono>

#include "platform/mail/transport_mime.h"
#include "tests/support/time_limits.h"
#include "tests/transport/transport_fixture.h"

namespace vt::test {
namespace {

// Sends letters through a running Postfix with MailMan2 and checks both ends: the return value and
// LastErrorReport for the sender, the delivered files for the recipients. PointSmtp sets the host,
// port, login and TLS before each attempt, and a manager is reused only with its settings changed.
// The fixture's SetUp calls Clear for the three mailboxes first, and the message counts rely on
// that.
class SmtpTest : public TransportTest {};

// Alice is both the sender and the Bcc recipient, so her delivery is proved by a file in her own
// mailbox, while no copy may name her as Bcc.
TEST_F(SmtpTest, ReachesToCcAndBccWithoutABccFieldOnTheWire) {
  MailMessage letter;
  letter.SetFromLine("Alice Sender <" + Addr("alice") + ">");
  letter.AddToRecipient("Bob", Addr("bob"));
  letter.AddCcRecipient("Carol", Addr("carol"));
  letter.AddBccRecipient("Alice", Addr("alice"));
  letter.SetSubjectText("Grüße to three mailboxes");
  // In SMTP a line holding a single dot ends the letter. The client has to double each leading
  // dot, and the server takes the extra one off; otherwise the letter would stop after "Line
  // one.".
  letter.SetBodyText("Line one.\r\n.\r\nA line that is only a dot, and one starting with a dot:\r\n.hidden\r\n");
  letter.SetHeaderField("X-Custom", "kept as is");
  letter.SetHeaderField("CKX-MyKey", "12345x");  // private: must not leave

  MailMan2 m;
  PointSmtp(m);
  ASSERT_EQ(m.CheckSmtpLogin(), 1) << m.LastErrorReport();
  m.PrepareSend();
  ASSERT_EQ(m.SendMessage(letter), 1) << m.LastErrorReport();
  // The report of a letter the server took is the server's answer to it.
  EXPECT_EQ(m.LastErrorReport().rfind("SMTP send at 127.0.0.1:" + std::to_string(m.SmtpServerPort) +
                                          ": the server accepted the letter: 250 ",
                                      0),
            0u)
      << m.LastErrorReport();

  for (const char* user : {"bob", "carol", "alice"}) {
    ASSERT_TRUE(servers_.WaitCount(user, 1)) << user;
    // Index 0 exists only because the ASSERT on WaitCount leaves the test when no letter came.
    std::string wire = MailServers::Read(servers_.Files(user)[0]);
    EXPECT_EQ(mailwire::HeaderValue(wire, "Bcc"), "") << user;
    EXPECT_EQ(mailwire::HeaderValue(wire, "CKX-MyKey"), "") << user;
    EXPECT_EQ(mailwire::HeaderValue(wire, "X-Custom"), "kept as is") << user;
    std::optional<MailMessage> got = MailMessage::FromMime(wire);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->SubjectText(), "Grüße to three mailboxes");
    EXPECT_EQ(got->FromEmailAddress(), Addr("alice"));
    ASSERT_EQ(got->ToCount(), 1);
    EXPECT_EQ(got->ToAddressAt(0), Addr("bob"));
    ASSERT_EQ(got->CcCount(), 1);
    EXPECT_EQ(got->CcAddressAt(0), Addr("carol"));
    EXPECT_EQ(got->BccCount(), 0);
    std::string body;
    // Dropping each CR lets the searches below match whether the stored file ends its lines with
    // LF or CR LF.
    for (char c : got->BodyText())
      if (c != '\r') body += c;
    // A lost dot or one left doubled ("\n..\n") would both fail this search.
    EXPECT_NE(body.find("\n.\nA line"), std::string::npos) << body;
    EXPECT_NE(body.find("\n.hidden"), std::string::npos) << body;
    // The envelope sender reached the server.
    EXPECT_EQ(mailwire::HeaderValue(wire, "Return-Path"), "<" + Addr("alice") + ">");
  }
}

TEST_F(SmtpTest, RefusedLoginClosedPortAndRefusedRecipient) {
  // A text no report would hold by chance, so the searches for it show whether the password was
  // copied into one.
  const std::string password = "Sm7p-Wr0ng";
  MailMan2 m;
  PointSmtp(m, "alice", password);
  EXPECT_NE(m.CheckSmtpLogin(), 1);
  EXPECT_NE(m.LastErrorReport().find("refused the login"), std::string::npos) << m.LastErrorReport();
  // 535 is the SMTP reply code for failed authentication.
  EXPECT_NE(m.LastErrorReport().find("535"), std::string::npos) << m.LastErrorReport();
  EXPECT_EQ(m.LastErrorReport().find(password), std::string::npos) << m.LastErrorReport();

  MailMessage letter;
  letter.SetFromEmailAddress(Addr("alice"));
  letter.AddToRecipient("", Addr("bob"));
  letter.SetSubjectText("refused");
  EXPECT_EQ(m.SendMessage(letter), 0);
  EXPECT_EQ(m.LastErrorReport().find(password), std::string::npos);

  // The right password is set along with the closed port, which leaves the port as the only cause
  // of failure.
  m.SmtpServerPort = ClosedPort();
  m.SmtpLoginPassword = "secret";
  EXPECT_NE(m.CheckSmtpLogin(), 1);
  EXPECT_NE(m.LastErrorReport().find("connect"), std::string::npos) << m.LastErrorReport();

  // Without AUTH the server relays nothing: the send fails and says why.
  PointSmtp(m, "", "");
  // PointSmtp has also put the open port back, so this failure is the server's answer and not a
  // failed connection.
  EXPECT_EQ(m.SendMessage(letter), 0);
  EXPECT_NE(m.LastErrorReport().find("Server: 554"), std::string::npos) << m.LastErrorReport();
  EXPECT_EQ(servers_.Count("bob"), 0);
}

TEST_F(SmtpTest, StartTlsAndSmtpsNeedATrustedCertificate) {
  MailMan2 m;
  PointSmtp(m, "alice", "secret", true, true);
  EXPECT_NE(m.CheckSmtpLogin(), 1);
  EXPECT_NE(m.LastErrorReport().find("not trusted"), std::string::npos) << m.LastErrorReport();
  // The report says where the trust file is.
  EXPECT_NE(m.LastErrorReport().find(config_.path() + "/Veltrane/trusted-servers.pem"), std::string::npos)
      << m.LastErrorReport();
  TrustTestCa();
  // With TLS on, true takes the SMTPS port, encrypted from the first byte, and false the plain
  // SMTP port, which is raised to TLS by STARTTLS.
  for (bool implicitPort : {true, false}) {
    MailMan2 t;
    PointSmtp(t, "alice", "secret", true, implicitPort);
    EXPECT_EQ(t.CheckSmtpLogin(), 1) << t.LastErrorReport();
    MailMessage letter;
    letter.SetFromEmailAddress(Addr("alice"));
    letter.AddToRecipient("", Addr("bob"));
    letter.SetSubjectText(implicitPort ? "over SMTPS" : "over STARTTLS");
    EXPECT_EQ(t.SendMessage(letter), 1) << t.LastErrorReport();
  }
  // One letter for each of the two ports.
  EXPECT_TRUE(servers_.WaitCount("bob", 2));
}

TEST_F(SmtpTest, AbortStopsABigSendAtOnceAndNothingArrives) {
  MailMessage letter;
  letter.SetFromEmailAddress(Addr("alice"));
  letter.AddToRecipient("", Addr("bob"));
  letter.SetSubjectText("big");
  std::string data(20u * 1024 * 1024, '\0');
  // Fills the 20 MiB with varied bytes that are the same on each run: index 0 gives 0, index 1
  // gives 187, index 2 gives 119.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 2654435761u) >> 13);
  letter.AddAttachment("big.bin", data, "application/octet-stream");

  MailMan2 m;
  PointSmtp(m);
  // The progress events after the one that asked for the stop: the send stops at once.
  bool asked = false;
  int afterAbort = 0;
  std::string seen;
  m.SendProgress = [&](int32_t percent, int32_t& abort) {
    seen += std::to_string(percent) + " ";
    // Counted before `asked` is updated, so the event that asks for the stop doesn't count itself.
    // Events 0 and 1 leave the count at 0; one more would make it 1.
    if (asked) ++afterAbort;
    asked = asked || percent >= 1;
    if (asked) abort = 1;
  };
  m.PrepareSend();
  EXPECT_EQ(m.SendMessage(letter), 0);
  // Without this, a send that failed before reaching 1 percent would pass for an aborted one.
  ASSERT_TRUE(asked) << seen;
  EXPECT_EQ(afterAbort, 0) << "progress events after the stop was asked, the send went on: " << seen;
  EXPECT_NE(m.LastErrorReport().find("Aborted"), std::string::npos) << m.LastErrorReport();
  // Delivery takes a moment after the server accepts a letter; a count taken at once could be 0
  // merely because it was early.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(servers_.Count("bob"), 0) << seen;
}

}  // namespace
}  // namespace vt::test
