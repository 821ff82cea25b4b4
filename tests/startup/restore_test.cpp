// "Open Backup..." with the real transfer program: it is stopped before anything in the
// data folder is replaced and runs again afterwards, also after a cancelled dialog or an
// archive that is refused.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/backup.h"

#include "base/atomic_write.h"
#include "base/file_system.h"
#include "base/globals.h"
#include "base/oledate.h"
#include "core/document.h"
#include "core/startup.h"
#include "models/main_window.h"
#include "pipeline/intake.h"
#include "platform/shell/dialogs.h"
#include "platform/zip/zip_archive.h"
#include "records/account.h"
#include "records/globals.h"
#include "tests/startup/startup_app.h"
#include "tests/support/programs.h"
#include "tests/support/temp_dir.h"
#include "ui/frame/frm_main.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A client's globals on a data folder of its own, with the real transfer program, which finds
// the folder (and the config folder, when given) through the environment; all put back after.
class ClientWithServer {
 public:
  explicit ClientWithServer(const std::string& data, const std::string& config = "") : config_(!config.empty()) {
    vt::test::StartupApp();
    vt::ResetGlobals();
    vt::ResetShutdown();
    gDataPath = data;
    ::setenv("VELTRANE_DATA", data.c_str(), 1);
    if (config_) ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    vt::CreateFolders();
    vt::SetDialogs(nullptr);
    vt::SetShell(nullptr);
    vt::SetServerProgramPath(VELTRANE_SERVER_PROGRAM);
  }
  ~ClientWithServer() {
    vt::SetServerProgramPath("");
    ::unsetenv("VELTRANE_DATA");
    if (config_) ::unsetenv("XDG_CONFIG_HOME");
    vt::SetDialogs(nullptr);
    vt::SetShell(nullptr);
    vt::ResetShutdown();
    vt::ResetGlobals();
  }
  ClientWithServer(const ClientWithServer&) = delete;
  ClientWithServer& operator=(const ClientWithServer&) = delete;

 private:
  bool config_;
};

TEST(RestoreWithServer, TransferProgramStopsAroundTheRestoreAndRunsAgain) {
  vt::test::TempDir dir, out;
  ClientWithServer client(dir.path() + "/");
  {
    vt::ui::frmMain window;
    vt::SetMainWindow(&window);
    vt::InitDocument(vt::frmMain());  // the first start's mailbox
    gReady = 1;
    vt::tmrDistributeMailEnabled = true;
    const std::string lock = gDataPath + vt::kServerLock;
    auto running = [&] { return vt::IsLocked(lock); };
    ASSERT_TRUE(vt::StartServer());
    ASSERT_TRUE(vt::test::WaitFor(running, vt::test::kHangLimit));

    // A backup of the first start's store.
    const std::string vbf = out.path() + "/b.vbf";
    vt::scriptedDialogs()->paths.push_back(vbf);
    window.MenuItem("mnuFileSave")->trigger();
    ASSERT_TRUE(fs::exists(vbf));
    EXPECT_TRUE(running()) << "a backup leaves the transfer program running";

    // A second mailbox later; the restore brings back the one of the backup.
    auto a = std::make_shared<vt::clsAccount>();
    a->AccountKey = "B2";
    a->AccountName = "Later";
    gAccounts.Add(a);
    vt::SaveDocument(vt::frmMain());
    struct Clock {
      Clock() { vt::SetFixedNow(vt::MakeDate(2026, 12, 16, 2, 14, 0)); }
      ~Clock() { vt::SetFixedNow(0); }
    } clock;
    vt::scriptedDialogs()->paths.push_back(vbf);
    window.MenuItem("mnuFileOpen")->trigger();
    EXPECT_EQ(gAccounts.count(), 1);
    EXPECT_FALSE(gAccounts.Item("B2"));
    EXPECT_TRUE(fs::exists(gDataPath + vt::kServerFlag));
    EXPECT_TRUE(vt::test::WaitFor(running, vt::test::kHangLimit)) << "the transfer program runs again";
    // The data it replaced are kept beside the backup, and the box names that file.
    const std::string copy = out.path() + "/Before restore 2026-12-16 0214.vbf";
    ASSERT_TRUE(fs::exists(copy));
    ASSERT_FALSE(vt::scriptedDialogs()->requests.empty());
    EXPECT_NE(vt::scriptedDialogs()->requests.back().text.find(copy), std::string::npos);

    // An archive that is no backup (a photo and a readme) is refused with a message; the
    // data stay as they are.
    std::string notBackup;
    ASSERT_TRUE(vt::WriteZip({{"photo.jpg", "\xff\xd8 picture"}, {"readme.txt", "read me"}}, notBackup));
    ASSERT_TRUE(modTools::AtomicWriteFile(out.path() + "/photos.vbf", notBackup));
    std::string accounts;
    ASSERT_TRUE(modTools::ReadAllBytes(gDataPath + "Accounts.dat", accounts));
    vt::scriptedDialogs()->requests.clear();
    vt::scriptedDialogs()->paths.push_back(out.path() + "/photos.vbf");
    window.MenuItem("mnuFileOpen")->trigger();
    const auto& shown = vt::scriptedDialogs()->requests;
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().title, "Open Backup");
    EXPECT_NE(shown.back().text.find("holds none of the files of a backup"), std::string::npos) << shown.back().text;
    std::string now;
    ASSERT_TRUE(modTools::ReadAllBytes(gDataPath + "Accounts.dat", now));
    EXPECT_EQ(now, accounts);
    EXPECT_FALSE(fs::exists(gDataPath + "photo.jpg"));
    EXPECT_EQ(gAccounts.count(), 1);
    EXPECT_TRUE(vt::test::WaitFor(running, vt::test::kHangLimit));

    // Opening the kept copy brings the later mailbox back.
    vt::scriptedDialogs()->paths.push_back(copy);
    window.MenuItem("mnuFileOpen")->trigger();
    EXPECT_TRUE(gAccounts.Item("B2"));
    EXPECT_TRUE(vt::test::WaitFor(running, vt::test::kHangLimit));

    // Cancelled: nothing is deleted, and the transfer program runs again.
    window.MenuItem("mnuFileOpen")->trigger();
    EXPECT_TRUE(fs::exists(gDataPath + "Accounts.dat"));
    EXPECT_TRUE(vt::test::WaitFor(running, vt::test::kHangLimit));
    EXPECT_EQ(gReady, 1);

    vt::StopServer();
    EXPECT_TRUE(vt::test::WaitFor([&] { return !running(); }, vt::test::kHangLimit));
    vt::SetMainWindow(nullptr);
  }
}

// A transfer program that comes up while Open Backup runs (the one the client started just
// before, still on its way up when the restore looked for it) finds the folder taken and
// ends at once: it never runs on the data while they are replaced, and the restore goes on.
TEST(RestoreWithServer, TransferProgramStartingDuringTheRestoreEndsAtOnce) {
  vt::test::TempDir home, out;
  ClientWithServer client(home.path() + "/data/", home.path() + "/config");
  {
    vt::ui::frmMain window;
    vt::SetMainWindow(&window);
    vt::InitDocument(vt::frmMain());
    gReady = 1;
    vt::tmrDistributeMailEnabled = true;
    const std::string lock = gDataPath + vt::kServerLock;
    const std::string vbf = out.path() + "/b.vbf";
    vt::scriptedDialogs()->paths.push_back(vbf);
    window.MenuItem("mnuFileSave")->trigger();
    ASSERT_TRUE(fs::exists(vbf));
    auto a = std::make_shared<vt::clsAccount>();
    a->AccountKey = "B2";
    gAccounts.Add(a);
    vt::SaveDocument(vt::frmMain());

    // The process that holds the transfer program's lock, as the lock file names it.
    auto holder = [&]() -> pid_t {
      return vt::IsLocked(lock) ? static_cast<pid_t>(std::atol(modTools::ReadFile(lock).c_str())) : 0;
    };
    std::unique_ptr<vt::test::Program> late;
    window.restoreServerStopped = [&] {
      late = std::make_unique<vt::test::Program>(VELTRANE_SERVER_PROGRAM, home.path());
      // Up, it either holds the folder or has found it taken and ended.
      ASSERT_TRUE(vt::test::WaitFor([&] { return !late->Running() || holder() == late->pid(); }, vt::test::kHangLimit));
    };
    vt::scriptedDialogs()->paths.push_back(vbf);
    window.MenuItem("mnuFileOpen")->trigger();
    ASSERT_TRUE(late);
    EXPECT_EQ(late->Wait(0s), 0) << "the late transfer program ran on the folder during the restore";
    EXPECT_EQ(gAccounts.count(), 1);
    EXPECT_FALSE(gAccounts.Item("B2"));
    ASSERT_FALSE(vt::scriptedDialogs()->requests.empty());
    EXPECT_NE(vt::scriptedDialogs()->requests.back().text.find("has been restored"), std::string::npos)
        << vt::scriptedDialogs()->requests.back().text;
    EXPECT_TRUE(vt::test::WaitFor([&] { return vt::IsLocked(lock); }, vt::test::kHangLimit))
        << "the transfer program runs again";
    vt::StopServer();
    ASSERT_TRUE(vt::test::WaitFor([&] { return !vt::IsLocked(lock); }, vt::test::kHangLimit));

    // A transfer program that holds the folder throughout is waited for as long as the window
    // allows; then nothing is replaced, and the box says why.
    window.restoreServerStopped = nullptr;
    window.serverStopWait = 200;
    vt::InstanceLock other;
    ASSERT_TRUE(other.LockFile(lock));
    gAccounts.Add(a);
    vt::SaveDocument(vt::frmMain());
    vt::scriptedDialogs()->paths.push_back(vbf);
    window.MenuItem("mnuFileOpen")->trigger();
    EXPECT_TRUE(gAccounts.Item("B2"));
    EXPECT_NE(vt::scriptedDialogs()->requests.back().text.find("the transfer program did not stop"), std::string::npos)
        << vt::scriptedDialogs()->requests.back().text;
    other.Release();
    vt::StopServer();
    vt::SetMainWindow(nullptr);
  }
}

}  // namespace
