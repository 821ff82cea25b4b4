// The status values on the real main window: the preview's warnings in the status bar's
// message panel, the quarantine button's caption and mark, and ProgressBar1 following the
// transfer program's progress file, all through the window's own timers.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QItemSelectionModel>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <chrono>

#include "base/counted_text.h"
#include "base/file_system.h"
#include "pipeline/screening.h"
#include "platform/widgets/list_view.h"
#include "platform/widgets/picture_button.h"
#include "platform/widgets/status_bar.h"
#include "tests/reading/fixture.h"
#include "tests/support/time_limits.h"
#include "tests/support/window_waits.h"
#include "ui/frame/frm_main.h"
#include "ui/messagelist/message_pane.h"

namespace vt::test {
namespace {

class StatusWindowTest : public ReadingTest {
 protected:
  void SetUp() override {
    ReadingTest::SetUp();
    window_ = std::make_unique<ui::frmMain>();
    SetMainWindow(window_.get());
    // The tree of the stored mailbox and folders, as the start-up builds it.
    for (int32_t i = 1; i <= gAccounts.count(); ++i) window_->folderTree.AddAccount(*gAccounts.Item(i));
    for (int32_t i = 1; i <= gFolders.count(); ++i) window_->folderTree.AddFolder(*gFolders.Item(i));
    window_->resize(1000, 700);
    window_->show();
  }
  // The folder clicked in the tree: its mails are listed.
  void ShowFolder(const std::string& key) {
    window_->folderTree.nodes.Select(window_->folderTree.FindKey(key));
    window_->DoRedraw();
  }
  void TearDown() override {
    SetMainWindow(nullptr);
    window_.reset();
    ReadingTest::TearDown();
  }
  // Selects the row as a click in the list does.
  void Click(const std::string& key) {
    auto* view = window_->messagePane()->list();
    const int row = frmMain().messageList.rows.IndexOf(key) - 1;
    ASSERT_GE(row, 0) << key;
    const QModelIndex index = view->model()->index(row, 3);
    view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
  QString MessagePanel() const { return window_->statusBarWidget()->PanelLabel("message")->text(); }

  std::unique_ptr<ui::frmMain> window_;
};

TEST_F(StatusWindowTest, PreviewWarningsQuarantineAndProgressReachTheWidgets) {
  MailMessage html;
  html.SetFromEmailAddress("stranger@x.test");
  html.SetSubjectText("Offer");
  html.ComposeHtmlBody("<html><body><a href=\"http://example.test/a\">look</a></body></html>");
  AddMail("L1", html);
  MailMessage tool = Plain("bob@b.test", "Tool", "the program");
  tool.AddAttachment("setup.exe", "MZ");
  // The intake keeps a banned attachment type from a contact with spam level 2.
  AddMail("V1", tool)->MailSpamLevel = 2;
  AddMail("P1", Plain("bob@b.test", "Plain", "nothing to warn of"));
  ShowFolder("F1");
  ASSERT_EQ(frmMain().messageList.rows.count(), 3);

  Click("MailL1.xml");
  EXPECT_TRUE(ServeUntil([&] { return MessagePanel() == "HTML links blocked for unknown contact"; }))
      << MessagePanel().toStdString() << " sel " << frmMain().messageList.rows.FirstSelected() << " key "
      << frmMain().preview.key << " blocked " << frmMain().preview.linksBlocked << " sb "
      << frmMain().statusLine.Text("message");
  Click("MailV1.xml");
  EXPECT_TRUE(ServeUntil([&] { return MessagePanel() == "Contains attachment type known to spread viruses"; }))
      << MessagePanel().toStdString();
  Click("MailP1.xml");
  EXPECT_TRUE(ServeUntil([&] { return MessagePanel().isEmpty(); })) << MessagePanel().toStdString();

  // Three quarantine entries: the caption counts them and the button is marked.
  widgets::PictureButton* quarantine = window_->JBOServer();
  EXPECT_EQ(quarantine->text(), "Quarantine");
  EXPECT_FALSE(quarantine->Marked());
  for (int i = 0; i < 3; ++i)
    ASSERT_FALSE(SpamLogAdd("A1", Plain("x@evil.test", "spam " + std::to_string(i), "x"), "; Blacklisted", 1).empty());
  EXPECT_TRUE(ServeUntil([&] { return quarantine->text() == "Quarantine (3)" && quarantine->Marked(); }))
      << quarantine->text().toStdString();
  gSpamLogs.Clear();
  EXPECT_TRUE(ServeUntil([&] { return quarantine->text() == "Quarantine" && !quarantine->Marked(); }));

  // The transfer program's progress: the bar shows 45, then hides when the file goes.
  QProgressBar* bar = window_->ProgressBar1();
  ASSERT_NE(bar, nullptr);
  QWidget* panel = window_->statusBarWidget()->PanelWidget("progress");
  EXPECT_FALSE(bar->isVisibleTo(window_.get()));
  ASSERT_TRUE(modTools::WriteCountedText(" 45", gDataPath + "Temp/progressPercent.dat"));
  EXPECT_TRUE(ServeUntil([&] { return bar->isVisibleTo(window_.get()) && bar->value() == 45; }))
      << "value " << bar->value();
  EXPECT_TRUE(panel->isVisibleTo(window_.get()));
  modTools::DeleteFileLiteral(gDataPath + "Temp/progressPercent.dat");
  EXPECT_TRUE(ServeUntil([&] { return !bar->isVisibleTo(window_.get()); }));
  EXPECT_FALSE(panel->isVisibleTo(window_.get()));
}

}  // namespace
}  // namespace vt::test
