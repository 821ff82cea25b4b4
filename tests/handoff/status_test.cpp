/*
 * Tests the two timers that show the program's state in the main window: tmrAccountsTimer turns
 * the status files in Temp into mailbox images and account messages, and tmrStatusTimer fills the
 * panels of the status bar. The tests change some inputs (a file, a flag, a collection), run one
 * tick and read the result from the window's model. Steps within a test build on the state the
 * earlier ones left, so their order matters.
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

using StatusTest = PipelineTest;

void Select(const std::string& key) { frmMain().folderTree.nodes.Select(frmMain().folderTree.nodes.FindKey(key)); }

// Uses the node without a check, so the key must already be in the folder tree.
std::string Image(const std::string& key) {
  return frmMain().folderTree.nodes.Item(frmMain().folderTree.nodes.FindKey(key))->Image;
}

// Walks through the order of precedence of the node images: a mailbox that is not polled shows as
// disabled, then comes a receive error, then the away response, and last the plain mailbox.
TEST_F(StatusTest, ReceiveErrorShowsOnTheMailboxNode) {
  auto a1 = gAccounts.Item(std::string("A1"));
  tmrAccountsTimer(frmMain().folderTree);
  EXPECT_EQ(Image("A1"), "mailbox");
  Put("Temp/StatusReceiveA1.dat", "Error");
  Put("Temp/StatusSendA2.dat", "Error");
  tmrAccountsTimer(frmMain().folderTree);
  EXPECT_EQ(Image("A1"), "mailbox-error");
  EXPECT_EQ(a1->AccountReceiveMsg, "Error");
  EXPECT_EQ(Image("A2"), "mailbox");  // the send status never changes the image
  EXPECT_EQ(gAccounts.Item(std::string("A2"))->AccountSendMsg, "Error");

  // The away response is now in use, but the error file is still there and outranks it. Once the
  // file is removed, the away image appears and the message reads "OK".
  a1->AccountResponseUse = 1;
  tmrAccountsTimer(frmMain().folderTree);
  EXPECT_EQ(Image("A1"), "mailbox-error");
  std::filesystem::remove(gDataPath + "Temp/StatusReceiveA1.dat");
  tmrAccountsTimer(frmMain().folderTree);
  EXPECT_EQ(Image("A1"), "mailbox-away");
  EXPECT_EQ(a1->AccountReceiveMsg, "OK");

  a1->AccountPoll = 0;
  // The error is back, but a mailbox that is not polled ignores it: image and both messages tell
  // of the polling instead.
  Put("Temp/StatusReceiveA1.dat", "Error");
  tmrAccountsTimer(frmMain().folderTree);
  EXPECT_EQ(Image("A1"), "mailbox-disabled");
  EXPECT_EQ(a1->AccountReceiveMsg, "Not polling");
  EXPECT_EQ(a1->AccountSendMsg, "Not polling");

  a1->AccountPoll = 1;
  // Polling is on again and the error file is present, so a working tick would change the image.
  // That it stays "mailbox-disabled" shows that the timer does nothing while not ready.
  gReady = 0;
  tmrAccountsTimer(frmMain().folderTree);
  EXPECT_EQ(Image("A1"), "mailbox-disabled");
}

TEST_F(StatusTest, StatusBarTexts) {
  Select("A1");
  for (int i = 0; i < 2500; i++) {
    auto m = std::make_shared<clsMail>();
    m->MailFile = "Mail" + std::to_string(i) + ".xml";
    // Puts 2,499 mails in A1 and one in A2. With the letter queued below, A1 holds 2,500 items.
    m->MailAccount = i < 2499 ? "A1" : "A2";
    gMails.Add(m);
  }
  Queue("Letter1.xml", "A1", "one");
  auto& list = frmMain().messageList.rows;
  list.Clear();
  for (int i = 0; i < 1234; i++) list.Add("k" + std::to_string(i), "row");
  for (int i = 0; i < 3; i++) gSpamLogs.Add(std::make_shared<clsSpamlog>());
  gSecurityLevel = 3;

  tmrStatusTimer(vt::frmMain());
  auto& sb = frmMain().statusLine.panels;
  EXPECT_EQ(sb.Text("items"), "Showing 1,234 of 2,500 messages");
  // The total follows mails that go and come, a letter moved to another mailbox and the
  // mailbox selected.
  gMails.Remove("Mail0.xml", 0);
  tmrStatusTimer(vt::frmMain());
  EXPECT_EQ(sb.Text("items"), "Showing 1,234 of 2,499 messages");
  auto back = std::make_shared<clsMail>();
  back->MailFile = "Mail0.xml";
  back->MailAccount = "A1";
  gMails.Add(back);
  // Changes the letter in place, with no add or remove to announce it. The returned mail brings A1
  // to 2,500 and the letter's move takes it back to 2,499.
  gLetters.mItems.Item(std::string("Letter1.xml"))->LetterAccount = "A2";
  tmrStatusTimer(vt::frmMain());
  EXPECT_EQ(sb.Text("items"), "Showing 1,235 of 2,499 messages");  // the mail's row came too
  Select("A2");
  list.Clear();
  tmrStatusTimer(vt::frmMain());
  // A2 holds its one mail and the letter that was moved to it.
  EXPECT_EQ(sb.Text("items"), "Showing 0 of 2 messages");
  EXPECT_EQ(sb.Text("security"), "Normal security");
  EXPECT_EQ(sb.Item(std::string("security"))->Picture, "securitynormal");
  EXPECT_EQ(statusControls().JBOServerCaption, "Quarantine (3)");
  EXPECT_TRUE(statusControls().JBOServerMarked);

  gSpamLogs.Clear();
  // A level without a name of its own leaves just the fixed part of the text, with its leading
  // space.
  gSecurityLevel = 9;
  tmrStatusTimer(vt::frmMain());
  EXPECT_EQ(statusControls().JBOServerCaption, "Quarantine");
  EXPECT_FALSE(statusControls().JBOServerMarked);
  EXPECT_EQ(sb.Text("security"), " security");
}

// The message panel shows the text of message.dat first, then the virus warning, then the one
// about blocked links. An empty file counts as no text, so the warnings come back.
TEST_F(StatusTest, MessagePanelAndProgress) {
  auto& sb = frmMain().statusLine.panels;
  auto& c = statusControls();
  // The preview's warnings, as the preview pane sets them on the main window.
  frmMain().preview.virus = 1;
  frmMain().preview.linksBlocked = 1;
  tmrStatusTimer(vt::frmMain());
  EXPECT_EQ(sb.Text("message"), "Contains attachment type known to spread viruses");
  EXPECT_EQ(sb.Item(std::string("message"))->Picture, "securityhigh");
  Put("Temp/message.dat", "Getting message 1 of 2 for Box A1...");
  tmrStatusTimer(vt::frmMain());
  EXPECT_EQ(sb.Text("message"), "Getting message 1 of 2 for Box A1...");
  EXPECT_EQ(sb.Item(std::string("message"))->Picture, "");
  Put("Temp/message.dat", "");
  frmMain().preview.virus = 0;
  tmrStatusTimer(vt::frmMain());
  EXPECT_EQ(sb.Text("message"), "HTML links blocked for unknown contact");
  frmMain().preview.linksBlocked = 0;
  tmrStatusTimer(vt::frmMain());
  EXPECT_EQ(sb.Text("message"), "");

  // The bar shows for values above 0 up to 100, rounded to whole numbers (99.6 gives 100). Zero,
  // 101, text and an empty file hide it and set its value to 0. The visible rows come before
  // hidden ones, so hiding is tested as a change.
  struct Case {
    const char* text;
    bool visible;
    int value;
  } cases[] = {{"57", true, 57},    {"0", false, 0},   {"101", false, 0},
               {"99.6", true, 100}, {"abc", false, 0}, {"", false, 0}};
  for (const Case& p : cases) {
    SCOPED_TRACE(p.text);
    Put("Temp/progressPercent.dat", p.text);
    tmrStatusTimer(vt::frmMain());
    EXPECT_EQ(c.ProgressBarVisible, p.visible);
    EXPECT_EQ(sb.Item(std::string("progress"))->Visible, p.visible);
    EXPECT_EQ(c.ProgressBarValue, p.value);
  }
  statusControls() = StatusControls();
}

}  // namespace
}  // namespace vt::test
