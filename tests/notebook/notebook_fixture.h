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
#include "platform/shell/dialogs.h"
#include "records/account.h"
#include "records/folder.h"
#include "records/globals.h"
#include "records/main_window.h"
#include "records/note.h"
#include "tests/support/temp_dir.h"

namespace vt::test {

class NotebookFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGlobals();
    SetDialogs(nullptr);
    SetShell(nullptr);
    gDataPath = dir_.path() + "/";
    InstallWindow();
    gReady = 1;
    AddAccount("A1", "Home", 1);
    AddAccount("A2", "Office", 0);
    AddFolder("W1", "A1", "Work");
    AddFolder("P1", "A1", "Plans", 0, "W1");
    AddFolder("T1", "A1", "Trash", 1);
    AddFolder("W2", "A2", "Work");
    AddFolder("T2", "A2", "Trash", 1);
  }
  void TearDown() override {
    SetFixedNow(0);
    SetMainWindow(nullptr);
    ResetGlobals();
    SetDialogs(nullptr);
    SetShell(nullptr);
  }
  virtual void InstallWindow() { SetMainWindow(nullptr); }

  static void AddAccount(const std::string& key, const std::string& name, int16_t isDefault) {
    auto a = std::make_shared<clsAccount>();
    a->AccountKey = key;
    a->AccountName = name;
    a->AccountDefault = isDefault;
    gAccounts.Add(a);
  }
  // kind: 0 user folder, 1 Trash.
  static void AddFolder(const std::string& key, const std::string& account, const std::string& name, int kind = 0,
                        const std::string& parent = "") {
    auto f = std::make_shared<clsFolder>();
    f->folderKey = key;
    f->FolderAccount = account;
    f->folderName = name;
    f->FolderJunk = kind == 1;
    gFolders.Add(f);
    if (!parent.empty()) frmMain().FoldersMoveNode(frmMain().FoldersFindKey(key), frmMain().FoldersFindKey(parent));
  }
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

  TempDir dir_;
};

}  // namespace vt::test
