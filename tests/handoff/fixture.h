// A fresh data folder (with Temp) and empty collections for each test, mailboxes "A1" and
// "A2" polled, the ready flag up and scripted dialogs.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/counted_text.h"
#include "base/globals.h"
#include "models/main_window.h"
#include "pipeline/control.h"
#include "pipeline/definitions.h"
#include "pipeline/handoff.h"
#include "pipeline/status.h"
#include "platform/shell/dialogs.h"
#include "records/globals.h"
#include "records/letter.h"
#include "tests/support/temp_dir.h"

namespace vt::test {

// Base of the tests that run the pipeline's timers. The state lives in the program's globals, so a
// derived fixture calls this SetUp before its own steps and this TearDown after them, as
// DefinitionsTest does.
class PipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGlobals();
    SetDialogs(nullptr);
    statusControls() = StatusControls();
    pollingMenu() = PollingMenu();
    updateState() = UpdateState();
    tmrSend() = SendTimer();
    frmMain().statusLine = StatusLine();
    // Ends in a slash because file names are appended to it directly.
    gDataPath = dir_.path() + "/";
    std::filesystem::create_directories(gDataPath + "Temp");
    std::filesystem::create_directories(gDataPath + "Attachments");
    for (const char* key : {"A1", "A2"}) {
      auto a = std::make_shared<clsAccount>();
      a->AccountKey = key;
      a->AccountName = std::string("Box ") + key;
      a->AccountPoll = 1;
      // A fatal failure leaves SetUp here with the ready flag still down, and gtest then skips the
      // test body.
      ASSERT_TRUE(gAccounts.Add(a));
    }
    StatusBarEnsure(frmMain().statusLine);
    // Raised last, once accounts and status bar exist, since the timers hold back their work while
    // it is 0.
    gReady = 1;
  }
  void TearDown() override {
    ResetGlobals();
    SetDialogs(nullptr);
  }

  // A letter of the mailbox with its message file written.
  static std::shared_ptr<clsLetter> Queue(const std::string& file, const std::string& account,
                                          const std::string& subject, int16_t status = -1) {
    auto l = std::make_shared<clsLetter>();
    l->LetterFile = file;
    l->LetterAccount = account;
    l->LetterSubject = subject;
    l->LetterTo = "bob@example.org";
    l->LetterBodyText = "Hello";
    l->LetterStatus = status;
    // The file is written before the letter joins the collection, so a tick that finds the letter
    // queued also finds its file.
    EXPECT_TRUE(l->SaveFileXML());
    EXPECT_TRUE(gLetters.Add(l));
    return l;
  }
  static bool Exists(const std::string& name) { return std::filesystem::exists(gDataPath + name); }
  static void Put(const std::string& name, const std::string& counted) {
    (void)modTools::WriteCountedText(counted, gDataPath + name);
  }
  // Dereferences without a check, so it may be called just while scripted dialogs are installed.
  static ScriptedDialogs& Boxes() { return *scriptedDialogs(); }

  TempDir dir_;
};

}  // namespace vt::test
