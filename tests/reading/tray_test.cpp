// The tray icon: tips, the animation and blink frames, clicks and the first showing.
#include <gtest/gtest.h>

#include <QMenu>

#include "base/globals.h"
#include "core/prefs.h"
#include "ui/tray/frm_tray.h"
#include "ui/tray/tray_tip.h"

namespace vt::test {
namespace {

class TrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGlobals();
    ResetPrefsGlobals();
    gReady = 1;
    gMessagesPending = 0;
    tray_ = std::make_unique<ui::frmTray>();
    tray_->tmrIcon().stop();
    tray_->SystemName = [this] { return system_; };
    tray_->ShowMainWindow = [this] { calls_.push_back("show"); };
    tray_->DoTips = [this] { calls_.push_back("tips"); };
    tray_->ShowStartup = [this] { calls_.push_back("welcome"); };
    tray_->AccountWizardEdit = [this] { calls_.push_back("wizard"); };
  }
  void TearDown() override {
    tray_.reset();
    ResetGlobals();
  }
  // The image indexes of n ticks.
  std::vector<int32_t> Ticks(int n) {
    std::vector<int32_t> out;
    for (int i = 0; i < n; ++i) {
      tray_->tmrIconTimer();
      out.push_back(tray_->CurrentImage());
    }
    return out;
  }

  std::unique_ptr<ui::frmTray> tray_;
  std::string system_ = "Debian GNU/Linux 12 (bookworm)";
  std::vector<std::string> calls_;
};

TEST(TrayTip, Texts) {
  struct Case {
    int16_t alert;
    int32_t unreads, pending;
    const char* tip;
  } cases[] = {
      {0, 0, 0, "No new emails"},  {0, 1, 0, "1 new email"},
      {1, 12, 0, "12 new emails"}, {-1, 12, 0, "Problems encountered when polling for mail"},
      {-2, 3, 1, "1 new message"}, {-2, 3, 2, "2 new messages"},
      {-2, 3, 0, "0 new message"},
  };
  for (const Case& c : cases) EXPECT_EQ(TrayTipText(c.alert, c.unreads, c.pending), c.tip);
}

TEST_F(TrayTest, NewMailAnimatesAndComesToRest) {
  tray_->AddTrayIcon();
  EXPECT_EQ(tray_->CurrentImage(), 6);  // the resting image of the second set
  EXPECT_EQ(tray_->Tip(), "Veltrane");
  tray_->TrayAlert = 1;
  tray_->TrayUnreads = 12;
  EXPECT_EQ(Ticks(4), (std::vector<int32_t>{9, 7, 6, 9}));
  EXPECT_EQ(tray_->Tip(), "12 new emails");
  EXPECT_EQ(tray_->CurrentIconKey(), "tray-4");
  tray_->TrayAlert = 0;
  tray_->TrayUnreads = 1;
  EXPECT_EQ(Ticks(2), (std::vector<int32_t>{6, 6}));
  EXPECT_EQ(tray_->TrayAlertShowing, 0);
  EXPECT_EQ(tray_->Tip(), "1 new email");

  system_ = "Windows XP Professional";
  tray_->TrayAlert = 1;
  EXPECT_EQ(Ticks(3), (std::vector<int32_t>{4, 2, 1}));
}

TEST_F(TrayTest, PollingProblemAndWaitingMessagesBlink) {
  tray_->TrayAlert = -1;
  EXPECT_EQ(Ticks(3), (std::vector<int32_t>{8, 6, 8}));
  EXPECT_EQ(tray_->Tip(), "Problems encountered when polling for mail");

  // Waiting instant messages win over new mail until the counts write the state again.
  tray_->TrayAlert = 1;
  tray_->TrayAlertShowing = 0;
  gMessagesPending = 2;
  tray_->tmrIconTimer();
  EXPECT_EQ(tray_->TrayAlert, -2);
  EXPECT_EQ(tray_->Tip(), "2 new messages");
  EXPECT_EQ(Ticks(2), (std::vector<int32_t>{6, 10}));
}

TEST_F(TrayTest, ClicksAndTheFirstShowing) {
  gFirstStart = 1;
  gTipsAtStartup = 1;
  gReady = 0;
  EXPECT_FALSE(tray_->RightClick(QPoint(0, 0)));  // no menu during a long command
  // A click while the welcome window is open shows the window again and nothing else.
  tray_->ShowStartup = [this] {
    calls_.push_back("welcome");
    tray_->LeftClick();
  };
  tray_->LeftClick();  // a left click still shows the window
  // The tips come after the welcome window and the wizard, never behind them.
  EXPECT_EQ(calls_, (std::vector<std::string>{"show", "welcome", "show", "wizard", "tips"}));
  EXPECT_EQ(gMainVisible, 1);
  EXPECT_EQ(gFirstStart, 0);
  calls_.clear();
  tray_->LeftClick();
  EXPECT_EQ(calls_, (std::vector<std::string>{"show"}));

  gReady = 1;
  EXPECT_TRUE(tray_->RightClick(QPoint(0, 0)));
  EXPECT_EQ(tray_->mnuSysTray()->defaultAction(), tray_->mnuRestore());
  tray_->mnuSysTray()->hide();
  bool exited = false;
  tray_->ExitClient = [&] { exited = true; };
  tray_->mnuExit()->trigger();
  EXPECT_TRUE(exited);
  EXPECT_FALSE(tray_->AddTrayIcon());  // the offscreen desktop has no tray
}

}  // namespace
}  // namespace vt::test
