// A fresh data and config folder with the headless main window and the scripted dialogs;
// the mailbox set-up windows are tested on top of it.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "base/globals.h"
#include "core/mailboxes.h"
#include "models/main_window.h"
#include "platform/secrets/secrets.h"
#include "platform/shell/dialogs.h"
#include "records/globals.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world.h"

namespace vt::test {

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class SetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_CONFIG_HOME", (dir_.path() + "/config").c_str(), 1);
    secrets::ForgetKey();
    ResetGlobals();
    window_ = std::make_unique<MainWindow>();
    SetMainWindow(window_.get());
    SetDialogs(nullptr);
    gDataPath = dir_.path() + "/data/";
    std::filesystem::create_directories(gDataPath + "Temp");
    gReady = 1;
  }
  void TearDown() override {
    SetDialogs(nullptr);
    SetMainWindow(nullptr);
    ResetGlobals();
    secrets::ForgetKey();
    unsetenv("XDG_CONFIG_HOME");
  }
  // A mailbox with the defaults of a new one, added to gAccounts.
  static std::shared_ptr<clsAccount> AddNewMailbox(const std::string& key, const std::string& name) {
    return AddMailbox(key, name, [&name](clsAccount& a) {
      AccountSetDefaults(a);
      a.AccountName = name;
      a.AccountEmail = name + "@example.org";
      a.AccountFrom = name;
      a.MailHost = "pop.example.org";
      a.PopUsername = name;
      a.SmtpHost = "smtp.example.org";
    });
  }
  static std::string Read(const std::string& path) { return ReadFile(path); }
  // Accounts.dat as a reader that starts afresh sees it (its own tree, not the window's).
  std::unique_ptr<clsAccounts> Reread() {
    MainWindow scratch;
    SetMainWindow(&scratch);
    auto r = std::make_unique<clsAccounts>();
    r->ReadProperties();
    SetMainWindow(window_.get());
    return r;
  }
  static ScriptedDialogs& boxes() { return *scriptedDialogs(); }
  TempDir dir_;
  std::unique_ptr<MainWindow> window_;
};

}  // namespace vt::test
