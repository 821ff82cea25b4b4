// What the end-to-end tests share: the test program's application object, an event loop
// that runs until a condition holds, and a fixture with a fresh installation (its own data
// and config folders, every process-wide value at its start value) beside the folder's
// loopback Dovecot and Postfix, whose users alice and bob start with empty mailboxes.
#pragma once
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <QApplication>
#include <QElapsedTimer>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "base/file_system.h"
#include "base/globals.h"
#include "base/paths.h"
#include "core/document.h"
#include "core/prefs.h"
#include "core/startup.h"
#include "models/main_window.h"
#include "platform/secrets/secrets.h"
#include "platform/shell/dialogs.h"
#include "tests/support/loopback_mailboxes.h"
#include "tests/support/mail_servers.h"
#include "tests/support/temp_dir.h"
#include "tests/support/window_waits.h"

namespace vt::test {

// The test program's application, made on the first call: offscreen unless a display was
// given (the screenshot scripts run the tests under Xvfb).
inline QApplication& EndToEndApp() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "veltrane-end-to-end-test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// The folder's loopback servers (ok false when they were not started) with the mailboxes of
// alice and bob emptied.
inline MailServers FreshServers() {
  MailServers servers = MailServers::Load();
  if (servers.ok) {
    servers.Clear("alice");
    servers.Clear("bob");
  }
  return servers;
}

// A fresh installation in home_ ($VELTRANE_DATA = home_/data, $XDG_CONFIG_HOME =
// home_/config) with the scripted dialogs and shell. Its data folders are made unless the
// test starts on an empty data folder (emptyDataFolder_ set in the constructor). A transfer
// program that a failed test left running is stopped by the id in its lock file.
class EndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EndToEndApp();
    servers_ = FreshServers();
    ASSERT_TRUE(servers_.ok) << "mail servers not started (VT_MAILTEST_ENV)";
    setenv("VELTRANE_DATA", (home_.path() + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home_.path() + "/config").c_str(), 1);
    unsetenv("VELTRANE_DIALOG_LOG");
    secrets::ForgetKey();
    ResetGlobals();
    ResetPrefsGlobals();
    ResetShutdown();
    SetDialogs(nullptr);
    SetShell(nullptr);
    gDataPath = DefaultDataFolder();
    if (!emptyDataFolder_) {
      ASSERT_TRUE(CreateDataFolders());
    }
  }
  void TearDown() override {
    const std::string lockFile = home_.path() + "/data/" + kServerLock;
    if (IsLocked(lockFile)) {
      const pid_t pid = static_cast<pid_t>(std::atol(modTools::ReadFile(lockFile).c_str()));
      if (pid > 1) ::kill(pid, SIGKILL);
    }
    SetMainWindow(nullptr);
    SetDialogs(nullptr);
    ResetShutdown();
    ResetGlobals();
    secrets::ForgetKey();
    unsetenv("VELTRANE_DATA");
    unsetenv("XDG_CONFIG_HOME");
  }

  std::string Addr(const std::string& user) const { return user + "@" + servers_.domain; }
  // The mailbox of one of the servers' users (tests/support/loopback_mailboxes.h).
  std::shared_ptr<clsAccount> Mailbox(const std::string& key, const std::string& user) const {
    return LoopbackMailbox(servers_, key, user);
  }
  // Accounts.dat of the installation with these mailboxes, polled every `interval` ms.
  void WriteAccounts(const std::vector<std::shared_ptr<clsAccount>>& boxes, int32_t interval = 15000) {
    ASSERT_TRUE(WriteAccountsFile(gDataPath, boxes, interval));
  }

  bool emptyDataFolder_ = false;
  TempDir home_;
  MailServers servers_;
};

}  // namespace vt::test
