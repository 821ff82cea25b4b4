// The real VeltraneServer against a temporary data folder and the loopback servers.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>

#include "core/startup.h"
#include "tests/transfer/transfer_fixture.h"

extern char** environ;

namespace vt::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

template <class F>
bool WaitFor(F&& cond, std::chrono::milliseconds limit) {
  auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    if (cond()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return cond();
}

// One run of the transfer program on the test's data and config folders.
class ServerProcess {
 public:
  explicit ServerProcess(const std::string& home) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      std::string v = *e;
      if (v.rfind("VELTRANE_", 0) == 0 || v.rfind("XDG_", 0) == 0 || v.rfind("HOME=", 0) == 0) continue;
      env.push_back(v);
    }
    env.push_back("VELTRANE_DATA=" + home + "/data");
    env.push_back("HOME=" + home);
    env.push_back("XDG_CONFIG_HOME=" + home + "/config");
    std::vector<char*> envp, argv;
    for (auto& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string arg0 = VELTRANE_SERVER_PROGRAM;
    argv.push_back(arg0.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, arg0.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
  }
  ~ServerProcess() {
    if (Running()) {
      ::kill(pid_, SIGKILL);
      Wait(5s);
    }
  }
  bool Running() {
    if (pid_ <= 0 || done_) return false;
    int st = 0;
    if (::waitpid(pid_, &st, WNOHANG) == pid_) {
      done_ = true;
      status_ = st;
      return false;
    }
    return true;
  }
  int Wait(std::chrono::milliseconds limit) {
    if (!WaitFor([&] { return !Running(); }, limit)) return -1;
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }

 private:
  pid_t pid_ = -1;
  bool done_ = false;
  int status_ = 0;
};

class ProgramTest : public TransferTest {
 protected:
  bool Locked() const { return vt::IsLocked(data() + vt::kServerLock); }
};

TEST_F(ProgramTest, SingleInstancePollRequestAndStop) {
  WriteAccounts({Mailbox("10001x", "alice")}, 60000);
  Put("alice", "req-1@example.test", "requested");
  ServerProcess server(home());
  ASSERT_TRUE(WaitFor([&] { return Locked(); }, 10s));
  {
    ServerProcess second(home());
    EXPECT_EQ(second.Wait(3s), 0) << "a second instance ends at once";
  }
  EXPECT_TRUE(server.Running());

  // Nothing happens before the first interval is over.
  std::this_thread::sleep_for(1500ms);
  EXPECT_FALSE(Exists("Temp/StatusReceive10001x.dat"));
  EXPECT_FALSE(Exists("incoming10001x.xml"));

  // A request starts a cycle within about a second, and the request file goes.
  auto asked = Clock::now();
  ASSERT_TRUE(modTools::WriteCountedText("10001x", data() + "Temp/poll.dat"));
  ASSERT_TRUE(WaitFor([&] { return Exists("Temp/StatusReceive10001x.dat"); }, 5s));
  EXPECT_LT(Clock::now() - asked, 2s);
  EXPECT_TRUE(WaitFor([&] { return !Exists("Temp/poll.dat"); }, 3s));
  auto b = Bundle("incoming10001x.xml");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->MessageAt(0).SubjectText(), "requested");
  EXPECT_EQ(Counted("Temp/StatusReceive10001x.dat"), "OK");

  // Without the run flag it ends within 2 seconds of idleness and leaves no status file.
  auto gone = Clock::now();
  fs::remove(data() + "Temp/server.tmp");
  EXPECT_EQ(server.Wait(2500ms), 0);
  EXPECT_LT(Clock::now() - gone, 2s);
  EXPECT_FALSE(Exists("Temp/StatusReceive10001x.dat"));
  EXPECT_FALSE(Locked());
}

TEST_F(ProgramTest, TimedCyclesReceiveAndSendAtTheInterval) {
  // Alice sends to Bob; both are polled every 5 seconds.
  WriteAccounts({Mailbox("10001x", "alice"), Mailbox("10002x", "bob")}, 5000);
  QueueLetter("10001x", Addr("bob"), "timed letter", "Letter9x.xml");
  ServerProcess server(home());
  ASSERT_TRUE(WaitFor([&] { return Locked(); }, 10s));
  auto started = Clock::now();
  ASSERT_TRUE(WaitFor([&] { return Exists("sendresults10001x.xml"); }, 10s));
  EXPECT_GT(Clock::now() - started, 4s) << "the first timed cycle comes one interval after start-up";
  auto result = Bundle("sendresults10001x.xml");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->MessageAt(0).BodyText().rfind("status={{OK}}\r\nkey={{Letter9x.xml}}", 0), 0u);
  // The result is written before the letter leaves the queue.
  EXPECT_TRUE(WaitFor([&] { return !Exists("outgoing10001x.xml"); }, 3s));
  // The next cycle receives the letter into Bob's mailbox.
  ASSERT_TRUE(WaitFor([&] { return Exists("incoming10002x.xml"); }, 12s));
  auto in = Bundle("incoming10002x.xml");
  ASSERT_TRUE(in);
  EXPECT_EQ(in->MessageAt(0).SubjectText(), "timed letter");
  EXPECT_EQ(in->MessageAt(0).HeaderValue("X-Mailer"), MailerTag());
  EXPECT_EQ(in->MessageAt(0).HeaderValue("CKX-MyKey"), "");
  fs::remove(data() + "Temp/server.tmp");
  EXPECT_EQ(server.Wait(3s), 0);
}

}  // namespace
}  // namespace vt::test
