// The main window's "Empty Trash" and "Delete Receipts" buttons and their menu commands
// reach the folder commands once they are installed, and show their progress window while
// the window's thread goes on serving its events; and the folder name checks.
#include <QAction>
#include <QPushButton>
#include <QTest>
#include <set>
#include <string>

#include "records/globals.h"
#include "tests/folders/window_fixture.h"
#include "tests/support/progress_watch.h"
#include "ui/dialogs/frm_folder_commands.h"
#include "ui/frame/frm_main.h"

namespace vt::test {
namespace {

class FolderFrame : public FolderWindowTest {
 protected:
  void SetUp() override {
    OpenWindow();
    AddNewMailbox(A, "Home");
    AddFolder("T" + std::string(A), A, "Trash", kTrash);
    InstallCommands();
  }
};

TEST_F(FolderFrame, ButtonsAndMenuCommandsEmptyTheTrashAndDeleteReceipts) {
  AddMail("t1", A, "T10001x");
  AddMail("r1", A, A, "Read: Plans", 1);
  Select(A);
  auto* trash = main_->findChild<QPushButton*>("cmdEmptyTrash");
  ASSERT_NE(trash, nullptr);
  QTest::mouseClick(trash, Qt::LeftButton);
  EXPECT_EQ(vt::TrashCount(A), 0);
  EXPECT_FALSE(Exists("Mailt1.xml"));
  auto* receipts = main_->findChild<QPushButton*>("JBODeleteReceipts");
  ASSERT_NE(receipts, nullptr);
  QTest::mouseClick(receipts, Qt::LeftButton);
  EXPECT_EQ(gMails.FindIndex("Mailr1.xml"), -1);
  // The menu commands (Ctrl+T empties the Trash) do the same, without a question.
  AddMail("t2", A, "T10001x");
  AddMail("r2", A, A, "Deleted: Plans", 1);
  Select(A);
  auto* mnuTrash = main_->findChild<QAction*>("mnuToolsTrash");
  ASSERT_NE(mnuTrash, nullptr);
  EXPECT_EQ(mnuTrash->shortcut(), QKeySequence("Ctrl+T"));
  mnuTrash->trigger();
  EXPECT_EQ(vt::TrashCount(A), 0);
  main_->findChild<QAction*>("mnuToolsDeleteReceipts")->trigger();
  EXPECT_EQ(gMails.FindIndex("Mailr2.xml"), -1);
  EXPECT_TRUE(boxes().requests.empty());
}

// Empty Trash and Delete Receipts over a few thousand mails: the progress window shows the
// command's caption and label over a bar, without Stop; the bar of Empty Trash grows with the
// items removed up to their number, the half bar of Delete Receipts stays. The window's
// thread serves its events between short runs of the removals, never running for more than
// half a second of its processor time in one go. Once ran
// whole behind a window that nothing served. What goes is what always went: the Trash's
// items with their files, the receipt mails with theirs; the rest and the selected row stay.
TEST_F(FolderFrame, EmptyTrashAndDeleteReceiptsShowTheirBarWhileTheWindowIsServed) {
  constexpr int kTrash = 5000, kReceipts = 3000;
  CostlyRemovals costly;
  for (int i = 0; i < kTrash; ++i) AddMail("t" + std::to_string(i), A, "T10001x");
  AddLetter("tl", A, "T10001x");
  for (int i = 0; i < kReceipts; ++i) {
    AddMail("r" + std::to_string(i), A, A, (i % 2 ? "Not Read: Plans " : "read: Plans ") + std::to_string(i), 1);
    AddMail("k" + std::to_string(i), A, A, "Plans: Read: " + std::to_string(i), 1);
  }
  const struct {
    const char* command;
    std::string caption, label;
    int maximum;
    bool grows;
  } cases[] = {
      {"mnuToolsTrash", "Emptying trash...", "Please wait while the trash is emptied...", kTrash + 1, true},
      {"mnuToolsDeleteReceipts", "Deleting...", "Please wait while the receipt items are deleted...", 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    Select(A);
    w().messageList.rows.SelectOnly(5);
    ASSERT_NE(w().messageList.rows.Item(5), nullptr);
    const std::string selected = w().messageList.rows.Item(5)->Key;
    ProgressSeen seen;
    main_->findChild<QAction*>(c.command)->trigger();
    seen.Stop();
    EXPECT_TRUE(seen.shown());
    EXPECT_EQ(seen.caption(), c.caption);
    EXPECT_EQ(seen.label(), c.label);
    EXPECT_EQ(seen.maximum(), c.maximum);
    EXPECT_FALSE(seen.stop()) << "no Stop";
    if (c.grows) {
      EXPECT_GE(seen.values().size(), 2u) << "the bar grows as the items go";
      EXPECT_LE(*seen.values().rbegin(), c.maximum);
    } else {
      EXPECT_EQ(seen.values(), std::set<int>{1});
    }
    EXPECT_LE(seen.turns().LongestWork(), GenerousSeconds(1) / 2.0)
        << "processor seconds the window's thread ran in one go";
    EXPECT_EQ(gReady, 1);
    if (c.grows) {
      EXPECT_EQ(w().messageList.rows.FirstSelected(), 5);
      EXPECT_EQ(w().messageList.rows.Item(5)->Key, selected);
    }
  }
  EXPECT_EQ(vt::TrashCount(A), 0);
  EXPECT_FALSE(Exists("Lettertl.xml"));
  for (int i = 0; i < kTrash; i += 999) EXPECT_FALSE(Exists("Mailt" + std::to_string(i) + ".xml")) << i;
  for (int i = 0; i < kReceipts; ++i) {
    EXPECT_EQ(gMails.FindIndex("Mailr" + std::to_string(i) + ".xml"), -1) << i;
    ASSERT_NE(gMails.FindIndex("Mailk" + std::to_string(i) + ".xml"), -1) << i;
  }
  EXPECT_FALSE(Exists("Mailr7.xml"));
  EXPECT_TRUE(Exists("Mailk7.xml"));
}

TEST(FolderName, EmptyTooLongAndControlCharactersAreRefused) {
  const struct {
    std::string name;
    std::string problem;
  } cases[] = {
      {"", "You must specify a name for this folder"},
      {"   ", ""},  // blanks pass and are kept as typed
      {std::string(255, 'a'), ""},
      {std::string(256, 'a'), "The folder name is too long: it may have at most 255 characters"},
      {"Line\nbreak", "The folder name may not contain control characters"},
      {"Del\x7F", "The folder name may not contain control characters"},
      {"Rechnungen \xC3\xBC", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(vt::FolderNameProblem(c.name), c.problem) << c.name;
}

}  // namespace
}  // namespace vt::test
