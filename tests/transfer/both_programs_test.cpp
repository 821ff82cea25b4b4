// Both real programs on one temporary data folder with the loopback servers: the client
// hands queued letters of mailbox A to the transfer program, which sends them and receives
// them into mailbox B; the client files them and keeps the send results in its store. A data
// folder started under another configuration folder, where its saved passwords cannot be
// read, sends none of them empty.
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>

#include "base/atomic_write.h"
#include "base/file_system.h"
#include "core/startup.h"
#include "platform/certs/cert_store.h"
#include "records/globals.h"
#include "records/letter.h"
#include "records/mail.h"
#include "tests/support/late_writer.h"
#include "tests/support/people_certs.h"
#include "tests/support/programs.h"
#include "tests/support/signed_mail.h"
#include "tests/support/test_certs.h"
#include "tests/support/time_limits.h"
#include "tests/transfer/transfer_fixture.h"

namespace vt::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::vector<std::string> Matching(const std::string& folder, const std::string& prefix, const std::string& suffix) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    std::string n = e.path().filename().string();
    if (n.size() >= prefix.size() + suffix.size() && n.rfind(prefix, 0) == 0 &&
        n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0)
      out.push_back(n);
  }
  return out;
}

// The client, offscreen, on the test's data and config folders.
class ClientProcess : public Program {
 public:
  explicit ClientProcess(const std::string& home, const std::vector<std::string>& extraEnv = {})
      : Program(VELTRANE_CLIENT_PROGRAM, home, {}, extraEnv) {}
};

class BothProgramsTest : public TransferTest {
 protected:
  void TearDown() override {
    // The transfer program was started by the client: it is stopped by the id in its lock
    // file when it outlived the test.
    if (IsLocked(data() + kServerLock)) {
      pid_t pid = static_cast<pid_t>(std::atol(modTools::ReadFile(data() + kServerLock).c_str()));
      if (pid > 1) ::kill(pid, SIGKILL);
    }
    ResetGlobals();
    TransferTest::TearDown();
  }

  // A letter queued in mailbox `account`, written as the client writes its letters.
  void QueueStoreLetter(const std::string& account, const std::string& to, const std::string& subject, int16_t sealed) {
    auto l = std::make_shared<clsLetter>();
    l->LetterFile = "Letter" + subject.substr(0, subject.find(' ')) + "x.xml";
    l->LetterStatus = kLetterQueued;
    l->LetterAccount = account;
    l->LetterFolder = account;
    l->LetterSubject = subject;
    l->LetterTo = to;
    l->LetterBodyText = "Text of " + subject + ".\r\n";
    l->LetterSigned = sealed;
    l->LetterEncrypted = sealed;
    l->LetterDate = Now();
    ASSERT_TRUE(l->SaveFileXML());
    ASSERT_TRUE(gLetters.Add(l));
  }

  // A mailbox that connects with TLS, on the POP3S port.
  std::shared_ptr<clsAccount> SecureMailbox(const std::string& key, const std::string& user) {
    auto a = Mailbox(key, user);
    a->PopSecure = 1;
    a->PopPort = servers_.pop3s;
    return a;
  }
  // The globals read afresh from the data folder the test wrote, which the client then starts
  // on; the client empties Temp and writes the transfer program's run flag itself.
  void StartFromTheWrittenFolder() {
    ResetGlobals();
    gDataPath = data();
    fs::remove(data() + "Temp/server.tmp");
  }

  std::string DialogLog() const { return MailServers::Read(home() + "/dialogs.log"); }
};

TEST_F(BothProgramsTest, QueuedLettersAreSentMarkedSentAndFiledInTheOtherMailbox) {
  // Certificates for both people in the user's store: Alice signs, Bob decrypts.
  TempDir work;
  TestCerts certs(work.path());
  ASSERT_TRUE(ImportPeopleCertificates(certs, servers_.domain));

  // Mailbox A (Alice) and B (Bob), both polled; two letters queued in A for Bob.
  WriteAccounts({Mailbox("10001x", "alice"), Mailbox("10002x", "bob")}, 5000);
  QueueStoreLetter("10001x", Addr("bob"), "Plain letter", 0);
  QueueStoreLetter("10001x", Addr("bob"), "Sealed letter", 1);
  ASSERT_TRUE(gLetters.WriteProperties());
  StartFromTheWrittenFolder();

  ClientProcess client(home());
  ASSERT_TRUE(
      WaitFor([&] { return Exists("Temp/server.tmp") && IsLocked(data() + kServerLock); }, vt::test::kHangLimit))
      << DialogLog();

  // Cycles are asked for whenever no request waits, so the test does not wait for the
  // interval; both letters end up as mails of mailbox B.
  auto ask = [&] {
    if (!Exists("Temp/poll.dat")) (void)modTools::AtomicWriteFile(data() + "Temp/poll.dat", std::string(4, '\0'));
  };
  bool filed = WaitFor(
      [&] {
        return Matching(data(), "Mail", ".xml").size() >= 2 && !Exists("outgoing10001x.xml") &&
               !Exists("sendresults10001x.xml") && !Exists("sendresults10001x.xml.intake") &&
               !Exists("incoming10002x.xml") && !Exists("incoming10002x.xml.intake");
      },
      kHangLimit, ask);
  EXPECT_TRUE(filed) << "send log: " << Counted("Temp/LogSend10001x.dat")
                     << "\nreceive log: " << Counted("Temp/LogReceive10002x.dat") << "\ndialogs: " << DialogLog();
  // The client takes the bundle in as soon as it is in place, which may be before the
  // transfer program's QUIT has deleted the messages on the server.
  EXPECT_TRUE(WaitFor([&] { return servers_.Count("bob") == 0; }, vt::test::kHangLimit))
      << "copies are not kept: both left the server (" << servers_.Count("bob") << " left)";

  // The orderly exit saves every store and ends the transfer program.
  client.Signal(SIGTERM);
  EXPECT_EQ(client.Wait(kHangLimit), 0);
  EXPECT_TRUE(WaitFor([&] { return !IsLocked(data() + kServerLock); }, kSoon)) << "the transfer program ended";
  ASSERT_TRUE(filed);

  gAccounts.ReadProperties();  // the letter and mail records name their mailboxes
  gLetters.ReadProperties();
  gMails.ReadProperties();
  ASSERT_EQ(gLetters.count(), 2);
  for (int32_t i = 1; i <= gLetters.count(); ++i) {
    auto l = gLetters.Item(i);
    SCOPED_TRACE(l->LetterSubject);
    // Handed over (the next hand-off tick, also after a restart, makes it a sent letter).
    EXPECT_GE(l->LetterStatus, kLetterHandedOver);
    EXPECT_EQ(l->LetterResult, 1) << l->LetterLog;
    EXPECT_GT(static_cast<double>(l->LetterDateSent), 0.0);
  }
  std::map<std::string, std::shared_ptr<clsMail>> bySubject;
  for (int32_t i = 1; i <= gMails.count(); ++i) bySubject[gMails.Item(i)->MailSubject] = gMails.Item(i);
  ASSERT_EQ(bySubject.size(), 2u);
  for (const char* subject : {"Plain letter", "Sealed letter"}) {
    SCOPED_TRACE(subject);
    ASSERT_TRUE(bySubject.count(subject));
    const auto& m = bySubject[subject];
    EXPECT_EQ(m->MailAccount, "10002x");
    EXPECT_EQ(m->MailFromEmail, Addr("alice"));
    MailMessage file;
    ASSERT_EQ(file.ReadXmlFile(data() + m->MailFile), 1) << m->MailFile;
    EXPECT_EQ(file.BodyText(), std::string("Text of ") + subject + ".\r\n");
    EXPECT_EQ(file.HeaderValue("X-Mailer"), MailerTag());
    EXPECT_EQ(file.HeaderValue("CKX-MyKey"), "");
  }
  const auto& plain = bySubject["Plain letter"];
  EXPECT_EQ(plain->MailSigned, 0);
  EXPECT_EQ(plain->MailEncrypted, 0);
  const auto& sealed = bySubject["Sealed letter"];
  EXPECT_EQ(sealed->MailSigned, 1);
  EXPECT_EQ(sealed->MailSignedValid, 1);
  EXPECT_NE(sealed->MailSignedBy().find(Addr("alice")), std::string::npos) << sealed->MailSignedBy();
  EXPECT_EQ(sealed->MailEncrypted, 1);
  EXPECT_EQ(sealed->MailEncryptedOK, 1);
}

// The data folder was written under one configuration folder (the key of its saved
// passwords is there) and is started under another, empty one, as on a new computer. The
// client names the mailboxes whose passwords cannot be read in one box; the transfer program
// logs in with none of them: the mailbox shows an error saying why, its mail stays on the
// server and its letter stays queued. A mailbox without passwords is not named. Started
// again under the first folder, the same data folder receives and sends.
TEST_F(BothProgramsTest, PasswordsThatCannotBeReadAreNamedAndNeverSentEmpty) {
  auto alice = Mailbox("10001x", "alice");
  auto carol = Mailbox("10003x", "carol", 0);
  carol->PopPassword.clear();
  carol->SmtpPassword.clear();
  WriteAccounts({alice, carol}, 5000);
  QueueStoreLetter("10001x", Addr("bob"), "Held letter", 0);
  ASSERT_TRUE(gLetters.WriteProperties());
  StartFromTheWrittenFolder();
  servers_.Put("alice", "From: bob@example.test\r\nTo: " + Addr("alice") +
                            "\r\nSubject: Waiting\r\nMessage-ID: <waiting@example.test>\r\n\r\nStill here.\r\n");
  auto ask = [&] {
    if (!Exists("Temp/poll.dat")) (void)modTools::AtomicWriteFile(data() + "Temp/poll.dat", std::string(4, '\0'));
  };

  {
    ClientProcess client(home(), {"XDG_CONFIG_HOME=" + home() + "/elsewhere"});
    ASSERT_TRUE(WaitFor([&] { return DialogLog().find("Saved passwords") != std::string::npos; }, vt::test::kHangLimit))
        << DialogLog();
    const std::string box = DialogLog();
    EXPECT_NE(box.find("Box alice: POP3 password, SMTP password"), std::string::npos) << box;
    EXPECT_EQ(box.find("Box carol"), std::string::npos) << box;
    // Receive and send turns of the mailbox.
    EXPECT_TRUE(WaitFor(
        [&] {
          return Counted("Temp/LogReceive10001x.dat").find("POP3 password of this mailbox could not be read") !=
                     std::string::npos &&
                 Counted("Temp/LogSend10001x.dat").find("SMTP password of this mailbox could not be read") !=
                     std::string::npos &&
                 // Each status file is written just after its log.
                 !Counted("Temp/StatusReceive10001x.dat").empty() && !Counted("Temp/StatusSend10001x.dat").empty();
        },
        kHangLimit, ask))
        << "receive log: " << Counted("Temp/LogReceive10001x.dat")
        << "\nsend log: " << Counted("Temp/LogSend10001x.dat");
    EXPECT_EQ(Counted("Temp/StatusReceive10001x.dat"), "Error");
    EXPECT_EQ(Counted("Temp/StatusSend10001x.dat"), "Error");
    EXPECT_EQ(servers_.Count("alice"), 1);
    EXPECT_EQ(servers_.Count("bob"), 0);
    EXPECT_TRUE(Matching(data(), "Mail", ".xml").empty());
    client.Signal(SIGTERM);
    EXPECT_EQ(client.Wait(kHangLimit), 0);
    EXPECT_TRUE(WaitFor([&] { return !IsLocked(data() + kServerLock); }, kSoon)) << "the transfer program ended";
  }

  // Back under the configuration folder that holds the key.
  fs::remove(home() + "/dialogs.log");
  ClientProcess client(home());
  EXPECT_TRUE(
      WaitFor([&] { return !Matching(data(), "Mail", ".xml").empty() && servers_.Count("bob") == 1; }, kHangLimit, ask))
      << "receive log: " << Counted("Temp/LogReceive10001x.dat") << "\nsend log: " << Counted("Temp/LogSend10001x.dat");
  EXPECT_EQ(DialogLog().find("Saved passwords"), std::string::npos) << DialogLog();
  client.Signal(SIGTERM);
  EXPECT_EQ(client.Wait(kHangLimit), 0);
}

// A pipe at the trust file of a POP3S mailbox (~/.config/Veltrane/trusted-servers.pem): the
// transfer program used to wait in the file's open for a writer at its first TLS connect, for
// good, and outlive the client. The poll fails at once, the mailbox shows an error naming the
// file, nothing is taken from the server, and a stop signal ends the client and its transfer
// program within seconds. A writer comes to the pipe only after a generous while.
TEST_F(BothProgramsTest, APipeAtTheTrustFileFailsThePollAndHoldsNothing) {
  auto alice = SecureMailbox("10001x", "alice");
  WriteAccounts({alice}, 5000);
  StartFromTheWrittenFolder();
  Put("alice", "kept@example.test", "Kept on the server");
  const std::string trust = home() + "/config/Veltrane/trusted-servers.pem";
  fs::create_directories(home() + "/config/Veltrane");
  ASSERT_EQ(::mkfifo(trust.c_str(), 0600), 0);
  LateWriter writer(trust, std::chrono::seconds(GenerousSeconds(40)));
  auto ask = [&] {
    if (!Exists("Temp/poll.dat")) (void)modTools::AtomicWriteFile(data() + "Temp/poll.dat", std::string(4, '\0'));
  };

  ClientProcess client(home());
  ASSERT_TRUE(
      WaitFor([&] { return Exists("Temp/server.tmp") && IsLocked(data() + kServerLock); }, vt::test::kHangLimit))
      << DialogLog();
  EXPECT_TRUE(WaitFor([&] { return Counted("Temp/StatusReceive10001x.dat") == "Error"; }, kHangLimit, ask))
      << "receive log: " << Counted("Temp/LogReceive10001x.dat");
  const std::string log = Counted("Temp/LogReceive10001x.dat");
  EXPECT_NE(log.find("The trust file " + trust + " cannot be read: it is not a file but a pipe."), std::string::npos)
      << log;
  EXPECT_FALSE(writer.Came()) << "a program waited on the pipe";
  EXPECT_EQ(servers_.Count("alice"), 1);
  EXPECT_FALSE(Exists("incoming10001x.xml"));
  EXPECT_TRUE(Matching(data(), "Mail", ".xml").empty());

  const auto stopped = Clock::now();
  client.Signal(SIGTERM);
  EXPECT_EQ(client.Wait(kHangLimit), 0);
  EXPECT_TRUE(WaitFor([&] { return !IsLocked(data() + kServerLock); }, kSoon)) << "the transfer program ended";
  EXPECT_LT(Clock::now() - stopped, 2 * kSoon);
  EXPECT_FALSE(writer.Came()) << "a program waited on the pipe";
  EXPECT_EQ(servers_.Count("alice"), 1);
}

// A trust file of 2 GB (sparse: it costs no disk) in the config folder, read by both
// programs: trusted-servers.pem at a POP3S mailbox's connect, user-certs.pem at the check of
// a signed mail (the transfer program's receive, and the client's opening of a signed message
// file handed to it). Each program refuses it unread, says why in its log (the mailbox's
// receive log; the client's standard error), never takes it into memory, and a stop signal
// ends both as usual.
TEST_F(BothProgramsTest, ATrustFileOfTwoGigabytesIsRefusedUnreadByBothPrograms) {
  struct Case {
    const char* file;   // below ~/.config/Veltrane/
    bool secure;        // the mailbox connects with TLS
    const char* limit;  // the bound the refusal names
  };
  for (const Case c :
       {Case{"trusted-servers.pem", true, "16 MB"}, Case{"certificates/user-certs.pem", false, "256 MB"}}) {
    SCOPED_TRACE(c.file);
    SignedMail mail("mallory@evil.test");
    ASSERT_TRUE(mail.ok());
    auto alice = c.secure ? SecureMailbox("10001x", "alice") : Mailbox("10001x", "alice");
    WriteAccounts({alice}, 5000);
    StartFromTheWrittenFolder();
    const std::string signedMail = mail.Sign(
        "From: mallory@evil.test\r\nTo: " + Addr("alice") +
        "\r\nSubject: Signed\r\nMessage-ID: <signed-1@evil.test>\r\nMIME-Version: 1.0\r\n"
        "Content-Type: text/plain; charset=utf-8\r\n\r\nSigned text.\r\n");
    ASSERT_FALSE(signedMail.empty());
    servers_.Put("alice", signedMail);
    const std::string eml = home() + "/signed.eml";
    ASSERT_TRUE(modTools::AtomicWriteFile(eml, signedMail));
    const std::string big = home() + "/config/Veltrane/" + c.file;
    fs::create_directories(fs::path(big).parent_path());
    ASSERT_TRUE(modTools::AtomicWriteFile(big, "")) << big;
    ASSERT_EQ(::truncate(big.c_str(), off_t{2} << 30), 0);
    const std::string refused = "The file " + big + " is not read: it is 2,048 MB, and such a file may be " + c.limit +
                                " at most.";
    auto ask = [&] {
      if (!Exists("Temp/poll.dat")) (void)modTools::AtomicWriteFile(data() + "Temp/poll.dat", std::string(4, '\0'));
    };
    const std::string errors = home() + "/errors.log";
    auto clientSaid = [&] {
      std::string text;
      (void)modTools::ReadAllBytes(errors, text);
      return text.find("\nVeltrane: " + refused) != std::string::npos || text.rfind("Veltrane: " + refused, 0) == 0;
    };

    Program client(VELTRANE_CLIENT_PROGRAM, home(),
                   c.secure ? std::vector<std::string>{} : std::vector<std::string>{eml}, {}, errors);
    ASSERT_TRUE(WaitFor([&] { return Exists("Temp/server.tmp") && IsLocked(data() + kServerLock); }, kHangLimit))
        << DialogLog();
    EXPECT_TRUE(WaitFor([&] { return Counted("Temp/LogReceive10001x.dat").find(refused) != std::string::npos; },
                        Generous(30s), ask))
        << "receive log: " << Counted("Temp/LogReceive10001x.dat");
    if (c.secure) {
      EXPECT_NE(Counted("Temp/LogReceive10001x.dat")
                    .find("The trust file " + big + " cannot be read: it is larger than 16 MB."),
                std::string::npos);
      EXPECT_EQ(servers_.Count("alice"), 1) << "nothing is taken without the check";
    } else {
      EXPECT_TRUE(WaitFor(clientSaid, kHangLimit)) << "client's standard error:\n"
                                                   << [&] {
                                                        std::string text;
                                                        (void)modTools::ReadAllBytes(errors, text);
                                                        return text;
                                                      }();
    }
    // The transfer program never held the file: its peak memory is far below it.
    const pid_t server = static_cast<pid_t>(std::atol(modTools::ReadFile(data() + kServerLock).c_str()));
    std::ifstream in("/proc/" + std::to_string(server) + "/status");  // procfs files tell no size
    const std::string status((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t peak = status.find("VmHWM:");
    ASSERT_NE(peak, std::string::npos);
    EXPECT_LT(std::atol(status.c_str() + peak + 6), 256 * 1024) << "kB at most";

    client.Signal(SIGTERM);
    EXPECT_EQ(client.Wait(kHangLimit), 0);
    EXPECT_TRUE(WaitFor([&] { return !IsLocked(data() + kServerLock); }, kHangLimit)) << "the transfer program ended";
    fs::remove(big);
    fs::remove(data() + "Temp/LogReceive10001x.dat");
    fs::remove(data() + "Temp/StatusReceive10001x.dat");
  }
}

}  // namespace
}  // namespace vt::test
