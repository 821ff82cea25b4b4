// A fresh data folder with mailbox "Home" (A1, the default: folders Work with its
// subfolder Plans, Trash) and mailbox "Office" (A2: Work, Trash), on whatever main
// window is installed (the headless one unless a test installs the client's).
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/globals.h"
#include "base/oledate.h"
#include "models/main_window.h"
#include "platform/shell/dialogs.h"
#include "records/account.h"
#include "records/folder.h"
#include "records/globals.h"
#include "records/note.h"
#include "tests/support/world.h"

namespace vt::test {

class NotebookFixture : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    SetDialogs(nullptr);
    SetShell(nullptr);
    InstallWindow();
    gReady = 1;
    AddMailbox("A1", "Home", [](clsAccount& a) { a.AccountDefault = 1; });
    AddMailbox("A2", "Office");
    AddFolder("W1", "A1", "Work");
    AddFolder("P1", "A1", "Plans", kUserFolder, "W1");
    AddFolder("T1", "A1", "Trash", kTrash);
    AddFolder("W2", "A2", "Work");
    AddFolder("T2", "A2", "Trash", kTrash);
  }
  void TearDown() override {
    SetFixedNow(0);
    SetMainWindow(nullptr);
    WorldTest::TearDown();
    SetDialogs(nullptr);
    SetShell(nullptr);
  }
  virtual void InstallWindow() { SetMainWindow(nullptr); }

  static std::shared_ptr<clsNote> Note(const std::string& key, const std::string& account, const std::string& folder,
                                       const std::string& subject, const std::string& text = "") {
    auto n = std::make_shared<clsNote>();
    n->NoteKey = key;
    n->NoteAccount = account;
    n->NoteFolder = folder;
    n->NoteSubject = subject;
    n->NoteText = text;
    n->NoteBackColor = 0xFFFFFF;
    return n;
  }
  static ScriptedDialogs& Boxes() { return *scriptedDialogs(); }
  static std::vector<std::string> Titles() {
    std::vector<std::string> out;
    for (const auto& r : Boxes().requests) out.push_back(r.title);
    return out;
  }
};

}  // namespace vt::test
