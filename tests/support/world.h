// The test world: a fresh data folder with every process-wide value at its start value, and
// the mailboxes, folders, contacts and groups that fixtures build on it. Each record is
// added to its collection (and so to whatever main window is installed) after `setup` has
// filled the fields the test cares about, as the stores themselves add loaded records.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/globals.h"
#include "models/main_window.h"
#include "records/account.h"
#include "records/contact.h"
#include "records/folder.h"
#include "records/globals.h"
#include "records/group.h"
#include "tests/support/temp_dir.h"

namespace vt::test {

// A mailbox with that key and name.
inline std::shared_ptr<clsAccount> AddMailbox(const std::string& key, const std::string& name,
                                              const std::function<void(clsAccount&)>& setup = {}) {
  auto a = std::make_shared<clsAccount>();
  a->AccountKey = key;
  a->AccountName = name;
  if (setup) setup(*a);
  EXPECT_TRUE(gAccounts.Add(a)) << key;
  return a;
}

// What a folder is for: a user's folder or one of a mailbox's system folders.
enum FolderKind : int { kUserFolder = 0, kTrash = 1, kSent = 2, kDrafts = 3 };

// A folder of the mailbox, under the folder `parent` when one is given (else under the
// mailbox). `setup` fills further fields before the folder joins its collection.
inline std::shared_ptr<clsFolder> AddFolder(const std::string& key, const std::string& account, const std::string& name,
                                            const std::function<void(clsFolder&)>& setup,
                                            const std::string& parent = "") {
  auto f = std::make_shared<clsFolder>();
  f->folderKey = key;
  f->FolderAccount = account;
  f->folderName = name;
  if (setup) setup(*f);
  EXPECT_TRUE(gFolders.Add(f)) << key;
  if (!parent.empty())
    frmMain().folderTree.MoveNode(frmMain().folderTree.FindKey(key), frmMain().folderTree.FindKey(parent));
  return f;
}
inline std::shared_ptr<clsFolder> AddFolder(const std::string& key, const std::string& account, const std::string& name,
                                            int kind = kUserFolder, const std::string& parent = "") {
  return AddFolder(
      key, account, name,
      [kind](clsFolder& f) {
        f.FolderJunk = kind == kTrash;
        f.FolderSent = kind == kSent;
        f.FolderDrafts = kind == kDrafts;
      },
      parent);
}

// A contact of the mailbox, kept in `folder` (the mailbox itself when "").
inline std::shared_ptr<clsContact> AddContact(const std::string& key, const std::string& account,
                                              const std::string& name, const std::string& email,
                                              const std::string& folder = "",
                                              const std::function<void(clsContact&)>& setup = {}) {
  auto c = std::make_shared<clsContact>();
  c->SetContactKey(key);
  c->ContactAccountKey = account;
  c->SetContactName(name);
  c->SetContactEmail(email);
  c->ContactFolder = folder;
  if (setup) setup(*c);
  EXPECT_TRUE(gContacts.Add(c)) << key;
  return c;
}

// A group of the mailbox kept in `folder`, with the contacts of those keys as members.
inline std::shared_ptr<clsGroup> AddGroup(const std::string& key, const std::string& account, const std::string& name,
                                          const std::string& folder, const std::vector<std::string>& members = {}) {
  auto g = std::make_shared<clsGroup>();
  g->GroupKey = key;
  g->GroupAccountKey = account;
  g->GroupName = name;
  g->GroupFolder = folder;
  for (const auto& m : members) {
    auto item = std::make_shared<clsGroupItem>();
    item->ContactKey = m;
    g->GroupItems.Add(item);
  }
  EXPECT_TRUE(gGroups.Add(g)) << key;
  return g;
}

// A fresh data folder for each test, with the process-wide values reset before and after.
// Fixtures that need more (a window, folders below the data folder, a config folder) add it
// in their own SetUp after this one.
class WorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGlobals();
    gDataPath = dir_.path() + "/";
  }
  void TearDown() override { ResetGlobals(); }
  // Makes a folder below the data folder ("Attachments", "Temp").
  static void MakeDataFolder(const std::string& name) { std::filesystem::create_directories(gDataPath + name); }

  TempDir dir_;  // the data folder
};

}  // namespace vt::test
