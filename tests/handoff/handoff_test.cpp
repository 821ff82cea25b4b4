#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "base/atomic_write.h"
#include "base/file_system.h"
#include "pipeline/handoff.h"
#include "platform/mail/mail_bundle.h"
#include "tests/handoff/fixture.h"
#include "tests/support/failing_writes.h"
#include "tests/support/programs.h"
#include "tests/support/time_limits.h"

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

// Ticks that find nothing waiting walk no letter until one changes: a draft sent from its
// window (only its state changes) goes at the next tick all the same.
TEST_F(HandOffTest, ADraftQueuedAfterIdleTicksIsHandedOff) {
  Queue("Letter1.xml", "A1", "draft", 0);
  for (int i = 0; i < 3; ++i) tmrSendTimer();
  EXPECT_TRUE(Outgoing("A1").empty());
  gLetters.Item(gLetters.FindIndex("Letter1.xml"))->LetterStatus = kLetterQueued;
  tmrSendTimer();
  EXPECT_EQ(Outgoing("A1"), std::vector<std::string>{"Letter1.xml"});
  EXPECT_EQ(Status("Letter1.xml"), kLetterHandedOver);
  std::filesystem::remove(OutgoingPath("A1"));
  tmrSendTimer();
  EXPECT_EQ(Status("Letter1.xml"), kLetterSent);
}

// Whether the file at path is still the one `held` (a hard link to it made earlier) names:
// every store is written to a new file renamed into place, so a rewrite shows as another
// inode or another modification time. The link keeps the old inode from being reused.
bool SameFile(const std::string& path, const std::string& held) {
  struct stat a {
  }, b{};
  if (::stat(path.c_str(), &a) != 0 || ::stat(held.c_str(), &b) != 0) return false;
  return a.st_ino == b.st_ino && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}
void Hold(const std::string& path, const std::string& held) {
  std::filesystem::remove(held);
  std::filesystem::create_hard_link(path, held);
}

// The mailbox settings the transfer program reads are written when they changed, never by a
// tick that finds them as they were (a protected password makes other bytes at each write,
// so the bytes alone cannot tell); a file another writer replaced or removed is written again.
TEST_F(HandOffTest, MailboxStoreWrittenOnlyWhenItChanged) {
  gAccounts.Item("A1")->PopPassword = "secret";
  const std::string path = gDataPath + "Accounts.dat", held = gDataPath + "held.dat";
  tmrSendTimer();
  ASSERT_TRUE(Exists("Accounts.dat"));
  Hold(path, held);
  for (int i = 0; i < 3; ++i) tmrSendTimer();
  EXPECT_TRUE(SameFile(path, held)) << "idle ticks leave the store alone";

  // A changed setting: written once, with it.
  gAccounts.Item("A2")->AccountName = "Renamed";
  tmrSendTimer();
  EXPECT_FALSE(SameFile(path, held));
  std::string bytes;
  ASSERT_TRUE(modTools::ReadAllBytes(path, bytes));
  EXPECT_NE(bytes.find("Renamed"), std::string::npos);
  EXPECT_EQ(bytes.find("secret"), std::string::npos) << "the password stays protected";
  Hold(path, held);
  tmrSendTimer();
  EXPECT_TRUE(SameFile(path, held));

  // Another writer's file in its place, or none: written again.
  ASSERT_TRUE(modTools::AtomicWriteFile(path, "other"));
  Hold(path, held);
  tmrSendTimer();
  EXPECT_FALSE(SameFile(path, held));
  ASSERT_TRUE(modTools::ReadAllBytes(path, bytes));
  EXPECT_NE(bytes.find("Renamed"), std::string::npos);
  std::filesystem::remove(path);
  tmrSendTimer();
  EXPECT_TRUE(Exists("Accounts.dat"));

  // A store just read is not written back while nothing changed.
  for (const char* key : {"A1", "A2"}) gAccounts.Remove(key);
  gAccounts.ReadProperties();
  ASSERT_EQ(gAccounts.count(), 2);
  Hold(path, held);
  tmrSendTimer();
  EXPECT_TRUE(SameFile(path, held));
}

// The files in the data folder whose names a write under way uses.
int Leftovers() {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator(gDataPath))
    n += modTools::IsWriteLeftover(e.path().filename().string()) ? 1 : 0;
  return n;
}

// A letter of a large file is read and its outgoing file written on a thread of its own:
// the tick that starts it returns at once, and a later tick puts the file in place. What
// happens to the letter meanwhile decides what is handed off.
TEST_F(HandOffTest, ALargeLetterIsHandedOffOnAThreadOfItsOwn) {
  struct Case {
    const char* meanwhile;
    std::function<void()> act;
    const char* handedOff;  // subject in the outgoing file; nullptr: none
    bool ticks = true;      // the timer goes on (not after the exit)
  };
  const Case cases[] = {
      {"nothing", [] {}, "large"},
      {"written again",
       [] {
         auto l = gLetters.Item(gLetters.FindIndex("Letter1.xml"));
         l->LetterSubject = "large, corrected";
         ASSERT_TRUE(l->SaveFileXML());
       },
       "large, corrected"},
      {"made a draft", [] { gLetters.Item(gLetters.FindIndex("Letter1.xml"))->LetterStatus = kLetterDraft; }, nullptr},
      {"deleted", [] { gLetters.Remove("Letter1.xml", 0); }, nullptr},
      {"stopped by the exit", [] { HandOffStop(); }, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meanwhile);
    auto l = Queue("Letter1.xml", "A1", "large");
    auto file = std::make_shared<clsFile>();
    file->filePath = gDataPath + "Attachments/big.bin";
    std::ofstream(file->filePath, std::ios::binary) << std::string(3u << 20, 'b');
    l->LetterAttachments.Add(file);
    ASSERT_TRUE(l->SaveFileXML());
    ASSERT_GE(std::filesystem::file_size(gDataPath + "Letter1.xml"), static_cast<uintmax_t>(gHandOffAwayFrom));

    tmrSendTimer();
    EXPECT_EQ(Status("Letter1.xml"), kLetterQueued) << "the tick does not wait for the read";
    EXPECT_TRUE(HandOffAtWork());
    EXPECT_FALSE(Exists("outgoingA1.xml"));
    c.act();
    // Ticks until no hand-off is at work and the folder holds no write under way.
    (void)WaitFor([&] { return !HandOffAtWork() && Leftovers() == 0; }, kHangLimit,
                  [&] {
                    if (c.ticks) tmrSendTimer();
                  });
    EXPECT_FALSE(HandOffAtWork());
    EXPECT_EQ(Leftovers(), 0) << "nothing of a write is left";
    MailBundle b;
    if (c.handedOff) {
      ASSERT_EQ(b.LoadXmlFile(OutgoingPath("A1")), 1);
      ASSERT_EQ(b.ItemCount(), 1);
      EXPECT_EQ(b.MessageAt(0).SubjectText(), c.handedOff);
      EXPECT_EQ(b.MessageAt(0).AttachmentCount(), 1);
      EXPECT_EQ(Status("Letter1.xml"), kLetterHandedOver);
    } else {
      EXPECT_FALSE(Exists("outgoingA1.xml"));
    }
    std::filesystem::remove(OutgoingPath("A1"));
    if (gLetters.FindIndex("Letter1.xml") >= 1) gLetters.Remove("Letter1.xml", 0);
    HandOffStop();
  }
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
  {
    // A disk that takes nothing: the letter stays queued, turn after turn.
    FailingWrites full(0);
    tmrSendTimer();
    EXPECT_EQ(Status("Letter1.xml"), -1);
    tmrSendTimer();
    EXPECT_EQ(Status("Letter1.xml"), -1);
  }
  // A dangling link in the file's place holds the name for nobody: it goes aside, and the
  // letter is handed over.
  std::filesystem::create_symlink(gDataPath + "nowhere/x", OutgoingPath("A1"));
  tmrSendTimer();
  EXPECT_EQ(Status("Letter1.xml"), 1);
  EXPECT_FALSE(std::filesystem::is_symlink(OutgoingPath("A1")));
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
