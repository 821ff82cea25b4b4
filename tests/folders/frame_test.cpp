// The main window's "Empty Trash" and "Delete Receipts" buttons and their menu commands
// reach the folder commands once they are installed; and the folder name checks.
#include <QAction>
#include <QPushButton>
#include <QTest>

#include "records/globals.h"
#include "tests/folders/fixture.h"
#include "ui/dialogs/frm_folder_commands.h"
#include "ui/frame/frm_main.h"

namespace vt::test {
namespace {

class FolderFrame : public FolderTest {
 protected:
  void SetUp() override {
    // The client's window instead of the headless one, before the records come.
    setenv("XDG_CONFIG_HOME", (dir_.path() + "/config").c_str(), 1);
    ResetGlobals();
    main_ = std::make_unique<ui::frmMain>();
    SetMainWindow(main_.get());
    SetDialogs(nullptr);
    gDataPath = dir_.path() + "/data/";
    std::filesystem::create_directories(gDataPath + "Temp");
    gReady = 1;
    AddNewMailbox(A, "Home");
    AddFolder("T" + std::string(A), A, "Trash", kTrash);
    ui::InstallFolderCommands(main_->folderPane(), main_.get());
    vt::logicHooks().folders.DoRedraw = [this] { main_->DoRedraw(); };
  }
  void TearDown() override {
    vt::logicHooks().folders = {};
    SetMainWindow(nullptr);
    main_.reset();
    ResetGlobals();
  }
  std::unique_ptr<ui::frmMain> main_;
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
