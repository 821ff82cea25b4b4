// The real transfer program against stalling servers: it ends within 2 seconds of SIGTERM
// or of its run flag going, whatever the server is doing, and loses nothing.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <thread>

#include "base/atomic_write.h"
#include "base/counted_text.h"
#include "tests/rogue/rogue_fixture.h"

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
  // Waits for the program to end; how long it took, or -1 ms when it did not within 10 s.
  std::chrono::milliseconds WaitEnd(pid_t pid) {
    auto t0 = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - t0 < 10s) {
      int st = 0;
      if (::waitpid(pid, &st, WNOHANG) == pid)
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
      std::this_thread::sleep_for(10ms);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1ms;
  }
};

TEST_F(ProgramRogue, EndsWithin2SecondsWhateverTheServerDoes) {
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
    while (pop_.sessions == before && std::chrono::steady_clock::now() - t0 < 10s) std::this_thread::sleep_for(10ms);
    ASSERT_GT(pop_.sessions, before);
    std::this_thread::sleep_for(1500ms);
    if (c.bySignal)
      ::kill(pid, SIGTERM);
    else
      fs::remove(data() + "Temp/server.tmp");
    auto took = WaitEnd(pid);
    EXPECT_GE(took.count(), 0) << "still running 10 s later";
    EXPECT_LT(took.count(), 2000);
    EXPECT_TRUE(TakeBundle().empty());
    EXPECT_EQ(OnServer().size(), 2u);
  }
  CheckNothingLost();
}

TEST_F(ProgramRogue, ASendHeldByTheServerEndsWithin2SecondsAndTheLetterStaysQueued) {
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
  while (smtp_.sessions == 0 && std::chrono::steady_clock::now() - t0 < 10s) std::this_thread::sleep_for(10ms);
  ASSERT_GT(smtp_.sessions, 0);
  std::this_thread::sleep_for(1500ms);
  ::kill(pid, SIGTERM);
  auto took = WaitEnd(pid);
  EXPECT_GE(took.count(), 0) << "still running 10 s later";
  EXPECT_LT(took.count(), 2000);
  EXPECT_TRUE(fs::exists(data() + "outgoing" + kKey + ".xml")) << "the letter stays queued";
  EXPECT_FALSE(fs::exists(data() + "sendresults" + kKey + ".xml"));
  CheckNothingLost();
}

}  // namespace
}  // namespace vt::test
