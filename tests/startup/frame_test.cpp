/*
 * Drives the main window through showing, closing and exiting, and checks its state, the globals
 * and the files in a temporary data folder. Closing puts the window away without ending the
 * client, while the Exit action of either menu runs the shutdown, which then stays done until
 * ResetShutdown.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <filesystem>

#include "base/atomic_write.h"
#include "base/globals.h"
#include "core/prefs.h"
#include "core/startup.h"
#include "models/main_window.h"
#include "tests/startup/startup_app.h"
#include "tests/support/temp_dir.h"
#include "ui/frame/frm_main.h"

namespace fs = std::filesystem;

namespace {

class FrameTest : public ::testing::Test {
 protected:
  // The application comes first because Qt widgets cannot be built without one. The window is
  // registered last, once the globals and folders it may use are ready.
  void SetUp() override {
    vt::test::StartupApp();
    vt::ResetGlobals();
    vt::ResetShutdown();
    gDataPath = dir.path() + "/";
    vt::CreateFolders();
    window = std::make_unique<vt::ui::frmMain>();
    vt::SetMainWindow(window.get());
  }
  // The window is unregistered before it is destroyed, so the global pointer never outlives it.
  void TearDown() override {
    vt::SetMainWindow(nullptr);
    window.reset();
    vt::ResetShutdown();
    vt::ResetGlobals();
  }
  QAction* TrayItem(const QString& text) {
    for (QAction* a : window->trayMenu()->actions())
      if (a->text() == text) return a;
    return nullptr;
  }
  vt::test::TempDir dir;
  std::unique_ptr<vt::ui::frmMain> window;
};

TEST_F(FrameTest, StartsHiddenAndTheCloseBoxNeverEndsTheClient) {
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(window->windowTitle(), "Veltrane");
  window->RestoreMain();
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(gMainVisible, 1);
  window->close();
  EXPECT_EQ(gMainVisible, 0);
  EXPECT_FALSE(window->Exiting());
  EXPECT_FALSE(vt::ShutdownDone());
  // Without a tray the window stays reachable (minimised) instead of vanishing.
  if (!window->AddTrayIcon()) {
    EXPECT_TRUE(window->isMinimized());
  }
}

TEST_F(FrameTest, ExitFromEitherMenuRunsTheOrderlyExitOnce) {
  for (const char* which : {"file", "tray"}) {
    SCOPED_TRACE(which);
    // Without this the second pass would find the shutdown already done and its Exit would do
    // nothing.
    vt::ResetShutdown();
    // The assignment destroys the previous window, so the new one has to be registered at once.
    window = std::make_unique<vt::ui::frmMain>();
    vt::SetMainWindow(window.get());
    ASSERT_TRUE(modTools::AtomicWriteFile(gDataPath + "Temp/server.tmp", std::string("\x01\x00", 2)));
    ASSERT_TRUE(modTools::AtomicWriteFile(gDataPath + "Temp/Unzip/part.bin", "x"));
    // Removed so that finding it afterwards proves this exit saved the preferences.
    fs::remove(gDataPath + "Prefs.dat");
    gReady = 1;
    gMainWindowState = 0;
    window->setGeometry(100, 100, 900, 700);

    QAction* exit = std::string(which) == "file" ? window->mnuFileExit() : TrayItem("Exit");
    ASSERT_NE(exit, nullptr);
    exit->trigger();
    EXPECT_TRUE(window->Exiting());
    EXPECT_TRUE(vt::ShutdownDone());
    EXPECT_EQ(gReady, 0);
    EXPECT_FALSE(fs::exists(gDataPath + "Temp/server.tmp"));
    EXPECT_FALSE(fs::exists(gDataPath + "Temp/Unzip/part.bin"));
    EXPECT_TRUE(fs::exists(gDataPath + "Prefs.dat"));
    EXPECT_GT(gMainWindowWidth, 0) << "the placement is taken for the next start";
    EXPECT_FALSE(window->isVisible());
    // A second Exit (a signal after the menu, the session's end) does nothing more.
    ASSERT_TRUE(modTools::AtomicWriteFile(gDataPath + "Temp/later.dat", "x"));
    // The first exit emptied Temp, so the survival of later.dat shows the cleanup did not run
    // again.
    exit->trigger();
    EXPECT_TRUE(fs::exists(gDataPath + "Temp/later.dat"));
    fs::remove(gDataPath + "Temp/later.dat");
  }
  ASSERT_NE(TrayItem("Restore"), nullptr);
  ASSERT_NE(TrayItem("Help..."), nullptr);
}

}  // namespace
