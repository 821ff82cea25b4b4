// "Open Backup..." of a backup whose saved passwords were protected under another key (made
// on another computer or by another user): after the restore one box names the mailbox and
// the password that cannot be read. Restored where the key is, no such box.
#include <gtest/gtest.h>

#include <QAction>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/globals.h"
#include "core/document.h"
#include "core/startup.h"
#include "models/main_window.h"
#include "platform/shell/dialogs.h"
#include "records/account.h"
#include "records/globals.h"
#include "tests/startup/startup_app.h"
#include "tests/support/temp_dir.h"
#include "ui/frame/frm_main.h"

namespace {

TEST(RestoreUnreadPasswords, ABackupOfAnotherKeyNamesItsMailboxesAfterTheRestore) {
  vt::test::StartupApp();
  vt::test::TempDir dir, out, ownConfig, otherConfig;
  vt::ResetGlobals();
  vt::ResetShutdown();
  gDataPath = dir.path() + "/";
  const char* given = std::getenv("XDG_CONFIG_HOME");
  const std::string before = given ? given : "";
  ::setenv("XDG_CONFIG_HOME", ownConfig.path().c_str(), 1);
  vt::CreateFolders();
  vt::SetDialogs(nullptr);
  vt::SetShell(nullptr);
  {
    vt::ui::frmMain window;
    vt::SetMainWindow(&window);
    vt::InitDocument(vt::frmMain());  // the first start's mailbox
    gReady = 1;
    ASSERT_EQ(gAccounts.count(), 1);
    gAccounts.Item(1)->AccountName = "Work";
    gAccounts.Item(1)->PopPassword = "pop-pw";
    vt::SaveDocument(vt::frmMain());
    const std::string vbf = out.path() + "/b.vbf";
    vt::scriptedDialogs()->paths.push_back(vbf);
    window.MenuItem("mnuFileSave")->trigger();
    ASSERT_TRUE(std::filesystem::exists(vbf));

    auto passwordBoxes = [] {
      std::vector<std::string> texts;
      for (const auto& r : vt::scriptedDialogs()->requests)
        if (r.title == "Saved passwords") texts.push_back(r.text);
      return texts;
    };
    // Where the key is: read, nothing to say.
    vt::scriptedDialogs()->requests.clear();
    vt::scriptedDialogs()->paths.push_back(vbf);
    window.MenuItem("mnuFileOpen")->trigger();
    ASSERT_EQ(gAccounts.count(), 1);
    EXPECT_EQ(gAccounts.Item(1)->PopPassword, "pop-pw");
    EXPECT_TRUE(passwordBoxes().empty());

    // Another user's configuration folder: the key is not there.
    ::setenv("XDG_CONFIG_HOME", otherConfig.path().c_str(), 1);
    vt::scriptedDialogs()->requests.clear();
    vt::scriptedDialogs()->paths.push_back(vbf);
    window.MenuItem("mnuFileOpen")->trigger();
    ASSERT_EQ(gAccounts.count(), 1);
    EXPECT_TRUE(gAccounts.Item(1)->PopPasswordUnreadable());
    const std::vector<std::string> boxes = passwordBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("\r\nWork: POP3 password\r\n"), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find("enter them again in each mailbox's properties"), std::string::npos) << boxes[0];

    vt::StopServer();
    vt::SetMainWindow(nullptr);
  }
  if (before.empty())
    ::unsetenv("XDG_CONFIG_HOME");
  else
    ::setenv("XDG_CONFIG_HOME", before.c_str(), 1);
  vt::SetDialogs(nullptr);
  vt::SetShell(nullptr);
  vt::ResetShutdown();
  vt::ResetGlobals();
}

}  // namespace
