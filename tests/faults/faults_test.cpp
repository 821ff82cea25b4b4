// Faults on the road: the errors are reported where the programs report them, and no mail
// is lost.
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "base/counted_text.h"
#include "base/file_system.h"
#include "pipeline/handoff.h"
#include "pipeline/status.h"
#include "records/letter.h"
#include "tests/hostile/road.h"
#include "tests/support/cutting_relay.h"

namespace vt::test {
namespace {

class FaultTest : public RoadTest {
 protected:
  // A letter as the letter window leaves it: its message file and a queued record.
  std::shared_ptr<clsLetter> QueueLetter(const std::string& key, const std::string& subject) {
    auto l = std::make_shared<clsLetter>();
    l->LetterFile = "Letter" + key + ".xml";
    l->LetterAccount = kBox;
    l->LetterFolder = kBox;
    l->LetterSubject = subject;
    l->LetterTo = "bob@" + servers_.domain;
    l->LetterBodyText = "Text of " + subject + "\r\n";
    l->LetterStatus = kLetterQueued;
    EXPECT_TRUE(l->SaveFileXML());
    EXPECT_TRUE(gLetters.Add(l));
    return l;
  }
  // The hand-off, the transfer program's send turn and the intake of its result.
  void SendTurn() {
    tmrSendTimer();
    ASSERT_TRUE(fs::exists(gDataPath + "outgoing" + kBox + ".xml")) << "nothing handed off";
    frmServer form;
    form.Load();
    form.LoadAccounts();
    form.SendAccount(form.gServerAccounts.FindIndex(kBox));
    ASSERT_TRUE(fs::exists(gDataPath + "sendresults" + kBox + ".xml")) << "no send result";
    tmrDistributeMail_Timer(vt::frmMain());
    tmrSendTimer();
  }
};

TEST_F(FaultTest, SmtpServerRefusingAfterData) {
  servers_.Clear("bob");
  auto refused = QueueLetter("11111111111111x", "please refuse after data");
  SendTurn();
  EXPECT_EQ(modTools::ReadCountedText(gDataPath + "Temp/StatusSend" + kBox + ".dat"), "Error");
  EXPECT_EQ(refused->LetterResult, -1) << "a refused letter is never shown as sent";
  EXPECT_NE(refused->LetterLog.find("5.7.1"), std::string::npos) << refused->LetterLog;
  EXPECT_TRUE(fs::exists(gDataPath + refused->LetterFile)) << "the letter is kept";
  // The same server takes the next letter.
  auto sent = QueueLetter("22222222222222x", "an ordinary letter");
  SendTurn();
  EXPECT_EQ(sent->LetterResult, 1) << sent->LetterLog;
  EXPECT_TRUE(servers_.WaitCount("bob", 1));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(servers_.Count("bob"), 1) << "the refused letter was delivered";
}

TEST_F(FaultTest, Pop3ServerStoppedInTheMiddleOfADownload) {
  // Six long messages; the POP3 server is reached through a relay that drops the
  // connection halfway through the third message's bytes and refuses every later one, as a
  // server stopped at that moment would. The point of the cut is counted in bytes, so the
  // test proves the same thing on a fast machine and on a slow, loaded one.
  std::string pad;
  for (int i = 0; i < 30000; ++i) pad += "Padding line " + std::to_string(i) + " of a long message.\r\n";
  std::size_t messageBytes = 0;
  for (int i = 0; i < 6; ++i) {
    const std::string raw = "From: s@x.test\r\nTo: alice@" + servers_.domain + "\r\nSubject: stop " +
                            std::to_string(i) + "\r\nMessage-ID: <stop-" + std::to_string(i) + "@x.test>\r\n\r\n" + pad;
    messageBytes = raw.size();
    servers_.Put("alice", raw);
  }
  CuttingRelay relay(servers_.pop3, messageBytes * 5 / 2);
  ASSERT_NE(relay.port(), 0);
  gAccounts.Item(1)->PopPort = relay.port();
  ASSERT_TRUE(gAccounts.WriteProperties());

  Receive();
  ASSERT_TRUE(relay.Cut()) << "the download ended before the cut: status " << Status() << ", log " << Log();
  EXPECT_EQ(Status(), "Error");
  EXPECT_NE(Log(), "");
  EXPECT_FALSE(fs::exists(gDataPath + "incoming" + kBox + ".xml"));
  EXPECT_EQ(servers_.Count("alice"), 6) << "nothing is deleted on the server";
  // With the server gone the next cycle fails again, and still nothing is lost.
  Receive();
  EXPECT_EQ(Status(), "Error");
  EXPECT_EQ(servers_.Count("alice"), 6);
  EXPECT_FALSE(fs::exists(gDataPath + "incoming" + kBox + ".xml"));
}

// The data folder on a small tmpfs of its own (the tests run as root in CI).
class FullDiskTest : public FaultTest {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "a full disk needs root to mount a small tmpfs";
    const std::string data = home_.path() + "/data";
    fs::create_directories(data);
    if (::mount("tmpfs", data.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=6m,mode=0700") != 0)
      GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(errno);
    mounted_ = data;
    FaultTest::SetUp();
  }
  void TearDown() override {
    FaultTest::TearDown();
    if (!mounted_.empty()) ::umount2(mounted_.c_str(), MNT_DETACH);
  }
  // Fills the disk up to `leave` bytes with a file of its own.
  void Fill(std::size_t leave) {
    const std::string path = mounted_ + "/filler";
    {
      std::ofstream out(path, std::ios::binary);
      std::string block(64 * 1024, 'f');
      while (out.write(block.data(), static_cast<std::streamsize>(block.size()))) {
      }
    }
    std::error_code ec;
    auto size = fs::file_size(path, ec);
    fs::resize_file(path, size > leave ? size - leave : 0, ec);
  }
  void Free() { fs::remove(mounted_ + "/filler"); }
  // Files the programs left that are none of theirs (half-written temporary files).
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> out;
    for (const std::string& f : FilesBelow(mounted_)) {
      const std::string name = fs::path(f).filename().string();
      if (name.size() > 5 && name.substr(name.size() - 5) == ".part") out.push_back(f);
    }
    return out;
  }
  std::string mounted_;
};

TEST_F(FullDiskTest, SaveOnAFullDiskKeepsTheLastCompleteStores) {
  // The store as the last save left it: 200 mails.
  auto add = [](int from, int to) {
    for (int i = from; i < to; ++i) {
      auto m = std::make_shared<clsMail>();
      m->MailFile = "Mail" + std::to_string(10000 + i) + "1000010000x.xml";
      m->MailAccount = kBox;
      m->MailFolder = kBox;
      m->MailSubject = "Mail " + std::to_string(i);
      m->SetMailBody(std::string(1500, 'b'));
      gMails.Add(m);
    }
  };
  add(0, 200);
  SaveDocument(vt::frmMain());
  // Many more, and a save with no room for them.
  add(200, 3000);
  Fill(16 * 1024);
  SaveDocument(vt::frmMain());
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
  Free();
  // The next start reads every store whole, with what the last complete save held.
  ResetGlobals();
  InitDocument(vt::frmMain());
  EXPECT_EQ(gAccounts.ReadOK, 1);
  EXPECT_EQ(gFolders.ReadOK, 1);
  EXPECT_EQ(gContacts.ReadOK, 1);
  EXPECT_EQ(gMails.ReadOK, 1);
  EXPECT_EQ(gMails.count(), 200);
  EXPECT_EQ(gLetters.ReadOK, 1);
  EXPECT_EQ(gNotes.ReadOK, 1);
  EXPECT_EQ(gSpamLogs.ReadOK, 1);
  EXPECT_EQ(gAccounts.count(), 1);
  EXPECT_EQ(gContacts.count(), 1);
}

TEST_F(FullDiskTest, ReceiveOnAFullDiskLosesNothing) {
  gSecurityLevel = 1;
  std::string pad;
  for (int i = 0; i < 4000; ++i) pad += "Padding line " + std::to_string(i) + " of a long message.\r\n";
  for (int i = 0; i < 5; ++i)
    servers_.Put("alice", "From: s@x.test\r\nTo: alice@" + servers_.domain + "\r\nSubject: full " + std::to_string(i) +
                              "\r\nMessage-ID: <full-" + std::to_string(i) + "@x.test>\r\n\r\n" + pad);
  const std::string ids = modTools::ReadFile(gDataPath + "messageids.txt");
  // The transfer program cannot write the bundle: an error, and everything stays on the server.
  Fill(32 * 1024);
  Receive();
  EXPECT_EQ(Status(), "Error");
  EXPECT_NE(Log(), "");
  EXPECT_FALSE(fs::exists(gDataPath + "incoming" + kBox + ".xml"));
  EXPECT_EQ(servers_.Count("alice"), 5);
  EXPECT_EQ(modTools::ReadFile(gDataPath + "messageids.txt"), ids);
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
  // With room again it receives them.
  Free();
  Receive();
  ASSERT_EQ(Status(), "OK") << Log();
  EXPECT_EQ(servers_.Count("alice"), 0);
  // The client cannot store them: the bundle waits, and the mailbox shows an error.
  Fill(32 * 1024);
  tmrDistributeMail_Timer(vt::frmMain());
  tmrDistributeMail_Timer(vt::frmMain());
  EXPECT_TRUE(IntakeWaitsForRoom());
  UpdateMailboxStatus(vt::frmMain().folderTree);
  EXPECT_EQ(gAccounts.Item(1)->AccountReceiveMsg, "Error");
  Free();
  // With room again every message reaches the store once.
  tmrDistributeMail_Timer(vt::frmMain());
  tmrDistributeMail_Timer(vt::frmMain());
  std::map<std::string, int> seen;
  for (int32_t i = 1; i <= gMails.count(); ++i) {
    ++seen[gMails.Item(i)->MailSubject];
    EXPECT_TRUE(fs::exists(gDataPath + gMails.Item(i)->MailFile));
  }
  for (int i = 0; i < 5; ++i) EXPECT_EQ(seen["full " + std::to_string(i)], 1) << i;
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
  EXPECT_FALSE(IntakeWaitsForRoom());
}

}  // namespace
}  // namespace vt::test
