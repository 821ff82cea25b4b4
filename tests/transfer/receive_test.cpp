// The receive step: known ids, deletions, the bundle for the client, status and log, and
// that nothing is lost when the connection breaks in the middle.
#include <dirent.h>

#include <signal.h>
#include <algorithm>

#include "base/atomic_write.h"
#include "base/counted_text.h"
#include "base/file_system.h"
#include "tests/transfer/transfer_fixture.h"

namespace vt::test {
namespace {

class ReceiveTest : public TransferTest {
 protected:
  void Receive(frmServer& form, const std::string& key = "10001x") {
    form.LoadAccounts();
    form.ReceiveAccount(form.gServerAccounts.FindIndex(key));
  }
  // Messages on the server as a fresh session sees them.
  int OnServer(const std::string& user) {
    MailMan2 m;
    m.PopServerHost = "127.0.0.1";
    m.PopServerPort = servers_.pop3;
    m.PopLoginName = servers_.Login(user);
    m.PopLoginPassword = "secret";
    int n = m.ServerMessageCount();
    m.EndPopSession();
    return n < 0 ? 0 : n;
  }
  std::vector<std::string> Subjects(const std::string& rel) {
    std::vector<std::string> out;
    if (auto b = Bundle(rel))
      for (const MailMessage& m : b->Messages()) out.push_back(m.SubjectText());
    return out;
  }
  // Records every text written to Temp/message.dat while the step runs.
  void WatchStatusLine(frmServer& form, std::vector<std::string>& lines) {
    auto original = form.mailman.ReceiveProgress;
    form.mailman.ReceiveProgress = [this, original, &lines](int32_t p, int32_t& abort) {
      std::string line = Counted("Temp/message.dat");
      if (!line.empty() && (lines.empty() || lines.back() != line)) lines.push_back(line);
      original(p, abort);
    };
  }
};

TEST_F(ReceiveTest, NewMessagesKnownIdsAndDeletions) {
  WriteAccounts({Mailbox("10001x", "alice")});
  ASSERT_TRUE(modTools::WriteFile("<OLD-2@example.test>\r\n<older@x>", data() + "messageids.txt"));
  const std::size_t big = 40000;  // about 2 MB: progress events come while it downloads
  Put("alice", "new-1@example.test", "one", "References: <a@x> <b@x>\r\n", big);
  Put("alice", "old-2@example.test", "two");
  Put("alice", "new-3@example.test", "three", "", big);
  Put("alice", "", "no id", "", big);
  ASSERT_EQ(OnServer("alice"), 4);

  frmServer form;
  form.Load();
  form.mMessageFile.GapMs = 0;  // every status line reaches the file
  std::vector<std::string> lines;
  WatchStatusLine(form, lines);
  Receive(form);

  EXPECT_EQ(Counted("Temp/StatusReceive10001x.dat"), "OK") << Counted("Temp/LogReceive10001x.dat");
  EXPECT_EQ(Subjects("incoming10001x.xml"), (std::vector<std::string>{"one", "three", "no id"}));
  EXPECT_EQ(OnServer("alice"), 0) << "fetched and known messages are deleted";
  EXPECT_EQ(modTools::ReadFile(data() + "messageids.txt"),
            "<new-3@example.test>\r\n<new-1@example.test>\r\n<OLD-2@example.test>\r\n<older@x>");
  // The status line as progress events saw it: the duplicate's deletion comes between
  // the downloads, and the message without Message-ID counts past n.
  auto gettings = lines;
  std::erase_if(gettings, [](const std::string& l) { return l.rfind("Getting", 0) != 0; });
  EXPECT_EQ(gettings, (std::vector<std::string>{"Getting message 1 of 2 for Box alice...",
                                                "Getting message 2 of 2 for Box alice...",
                                                "Getting message 3 of 2 for Box alice..."}));
  EXPECT_EQ(Counted("Temp/message.dat"), "");
  EXPECT_FALSE(Exists("Temp/progressPercent.dat"));
  EXPECT_EQ(form.Label1, "Receiving mail for Box alice...");

  auto b = Bundle("incoming10001x.xml");
  ASSERT_TRUE(b);
  MailMessage first = b->MessageAt(0);
  EXPECT_EQ(first.HeaderValue("CKX-MyReceivedSigned"), "0");
  EXPECT_EQ(first.HeaderValue("CKX-MySignaturesValid"), "0");
  EXPECT_EQ(first.HeaderValue("CKX-MyReceivedEncrypted"), "0");
  EXPECT_EQ(first.HeaderValue("CKX-MyDecrypted"), "0");
  EXPECT_EQ(first.HeaderValue("in-reply-to"), "<a@x> <b@x>");
  EXPECT_EQ(b->MessageAt(1).HeaderValue("in-reply-to"), "");

  // The batch waits for the client: no connection while it is there.
  Put("alice", "new-4@example.test", "four");
  Receive(form);
  EXPECT_EQ(Counted("Temp/StatusReceive10001x.dat"), "OK");
  EXPECT_EQ(Subjects("incoming10001x.xml").size(), 3u);
  EXPECT_EQ(OnServer("alice"), 1);
}

TEST_F(ReceiveTest, KnownIdsInsideLongerTextAndTwiceInOneList) {
  WriteAccounts({Mailbox("10001x", "alice")});
  // One id stands inside a longer line, one is a line of its own.
  ASSERT_TRUE(modTools::WriteFile("x<INSIDE@example.test>y\r\n<whole@example.test>", data() + "messageids.txt"));
  Put("alice", "inside@example.test", "inside");
  Put("alice", "whole@example.test", "whole");
  Put("alice", "twice@example.test", "twice a");
  Put("alice", "twice@example.test", "twice b");
  Put("alice", "new@example.test", "new");
  frmServer form;
  form.Load();
  Receive(form);
  EXPECT_EQ(Counted("Temp/StatusReceive10001x.dat"), "OK") << Counted("Temp/LogReceive10001x.dat");
  EXPECT_EQ(Subjects("incoming10001x.xml"), (std::vector<std::string>{"twice a", "new"}));
  EXPECT_EQ(OnServer("alice"), 0);
  EXPECT_EQ(modTools::ReadFile(data() + "messageids.txt"),
            "<new@example.test>\r\n<twice@example.test>\r\nx<INSIDE@example.test>y\r\n<whole@example.test>");
}

TEST_F(ReceiveTest, CopiesKeptAreNotFetchedAgain) {
  auto a = Mailbox("10001x", "alice");
  a->AccountPollCopy = 1;
  WriteAccounts({a});
  Put("alice", "keep-1@example.test", "one");
  Put("alice", "", "without id");
  frmServer form;
  form.Load();
  Receive(form);
  EXPECT_EQ(Subjects("incoming10001x.xml"), (std::vector<std::string>{"one", "without id"}));
  EXPECT_EQ(OnServer("alice"), 2);
  fs::remove(data() + "incoming10001x.xml");

  // The next run finds both known (the one without Message-ID by its server id).
  Receive(form);
  EXPECT_EQ(Counted("Temp/StatusReceive10001x.dat"), "OK");
  EXPECT_FALSE(Exists("incoming10001x.xml"));
  EXPECT_EQ(OnServer("alice"), 2);

  // Copies no longer kept: both go as duplicates, and the server id is forgotten.
  a->AccountPollCopy = 0;
  WriteAccounts({a});
  Receive(form);
  EXPECT_FALSE(Exists("incoming10001x.xml"));
  EXPECT_EQ(OnServer("alice"), 0);
  EXPECT_FALSE(Exists("uidls10001x.txt"));
}

TEST_F(ReceiveTest, EmptyUnreachableAndWrongLogin) {
  auto a = Mailbox("10001x", "alice");
  WriteAccounts({a});
  frmServer form;
  form.Load();
  Receive(form);
  EXPECT_EQ(Counted("Temp/StatusReceive10001x.dat"), "OK");
  EXPECT_FALSE(Exists("messageids.txt")) << "an empty mailbox leaves the ids alone";

  a->PopPassword = "Wr0ng-Pa55";
  WriteAccounts({a});
  Receive(form);
  EXPECT_EQ(Counted("Temp/StatusReceive10001x.dat"), "Error");
  std::string log = Counted("Temp/LogReceive10001x.dat");
  EXPECT_NE(log, "");
  EXPECT_EQ(log.find("Wr0ng-Pa55"), std::string::npos) << log;

  a->PopPort = ClosedPort();
  a->PopPassword = "secret";
  WriteAccounts({a});
  Receive(form);
  EXPECT_EQ(Counted("Temp/StatusReceive10001x.dat"), "Error");
}

// The Dovecot processes serving POP3 sessions of `login`: children named "pop3" of the
// servers' Dovecot master (its pid is in the servers' folder) whose title names the user.
// Other test programs' sessions on the same servers are left alone.
std::vector<pid_t> PopProcesses(const std::string& serversDir, const std::string& login) {
  std::vector<pid_t> out;
  pid_t master = static_cast<pid_t>(std::atoi(MailServers::Read(serversDir + "/dovecot.pid").c_str()));
  if (master <= 0) return out;
  DIR* d = opendir("/proc");
  if (!d) return out;
  while (dirent* e = readdir(d)) {
    pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
    if (pid <= 0) continue;
    std::string stat = MailServers::Read("/proc/" + std::string(e->d_name) + "/stat");
    // pid (comm) state ppid ...
    size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::string comm = stat.substr(stat.find('(') + 1, close - stat.find('(') - 1);
    pid_t ppid = static_cast<pid_t>(std::atoi(stat.c_str() + close + 4));
    if (comm != "pop3" || ppid != master) continue;
    // The title: ".../pop3 [alice@example.test 127.0.0.1]".
    if (MailServers::Read("/proc/" + std::string(e->d_name) + "/cmdline").find("[" + login + " ") != std::string::npos)
      out.push_back(pid);
  }
  closedir(d);
  return out;
}

TEST_F(ReceiveTest, ABrokenConnectionLosesNothing) {
  WriteAccounts({Mailbox("10001x", "alice")});
  for (int i = 1; i <= 6; ++i)
    Put("alice", "break-" + std::to_string(i) + "@example.test", "msg " + std::to_string(i), "", 40000);
  ASSERT_EQ(OnServer("alice"), 6);

  frmServer form;
  form.Load();
  form.mMessageFile.GapMs = 0;
  // While the fourth message comes in, the server side of the connection is killed.
  bool killed = false;
  std::string serversDir = servers_.dir, login = "alice@" + servers_.domain;
  auto original = form.mailman.ReceiveProgress;
  form.mailman.ReceiveProgress = [&, original](int32_t p, int32_t& abort) {
    if (!killed && Counted("Temp/message.dat") == "Getting message 4 of 6 for Box alice...") {
      std::vector<pid_t> pids = PopProcesses(serversDir, login);
      for (pid_t pid : pids) ::kill(pid, SIGKILL);
      killed = !pids.empty();
    }
    original(p, abort);
  };
  Receive(form);
  ASSERT_TRUE(killed) << "no POP3 process of the test servers was found to kill";
  EXPECT_EQ(Counted("Temp/StatusReceive10001x.dat"), "Error");
  EXPECT_NE(Counted("Temp/LogReceive10001x.dat"), "");
  // Every message is either in the bundle or still on the server; ids learnt only with it.
  int inBundle = static_cast<int>(Subjects("incoming10001x.xml").size());
  EXPECT_EQ(inBundle + OnServer("alice"), 6);
  if (inBundle == 0) {
    EXPECT_FALSE(Exists("messageids.txt"));
  }

  // The next run takes what is left, and every message has arrived exactly once.
  fs::remove(data() + "incoming10001x.xml");
  form.mailman.ReceiveProgress = original;
  Receive(form);
  EXPECT_EQ(Counted("Temp/StatusReceive10001x.dat"), "OK") << Counted("Temp/LogReceive10001x.dat");
  EXPECT_EQ(inBundle + static_cast<int>(Subjects("incoming10001x.xml").size()), 6);
  EXPECT_EQ(OnServer("alice"), 0);
}

TEST_F(ReceiveTest, AbortRequestKeepsEverythingOnTheServer) {
  WriteAccounts({Mailbox("10001x", "alice")});
  for (int i = 1; i <= 3; ++i)
    Put("alice", "ab-" + std::to_string(i) + "@example.test", "m" + std::to_string(i), "", 40000);
  frmServer form;
  form.Load();
  form.mMessageFile.GapMs = 0;
  auto original = form.mailman.ReceiveProgress;
  form.mailman.ReceiveProgress = [&, original](int32_t p, int32_t& abort) {
    if (Counted("Temp/message.dat") == "Getting message 2 of 3 for Box alice...")
      (void)modTools::WriteCountedText("abort", data() + "Temp/AbortReceive.dat");
    original(p, abort);
  };
  Receive(form);
  EXPECT_EQ(Counted("Temp/StatusReceive10001x.dat"), "Error");
  EXPECT_FALSE(Exists("incoming10001x.xml"));
  EXPECT_FALSE(Exists("Temp/AbortReceive.dat"));
  EXPECT_EQ(OnServer("alice"), 3);
}

}  // namespace
}  // namespace vt::test
