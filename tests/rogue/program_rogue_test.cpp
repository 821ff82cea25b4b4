// The real transfer program against stalling servers: told to end (SIGTERM, or its run flag
// gone) it ends at once, whatever the server is doing, not when the stalled session times
// out; and it loses nothing.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <thread>

#include "base/atomic_write.h"
#include "base/counted_text.h"
#include "base/file_system.h"
#include "tests/rogue/rogue_fixture.h"
#include "tests/support/time_limits.h"

extern char** environ;

namespace vt::test {
namespace {

using namespace std::chrono_literals;
using Misdeed = RoguePop3::Misdeed;

class ProgramRogue : public RogueTest {
 protected:
  pid_t Start() {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      std::string v = *e;
      if (v.rfind("VELTRANE_", 0) == 0 || v.rfind("XDG_", 0) == 0 || v.rfind("HOME=", 0) == 0) continue;
      env.push_back(v);
    }
    env.push_back("VELTRANE_DATA=" + home_.path() + "/data");
    env.push_back("XDG_CONFIG_HOME=" + home_.path() + "/config");
    env.push_back("HOME=" + home_.path());
    std::vector<char*> envp, argv;
    for (auto& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string exe = VELTRANE_SERVER_PROGRAM;
    argv.push_back(exe.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), envp.data()), 0);
    return pid;
  }
  // Waits for the program to end; how long it took, or -1 ms when it did not end soon (within
  // twice kSoon, still less than a stalled session's time-out).
  std::chrono::milliseconds WaitEnd(pid_t pid) {
    auto t0 = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - t0 < 2 * kSoon) {
      int st = 0;
      if (::waitpid(pid, &st, WNOHANG) == pid)
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
      std::this_thread::sleep_for(10ms);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1ms;
  }
  // One receive of the mailbox asked of the running program; its status then ("" when it
  // did not answer within 20 s). The request is gone once the cycle is over.
  std::string PollOnce() {
    const std::string status = data() + "Temp/StatusReceive" + kKey + ".dat", request = data() + "Temp/poll.dat";
    fs::remove(status);
    EXPECT_TRUE(modTools::WriteCountedText(kKey, request));
    auto t0 = std::chrono::steady_clock::now();
    while ((!fs::exists(status) || fs::exists(request)) && std::chrono::steady_clock::now() - t0 < kHangLimit)
      std::this_thread::sleep_for(10ms);
    return Status();
  }
};

TEST_F(ProgramRogue, EndsSoonWhateverTheServerDoes) {
  struct Case {
    const char* name;
    Misdeed misdeed;
    bool bySignal;  // else the run flag goes
  } cases[] = {{"held greeting, SIGTERM", Misdeed::HoldGreeting, true},
               {"message dripping, SIGTERM", Misdeed::DripRetr, true},
               {"listing dripping, run flag gone", Misdeed::DripUidl, false},
               {"endless listing, SIGTERM", Misdeed::EndlessListing, true}};
  WriteAccounts(Box());
  Offer(1, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(modTools::AtomicWriteFile(data() + "Temp/server.tmp", std::string("\x01\x00", 2)));
    pop_.misdeed = c.misdeed;
    const int before = pop_.sessions;
    pid_t pid = Start();
    ASSERT_GT(pid, 0);
    (void)modTools::WriteCountedText(kKey, data() + "Temp/poll.dat");
    // The program is in the stalled session.
    auto t0 = std::chrono::steady_clock::now();
    while (pop_.sessions == before && std::chrono::steady_clock::now() - t0 < kHangLimit)
      std::this_thread::sleep_for(10ms);
    ASSERT_GT(pop_.sessions, before);
    std::this_thread::sleep_for(1500ms);
    if (c.bySignal)
      ::kill(pid, SIGTERM);
    else
      fs::remove(data() + "Temp/server.tmp");
    auto took = WaitEnd(pid);
    EXPECT_GE(took.count(), 0) << "still running " << 2 * kSoon << " later";
    EXPECT_LT(took, kSoon);
    EXPECT_TRUE(TakeBundle().empty());
    EXPECT_EQ(OnServer().size(), 2u);
  }
  CheckNothingLost();
}

// A mailbox of more messages than one bundle holds: one poll request, and the program
// comes back for the rest by itself each time the bundle it wrote has been taken.
TEST_F(ProgramRogue, ABundleAtATimeUntilTheMailboxIsEmpty) {
  WriteAccounts(Box());
  const int count = static_cast<int>(frmServer::kBundleMessages) + 2;
  for (int i = 1; i <= count; ++i)
    pop_.Add("u" + std::to_string(i),
             "Message-ID: <m" + std::to_string(i) + "@rogue.test>\r\n\r\nEND-OF-m" + std::to_string(i) + "\r\n");
  for (int i = 1; i <= count; ++i) offered_.push_back("m" + std::to_string(i));
  ASSERT_TRUE(modTools::AtomicWriteFile(data() + "Temp/server.tmp", std::string("\x01\x00", 2)));
  pid_t pid = Start();
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(modTools::WriteCountedText(kKey, data() + "Temp/poll.dat"));
  std::vector<std::size_t> bundles;
  auto t0 = std::chrono::steady_clock::now();
  while (received_.size() < static_cast<std::size_t>(count) && std::chrono::steady_clock::now() - t0 < kHangLimit) {
    if (fs::exists(data() + "incoming" + std::string(kKey) + ".xml")) {
      // Taken only once the run that wrote it is over (its status written).
      while (!fs::exists(data() + "Temp/StatusReceive" + std::string(kKey) + ".dat") &&
             std::chrono::steady_clock::now() - t0 < kHangLimit)
        std::this_thread::sleep_for(10ms);
      bundles.push_back(TakeBundle().size());
      fs::remove(data() + "Temp/StatusReceive" + std::string(kKey) + ".dat");
    }
    std::this_thread::sleep_for(10ms);
  }
  fs::remove(data() + "Temp/server.tmp");
  EXPECT_GE(WaitEnd(pid).count(), 0);
  EXPECT_EQ(bundles, (std::vector<std::size_t>{frmServer::kBundleMessages, 2}));
  EXPECT_TRUE(OnServer().empty());
  CheckNothingLost();
}

// A server that does not dot-stuff ends a message early at a line of a lone "."; close to
// the end, what came is within the size a listing may be off by, and the rest follows as if
// it were the next answer. Such a message is taken only once the session shows it was in
// step; here it never does: it stays on the server unrecorded, poll after poll, the others
// come in whole (after it in a new session), and once the server sends it right it comes.
TEST_F(ProgramRogue, AMessageCutShortByALoneDotStaysAndTheOthersComeWhole) {
  struct Case {
    const char* name;
    int cut;            // the message with the lone "." line
    const char* after;  // the lines after that line
    bool segmentEnd;    // answers sent in segments ending right after a line's "."
  } cases[] = {{"a line like a reply after it", 1, "+OK 120 octets\r\nthe rest of it\r\n", false},
               {"at a segment's end, text after it", 2, "the rest of it\r\n", true},
               {"in the last message", 3, "+OK 120 octets\r\nthe rest of it\r\n", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewCase();
    for (int i = 1; i <= 3; ++i) {
      const std::string id = "m" + std::to_string(i);
      std::string bytes = Message(id, "", 95);  // about 3,250 octets
      if (i == c.cut) bytes.insert(bytes.find("END-OF-"), std::string(".\r\n") + c.after);
      pop_.Add("u" + std::to_string(i), bytes);
      offered_.push_back(id);
    }
    const std::string cut = "m" + std::to_string(c.cut);
    std::vector<std::string> others;
    for (const std::string& id : offered_)
      if (id != cut) others.push_back(id);
    pop_.stuffing = false;
    pop_.misdeed = c.segmentEnd ? Misdeed::DotAtSegmentEnd : Misdeed::None;
    ASSERT_TRUE(modTools::AtomicWriteFile(data() + "Temp/server.tmp", std::string("\x01\x00", 2)));
    pid_t pid = Start();
    ASSERT_GT(pid, 0);
    for (int poll = 0; poll < 2; ++poll) {
      SCOPED_TRACE(poll);
      EXPECT_EQ(PollOnce(), "Error");
      EXPECT_NE(Log().find("Message " + std::to_string(poll == 0 ? c.cut : 1)), std::string::npos) << Log();
      EXPECT_NE(Log().find("out of step"), std::string::npos) << Log();
      EXPECT_EQ(TakeBundle(), poll == 0 ? others : std::vector<std::string>{});
      EXPECT_EQ(OnServer(), std::vector<std::string>{cut});
      EXPECT_EQ(modTools::ReadFile(data() + "messageids.txt").find(cut + "@"), std::string::npos);
    }
    pop_.stuffing = true;
    EXPECT_EQ(PollOnce(), "OK") << Log();
    EXPECT_EQ(TakeBundle(), std::vector<std::string>{cut});
    EXPECT_TRUE(OnServer().empty());
    fs::remove(data() + "Temp/server.tmp");
    EXPECT_GE(WaitEnd(pid).count(), 0);
    CheckNothingLost();
  }
}

TEST_F(ProgramRogue, ASendHeldByTheServerEndsSoonAndTheLetterStaysQueued) {
  WriteAccounts(Box());
  smtp_.misdeed = RogueSmtp::Misdeed::HoldGreeting;
  MailMessage m;
  m.AddToRecipient("Rcpt", "you@example.test");
  m.SetSubjectText("held");
  m.SetBodyText("Body\r\n");
  m.SetHeaderField("CKX-MyKey", "Letter1x.xml");
  MailBundle b;
  b.AddMessage(std::move(m));
  ASSERT_EQ(b.WriteXmlFile(data() + "outgoing" + kKey + ".xml"), 1);
  pid_t pid = Start();
  ASSERT_GT(pid, 0);
  (void)modTools::WriteCountedText(kKey, data() + "Temp/poll.dat");
  auto t0 = std::chrono::steady_clock::now();
  while (smtp_.sessions == 0 && std::chrono::steady_clock::now() - t0 < kHangLimit) std::this_thread::sleep_for(10ms);
  ASSERT_GT(smtp_.sessions, 0);
  std::this_thread::sleep_for(1500ms);
  ::kill(pid, SIGTERM);
  auto took = WaitEnd(pid);
  EXPECT_GE(took.count(), 0) << "still running " << 2 * kSoon << " later";
  EXPECT_LT(took, kSoon);
  EXPECT_TRUE(fs::exists(data() + "outgoing" + kKey + ".xml")) << "the letter stays queued";
  EXPECT_FALSE(fs::exists(data() + "sendresults" + kKey + ".xml"));
  CheckNothingLost();
}

}  // namespace
}  // namespace vt::test
