// The send turn against an SMTP server that misbehaves: a letter counts as sent only when
// the server's one reply to the end of its data accepted it.
#include "base/counted_text.h"
#include "tests/rogue/rogue_fixture.h"

namespace vt::test {
namespace {

using Misdeed = RogueSmtp::Misdeed;

// Each test writes the accounts, sets a misdeed on the fixture's server, queues a single letter
// and runs a send turn. The outcome is then read back from files under the data folder, named with
// the same kKey as the outgoing bundle, and from what smtp_ recorded. The misdeed must be set
// before SendTurn.
class SmtpRogue : public RogueTest {
 protected:
  void Queue(const std::string& subject, size_t bodyBytes = 0) {
    MailMessage m;
    m.AddToRecipient("Rcpt", "you@example.test");
    m.SetSubjectText(subject);
    // Whole 43-byte lines are added until bodyBytes is reached, so 300000 may be passed by up to
    // 42 bytes, while 0 leaves this single line.
    std::string body = "Body of " + subject + "\r\n";
    while (body.size() < bodyBytes) body += "More text of the letter, line after line.\r\n";
    m.SetBodyText(body);
    m.SetHeaderField("CKX-MyKey", "Letter1x.xml");
    MailBundle b;
    b.AddMessage(std::move(m));
    ASSERT_EQ(b.WriteXmlFile(data() + "outgoing" + kKey + ".xml"), 1);
  }
  void SendTurn() {
    frmServer form;
    form.Load();
    form.LoadAccounts();
    form.SendAccount(1);
  }
  std::string ResultStatus() {
    MailBundle b;
    // A result that does not load gives an empty string, which matches neither expected status, so
    // a turn without a result fails the check.
    if (b.LoadXmlFile(data() + "sendresults" + kKey + ".xml") != 1) return "";
    std::string body = b.MessageAt(0).BodyText();
    return body.substr(0, body.find("\r\n"));
  }
  std::string SendLog() { return modTools::ReadCountedText(data() + "Temp/LogSend" + std::string(kKey) + ".dat"); }
};

TEST_F(SmtpRogue, ARefusedLetterIsNeverReportedSent) {
  struct Case {
    const char* name;
    Misdeed misdeed;
    size_t size;
  } cases[] = {{"250 early, 554 after the end", Misdeed::EarlyOkThenRefuse, 300000},
               {"250 early, 554 after the end, small letter", Misdeed::EarlyOkThenRefuse, 0},
               {"250 and 554 to the end of the data", Misdeed::TwoRepliesToEnd, 0},
               {"554 after the end", Misdeed::RefuseAfterData, 0}};
  WriteAccounts(Box());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, a turn that wrote no result would pass on the previous case's Error. Removing
    // an absent file is no error.
    fs::remove(data() + "sendresults" + kKey + ".xml");
    smtp_.misdeed = c.misdeed;
    Queue(c.name, c.size);
    SendTurn();
    EXPECT_EQ(ResultStatus(), "status={{Error}}") << SendLog();
    EXPECT_EQ(modTools::ReadCountedText(data() + "Temp/StatusSend" + std::string(kKey) + ".dat"), "Error");
    const std::string log = SendLog();
    EXPECT_TRUE(log.find("554") != std::string::npos || log.find("out of turn") != std::string::npos) << log;
  }
  // An honest server takes the next one.
  fs::remove(data() + "sendresults" + kKey + ".xml");
  smtp_.misdeed = Misdeed::None;
  Queue("honest");
  SendTurn();
  EXPECT_EQ(ResultStatus(), "status={{OK}}") << SendLog();
  // Nothing in this test empties the list, so a count of one also shows that no refused letter was
  // delivered.
  EXPECT_EQ(smtp_.delivered.size(), 1u);
  CheckNothingLost();
}

TEST_F(SmtpRogue, CredentialsButNoAuthOfferedMeansNotSent) {
  WriteAccounts(Box());
  smtp_.misdeed = Misdeed::NoAuth;
  Queue("needs a login");
  SendTurn();
  EXPECT_TRUE(fs::exists(data() + "outgoing" + std::string(kKey) + ".xml")) << "the letter stays queued";
  EXPECT_EQ(modTools::ReadCountedText(data() + "Temp/StatusSend" + std::string(kKey) + ".dat"), "Error");
  EXPECT_NE(SendLog().find("offers no authentication"), std::string::npos) << SendLog();
  EXPECT_TRUE(smtp_.delivered.empty());
  for (const std::string& c : smtp_.commands) {
    // rfind from position 0 gives 0 only when the command starts with MAIL.
    EXPECT_NE(c.rfind("MAIL", 0), 0u) << "nothing was sent";
  }
  CheckNothingLost();
}

}  // namespace
}  // namespace vt::test
