// The send turn: the outcomes of the first and the fallback server, the letter on the
// wire, and send results that are never lost.
#include <memory>

#include "base/atomic_write.h"
#include "base/counted_text.h"
#include "platform/mail/transport_mime.h"
#include "tests/support/failing_writes.h"
#include "tests/transfer/transfer_fixture.h"

namespace vt::test {
namespace {

// The tests put a letter in the outgoing file of a mailbox, run a send turn and read what it left
// behind: the queue, the status and log under Temp, the sendresults bundle and bob's mailbox on
// the test server. A turn holds the next letter back while an earlier result is still in the
// sendresults file or waiting in mPendingResults. Tests that run several turns therefore depend on
// the order in which results are written and removed.
class SendTest : public TransferTest {
 protected:
  void SetUp() override {
    TransferTest::SetUp();
    fs::create_directories(home() + "/config/Veltrane");
    // Hands the program the test servers' CA, which a TLS connection such as the one to the SMTPS
    // secondary is checked against. The temporary stream closes at the end of the statement, so
    // the file is complete before a form runs.
    std::ofstream(home() + "/config/Veltrane/trusted-servers.pem") << MailServers::Read(servers_.ca);
  }
  // Runs one send turn of the first mailbox of Accounts.dat.
  void Turn(frmServer& form) {
    // Reads the accounts again on each call, so what WriteAccounts has just stored is in force for
    // the turn. Account indexes start at 1.
    form.LoadAccounts();
    form.SendAccount(1);
  }
  // The send result's status mail body, "" when there is no result.
  std::string ResultBody(const std::string& key) {
    // Message 0 is the status mail; after a failure a second message follows it, the notice for
    // the user.
    auto b = Bundle("sendresults" + key + ".xml");
    return b ? b->MessageAt(0).BodyText() : "";
  }
};

// Runs one turn per row with a new form. Status and result are separate outcomes: an aborted
// letter gives the status "OK" but the result "Error", while a letter that no server could be
// reached for gives the status "Error" and no result.
TEST_F(SendTest, OutcomesOfFirstAndFallbackServer) {
  // Refused means a closed port, so no connection comes about; NotSet means an empty host name. A
  // server that is reached but turns the letter down is made with Accepts and goodRecipient false.
  enum Server { Accepts, Refused, NotSet };
  struct Row {
    const char* name;
    Server first, other;
    bool goodRecipient;
    int abortOnServer;  // 0 none, 1 the first, 2 the other
    int16_t useSmtp2Before;
    // True only where no server could be reached: the letter is then kept for a later turn instead
    // of being reported as failed.
    bool staysQueued;
    const char* status;
    const char* result;  // "" none
    int16_t useSmtp2After;
  } rows[] = {
      {"refused, no other", Refused, NotSet, true, 0, 0, true, "Error", "", 0},
      {"refused, other refused", Refused, Refused, true, 0, 0, true, "Error", "", 0},
      {"refused, other sends", Refused, Accepts, true, 0, 0, false, "OK", "OK", 1},
      {"refused, other fails", Refused, Accepts, false, 0, 0, false, "Error", "Error", 0},
      {"first sends", Accepts, Accepts, true, 0, 0, false, "OK", "OK", 0},
      {"first fails, no other", Accepts, NotSet, false, 0, 0, false, "Error", "Error", 0},
      {"first fails, other fails", Accepts, Accepts, false, 0, 0, false, "Error", "Error", 0},
      {"first aborted", Accepts, Accepts, true, 1, 0, false, "OK", "Error", 0},
      {"refused, other aborted", Refused, Accepts, true, 2, 0, false, "OK", "Error", 0},
      {"first fails, other refused", Accepts, Refused, false, 0, 0, false, "Error", "Error", 0},
      // The secondary first: a mailbox without one falls back to its primary, which then
      // becomes the first choice again.
      {"secondary first, none set", NotSet, Accepts, true, 0, 1, false, "OK", "OK", 0},
  };
  const std::string key = "10001x";
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // A sendresults file left by the previous row would hold this row's letter back. Removing a
    // file that does not exist is no error for fs::remove.
    for (const char* f :
         {"outgoing10001x.xml", "sendresults10001x.xml", "Temp/StatusSend10001x.dat", "Temp/LogSend10001x.dat"})
      fs::remove(data() + f);
    // Empties the box so that WaitCount("bob", 1) can only be met by this row's letter.
    servers_.Clear("bob");
    // The primary is the plain port, the secondary SMTPS: which one a progress event
    // comes from is told by the port.
    auto a = Mailbox(key, "alice");
    // first and other are in order of trying, not primary and secondary. In the last row
    // useSmtp2Before is 1, so NotSet goes to the secondary and Accepts to the primary.
    const bool firstIsPrimary = r.useSmtp2Before == 0;
    auto place = [&](Server s, bool primary) {
      std::string host = s == NotSet ? "" : "127.0.0.1";
      int32_t port = s == Refused ? ClosedPort() : primary ? servers_.smtp : servers_.smtps;
      if (primary) {
        a->SmtpHost = host;
        a->SmtpPort = port;
        a->SmtpSecure = 0;
      } else {
        a->Smtp2Host = host;
        a->Smtp2Port = port;
        a->Smtp2Secure = 1;
        a->Smtp2Username = servers_.Login("alice");
        a->Smtp2Password = "secret";
      }
    };
    place(r.first, firstIsPrimary);
    place(r.other, !firstIsPrimary);
    WriteAccounts({a});
    QueueLetter(key, r.goodRecipient ? Addr("bob") : "nobody@" + servers_.domain, "Report 'Q4'", "Letter1x.xml");
    if (r.abortOnServer) {
      // A letter big enough to report progress while it is sent.
      auto b = Bundle("outgoing10001x.xml");
      MailMessage m = b->MessageAt(0);
      // 4u << 20 is 4194304 bytes, 4 MiB. The enlarged letter goes into a new bundle that replaces
      // the queued file.
      m.AddAttachment("big.bin", std::string(4u << 20, 'x'), "application/octet-stream");
      MailBundle nb;
      nb.AddMessage(m);
      ASSERT_EQ(nb.WriteXmlFile(data() + "outgoing10001x.xml"), 1);
    }

    frmServer form;
    form.Load();
    form.mUseSmtp2 = r.useSmtp2Before;
    if (r.abortOnServer) {
      auto original = form.mailman.SendProgress;
      // With the primary first, abortOnServer 1 gives true == true and so the plain port, while 2
      // gives false == true and so the SMTPS port.
      int32_t abortPort = (r.abortOnServer == 1) == firstIsPrimary ? servers_.smtp : servers_.smtps;
      // original and abortPort are captured by value because they go out of scope at the end of
      // this block, before Turn runs the callback.
      form.mailman.SendProgress = [&, original, abortPort](int32_t percent, int32_t& abort) {
        if (form.mailman.SmtpServerPort == abortPort)
          (void)modTools::WriteCountedText("abort", data() + "Temp/AbortSend.dat");
        // Called after the abort file is written, so this same progress event can already find the
        // request.
        original(percent, abort);
      };
    }
    Turn(form);

    EXPECT_EQ(Exists("outgoing10001x.xml"), r.staysQueued);
    EXPECT_EQ(Counted("Temp/StatusSend10001x.dat"), r.status);
    std::string body = ResultBody(key);
    if (*r.result == 0) {
      EXPECT_FALSE(Exists("sendresults10001x.xml"));
    } else {
      EXPECT_EQ(body.substr(0, body.find("\r\n")), std::string("status={{") + r.result + "}}");
      EXPECT_NE(body.find("\r\nkey={{Letter1x.xml}}\r\nlog={{"), std::string::npos) << body;
      auto b = Bundle("sendresults10001x.xml");
      ASSERT_TRUE(b);
      // A sent letter yields the status mail alone; a failed one adds the notice as a second
      // message.
      ASSERT_EQ(b->ItemCount(), std::string(r.result) == "OK" ? 1 : 2);
      if (b->ItemCount() == 2) {
        EXPECT_EQ(b->MessageAt(1).SubjectText(), "Failed to send 'Report 'Q4''");
        // rfind with position 0 can match only at the very start, so a result of 0 means the body
        // begins with this text. The quotes inside the subject are kept as they are.
        EXPECT_EQ(b->MessageAt(1).BodyText().rfind("The message 'Report 'Q4'' could not be sent:\r\n\r\n", 0), 0u);
      }
    }
    // The choice moves to the secondary only when that server really sent the letter; if it fails
    // or is aborted, the primary stays first.
    EXPECT_EQ(form.mUseSmtp2, r.useSmtp2After);
    std::string log = Counted("Temp/LogSend10001x.dat");
    if (r.first == Refused && r.other == Refused) {
      EXPECT_NE(log.find("\r\n\r\n"), std::string::npos) << "two error texts: " << log;
    }
    if (r.useSmtp2Before == 1) {
      EXPECT_NE(log, "") << "the refusal of the missing secondary stays in the log";
    }
    // "secret" is the password set for the secondary above, and it must not reach a log the client
    // can read.
    EXPECT_EQ(log.find("secret"), std::string::npos) << log;
    EXPECT_FALSE(Exists("Temp/progressPercent.dat"));
    EXPECT_FALSE(Exists("Temp/AbortSend.dat"));
    // Bob's box is checked only for letters reported as sent.
    if (std::string(r.result) == "OK") {
      EXPECT_TRUE(servers_.WaitCount("bob", 1));
    }
  }
}

TEST_F(SendTest, TheLetterOnTheWire) {
  const std::string key = "10001x";
  auto a = Mailbox(key, "alice");
  a->AccountFrom = "Alice Able";
  a->ReplyTo = "answers@" + servers_.domain;
  WriteAccounts({a});
  MailMessage m;
  m.AddToRecipient("Bob", Addr("bob"));
  m.SetSubjectText("Quarterly figures");
  m.SetBodyText("See the files.\r\n");
  m.AddAttachment("one.txt", "first file\r\n", "text/plain");
  m.AddAttachment("two.csv", "a,b\r\n1,2\r\n", "text/csv");
  // The letter brings its own X-Mailer, to show that the program's tag replaces it.
  m.SetHeaderField("X-Mailer", "Something Else 9");
  m.SetHeaderField("CKX-MyKey", "Letter55x.xml");
  // Only the value "1" switches an option on. Zipping packs both attachments into one
  // Attachments.zip, hence the count of 1 below; "0" and "yes" leave the other two options off.
  m.SetHeaderField("CKX-MySendZipped", "1");
  m.SetHeaderField("CKX-MySendEncrypted", "0");
  m.SetHeaderField("CKX-MySendSigned", "yes");
  frmServer form;
  ASSERT_TRUE(SendOne(form, m));
  ASSERT_TRUE(servers_.WaitCount("bob", 1));
  std::string wire = MailServers::Read(servers_.Files("bob")[0]);
  EXPECT_EQ(ToLowerAscii(wire).find("ckx-my"), std::string::npos) << wire.substr(0, 2000);
  EXPECT_EQ(mailwire::HeaderValue(wire, "X-Mailer"), MailerTag());
  EXPECT_EQ(MailerTag(), "Veltrane " + std::to_string(VELTRANE_VERSION_MAJOR) + "." +
                             std::to_string(VELTRANE_VERSION_MINOR) + "." + std::to_string(VELTRANE_VERSION_PATCH));
  std::optional<MailMessage> got = MailMessage::FromMime(wire);
  ASSERT_TRUE(got);
  // The display name comes from AccountFrom, the address from the mailbox.
  EXPECT_EQ(got->FromLine(), "Alice Able <" + Addr("alice") + ">");
  EXPECT_EQ(got->ReplyToAddress(), "answers@" + servers_.domain);
  ASSERT_EQ(got->AttachmentCount(), 1);
  EXPECT_EQ(got->AttachmentNameAt(0), "Attachments.zip");
  EXPECT_EQ(got->BodyText().rfind("See the files.", 0), 0u);
  EXPECT_EQ(mailwire::HeaderValue(wire, "Content-Type").find("application/pkcs7"), std::string::npos)
      << "\"yes\" is not \"1\": not signed";

  // The send result: one status mail from MAILER-DAEMON.
  auto result = Bundle("sendresults10001x.xml");
  ASSERT_TRUE(result);
  ASSERT_EQ(result->ItemCount(), 1);
  MailMessage s = result->MessageAt(0);
  EXPECT_EQ(s.SubjectText(), "#SENT STATUS#");
  // The log is the server's answer to the letter.
  EXPECT_EQ(s.BodyText().rfind("status={{OK}}\r\nkey={{Letter55x.xml}}\r\nlog={{SMTP send at ", 0), 0u) << s.BodyText();
  EXPECT_NE(s.BodyText().find(": the server accepted the letter: 250 "), std::string::npos) << s.BodyText();
  EXPECT_EQ(s.FromLine(), "MAILER-DAEMON <" + Addr("alice") + ">");
  EXPECT_EQ(s.HeaderValue("X-Mailer"), MailerTag());
  ASSERT_EQ(s.ToCount(), 1);
  EXPECT_EQ(s.ToAddressAt(0), Addr("alice"));
  EXPECT_EQ(s.ToNameAt(0), "Box alice");
  EXPECT_FALSE(Exists("outgoing10001x.xml"));

  // While the client has not taken the result, the next letter waits untouched.
  QueueLetter(key, Addr("bob"), "second", "Letter56x.xml");
  // Removed so that its absence after the call proves the turn stopped before it wrote any status.
  fs::remove(data() + "Temp/StatusSend10001x.dat");
  form.SendAccount(1);
  EXPECT_TRUE(Exists("outgoing10001x.xml"));
  EXPECT_FALSE(Exists("Temp/StatusSend10001x.dat"));
  EXPECT_EQ(Counted("Temp/message.dat"), "");

  // A message between installations ("#" subject): sent, and no result at all.
  fs::remove(data() + "sendresults10001x.xml");
  // The letter "second" was held back and is still in the queue, so it is cleared together with
  // the result that held it.
  fs::remove(data() + "outgoing10001x.xml");
  QueueLetter(key, Addr("bob"), "#PING#", "");
  form.SendAccount(1);
  EXPECT_EQ(Counted("Temp/StatusSend10001x.dat"), "OK");
  EXPECT_FALSE(Exists("outgoing10001x.xml"));
  EXPECT_FALSE(Exists("sendresults10001x.xml"));
  // Two in all: the first letter and the ping. "second" was never sent.
  EXPECT_TRUE(servers_.WaitCount("bob", 2));
}

// Runs three turns on one form, because the unwritten result is kept in that form's memory between
// them.
TEST_F(SendTest, AResultThatCannotBeWrittenIsWrittenAtTheNextTurn) {
  const std::string key = "10001x";
  WriteAccounts({Mailbox(key, "alice")});
  QueueLetter(key, "nobody@" + servers_.domain, "lost?", "Letter7x.xml");
  frmServer form;
  form.Load();
  form.LoadAccounts();
  // A disk too full for the result file (the short status file still fits).
  auto full = std::make_unique<FailingWrites>(64);
  form.SendAccount(1);
  EXPECT_FALSE(Exists("outgoing10001x.xml")) << "tried: it left the queue";
  EXPECT_EQ(Counted("Temp/StatusSend10001x.dat"), "Error");
  // The letter has left the queue and no result file could be written, so this entry, filed under
  // the mailbox key, is what keeps the outcome from being lost.
  ASSERT_EQ(form.mPendingResults.count(key), 1u);

  // The next letter waits while the result is still not written.
  full.reset();
  QueueLetter(key, Addr("bob"), "next", "Letter8x.xml");
  full = std::make_unique<FailingWrites>(64);
  form.SendAccount(1);
  EXPECT_TRUE(Exists("outgoing10001x.xml"));

  // Once it can be written, it is; the next letter then waits for the client to take it.
  full.reset();
  form.SendAccount(1);
  // The expected text is exactly 40 characters: 16 for the status, 20 for the key and 2 for each
  // of the two line ends.
  EXPECT_EQ(ResultBody(key).substr(0, 40), "status={{Error}}\r\nkey={{Letter7x.xml}}\r\n");
  EXPECT_TRUE(Exists("outgoing10001x.xml"));
  EXPECT_TRUE(form.mPendingResults.empty());
  // The first letter went to an unknown recipient and the second is still queued, so nothing has
  // reached bob.
  EXPECT_EQ(servers_.Count("bob"), 0);
}

// Key and subject are taken from the letter, so both stay empty when it cannot be parsed. It still
// leaves the queue with an error result, so it does not block the letters after it.
TEST_F(SendTest, UnreadableLetterFailsWithAnEmptyKey) {
  const std::string key = "10001x";
  WriteAccounts({Mailbox(key, "alice")});
  // Written directly rather than through QueueLetter, since the bundle and email elements must
  // stay unclosed.
  ASSERT_TRUE(modTools::AtomicWriteFile(data() + "outgoing10001x.xml", "<bundle version=\"1\"><email>"));
  frmServer form;
  form.Load();
  form.LoadAccounts();
  form.SendAccount(1);
  EXPECT_FALSE(Exists("outgoing10001x.xml"));
  EXPECT_EQ(Counted("Temp/StatusSend10001x.dat"), "Error");
  auto b = Bundle("sendresults10001x.xml");
  ASSERT_TRUE(b);
  ASSERT_EQ(b->ItemCount(), 2);
  EXPECT_EQ(b->MessageAt(0).BodyText().rfind("status={{Error}}\r\nkey={{}}\r\nlog={{", 0), 0u);
  EXPECT_EQ(b->MessageAt(1).SubjectText(), "Failed to send ''");
}

}  // namespace
}  // namespace vt::test
