// Not an assertion: with VELTRANE_SCREENSHOT set (scripts/screenshot-notebook.sh) the main
// window shows the notebook of a folder, a note window stands over it, and the picture is
// saved for a person to look at. Skipped otherwise.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QTest>

#include "platform/widgets/screenshot.h"
#include "tests/notebook/window_fixture.h"

namespace vt::test {
namespace {

class Screenshot : public NotebookWindow {};

TEST_F(Screenshot, NotebookAndNoteWindow) {
  const QString out = widgets::ScreenshotRequest();
  if (out.isEmpty()) GTEST_SKIP() << "VELTRANE_SCREENSHOT is not set";
  for (int32_t i = 1; i <= w().folderTree.nodes.count(); ++i) w().folderTree.nodes.Item(i)->Expanded = true;
  struct Row {
    const char* subject;
    const char* text;
    int16_t priority, flag, hasDate, hasTime;
    double date;
  } rows[] = {
      {"Quarterly report outline", "{\\rtf1 Sections: \\b sales\\b0 , costs, outlook}", 4, 0, 1, 1, Now() + 1.4},
      {"Call the printer about the brochure", "{\\rtf1 Ask for the proof by Friday}", 3, 1, 1, 0, Now() + 2},
      {"Ideas for the team day", "", 0, 0, 0, 0, 0},
      {"Book the meeting room", "{\\rtf1 Room 4, ten people}", 2, 0, 1, 1, Now() + 0.2},
      {"Passwords to renew", "{\\rtf1 VPN and the wiki}", 1, 1, 1, 0, Now() + 7},
      {"Reading list", "{\\rtf1 Three books}", 0, 0, 0, 0, 0},
  };
  int k = 0;
  for (const auto& r : rows) {
    auto n = Note("N" + std::to_string(++k), "A1", "W1", r.subject, r.text);
    n->NotePriority = r.priority;
    n->NoteFlag = r.flag;
    n->NoteHasDate = r.hasDate;
    n->NoteHasTime = r.hasTime;
    n->NoteDate = r.date;
    n->NoteDuration = r.hasTime ? 60 : 0;
    gNotes.Add(n);
  }
  auto open = Note("N0", "A1", "W1", "Trip to the trade fair",
                   "{\\rtf1 Pack: \\b badges\\b0 , brochures, the \\i demo laptop\\i0 .\\par\\par "
                   "Hotel is booked near the \\ul north entrance\\ulnone .}");
  open->NoteBackColor = 0xC0FFFF;
  gNotes.Add(open);
  w().statusLine.panels.SetText("message", "Ready");
  w().resize(1200, 800);
  w().show();
  ShowNotebook();
  Select("W1");
  w().tmrHeadingsTimer();
  QTest::qWait(300);
  w().DoResize();
  w().notebookList.rows.SelectOnly(w().notebookList.rows.IndexOf("N0"));
  pane().NotebookOpen();
  ui::frmNote* note = pane().lastNoteWindow();
  ASSERT_NE(note, nullptr);
  note->tmrUpdate_Timer();
  QTest::qWait(300);
  // The note window stands over the main window, as it would on a desktop.
  QPixmap main = w().grab();
  QPixmap front = note->grab();
  QPainter p(&main);
  const QPoint at(main.width() - front.width() - 40, 110);
  p.fillRect(QRect(at + QPoint(4, 4), front.size()), QColor(0, 0, 0, 80));
  p.drawPixmap(at, front);
  p.setPen(QPen(QColor(60, 60, 60), 1));
  p.drawRect(QRect(at, front.size()).adjusted(0, 0, -1, -1));
  p.end();
  EXPECT_TRUE(main.save(out, "PNG"));
  // The Options view of the same note, beside the picture.
  note->ChooseView(ui::frmNote::View::Options);
  QTest::qWait(100);
  QString options = out;
  options.replace(".png", "-options.png");
  EXPECT_TRUE(note->grab().save(options, "PNG"));
}

}  // namespace
}  // namespace vt::test
