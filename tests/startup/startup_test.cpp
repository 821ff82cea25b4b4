#include <gtest/gtest.h>

#include <filesystem>

#include "base/atomic_write.h"
#include "base/globals.h"
#include "core/startup.h"
#include "platform/shell/dialogs.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vt::ResetGlobals();
    vt::SetDialogs(nullptr);
    vt::SetShell(nullptr);
    gDataPath = dir.path() + "/";
    vt::CreateFolders();
  }
  void TearDown() override {
    vt::SetServerProgramPath("");
    vt::SetDialogs(nullptr);
    vt::SetShell(nullptr);
    vt::ResetGlobals();
  }
  vt::test::TempDir dir;
};

TEST_F(StartupTest, DataVersionIsTheFirstFourBytesOfPrefs) {
  struct Case {
    std::string bytes;
    int32_t want;
  } cases[] = {
      {std::string("\x4b\0\0\0rest", 8), 75},
      {std::string("\x4c\0\0\0", 4), 76},
      {std::string("\xff\xff\xff\xff", 4), -1},
      {std::string("\x4c\0", 2), 0},  // too short
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(modTools::AtomicWriteFile(gDataPath + "Prefs.dat", c.bytes));
    EXPECT_EQ(vt::GetDataVersion(), c.want);
  }
  fs::remove(gDataPath + "Prefs.dat");
  EXPECT_EQ(vt::GetDataVersion(), 0);
}

TEST_F(StartupTest, ServerThatCannotStartIsReported) {
  vt::SetServerProgramPath(dir.path() + "/missing/VeltraneServer");
  EXPECT_FALSE(vt::StartServer());
  auto& asked = vt::scriptedDialogs()->requests;
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].title, "Error starting server");
  EXPECT_EQ(asked[0].text.rfind("Error starting server - ", 0), 0u) << asked[0].text;
  EXPECT_EQ(asked[0].icon, vt::MsgIcon::Critical);

  // The run flag and a poll request go with StopServer; Temp keeps its subfolder.
  ASSERT_TRUE(modTools::AtomicWriteFile(gDataPath + "Temp/poll.dat", "k"));
  ASSERT_TRUE(modTools::AtomicWriteFile(gDataPath + "Temp/Mailto.dat", "m"));
  vt::StopServer();
  EXPECT_FALSE(fs::exists(gDataPath + "Temp/server.tmp"));
  EXPECT_FALSE(fs::exists(gDataPath + "Temp/poll.dat"));
  vt::EmptyTemp();
  EXPECT_FALSE(fs::exists(gDataPath + "Temp/Mailto.dat"));
  EXPECT_TRUE(fs::is_directory(gDataPath + "Temp/Unzip"));
}

TEST_F(StartupTest, FolderLockAdmitsOneHolder) {
  vt::InstanceLock first, second;
  std::string folder = dir.path() + "/fresh/data";
  ASSERT_TRUE(first.LockFolder(folder));
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_TRUE(fs::is_empty(folder)) << "the lock creates no file";
  EXPECT_TRUE(vt::IsLocked(folder));
  EXPECT_FALSE(second.LockFolder(folder));
  first.Release();
  EXPECT_FALSE(vt::IsLocked(folder));
  EXPECT_TRUE(second.LockFolder(folder));
}

}  // namespace

namespace {
TEST_F(StartupTest, DefaultClientIsOurDesktopFileFirstForMailto) {
  std::string config = dir.path() + "/config";
  fs::create_directories(config);
  const char* old = std::getenv("XDG_CONFIG_HOME");
  std::string saved = old ? old : "";
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  struct Case {
    std::string list;
    int16_t want;
  } cases[] = {
      {"[Default Applications]\nx-scheme-handler/mailto=veltrane.desktop\n", -1},
      {"[Default Applications]\r\nx-scheme-handler/mailto=veltrane.desktop;other.desktop;\r\n", -1},
      {"[Default Applications]\nx-scheme-handler/mailto=other.desktop;veltrane.desktop\n", 0},
      {"[Default Applications]\nx-scheme-handler/mailto=Veltrane.desktop\n", 0},
      {"[Added Associations]\nx-scheme-handler/mailto=veltrane.desktop\n", 0},
      {"", 0},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(modTools::AtomicWriteFile(config + "/mimeapps.list", c.list));
    EXPECT_EQ(vt::IsDefaultClient(), c.want) << c.list;
  }
  fs::remove(config + "/mimeapps.list");
  EXPECT_EQ(vt::IsDefaultClient(), 0);
  if (old)
    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
}
}  // namespace
