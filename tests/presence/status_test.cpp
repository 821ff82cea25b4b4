// Status requests and answers between installations: who is asked when, what the answer
// says, how an answer changes the contact, and when a contact goes offline and back.
#include "base/dates.h"
#include "records/mail.h"
#include "tests/presence/fixture.h"
#include "tests/support/local_zone.h"

namespace vt::test {
namespace {

const OleDate kNoon = MakeDate(2026, 12, 14, 12, 0, 0);

class StatusTest : public PresenceTest {
 protected:
  void SetUp() override {
    PresenceTest::SetUp();
    SetFixedNow(kNoon);
    bob_->ContactPingLastDate = kNoon;
    bob_->ContactPingWarning = 1;
  }
  static void At(int minutes) { SetFixedNow(AddSeconds(kNoon, minutes * 60)); }
  // An answer from Bob that left his side at noon + sentMinute.
  MailMessage Answer(const std::string& body, int sentMinute, const std::string& mailer = "Veltrane 1.0.0") {
    char when[64];
    std::snprintf(when, sizeof when, "Mon, 14 Dec 2026 12:%02d:00 +0000", sentMinute);
    return Msg("Bob <bob@b.test>", Response(), body, std::string("Received: from b.test by a.test; ") + when + "\r\n",
               mailer);
  }
  // The answers' times read in UTC, as the fixed clock does.
  LocalZone zone_{"UTC0"};

  std::vector<std::string> Notices() const {
    std::vector<std::string> subjects;
    for (int32_t i = 1; i <= gMails.count(); ++i)
      subjects.push_back(gMails.Item(i)->MailFromName + "|" + gMails.Item(i)->MailSubject);
    return subjects;
  }
};

TEST_F(StatusTest, DueContactIsAskedOnceThenGoesOfflineWithNoticesAndStaysUnasked) {
  // Two mailboxes: the pass runs twice per tick, one request goes out.
  frmMain().StatusPingContacts();
  frmMain().StatusPingContacts();
  auto requests = Letters(Request());
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]->LetterTo, "bob@b.test");
  EXPECT_EQ(requests[0]->LetterAccount, "A1");
  EXPECT_EQ(requests[0]->LetterStatus, kLetterQueued);
  EXPECT_EQ(requests[0]->LetterBodyText, "");
  EXPECT_TRUE(std::filesystem::exists(gDataPath + requests[0]->LetterFile));
  EXPECT_EQ(bob_->ContactPingLastStatus, 1);

  // The hand-off took it; one minute short of the interval nothing happens.
  gLetters.Remove(requests[0]->LetterFile, 0);
  At(14);
  StatusPingContacts(vt::frmMain());
  EXPECT_EQ(bob_->ContactPingLastStatus, 1);
  EXPECT_TRUE(notices_.empty());

  // The interval passed without an answer: offline, one notice mail and one popup.
  At(15);
  StatusPingContacts(vt::frmMain());
  StatusPingContacts(vt::frmMain());
  EXPECT_EQ(bob_->ContactPingLastStatus, 2);
  EXPECT_EQ(bob_->ContactPingUserStatus, "");
  EXPECT_EQ(Notices(), (std::vector<std::string>{"Veltrane-Status|Bob is offline"}));
  ASSERT_EQ(notices_.size(), 1u);
  EXPECT_EQ(notices_[0],
            "Contact Status|Bob went offline at " + modApplication::ClockTime(AddSeconds(kNoon, 900)) + "|0");
  EXPECT_TRUE(Letters(Request()).empty()) << "an offline contact is not asked again";
  At(60);
  StatusPingContacts(vt::frmMain());
  EXPECT_EQ(notices_.size(), 1u);
  EXPECT_TRUE(Letters(Request()).empty());
}

TEST_F(StatusTest, WaitingRequestHoldsTheContactAndIntervalsAreClamped) {
  StatusPingContacts(vt::frmMain());
  ASSERT_EQ(Letters(Request()).size(), 1u);
  bob_->ContactPingLastStatus = 0;  // answered meanwhile; the request is still queued
  At(30);
  StatusPingContacts(vt::frmMain());
  EXPECT_EQ(Letters(Request()).size(), 1u);
  EXPECT_EQ(bob_->ContactPingLastStatus, 0) << "a queued request stops new ones and never means offline";

  for (auto [stored, used] : {std::pair{0, 1}, std::pair{90, 60}, std::pair{-5, 1}}) {
    bob_->ContactPingInterval = static_cast<int16_t>(stored);
    StatusPingContacts(vt::frmMain());
    EXPECT_EQ(bob_->ContactPingInterval, used) << stored;
  }
  // Without status checks a contact is never asked.
  gLetters.Clear();
  bob_->ContactPingOption = 0;
  bob_->ContactPingLastStatus = -1;
  StatusPingContacts(vt::frmMain());
  EXPECT_TRUE(Letters(Request()).empty());
}

TEST_F(StatusTest, RequestsFromContactsAreAnsweredAndTheNewerAnswerReplacesTheWaitingOne) {
  bool available = true;
  logicHooks().presence.available = [&] { return available; };
  StatusSendResponse("A1", "stranger@x.test");
  StatusSendResponse("A2", "bob@b.test");  // Bob is no contact of A2
  EXPECT_TRUE(Letters(Response()).empty());

  StatusSendResponse("A1", "bob@b.test");
  auto first = Letters(Response());
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0]->LetterBodyText, "Status: Available\r\n\r\nIP Address: <Blocked>");
  EXPECT_EQ(first[0]->LetterEncrypted, 0);
  available = false;
  StatusSendResponse("A1", "bob@b.test");
  auto second = Letters(Response());
  ASSERT_EQ(second.size(), 1u);
  EXPECT_NE(second[0]->LetterFile, first[0]->LetterFile);
  EXPECT_FALSE(std::filesystem::exists(gDataPath + first[0]->LetterFile));
  EXPECT_EQ(second[0]->LetterBodyText, "Status: Unavailable\r\n\r\nIP Address: <Blocked>");
}

TEST_F(StatusTest, AnAnswerWithinTheIntervalIsAppliedWithItsAddress) {
  struct Case {
    const char* body;
    const char* status;
    const char* address;
  } cases[] = {
      {"Status: Available\r\n\r\nIP Address: <203.0.113.7>", "Available", "203.0.113.7"},
      {"status: available\r\n\r\nip address: <Blocked>", "Available", "Blocked"},
      {"Status: Unavailable\r\n\r\nIP Address: <>", "Unavailable", ""},
      {"Status: Unavailable", "Unavailable", ""},
      {"", "Unavailable", ""},
      {"Status: Available\r\nIP Address: <no end", "Available", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    bob_->ContactPingLastStatus = 1;
    bob_->ContactPingUserStatus = "";
    bob_->SetContactIPAddress("old");
    At(10);
    StatusReceiveResponse(vt::frmMain(), Answer(c.body, 5), "A1");
    EXPECT_EQ(bob_->ContactPingLastStatus, 0);
    EXPECT_EQ(bob_->ContactPingWasVerified, 1);
    EXPECT_EQ(bob_->ContactPingUserStatus, c.status);
    EXPECT_EQ(bob_->ContactIPAddress(), c.address);
  }
  // An address line longer than any address is not kept.
  StatusReceiveResponse(vt::frmMain(),
                        Answer("Status: Available\r\n\r\nIP Address: <" + std::string(5000, '9') + ">", 9), "A1");
  EXPECT_EQ(bob_->ContactIPAddress(), "");
}

TEST_F(StatusTest, OldAnswersCountOnlyForOfflineContactsWhichComeBackWithNotices) {
  bob_->ContactPingLastStatus = 1;
  At(40);  // sent at 12:05, read at 12:40: older than the 15-minute interval
  StatusReceiveResponse(vt::frmMain(), Answer("Status: Available", 5), "A1");
  EXPECT_EQ(bob_->ContactPingLastStatus, 1);
  EXPECT_EQ(bob_->ContactPingUserStatus, "");
  At(20);  // exactly the interval old: still applied
  StatusReceiveResponse(vt::frmMain(), Answer("Status: Available", 5), "A1");
  EXPECT_EQ(bob_->ContactPingLastStatus, 0);
  EXPECT_TRUE(notices_.empty());

  bob_->ContactPingLastStatus = 2;
  At(59);
  StatusReceiveResponse(vt::frmMain(), Answer("Status: Available", 1), "A1");
  EXPECT_EQ(bob_->ContactPingLastStatus, 0);
  EXPECT_EQ(Notices(), (std::vector<std::string>{"Veltrane-Status|Bob is online."}));
  ASSERT_EQ(notices_.size(), 1u);
  EXPECT_EQ(notices_[0],
            "Contact Online|Bob went online at " + modApplication::ClockTime(AddSeconds(kNoon, 59 * 60)) + "|1");
}

TEST_F(StatusTest, AnswersFromStrangersOrForgedWithoutTheProgramsHeadersChangeNothing) {
  bob_->ContactPingLastStatus = 1;
  At(1);
  StatusReceiveResponse(vt::frmMain(), Answer("Status: Available", 0, ""),
                        "A1");  // Bob's address, not from the program
  EXPECT_EQ(bob_->ContactPingLastStatus, 1);
  StatusReceiveResponse(vt::frmMain(), Msg("eve@x.test", Response(), "Status: Available"), "A1");
  StatusReceiveResponse(vt::frmMain(), Answer("Status: Available", 0), "A2");  // Bob is no contact of A2
  EXPECT_EQ(bob_->ContactPingLastStatus, 1);
  EXPECT_EQ(bob_->ContactPingWasVerified, 0);
}

TEST_F(StatusTest, VerifyStatusAsksAgainAtTheNextPass) {
  bob_->ContactPingLastStatus = 2;
  bob_->ContactPingWasVerified = 1;
  bob_->ContactPingUserStatus = "Available";
  ContactVerify("C1");
  EXPECT_EQ(bob_->ContactPingLastStatus, -1);
  EXPECT_EQ(bob_->ContactPingWasVerified, 0);
  EXPECT_EQ(bob_->ContactPingUserStatus, "");
  StatusPingContacts(vt::frmMain());
  EXPECT_EQ(Letters(Request()).size(), 1u);
  // Without status checks, Verify leaves the contact alone.
  bob_->ContactPingOption = 0;
  bob_->ContactPingLastStatus = 0;
  ContactVerify("C1");
  EXPECT_EQ(bob_->ContactPingLastStatus, 0);
  ContactVerify("no such key");
}

}  // namespace
}  // namespace vt::test
