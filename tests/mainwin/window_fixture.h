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
#include "models/main_window.h"
#include "records/globals.h"
#include "tests/support/world.h"
#include "ui/frame/frm_main.h"

namespace vt::test {

// Gives each test its own frmMain, registered as the main window and filled with a small fixed
// tree, plus helpers to make records and read back what is listed. Mail() and Letter() only build
// a record; the test puts it into gMails or gLetters, calls Select to redraw, and can then read
// the rows with RowKeys.
class WindowTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    MakeDataFolder("Attachments");
    w_ = std::make_unique<ui::frmMain>();
    // Comes before the mailboxes and folders are added: those calls give the tree its nodes, and
    // no later step here fills it.
    SetMainWindow(w_.get());
    gReady = 1;
    AddMailbox("A1", "Home");
    AddMailbox("A2", "Office");
    AddFolder("W1", "A1", "Work");
    AddFolder("R1", "A1", "Archive");
    AddFolder("T1", "A1", "Junk", kTrash);
    AddFolder("S1", "A1", "Sent", kSent);
    AddFolder("D1", "A1", "Drafts", kDrafts);
    AddFolder("P1", "A1", "Plans", kUserFolder, "W1");
  }
  void TearDown() override {
    // The global pointer is cleared before the window dies, so that nothing reaches a
    // half-destroyed window through it, and the window goes before the base class clears up
    // beneath it.
    SetMainWindow(nullptr);
    w_.reset();
    WorldTest::TearDown();
  }

  ui::frmMain& w() { return *w_; }

  static std::shared_ptr<clsMail> Mail(const std::string& key, const std::string& account, const std::string& folder,
                                       const std::string& subject = "Hello", double received = 45000) {
    auto m = std::make_shared<clsMail>();
    // Key "m1" gives "Mailm1.xml", which is also the row's key in the list. No such file is
    // written; a test that previews the mail writes it itself.
    m->MailFile = "Mail" + key + ".xml";
    m->MailAccount = account;
    m->MailFolder = folder;
    m->MailSubject = subject;
    m->MailFromEmail = key + "@example.org";
    m->SetMailName(key);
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
    // Nodes are selected by index, so the key is looked up at each call.
    w().folderTree.nodes.Select(w().folderTree.FindKey(key));
    w().DoRedraw();
  }
  std::vector<std::string> RowKeys() {
    std::vector<std::string> keys;
    for (int32_t i = 1; i <= w().messageList.rows.count(); ++i) keys.push_back(w().messageList.rows.Item(i)->Key);
    return keys;
  }
  std::vector<std::string> ChildTexts(const std::string& parentKey) {
    std::vector<std::string> out;
    auto& t = w().folderTree.nodes;
    // An empty key becomes -1, the parent of the top-level nodes, so ChildTexts("") lists the
    // mailboxes.
    for (int32_t c : t.Children(parentKey.empty() ? -1 : t.FindKey(parentKey))) out.push_back(t.Item(c)->Text);
    return out;
  }

  std::unique_ptr<ui::frmMain> w_;
};

}  // namespace vt::test
