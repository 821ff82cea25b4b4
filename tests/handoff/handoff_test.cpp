#include <filesystem>

#include "pipeline/handoff.h"
#include "platform/mail/mail_bundle.h"
#include "tests/handoff/fixture.h"

namespace vt::test {
namespace {

using HandOffTest = PipelineTest;

// The keys ("CKX-MyKey") of the messages in a mailbox's outgoing file.
std::vector<std::string> Outgoing(const std::string& account) {
  MailBundle b;
  std::vector<std::string> keys;
  if (b.LoadXmlFile(OutgoingPath(account)) != 1) return keys;
  for (int32_t i = 0; i < b.ItemCount(); i++) keys.push_back(b.MessageAt(i).HeaderValue("CKX-MyKey"));
  return keys;
}

int16_t Status(const std::string& file) { return gLetters.Item(gLetters.FindIndex(file))->LetterStatus; }

TEST_F(HandOffTest, OneLetterPerMailboxThenTheNextOnceTheFileIsTaken) {
  Queue("Letter1.xml", "A1", "first");
  Queue("Letter2.xml", "A1", "second");
  Queue("Letter3.xml", "A2", "other mailbox");
  Queue("Letter4.xml", "A1", "draft", 0);

  tmrSendTimer();
  EXPECT_TRUE(Exists("Accounts.dat"));
  EXPECT_EQ(Outgoing("A1"), std::vector<std::string>{"Letter1.xml"});
  EXPECT_EQ(Outgoing("A2"), std::vector<std::string>{"Letter3.xml"});
  EXPECT_EQ(Status("Letter1.xml"), 1);
  EXPECT_EQ(Status("Letter2.xml"), -1);

  // While the file is there nothing changes, however many ticks pass.
  tmrSendTimer();
  tmrSendTimer();
  EXPECT_EQ(Status("Letter1.xml"), 1);
  EXPECT_EQ(Outgoing("A1"), std::vector<std::string>{"Letter1.xml"});

  // The transfer program took it: sent, and the next one goes in the same tick.
  std::filesystem::remove(OutgoingPath("A1"));
  tmrSendTimer();
  EXPECT_EQ(Status("Letter1.xml"), 2);
  EXPECT_EQ(Status("Letter2.xml"), 1);
  EXPECT_EQ(Outgoing("A1"), std::vector<std::string>{"Letter2.xml"});
  EXPECT_EQ(Status("Letter3.xml"), 1);
  EXPECT_EQ(Status("Letter4.xml"), 0);
  EXPECT_TRUE(Exists("Letter1.xml"));
}

TEST_F(HandOffTest, NothingWhileNotReady) {
  Queue("Letter1.xml", "A1", "first");
  gReady = 0;
  tmrSendTimer();
  EXPECT_FALSE(Exists("Accounts.dat"));
  EXPECT_FALSE(Exists("outgoingA1.xml"));
  EXPECT_EQ(Status("Letter1.xml"), -1);
  EXPECT_TRUE(tmrSend().enabled);
}

TEST_F(HandOffTest, FailedWriteLeavesTheLetterQueued) {
  Queue("Letter1.xml", "A1", "first");
  // A dangling link in the file's place: absent to the reader, yet the write cannot land.
  std::filesystem::create_symlink(gDataPath + "nowhere/x", OutgoingPath("A1"));
  tmrSendTimer();
  EXPECT_EQ(Status("Letter1.xml"), -1);
  tmrSendTimer();
  EXPECT_EQ(Status("Letter1.xml"), -1);
  std::filesystem::remove(OutgoingPath("A1"));
  tmrSendTimer();
  EXPECT_EQ(Status("Letter1.xml"), 1);
}

TEST_F(HandOffTest, UnreadableLetterDoesNotHoldUpTheQueueAndUnknownMailboxWaits) {
  Queue("Letter1.xml", "A1", "broken");
  Queue("Letter2.xml", "A1", "fine");
  Queue("Letter3.xml", "Gone", "no mailbox");
  std::filesystem::remove(gDataPath + "Letter1.xml");
  tmrSendTimer();
  EXPECT_EQ(Status("Letter1.xml"), -1);
  EXPECT_EQ(Outgoing("A1"), std::vector<std::string>{"Letter2.xml"});
  EXPECT_EQ(Status("Letter3.xml"), -1);
  EXPECT_FALSE(Exists("outgoingGone.xml"));
}

TEST_F(HandOffTest, SystemLettersLeaveTheStoreUserLettersBecomeSent) {
  struct Case {
    const char* subject;
    bool automatic;  // the message carries Auto-Submitted (the program's own receipts)
    bool leaves;
  } cases[] = {
      {"#Veltrane Chat#", false, true},
      {"#Veltrane Message#", false, true},
      {"#Veltrane Alert#", false, true},
      {"#Veltrane Status Request#", false, true},
      {"#Veltrane Status Response#", false, true},
      {"#veltrane chat#", false, false},
      {"#Veltrane Chat# and more", false, false},
      {"READ: Meeting", true, true},
      {"deleted: Meeting", true, true},
      {"Read: the book I wrote", false, false},  // written by the user: kept
      {"Re: Read: x", true, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string file = "Letter" + std::to_string(++n) + ".xml";
    auto l = Queue(file, "A1", c.subject, 1);
    if (c.automatic) {
      MailMessage m;
      ASSERT_EQ(m.ReadXmlFile(gDataPath + file), 1);
      m.SetHeaderField("Auto-Submitted", "auto-replied");
      ASSERT_EQ(m.WriteXmlFile(gDataPath + file), 1);
    }
  }
  // All found taken in one tick (as after the ready flag held the step back).
  tmrSendTimer();
  n = 0;
  for (const Case& c : cases) {
    std::string file = "Letter" + std::to_string(++n) + ".xml";
    SCOPED_TRACE(c.subject);
    int32_t i = gLetters.FindIndex(file);
    if (c.leaves) {
      EXPECT_EQ(i, -1);
      EXPECT_FALSE(Exists(file));
    } else {
      ASSERT_NE(i, -1);
      EXPECT_EQ(Status(file), 2);
      EXPECT_TRUE(Exists(file));
    }
  }
}

}  // namespace
}  // namespace vt::test
