// The information windows: tips (Next and Previous wrap, the start-up choice reaches
// Prefs.dat), About, the news window opened once per news version, and the help window on
// a page that exists and on one that does not.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QTest>
#include <QTextBrowser>
#include <fstream>
#include <set>

#include "core/help.h"
#include "core/hooks.h"
#include "core/prefs.h"
#include "pipeline/definitions.h"
#include "platform/widgets/picture_button.h"
#include "platform/widgets/screenshot.h"
#include "tests/setup_dialogs/fixture.h"
#include "ui/dialogs/frm_info.h"

namespace vt::test {
namespace {

// A picture for a person when one was asked for: OUT.png becomes OUT-<name>.png.
void Shot(QWidget* w, const char* name) {
  // Without a request the string is empty and the helper returns before the wait, so an ordinary
  // run loses no time here.
  QString out = widgets::ScreenshotRequest();
  if (out.isEmpty()) return;
  // qWait keeps the event loop running, so the window can be laid out and painted before its
  // picture is taken.
  QTest::qWait(300);
  if (out.endsWith(".png")) out.chop(4);
  widgets::SaveScreenshot(w, out + "-" + name + ".png");
}

// Each test starts with the preference globals at their start values and ends with no information
// window left over. The windows are found by object name among the application's top-level
// widgets, because several are opened by calls that hand no pointer back.
class InfoWindows : public SetupTest {
 protected:
  void SetUp() override {
    SetupTest::SetUp();
    ResetPrefsGlobals();
  }
  void TearDown() override {
    // topLevelWidgets returns a list of its own, so deleting windows does not disturb the loop. A
    // window that is closed but still waits for its deferred deletion may be deleted here too: Qt
    // drops the events posted to it.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "frmNews" || w->objectName() == "frmHelp" || w->objectName() == "frmTip" ||
          w->objectName() == "frmAbout")
        delete w;
    // The hook is process-wide and would otherwise still be set in the next test.
    vt::logicHooks().definitions.openNews = nullptr;
    ResetPrefsGlobals();
    SetupTest::TearDown();
  }
  // Binary mode keeps the line ends exactly as the test wrote them. The temporary stream closes at
  // the end of its statement, so the file is complete when its path is returned; each call
  // overwrites the file before.
  std::string TipsFile(const std::string& bytes) {
    const std::string path = dir_.path() + "/TIPOFDAY.TXT";
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // Only visible windows count, so one that is closed but not yet deleted is left out.
  static int Count(const char* name) {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == name && w->isVisible()) ++n;
    return n;
  }
};

TEST_F(InfoWindows, NextAndPreviousWrapOverThreeTips) {
  QAction item("Tips...");
  gTipsAtStartup = 1;
  auto* tip = new ui::frmTip(nullptr, &item, TipsFile("One\r\nTwo\r\nThree\r\n"));
  tip->show();
  EXPECT_FALSE(item.isEnabled());
  EXPECT_TRUE(tip->chkLoadTipsAtStartup()->isChecked());
  Shot(tip, "tips");
  // Collects four texts, the one shown at the start and one after each of three clicks, so the
  // last click has to wrap.
  std::vector<std::string> seen{tip->lblTipText()->text().toStdString()};
  for (int i = 0; i < 3; ++i) {
    tip->cmdNextTip()->click();
    seen.push_back(tip->lblTipText()->text().toStdString());
  }
  // Compared as a set because the first tip shown is not taken to be "One": a start at "Two" would
  // give Two, Three, One, Two and pass as well.
  EXPECT_EQ(std::set<std::string>(seen.begin(), seen.begin() + 3), (std::set<std::string>{"One", "Two", "Three"}));
  EXPECT_EQ(seen[3], seen[0]) << "the third wraps to the first";
  // Previous from the first shown goes back through the last.
  tip->cmdPrevTip()->click();
  // Three clicks on Next led back to seen[0], so the first Previous wraps to seen[2] and the
  // second reaches seen[1].
  EXPECT_EQ(tip->lblTipText()->text().toStdString(), seen[2]);
  tip->cmdPrevTip()->click();
  EXPECT_EQ(tip->lblTipText()->text().toStdString(), seen[1]);

  // Unticking the box and closing stores 0 in Prefs.dat.
  tip->chkLoadTipsAtStartup()->click();
  tip->cmdOK()->click();
  // No event loop runs in the test, so the deletion posted by closing is served by hand; the menu
  // item is looked at only after it.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(item.isEnabled());
  EXPECT_EQ(gTipsAtStartup, 0);
  // Set to 1 again so that the 0 seen after loading can only have come from the file.
  gTipsAtStartup = 1;
  PrefsLoad(vt::frmMain());
  EXPECT_EQ(gTipsAtStartup, 0);
}

TEST_F(InfoWindows, OneTipNoTipsAndTheShippedFile) {
  struct Case {
    const char* bytes;
    const char* shown;
  } cases[] = {{"Only\r", "Only"}, {"", ""}};
  for (const Case& c : cases) {
    auto tip = std::make_unique<ui::frmTip>(nullptr, nullptr, TipsFile(c.bytes));
    // A single tip is its own neighbour in both directions, and with no tips both buttons must
    // leave the text empty.
    tip->cmdNextTip()->click();
    tip->cmdPrevTip()->click();
    EXPECT_EQ(tip->lblTipText()->text().toStdString(), c.shown);
  }
  auto missing = std::make_unique<ui::frmTip>(nullptr, nullptr, dir_.path() + "/none.txt");
  EXPECT_TRUE(missing->lblTipText()->text().isEmpty());
  // The tips that ship with the program are found beside it or in its help folder.
  auto shipped = std::make_unique<ui::frmTip>();
  EXPECT_FALSE(shipped->lblTipText()->text().isEmpty()) << ui::ShippedFile("TIPOFDAY.TXT");
}

TEST_F(InfoWindows, AboutShowsTheProductAndVersionAndTheLicence) {
  QAction item("About Veltrane...");
  ui::DoAbout(nullptr, &item);
  ui::frmAbout* about = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* a = qobject_cast<ui::frmAbout*>(w)) about = a;
  ASSERT_NE(about, nullptr);
  EXPECT_FALSE(item.isEnabled());
  // A second request while the window is open must not add another.
  ui::DoAbout(nullptr, &item);
  EXPECT_EQ(Count("frmAbout"), 1) << "one at a time";
  EXPECT_EQ(about->windowTitle(), "About Veltrane");
  EXPECT_EQ(about->lblTitle()->text(), "Veltrane");
  EXPECT_EQ(about->lblVersion()->text(), "Version 2.1.0");
  Shot(about, "about");
  EXPECT_EQ(ui::VersionText(2, 1, 42), "2.1.42");
  ui::frmLicense licence;
  licence.show();
  Shot(&licence, "licence");
  EXPECT_TRUE(licence.RichTextBox1()->toPlainText().contains("License Agreement"));
  about->cmdClose()->click();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(item.isEnabled());
}

TEST_F(InfoWindows, AHigherNewsVersionOpensTheNewsWindowOnce) {
  vt::logicHooks().definitions.openNews = [] { ui::OpenNewsWindow(nullptr); };
  // Version 3 equals the stored one and opens nothing; 4 is higher, opens the window and is
  // stored, so the second 4 is equal again.
  gNewsVersion = 3;
  NewsCheckVersion("3");
  EXPECT_EQ(Count("frmNews"), 0);
  NewsCheckVersion("4");
  EXPECT_EQ(Count("frmNews"), 1);
  EXPECT_EQ(gNewsVersion, 4);
  NewsCheckVersion("4");
  EXPECT_EQ(Count("frmNews"), 1);
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "frmNews") {
      EXPECT_EQ(w->windowTitle(), "Veltrane News");
    }
}

TEST_F(InfoWindows, HelpShowsAPageOrSaysItIsMissing) {
  QAction item("Help...");
  ui::frmHelp* help = ui::ShowHelpWindow(nullptr, &item, "introduction.htm");
  ASSERT_NE(help, nullptr);
  EXPECT_FALSE(item.isEnabled());
  EXPECT_TRUE(help->WebBrowser1()->toPlainText().contains("Welcome to Veltrane"));
  // A page that does not exist and a path that climbs out of the help folder must end at the same
  // message.
  for (const char* topic : {"no-such-topic.htm", "../../etc/passwd"}) {
    help->myURL = topic;
    help->GoToUrl();
    EXPECT_TRUE(help->WebBrowser1()->toPlainText().contains("could not be found")) << topic;
  }
  // The help buttons of other windows turn the open pane to their topic.
  vt::logicHooks().help.viewer = [&item](const std::string& topic) { ui::ShowHelpWindow(nullptr, &item, topic); };
  // The call arrives at ShowHelpWindow through the viewer hook. The open window is reused, which
  // is why `help` is still the right pointer below.
  modTools::ShowHelpTopic("security-log.htm");
  // The lambda holds a reference to the local `item` and TearDown does not clear this hook, so it
  // must go before the test returns.
  vt::logicHooks().help.viewer = nullptr;
  EXPECT_EQ(Count("frmHelp"), 1);
  EXPECT_EQ(help->myURL, "security-log.htm");
  EXPECT_TRUE(help->WebBrowser1()->toPlainText().contains("Not Spam"));
  help->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(item.isEnabled());
}

}  // namespace
}  // namespace vt::test
