// POP3 against the folder's Dovecot: count, header list, fetch by UIDL, deletions that
// happen only at QUIT, refused logins, TLS trust and abort.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "tests/support/time_limits.h"
#include "tests/transport/transport_fixture.h"

namespace vt::test {
namespace {

// Drives MailMan2 as a POP3 client against a live mailbox server. A test fills a mailbox with
// PutInOrder, points a manager at it with PointPop and asks for a count or the header list; the
// x-uidl values in that list are the handles for later fetches and deletions. EndPopSession is the
// step that makes deletions real, so the tests compare its result with ServerCount, which is asked
// apart from the manager. Failures are judged twice, by the returned value and by the words in
// LastErrorReport.
class Pop3Test : public TransportTest {};

TEST_F(Pop3Test, CountHeadersInServerOrderAndFetchByUidl) {
  for (int i = 1; i <= 3; ++i)
    PutInOrder("alice", SimpleMessage("m" + std::to_string(i) + "@example.test", "Message " + std::to_string(i),
                                      "Body number " + std::to_string(i) + "."));
  MailMan2 m;
  PointPop(m, "alice");
  EXPECT_EQ(m.ServerMessageCount(), 3);
  std::optional<MailBundle> headers = m.FetchAllHeaders();
  ASSERT_TRUE(headers);
  ASSERT_EQ(headers->ItemCount(), 3);
  // A set drops duplicates, so a size of 3 after the loop proves three different ids, and the
  // check for "" rules out a header that came without one.
  std::set<std::string> uidls;
  for (int i = 0; i < 3; ++i) {
    MailMessage h = headers->MessageAt(i);
    EXPECT_EQ(h.HeaderValue("message-id"), "<m" + std::to_string(i + 1) + "@example.test>");
    EXPECT_EQ(h.SubjectText(), "Message " + std::to_string(i + 1));
    EXPECT_EQ(h.BodyText(), "") << "header-only";
    uidls.insert(h.HeaderValue("x-uidl"));
  }
  EXPECT_EQ(uidls.size(), 3u);
  EXPECT_EQ(uidls.count(""), 0u);

  // The middle message is asked for, so a fetch that ignored the id and took the first or last
  // message would fail on the subject.
  std::optional<MailMessage> second = m.FetchMessageByUidl(headers->MessageAt(1).HeaderValue("x-uidl"));
  ASSERT_TRUE(second);
  EXPECT_EQ(second->SubjectText(), "Message 2");
  EXPECT_NE(second->BodyText().find("Body number 2."), std::string::npos);
  EXPECT_EQ(second->SignedOnReceipt(), 0);
  EXPECT_EQ(second->EncryptedOnReceipt(), 0);

  // An unknown id gives an empty result and a report naming it. The session survives this:
  // EndPopSession still has to return 1 afterwards.
  EXPECT_FALSE(m.FetchMessageByUidl("no-such-uidl"));
  EXPECT_NE(m.LastErrorReport().find("no-such-uidl"), std::string::npos);
  EXPECT_EQ(m.EndPopSession(), 1);
}

// Messages 1 and 3 are marked, and the count falls from 3 to 1 once the session ends properly. The
// remaining message is then marked twice more, in two sessions that end without QUIT, and has to
// be there after both.
TEST_F(Pop3Test, DeletionsTakeEffectOnlyAtQuitAndNotWhenTheSessionBreaks) {
  for (int i = 1; i <= 3; ++i) PutInOrder("alice", SimpleMessage("d" + std::to_string(i) + "@x", "D", "d"));
  MailMan2 m;
  PointPop(m, "alice");
  std::optional<MailBundle> headers = m.FetchAllHeaders();
  ASSERT_TRUE(headers);
  ASSERT_EQ(headers->ItemCount(), 3);
  EXPECT_EQ(m.DeleteMessageByUidl(headers->MessageAt(0).HeaderValue("x-uidl")), 1);
  EXPECT_EQ(m.DeleteMessageByUidl(headers->MessageAt(2).HeaderValue("x-uidl")), 1);
  EXPECT_EQ(ServerCount("alice"), 3) << "nothing deleted before QUIT";
  EXPECT_EQ(m.EndPopSession(), 1);
  EXPECT_EQ(ServerCount("alice"), 1);

  // A session that breaks (dropped, or changed to other settings) before QUIT deletes nothing.
  headers = m.FetchAllHeaders();
  ASSERT_TRUE(headers);
  ASSERT_EQ(headers->ItemCount(), 1);
  EXPECT_EQ(headers->MessageAt(0).HeaderValue("message-id"), "<d2@x>");
  EXPECT_EQ(m.DeleteMessageByUidl(headers->MessageAt(0).HeaderValue("x-uidl")), 1);
  m.DropPopSession();
  EXPECT_EQ(ServerCount("alice"), 1);

  // The id comes from the list of the dropped session. A UIDL belongs to the message and not to
  // the session, so it still works in the new session this call needs.
  EXPECT_EQ(m.DeleteMessageByUidl(headers->MessageAt(0).HeaderValue("x-uidl")), 1);
  PointPop(m, "bob");  // other settings: the old session ends without QUIT
  // Asking for bob's count makes the manager work under the new settings before alice's mailbox is
  // checked again.
  EXPECT_EQ(m.ServerMessageCount(), 0);
  EXPECT_EQ(ServerCount("alice"), 1);
}

// The first deletion is accepted with 1 and then lost with its session. A quiet reconnect would
// let the second deletion and the QUIT succeed, and the caller would believe both messages gone,
// so both calls have to return 0.
TEST_F(Pop3Test, ASessionTheServerCutsLosesItsDeletionsAndSaysSo) {
  for (int i = 1; i <= 2; ++i) PutInOrder("alice", SimpleMessage("c" + std::to_string(i) + "@x", "C", "c"));
  MailMan2 m;
  PointPop(m, "alice");
  std::optional<MailBundle> headers = m.FetchAllHeaders();
  ASSERT_TRUE(headers);
  ASSERT_EQ(headers->ItemCount(), 2);
  ASSERT_EQ(m.DeleteMessageByUidl(headers->MessageAt(0).HeaderValue("x-uidl")), 1);
  // The server ends the session on its side; libcurl would reconnect without a word.
  const std::string doveadm = "doveadm -c '" + servers_.dir + "/dovecot/dovecot.conf' ";
  ASSERT_EQ(RunShell(doveadm + "kick 'alice@" + servers_.domain + "'"), 0);
  // The kicked session's process has ended (a kick only signals it).
  const auto kicked = std::chrono::steady_clock::now();
  // grep returns 0 as long as the user is still listed, so the loop ends when the session is gone
  // or the limit has passed. The space after the domain keeps a longer name from matching.
  while (RunShell(doveadm + "who | grep -q '^alice@" + servers_.domain + " '") == 0 &&
         std::chrono::steady_clock::now() - kicked < Generous(std::chrono::seconds(10)))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // This message exists and was not marked before, so the 0 comes from the lost session and not
  // from the id.
  EXPECT_EQ(m.DeleteMessageByUidl(headers->MessageAt(1).HeaderValue("x-uidl")), 0);
  EXPECT_NE(m.LastErrorReport().find("lost"), std::string::npos) << m.LastErrorReport();
  EXPECT_EQ(m.EndPopSession(), 0);
  EXPECT_EQ(ServerCount("alice"), 2);
  // The next run starts a fresh session and works.
  EXPECT_EQ(m.ServerMessageCount(), 2);
  EXPECT_EQ(m.EndPopSession(), 1);
}

// POP3 numbers messages anew in each session: k2 is number 2 in the first session and number 1 in
// the second, after k1 has gone. A manager that kept its old table of numbers would fetch or
// delete the wrong message; the UIDL has to be matched to the numbers of the current session.
TEST_F(Pop3Test, HeaderListStaysRightAcrossSessionsWhenTheMailboxChanges) {
  PutInOrder("alice", SimpleMessage("k1@x", "K1", "one"));
  PutInOrder("alice", SimpleMessage("k2@x", "K2", "two"));
  MailMan2 m;  // one manager for the program's life, as in the transfer program
  PointPop(m, "alice");
  std::optional<MailBundle> first = m.FetchAllHeaders();
  ASSERT_TRUE(first);
  ASSERT_EQ(first->ItemCount(), 2);
  EXPECT_EQ(m.EndPopSession(), 1);

  {  // another client removes the first message; a new one arrives
    MailMan2 other;
    PointPop(other, "alice");
    std::optional<MailBundle> h = other.FetchAllHeaders();
    ASSERT_TRUE(h);
    ASSERT_EQ(other.DeleteMessageByUidl(h->MessageAt(0).HeaderValue("x-uidl")), 1);
    // The removal has to be finished before k3 arrives and the first manager looks again, so this
    // session must end with its QUIT accepted.
    ASSERT_EQ(other.EndPopSession(), 1);
  }
  PutInOrder("alice", SimpleMessage("k3@x", "K3", "three"));

  std::optional<MailBundle> second = m.FetchAllHeaders();
  ASSERT_TRUE(second);
  ASSERT_EQ(second->ItemCount(), 2);
  EXPECT_EQ(second->MessageAt(0).HeaderValue("message-id"), "<k2@x>");
  EXPECT_EQ(second->MessageAt(0).HeaderValue("x-uidl"), first->MessageAt(1).HeaderValue("x-uidl"));
  EXPECT_EQ(second->MessageAt(1).HeaderValue("message-id"), "<k3@x>");
  // k3 now has number 2, which was k2's in the first session. The bodies are compared because a
  // right header list does not prove that the fetch uses the new numbers.
  std::optional<MailMessage> k3 = m.FetchMessageByUidl(second->MessageAt(1).HeaderValue("x-uidl"));
  ASSERT_TRUE(k3);
  EXPECT_NE(k3->BodyText().find("three"), std::string::npos);
  std::optional<MailMessage> k2 = m.FetchMessageByUidl(second->MessageAt(0).HeaderValue("x-uidl"));
  ASSERT_TRUE(k2);
  EXPECT_NE(k2->BodyText().find("two"), std::string::npos);
  EXPECT_EQ(m.EndPopSession(), 1);
}

// A count below 1 does not tell a failure from an empty mailbox, so CheckPopLogin is asked as
// well: it differs from 1 for the refused login and the closed port, and is 1 for bob's empty
// mailbox.
TEST_F(Pop3Test, RefusedLoginAndClosedPortGiveErrorsWithoutThePassword) {
  PutInOrder("alice", SimpleMessage("w1@x", "W", "w"));
  const std::string password = "Wr0ng-Pa55word";
  MailMan2 m;
  PointPop(m, "alice", password);
  EXPECT_LT(m.ServerMessageCount(), 1);
  EXPECT_NE(m.CheckPopLogin(), 1);
  std::string report = m.LastErrorReport();
  EXPECT_NE(report.find("refused the login"), std::string::npos) << report;
  EXPECT_NE(report.find("-ERR"), std::string::npos) << "carries the server's reply: " << report;
  EXPECT_EQ(report.find(password), std::string::npos) << report;
  // PASS is the POP3 command that carries the password, so its absence shows that the line sent to
  // the server is not quoted in the report.
  EXPECT_EQ(report.find("PASS"), std::string::npos) << report;

  // The same manager is used again, so the report has to speak of the connection now and not
  // repeat the refusal before it.
  m.PopServerPort = ClosedPort();
  m.PopLoginPassword = "secret";
  EXPECT_LT(m.ServerMessageCount(), 1);
  EXPECT_NE(m.CheckPopLogin(), 1);
  EXPECT_NE(m.LastErrorReport().find("connect"), std::string::npos) << m.LastErrorReport();

  PointPop(m, "bob");  // an empty mailbox: count 0, but the login works
  EXPECT_EQ(m.ServerMessageCount(), 0);
  EXPECT_EQ(m.CheckPopLogin(), 1);
}

// A server that takes the connection and then never says a word.
class SilentServer {
 public:
  // The port is left at 0, so the kernel picks a free one; getsockname reads it back, in network
  // byte order, hence ntohs.
  SilentServer() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    // No accept follows: the kernel completes connections from the backlog by itself, so a client
    // connects and then waits for a greeting that does not come.
    listen(fd_, 8);
  }
  ~SilentServer() { close(fd_); }
  int port() const { return port_; }

 private:
  int fd_ = -1, port_ = 0;
};

TEST_F(Pop3Test, ASilentServerTimesOut) {
  SilentServer silent;
  MailMan2 m;
  PointPop(m, "alice");
  // The port is changed after PointPop, because PointPop sets the port itself.
  m.PopServerPort = silent.port();
  m.SessionTimeout = 1;
  m.ReceiveTimeout = 1;
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_LT(m.ServerMessageCount(), 1);
  auto took = std::chrono::steady_clock::now() - t0;
  // At its 1-second time-out, not at the default 30 seconds.
  EXPECT_LT(Millis(took), kSoon);
  EXPECT_NE(m.LastErrorReport().find("did not answer in time"), std::string::npos) << m.LastErrorReport();

  PointSmtp(m);
  // An SMTP client also waits for the server to speak first, so the same silent port serves for
  // this half.
  m.SmtpServerPort = silent.port();
  m.SessionTimeout = 1;
  t0 = std::chrono::steady_clock::now();
  EXPECT_NE(m.CheckSmtpLogin(), 1);
  took = std::chrono::steady_clock::now() - t0;
  EXPECT_LT(Millis(took), kSoon);
  EXPECT_NE(m.LastErrorReport().find("did not answer in time"), std::string::npos) << m.LastErrorReport();
}

TEST_F(Pop3Test, TlsNeedsATrustedCertificate) {
  PutInOrder("alice", SimpleMessage("t1@x", "T", "t"));
  {
    MailMan2 m;  // POP3S, nothing trusts the test CA
    PointPop(m, "alice", "secret", true, true);
    // One message is waiting, so a count below 1 means the connection was refused and not that the
    // mailbox is empty.
    EXPECT_LT(m.ServerMessageCount(), 1);
    EXPECT_NE(m.LastErrorReport().find("not trusted"), std::string::npos) << m.LastErrorReport();
    // The report says where the trust file is.
    EXPECT_NE(m.LastErrorReport().find(config_.path() + "/Veltrane/trusted-servers.pem"), std::string::npos)
        << m.LastErrorReport();
  }
  TrustTestCa();
  for (bool implicitPort : {true, false}) {  // POP3S, then STLS on the plain port
    // A fresh manager for each turn, so the STLS turn cannot pass on the session that POP3S
    // opened.
    MailMan2 m;
    PointPop(m, "alice", "secret", true, implicitPort);
    EXPECT_EQ(m.ServerMessageCount(), 1) << m.LastErrorReport();
    std::optional<MailBundle> h = m.FetchAllHeaders();
    ASSERT_TRUE(h);
    EXPECT_EQ(h->MessageAt(0).HeaderValue("message-id"), "<t1@x>");
    EXPECT_EQ(m.EndPopSession(), 1);
  }
}

TEST_F(Pop3Test, AbortStopsABigFetchAtOnceAndKeepsEverythingOnTheServer) {
  PutInOrder("alice", SimpleMessage("small@x", "Small", "s"));
  std::string big = "From: a@x\r\nTo: alice@example.test\r\nSubject: Big\r\nMessage-ID: <big@x>\r\n\r\n";
  // With its CRLF a line is 78 bytes, so about 269,000 of them make the 20 MiB: enough for the
  // stop to be asked well before the end.
  std::string line(76, 'x');
  line += "\r\n";
  while (big.size() < 20u * 1024 * 1024) big += line;
  PutInOrder("alice", big);

  MailMan2 m;
  PointPop(m, "alice");
  std::optional<MailBundle> headers = m.FetchAllHeaders();
  ASSERT_TRUE(headers);
  ASSERT_EQ(headers->ItemCount(), 2);
  ASSERT_TRUE(m.FetchMessageByUidl(headers->MessageAt(0).HeaderValue("x-uidl")));
  // This leaves a deletion pending when the abort breaks the session; the final count of 2 shows
  // that it was dropped.
  ASSERT_EQ(m.DeleteMessageByUidl(headers->MessageAt(0).HeaderValue("x-uidl")), 1);

  // The progress events after the one that asked for the stop: the fetch stops at once.
  bool asked = false;
  int events = 0, lastPercent = -1, afterAbort = 0;
  // The event that asks for the stop is not counted as a late one, because afterAbort is raised
  // before asked is updated. Percents 0, 0, 1 leave afterAbort at 0 and set abort at the third
  // event; a fourth event would make it 1.
  m.ReceiveProgress = [&](int32_t percent, int32_t& abort) {
    ++events;
    lastPercent = percent;
    if (asked) ++afterAbort;
    asked = asked || percent >= 1;
    if (asked) abort = 1;
  };
  std::optional<MailMessage> got = m.FetchMessageByUidl(headers->MessageAt(1).HeaderValue("x-uidl"));
  EXPECT_FALSE(got);
  // Without an event of 1 percent or more the stop was not requested, and the checks below would
  // prove nothing.
  ASSERT_TRUE(asked) << "no progress event with a percent";
  EXPECT_EQ(afterAbort, 0) << "progress events after the stop was asked: the fetch went on";
  EXPECT_LT(lastPercent, 100);
  EXPECT_NE(m.LastErrorReport().find("Aborted"), std::string::npos) << m.LastErrorReport();
  EXPECT_EQ(m.EndPopSession(), 0) << "the session broke: its deletion was not done";
  EXPECT_EQ(ServerCount("alice"), 2);
}

}  // namespace
}  // namespace vt::test
