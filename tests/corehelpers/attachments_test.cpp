#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "base/globals.h"
#include "core/attachments.h"
#include "core/prefs.h"
#include "platform/shell/dialogs.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

class DataFolder : public ::testing::Test {
 protected:
  // The reset comes first so that it cannot undo the path. The path needs its final slash, because
  // Touch and Att append "Attachments/" directly to it.
  void SetUp() override {
    vt::ResetGlobals();
    gDataPath = dir.path() + "/";
    fs::create_directories(dir.path() + "/Attachments");
    fs::create_directories(dir.path() + "/Temp");
  }
  // The test's own dialogs object is already gone here, so the global pointer to it is cleared
  // before the next test can use it.
  void TearDown() override {
    vt::SetDialogs(nullptr);
    vt::ResetGlobals();
  }
  // The stream is a temporary that closes at the end of the statement, so the file is on disk when
  // the next line looks for it.
  void Touch(const std::string& name) { std::ofstream(gDataPath + "Attachments/" + name) << "x"; }
  std::string Att(const std::string& name) { return gDataPath + "Attachments/" + name; }
  vt::test::TempDir dir;
};

}  // namespace

// The number goes before the extension and counts up from 1 to the first free name: with
// report.pdf and report(1).pdf taken, the result is report(2).pdf. Folders in the given path are
// dropped.
TEST_F(DataFolder, GetAttachmentPathNumbersTakenNames) {
  EXPECT_EQ(modApplication::GetAttachmentPath("report.pdf"), Att("report.pdf"));
  Touch("report.pdf");
  EXPECT_EQ(modApplication::GetAttachmentPath("/some/where/report.pdf"), Att("report(1).pdf"));
  Touch("report(1).pdf");
  EXPECT_EQ(modApplication::GetAttachmentPath("report.pdf"), Att("report(2).pdf"));
  // Where the file system tells letter case apart, this is a new file beside report.pdf. The
  // numbered name keeps the case of the stem but gets a lower-case extension.
  Touch("Report.PDF");
  EXPECT_EQ(modApplication::GetAttachmentPath("Report.PDF"), Att("Report(1).pdf"));
  Touch("README");
  EXPECT_EQ(modApplication::GetAttachmentPath("README"), Att("README(1)"));
  fs::create_directories(Att("folder.txt"));  // a folder takes the name as well
  EXPECT_EQ(modApplication::GetAttachmentPath("folder.txt"), Att("folder(1).txt"));
}

TEST_F(DataFolder, GetAttachmentPathStaysInTheAttachmentsFolder) {
  for (const char* hostile : {"../../x", "..\\..\\evil.exe", "..", "a/../../b.txt", "*.pdf", ""}) {
    std::string p = modApplication::GetAttachmentPath(hostile);
    SCOPED_TRACE(hostile);
    // rfind with position 0 matches only at the start, so this is a prefix test. It is an ASSERT
    // because the substr below relies on it.
    ASSERT_EQ(p.rfind(Att(""), 0), 0u);
    std::string name = p.substr(Att("").size());
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(name.find('/'), std::string::npos);
    EXPECT_NE(name, "..");
    EXPECT_EQ(name.find('*'), std::string::npos);
  }
}

// The result is 1 for an approved type, -1 for a banned one and 0 for one on neither list. Only
// the extension of the last path part counts, so "dir.exe/a.pdf" gives 0, and by default a name
// without an extension is banned.
TEST_F(DataFolder, CheckAttachmentType) {
  struct {
    const char* name;
    int16_t result;
  } const defaults[] = {{"a.exe", -1}, {"A.EXE", -1}, {"a.c", -1},  {"a.vb", -1},
                        {"noext", -1}, {"a.pdf", 0},  {"a.txt", 0}, {"dir.exe/a.pdf", 0}};
  for (const auto& c : defaults) EXPECT_EQ(modApplication::CheckAttachmentType(c.name), c.result) << c.name;

  // The approved list is asked before the banned one, so "exe" turns from -1 to 1. Letter case is
  // ignored on both sides.
  gSafeExtensions = {"PDF", "exe"};
  EXPECT_EQ(modApplication::CheckAttachmentType("a.pdf"), 1);
  EXPECT_EQ(modApplication::CheckAttachmentType("a.EXE"), 1);
  EXPECT_EQ(modApplication::CheckAttachmentType("a.ex"), -1);  // a piece of "exe" is not approved

  // An empty entry of the approved list approves nothing.
  gSafeExtensions = {""};
  EXPECT_EQ(modApplication::CheckAttachmentType("noext"), -1);

  gBannedExtensions = "";
  EXPECT_EQ(modApplication::CheckAttachmentType("noext"), 0);
  EXPECT_EQ(modApplication::CheckAttachmentType("a.exe"), 0);

  // Types that run a program here stay banned without the list, as whole extensions in any
  // letter case; the approved list still comes first.
  gSafeExtensions = {"SH"};
  for (const char* name : {"run.desktop", "tool.AppImage", "TOOL.APPIMAGE", "x.deb", "a.jar", "x.PY"})
    EXPECT_EQ(modApplication::CheckAttachmentType(name), -1) << name;
  // "a.shx" and "a.s" are one letter longer and shorter than the approved "SH". A result of 0
  // shows that neither shares its approval.
  for (const char* name : {"a.shx", "a.s", "image.png"})
    EXPECT_EQ(modApplication::CheckAttachmentType(name), 0) << name;
  EXPECT_EQ(modApplication::CheckAttachmentType("install.sh"), 1);
}

TEST_F(DataFolder, UnsafeAttachmentQuestion) {
  vt::ScriptedDialogs dialogs;
  vt::SetDialogs(&dialogs);
  gReady = 1;
  // The answers are button positions, which become other results: 0 (approve) gives 1, 1 (anyway)
  // gives 2, and both 2 (cancel) and -1 give 0. The second argument of the call selects the
  // wording, 0 for opening and 1 for saving.
  dialogs.answers = {0, 1, 2, -1};
  EXPECT_EQ(modMail::AskAttachmentSafety("virus.exe", 0), 1);
  EXPECT_EQ(modMail::AskAttachmentSafety("a.pdf", 1), 2);
  EXPECT_EQ(modMail::AskAttachmentSafety("a.pdf", 0), 0);
  EXPECT_EQ(modMail::AskAttachmentSafety("a.pdf", 0), 0);  // closed without a button
  EXPECT_EQ(gReady, 1);
  ASSERT_EQ(dialogs.requests.size(), 4u);

  const auto& open = dialogs.requests[0];
  EXPECT_EQ(open.kind, vt::DialogRequest::Choice);
  EXPECT_EQ(open.title, "Unsafe Attachment");
  EXPECT_EQ(open.text, "Warning: files of type 'exe' are known to spread viruses. What do you want to do?");
  EXPECT_EQ(open.choices, (std::vector<std::string>{"Approve and open", "Open anyway", "Cancel"}));

  const auto& save = dialogs.requests[1];
  EXPECT_EQ(save.text, "You have not approved 'pdf' files as being safe. What do you want to do?");
  EXPECT_EQ(save.choices, (std::vector<std::string>{"Approve and save", "Save anyway", "Cancel"}));
  // The question does not approve anything itself.
  EXPECT_TRUE(gSafeExtensions.empty());

  // No markup from the mail's name reaches the window.
  modMail::AskAttachmentSafety("x.<b>exe</b>", 0);
  EXPECT_EQ(dialogs.requests.back().text.find('<'), std::string::npos);
}

// An exception from the dialog must not leave AskAttachmentSafety: it counts as cancel, and gReady
// is back at 1 even on this path.
TEST_F(DataFolder, UnsafeAttachmentQuestionFailureCancels) {
  struct Failing : vt::ScriptedDialogs {
    int32_t Choose(const std::string&, const std::string&, const std::vector<std::string>&) override {
      EXPECT_EQ(gReady, 0);  // timers are quiet while the question is up
      throw std::runtime_error("no window");
    }
  } failing;
  vt::SetDialogs(&failing);
  gReady = 1;
  EXPECT_EQ(modMail::AskAttachmentSafety("a.exe", 0), 0);
  EXPECT_EQ(gReady, 1);
}

// Only the label and the first button are replaced; the other two captions keep their defaults.
// This test has no fixture, so it unsets the dialogs itself.
TEST(FrmVirus, CallerSetsCaptions) {
  vt::ScriptedDialogs dialogs;
  vt::SetDialogs(&dialogs);
  frmVirus w;
  w.Label1 = "Question?";
  w.cmdOK = "Yes, approve";
  dialogs.answers = {2};
  EXPECT_EQ(w.ShowModal(), 0);
  EXPECT_EQ(w.Result, 0);
  EXPECT_EQ(dialogs.requests[0].choices, (std::vector<std::string>{"Yes, approve", "Open anyway", "Cancel"}));
  EXPECT_EQ(dialogs.requests[0].text, "Question?");
  vt::SetDialogs(nullptr);
}

// Only the background attribute is cut out, in any letter case, and the spaces on both sides of it
// stay, hence the double space. SetBackground also puts the new attribute right after the tag
// name. An empty path or a text without a body tag comes back unchanged, old background included.
TEST(Backgrounds, RemoveAndSet) {
  EXPECT_EQ(modMail::RemoveBackground("<body bgcolor=red>"), "<body bgcolor=red>");
  EXPECT_EQ(modMail::RemoveBackground("<body BACKGROUND=\"old.jpg\" bgcolor=red>"), "<body  bgcolor=red>");
  EXPECT_EQ(modMail::SetBackground("<html><BODY bgcolor=\"#ffffff\" background=\"old.jpg\">x", "/p/new.jpg"),
            "<html><BODY background=\"/p/new.jpg\" bgcolor=\"#ffffff\" >x");
  EXPECT_EQ(modMail::SetBackground("<body background=\"old.jpg\">", ""), "<body background=\"old.jpg\">");
  EXPECT_EQ(modMail::SetBackground("no body background=\"old.jpg\"", "/p/n.jpg"), "no body background=\"old.jpg\"");
}
