// The attachment list's commands: hostile names stay inside Temp, the unsafe-type question
// and approvals, save as, save all, the menu and attached messages.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <algorithm>

#include "base/atomic_write.h"
#include "base/file_system.h"
#include "base/text.h"
#include "platform/widgets/list_view.h"
#include "tests/reading/fixture.h"
#include "ui/preview/attachment_list.h"

namespace vt::test {
namespace {

// Fixture for an attachment list without a preview window around it. Show fills the list from a
// message, the test selects rows and runs a command, and the outcome is read from files on disk,
// from the questions put to the scripted dialogs and from the requests recorded by the shell.
// Scripted answers and paths are used in order, so their sequence has to follow the order in which
// the command asks.
class AttachmentsTest : public ReadingTest {
 protected:
  void SetUp() override {
    ReadingTest::SetUp();
    list_ = std::make_unique<ui::AttachmentList>(frmMain(), nullptr);
    // With the timer stopped, icons refresh on a tick only when a test calls tmrFilesTimer itself.
    list_->tmrFiles().stop();
  }
  void TearDown() override {
    // Without a host window the list's view has no owner; it goes before the list whose
    // rows it shows (a later test's event loop would otherwise lay it out over them).
    list_->view()->viewport()->removeEventFilter(list_.get());
    delete list_->view();
    list_.reset();
    ReadingTest::TearDown();
  }
  // Shows a message with these attachments (name, bytes) as the preview would.
  void Show(const std::vector<std::pair<std::string, std::string>>& attachments) {
    MailMessage m = Plain("bob@b.test", "Files", "x");
    for (const auto& [name, data] : attachments) m.AddAttachment(name, data);
    AddMail("M1", m);
    // Names the message file that AddMail stores for M1, so that the list and the preview mean the
    // same message.
    frmMain().preview.key = "MailM1.xml";
    list_->Fill(m);
  }
  void SelectAll() {
    for (int32_t i = 1; i <= list_->lstFiles.count(); ++i) list_->lstFiles.Item(i)->Selected = true;
  }
  // Paths handed to the shell to open as files, in the order of the requests; requests with other
  // verbs are left out.
  static std::vector<std::string> Opened() {
    std::vector<std::string> out;
    for (const auto& r : recordingShell()->requests)
      if (r.verb == "file") out.push_back(r.target);
    return out;
  }
  // Counts over all requests recorded since the list was last cleared, so a test with several runs
  // clears it in between.
  static int Questions(DialogRequest::Kind kind) {
    const auto& rq = scriptedDialogs()->requests;
    return static_cast<int>(std::count_if(rq.begin(), rq.end(), [kind](const auto& r) { return r.kind == kind; }));
  }

  std::unique_ptr<ui::AttachmentList> list_;
};

TEST_F(AttachmentsTest, HostileNamesAreWrittenOnlyInsideTempUnderPlainNames) {
  // Far longer than the 255 bytes that common file systems allow for one name, so it has to be
  // shortened before writing.
  const std::string longName(4000, 'a');
  Show({{"../../x.pdf", "1"},
        {"*", "2"},
        {"", "3"},
        {"CON", "4"},
        {longName + ".pdf", "5"},
        {"..\\..\\y.pdf", "6"},
        {"/etc/z.pdf", "7"}});
  gSafeExtensions = {"pdf", ""};
  // One answer per attachment, so the script cannot run out even if each of the seven asks.
  scriptedDialogs()->answers = {1, 1, 1, 1, 1, 1, 1};  // "Open anyway" where asked
  SelectAll();
  list_->AttachmentsOpen();

  const std::string temp = gDataPath + "Temp/";
  const std::vector<std::string> opened = Opened();
  ASSERT_EQ(opened.size(), 7u);
  for (const std::string& path : opened) {
    SCOPED_TRACE(path);
    // This must stop the test on failure: substr below throws when the path is shorter than the
    // Temp prefix.
    ASSERT_EQ(path.rfind(temp, 0), 0u);
    const std::string name = path.substr(temp.size());
    EXPECT_EQ(name.find('/'), std::string::npos);
    EXPECT_EQ(name.find('\\'), std::string::npos);
    EXPECT_NE(name, "");
    // Ruling out a leading dot also rules out "." and "..", which contain no separator and would
    // pass the checks above.
    EXPECT_NE(name.substr(0, 1), ".");
    EXPECT_EQ(name.find('*'), std::string::npos);
    EXPECT_LE(name.size(), 255u);
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
  }
  // Nothing landed outside the Temp folder (the message file is the only other file).
  for (const std::string& f : AllFiles()) EXPECT_TRUE(f.rfind("data/Temp/", 0) == 0 || f == "data/MailM1.xml") << f;
  // Of "../../x.pdf" only the last part is kept, and the file holds the bytes of the first
  // attachment.
  EXPECT_EQ(modTools::ReadFile(temp + "x.pdf"), "1");
}

TEST_F(AttachmentsTest, ApprovalAddsTheTypeAndTurnsItsIconsVerified) {
  Show({{"a.doc", "A"}, {"b.DOC", "B"}, {"c.txt", "C"}, {"d.txt", "D"}});
  EXPECT_EQ(list_->lstFiles.Item(1)->SmallIcon, "caution");
  // a.doc: approve; b.DOC then opens without a question; c.txt: cancel (skipped);
  // d.txt: open anyway (asked again, not approved).
  scriptedDialogs()->answers = {0, 2, 1};
  SelectAll();
  list_->AttachmentsOpen();
  // Three questions for four files. An answer is the index of a choice: 0 approves doc, which also
  // covers b.DOC whatever its case; 2 cancels c.txt; 1 opens d.txt this once. Neither cancelling
  // nor opening anyway settles the type, so txt is asked about twice.
  EXPECT_EQ(Questions(DialogRequest::Choice), 3);
  const auto& first = scriptedDialogs()->requests[0];
  EXPECT_EQ(first.title, "Unsafe Attachment");
  EXPECT_EQ(first.choices, (std::vector<std::string>{"Approve and open", "Open anyway", "Cancel"}));
  // The extension is stored without its dot.
  EXPECT_NE(std::find(gSafeExtensions.begin(), gSafeExtensions.end(), "doc"), gSafeExtensions.end());
  EXPECT_EQ(list_->lstFiles.Item(1)->SmallIcon, "verified");
  EXPECT_EQ(list_->lstFiles.Item(2)->SmallIcon, "verified");
  EXPECT_EQ(list_->lstFiles.Item(3)->SmallIcon, "caution");
  const std::string temp = gDataPath + "Temp/";
  EXPECT_EQ(Opened(), (std::vector<std::string>{temp + "a.doc", temp + "b.DOC", temp + "d.txt"}));
  // The question comes before the copy is written, so a cancelled file leaves nothing in Temp.
  EXPECT_FALSE(modTools::FileExists(temp + "c.txt"));

  // A change of the safe list made elsewhere shows at the next icon tick.
  gSafeExtensions.push_back("txt");
  list_->tmrFilesTimer();
  EXPECT_EQ(list_->lstFiles.Item(3)->SmallIcon, "verified");
}

TEST_F(AttachmentsTest, AttachedMessageOpensInItsOwnWindowAndItsCopyGoes) {
  Show({{"fwd.eml", "Subject: inner\r\n\r\nbody\r\n"}});
  gSafeExtensions = {"eml"};
  std::string seen, content;
  // Stands in for the window that shows the message. The copy has to be read inside this call,
  // because it is deleted by the time AttachmentsOpen returns.
  list_->DoOpenEML = [&](const std::string& path) {
    seen = path;
    content = modTools::ReadFile(path);
  };
  SelectAll();
  list_->AttachmentsOpen();
  EXPECT_EQ(seen, gDataPath + "Temp/fwd.eml");
  EXPECT_TRUE(ContainsNoCase(content, "inner"));
  EXPECT_FALSE(std::filesystem::exists(seen));
  // An attached message is opened by the program itself and is not passed to the shell.
  EXPECT_TRUE(Opened().empty());
}

TEST_F(AttachmentsTest, SaveAsWritesTheChosenFilesAndCancelEndsTheCommand) {
  Show({{"one.pdf", "first"}, {"two.pdf", "second"}, {"three.pdf", "third"}});
  const std::string out = dir_.path() + "/out-one.pdf";
  (void)modTools::WriteFile("old", out);
  scriptedDialogs()->paths = {out, ""};  // the second dialog is cancelled
  SelectAll();
  list_->AttachmentsSaveAs();
  // The file held "old" and is replaced without a further message box, as the count of 0 below
  // confirms.
  EXPECT_EQ(modTools::ReadFile(out), "first");
  EXPECT_EQ(Questions(DialogRequest::SaveFile), 2);  // the third is not offered
  EXPECT_EQ(scriptedDialogs()->requests[0].title, "Save Attachment As");
  EXPECT_EQ(scriptedDialogs()->requests[0].initial, "one.pdf");
  EXPECT_EQ(Questions(DialogRequest::MessageBox), 0);
  // gReady has to be 1 after the command even when it ended early through Cancel.
  EXPECT_EQ(gReady, 1);
}

TEST_F(AttachmentsTest, SaveAllWarnsOnceAndReplacesFilesInTheChosenFolder) {
  Show({{"a.txt", "A"}, {"b.zzz", "B"}, {"c.pdf", "C"}});
  const std::string folder = dir_.path() + "/saved";
  std::filesystem::create_directories(folder);
  (void)modTools::WriteFile("old", folder + "/a.txt");

  // Answering No ends the command before the folder picker, so no folder is asked for and the old
  // file stays.
  scriptedDialogs()->answers = {static_cast<int32_t>(MsgResult::No)};
  list_->AttachmentsSaveAll();
  EXPECT_EQ(Questions(DialogRequest::MessageBox), 1);
  EXPECT_EQ(Questions(DialogRequest::Folder), 0);
  EXPECT_EQ(modTools::ReadFile(folder + "/a.txt"), "old");

  scriptedDialogs()->requests.clear();
  scriptedDialogs()->answers = {static_cast<int32_t>(MsgResult::Yes)};
  scriptedDialogs()->paths = {folder};
  list_->AttachmentsSaveAll();
  // One warning stands for the whole set, however many types are not approved, and the folder
  // picker follows it.
  ASSERT_EQ(scriptedDialogs()->requests.size(), 2u);
  EXPECT_EQ(scriptedDialogs()->requests[0].title, "Unsafe Attachments");
  EXPECT_EQ(scriptedDialogs()->requests[0].text,
            "Some of the file types you are about to save have not been approved by you as being safe.\r\n\r\n"
            "Do you still wish to save them?");
  EXPECT_EQ(scriptedDialogs()->requests[1].title, "Save All Attachments");
  // A file that was in the folder before is overwritten: "old" becomes "A".
  EXPECT_EQ(modTools::ReadFile(folder + "/a.txt"), "A");
  EXPECT_EQ(modTools::ReadFile(folder + "/b.zzz"), "B");
  EXPECT_EQ(modTools::ReadFile(folder + "/c.pdf"), "C");
  EXPECT_EQ(gReady, 1);

  // Cancel in the folder picker saves nothing.
  std::filesystem::remove_all(folder);
  // All three types are approved now, so no warning comes before the picker.
  gSafeExtensions = {"txt", "zzz", "pdf"};
  scriptedDialogs()->requests.clear();
  list_->AttachmentsSaveAll();
  EXPECT_EQ(Questions(DialogRequest::MessageBox), 0);
  // The command does not create the folder again either.
  EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_F(AttachmentsTest, SaveAllGivesAttachmentsOfOneNameDistinctFiles) {
  // Five attachments, three of one name; the folder already holds two of the names.
  Show({{"one.gif", "A"}, {"two.txt", "B"}, {"one.gif", "C"}, {"three.pdf", "D"}, {"one.gif", "E"}});
  gSafeExtensions = {"gif", "txt", "pdf"};
  const std::string folder = dir_.path() + "/saved";
  std::filesystem::create_directories(folder);
  (void)modTools::WriteFile("old", folder + "/one.gif");
  (void)modTools::WriteFile("mine", folder + "/one (2).gif");
  scriptedDialogs()->paths = {folder};
  list_->AttachmentsSaveAll();
  // The first one.gif replaces the old file. The next of that name finds "one (2).gif" taken by a
  // file that is not its own, leaves it alone and takes (3); the last takes (4).
  const std::pair<const char*, const char*> expected[] = {{"one.gif", "A"},        {"two.txt", "B"},
                                                          {"one (2).gif", "mine"}, {"one (3).gif", "C"},
                                                          {"three.pdf", "D"},      {"one (4).gif", "E"}};
  for (const auto& [name, bytes] : expected) EXPECT_EQ(modTools::ReadFile(folder + "/" + name), bytes) << name;
  // Five attachments and the one file left alone make six; one.gif was replaced, not added.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 6);
}

TEST_F(AttachmentsTest, MenuOffersSaveAllFromTwoRowsAndRightClickSelects) {
  Show({{"a.pdf", "A"}});
  list_->mnuAttachmentsClick();
  EXPECT_FALSE(list_->mnuAttachmentsSaveAll()->isEnabled());
  MailMessage m = Plain("bob@b.test", "Two", "x");
  m.AddAttachment("a.pdf", "A");
  m.AddAttachment("b.pdf", "B");
  // Filling again replaces the rows, so the list now has two, not three.
  list_->Fill(m);
  list_->mnuAttachmentsClick();
  EXPECT_TRUE(list_->mnuAttachmentsSaveAll()->isEnabled());

  list_->lstFiles.SelectOnly(1);
  // Row 3 does not exist in a list of two.
  list_->MouseDownRight(3, QPoint(0, 0));  // below the last row: selection kept
  list_->mnuAttachments()->hide();
  EXPECT_TRUE(list_->lstFiles.Item(1)->Selected);
  // Row 2 was not selected, so a right click makes it the only selected row and the menu's
  // commands act on the row under the pointer.
  list_->MouseDownRight(2, QPoint(0, 0));
  list_->mnuAttachments()->hide();
  EXPECT_FALSE(list_->lstFiles.Item(1)->Selected);
  EXPECT_TRUE(list_->lstFiles.Item(2)->Selected);
}

}  // namespace
}  // namespace vt::test
