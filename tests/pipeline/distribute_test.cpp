// Bundles dropped into the data folder, the intake tick run, the store read back.
#include <filesystem>
#include <fstream>

#include <sys/resource.h>
#include <unistd.h>

#include <condition_variable>
#include <csignal>
#include <limits>
#include <mutex>

#include "base/atomic_write.h"
#include "base/dates.h"
#include "base/file_system.h"
#include "base/text.h"
#include "base/version.h"
#include "core/document.h"
#include "core/startup.h"

#include "platform/zip/zip_archive.h"
#include "tests/pipeline/fixture.h"
#include "tests/support/local_zone.h"
#include "tests/support/time_limits.h"

namespace vt::test {
namespace {

MailMessage WithAttachment(MailMessage m, const std::string& name, std::string data) {
  m.AddAttachment(name, std::move(data), "application/octet-stream");
  return m;
}

// While it lives, the window's presence receivers record each call as
// "Name|mailbox|detail", and count the alert windows opened.
struct PresenceRecorder {
  std::vector<std::string> calls;
  int alertWindowsOpened = 0;
  PresenceRecorder() {
    auto& p = frmMain().presence;
    p.StatusPingContacts = [this] { calls.push_back("StatusPingContacts||"); };
    p.StatusSendResponse = [this](const std::string& a, const std::string& address) {
      calls.push_back("StatusSendResponse|" + a + "|" + address);
    };
    p.StatusReceiveResponse = [this](const MailMessage& m, const std::string& a) {
      calls.push_back("StatusReceiveResponse|" + a + "|" + m.FromEmailAddress());
    };
    p.ChatReceive = [this](const MailMessage& m, const std::string& a) {
      calls.push_back("ChatReceive|" + a + "|" + m.FromEmailAddress());
    };
    p.MessageReceive = [this](const std::string& subject, const MailMessage& m, const std::string& a) {
      calls.push_back("MessageReceive|" + a + "|" + m.FromEmailAddress() + "|" + subject);
    };
    p.AlertOpen = [this] { ++alertWindowsOpened; };
  }
  ~PresenceRecorder() { frmMain().presence = MainWindow::PresenceReceivers{}; }
  PresenceRecorder(const PresenceRecorder&) = delete;
  PresenceRecorder& operator=(const PresenceRecorder&) = delete;
};

std::string Zip(const std::string& name, const std::string& data) {
  std::string out;
  EXPECT_TRUE(WriteZip({ZipEntry{name, data}}, out));
  return out;
}

struct LevelCase {
  int level;
  // For each message: "" when kept, else the stored quarantine reason.
  std::string plainFromContact, keywordStranger, exeFromContact, cleanStranger, blacklisted;
};

TEST_F(IntakeTest, EachSecurityLevelKeepsOrQuarantinesAsItShould) {
  const LevelCase cases[] = {
      {1, "", "", "", "", ""},
      {2, "", "", "Banned attachments (possible virus)", "", ""},
      {3, "", "Spam keywords in text (casino)", "Banned attachments (possible virus)", "",
       "Blacklisted from: Spammer <spam@evil.test>"},
      {4, "", "Unknown contact (casino)", "Banned attachments (possible virus)", "Unknown contact", "Unknown contact"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level));
    gMails.Clear();
    gSpamLogs.Clear();
    for (auto& e : std::filesystem::directory_iterator(gDataPath))
      if (e.is_regular_file()) std::filesystem::remove(e.path());
    gSecurityLevel = static_cast<int16_t>(c.level);
    Drop("incomingA1.xml",
         {Msg("Bob <bob@b.test>", "plain", "hello there"), Msg("Stranger <s@x.test>", "offer", "win at the casino now"),
          WithAttachment(Msg("Bob <bob@b.test>", "tool", "see attached"), "setup.exe", "MZ"),
          Msg("Stranger <s@x.test>", "hi", "hello"), Msg("Spammer <spam@evil.test>", "news", "nothing special")});
    tmrDistributeMail_Timer(vt::frmMain());
    EXPECT_FALSE(std::filesystem::exists(gDataPath + "incomingA1.xml"));

    const std::pair<std::string, std::string> expect[] = {{"plain", c.plainFromContact},
                                                          {"offer", c.keywordStranger},
                                                          {"tool", c.exeFromContact},
                                                          {"hi", c.cleanStranger},
                                                          {"news", c.blacklisted}};
    int kept = 0;
    std::vector<std::string> reasons;
    for (const auto& [subject, reason] : expect) {
      auto mail = MailBySubject(subject);
      if (reason.empty()) {
        ASSERT_TRUE(mail) << subject;
        ++kept;
        EXPECT_TRUE(std::filesystem::exists(gDataPath + mail->MailFile));
        // Contacts' mail goes to the contact's folder, strangers' to the Trash folder.
        EXPECT_EQ(mail->MailFolder, subject == "plain" || subject == "tool" ? "F2" : "J1") << subject;
      } else {
        EXPECT_FALSE(mail) << subject;
        reasons.push_back(reason);
      }
    }
    EXPECT_EQ(CountFiles("Mail"), kept);
    EXPECT_EQ(CountFiles("Spam"), static_cast<int>(reasons.size()));
    EXPECT_EQ(Reasons(), reasons);
    for (int32_t i = 1; i <= gSpamLogs.count(); ++i) {
      auto e = gSpamLogs.Item(i);
      EXPECT_TRUE(std::filesystem::exists(gDataPath + e->SpamXMLFile));
      EXPECT_EQ(e->SpamLevel, e->SpamReason.rfind("Banned", 0) == 0 ? 2 : 1);
      EXPECT_EQ(e->SpamTo, "me@a.test");
    }
  }
}

TEST_F(IntakeTest, SystemMessagesLeaveNoFile) {
  Drop("incomingA1.xml",
       {Msg("bob@b.test", "#Veltrane Chat#", "hi"), Msg("x@y.test", "#Veltrane Chat#", "dropped: no contact"),
        Msg("bob@b.test", "#Veltrane Alert#", "look"), Msg("x@y.test", "#Veltrane Status Request#", ""),
        Msg("bob@b.test", "#Veltrane Status Response#", "status={{Available}}"), Msg("bob@b.test", "#IP Request#", ""),
        Msg("bob@b.test", "#NET FOLDERS#", "")});
  PresenceRecorder presence;
  tmrDistributeMail_Timer(vt::frmMain());
  EXPECT_EQ(CountFiles("Mail"), 0);
  EXPECT_EQ(CountFiles("Spam"), 0);
  EXPECT_EQ(gMails.count(), 0);
  std::vector<std::string> calls;
  for (auto& s : presence.calls)
    if (s.rfind("StatusPing", 0) != 0) calls.push_back(s);
  EXPECT_EQ(calls,
            (std::vector<std::string>{"ChatReceive|A1|bob@b.test", "MessageReceive|A1|bob@b.test|#Veltrane Alert#",
                                      "StatusSendResponse|A1|x@y.test", "StatusReceiveResponse|A1|bob@b.test"}));
}

TEST_F(IntakeTest, SendResultsOnlyFromTheSendResultsFile) {
  auto letter = std::make_shared<clsLetter>();
  letter->LetterFile = "Letter12345123451234x.xml";
  letter->LetterStatus = kLetterHandedOver;
  gLetters.Add(letter);
  const std::string body = "status={{OK}}\r\nkey={{Letter12345123451234x.xml}}\r\nlog={{250 ok}}";
  // A received mail that looks like a send result changes nothing and is kept as mail.
  Drop("incomingA1.xml", {Msg("MAILER-DAEMON <me@a.test>", "#SENT STATUS#", body)});
  tmrDistributeMail_Timer(vt::frmMain());
  EXPECT_EQ(letter->LetterResult, 0);
  Drop("sendresultsA1.xml", {Msg("MAILER-DAEMON <me@a.test>", "#SENT STATUS#", body)});
  tmrDistributeMail_Timer(vt::frmMain());
  EXPECT_EQ(letter->LetterResult, 1);
  EXPECT_EQ(letter->LetterLog, "250 ok");
  EXPECT_FALSE(std::filesystem::exists(gDataPath + "sendresultsA1.xml"));
  // Case counts for the status; an unclosed field changes nothing.
  OutboxApplySendResult(vt::frmMain(), "status={{ok}}\r\nkey={{Letter12345123451234x.xml}}\r\nlog={{x}}");
  EXPECT_EQ(letter->LetterResult, -1);
  OutboxApplySendResult(vt::frmMain(), "status={{OK}}\r\nkey={{Letter12345123451234x.xml");
  EXPECT_EQ(letter->LetterResult, -1);
}

TEST_F(IntakeTest, ReceiptReachesItsLettersRow) {
  auto letter = std::make_shared<clsLetter>();
  letter->LetterFile = "Letter11111111111111x.xml";
  letter->LetterAccount = "A1";
  letter->LetterReceipt = 1;
  for (const char* who : {"bob@b.test", "carol@c.test"}) {
    auto row = std::make_shared<clsReceipt>();
    row->ReceiptEmail = who;
    letter->LetterReceipts.Add(row);
  }
  // The receipts name the id as it went out, with the mailbox's domain.
  ASSERT_TRUE(letter->SaveFileXML());
  MailMessage sent;
  ASSERT_EQ(sent.ReadXmlFile(gDataPath + letter->LetterFile), 1);
  const std::string id = sent.HeaderValue("Message-ID");
  ASSERT_NE(id.find('@'), std::string::npos) << id;
  gLetters.Add(letter);
  Drop("incomingA1.xml", {Msg("Bob <bob@b.test>", "Read: hello", "was read", "In-Reply-To: " + id + "\r\n"),
                          Msg("carol@c.test", "not read: hello", "no", "In-Reply-To: " + id + "\r\n"),
                          Msg("dave@d.test", "Read: hello", "no reply id")});
  tmrDistributeMail_Timer(vt::frmMain());
  EXPECT_EQ(gReceipts.count(), 2);
  ReceiptsMatch();
  EXPECT_EQ(letter->LetterReceipts.Item(1)->ReceiptStatus, 1);
  EXPECT_EQ(letter->LetterReceipts.Item(2)->ReceiptStatus, 0);  // one per tick
  EXPECT_TRUE(tmrReceiptsEnabled);
  // The exit applies the one still waiting before the stores are saved.
  ResetShutdown();
  Shutdown(vt::frmMain());
  EXPECT_EQ(gReceipts.count(), 0);
  gLetters.Clear();
  gLetters.ReadProperties();
  auto saved = gLetters.mItems.Item("Letter11111111111111x.xml");
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->LetterReceipts.count(), 2);
  EXPECT_EQ(saved->LetterReceipts.Item(1)->ReceiptStatus, 1);
  EXPECT_EQ(saved->LetterReceipts.Item(2)->ReceiptStatus, -2);
  ResetShutdown();
}

TEST_F(IntakeTest, ZipWithinZipHoldingAnExeIsCaughtAndTheMailKeepsItsZip) {
  MailMessage m = WithAttachment(Msg("bob@b.test", "z", "zip"), "outer.zip", Zip("inner.zip", Zip("a.exe", "MZ")));
  EXPECT_EQ(SpamVirusCheck(m), 1);
  EXPECT_EQ(m.AttachmentCount(), 1);
  EXPECT_EQ(m.AttachmentNameAt(0), "outer.zip");
  MailMessage safe = WithAttachment(Msg("bob@b.test", "z", "zip"), "outer.zip", Zip("inner.zip", Zip("a.pdf", "%PDF")));
  EXPECT_EQ(SpamVirusCheck(safe), 0);
  for (const char* name : {"a.exe", "A.EXE", "x.c", "x.vb", "README", "launch.desktop", "INSTALL.SH"})
    EXPECT_EQ(SpamVirusCheck(WithAttachment(Msg("b@b", "s", "b"), name, "x")), 1) << name;
  // Types that run a program here count without the banned list, also inside a zip.
  EXPECT_EQ(SpamVirusCheck(WithAttachment(Msg("b@b", "s", "b"), "tools.zip", Zip("run.sh", "#!/bin/sh")), ""), 1);
  EXPECT_EQ(SpamVirusCheck(WithAttachment(Msg("b@b", "s", "b"), "a.pdf", "%PDF"), ""), 0);
  for (const char* name : {"a.pdf", "a.txt"})
    EXPECT_EQ(SpamVirusCheck(WithAttachment(Msg("b@b", "s", "b"), name, "x")), 0) << name;
}

TEST_F(IntakeTest, ZipBombStopsAtTheBudget) {
  // Zips nested deeper than the budget allows.
  std::string z = Zip("a.pdf", "%PDF");
  for (int i = 0; i < 25; ++i) z = Zip("z" + std::to_string(i) + ".zip", z);
  MailMessage deep = WithAttachment(Msg("bob@b.test", "deep", "zip"), "bomb.zip", z);
  EXPECT_EQ(SpamVirusCheck(deep), 1);
  // One archive of too many entries.
  std::vector<ZipEntry> many;
  for (int i = 0; i < 2500; ++i) many.push_back(ZipEntry{"f" + std::to_string(i) + ".txt", "x"});
  std::string wide;
  ASSERT_TRUE(WriteZip(many, wide));
  EXPECT_EQ(SpamVirusCheck(WithAttachment(Msg("bob@b.test", "wide", "zip"), "wide.zip", wide)), 1);
  // Through the intake at level 2 it is quarantined as a banned attachment.
  gSecurityLevel = 2;
  Drop("incomingA1.xml", {deep});
  tmrDistributeMail_Timer(vt::frmMain());
  EXPECT_EQ(Reasons(), std::vector<std::string>{"Banned attachments (possible virus)"});
}

TEST_F(IntakeTest, InterruptedBundleNeverDistributesAMessageTwice) {
  std::vector<MailMessage> msgs;
  for (int i = 0; i < 5; ++i) msgs.push_back(Msg("bob@b.test", "m" + std::to_string(i), "body"));
  Drop("incomingA1.xml", msgs);
  gIntakeStopAfter = 3;  // the client ends after the third message
  tmrDistributeMail_Timer(vt::frmMain());
  EXPECT_EQ(gMails.count(), 3);
  EXPECT_FALSE(std::filesystem::exists(gDataPath + "incomingA1.xml"));  // taken aside
  // The third message was stored but its line in the log was lost with the crash.
  std::string log = gDataPath + "incomingA1.xml.intake.done";
  std::ofstream(log, std::ios::trunc) << "0\n1\n";
  // The transfer program meanwhile writes the next bundle.
  Drop("incomingA1.xml", {Msg("bob@b.test", "next", "body")});
  gIntakeStopAfter = -1;
  tmrDistributeMail_Timer(vt::frmMain());
  EXPECT_EQ(gMails.count(), 6);
  EXPECT_EQ(CountFiles("Mail"), 6);
  for (const char* s : {"m0", "m1", "m2", "m3", "m4", "next"}) EXPECT_TRUE(MailBySubject(s)) << s;
  EXPECT_FALSE(std::filesystem::exists(gDataPath + "incomingA1.xml.intake"));
  EXPECT_FALSE(std::filesystem::exists(log));
}

// A new run of the client after a crash: the collections as the stores were last saved.
void RestartFromSavedStores() {
  gMails.Clear();
  gMails.ReadProperties();
  gSpamLogs.Clear();
  gSpamLogs.ReadProperties();
  IntakeNewRun();
}

std::vector<std::string> KeptBundles() {
  std::vector<std::string> out;
  for (auto& e : std::filesystem::directory_iterator(gDataPath))
    if (e.path().filename().string().find(".kept-") != std::string::npos) out.push_back(e.path().string());
  return out;
}

TEST_F(IntakeTest, ACrashBeforeTheStoresAreSavedLosesNoMessageAndDoublesNone) {
  std::vector<MailMessage> msgs;
  for (int i = 0; i < 4; ++i) msgs.push_back(Msg("bob@b.test", "c" + std::to_string(i), "body"));
  // One without a Message-ID, one for the quarantine.
  msgs.push_back(*MailMessage::FromMime("From: bob@b.test\r\nSubject: no id\r\n\r\nbody\r\n"));
  msgs.push_back(Msg("stranger@x.test", "win", "the casino"));
  Drop("incomingA1.xml", msgs);
  gIntakeStopAfter = 3;  // the client dies in the middle of the bundle
  tmrDistributeMail_Timer(vt::frmMain());
  ASSERT_EQ(gMails.count(), 3);
  RestartFromSavedStores();  // nothing was saved: the three records are gone
  gIntakeStopAfter = -1;
  tmrDistributeMail_Timer(vt::frmMain());
  EXPECT_EQ(gMails.count(), 5);
  EXPECT_EQ(gSpamLogs.count(), 1);
  EXPECT_EQ(CountFiles("Mail"), 5);  // the orphaned files of the first run are gone
  EXPECT_EQ(CountFiles("Spam"), 1);
  ASSERT_EQ(KeptBundles().size(), 2u);  // the bundle and its log, until the stores are saved

  // The client dies again after the whole bundle, before the next save.
  RestartFromSavedStores();
  tmrDistributeMail_Timer(vt::frmMain());
  EXPECT_EQ(gMails.count(), 5);
  EXPECT_TRUE(MailBySubject("no id"));
  EXPECT_EQ(gSpamLogs.count(), 1);
  EXPECT_EQ(CountFiles("Mail"), 5);
  EXPECT_EQ(CountFiles("Spam"), 1);

  // A whole save covers the bundle; a later crash distributes nothing again.
  SaveDocument(vt::frmMain());
  EXPECT_TRUE(KeptBundles().empty());
  RestartFromSavedStores();
  tmrDistributeMail_Timer(vt::frmMain());
  EXPECT_EQ(gMails.count(), 5);
  EXPECT_EQ(CountFiles("Mail"), 5);
}

// Taken in slice by slice, as the client does between its window's events: every message
// once, the alert only once the bundle is done, and the bundle the transfer program writes
// meanwhile after it.
TEST_F(IntakeTest, ABundleTakenInSlicesGivesEveryMessageOnceAndAlertsAtItsEnd) {
  gFolders.Item("F1")->FolderAlert = 1;
  gFolders.Item("F1")->FolderFlashIcon = 1;
  std::vector<MailMessage> msgs;
  for (int i = 0; i < 300; ++i) msgs.push_back(Msg("x@y.test", "invoice " + std::to_string(i), "pay"));
  Drop("incomingA1.xml", msgs);
  PresenceRecorder presence;
  gIntakeSliceMs = 1;
  tmrDistributeMail_Timer(vt::frmMain());
  int slices = 1;
  while (IntakePending() && slices < 100000) {
    EXPECT_EQ(presence.alertWindowsOpened, 0);
    if (slices == 2) Drop("incomingA1.xml", {Msg("x@y.test", "invoice next", "pay")});
    EXPECT_TRUE(NextSlice());
    ++slices;
  }
  EXPECT_GT(slices, 2);
  EXPECT_EQ(presence.alertWindowsOpened, 1);
  tmrDistributeMail_Timer(vt::frmMain());
  EXPECT_FALSE(IntakePending());
  gIntakeSliceMs = 0;
  EXPECT_EQ(gMails.count(), 301);
  EXPECT_EQ(CountFiles("Mail"), 301);
  for (int i = 0; i < 300; ++i) EXPECT_TRUE(MailBySubject("invoice " + std::to_string(i))) << i;
  EXPECT_TRUE(MailBySubject("invoice next"));
}

// The reader thread prepares messages ahead (records, screening tests, files) while the
// window's thread files them slice by slice: a mixed bundle still comes out in bundle order,
// each message once, a kept one with its Mail file, a quarantined one with its Spam file and
// no Mail file, and nothing is left of the files written for the messages that left no file.
TEST_F(IntakeTest, MessagesPreparedAheadAreFiledInBundleOrderAndLeaveNoStrayFile) {
  gIntakePrepareFrom = 0;  // every message is prepared ahead
  const MailMessage already = Msg("bob@b.test", "already here", "body");
  Drop("incomingA1.xml", {already});
  tmrDistributeMail_Timer(vt::frmMain());
  ASSERT_EQ(gMails.count(), 1);
  std::vector<MailMessage> msgs;
  std::vector<std::string> kept, quarantined;
  for (int i = 0; i < 600; ++i) {
    const std::string n = std::to_string(i);
    if (i % 7 == 3) {
      msgs.push_back(Msg("stranger@x.test", "offer " + n, "the casino"));
      quarantined.push_back("offer " + n);
    } else if (i % 11 == 5) {
      msgs.push_back(Msg("stranger@x.test", std::string("#") + kProductName + " Chat# " + n, "hi"));
    } else if (i % 13 == 6) {
      msgs.push_back(already);  // its Message-ID is in the store
    } else {
      const std::string subject = (i % 2 ? "invoice " : "note ") + n;
      msgs.push_back(Msg(i % 2 ? "x@y.test" : "bob@b.test", subject, "body " + n));
      kept.push_back(subject);
    }
  }
  Drop("incomingA1.xml", msgs);
  gIntakeSliceMs = 1;
  tmrDistributeMail_Timer(vt::frmMain());
  for (int slices = 0; IntakePending() && slices < 100000; ++slices) EXPECT_TRUE(NextSlice());
  gIntakeSliceMs = 0;
  ASSERT_FALSE(IntakePending());
  std::vector<std::string> mails, spams;
  for (int32_t i = 2; i <= gMails.count(); ++i) mails.push_back(gMails.Item(i)->MailSubject);
  for (int32_t i = 1; i <= gSpamLogs.count(); ++i) spams.push_back(gSpamLogs.Item(i)->SpamSubject);
  EXPECT_EQ(mails, kept);
  EXPECT_EQ(spams, quarantined);
  EXPECT_EQ(CountFiles("Mail"), gMails.count());
  EXPECT_EQ(CountFiles("Spam"), gSpamLogs.count());
  for (int32_t i = 1; i <= gMails.count(); ++i)
    EXPECT_TRUE(std::filesystem::exists(gDataPath + gMails.Item(i)->MailFile)) << i;
  for (auto& e : std::filesystem::directory_iterator(gDataPath)) {
    const std::string name = e.path().filename().string();
    EXPECT_EQ(name.find(".ahead"), std::string::npos) << name;
    EXPECT_EQ(name.find(".intake"), std::string::npos) << name;
  }
}

// The window's thread does not wait for the flush of the files a slice wrote: it goes on
// serving, and the slice's mails are added (shown) only once their files are on disk; the
// bundle gives way only then.
TEST_F(IntakeTest, MailsOfASliceAreShownOnlyOnceTheirFilesAreOnDisk) {
  std::mutex mu;
  std::condition_variable cv;
  int flushes = 0;
  bool release = false;
  modTools::gBeforeBatchFlush = [&] {
    std::unique_lock<std::mutex> lock(mu);
    ++flushes;
    cv.notify_all();
    cv.wait(lock, [&] { return release; });
  };
  gIntakePrepareFrom = std::numeric_limits<int64_t>::max();  // the window's thread writes every file
  std::vector<MailMessage> msgs;
  for (int i = 0; i < 8; ++i) msgs.push_back(Msg("x@y.test", "held " + std::to_string(i), "body"));
  Drop("incomingA1.xml", msgs);
  gIntakeSliceMs = 60000;  // the whole bundle in one slice: its flush is the one held
  tmrDistributeMail_Timer(vt::frmMain());
  {
    std::unique_lock<std::mutex> lock(mu);
    ASSERT_TRUE(cv.wait_for(lock, kHangLimit, [&] { return flushes > 0; }));
  }
  EXPECT_TRUE(IntakePending());
  EXPECT_TRUE(IntakeWaitsForDisk());
  EXPECT_TRUE(IntakeContinue(vt::frmMain())) << "the window goes on while the flush is under way";
  EXPECT_EQ(gMails.count(), 0);
  EXPECT_EQ(CountFiles("Mail"), 8);
  EXPECT_TRUE(std::filesystem::exists(gDataPath + "incomingA1.xml.intake")) << "the bundle is still aside";
  {
    std::lock_guard<std::mutex> lock(mu);
    release = true;
  }
  cv.notify_all();
  for (int slices = 0; IntakePending() && slices < 100000; ++slices) EXPECT_TRUE(NextSlice());
  modTools::gBeforeBatchFlush = nullptr;
  gIntakeSliceMs = 0;
  EXPECT_EQ(flushes, 1);
  ASSERT_EQ(gMails.count(), 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(gMails.Item(i + 1)->MailSubject, "held " + std::to_string(i));
  EXPECT_FALSE(std::filesystem::exists(gDataPath + "incomingA1.xml.intake"));
}

// A related page's pictures are saved by the reader thread with the mail it prepares: a kept
// mail holds them and its file points at them; a quarantined one keeps its page as it came
// and leaves no picture behind.
TEST_F(IntakeTest, PicturesSavedAheadGoWithAKeptMailAndLeaveAQuarantinedOne) {
  auto related = [](const std::string& subject, const std::string& from, const std::string& text) {
    std::string mime = "From: " + from + "\r\nTo: me@a.test\r\nSubject: " + subject + "\r\nMessage-ID: <" + subject +
                       "@test>\r\nMIME-Version: 1.0\r\n"
                       "Content-Type: multipart/related; boundary=\"B\"\r\n\r\n"
                       "--B\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>" +
                       text + "</p><img src=\"cid:p1\"><img src=\"cid:p2\"><img src=\"cid:p1\">\r\n";
    for (const char* id : {"p1", "p2", "p3"})
      mime += std::string("--B\r\nContent-Type: image/png; name=\"") + id + ".png\"\r\nContent-ID: <" + id +
              ">\r\nContent-Transfer-Encoding: base64\r\n\r\nUE5HREFUQQ==\r\n";
    return *MailMessage::FromMime(mime + "--B--\r\n");
  };
  Drop("incomingA1.xml", {related("kept", "bob@b.test", "hello"), related("offer", "s@x.test", "the casino")});
  tmrDistributeMail_Timer(vt::frmMain());
  auto mail = MailBySubject("kept");
  ASSERT_TRUE(mail);
  ASSERT_EQ(mail->MailPictures.count(), 2);  // p3 is not shown: not saved
  MailMessage stored;
  ASSERT_EQ(stored.ReadXmlFile(gDataPath + mail->MailFile), 1);
  std::string text = stored.HtmlBodyText();
  EXPECT_EQ(text.find("cid:"), std::string::npos);
  for (const auto& f : mail->MailPictures.All()) {
    EXPECT_TRUE(std::filesystem::exists(f->filePath)) << f->filePath;
    EXPECT_NE(text.find(f->filePath), std::string::npos) << f->filePath;
  }
  ASSERT_EQ(gSpamLogs.count(), 1);
  ASSERT_EQ(stored.ReadXmlFile(gDataPath + gSpamLogs.Item(1)->SpamXMLFile), 1);
  EXPECT_NE(stored.HtmlBodyText().find("cid:p2"), std::string::npos) << "the quarantined page as it came";
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(gDataPath + "Attachments")) files += e.is_regular_file();
  EXPECT_EQ(files, 2) << "the kept mail's pictures only";
}

// The client dies while its reader thread has written message files ahead of the
// distribution: the next run deletes every such file that no record took, and takes every
// message once. (A stop of the intake itself drops them at once.)
TEST_F(IntakeTest, FilesWrittenAheadOfACrashAreDeletedByTheNextRun) {
  gIntakePrepareFrom = 0;
  std::vector<MailMessage> msgs;
  for (int i = 0; i < 20; ++i) msgs.push_back(Msg("bob@b.test", "ahead " + std::to_string(i), "body"));
  Drop("incomingA1.xml", msgs);
  gIntakeStopAfter = 5;
  tmrDistributeMail_Timer(vt::frmMain());
  ASSERT_EQ(gMails.count(), 5);
  EXPECT_EQ(CountFiles("Mail"), 5);
  // What a killed client leaves: files written ahead, named in the bundle's list of them.
  const std::string first = gDataPath + gMails.Item(1)->MailFile;
  std::ofstream ahead(gDataPath + "incomingA1.xml.intake.ahead", std::ios::app);
  for (const char* name : {"Mail11111x.xml", "Mail22222x.xml"}) {
    std::filesystem::copy_file(first, gDataPath + name);
    ahead << name << "\n";
  }
  ahead.close();
  RestartFromSavedStores();  // nothing was saved
  gIntakeStopAfter = -1;
  tmrDistributeMail_Timer(vt::frmMain());
  EXPECT_EQ(gMails.count(), 20);
  EXPECT_EQ(CountFiles("Mail"), 20);
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(MailBySubject("ahead " + std::to_string(i))) << i;
  EXPECT_FALSE(std::filesystem::exists(gDataPath + "Mail11111x.xml"));
}

// Something put links in the place of a bundle's logs (its list of files written ahead and
// its log of what was done), to files of the user outside the data folder. The intake writes
// its logs as files of its own, never through the links: the outside files keep their bytes
// and the mail arrives, once.
TEST_F(IntakeTest, LinksInPlaceOfABundlesLogsAreNeverWrittenThrough) {
  gIntakePrepareFrom = 0;  // every message is prepared ahead and named in the list first
  TempDir outside;
  const std::string kept = "The user's own notes, not ours.\n";
  for (const char* log : {"ahead", "done"}) {
    const std::string target = outside.path() + "/" + log + ".txt";
    ASSERT_TRUE(modTools::AtomicWriteFile(target, kept));
    std::filesystem::create_symlink(target, gDataPath + "incomingA1.xml.intake." + log);
  }
  Drop("incomingA1.xml",
       {Msg("bob@b.test", "through no link 0", "body"), Msg("bob@b.test", "through no link 1", "body")});
  tmrDistributeMail_Timer(vt::frmMain());
  ASSERT_FALSE(IntakePending());
  EXPECT_EQ(gMails.count(), 2);
  EXPECT_TRUE(MailBySubject("through no link 0"));
  EXPECT_TRUE(MailBySubject("through no link 1"));
  for (const char* log : {"ahead", "done"}) {
    std::string bytes;
    EXPECT_TRUE(modTools::ReadAllBytes(outside.path() + "/" + log + ".txt", bytes));
    EXPECT_EQ(bytes, kept) << log;
  }
}

// A bundle found damaged part-way: the messages before the damage are taken in (and taken
// again, once, after a crash before the next save), the bundle is kept for the user once.
TEST_F(IntakeTest, ABundleDamagedPartWayKeepsWhatCameBeforeAndOneCopyForTheUser) {
  Drop("incomingA1.xml",
       {Msg("bob@b.test", "d0", "body"), Msg("bob@b.test", "d1", "body"), Msg("bob@b.test", "d2", "body")});
  std::string text;
  ASSERT_TRUE(modTools::ReadAllBytes(gDataPath + "incomingA1.xml", text));
  std::size_t third = text.find("<email", text.find("<email", text.find("<email") + 1) + 1);
  ASSERT_NE(third, std::string::npos);
  ASSERT_TRUE(modTools::AtomicWriteFile(gDataPath + "incomingA1.xml", text.substr(0, third + 40)));
  auto damagedCopies = [] {
    int n = 0;
    for (auto& e : std::filesystem::directory_iterator(gDataPath))
      if (e.path().filename().string().find(".damaged-") != std::string::npos) ++n;
    return n;
  };
  tmrDistributeMail_Timer(vt::frmMain());
  EXPECT_TRUE(MailBySubject("d0"));
  EXPECT_TRUE(MailBySubject("d1"));
  EXPECT_EQ(gMails.count(), 2);
  EXPECT_EQ(damagedCopies(), 1);
  RestartFromSavedStores();  // nothing was saved
  tmrDistributeMail_Timer(vt::frmMain());
  EXPECT_EQ(gMails.count(), 2);
  EXPECT_EQ(CountFiles("Mail"), 2);
  EXPECT_EQ(damagedCopies(), 1);
}

TEST_F(IntakeTest, AMessageWhoseFileCannotBeWrittenStaysInItsBundle) {
  Drop("incomingA1.xml", {Msg("bob@b.test", "first", "body"), Msg("bob@b.test", "second", "body")});
  // For one tick no file may grow past 64 bytes (a full disk, as far as the intake sees).
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit small = old;
  small.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  tmrDistributeMail_Timer(vt::frmMain());
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(gMails.count(), 0);
  EXPECT_EQ(CountFiles("Mail"), 0);
  EXPECT_TRUE(std::filesystem::exists(gDataPath + "incomingA1.xml.intake"));
  // The intake waits for room instead of starting the bundle again at every tick.
  tmrDistributeMail_Timer(vt::frmMain());
  EXPECT_TRUE(IntakeWaitsForRoom());
  EXPECT_EQ(gMails.count(), 0);
  // Room again (the limit is gone; any room will do): both are taken in.
  const int64_t roomAgain = gIntakeRoomAgain;
  gIntakeRoomAgain = std::numeric_limits<int64_t>::min();
  tmrDistributeMail_Timer(vt::frmMain());
  gIntakeRoomAgain = roomAgain;
  EXPECT_FALSE(IntakeWaitsForRoom());
  EXPECT_EQ(gMails.count(), 2);
  EXPECT_EQ(CountFiles("Mail"), 2);
}

TEST_F(IntakeTest, DamagedBundleIsKeptAsideAndTheNextIsTaken) {
  std::ofstream(gDataPath + "incomingA1.xml") << "<bundle version=\"1\"><email>";
  tmrDistributeMail_Timer(vt::frmMain());
  Drop("incomingA1.xml", {Msg("bob@b.test", "after", "body")});
  tmrDistributeMail_Timer(vt::frmMain());
  EXPECT_TRUE(MailBySubject("after"));
  int damaged = 0;
  for (auto& e : std::filesystem::directory_iterator(gDataPath))
    if (e.path().filename().string().find(".damaged-") != std::string::npos) ++damaged;
  EXPECT_EQ(damaged, 1);
}

TEST_F(IntakeTest, FailedForwardStillKeepsTheReceivedMail) {
  auto a = gAccounts.Item("A1");
  a->AccountForwardUse = 1;
  a->AccountForwardEmail = "copy@c.test";
  // The attachment copies cannot be written: the forward fails.
  std::filesystem::remove_all(gDataPath + "Attachments");
  std::ofstream(gDataPath + "Attachments") << "not a folder";
  Drop("incomingA1.xml", {WithAttachment(Msg("bob@b.test", "fwd me", "body"), "a.pdf", "%PDF")});
  tmrDistributeMail_Timer(vt::frmMain());
  auto mail = MailBySubject("fwd me");
  ASSERT_TRUE(mail);
  EXPECT_TRUE(std::filesystem::exists(gDataPath + mail->MailFile));
  EXPECT_EQ(gLetters.count(), 0);
  // With a working folder the forward goes out with its attachment.
  std::filesystem::remove(gDataPath + "Attachments");
  std::filesystem::create_directories(gDataPath + "Attachments");
  Drop("incomingA1.xml", {WithAttachment(Msg("bob@b.test", "fwd me too", "body"), "a.pdf", "%PDF")});
  tmrDistributeMail_Timer(vt::frmMain());
  ASSERT_EQ(gLetters.count(), 1);
  EXPECT_EQ(gLetters.Item(1)->LetterTo, "copy@c.test");
  EXPECT_EQ(gLetters.Item(1)->LetterAttachments.count(), 1);
}

// Turns a queued letter into the message its recipient's mailbox receives.
MailMessage Delivered(const clsLetter& letter, const std::string& from) {
  MailMessage m;
  EXPECT_EQ(m.ReadXmlFile(gDataPath + letter.LetterFile), 1);
  m.SetFromLine(from);
  return m;
}

TEST_F(IntakeTest, TwoAwayRespondersExchangeOneAnswerEach) {
  for (auto key : {"A1", "A2"}) {
    auto a = gAccounts.Item(key);
    a->AccountResponseUse = 1;
    a->AccountResponseText = std::string("I am away (") + key + ")";
  }
  AddContact("C2", "A1", "you@b2.test", "you@b2.test", "F2")->ContactResponse = 1;
  AddContact("C3", "A2", "me@a.test", "me@a.test", "A2")->ContactResponse = 1;
  Drop("incomingA1.xml", {Msg("you@b2.test", "hello A1", "hi")});
  Drop("incomingA2.xml", {Msg("me@a.test", "hello A2", "hi")});
  tmrDistributeMail_Timer(vt::frmMain());
  ASSERT_EQ(gLetters.count(), 2);
  // Each answer reaches the other mailbox; neither answers an answer.
  for (int round = 0; round < 3; ++round) {
    std::vector<MailMessage> toA1, toA2;
    for (int32_t i = 1; i <= gLetters.count(); ++i) {
      auto l = gLetters.Item(i);
      if (l->LetterStatus != kLetterQueued) continue;
      l->LetterStatus = kLetterSent;
      if (l->LetterAccount == "A1")
        toA2.push_back(Delivered(*l, "me@a.test"));
      else
        toA1.push_back(Delivered(*l, "you@b2.test"));
    }
    if (!toA1.empty()) Drop("incomingA1.xml", toA1);
    if (!toA2.empty()) Drop("incomingA2.xml", toA2);
    tmrDistributeMail_Timer(vt::frmMain());
  }
  EXPECT_EQ(gLetters.count(), 2);
  for (int32_t i = 1; i <= gLetters.count(); ++i) {
    MailMessage m;
    ASSERT_EQ(m.ReadXmlFile(gDataPath + gLetters.Item(i)->LetterFile), 1);
    EXPECT_EQ(m.HeaderValue("Auto-Submitted"), "auto-replied");
    EXPECT_EQ(gLetters.Item(i)->LetterSubject.rfind("RE: hello", 0), 0u);
    // The id on the wire names the answering mailbox's domain, and the record keeps it so.
    const std::string email = gAccounts.Item(gLetters.Item(i)->LetterAccount)->AccountEmail;
    const std::string domain = "@" + email.substr(email.find('@') + 1) + ">";
    EXPECT_EQ(m.HeaderValue("Message-ID"), gLetters.Item(i)->LetterMessageID);
    EXPECT_EQ(m.HeaderValue("Message-ID").substr(m.HeaderValue("Message-ID").size() - domain.size()), domain);
  }
}

TEST_F(IntakeTest, NewMailCountsAndAlerts) {
  auto a = gAccounts.Item("A1");
  a->AccountSound = 1;
  gFolders.Item("F1")->FolderAlert = 1;
  gFolders.Item("F1")->FolderFlashIcon = 0;
  PresenceRecorder presence;
  // Mail filed in a folder that does not count as new: no alert window.
  Drop("incomingA1.xml", {Msg("x@y.test", "invoice 7", "pay")});
  tmrDistributeMail_Timer(vt::frmMain());
  EXPECT_EQ(presence.alertWindowsOpened, 0);
  ASSERT_TRUE(MailBySubject("invoice 7"));
  EXPECT_EQ(MailBySubject("invoice 7")->MailFolder, "F1");
  // Counted as new too: the window opens once, and stays the only one.
  gFolders.Item("F1")->FolderFlashIcon = 1;
  Drop("incomingA1.xml", {Msg("x@y.test", "invoice 8", "pay")});
  tmrDistributeMail_Timer(vt::frmMain());
  Drop("incomingA1.xml", {Msg("x@y.test", "invoice 9", "pay")});
  tmrDistributeMail_Timer(vt::frmMain());
  EXPECT_EQ(presence.alertWindowsOpened, 1);
  // Not ready: nothing is taken in.
  gReady = 0;
  Drop("incomingA1.xml", {Msg("x@y.test", "later", "x")});
  tmrDistributeMail_Timer(vt::frmMain());
  EXPECT_TRUE(std::filesystem::exists(gDataPath + "incomingA1.xml"));
}

// A mail's sent time is the instant its Received header gives, in the local zone's time at
// that instant: half and quarter hours, and summer dates taken in during the winter.
TEST_F(IntakeTest, SentTimesAreTheLocalTimeOfTheirInstant) {
  struct Case {
    const char* tz;
    const char* received;
    OleDate want;
  } cases[] = {
      {"Asia/Kolkata", "Mon, 14 Dec 2026 20:03:19 +0000", MakeDate(2026, 12, 15, 1, 33, 19)},
      {"America/St_Johns", "Mon, 14 Dec 2026 20:03:19 +0000", MakeDate(2026, 12, 14, 16, 33, 19)},
      {"America/St_Johns", "Mon, 15 Jun 2026 12:00:00 +0000", MakeDate(2026, 6, 15, 9, 30, 0)},
      {"Europe/Berlin", "Mon, 15 Jun 2026 12:00:00 +0000", MakeDate(2026, 6, 15, 14, 0, 0)},
      {"Europe/Berlin", "Tue, 15 Dec 2026 06:00:00 +0545", MakeDate(2026, 12, 15, 1, 15, 0)},
      {"Pacific/Chatham", "Mon, 15 Jun 2026 12:00:00 -0930", MakeDate(2026, 6, 16, 10, 15, 0)},
  };
  LocalZone zone("UTC0");
  for (const auto& c : cases) {
    zone.Set(c.tz);
    gLocalZone = FindLocalZone();  // as the window's timers keep it
    const std::string subject = std::string(c.tz) + " " + c.received;
    Drop("incomingA1.xml",
         {Msg("bob@b.test", subject, "x", "Received: from mx.b.test by a.test; " + std::string(c.received) + "\r\n")});
    tmrDistributeMail_Timer(vt::frmMain());
    auto mail = MailBySubject(subject);
    ASSERT_TRUE(mail) << subject;
    EXPECT_NEAR(mail->MailDateSent, c.want, 0.5 / 86400) << subject;
  }
}

TEST_F(IntakeTest, LongSubjectIsCut) {
  std::string s255(255, 'a'), s256(256, 'b');
  Drop("incomingA1.xml", {Msg("bob@b.test", s255, "x"), Msg("bob@b.test", s256, "x")});
  tmrDistributeMail_Timer(vt::frmMain());
  EXPECT_TRUE(MailBySubject(s255));
  EXPECT_TRUE(MailBySubject(std::string(252, 'b') + "..."));
}

// Subjects are counted and cut in characters, never inside one: in the stored mail, its
// message file and the quarantine log.
TEST_F(IntakeTest, LongSubjectsAreCutByCharacters) {
  auto cyrillic = [](std::size_t chars) {
    std::string s;
    for (std::size_t i = 0; i < chars; ++i) s += i % 2 ? "\xd0\x96" : "\xd1\x8f";  // Ж, я
    return s;
  };
  const std::string s150 = cyrillic(150), s300 = cyrillic(300), cut = cyrillic(252) + "...";
  std::vector<MailMessage> messages = {Msg("bob@b.test", "x", "x"), Msg("bob@b.test", "y", "y")};
  messages[0].SetSubjectText(s150);
  messages[1].SetSubjectText(s300);
  Drop("incomingA1.xml", messages);
  tmrDistributeMail_Timer(vt::frmMain());
  ASSERT_EQ(gMails.count(), 2);
  for (const auto& [subject, expected] : {std::pair{s150, s150}, std::pair{s300, cut}}) {
    auto mail = MailBySubject(expected);
    ASSERT_TRUE(mail) << subject.size();
    MailMessage stored;
    ASSERT_EQ(stored.ReadXmlFile(gDataPath + mail->MailFile), 1);
    EXPECT_EQ(stored.SubjectText(), expected);
    EXPECT_TRUE(IsValidUtf8(stored.SubjectText()));
  }

  // The quarantine log keeps 252 characters and "..." of a longer subject.
  for (const auto& [chars, expected] : {std::pair{252u, cyrillic(252)}, std::pair{253u, cut}}) {
    MailMessage m = Msg("x@y.test", "z", "z");
    m.SetSubjectText(cyrillic(chars));
    ASSERT_FALSE(SpamLogAdd("A1", m, "; reason", 1).empty());
    auto e = gSpamLogs.Item(gSpamLogs.count());
    EXPECT_EQ(e->SpamSubject, expected) << chars;
    EXPECT_TRUE(IsValidUtf8(e->SpamSubject));
  }
}

}  // namespace
}  // namespace vt::test
