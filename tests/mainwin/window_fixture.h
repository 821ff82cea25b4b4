// The main window over a fresh data folder, with mailbox "Home" (A1: user folders Work
// with its subfolder Plans, and Archive; Trash, Sent and Drafts) and mailbox "Office" (A2).
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/globals.h"
#include "base/oledate.h"
#include "core/prefs.h"
#include "records/globals.h"
#include "records/main_window.h"
#include "tests/support/temp_dir.h"
#include "ui/frame/frm_main.h"

namespace vt::test {

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGlobals();
    gDataPath = dir_.path() + "/";
    std::filesystem::create_directories(gDataPath + "Attachments");
    w_ = std::make_unique<ui::frmMain>();
    SetMainWindow(w_.get());
    gReady = 1;
    AddAccount("A1", "Home");
    AddAccount("A2", "Office");
    AddFolder("W1", "A1", "Work");
    AddFolder("R1", "A1", "Archive");
    AddFolder("T1", "A1", "Junk", 1);
    AddFolder("S1", "A1", "Sent", 2);
    AddFolder("D1", "A1", "Drafts", 3);
    AddFolder("P1", "A1", "Plans", 0, "W1");
  }
  void TearDown() override {
    SetMainWindow(nullptr);
    w_.reset();
    ResetGlobals();
  }

  ui::frmMain& w() { return *w_; }

  static void AddAccount(const std::string& key, const std::string& name) {
    auto a = std::make_shared<clsAccount>();
    a->AccountKey = key;
    a->AccountName = name;
    gAccounts.Add(a);
  }
  // kind: 0 user folder, 1 Trash, 2 Sent, 3 Drafts.
  static void AddFolder(const std::string& key, const std::string& account, const std::string& name, int kind = 0,
                        const std::string& parent = "") {
    auto f = std::make_shared<clsFolder>();
    f->folderKey = key;
    f->FolderAccount = account;
    f->folderName = name;
    f->FolderJunk = kind == 1;
    f->FolderSent = kind == 2;
    f->FolderDrafts = kind == 3;
    gFolders.Add(f);
    if (!parent.empty()) frmMain().FoldersMoveNode(frmMain().FoldersFindKey(key), frmMain().FoldersFindKey(parent));
  }
  static std::shared_ptr<clsMail> Mail(const std::string& key, const std::string& account, const std::string& folder,
                                       const std::string& subject = "Hello", double received = 45000) {
    auto m = std::make_shared<clsMail>();
    m->MailFile = "Mail" + key + ".xml";
    m->MailAccount = account;
    m->MailFolder = folder;
    m->MailSubject = subject;
    m->MailFromEmail = key + "@example.org";
    m->MailName = key;
    m->MailDateReceived = received;
    m->MailDateSent = received;
    m->MailRead = 1;
    return m;
  }
  static std::shared_ptr<clsLetter> Letter(const std::string& key, const std::string& account,
                                           const std::string& folder, int16_t status, int16_t templ = 0,
                                           const std::string& subject = "Letter") {
    auto l = std::make_shared<clsLetter>();
    l->LetterFile = "Letter" + key + ".xml";
    l->LetterAccount = account;
    l->LetterFolder = folder;
    l->LetterStatus = status;
    l->LetterTemplate = templ;
    l->LetterSubject = subject;
    l->LetterTo = "to@example.org";
    l->LetterDate = 45000;
    return l;
  }
  void Select(const std::string& key) {
    w().tvFolders.Select(w().FoldersFindKey(key));
    w().DoRedraw();
  }
  std::vector<std::string> RowKeys() {
    std::vector<std::string> keys;
    for (int32_t i = 1; i <= w().lstInbox.count(); ++i) keys.push_back(w().lstInbox.Item(i)->Key);
    return keys;
  }
  std::vector<std::string> ChildTexts(const std::string& parentKey) {
    std::vector<std::string> out;
    auto& t = w().tvFolders;
    for (int32_t c : t.Children(parentKey.empty() ? -1 : t.FindKey(parentKey))) out.push_back(t.Item(c)->Text);
    return out;
  }

  TempDir dir_;
  std::unique_ptr<ui::frmMain> w_;
};

}  // namespace vt::test
