// The folder picker, the input dialog and the progress window, and the client's dialog
// service that shows the first two.
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/shell/dialogs.h"
#include "platform/widgets/picture_button.h"
#include "platform/widgets/twips.h"
#include "tests/support/modal.h"
#include "tests/support/temp_dir.h"
#include "ui/dialogs/frm_input.h"
#include "ui/dialogs/frm_pathname.h"
#include "ui/dialogs/frm_progress.h"
#include "ui/dialogs/veltrane_dialogs.h"
#include "ui/dialogs/work_progress.h"

namespace vt::test {
namespace {

namespace fs = std::filesystem;

TEST(FrmInput, AnswersByButtonAndClose) {
  struct Case {
    const char* typed;
    const char* how;  // "ok", "cancel", "close", "escape"
    int32_t result;
    const char* response;
  } cases[] = {
      {"secret", "ok", 1, "secret"}, {"", "ok", 1, ""},          {"typed", "cancel", 0, ""},
      {"typed", "close", 0, ""},     {"typed", "escape", 0, ""},
  };
  for (const Case& c : cases) {
    ui::frmInput dlg;
    EXPECT_EQ(dlg.windowTitle(), "Input");
    EXPECT_EQ(dlg.Label1()->text(), "Enter:");
    EXPECT_EQ(dlg.Text1()->echoMode(), QLineEdit::Password);
    dlg.show();
    QTest::keyClicks(dlg.Text1(), c.typed);
    std::string how = c.how;
    if (how == "ok") dlg.cmdSave()->click();
    if (how == "cancel") dlg.cmdCancel()->click();
    if (how == "close") dlg.close();
    if (how == "escape") QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_FALSE(dlg.isVisible()) << how;
    EXPECT_EQ(dlg.Result, c.result) << how;
    EXPECT_EQ(dlg.Response, c.response) << how;
  }
}

class FrmPathname : public ::testing::Test {
 protected:
  void SetUp() override { SetDialogs(nullptr); }
  void TearDown() override { SetDialogs(nullptr); }
  TempDir dir_;
};

TEST_F(FrmPathname, SaveGivesTheSelectedFolderCancelAndCloseGiveNothing) {
  for (const char* how : {"save", "cancel", "close"}) {
    ui::frmPathname dlg;
    EXPECT_EQ(dlg.windowTitle(), "Save where?");
    ASSERT_TRUE(dlg.FolderTreeview1()->SetSelectedPath(dir_.path()));
    dlg.show();
    std::string h = how;
    if (h == "save") dlg.Command1()->click();
    if (h == "cancel") dlg.Command2()->click();
    if (h == "close") dlg.close();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.pathName, h == "save" ? fs::path(dir_.path()).lexically_normal().string() : "") << how;
  }
}

TEST_F(FrmPathname, NewFolderIsMadeBelowTheSelectionAndSelected) {
  ui::frmPathname dlg;
  const std::string base = fs::path(dir_.path()).lexically_normal().string();
  ASSERT_TRUE(dlg.FolderTreeview1()->SetSelectedPath(base));
  scriptedDialogs()->inputs.push_back(std::string("Pictures"));
  dlg.Command3()->click();
  ASSERT_EQ(scriptedDialogs()->requests.size(), 1u);
  EXPECT_EQ(scriptedDialogs()->requests[0].kind, DialogRequest::Input);
  EXPECT_EQ(scriptedDialogs()->requests[0].title, "New Folder");
  EXPECT_EQ(scriptedDialogs()->requests[0].text, "Enter the name of your new folder:");
  EXPECT_TRUE(fs::is_directory(base + "/Pictures"));
  EXPECT_EQ(dlg.FolderTreeview1()->SelectedPath(), base + "/Pictures");

  // The same name again: an "Error" box with the reason, the selection stays.
  ASSERT_TRUE(dlg.FolderTreeview1()->SetSelectedPath(base));
  scriptedDialogs()->inputs.push_back(std::string("Pictures"));
  dlg.Command3()->click();
  ASSERT_EQ(scriptedDialogs()->requests.size(), 3u);
  const DialogRequest& box = scriptedDialogs()->requests[2];
  EXPECT_EQ(box.kind, DialogRequest::MessageBox);
  EXPECT_EQ(box.title, "Error");
  EXPECT_EQ(box.icon, MsgIcon::Critical);
  EXPECT_FALSE(box.text.empty());
  EXPECT_EQ(dlg.FolderTreeview1()->SelectedPath(), base);

  // Cancel and an empty name end the command quietly.
  scriptedDialogs()->inputs.push_back(std::nullopt);
  scriptedDialogs()->inputs.push_back(std::string());
  dlg.Command3()->click();
  dlg.Command3()->click();
  EXPECT_EQ(scriptedDialogs()->requests.size(), 5u);
  EXPECT_EQ(std::distance(fs::directory_iterator(base), fs::directory_iterator()), 1);
}

TEST_F(FrmPathname, CannotBeMadeSmallerThanItsMinimum) {
  ui::frmPathname dlg;
  dlg.show();
  dlg.resize(50, 50);
  EXPECT_GE(dlg.width(), twips(5000));
  EXPECT_GE(dlg.height(), twips(6000));
  // The buttons keep their places at the bottom: Save rightmost, Cancel left of it.
  EXPECT_GT(dlg.Command1()->x(), dlg.Command2()->x());
  EXPECT_LT(dlg.Command3()->x(), dlg.Command2()->x());
  EXPECT_EQ(dlg.Command1()->geometry().bottom(), dlg.height() - twips(125) - 1);
}

TEST_F(FrmPathname, TheServiceShowsThePickerAndTheInputDialog) {
  ui::VeltraneDialogs service;
  const std::string base = fs::path(dir_.path()).lexically_normal().string();
  WhenModal<ui::frmPathname>([](ui::frmPathname* d) {
    EXPECT_EQ(d->windowTitle(), "Save All Attachments");
    EXPECT_EQ(d->Command1()->text(), "Save");
    d->Command1()->click();
  });
  EXPECT_EQ(service.FolderName("Save All Attachments", base), base);

  WhenModal<ui::frmInput>([](ui::frmInput* d) {
    EXPECT_EQ(d->windowTitle(), "Certificate Password");
    EXPECT_EQ(d->Label1()->text(), "Password:");
    EXPECT_EQ(d->cmdSave()->text(), "Import");
    EXPECT_EQ(d->Text1()->echoMode(), QLineEdit::Password);
    QTest::keyClicks(d->Text1(), "pfx-pass");
    d->cmdSave()->click();
  });
  std::string response;
  EXPECT_TRUE(service.InputBox("Certificate Password", "Password:", "Import", true, response));
  EXPECT_EQ(response, "pfx-pass");

  WhenModal<ui::frmInput>([](ui::frmInput* d) {
    EXPECT_EQ(d->Text1()->echoMode(), QLineEdit::Normal);
    QTest::keyClicks(d->Text1(), "typed");
    d->cmdCancel()->click();
  });
  EXPECT_FALSE(service.InputBox("New Folder", "Enter the name of your new folder:", "", false, response));
  EXPECT_EQ(response, "");
}

TEST(FrmProgress, ShowsTheCallersStepsWithoutBlocking) {
  ui::frmProgress p;
  EXPECT_EQ(p.windowTitle(), "Working...");
  EXPECT_FALSE(p.windowFlags() & Qt::WindowCloseButtonHint);
  p.SetCaption("Importing");
  p.SetLabel("Reading contacts...");
  p.SetMax(3);
  p.ShowNow();
  EXPECT_TRUE(p.isVisible());
  for (int i = 1; i <= 3; ++i) {
    p.Step(i);
    EXPECT_EQ(p.ProgressBar1()->value(), i);
  }
  p.Step(7);  // past the maximum: stays full
  EXPECT_EQ(p.Value(), 3);
  p.Step(-2);
  EXPECT_EQ(p.Value(), 0);
  EXPECT_EQ(p.Label1()->text(), "Reading contacts...");
  EXPECT_EQ(p.windowTitle(), "Importing");
  p.close();
  EXPECT_FALSE(p.isVisible());
}

// The window manager's close of the progress window (a close event that comes from the window
// system, as Alt+F4's does; the real one under a window manager: LongCommandInput.AltF4*) does what Stop does where
// there is a Stop, and nothing where there is none: the work that the user does not stop once begun runs to its end.
TEST(FrmProgress, TheWindowManagersCloseStopsOnlyWhereThereIsAStop) {
  for (const bool canStop : {true, false}) {
    SCOPED_TRACE(canStop ? "with Stop" : "without Stop");
    bool closed = false;
    // Once the window shows, the window system closes it.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
      auto* p = qobject_cast<ui::frmProgress*>(QApplication::activeModalWidget());
      if (closed || !p || !p->isVisible()) return;
      EXPECT_EQ(p->cmdStop() != nullptr, canStop);
      closed = true;
      // As the window system hands the window manager's close to the window.
      QCloseEvent close;
      QSpontaneKeyEvent::setSpontaneous(&close);
      QApplication::instance()->notify(p, &close);  // sendEvent would drop the mark
    });
    closer.start(5);
    ui::WorkProgress work;
    work.canStop = canStop;
    work.total = 1;
    // Steps until the close came and 200 more steps ran after it, or until stopped.
    int after = 0;
    const bool stopped = ui::RunInSlices(nullptr, "Working...", "Working, please wait...", work, [&] {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
      return !(closed && ++after >= 200);
    });
    closer.stop();
    ASSERT_TRUE(closed);
    EXPECT_EQ(stopped, canStop);
    EXPECT_EQ(after < 200, canStop) << "steps after the close: " << after;
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  }
}

}  // namespace
}  // namespace vt::test
