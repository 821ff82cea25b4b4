/*
 * Checks that the polling commands of the tools menu, given the main window, hand their requests
 * over as files in the data folder, and that the message id commands ask before they act. The
 * polling tests put the window in a state first (a selected node, a status line text), open the
 * menu so that its caption or enabled flag is current, then click and read the files back.
 */
#include <filesystem>

#include "base/atomic_write.h"
#include "base/counted_text.h"
#include "core/prefs.h"
#include "pipeline/control.h"
#include "tests/handoff/fixture.h"

namespace vt::test {
namespace {

using ControlTest = PipelineTest;

void Select(const std::string& key) { frmMain().folderTree.nodes.Select(frmMain().folderTree.nodes.FindKey(key)); }

TEST_F(ControlTest, PollRequestWritesAccountsThenTheKeyOnce) {
  Select("A2");
  mnuToolsClick(frmMain());
  EXPECT_EQ(pollingMenu().mnuToolsPollCaption, "Poll Now (Box A2)");
  mnuToolsPollClick(frmMain());
  EXPECT_TRUE(Exists("Accounts.dat"));
  EXPECT_EQ(modTools::ReadCountedText(PollRequestPath()), "A2");
  EXPECT_EQ(frmMain().statusLine.Text("message"), "Checking for new mail...");

  // A request waits: a second one (another mailbox) writes nothing.
  Select("A1");
  // Without this the text left by the first click would satisfy the check below even if DoPoll set
  // nothing.
  frmMain().statusLine.SetText("message", "");
  DoPoll(frmMain());
  EXPECT_EQ(modTools::ReadCountedText(PollRequestPath()), "A2");
  EXPECT_EQ(frmMain().statusLine.Text("message"), "Checking for new mail...");

  std::filesystem::remove(PollRequestPath());
  ServerRequestPoll("NoSuchBox");
  EXPECT_FALSE(Exists("Temp/poll.dat"));
}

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
    std::filesystem::remove(AbortReceivePath());
    std::filesystem::remove(AbortSendPath());
    // Has to come before the menu opens, as the abort command's enabled flag is checked against
    // this line.
    frmMain().statusLine.SetText("message", c.line);
    mnuToolsClick(frmMain());
    EXPECT_EQ(pollingMenu().mnuToolsAbortEnabled, c.enabled);
    mnuToolsAbortClick(frmMain());
    EXPECT_EQ(Exists("Temp/AbortReceive.dat"), c.receive);
    EXPECT_EQ(Exists("Temp/AbortSend.dat"), c.send);
    if (c.receive) {
      EXPECT_EQ(modTools::ReadCountedText(AbortReceivePath()), "abort");
    }
  }
}

TEST_F(ControlTest, PollIntervalIsWrittenAtOnce) {
  mnuToolsFrequencyClick(frmMain(), 3);
  EXPECT_EQ(frmMain().GetPollingFrequency(), 30000);
  frmMain().SetPollingFrequency(15000);
  // Dropping the accounts forces the interval to come from the file, where the menu click put
  // 30000; the 15000 set just above was never stored.
  gAccounts.Clear();
  frmMain().folderTree.nodes.Clear();
  gAccounts.ReadProperties();
  EXPECT_EQ(frmMain().GetPollingFrequency(), 30000);
  frmMain().SetPollingFrequency(45000);
  EXPECT_EQ(frmMain().GetPollingFrequency(), 15000);
}

TEST_F(ControlTest, MessageIdLogCommandsAsk) {
  (void)modTools::WriteFile("<a@b>\r\n", gDataPath + "messageids.txt");
  // Enter answers the preselected No.
  Boxes().answers.clear();
  // The file survives, so an unanswered box counts as No.
  mnuToolsMessageIDsDeleteClick();
  EXPECT_TRUE(Exists("messageids.txt"));
  ASSERT_EQ(Boxes().requests.size(), 1u);
  EXPECT_EQ(Boxes().requests[0].title, "Delete MessageIDs");
  EXPECT_EQ(Boxes().requests[0].buttons, MsgButtons::YesNo);
  // The second button of a YesNo box is No, so a stray Enter deletes nothing.
  EXPECT_EQ(Boxes().requests[0].preselected, MsgDefault::Second);
  Boxes().answers = {static_cast<int32_t>(MsgResult::Yes)};
  mnuToolsMessageIDsDeleteClick();
  EXPECT_FALSE(Exists("messageids.txt"));
  EXPECT_EQ(gReady, 1);

  Boxes().answers = {static_cast<int32_t>(MsgResult::Yes)};
  mnuToolsMessageIDsCreateClick();
  EXPECT_EQ(Boxes().requests.back().title, "Create MessageIDs");
  EXPECT_EQ(Boxes().requests.back().preselected, MsgDefault::Second);

  gReady = 0;
  mnuToolsMessageIDsCreateClick();
  // Two delete questions and one create question make three; the last click, with gReady at 0,
  // adds none.
  EXPECT_EQ(Boxes().requests.size(), 3u);
}

}  // namespace
}  // namespace vt::test
