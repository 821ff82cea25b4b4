// The poll cycle: the mailbox list and its interval, which mailboxes a cycle receives and
// which one may send, and the timers' busy/idle rule.
#include "base/atomic_write.h"
#include "base/counted_text.h"
#include "base/file_system.h"
#include "tests/transfer/transfer_fixture.h"
#include "transfer/server_accounts.h"

namespace vt::test {
namespace {

class CycleTest : public TransferTest {
 protected:
  // A mailbox whose servers cannot be reached: receives end in "Error" at once and a
  // queued letter stays queued, so every cycle finds the same letters pending.
  std::shared_ptr<clsAccount> Dead(const std::string& key, int16_t poll = 1) {
    auto a = Mailbox(key, "alice", poll);
    a->PopPort = ClosedPort();
    a->SmtpPort = ClosedPort();
    return a;
  }
};

TEST_F(CycleTest, IntervalFromTheTrailer) {
  struct Case {
    int16_t version;
    int32_t stored;
    int32_t expected;  // with 7777 before the read
  } cases[] = {
      {28, 4999, 15000},  {28, 5000, 5000},   {28, 60000, 60000}, {28, 60001, 15000},
      {15, 30000, 30000}, {14, 30000, 15000}, {13, 30000, 7777},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("version " + std::to_string(c.version) + " interval " + std::to_string(c.stored));
    WriteAccounts({}, c.stored, c.version);
    int32_t interval = 7777;
    clsServerAccounts list;
    list.ReadProperties(interval);
    EXPECT_EQ(interval, c.expected);
  }
  // A missing file and one cut inside its trailer leave the interval alone.
  WriteAccounts({Mailbox("10001x", "alice")}, 30000);
  std::string bytes;
  ASSERT_TRUE(modTools::ReadAllBytes(data() + "Accounts.dat", bytes));
  ASSERT_TRUE(modTools::AtomicWriteFile(data() + "Accounts.dat", bytes.substr(0, bytes.size() - 12)));
  int32_t interval = 7777;
  clsServerAccounts cut;
  cut.ReadProperties(interval);
  EXPECT_EQ(interval, 7777);
  EXPECT_EQ(cut.count(), 1) << "the records before the failure stay";
  fs::remove(data() + "Accounts.dat");
  clsServerAccounts none;
  none.ReadProperties(interval);
  EXPECT_EQ(interval, 7777);
  EXPECT_EQ(none.count(), 0);
}

TEST_F(CycleTest, ListKeepsFileOrderAndReadsPasswords) {
  WriteAccounts({Mailbox("20002x", "bob"), Mailbox("10001x", "alice")});
  int32_t interval = 0;
  clsServerAccounts list;
  list.ReadProperties(interval);
  ASSERT_EQ(list.count(), 2);
  EXPECT_EQ(list.Item(1)->AccountKey, "20002x");
  EXPECT_EQ(list.Item(2)->PopPassword, "secret");
  EXPECT_EQ(list.FindIndex("10001x"), 2);
  EXPECT_EQ(list.FindIndex("10001X"), -1);
  EXPECT_EQ(list.Item(3), nullptr);
}

TEST_F(CycleTest, RotationTakesTurnsAmongPendingMailboxes) {
  // A, B, C polled; A and C have a letter pending at every cycle.
  WriteAccounts({Dead("10001x"), Dead("10002x"), Dead("10003x")});
  QueueLetter("10001x", Addr("bob"), "from A", "LetterA.xml");
  QueueLetter("10003x", Addr("bob"), "from C", "LetterC.xml");
  frmServer form;
  form.Load();
  std::vector<int32_t> order;
  for (int i = 0; i < 4; ++i) {
    form.PollMail("");
    order.push_back(form.mSendIndex);
  }
  EXPECT_EQ(order, (std::vector<int32_t>{1, 3, 1, 3}));
  EXPECT_EQ(form.Label1, "Done poll loop, waiting for next poll...");
  // Every polled mailbox was received (and failed: nothing listens), the letters stayed.
  for (const char* k : {"10001x", "10002x", "10003x"})
    EXPECT_EQ(Counted(std::string("Temp/StatusReceive") + k + ".dat"), "Error") << k;
  EXPECT_TRUE(Exists("outgoing10001x.xml"));
  EXPECT_EQ(Counted("Temp/StatusSend10001x.dat"), "Error");
  EXPECT_FALSE(Exists("Temp/StatusSend10002x.dat")) << "B never was the send mailbox";
  EXPECT_EQ(Counted("Temp/message.dat"), "");

  // Nothing pending: the search ends where it started, so the next one searches alike.
  fs::remove(data() + "outgoing10001x.xml");
  fs::remove(data() + "outgoing10003x.xml");
  form.mSendIndex = 0;
  form.PollMail("");
  EXPECT_EQ(form.mSendIndex, 3);
  form.PollMail("");
  EXPECT_EQ(form.mSendIndex, 3);
}

TEST_F(CycleTest, RequestedCycle) {
  // B is not polled; a request for it receives it, the polled ones too, and sends its letter.
  WriteAccounts({Dead("10001x"), Dead("10002x", 0), Dead("10003x")});
  QueueLetter("10002x", Addr("bob"), "from B", "LetterB.xml");
  QueueLetter("10003x", Addr("bob"), "from C", "LetterC.xml");
  frmServer form;
  form.Load();
  form.PollMail("10002x");
  EXPECT_EQ(form.mSendIndex, 2);
  for (const char* k : {"10001x", "10002x", "10003x"})
    EXPECT_TRUE(Exists(std::string("Temp/StatusReceive") + k + ".dat")) << k;
  EXPECT_TRUE(Exists("Temp/StatusSend10002x.dat"));
  EXPECT_FALSE(Exists("Temp/StatusSend10003x.dat"));

  // A timed cycle then goes on after the requested mailbox: B is not polled, so C.
  form.PollMail("");
  EXPECT_EQ(form.mSendIndex, 3);

  // A key of no mailbox: only the polled ones are received, nothing is sent, and the next
  // timed cycle starts its rotation at the first mailbox.
  for (const char* k : {"10001x", "10002x", "10003x"}) fs::remove(data() + "Temp/StatusReceive" + k + ".dat");
  fs::remove(data() + "Temp/StatusSend10003x.dat");
  form.PollMail("99999x");
  EXPECT_EQ(form.mSendIndex, -1);
  EXPECT_TRUE(Exists("Temp/StatusReceive10001x.dat"));
  EXPECT_FALSE(Exists("Temp/StatusReceive10002x.dat"));
  EXPECT_FALSE(Exists("Temp/StatusSend10003x.dat"));
  form.PollMail("");
  EXPECT_EQ(form.mSendIndex, 3) << "1 has nothing pending, 2 is not polled, 3 has";
}

TEST_F(CycleTest, EmptyListAndMissingRunFlag) {
  frmServer form;
  form.Load();
  form.PollMail("");
  EXPECT_EQ(form.Label1, "Done poll loop, waiting for next poll...");
  EXPECT_FALSE(Exists("Temp/message.dat")) << "a cycle over no mailbox touches no file";

  // The run flag gone: the cycle ends before the first mailbox.
  WriteAccounts({Dead("10001x")});
  fs::remove(data() + "Temp/server.tmp");
  form.PollMail("");
  EXPECT_EQ(form.Label1, "Starting poll...");
  EXPECT_FALSE(Exists("Temp/StatusReceive10001x.dat"));
}

TEST_F(CycleTest, TimersBusyIdleAndQuit) {
  WriteAccounts({Dead("10001x")}, 30000);
  frmServer form;
  form.Load();
  form.StartTimers();
  EXPECT_TRUE(form.IsIdle());
  EXPECT_EQ(form.tmrPoll.Interval, 15000);

  // A request: served, then deleted; the interval of the trailer counts from then on.
  ASSERT_TRUE(modTools::WriteCountedText("10001x", data() + "Temp/poll.dat"));
  form.ManualTick();
  EXPECT_FALSE(Exists("Temp/poll.dat"));
  EXPECT_TRUE(Exists("Temp/StatusReceive10001x.dat"));
  EXPECT_TRUE(form.IsIdle());
  EXPECT_EQ(form.tmrPoll.Interval, 30000);

  // While busy no tick acts, except that a request file is still deleted.
  form.StopTimers();
  fs::remove(data() + "Temp/StatusReceive10001x.dat");
  ASSERT_TRUE(modTools::WriteCountedText("10001x", data() + "Temp/poll.dat"));
  form.ManualTick();
  form.PollTick();
  EXPECT_FALSE(Exists("Temp/poll.dat"));
  EXPECT_FALSE(Exists("Temp/StatusReceive10001x.dat"));
  fs::remove(data() + "Temp/server.tmp");
  EXPECT_FALSE(form.QuitTick());

  form.StartTimers();
  ASSERT_TRUE(modTools::WriteCountedText("OK", data() + "Temp/StatusSend10001x.dat"));
  EXPECT_TRUE(form.QuitTick());
  EXPECT_EQ(form.Label1, "Closing server...");
  EXPECT_FALSE(Exists("Temp/StatusSend10001x.dat"));
  EXPECT_FALSE(Exists("Temp/StatusReceive10001x.dat"));
}

}  // namespace
}  // namespace vt::test
