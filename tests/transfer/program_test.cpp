// The real VeltraneServer against a temporary data folder and the loopback servers.
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>

#include "base/counted_text.h"
#include "base/file_system.h"
#include "core/startup.h"
#include "tests/support/programs.h"
#include "tests/support/signed_mail.h"
#include "tests/support/time_limits.h"
#include "tests/transfer/transfer_fixture.h"

namespace vt::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The transfer program on the test's folders.
class ServerProcess : public Program {
 public:
  explicit ServerProcess(const std::string& home) : Program(VELTRANE_SERVER_PROGRAM, home) {}
};

class ProgramTest : public TransferTest {
 protected:
  bool Locked() const { return vt::IsLocked(data() + vt::kServerLock); }
};

TEST_F(ProgramTest, SingleInstancePollRequestAndStop) {
  WriteAccounts({Mailbox("10001x", "alice")}, 60000);
  Put("alice", "req-1@example.test", "requested");
  // Real mail that writes its sender and recipients as bare addresses cut by blanks.
  std::string odd;
  ASSERT_TRUE(modTools::ReadAllBytes(VELTRANE_TEST_DATA "/odd-headers/bare-address-list.eml", odd));
  servers_.Put("alice", odd);
  ServerProcess server(home());
  ASSERT_TRUE(WaitFor([&] { return Locked(); }, vt::test::kHangLimit));
  {
    ServerProcess second(home());
    EXPECT_EQ(second.Wait(kSoon), 0) << "a second instance ends at once";
  }
  EXPECT_TRUE(server.Running());

  // Nothing happens before the first interval is over.
  std::this_thread::sleep_for(1500ms);
  EXPECT_FALSE(Exists("Temp/StatusReceive10001x.dat"));
  EXPECT_FALSE(Exists("incoming10001x.xml"));

  // A request starts a cycle within about a second (not at the timed poll a minute later),
  // and the request file goes.
  auto asked = Clock::now();
  ASSERT_TRUE(modTools::WriteCountedText("10001x", data() + "Temp/poll.dat"));
  ASSERT_TRUE(WaitFor([&] { return Exists("Temp/StatusReceive10001x.dat"); }, 2 * kSoon));
  EXPECT_LT(Millis(Clock::now() - asked), kSoon);
  EXPECT_TRUE(WaitFor([&] { return !Exists("Temp/poll.dat"); }, kSoon));
  auto b = Bundle("incoming10001x.xml");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->MessageAt(0).SubjectText(), "requested");
  ASSERT_EQ(b->ItemCount(), 2);
  const MailMessage& bare = b->MessageAt(1);
  EXPECT_EQ(bare.FromEmailAddress(), "tim@powerup.test");
  EXPECT_EQ(bare.FromDisplayName(), "");
  EXPECT_EQ(bare.ToAddresses(), (std::vector<std::string>{"tim@powerup.test", "concierge@powerup.test"}));
  EXPECT_EQ(Counted("Temp/StatusReceive10001x.dat"), "OK");

  // Without the run flag it ends within 2 seconds of idleness and leaves no status file.
  auto gone = Clock::now();
  fs::remove(data() + "Temp/server.tmp");
  EXPECT_EQ(server.Wait(2 * kSoon), 0);
  EXPECT_LT(Millis(Clock::now() - gone), kSoon);
  EXPECT_FALSE(Exists("Temp/StatusReceive10001x.dat"));
  EXPECT_FALSE(Locked());
}

// A link in the place of the program's lock file, to a file of the user outside the data
// folder: the program writes its process id into a lock file of its own, never through the
// link, and a second program still finds it running.
TEST_F(ProgramTest, ALinkInPlaceOfTheLockFileIsNeverWrittenThrough) {
  WriteAccounts({Mailbox("10001x", "alice")}, 60000);
  const std::string outside = home() + "/notes.txt";
  const std::string kept = "The user's own notes, not ours.\n";
  ASSERT_TRUE(modTools::AtomicWriteFile(outside, kept));
  fs::create_symlink(outside, data() + vt::kServerLock);
  ServerProcess server(home());
  ASSERT_TRUE(WaitFor([&] { return Locked() && !fs::is_symlink(data() + vt::kServerLock); }, vt::test::kHangLimit));
  {
    ServerProcess second(home());
    EXPECT_EQ(second.Wait(kSoon), 0) << "a second instance ends at once";
  }
  EXPECT_TRUE(server.Running());
  std::string bytes;
  EXPECT_TRUE(modTools::ReadAllBytes(outside, bytes));
  EXPECT_EQ(bytes, kept);
  server.Signal(SIGTERM);
  EXPECT_EQ(server.Wait(kSoon), 0);
}

// A pipe or a link at the name of the mailbox's bundle: the poll used to find the name
// taken at every turn, and no mail ever arrived. What stands there is moved aside and named in
// the receive log, and the mail arrives; what the link leads to keeps its bytes.
TEST_F(ProgramTest, APipeOrALinkAtTheBundlesNameIsMovedAsideAndTheMailArrives) {
  WriteAccounts({Mailbox("10001x", "alice")}, 60000);
  const std::string outside = home() + "/notes.txt";
  const std::string kept = "The user's own notes, not ours.\n";
  ASSERT_TRUE(modTools::AtomicWriteFile(outside, kept));
  ServerProcess server(home());
  ASSERT_TRUE(WaitFor([&] { return Locked(); }, vt::test::kHangLimit));
  const std::string bundle = data() + "incoming10001x.xml";
  for (const std::string what : {"pipe", "link"}) {
    SCOPED_TRACE(what);
    if (what == "pipe")
      ASSERT_EQ(::mkfifo(bundle.c_str(), 0600), 0);
    else
      fs::create_symlink(outside, bundle);
    Put("alice", what + "@example.test", "past the " + what);
    fs::remove(data() + "Temp/StatusReceive10001x.dat");
    ASSERT_TRUE(modTools::WriteCountedText("10001x", data() + "Temp/poll.dat"));
    ASSERT_TRUE(WaitFor([&] { return Exists("Temp/StatusReceive10001x.dat") && !Exists("Temp/poll.dat"); },
                        vt::test::kHangLimit));
    EXPECT_EQ(Counted("Temp/StatusReceive10001x.dat"), "OK");
    auto b = Bundle("incoming10001x.xml");
    ASSERT_TRUE(b) << Counted("Temp/LogReceive10001x.dat");
    ASSERT_EQ(b->ItemCount(), 1);
    EXPECT_EQ(b->MessageAt(0).SubjectText(), "past the " + what);
    std::string aside;
    for (const auto& e : fs::directory_iterator(data()))
      if (e.path().filename().string().rfind("incoming10001x.xml.moved-", 0) == 0 &&
          fs::symlink_status(e.path()).type() == (what == "pipe" ? fs::file_type::fifo : fs::file_type::symlink))
        aside = e.path().filename().string();
    ASSERT_FALSE(aside.empty()) << "moved aside";
    EXPECT_NE(Counted("Temp/LogReceive10001x.dat").find("moved aside to " + aside), std::string::npos)
        << Counted("Temp/LogReceive10001x.dat");
    fs::remove(bundle);
    fs::remove(data() + aside);
  }
  std::string bytes;
  EXPECT_TRUE(modTools::ReadAllBytes(outside, bytes));
  EXPECT_EQ(bytes, kept);
  fs::remove(data() + "Temp/server.tmp");
  EXPECT_EQ(server.Wait(vt::test::kHangLimit), 0);
}

TEST_F(ProgramTest, TimedCyclesReceiveAndSendAtTheInterval) {
  // Alice sends to Bob; both are polled every 5 seconds.
  WriteAccounts({Mailbox("10001x", "alice"), Mailbox("10002x", "bob")}, 5000);
  QueueLetter("10001x", Addr("bob"), "timed letter", "Letter9x.xml");
  ServerProcess server(home());
  ASSERT_TRUE(WaitFor([&] { return Locked(); }, vt::test::kHangLimit));
  auto started = Clock::now();
  ASSERT_TRUE(WaitFor([&] { return Exists("sendresults10001x.xml"); }, vt::test::kHangLimit));
  EXPECT_GT(Clock::now() - started, 4s) << "the first timed cycle comes one interval after start-up";
  auto result = Bundle("sendresults10001x.xml");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->MessageAt(0).BodyText().rfind("status={{OK}}\r\nkey={{Letter9x.xml}}", 0), 0u);
  // The result is written before the letter leaves the queue.
  EXPECT_TRUE(WaitFor([&] { return !Exists("outgoing10001x.xml"); }, kSoon));
  // The next cycle receives the letter into Bob's mailbox.
  ASSERT_TRUE(WaitFor([&] { return Exists("incoming10002x.xml"); }, vt::test::kHangLimit));
  auto in = Bundle("incoming10002x.xml");
  ASSERT_TRUE(in);
  EXPECT_EQ(in->MessageAt(0).SubjectText(), "timed letter");
  EXPECT_EQ(in->MessageAt(0).HeaderValue("X-Mailer"), MailerTag());
  EXPECT_EQ(in->MessageAt(0).HeaderValue("CKX-MyKey"), "");
  fs::remove(data() + "Temp/server.tmp");
  EXPECT_EQ(server.Wait(kSoon), 0);
}

// A message with a header line over what one header may be is left on the server and named,
// poll after poll, and the messages before and after it arrive.
TEST_F(ProgramTest, AMessageWithAHeaderTooLongStaysAndTheOthersArrive) {
  WriteAccounts({Mailbox("10001x", "alice")}, 60000);
  Put("alice", "long-1@example.test", "first");
  Put("alice", "long-2@example.test", "too long", "X-Long: " + std::string(10 << 20, 'x') + "\r\n");
  Put("alice", "long-3@example.test", "third");
  Put("alice", "long-4@example.test", "fourth");
  ServerProcess server(home());
  ASSERT_TRUE(WaitFor([&] { return Locked(); }, vt::test::kHangLimit));
  for (int poll = 0; poll < 2; ++poll) {
    SCOPED_TRACE(poll);
    fs::remove(data() + "Temp/StatusReceive10001x.dat");
    ASSERT_TRUE(modTools::WriteCountedText("10001x", data() + "Temp/poll.dat"));
    ASSERT_TRUE(WaitFor([&] { return Exists("Temp/StatusReceive10001x.dat") && !Exists("Temp/poll.dat"); },
                        vt::test::kHangLimit));
    EXPECT_EQ(Counted("Temp/StatusReceive10001x.dat"), "Error");
    const std::string log = Counted("Temp/LogReceive10001x.dat");
    EXPECT_NE(log.find("Message " + std::to_string(poll == 0 ? 2 : 1) + " ("), std::string::npos) << log;
    EXPECT_NE(log.find("header is longer than"), std::string::npos) << log;
    std::vector<std::string> subjects;
    if (auto b = Bundle("incoming10001x.xml"))
      for (const MailMessage& m : b->Messages()) subjects.push_back(m.SubjectText());
    fs::remove(data() + "incoming10001x.xml");
    EXPECT_EQ(subjects,
              (poll == 0 ? std::vector<std::string>{"first", "third", "fourth"} : std::vector<std::string>{}));
    EXPECT_EQ(servers_.Count("alice"), 1);
    EXPECT_EQ(modTools::ReadFile(data() + "messageids.txt").find("long-2@"), std::string::npos);
  }
  fs::remove(data() + "Temp/server.tmp");
  EXPECT_EQ(server.Wait(kSoon), 0);
}

// Five signed messages received with a user's store of 3,000 certificates: the trust store
// is read once and kept while the store's files are unchanged, so the receive takes about
// what it takes with a few certificates (a store made anew for each message took seconds a
// message). The kept reading follows the store: with the signer's CA taken out the same
// messages no longer verify, and with it put back they do again. From names two mailboxes and
// the Sender is the signer's, so each message names the signer's address as the check found it.
TEST_F(ProgramTest, SignedMailIsCheckedQuicklyAgainstALargeStoreThatItFollows) {
  SignedMail mail("mallory@evil.test");
  ASSERT_TRUE(mail.ok());
  const std::string config = home() + "/config";
  ASSERT_TRUE(mail.WriteUserStore(config, 3000));
  // Received only when asked: a timed poll of the program's own, running while a receive
  // below clears the ids received before, would write them back.
  auto box = Mailbox("10001x", "alice", 0);
  box->AccountPollCopy = 1;  // the same messages come again at every poll
  WriteAccounts({box}, 60000);
  for (int i = 1; i <= 5; ++i) {
    const std::string signedMail = mail.Sign(
        "From: Friend <friend@example.test>, mallory@evil.test\r\nSender: mallory@evil.test\r\nTo: " + Addr("alice") +
        "\r\nSubject: Signed " + std::to_string(i) + "\r\nMessage-ID: <signed-" + std::to_string(i) +
        "@evil.test>\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nSigned text.\r\n");
    ASSERT_FALSE(signedMail.empty());
    servers_.Put("alice", signedMail);
  }
  ServerProcess server(home());
  ASSERT_TRUE(WaitFor([&] { return Locked(); }, vt::test::kHangLimit));
  // One receive by the running program; the flags of the messages that came.
  auto receive = [&](std::chrono::seconds limit) {
    std::vector<std::string> valid;
    for (const char* f : {"incoming10001x.xml", "messageids.txt", "Temp/StatusReceive10001x.dat"})
      fs::remove(data() + f);
    EXPECT_TRUE(modTools::WriteCountedText("10001x", data() + "Temp/poll.dat"));
    EXPECT_TRUE(WaitFor([&] { return Exists("Temp/StatusReceive10001x.dat"); }, limit))
        << "no receive within " << limit.count() << " s";
    // The cycle ends by deleting the request it served.
    EXPECT_TRUE(WaitFor([&] { return !Exists("Temp/poll.dat"); }, kHangLimit));
    if (auto b = Bundle("incoming10001x.xml"))
      for (const MailMessage& m : b->Messages()) {
        valid.push_back(m.HeaderValue("CKX-MySignaturesValid"));
        EXPECT_EQ(m.HeaderValue("CKX-MySignerAddress"), "mallory@evil.test");
      }
    return valid;
  };
  const std::vector<std::string> allValid(5, "1"), noneValid(5, "0");
  EXPECT_EQ(receive(Generous(10s)), allValid) << Counted("Temp/LogReceive10001x.dat");
  ASSERT_TRUE(mail.WriteUserStore(config, 3000, false));
  EXPECT_EQ(receive(Generous(10s)), noneValid);
  ASSERT_TRUE(mail.WriteUserStore(config, 3000));
  EXPECT_EQ(receive(Generous(10s)), allValid);
  server.Signal(SIGTERM);
  EXPECT_EQ(server.Wait(kHangLimit), 0);
}

// The same messages signed by a signer whose certificate issues itself, with 10,000
// look-alikes of it before it in the user's store (its subject name and address, other keys),
// as one hostile file imported once makes them: the receive takes about what it takes with a
// few certificates (it took minutes, the stores' certificates of that name added to OpenSSL's
// store one at a time), every message verifies, and SIGTERM ends the program at once.
TEST_F(ProgramTest, SignedMailIsCheckedQuicklyBesideThousandsOfLookAlikes) {
  SignedMail mail("mallory@evil.test");
  ASSERT_TRUE(mail.ok());
  ASSERT_TRUE(mail.WriteLookAlikeStore(home() + "/config", 10000, true));
  auto box = Mailbox("10001x", "alice");
  WriteAccounts({box}, 60000);
  for (int i = 1; i <= 5; ++i) {
    const std::string signedMail = mail.SelfSignedSign(
        "From: mallory@evil.test\r\nTo: " + Addr("alice") + "\r\nSubject: Signed " + std::to_string(i) +
        "\r\nMessage-ID: <look-" + std::to_string(i) +
        "@evil.test>\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nSigned text.\r\n");
    ASSERT_FALSE(signedMail.empty());
    servers_.Put("alice", signedMail);
  }
  ServerProcess server(home());
  ASSERT_TRUE(WaitFor([&] { return Locked(); }, vt::test::kHangLimit));
  EXPECT_TRUE(modTools::WriteCountedText("10001x", data() + "Temp/poll.dat"));
  EXPECT_TRUE(WaitFor([&] { return Exists("Temp/StatusReceive10001x.dat"); }, kHangLimit))
      << "no receive within " << Generous(10s).count() << " s";
  std::vector<std::string> valid;
  if (auto b = Bundle("incoming10001x.xml"))
    for (const MailMessage& m : b->Messages()) valid.push_back(m.HeaderValue("CKX-MySignaturesValid"));
  EXPECT_EQ(valid, std::vector<std::string>(5, "1")) << Counted("Temp/LogReceive10001x.dat");
  server.Signal(SIGTERM);
  EXPECT_EQ(server.Wait(kHangLimit), 0);
}

}  // namespace
}  // namespace vt::test
