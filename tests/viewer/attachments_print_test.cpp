// The message window's attachments (Save All and its questions, hostile names, Save As)
// and its printing to a PDF file through the scripted print dialog.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <cstdio>

#include "base/atomic_write.h"
#include "base/file_system.h"
#include "platform/widgets/list_view.h"
#include "tests/viewer/viewer_fixture.h"
#include "ui/preview/attachment_list.h"

namespace vt::test {
namespace {

// Drives the message window's attachment and print commands without a user. A test queues answers,
// paths or print files in scriptedDialogs(), calls the command, then compares the recorded
// requests and the files on disk. The queues must be filled before the call, because the command
// asks its questions while it runs. Approved file types and the ready flag are globals shared with
// the window, so some tests set or read them directly.
class ViewerFilesTest : public ViewerTest {
 protected:
  // Builds a mail with the given attachments, names passed on unchanged, and opens it. The counter
  // gives each mail its own key (M1, M2, ...), so one test can open several. The result may be
  // null, which is why callers assert it.
  ui::frmMail* OpenWith(const std::vector<std::pair<std::string, std::string>>& files) {
    MailMessage m = Plain("bob@b.test", "Files", "x");
    for (const auto& [name, data] : files) m.AddAttachment(name, data);
    return Open(AddMail("M" + std::to_string(++n_), m));
  }
  // Counts over all requests recorded so far, not just those of the last command; clear the list
  // first to count a single run.
  int Count(DialogRequest::Kind kind) const {
    int n = 0;
    for (const auto& r : scriptedDialogs()->requests) n += r.kind == kind;
    return n;
  }
  int n_ = 0;
};

TEST_F(ViewerFilesTest, SaveAllIsEnabledFromTwoRows) {
  for (int rows : {1, 2}) {
    std::vector<std::pair<std::string, std::string>> files;
    for (int i = 0; i < rows; ++i) files.push_back({"f" + std::to_string(i) + ".pdf", "x"});
    ui::frmMail* w = OpenWith(files);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->mnuAttachments()->isVisible());
    // The menu isn't really popped up, so the signal its opening would send is sent by hand before
    // the item's state is read.
    Q_EMIT w->lslFiles()->mnuAttachments()->aboutToShow();
    EXPECT_EQ(w->lslFiles()->mnuAttachmentsSaveAll()->isEnabled(), rows >= 2);
    Close(w);
  }
  // With no attachments both the menu and the list are hidden, not merely empty.
  ui::frmMail* none = OpenWith({});
  EXPECT_FALSE(none->mnuAttachments()->isVisible());
  EXPECT_FALSE(none->lslFiles()->view()->isVisible());
  Close(none);
}

TEST_F(ViewerFilesTest, SaveAllAsksOncePerUnapprovedFileAndNoSavesNothing) {
  const std::string folder = dir_.path() + "/chosen";
  std::filesystem::create_directories(folder);
  ui::frmMail* w = OpenWith({{"a.doc", "1"}, {"b.pdf", "2"}, {"c.xls", "3"}, {"d.odt", "4"}});
  ASSERT_NE(w, nullptr);
  // No at the second question: nothing saved, no folder asked.
  scriptedDialogs()->answers = {int32_t(MsgResult::Yes), int32_t(MsgResult::No)};
  // The first run stops before it asks for a folder, so this path is still there for the second
  // run, which queues only answers.
  scriptedDialogs()->paths = {folder};
  w->lslFiles()->AttachmentsSaveAll();
  EXPECT_EQ(Count(DialogRequest::MessageBox), 2);
  EXPECT_EQ(Count(DialogRequest::Folder), 0);
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  // The flag must be back at 1 after a refused run too; left at 0, it would block the next Save
  // All, as the end of this test shows.
  EXPECT_EQ(gReady, 1);
  // Yes three times: the folder picker, then every file.
  scriptedDialogs()->requests.clear();
  scriptedDialogs()->answers = {6, 6, 6};
  w->lslFiles()->AttachmentsSaveAll();
  // Three questions for four files: one of them has a type that is already approved and is saved
  // without asking.
  EXPECT_EQ(Count(DialogRequest::MessageBox), 3);
  const auto& rq = scriptedDialogs()->requests;
  EXPECT_EQ(rq[0].title, "Unsafe Attachments");
  EXPECT_EQ(rq[0].text,
            "Some of the file types you are about to save have not been approved as being safe.\r\n\r\n"
            "Do you still wish to save them?");
  EXPECT_EQ(rq.back().kind, DialogRequest::Folder);
  EXPECT_EQ(rq.back().title, "Save All Attachments");
  EXPECT_EQ(modTools::ReadFile(folder + "/d.odt"), "4");
  EXPECT_EQ(modTools::ReadFile(folder + "/b.pdf"), "2");
  // Held ready flag: nothing happens.
  gReady = 0;
  // The size is copied as a number because rq refers to the live list and would grow along with
  // any new request.
  const auto asked = rq.size();
  w->lslFiles()->AttachmentsSaveAll();
  EXPECT_EQ(scriptedDialogs()->requests.size(), asked);
  gReady = 1;
  Close(w);
}

// Six attachment names try to leave the folder, act as a pattern, name a device or collide with
// something present. Each must end as a plain new file inside the folder, and nothing that was
// there before may change.
TEST_F(ViewerFilesTest, HostileNamesWriteOnlyInsideTheChosenFolder) {
  const std::string folder = dir_.path() + "/chosen";
  std::filesystem::create_directories(folder);
  // Files that a name escaping the folder would reach.
  ASSERT_TRUE(modTools::AtomicWriteFile(dir_.path() + "/x", "keep"));
  // This one lies inside the folder: an attachment named "*", if taken as a pattern, would hit it.
  ASSERT_TRUE(modTools::AtomicWriteFile(folder + "/other.txt", "keep"));
  std::filesystem::create_directories(folder + "/sub");
  gSafeExtensions = {"pdf", "txt"};
  ui::frmMail* w = OpenWith(
      {{"../x", "1"}, {"/etc/x", "2"}, {"*", "3"}, {"CON", "4"}, {"..\\..\\x.pdf", "5"}, {"sub", "6"}});
  ASSERT_NE(w, nullptr);
  // One Yes per attachment, enough even if each of them asks.
  scriptedDialogs()->answers = {6, 6, 6, 6, 6, 6};
  scriptedDialogs()->paths = {folder};
  w->lslFiles()->AttachmentsSaveAll();
  EXPECT_EQ(modTools::ReadFile(dir_.path() + "/x"), "keep");
  EXPECT_EQ(modTools::ReadFile(folder + "/other.txt"), "keep");
  EXPECT_TRUE(std::filesystem::is_directory(folder + "/sub"));
  // "../x" and "/etc/x" both end as x: the second gets a name of its own, and so does the
  // attachment named like the folder "sub".
  EXPECT_EQ(modTools::ReadFile(folder + "/x"), "1");
  EXPECT_EQ(modTools::ReadFile(folder + "/x (2)"), "2");
  // CON is a reserved device name on Windows but an ordinary file name here.
  EXPECT_EQ(modTools::ReadFile(folder + "/CON"), "4");
  // A backslash is no separator on Linux, yet the path before it has to be cut off as with "../x".
  EXPECT_EQ(modTools::ReadFile(folder + "/x.pdf"), "5");
  EXPECT_EQ(modTools::ReadFile(folder + "/sub (2)"), "6");
  // Looks through the whole test folder, so a file that landed under an unforeseen name is caught
  // as well.
  for (const auto& f : AllFiles()) {
    SCOPED_TRACE(f);
    EXPECT_TRUE(f.rfind("chosen/", 0) == 0 || f.rfind("data/", 0) == 0 || f == "x");
  }
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.is_regular_file()) {
      // The owner's execute bit must be off, or a saved attachment could be started as a program.
      EXPECT_EQ(std::filesystem::status(e).permissions() & std::filesystem::perms::owner_exec,
                std::filesystem::perms::none);
    }
  Close(w);
}

TEST_F(ViewerFilesTest, OpenAndSaveAsAskForUnapprovedTypes) {
  const std::string out = dir_.path() + "/out.doc";
  ui::frmMail* w = OpenWith({{"report.doc", "R"}, {"setup.exe", "X"}});
  ASSERT_NE(w, nullptr);
  auto& list = w->lslFiles()->lstFiles;
  EXPECT_EQ(list.Item(1)->SmallIcon, "caution");
  EXPECT_EQ(list.Item(2)->SmallIcon, "banned");
  EXPECT_EQ(list.Item(1)->ToolTip, "1 bytes");
  // Items count from 1, so this is report.doc; it stays selected for all the commands below.
  list.Item(1)->Selected = true;
  // Cancel at the question: no dialog, no file.
  scriptedDialogs()->answers = {2};
  w->lslFiles()->AttachmentsSaveAs();
  EXPECT_EQ(Count(DialogRequest::SaveFile), 0);
  // Approve: the type becomes safe for every window, the file is saved.
  scriptedDialogs()->answers = {0};  // the first button, "Approve and save"
  scriptedDialogs()->paths = {out};
  w->lslFiles()->AttachmentsSaveAs();
  EXPECT_EQ(modTools::ReadFile(out), "R");
  // Approval adds the extension without its dot to the global list, and the row's icon changes in
  // the open window.
  EXPECT_NE(std::find(gSafeExtensions.begin(), gSafeExtensions.end(), "doc"), gSafeExtensions.end());
  EXPECT_EQ(list.Item(1)->SmallIcon, "verified");
  // Open hands the working copy in Temp to the shell.
  w->lslFiles()->AttachmentsOpen();
  // The type was approved just above, so the open goes on to the shell. The ASSERT guards back(),
  // which is undefined on an empty list.
  ASSERT_FALSE(recordingShell()->requests.empty());
  EXPECT_EQ(recordingShell()->requests.back().target, gDataPath + "Temp/report.doc");
  Close(w);
}

// Writes the text beside the PDF as "<pdf>.txt" and reads it back. A failed conversion gives "",
// which would satisfy a check that a word is absent, so callers also need checks for words that
// must be present.
std::string PdfText(const std::string& pdf) {
  const std::string txt = pdf + ".txt";
  const std::string cmd = "pdftotext -enc UTF-8 '" + pdf + "' '" + txt + "' 2>/dev/null";
  if (std::system(cmd.c_str()) != 0) return "";
  return modTools::ReadFile(txt);
}

MailMessage HtmlMailForPrint() {
  MailMessage m;
  m.SetFromEmailAddress("bob@b.test");
  m.SetFromDisplayName("Bob Builder");
  m.SetSubjectText("Quarterly numbers");
  m.AddToRecipient("", "me@a.test");
  // "alert" occurs only inside the script, so finding it in the output means the script's text was
  // printed.
  m.ComposeHtmlBody("<html><body><p>Visible body</p><script>alert('print')</script></body></html>");
  return m;
}

bool HavePdfToText() { return std::system("command -v pdftotext >/dev/null 2>&1") == 0; }

TEST_F(ViewerTest, PrintsHeaderBodyAndAttachmentsToPdfWithoutScript) {
  MailMessage m = HtmlMailForPrint();
  m.AddAttachment("plan.pdf", "%PDF-1.4 x");
  auto mail = AddMail("P1", m);
  // The mail record gets the same sender, recipient and subject as the message, since the two are
  // separate objects.
  mail->MailFromName = "Bob Builder";
  mail->MailFromEmail = "bob@b.test";
  mail->SetMailTo("me@a.test");
  mail->MailSubject = "Quarterly numbers";
  ui::frmMail* w = Open(mail);
  ASSERT_NE(w, nullptr);
  const std::string pdf = dir_.path() + "/printed.pdf";
  // Cancel prints nothing.
  w->PrintMessage();
  // No print file was queued, and the scripted dialog then counts as cancelled.
  EXPECT_FALSE(std::filesystem::exists(pdf));
  scriptedDialogs()->printFiles = {pdf};
  w->PrintMessage();
  ASSERT_TRUE(std::filesystem::exists(pdf));
  EXPECT_GT(std::filesystem::file_size(pdf), 500u);
  EXPECT_EQ(modTools::ReadFile(pdf).substr(0, 5), "%PDF-");
  // The page made for printing is searched as well as the PDF, because its markup is readable as
  // it stands while text in a PDF is often compressed.
  const std::string copy = modTools::ReadFile(w->PrintFile());
  EXPECT_NE(copy.find("Quarterly numbers"), std::string::npos);
  // The mail gave no date: its Sent row is empty, not the zero date.
  EXPECT_EQ(mail->MailDateSent, 0);
  EXPECT_NE(copy.find("<B>Sent:</B></td><td></td>"), std::string::npos) << copy;
  EXPECT_FALSE(ContainsNoCase(copy, "<script"));
  EXPECT_FALSE(ContainsNoCase(copy, "alert"));
  EXPECT_EQ(w->mPrintPending, 0);
  if (HavePdfToText()) {
    const std::string text = PdfText(pdf);
    EXPECT_NE(text.find("Quarterly numbers"), std::string::npos) << text;
    EXPECT_NE(text.find("Bob Builder [bob@b.test]"), std::string::npos) << text;
    EXPECT_NE(text.find("plan.pdf"), std::string::npos) << text;
    EXPECT_NE(text.find("Visible body"), std::string::npos) << text;
    EXPECT_EQ(text.find("alert"), std::string::npos) << text;
  } else {
    // A missing tool fails the test instead of quietly skipping the checks of the text.
    ADD_FAILURE() << "pdftotext (poppler-utils) is missing: scripts/setup-deps.sh installs it";
  }
  // In the Headers view the header lines are printed.
  w->ViewHeaders();
  const std::string headers = dir_.path() + "/headers.pdf";
  scriptedDialogs()->printFiles = {headers};
  w->PrintMessage();
  ASSERT_TRUE(std::filesystem::exists(headers));
  // No else branch here: a missing tool has already been reported above.
  if (HavePdfToText()) {
    EXPECT_NE(PdfText(headers).find("Subject: Quarterly numbers"), std::string::npos);
  }
  Close(w);
  // Checked after Close, since the working files may exist for as long as the window is open.
  EXPECT_TRUE(TempMailFiles().empty());
}

}  // namespace
}  // namespace vt::test
