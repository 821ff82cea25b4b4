/*
 * Checks where data, help and settings files end up, using real files in a temporary folder.
 * Environment variables are redirected first, because the path lookups depend on them, and the
 * scoped guard puts them back when its block ends. The data folder test also goes through the
 * global gDataPath, which outlives that guard and so has to be reset separately. Help requests are
 * captured by a recording shell and inspected afterwards.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/file_system.h"
#include "base/globals.h"
#include "base/paths.h"
#include "base/settings_file.h"
#include "core/help.h"
#include "platform/shell/dialogs.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {
class EnvVar {
 public:
  // Keeps the name pointer without copying it, so the name must outlive the object; string
  // literals do.
  EnvVar(const char* name, const std::string& value) : name_(name) {
    if (const char* v = std::getenv(name)) old_ = v, had_ = true;
    setenv(name, value.c_str(), 1);
  }
  ~EnvVar() {
    if (had_)
      setenv(name_, old_.c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::string old_;
  // Tells a variable that was unset from one that was set to an empty string, since old_ is empty
  // in both cases.
  bool had_ = false;
};
}  // namespace

TEST(DataFolder, LocationAndSubfoldersWithOwnerOnlyMode) {
  vt::test::TempDir dir;
  {
    EnvVar xdg("XDG_DATA_HOME", dir.path() + "/xdg");
    unsetenv("VELTRANE_DATA");
    EXPECT_EQ(vt::DefaultDataFolder(), dir.path() + "/xdg/Veltrane/");
    EnvVar data("VELTRANE_DATA", dir.path() + "/data");
    EXPECT_EQ(vt::DefaultDataFolder(), dir.path() + "/data/");
    // Must run while VELTRANE_DATA is still set: gDataPath keeps the temporary folder after the
    // block ends, and the folders below are created there.
    vt::ResetCoreGlobals();
    EXPECT_EQ(gDataPath, dir.path() + "/data/");
  }
  ASSERT_TRUE(vt::CreateDataFolders());
  for (const char* sub : {"", "Temp", "Temp/Unzip", "Cleanup", "Attachments"}) {
    struct stat st {};
    std::string p = gDataPath + sub;
    ASSERT_EQ(::stat(p.c_str(), &st), 0) << p;
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << p;
    // The mask drops the file type bits, leaving read, write and search for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u) << p;
  }
  // Creating them again changes nothing and succeeds.
  EXPECT_TRUE(vt::CreateDataFolders());
  // The variables are restored by now, so this moves gDataPath off the temporary folder.
  vt::ResetCoreGlobals();
}

TEST(Help, TopicOpensThroughTheShell) {
  vt::RecordingShell shell;
  vt::SetShell(&shell);
  modTools::ShowHelpTopic("");
  modTools::ShowHelpTopic("../../etc/passwd");
  // The shell is a local object, so its pointer is withdrawn before the first ASSERT, which could
  // leave the test early.
  vt::SetShell(nullptr);
  ASSERT_EQ(shell.requests.size(), 2u);
  EXPECT_EQ(shell.requests[0].verb, "file");
  EXPECT_EQ(fs::path(shell.requests[0].target).filename(), "introduction.htm");
  EXPECT_TRUE(fs::exists(shell.requests[0].target)) << shell.requests[0].target;
  // A topic is a bare page name inside the help folder.
  EXPECT_EQ(fs::path(shell.requests[1].target).parent_path(), fs::path(shell.requests[0].target).parent_path());
  EXPECT_EQ(fs::path(shell.requests[1].target).filename(), "passwd");
  EXPECT_TRUE(fs::exists(VELTRANE_BINARY_DIR "/bin/help/introduction.htm"));
}

TEST(SettingsFile, ValuesReadAndWrittenAndTheEarlierFileTakenOver) {
  vt::test::TempDir dir;
  EnvVar xdg("XDG_CONFIG_HOME", dir.path());
  const std::string folder = dir.path() + "/Veltrane/";
  fs::create_directories(folder);
  {
    std::ofstream(folder + "registry.ini") << "HKEY_CURRENT_USER\\Software\\Veltrane\\DefinitionsAddress=https://a/\n";
  }
  std::string value;
  // The first read also renames the earlier file. Names match whatever their case; -1 means found
  // and 0 means missing.
  EXPECT_EQ(modTools::ReadRegistry("hkey_current_user", "software\\veltrane", "definitionsaddress", value), -1);
  EXPECT_EQ(value, "https://a/");
  EXPECT_FALSE(fs::exists(folder + "registry.ini"));
  EXPECT_TRUE(fs::exists(folder + "settings.ini"));

  // A value is replaced in place, line breaks become spaces, other values stay.
  ASSERT_TRUE(modTools::WriteSetting("HKEY_CURRENT_USER", "Software\\Veltrane", "Other", "x\ny"));
  ASSERT_TRUE(modTools::WriteSetting("HKEY_CURRENT_USER", "Software\\Veltrane", "DEFINITIONSADDRESS", "https://b/"));
  EXPECT_EQ(modTools::ReadSetting("HKEY_CURRENT_USER", "Software\\Veltrane", "Other", value), -1);
  EXPECT_EQ(value, "x y");
  EXPECT_EQ(modTools::ReadSetting("HKEY_CURRENT_USER", "Software\\Veltrane", "DefinitionsAddress", value), -1);
  EXPECT_EQ(value, "https://b/");
  EXPECT_EQ(modTools::ReadSetting("HKEY_CURRENT_USER", "Software\\Veltrane", "Missing", value), 0);
  // The text from the previous read is cleared when a value is missing.
  EXPECT_EQ(value, "");

  // With both files present the present one wins and the earlier one is left alone.
  { std::ofstream(folder + "registry.ini") << "HKEY_CURRENT_USER\\Software\\Veltrane\\Other=old\n"; }
  EXPECT_EQ(modTools::ReadSetting("HKEY_CURRENT_USER", "Software\\Veltrane", "Other", value), -1);
  EXPECT_EQ(value, "x y");
  EXPECT_TRUE(fs::exists(folder + "registry.ini"));

  // A settings file far over its bound (sparse) is neither read nor written over with one
  // setting: the values it holds are not lost.
  ASSERT_EQ(::truncate((folder + "settings.ini").c_str(), off_t{64} << 20), 0);
  // Truncate has extended the file to 64 * 1048576 = 67108864 bytes, with the old settings still
  // at its start.
  EXPECT_EQ(modTools::ReadSetting("HKEY_CURRENT_USER", "Software\\Veltrane", "Other", value), 0);
  EXPECT_FALSE(modTools::WriteSetting("HKEY_CURRENT_USER", "Software\\Veltrane", "Other", "new"));
  EXPECT_EQ(fs::file_size(folder + "settings.ini"), std::uintmax_t{64} << 20);
}
