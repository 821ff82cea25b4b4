// A letter sent and the client killed with SIGKILL right after, well before its periodic
// save: after the restart the letter is queued, and no letter file or attachment copy is
// left that no record names. (The letters store was saved only by the periodic save, every
// 60 seconds: the letter was in no folder after the restart, and its files stayed.)
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "base/atomic_write.h"
#include "base/file_system.h"
#include "base/globals.h"
#include "base/paths.h"
#include "core/document.h"
#include "core/maintenance.h"
#include "core/prefs.h"
#include "core/startup.h"
#include "models/main_window.h"
#include "records/globals.h"
#include "tests/crash/child.h"
#include "tests/support/programs.h"
#include "tests/support/temp_dir.h"
#include "tests/support/time_limits.h"

namespace vt::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The stores as a start reads them.
void Load(const std::string& data) {
  ResetGlobals();
  ResetPrefsGlobals();
  SetMainWindow(nullptr);
  gDataPath = data;
  InitDocument(vt::frmMain());
}

// The real client started on the home folder and ended as the desktop ends it, once it is up.
void StartAndExit(const std::string& home) {
  const std::string data = home + "/data/";
  Program client(VELTRANE_CLIENT_PROGRAM, home);
  ASSERT_TRUE(
      WaitFor([&] { return fs::exists(data + "Temp/server.tmp") && IsLocked(data + kServerLock); }, kHangLimit));
  client.Signal(SIGTERM);
  ASSERT_EQ(client.Wait(kHangLimit), 0) << modTools::ReadFile(home + "/dialogs.log");
}

TEST(LetterKill, ALetterSentRightBeforeAKillIsQueuedAfterTheRestartAndLeavesNoOrphan) {
  TempDir dir;
  const std::string home = dir.path(), data = home + "/data/";
  setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
  // A first start and exit: the data folder with its stores.
  ASSERT_NO_FATAL_FAILURE(StartAndExit(home));
  const std::string attachment = home + "/Quarterly report.pdf";
  std::ofstream(attachment, std::ios::binary) << std::string(4u << 20, 'q');

  std::string file;
  {
    Child sender({VELTRANE_LETTER_SENDER, attachment},
                 {"VELTRANE_DATA=" + data, "XDG_CONFIG_HOME=" + home + "/config", "XDG_RUNTIME_DIR=" + home + "/run",
                  "HOME=" + home, "QT_QPA_PLATFORM=offscreen"});
    ASSERT_TRUE(sender.Started());
    ASSERT_TRUE(sender.WaitFor(".xml\n", kHangLimit)) << sender.Output();
    sender.Kill();
    const std::string& out = sender.Output();
    const std::size_t at = out.find("sent ");
    ASSERT_NE(at, std::string::npos) << out;
    file = out.substr(at + 5, out.find('\n', at) - at - 5);
  }

  // The stores as the kill left them: the letter is queued, with its file and attachment.
  Load(data);
  auto letter = gLetters.mItems.Item(file);
  ASSERT_TRUE(letter) << "the letter is in no folder";
  EXPECT_EQ(letter->LetterStatus, kLetterQueued);
  EXPECT_TRUE(fs::exists(data + file));
  ASSERT_EQ(letter->LetterAttachments.All().size(), 1u);
  EXPECT_TRUE(fs::exists(letter->LetterAttachments.All()[0]->filePath));

  // The transfer program the killed client started ends first, as the restart's own start
  // makes it end (its run flag deleted), so that the restart is seen up by its own.
  modTools::DeleteFileLiteral(data + kServerFlag);
  ASSERT_TRUE(WaitFor([&] { return !IsLocked(data + kServerLock); }, kHangLimit));

  // The restart (and its exit): the letter stays, and every letter file and attachment copy
  // of the data folder is one a record names. The folder is looked at once the transfer
  // program started on it has ended (its run flag went at the exit): until then it may be
  // writing a file of its own there.
  ASSERT_NO_FATAL_FAILURE(StartAndExit(home));
  EXPECT_TRUE(WaitFor([&] { return !IsLocked(data + kServerLock); }, kHangLimit));
  Load(data);
  letter = gLetters.mItems.Item(file);
  ASSERT_TRUE(letter) << "the letter is in no folder after the restart";
  std::set<std::string> named;
  for (int32_t i = 1; i <= gLetters.count(); ++i) {
    auto l = gLetters.Item(i);
    named.insert(l->LetterFile);
    for (const auto& f : l->LetterAttachments.All()) named.insert(fs::path(f->filePath).filename().string());
  }
  for (const std::string& name : MessageFiles("Letter")) EXPECT_TRUE(named.count(name)) << name << " is named by none";
  for (const auto& e : fs::directory_iterator(data + "Attachments"))
    EXPECT_TRUE(named.count(e.path().filename().string())) << e.path() << " is named by none";
  for (const auto& e : fs::recursive_directory_iterator(data))
    EXPECT_FALSE(modTools::IsWriteLeftover(e.path().filename().string())) << e.path();
  ResetGlobals();
  unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace vt::test
