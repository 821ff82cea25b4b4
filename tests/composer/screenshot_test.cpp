// Not an assertion: with VELTRANE_SCREENSHOT set (scripts/screenshot.sh OUT.png
// build/tests/composer/test_composer --gtest_filter=LetterScreenshot.*) an HTML letter on
// its mailbox's stationery, with a BCC row and two attachments, is saved as a picture for a
// person to look at, and beside it (OUT-format.png, OUT-insert.png, OUT-plain.png,
// OUT-edit.png, OUT-spelling.png, OUT-styles.png) its open Format and Insert menus, the
// plain letter with its Edit menu, the spelling dialog and the styles editor. Skipped
// otherwise.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QTextEdit>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/shell/dialogs.h"
#include "platform/widgets/html_view.h"
#include "platform/widgets/screenshot.h"
#include "tests/mainwin/window_fixture.h"
#include "ui/composer/frm_letter.h"
#include "ui/composer/frm_spelling.h"
#include "ui/composer/frm_styles.h"

namespace vt::test {
namespace {

class LetterScreenshot : public WindowTest {};

void Settle() {
  for (int i = 0; i < 20; ++i) {
    QApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

QString Beside(const QString& out, const QString& suffix) {
  QString p = out;
  p.insert(p.lastIndexOf('.'), suffix);
  return p;
}

// The window with one of its menus open below its title in the menu bar.
void ShotWithMenu(QMainWindow* win, const char* menuName, const QString& path) {
  QMenu* menu = win->findChild<QMenu*>(menuName);
  ASSERT_NE(menu, nullptr);
  Q_EMIT menu->aboutToShow();
  const QRect title = win->menuBar()->actionGeometry(menu->menuAction());
  QPixmap shot = win->grab();
  menu->ensurePolished();
  menu->adjustSize();
  QPixmap pop = menu->grab();
  QPainter p(&shot);
  const QPoint at = win->menuBar()->mapTo(win, title.bottomLeft());
  p.drawPixmap(at, pop);
  p.end();
  EXPECT_TRUE(shot.save(path, "PNG"));
}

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
  w().folderTree.nodes.Select(w().folderTree.FindKey("A1"));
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
  Settle();
  EXPECT_TRUE(widgets::SaveScreenshot(win, out));
  ShotWithMenu(win, "mnuFormat", Beside(out, "-format"));
  ShotWithMenu(win, "mnuInsert", Beside(out, "-insert"));

  // A plain letter with a misspelt word, its Edit menu and the spelling dialog.
  a->AccountHTMLUse = 0;
  w().OutboxNew();
  ASSERT_EQ(ui::LetterWindows().size(), 2u);
  ui::frmLetter* plain = ui::LetterWindows()[1];
  plain->resize(1000, 640);
  plain->txtTo()->setPlainText("anna@example.org");
  plain->txtSubject()->setText("Notes from teh meeting");
  plain->txtBody()->setPlainText("Dear Anna,\n\nhere are the notes from teh meeting.\n\nBen");
  Settle();
  EXPECT_TRUE(widgets::SaveScreenshot(plain, Beside(out, "-plain")));
  plain->txtBody()->setFocus();
  ShotWithMenu(plain, "mnuEdit", Beside(out, "-edit"));
  QTimer::singleShot(300, [&] {
    for (QWidget* t : QApplication::topLevelWidgets()) {
      if (auto* d = qobject_cast<ui::frmSpelling*>(t); d && d->isVisible()) {
        Settle();
        EXPECT_TRUE(widgets::SaveScreenshot(d, Beside(out, "-spelling")));
        d->reject();
      }
    }
  });
  plain->CheckSpelling();

  auto* styles = new ui::frmStyles();
  styles->show();
  styles->txtName()->setText("Formal");
  styles->txtFrom()->setText("Ben Bauer");
  styles->txtSignature()->setPlainText("Ben Bauer\nSales");
  styles->cmdNewClick();
  Settle();
  EXPECT_TRUE(widgets::SaveScreenshot(styles, Beside(out, "-styles")));
  styles->close();
  ui::CloseAllLetterWindows();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
}  // namespace vt::test
