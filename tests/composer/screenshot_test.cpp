// Not an assertion: with VELTRANE_SCREENSHOT set (scripts/screenshot.sh
// build/tests/composer/test_composer --gtest_filter=LetterScreenshot.*) an HTML letter on
// its mailbox's stationery, with a BCC row and two attachments, is saved as a picture for a
// person to look at. Skipped otherwise.
#include <gtest/gtest.h>

#include <QApplication>
#include <QAction>
#include <QLineEdit>
#include <QTextEdit>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/shell/dialogs.h"
#include "platform/widgets/html_view.h"
#include "platform/widgets/screenshot.h"
#include "tests/mainwin/window_fixture.h"
#include "ui/composer/frm_letter.h"

namespace vt::test {
namespace {

class LetterScreenshot : public WindowTest {};

TEST_F(LetterScreenshot, HtmlLetter) {
  const QString out = widgets::ScreenshotRequest();
  if (out.isEmpty()) GTEST_SKIP() << "VELTRANE_SCREENSHOT is not set";
  std::filesystem::create_directories(gDataPath + "Temp");
  SetDialogs(nullptr);
  auto a = gAccounts.Item("A1");
  a->AccountHTMLUse = 1;
  a->AccountHTMLFont = "DejaVu Sans";
  a->AccountHTMLSize = 4;
  a->AccountHTMLColor = 0x00663300;  // dark blue text
  a->AccountHTMLBackground = 0x00E8F8FF;
  w().tvFolders.Select(w().FoldersFindKey("A1"));
  w().openLetterWindow = [](const std::shared_ptr<clsLetter>& l) { return ui::OpenLetterWindow(l) != nullptr; };
  w().OutboxNew();
  ASSERT_EQ(ui::LetterWindows().size(), 1u);
  ui::frmLetter* win = ui::LetterWindows()[0];
  win->resize(1000, 640);
  win->txtTo()->setPlainText("anna@example.org; ben@example.org");
  win->action("mnuInsertBCC")->trigger();
  win->txtBCC()->setPlainText("archive@example.org");
  win->txtSubject()->setText("Plans for the spring meeting");
  win->WebBrowser1()->insertPlainText("Dear Anna, dear Ben,\nhere are the plans for the meeting.");
  for (const char* name : {"agenda.pdf", "map.png"}) {
    const std::string p = dir_.path() + "/" + name;
    std::ofstream(p) << std::string(4096, 'x');
    scriptedDialogs()->paths.push_back(p);
    win->AddAttachment();
  }
  win->ToggleOption(ui::frmLetter::Priority, true);
  win->tmrStatusTimer();
  for (int i = 0; i < 20; ++i) {
    QApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(widgets::SaveScreenshot(win, out));
  ui::CloseAllLetterWindows();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
}  // namespace vt::test
