// A fresh data folder and empty collections for each test, with mailbox "A1" (folders
// "F1" and its child "F2") and mailbox "A2".
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/globals.h"
#include "records/globals.h"
#include "records/main_window.h"
#include "records/record_text.h"
#include "tests/support/temp_dir.h"

namespace vt::test {

// Tests share state through the global collections, the main window's folder tree and gDataPath,
// which the static helpers read or change directly. SetUp clears the globals before it sets
// gDataPath, then adds mailboxes ahead of the folders that name them. TearDown resets the globals
// while the temporary directory member still exists.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGlobals();
    gDataPath = dir_.path() + "/";
    std::filesystem::create_directories(gDataPath + "Attachments");
    for (const char* key : {"A1", "A2"}) {
      auto a = std::make_shared<clsAccount>();
      a->AccountKey = key;
      a->AccountName = key;
      ASSERT_TRUE(gAccounts.Add(a));
    }
    AddFolder("F1", "A1", "");
    // F1 has to come first, because AddFolder finds the parent's tree node by its key.
    AddFolder("F2", "A1", "F1");
  }
  void TearDown() override { ResetGlobals(); }

  static void AddFolder(const std::string& key, const std::string& account, const std::string& parent) {
    auto f = std::make_shared<clsFolder>();
    f->folderKey = key;
    f->FolderAccount = account;
    f->folderName = key;
    gFolders.Add(f);
    if (!parent.empty()) frmMain().tvFolders.SetParent(frmMain().tvFolders.FindKey(key), frmMain().tvFolders.FindKey(parent));
  }
  static void AddContact(const std::string& key, const std::string& account, const std::string& email,
                         const std::string& name, const std::string& folder = "") {
    auto c = std::make_shared<clsContact>();
    c->ContactKey = key;
    c->ContactAccountKey = account;
    c->ContactEmail = email;
    c->ContactName = name;
    c->ContactFolder = folder;
    gContacts.Add(c);
  }
  static void Select(const std::string& key) { frmMain().tvFolders.Select(frmMain().tvFolders.FindKey(key)); }
  // Marks the message list's column (1-based) as the sort column.
  static void MarkInboxColumn(int column) {
    auto& h = frmMain().lstInbox.ColumnHeaders;
    // Replacing all seven headers drops any earlier mark, so at most one column is tagged.
    h.assign(7, {});
    // Column 3 tags index 2; 0 leaves every column unmarked, and 7 is the highest valid value.
    if (column > 0) h[static_cast<std::size_t>(column - 1)].Tag = "1";
  }
  static void WriteData(const std::string& name, const std::string& text = "x") {
    // The temporary stream closes when this statement ends, so the text is flushed before the
    // caller continues.
    std::ofstream(gDataPath + name, std::ios::binary) << text;
  }
  static bool DataExists(const std::string& name) { return std::filesystem::exists(gDataPath + name); }

  TempDir dir_;
};

}  // namespace vt::test
