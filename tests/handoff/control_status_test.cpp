/*
 * Drives the tools menu commands and the status timers, and checks them by what they leave behind:
 * small files in the data folder, status bar texts, tree images and recorded message boxes.
 * Commands hand work over as files such as poll.dat and AbortSend.dat, while the timers go the
 * other way and turn status files written by the tests into what the window shows. Both suite
 * names stand for one fixture, and the tests count on its mailboxes A1 and A2 being in the folder
 * tree.
 */
#include <filesystem>

#include "core/prefs.h"
#include "pipeline/control.h"
#include "pipeline/status.h"
#include "records/mail.h"
#include "records/spamlog.h"
#include "tests/handoff/fixture.h"

namespace vt::test {
namespace {

using ControlTest = PipelineTest;
using StatusTest = PipelineTest;

// The poll command takes its mailbox from the tree's selection, so the tests choose it here.
void Select(const std::string& key) { frmMain().tvFolders.Select(frmMain().tvFolders.FindKey(key)); }

TEST_F(ControlTest, PollRequestWritesAccountsThenTheKeyOnce) {
  Select("A2");
  mnuToolsClick();
  EXPECT_EQ(pollingMenu().mnuToolsPollCaption, "Poll Now (Box A2)");
  mnuToolsPollClick();
  EXPECT_TRUE(Exists("Accounts.dat"));
  EXPECT_EQ(modTools::ReadCountedText(PollRequestPath()), "A2");
  EXPECT_EQ(frmMain().sbStatusBar.Text("message"), "Checking for new mail...");

  // A request waits: a second one (another mailbox) writes nothing.
  Select("A1");
  // Emptied so that the text checked below can only come from DoPoll, which reports the check even
  // when it leaves a waiting request alone.
  frmMain().sbStatusBar.SetText("message", "");
  DoPoll();
  EXPECT_EQ(modTools::ReadCountedText(PollRequestPath()), "A2");
  EXPECT_EQ(frmMain().sbStatusBar.Text("message"), "Checking for new mail...");

  // The waiting request must go first, or the file would still exist and the check below would say
  // nothing about the unknown key.
  std::filesystem::remove(PollRequestPath());
  ServerRequestPoll("NoSuchBox");
  EXPECT_FALSE(Exists("Temp/poll.dat"));
}

// The text in the message panel decides which abort file is written: a line about getting mail
// gives AbortReceive.dat, one about sending gives AbortSend.dat. The duplicate removal line names
// a mailbox too, yet it leaves the command disabled, and a click then writes neither file.
TEST_F(ControlTest, AbortFitsTheStatusLine) {
  struct Case {
    const char* line;
    bool enabled;
    bool receive, send;
  } cases[] = {
      {"Getting message 3 of 9 for Box A1...", true, true, false},
      {"Sending 'Hello'...", true, false, true},
      {"Removing duplicate messages from server for Box A1...", false, false, false},
      {"", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Each case starts without the file of the one before; remove returns false for a missing file
    // and does not throw.
    std::filesystem::remove(AbortReceivePath());
    std::filesystem::remove(AbortSendPath());
    frmMain().sbStatusBar.SetText("message", c.line);
    mnuToolsClick();
    EXPECT_EQ(pollingMenu().mnuToolsAbortEnabled, c.enabled);
    mnuToolsAbortClick();
    EXPECT_EQ(Exists("Temp/AbortReceive.dat"), c.receive);
    EXPECT_EQ(Exists("Temp/AbortSend.dat"), c.send);
    if (c.receive) {
      EXPECT_EQ(modTools::ReadCountedText(AbortReceivePath()), "abort");
    }
  }
}

TEST_F(ControlTest, PollIntervalIsWrittenAtOnce) {
  mnuToolsFrequencyClick(3);
  EXPECT_EQ(frmMain().GetPollingFrequency(), 30000);
  // Changed in memory only: once the accounts are cleared and read again the value is 30000, so
  // the menu click stored it and this setter did not.
  frmMain().SetPollingFrequency(15000);
  gAccounts.Clear();
  frmMain().tvFolders.Clear();
  gAccounts.ReadProperties();
  EXPECT_EQ(frmMain().GetPollingFrequency(), 30000);
  // 45000 is not kept: it reads back as 15000, not as the 30000 in force before.
  frmMain().SetPollingFrequency(45000);
  EXPECT_EQ(frmMain().GetPollingFrequency(), 15000);
}

TEST_F(ControlTest, MessageIdLogCommandsAsk) {
  modTools::WriteFile("<a@b>\r\n", gDataPath + "messageids.txt");
  Boxes().answers = {static_cast<int32_t>(MsgResult::No)};
  mnuToolsMessageIDsDeleteClick();
  EXPECT_TRUE(Exists("messageids.txt"));
  ASSERT_EQ(Boxes().requests.size(), 1u);
  EXPECT_EQ(Boxes().requests[0].title, "Delete MessageIDs");
  EXPECT_EQ(Boxes().requests[0].buttons, MsgButtons::YesNo);
  Boxes().answers = {static_cast<int32_t>(MsgResult::Yes)};
  mnuToolsMessageIDsDeleteClick();
  EXPECT_FALSE(Exists("messageids.txt"));
  EXPECT_EQ(gReady, 1);

  Boxes().answers = {static_cast<int32_t>(MsgResult::Yes)};
  mnuToolsMessageIDsCreateClick();
  EXPECT_EQ(Boxes().requests.back().title, "Create MessageIDs");

  // With gReady at 0 the command asks nothing: the count stays at three, from two delete questions
  // and one create question.
  gReady = 0;
  mnuToolsMessageIDsCreateClick();
  EXPECT_EQ(Boxes().requests.size(), 3u);
}

std::string Image(const std::string& key) {
  return frmMain().tvFolders.Item(frmMain().tvFolders.FindKey(key))->Image;
}

// Shows which state wins on the mailbox image: disabled over error, error over away, away over the
// plain mailbox. Conditions change one step at a time, with a timer run before each check.
TEST_F(StatusTest, ReceiveErrorShowsOnTheMailboxNode) {
  auto a1 = gAccounts.Item(std::string("A1"));
  tmrAccountsTimer();
  EXPECT_EQ(Image("A1"), "mailbox");
  Put("Temp/StatusReceiveA1.dat", "Error");
  Put("Temp/StatusSendA2.dat", "Error");
  tmrAccountsTimer();
  EXPECT_EQ(Image("A1"), "mailbox-error");
  EXPECT_EQ(a1->AccountReceiveMsg, "Error");
  EXPECT_EQ(Image("A2"), "mailbox");  // the send status never changes the image
  EXPECT_EQ(gAccounts.Item(std::string("A2"))->AccountSendMsg, "Error");

  a1->AccountResponseUse = 1;
  tmrAccountsTimer();
  EXPECT_EQ(Image("A1"), "mailbox-error");
  std::filesystem::remove(gDataPath + "Temp/StatusReceiveA1.dat");
  tmrAccountsTimer();
  EXPECT_EQ(Image("A1"), "mailbox-away");
  EXPECT_EQ(a1->AccountReceiveMsg, "OK");

  a1->AccountPoll = 0;
  Put("Temp/StatusReceiveA1.dat", "Error");
  tmrAccountsTimer();
  EXPECT_EQ(Image("A1"), "mailbox-disabled");
  EXPECT_EQ(a1->AccountReceiveMsg, "Not polling");
  EXPECT_EQ(a1->AccountSendMsg, "Not polling");

  a1->AccountPoll = 1;
  // With gReady at 0 the timer leaves the tree alone, so polling switched on again does not show
  // yet.
  gReady = 0;
  tmrAccountsTimer();
  EXPECT_EQ(Image("A1"), "mailbox-disabled");
}

TEST_F(StatusTest, StatusBarTexts) {
  Select("A1");
  for (int i = 0; i < 2500; i++) {
    auto m = std::make_shared<clsMail>();
    m->MailFile = "Mail" + std::to_string(i) + ".xml";
    // The last mail, i = 2499, goes to A2, which leaves 2,499 in the selected mailbox A1.
    m->MailAccount = i < 2499 ? "A1" : "A2";
    gMails.Add(m);
  }
  Queue("Letter1.xml", "A1", "one");
  auto& list = frmMain().lstInbox;
  list.Clear();
  // The first number shown counts these list rows, not mails; it is above 999 so that its
  // thousands separator shows.
  for (int i = 0; i < 1234; i++) list.Add("k" + std::to_string(i), "row");
  for (int i = 0; i < 3; i++) gSpamLogs.Add(std::make_shared<clsSpamlog>());
  gSecurityLevel = 3;

  tmrStatusTimer();
  auto& sb = frmMain().sbStatusBar;
  EXPECT_EQ(sb.Text("items"), "Showing 1,234 of 2,500 messages");
  EXPECT_EQ(sb.Text("security"), "Normal security");
  EXPECT_EQ(sb.Item(std::string("security"))->Picture, "securitynormal");
  EXPECT_EQ(statusControls().JBOServerCaption, "Quarantine (3)");
  EXPECT_TRUE(statusControls().JBOServerMarked);

  gSpamLogs.Clear();
  // Level 9 has no name, so just the fixed part of the text remains, with its leading space.
  gSecurityLevel = 9;
  tmrStatusTimer();
  EXPECT_EQ(statusControls().JBOServerCaption, "Quarantine");
  EXPECT_FALSE(statusControls().JBOServerMarked);
  EXPECT_EQ(sb.Text("security"), " security");
}

// The panel shows one text at a time: the one from message.dat first, then the virus warning, then
// the blocked links.
TEST_F(StatusTest, MessagePanelAndProgress) {
  auto& sb = frmMain().sbStatusBar;
  auto& c = statusControls();
  c.mPreviewVirus = 1;
  c.mPreviewLinksBlocked = 1;
  tmrStatusTimer();
  EXPECT_EQ(sb.Text("message"), "Contains attachment type known to spread viruses");
  EXPECT_EQ(sb.Item(std::string("message"))->Picture, "securityhigh");
  Put("Temp/message.dat", "Getting message 1 of 2 for Box A1...");
  tmrStatusTimer();
  EXPECT_EQ(sb.Text("message"), "Getting message 1 of 2 for Box A1...");
  EXPECT_EQ(sb.Item(std::string("message"))->Picture, "");
  // An empty file counts as no text, so the preview warnings come through again.
  Put("Temp/message.dat", "");
  c.mPreviewVirus = 0;
  tmrStatusTimer();
  EXPECT_EQ(sb.Text("message"), "HTML links blocked for unknown contact");
  c.mPreviewLinksBlocked = 0;
  tmrStatusTimer();
  EXPECT_EQ(sb.Text("message"), "");

  struct Case {
    const char* text;
    bool visible;
    int value;
  } cases[] = {{"57", true, 57}, {"0", false, 0}, {"101", false, 0}, {"99.6", true, 100}, {"abc", false, 0}, {"", false, 0}};
  // 99.6 rounds to 100 and still shows, while 0, 101 and text that is no number hide the bar and
  // set its value to 0. As "abc" follows 99.6, the value has to drop from 100.
  for (const Case& p : cases) {
    SCOPED_TRACE(p.text);
    Put("Temp/progressPercent.dat", p.text);
    tmrStatusTimer();
    EXPECT_EQ(c.ProgressBarVisible, p.visible);
    EXPECT_EQ(sb.Item(std::string("progress"))->Visible, p.visible);
    EXPECT_EQ(c.ProgressBarValue, p.value);
  }
  // The controls outlive this test, so they go back to their defaults here and the flags and
  // progress set above do not reach a later one.
  statusControls() = StatusControls();
}

}  // namespace
}  // namespace vt::test
