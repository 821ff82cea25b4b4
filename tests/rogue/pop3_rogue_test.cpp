// The receive step against a POP3 server that misbehaves: after each case every message it
// offered is in the bundle whole or still on the server, none twice, and the run reports
// "Error" with the reason whenever it did not take everything.
#include <thread>

#include "base/atomic_write.h"
#include "base/counted_text.h"
#include "base/file_system.h"
#include "tests/rogue/rogue_fixture.h"
#include "tests/support/time_limits.h"

namespace vt::test {
namespace {

using Misdeed = RoguePop3::Misdeed;
using namespace std::chrono_literals;

class Pop3Rogue : public RogueTest {};

TEST_F(Pop3Rogue, ARefusedMessageStaysAndNoLongerBlocksTheOthers) {
  WriteAccounts(Box());
  Offer(1, 3);
  pop_.misdeed = Misdeed::RefuseRetr;
  pop_.targets = {2};
  Receive();
  EXPECT_EQ(Status(), "Error");
  EXPECT_NE(Log().find("Message 2"), std::string::npos) << Log();
  EXPECT_EQ(TakeBundle(), (std::vector<std::string>{"m1", "m3"}));
  EXPECT_EQ(OnServer(), (std::vector<std::string>{"m2"}));
  // Poll after poll the refused one stays, and a new one still comes in.
  Offer(4, 4);
  pop_.targets = {1};  // m2 is number 1 now
  Receive();
  EXPECT_EQ(Status(), "Error");
  EXPECT_EQ(TakeBundle(), (std::vector<std::string>{"m4"}));
  EXPECT_EQ(OnServer(), (std::vector<std::string>{"m2"}));
  pop_.misdeed = Misdeed::None;
  Receive();
  EXPECT_EQ(Status(), "OK") << Log();
  EXPECT_EQ(TakeBundle(), (std::vector<std::string>{"m2"}));
  CheckNothingLost();
  EXPECT_TRUE(OnServer().empty());
}

TEST_F(Pop3Rogue, NothingIsDeletedBeforeTheBundleIsOnDisk) {
  struct Case {
    const char* name;
    Misdeed misdeed;
  } cases[] = {{"deletes at DELE, then drops the line", Misdeed::DeleteAtDele},
               {"refuses a DELE", Misdeed::RefuseDeleAfterDele}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewCase();
    Offer(1, 3);
    pop_.misdeed = c.misdeed;
    // DELE goes out only after the bundle is written: every message is in it.
    Receive();
    EXPECT_EQ(Status(), "Error");
    EXPECT_EQ(TakeBundle(), (std::vector<std::string>{"m1", "m2", "m3"}));
    // What is left is known now and is deleted unseen as a duplicate, never fetched again.
    pop_.misdeed = Misdeed::None;
    Receive();
    EXPECT_EQ(Status(), "OK") << Log();
    EXPECT_TRUE(TakeBundle().empty());
    EXPECT_TRUE(OnServer().empty());
    CheckNothingLost();
  }
}

TEST_F(Pop3Rogue, ServerIdsAreNeverTrustedAcrossSessions) {
  // A server that numbers its messages instead of giving them lasting ids.
  WriteAccounts(Box());
  pop_.misdeed = Misdeed::NumberedUidls;
  Offer(1, 2);
  Receive();
  EXPECT_EQ(TakeBundle(), (std::vector<std::string>{"m1", "m2"}));
  Offer(3, 4);  // the new ones get the old ids "1" and "2"
  Receive();
  EXPECT_EQ(Status(), "OK") << Log();
  EXPECT_EQ(TakeBundle(), (std::vector<std::string>{"m3", "m4"}));
  CheckNothingLost();

  // Equal ids in one listing: each message is its own.
  pop_.misdeed = Misdeed::None;
  pop_.Add("same", Message("m5"));
  pop_.Add("same", Message("m6"));
  offered_.insert(offered_.end(), {"m5", "m6"});
  Receive();
  EXPECT_EQ(Status(), "OK") << Log();
  EXPECT_EQ(TakeBundle(), (std::vector<std::string>{"m5", "m6"}));
  EXPECT_TRUE(OnServer().empty());
  CheckNothingLost();
}

TEST_F(Pop3Rogue, KeptCopiesWithoutIdsFollowTheirHeaderNotTheirUidl) {
  // A kept mailbox whose messages have no Message-ID, on a server that reuses numbers.
  WriteAccounts(Box(1));
  pop_.misdeed = Misdeed::NumberedUidls;
  auto noId = [](const std::string& tag) {
    return "From: s@example.test\r\nSubject: subject " + tag + "\r\n\r\nText " + tag + "\r\n";
  };
  pop_.Add("x", noId("a"));
  Receive();
  MailBundle b;
  ASSERT_EQ(b.LoadXmlFile(data() + "incoming" + kKey + ".xml"), 1);
  EXPECT_EQ(b.ItemCount(), 1);
  fs::remove(data() + "incoming" + std::string(kKey) + ".xml");
  Receive();  // the same message again: known by its id and header, not fetched
  EXPECT_FALSE(fs::exists(data() + "incoming" + std::string(kKey) + ".xml"));
  {  // another message takes its place under the same number
    std::lock_guard<std::mutex> l(pop_.mu);
    pop_.box[0].gone = true;
  }
  pop_.Add("y", noId("b"));
  Receive();
  ASSERT_EQ(b.LoadXmlFile(data() + "incoming" + kKey + ".xml"), 1) << Log();
  ASSERT_EQ(b.ItemCount(), 1);
  EXPECT_EQ(b.MessageAt(0).SubjectText(), "subject b");
}

TEST_F(Pop3Rogue, KeptCopiesUnderOneUidlAreStoredOnceAcrossPolls) {
  // Two messages listed under one UIDL, none with a Message-ID, on a kept mailbox.
  WriteAccounts(Box(1));
  auto noId = [](const std::string& tag) {
    return "From: s@example.test\r\nSubject: subject " + tag + "\r\n\r\nText " + tag + "\r\n";
  };
  pop_.Add("same", noId("a"));
  pop_.Add("same", noId("b"));
  pop_.Add("other", noId("c"));
  auto subjects = [&] {
    std::vector<std::string> out;
    const std::string path = data() + "incoming" + kKey + ".xml";
    MailBundle b;
    if (!fs::exists(path)) return out;
    EXPECT_EQ(b.LoadXmlFile(path), 1);
    for (const MailMessage& m : b.Messages()) out.push_back(m.SubjectText());
    fs::remove(path);
    return out;
  };
  Receive();
  EXPECT_EQ(Status(), "OK") << Log();
  EXPECT_EQ(subjects(), (std::vector<std::string>{"subject a", "subject b", "subject c"}));
  for (int poll = 0; poll < 2; ++poll) {
    Receive();
    EXPECT_EQ(Status(), "OK") << Log();
    EXPECT_TRUE(subjects().empty()) << "poll " << poll << " stored them again";
  }
  // A third under the same UIDL is new.
  pop_.Add("same", noId("d"));
  Receive();
  EXPECT_EQ(subjects(), (std::vector<std::string>{"subject d"}));
  EXPECT_EQ(pop_.Present().size(), 4u);
}

TEST_F(Pop3Rogue, ASizeTheListingCountsDifferentlyIsTakenAFarOffOneStays) {
  WriteAccounts(Box());
  // About 3 KB each; the listing is off by what counting explains (a tenth or 1,024 octets).
  Offer(1, 4, 70);
  pop_.listedOff = {{"u1", -37}, {"u2", 120}, {"u3", 300}, {"u4", 2}};
  Receive();
  EXPECT_EQ(Status(), "OK") << Log();
  EXPECT_EQ(TakeBundle(), (std::vector<std::string>{"m1", "m2", "m3", "m4"}));
  EXPECT_TRUE(OnServer().empty());
  for (const char* said : {"(u1) came with", "(+37)", "(u2) came with", "(-120)", "(-300)", "(-2)"})
    EXPECT_NE(Log().find(said), std::string::npos) << said << " in " << Log();

  // Far off, shorter or longer than listed: the two sides are out of step, and the message
  // stays on the server poll after poll while the others come in.
  Offer(5, 7, 70);
  pop_.listedOff = {{"u5", 3000}, {"u6", -2000}};
  for (int poll = 0; poll < 2; ++poll) {
    Receive();
    EXPECT_EQ(Status(), "Error");
    EXPECT_NE(Log().find("listing said"), std::string::npos) << Log();
    EXPECT_EQ(TakeBundle(), poll == 0 ? std::vector<std::string>{"m7"} : std::vector<std::string>{});
    EXPECT_EQ(OnServer(), (std::vector<std::string>{"m5", "m6"}));
  }
  CheckNothingLost();
}

TEST_F(Pop3Rogue, ShortSwappedAndSplitMessagesAreNeverTakenAsWhole) {
  // The line dropped before the final ".": nothing stored, nothing deleted.
  WriteAccounts(Box());
  Offer(1, 3, 200);
  pop_.misdeed = Misdeed::DropBeforeDot;
  pop_.targets = {2};
  const std::string ids = modTools::ReadFile(data() + "messageids.txt");
  Receive();
  EXPECT_EQ(Status(), "Error");
  EXPECT_TRUE(TakeBundle().empty());
  EXPECT_EQ(OnServer().size(), 3u);
  EXPECT_EQ(modTools::ReadFile(data() + "messageids.txt"), ids) << "no id learnt from a broken run";

  // Every RETR answered with the first message: only the first is taken.
  pop_.misdeed = Misdeed::AlwaysFirstMessage;
  Receive();
  EXPECT_EQ(Status(), "Error");
  EXPECT_NE(Log().find("not the one"), std::string::npos) << Log();
  EXPECT_EQ(TakeBundle(), (std::vector<std::string>{"m1"}));
  EXPECT_EQ(OnServer(), (std::vector<std::string>{"m2", "m3"}));

  // Answers in segments that end right after a line's "." (dot-stuffed lines and the end
  // line): each message exactly as it was.
  const std::string tricky = "line one\r\n.hidden dot\r\n..two dots\r\n.\r\n. \r\nlast\r\n";
  pop_.Add("t1", Message("m7", tricky));
  pop_.Add("t2", Message("m8", ".\r\n"));
  offered_.insert(offered_.end(), {"m7", "m8"});
  pop_.misdeed = Misdeed::DotAtSegmentEnd;
  Receive();
  EXPECT_EQ(Status(), "OK") << Log();
  MailBundle b;
  ASSERT_EQ(b.LoadXmlFile(data() + "incoming" + kKey + ".xml"), 1);
  ASSERT_EQ(b.ItemCount(), 4);
  EXPECT_NE(b.MessageAt(2).BodyText().find(tricky), std::string::npos) << b.MessageAt(2).BodyText();
  EXPECT_EQ(TakeBundle(), (std::vector<std::string>{"m2", "m3", "m7", "m8"}));
  EXPECT_TRUE(OnServer().empty());
  CheckNothingLost();
}

// A header over what one may be is read to its end and dropped, also when the answer comes
// in segments that end right after a line's "." (the end line's too): the session stays in
// step, that message stays, the others come.
TEST_F(Pop3Rogue, AHeaderTooLongIsDroppedInStep) {
  WriteAccounts(Box());
  Offer(1, 1);
  std::string longOne = Message("m2");
  longOne.insert(longOne.find("Message-ID:"), "X-Long: " + std::string(9 << 20, 'x') + "\r\n.X-Dot: yes\r\n");
  pop_.Add("u2", longOne);
  offered_.push_back("m2");
  Offer(3, 3);
  pop_.misdeed = Misdeed::DotAtSegmentEnd;
  Receive();
  EXPECT_EQ(Status(), "Error");
  EXPECT_NE(Log().find("Message 2 (u2) stays on the server: its header is longer than 8388608 octets"),
            std::string::npos)
      << Log();
  EXPECT_EQ(TakeBundle(), (std::vector<std::string>{"m1", "m3"}));
  EXPECT_EQ(OnServer(), (std::vector<std::string>{"m2"}));
  CheckNothingLost();
}

TEST_F(Pop3Rogue, AReplyOutOfTurnDropsTheSessionWithoutQuit) {
  WriteAccounts(Box());
  Offer(1, 2);
  pop_.misdeed = Misdeed::ReplyOutOfTurn;
  Receive();
  EXPECT_EQ(Status(), "Error");
  EXPECT_NE(Log().find("out of turn"), std::string::npos) << Log();
  EXPECT_TRUE(TakeBundle().empty());
  EXPECT_EQ(OnServer().size(), 2u);
  for (const std::string& c : pop_.commands) EXPECT_NE(c, "QUIT");
  CheckNothingLost();
}

TEST_F(Pop3Rogue, PipelinedWhenAnnouncedOneAtATimeOtherwise) {
  for (bool pipelining : {true, false}) {
    SCOPED_TRACE(pipelining ? "pipelining" : "one at a time");
    pop_.box.clear();
    offered_.clear();
    received_.clear();
    pop_.pipelining = pipelining;
    Offer(1, 100);
    MailMan2 m;
    m.PopServerHost = "127.0.0.1";
    m.PopServerPort = pop_.port();
    m.PopLoginName = "me";
    m.PopLoginPassword = kPassword;
    ASSERT_EQ(m.ServerMessageCount(), 100);
    auto listing = m.FetchListing();
    ASSERT_TRUE(listing) << m.LastErrorReport();
    int got = 0;
    ASSERT_EQ(m.FetchMessages(*listing, nullptr,
                              [&](size_t, MailMessage* msg, const std::string& e) {
                                got += msg != nullptr && e.empty();
                              }),
              1);
    EXPECT_EQ(got, 100);
    int64_t trips = m.TakePopRoundTrips();
    // CAPA, STAT, UIDL+LIST, 100 TOP, 100 RETR.
    if (pipelining)
      EXPECT_LT(trips, 30) << trips;
    else
      EXPECT_GE(trips, 200) << trips;
    m.DropPopSession();
  }
}

TEST_F(Pop3Rogue, KeptMailboxKeepsTheIdsOfMessagesStillOnTheServer) {
  WriteAccounts(Box(1));
  Offer(1, 3);
  // A full list of ids from long ago, with those of the three messages oldest of all.
  std::string ids;
  for (int i = 0; ids.size() < 260000; ++i) ids += "<old-" + std::to_string(i) + "@long.ago>\r\n";
  ids += "<m1@rogue.test>\r\n<m2@rogue.test>\r\n<m3@rogue.test>";
  ASSERT_TRUE(modTools::WriteFile(ids, data() + "messageids.txt"));
  for (int poll = 0; poll < 3; ++poll) {
    Offer(10 + poll, 10 + poll);
    Receive();
    EXPECT_EQ(Status(), "OK") << Log();
    EXPECT_EQ(TakeBundle(), (std::vector<std::string>{"m" + std::to_string(10 + poll)})) << "poll " << poll;
    const std::string now = modTools::ReadFile(data() + "messageids.txt");
    EXPECT_LE(now.size(), 250000u + 200);
    for (const char* id : {"<m1@rogue.test>", "<m2@rogue.test>", "<m3@rogue.test>"})
      EXPECT_NE(now.find(id), std::string::npos) << id;
  }
  EXPECT_EQ(OnServer().size(), 6u);
  CheckNothingLost();
}

// A mailbox larger than one bundle: each run takes what one bundle holds and leaves the rest
// on the server, unmarked, for the next; a run cut short in between costs nothing; a mailbox
// that keeps its copies goes on with the messages after those it has.
TEST_F(Pop3Rogue, AMailboxLargerThanABundleComesOverSeveralRuns) {
  for (const int16_t keep : {0, 1}) {
    SCOPED_TRACE(keep ? "copies kept on the server" : "deleted from the server");
    NewCase(keep);
    bundleMessages_ = 3;
    bundleBytes_ = frmServer::kBundleBytes;
    Offer(1, 8);
    Receive();
    EXPECT_EQ(Status(), "OK") << Log();
    EXPECT_EQ(TakeBundle(), (std::vector<std::string>{"m1", "m2", "m3"}));
    EXPECT_EQ(OnServer().size(), keep ? 8u : 5u);
    // Cut off in the middle of the next bundle's second message: nothing of that run counts.
    pop_.misdeed = Misdeed::DropBeforeDot;
    pop_.targets = {keep ? 5 : 2};
    Receive();
    EXPECT_EQ(Status(), "Error");
    EXPECT_TRUE(TakeBundle().empty());
    pop_.misdeed = Misdeed::None;
    Receive();
    EXPECT_EQ(TakeBundle(), (std::vector<std::string>{"m4", "m5", "m6"}));
    // By size: past its first message, a bundle holds at most bundleBytes_ octets as LIST
    // counts them; a message larger than that comes alone.
    bundleMessages_ = 100;
    Offer(9, 11, 200);
    bundleBytes_ = static_cast<int64_t>(Message("m9", "", 200).size()) + 1000;
    Receive();
    EXPECT_EQ(TakeBundle(), (std::vector<std::string>{"m7", "m8", "m9"}));
    Receive();
    EXPECT_EQ(TakeBundle(), (std::vector<std::string>{"m10"}));
    Receive();
    EXPECT_EQ(TakeBundle(), (std::vector<std::string>{"m11"}));
    Receive();
    EXPECT_EQ(Status(), "OK") << Log();
    EXPECT_TRUE(TakeBundle().empty());
    EXPECT_EQ(OnServer().size(), keep ? 11u : 0u);
    CheckNothingLost();
    for (const std::string& id : offered_) EXPECT_EQ(received_[id], 1) << id;
  }
}

// Every wait ends soon after the abort request (it is looked at every second or so),
// however the server stalls, not at the stalled session's 30-second time-out.
TEST_F(Pop3Rogue, StallingServersAreStoppedByTheAbortRequest) {
  struct Case {
    const char* name;
    Misdeed misdeed;
  } cases[] = {{"held greeting", Misdeed::HoldGreeting},
               {"greeting a byte a second", Misdeed::DripGreeting},
               {"message a byte a second", Misdeed::DripRetr},
               {"endless listing", Misdeed::EndlessListing},
               {"listing 2 bytes a second", Misdeed::DripUidl}};
  WriteAccounts(Box());
  Offer(1, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pop_.misdeed = c.misdeed;
    std::atomic<bool> done{false};
    const int before = pop_.sessions;
    std::thread run([&] {
      Receive();
      done = true;
    });
    // The run is in the stalled session (past the start of the run, which clears an old
    // request), and stays there.
    const auto t0 = std::chrono::steady_clock::now();
    while (pop_.sessions == before && std::chrono::steady_clock::now() - t0 < Generous(10s))
      std::this_thread::sleep_for(10ms);
    EXPECT_GT(pop_.sessions, before);
    std::this_thread::sleep_for(1500ms);
    EXPECT_FALSE(done) << "the stall did not hold the run";
    auto asked = std::chrono::steady_clock::now();
    (void)modTools::WriteCountedText("abort", data() + "Temp/AbortReceive.dat");
    while (!done && std::chrono::steady_clock::now() - asked < 2 * kSoon) std::this_thread::sleep_for(10ms);
    auto took = std::chrono::steady_clock::now() - asked;
    run.join();
    EXPECT_LT(Millis(took), kSoon);
    EXPECT_EQ(Status(), "Error");
    EXPECT_TRUE(TakeBundle().empty());
    EXPECT_EQ(OnServer().size(), 2u);
  }
  CheckNothingLost();
}

TEST_F(Pop3Rogue, ADrippingListingTimesOutOnItsOwn) {
  pop_.misdeed = Misdeed::DripUidl;
  Offer(1, 50);
  MailMan2 m;
  m.PopServerHost = "127.0.0.1";
  m.PopServerPort = pop_.port();
  m.PopLoginName = "me";
  m.PopLoginPassword = kPassword;
  m.SessionTimeout = 1;
  m.ReceiveTimeout = 1;
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(m.FetchListing());
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 30s) << "the listing's deadline holds";
  EXPECT_NE(m.LastErrorReport().find("did not answer in time"), std::string::npos) << m.LastErrorReport();
  EXPECT_EQ(m.LastErrorReport().find(kPassword), std::string::npos);
}

}  // namespace
}  // namespace vt::test
