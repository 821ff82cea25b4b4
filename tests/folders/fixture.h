// Two mailboxes with their system folders, a folder "Work" with its subfolder "Projects"
// in the first, on the headless main window with the scripted dialogs; records whose
// message files exist on disk.
#pragma once
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/folder_commands.h"
#include "core/hooks.h"
#include "records/folder.h"
#include "records/store_file.h"
#include "tests/setup_dialogs/fixture.h"
#include "tests/support/world.h"

namespace vt::test {

// What the last progress window of the folder commands was asked to show: shown, caption,
// range, last value, closed.
struct ProgressRecord {
  bool shown = false, closed = false, owned = false;
  std::string caption, label;
  int32_t min = 0, max = 0, value = 0;
};

// The progress window the fixture's commands get: it records into the fixture's record.
class RecordingProgress : public CommandProgress {
 public:
  explicit RecordingProgress(ProgressRecord& record) : r_(record) {}
  void Show(const std::string& caption, const std::string& label, int32_t min, int32_t max, int32_t value,
            bool owned) override {
    // The braces fill the fields in their declared order, so a reordered ProgressRecord would mix
    // them up. The whole record is replaced: a second window in one test starts with closed false
    // again.
    r_ = ProgressRecord{true, false, owned, caption, label, min, max, value};
  }
  // Overwrites the last value, so steps in between can't be read back afterwards.
  void Step(int32_t value) override { r_.value = value; }
  void Close() override { r_.closed = true; }

 private:
  ProgressRecord& r_;
};

// FolderWindowTest derives from this class but replaces SetUp and TearDown without calling these,
// so there progress_ keeps its defaults and the folders below are not made.
class FolderTest : public SetupTest {
 protected:
  static constexpr const char* A = "10001x";
  static constexpr const char* B = "20002x";
  void SetUp() override {
    SetupTest::SetUp();
    vt::logicHooks().folders = {};
    // The hook keeps a pointer to this fixture and outlives the call, so TearDown has to clear it
    // before the fixture is destroyed.
    vt::logicHooks().folders.makeProgress = [this]() -> std::unique_ptr<CommandProgress> {
      return std::make_unique<RecordingProgress>(progress_);
    };
    AddNewMailbox(A, "Home")->AccountDefault = 1;
    AddNewMailbox(B, "Work Box");
    // Folder keys are a letter plus the mailbox's key: A's Trash is "T10001x", B's "T20002x".
    for (const char* box : {A, B}) {
      const std::string k = box;
      AddFolder("T" + k, k, "Trash", kTrash);
      AddFolder("S" + k, k, "Sent", kSent);
      AddFolder("D" + k, k, "Drafts", kDrafts);
    }
    AddFolder("W1", A, "Work");
    AddFolder("P1", A, "Projects", kUserFolder, "W1");
    // A failure here makes GoogleTest skip the test's body; TearDown still runs.
    ASSERT_TRUE(gAccounts.WriteProperties());
  }
  void TearDown() override {
    vt::logicHooks().folders = {};
    SetupTest::TearDown();
  }
  // Looked up at each call, since a derived fixture may set another main window.
  static MainWindow& w() { return frmMain(); }
  const ProgressRecord& lastFolderProgress() const { return progress_; }
  // The name is appended directly, so gDataPath must end with a slash.
  static void Touch(const std::string& name) { std::ofstream(gDataPath + name) << "<x/>"; }
  static bool Exists(const std::string& name) { return std::filesystem::exists(gDataPath + name); }
  // Key "t1" makes the file "Mailt1.xml", the name tests look up in gMails. A folder equal to the
  // account puts the mail in the mailbox itself.
  static std::shared_ptr<clsMail> AddMail(const std::string& key, const std::string& account, const std::string& folder,
                                          const std::string& subject = "Hello", int16_t read = 0) {
    auto m = std::make_shared<clsMail>();
    m->MailFile = "Mail" + key + ".xml";
    Touch(m->MailFile);
    m->MailAccount = account;
    m->MailFolder = folder;
    m->MailSubject = subject;
    m->MailFromEmail = key + "@example.org";
    m->MailDateReceived = 45000;
    m->MailRead = read;
    gMails.Add(m);
    return m;
  }
  static std::shared_ptr<clsLetter> AddLetter(const std::string& key, const std::string& account,
                                              const std::string& folder, const std::string& subject = "Letter") {
    auto l = std::make_shared<clsLetter>();
    l->LetterFile = "Letter" + key + ".xml";
    Touch(l->LetterFile);
    l->LetterAccount = account;
    l->LetterFolder = folder;
    l->LetterSubject = subject;
    l->LetterTo = "to@example.org";
    l->LetterDate = 45000;
    gLetters.Add(l);
    return l;
  }
  // The redraw follows the selection so that RowKeys then reads the rows of the newly selected
  // node.
  static void Select(const std::string& key) {
    w().folderTree.nodes.Select(w().folderTree.FindKey(key));
    w().InboxRedraw();
  }
  static std::vector<std::string> RowKeys() {
    std::vector<std::string> keys;
    // Rows count from 1, so the last index is count() itself.
    for (int32_t i = 1; i <= w().messageList.rows.count(); ++i) keys.push_back(w().messageList.rows.Item(i)->Key);
    return keys;
  }
  static std::string ParentOf(const std::string& key) { return w().folderTree.ParentKey(key); }

  ProgressRecord progress_;
};

}  // namespace vt::test
