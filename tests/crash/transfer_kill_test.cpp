// The transfer program killed with SIGKILL at random moments of a receive, again and again,
// while the client takes in whatever bundles it wrote: in the end every message on the
// server has reached the store exactly once.
#include <random>

#include "base/atomic_write.h"
#include "base/counted_text.h"
#include "tests/crash/child.h"
#include "tests/hostile/road.h"
#include "tests/support/cutting_relay.h"
#include "tests/support/time_limits.h"
#include "transfer/server.h"

namespace vt::test {
namespace {

using namespace std::chrono_literals;

class TransferKill : public RoadTest {
 protected:
  std::unique_ptr<Child> StartServer() {
    EXPECT_TRUE(modTools::AtomicWriteFile(gDataPath + "Temp/server.tmp", std::string("\x01\x00", 2)));
    return std::make_unique<Child>(std::vector<std::string>{VELTRANE_SERVER_PROGRAM},
                                   std::vector<std::string>{"VELTRANE_DATA=" + home_.path() + "/data",
                                                            "XDG_CONFIG_HOME=" + home_.path() + "/config",
                                                            "HOME=" + home_.path()});
  }
  std::string StatusLine() const { return modTools::ReadCountedText(gDataPath + "Temp/message.dat"); }
  // Asks the running program for a receive of the mailbox now.
  void RequestPoll() { (void)modTools::WriteCountedText(kBox, gDataPath + "Temp/poll.dat"); }
  // An empty server proves nothing when the mailbox's folder is gone with the servers
  // (stopped under the test by someone else): then the messages were never fetched.
  void ExpectServerEmpty() {
    ASSERT_TRUE(fs::is_directory(servers_.Maildir("alice") + "new"))
        << "the loopback servers' mailbox is gone: were the servers stopped under the test?";
    EXPECT_EQ(servers_.Count("alice"), 0);
  }
  // The server holds no message, and each message "<prefix><n>" (n below count) is in the
  // store exactly once.
  void ExpectEachStoredOnce(const std::string& prefix, int count) {
    ExpectServerEmpty();
    std::map<std::string, int> seen;
    for (int32_t i = 1; i <= gMails.count(); ++i) ++seen[gMails.Item(i)->MailSubject];
    for (int i = 0; i < count; ++i) EXPECT_EQ(seen[prefix + std::to_string(i)], 1) << prefix << i;
    EXPECT_EQ(gMails.count(), count);
  }
};

TEST_F(TransferKill, NoMessageLostOrDuplicated) {
  gSecurityLevel = 1;  // every message is kept, none quarantined
  std::string pad;
  for (int i = 0; i < 2000; ++i) pad += "Padding line " + std::to_string(i) + " of a message that takes a while.\r\n";
  int put = 0;
  auto putBatch = [&] {
    for (int i = 0; i < 12; ++i, ++put)
      servers_.Put("alice", "From: Seed <seed@example.test>\r\nTo: alice@" + servers_.domain + "\r\nSubject: kill " +
                                std::to_string(put) + "\r\nMessage-ID: <kill-" + std::to_string(put) +
                                "@example.test>\r\nDate: Mon, 14 Dec 2026 09:00:00 +0000\r\n\r\n" + pad);
  };
  std::mt19937 random(1214);
  int kills = 0, killedWhileFetching = 0;
  for (int run = 0; run < 15; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    if (servers_.Count("alice") < 6) putBatch();
    // Every other run reaches the server through a relay that holds the conversation after
    // a random number of bytes, at most about one message: the kill then falls into the
    // receive, whatever the machine's speed. The other runs are killed at a random moment
    // after the download began, which may also fall after the bundle was written.
    const bool held = run % 2 == 0;
    std::unique_ptr<CuttingRelay> relay;
    if (held)
      relay = std::make_unique<CuttingRelay>(servers_.pop3, 1 + random() % pad.size(), CuttingRelay::Mode::Hold);
    Box().PopPort = relay ? relay->port() : servers_.pop3;
    ASSERT_TRUE(gAccounts.WriteProperties());
    {
      auto server = StartServer();
      ASSERT_TRUE(server->Started());
      RequestPoll();
      auto end = std::chrono::steady_clock::now() + Generous(8s);
      if (held) {
        while (!relay->Held() && std::chrono::steady_clock::now() < end &&
               !fs::exists(gDataPath + "incoming" + kBox + ".xml"))
          std::this_thread::sleep_for(1ms);
      } else {
        while (StatusLine().find("Getting message") == std::string::npos && std::chrono::steady_clock::now() < end &&
               !fs::exists(gDataPath + "incoming" + kBox + ".xml") && servers_.Count("alice") > 0)
          std::this_thread::sleep_for(1ms);
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 120));
      }
      if (!fs::exists(gDataPath + "incoming" + kBox + ".xml")) ++killedWhileFetching;
      server->Kill();
      ++kills;
    }
    relay.reset();
    fs::remove(gDataPath + "Temp/message.dat");
    // The client's intake takes whatever was written.
    tmrDistributeMail_Timer(vt::frmMain());
  }
  const int kMessages = put;
  EXPECT_GE(killedWhileFetching, 5) << "too few kills fell into a download";
  Box().PopPort = servers_.pop3;
  ASSERT_TRUE(gAccounts.WriteProperties());
  // A run that is left alone takes the rest.
  for (int run = 0; run < 5 && (servers_.Count("alice") > 0 || fs::exists(gDataPath + "incoming" + kBox + ".xml"));
       ++run) {
    auto server = StartServer();
    RequestPoll();
    auto end = std::chrono::steady_clock::now() + kHangLimit;
    while (servers_.Count("alice") > 0 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(20ms);
    std::this_thread::sleep_for(200ms);
    fs::remove(gDataPath + "Temp/server.tmp");
    server->WaitFor("", 0ms);
    auto stop = std::chrono::steady_clock::now() + kHangLimit;
    while (server->Running() && std::chrono::steady_clock::now() < stop) std::this_thread::sleep_for(20ms);
    tmrDistributeMail_Timer(vt::frmMain());
  }
  ExpectEachStoredOnce("kill ", kMessages);
  EXPECT_GT(kills, 0);
}

// A mailbox that needs two bundles, the client killed in the middle of the first and the
// transfer program killed wherever it is after that: in the end every message is in the
// store once and the server is empty.
TEST_F(TransferKill, AMailboxOfTwoBundlesSurvivesKillsOfBothPrograms) {
  gSecurityLevel = 1;  // every message is kept, none quarantined
  const int kMessages = static_cast<int>(frmServer::kBundleMessages) + 2;
  for (int i = 0; i < kMessages; ++i)
    servers_.Put("alice", "From: Seed <seed@example.test>\r\nTo: alice@" + servers_.domain + "\r\nSubject: two " +
                              std::to_string(i) + "\r\nMessage-ID: <two-" + std::to_string(i) +
                              "@example.test>\r\nDate: Mon, 14 Dec 2026 09:00:00 +0000\r\n\r\nbody\r\n");
  auto server = StartServer();
  ASSERT_TRUE(server->Started());
  RequestPoll();
  auto end = std::chrono::steady_clock::now() + kHangLimit;
  while (!fs::exists(gDataPath + "incoming" + kBox + ".xml") && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(fs::exists(gDataPath + "incoming" + kBox + ".xml"));
  // The client dies after 4,000 messages of the first bundle, before any save.
  gIntakeStopAfter = 4000;
  tmrDistributeMail_Timer(vt::frmMain());
  ASSERT_EQ(gMails.count(), 4000);
  gMails.Clear();
  gMails.ReadProperties();
  IntakeNewRun();
  gIntakeStopAfter = -1;
  // The transfer program dies wherever it is in its next run.
  server->Kill();
  server = StartServer();
  RequestPoll();
  end = std::chrono::steady_clock::now() + kHangLimit;
  while ((servers_.Count("alice") > 0 || gMails.count() < kMessages) && std::chrono::steady_clock::now() < end) {
    tmrDistributeMail_Timer(vt::frmMain());
    std::this_thread::sleep_for(50ms);
  }
  fs::remove(gDataPath + "Temp/server.tmp");
  auto stop = std::chrono::steady_clock::now() + kHangLimit;
  while (server->Running() && std::chrono::steady_clock::now() < stop) std::this_thread::sleep_for(20ms);
  tmrDistributeMail_Timer(vt::frmMain());
  ExpectEachStoredOnce("two ", kMessages);
}

}  // namespace
}  // namespace vt::test
