// The note window: filling and saving the note's fields, the views, the browser view
// whose links reach only the shell service, format commands, printing, and the sticky
// note.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>
#include <QPrinter>
#include <QRadioButton>
#include <QStatusBar>
#include <QTest>
#include <QTextEdit>
#include <QTimeEdit>
#include <QTreeWidget>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "platform/widgets/html_view.h"
#include "platform/widgets/long_lines.h"
#include "platform/widgets/picture_button.h"
#include "platform/widgets/twips.h"
#include "tests/notebook/window_fixture.h"
#include "tests/support/window_waits.h"
#include "ui/hooks/window_hooks.h"

namespace vt::test {
namespace {

class NoteWindow : public NotebookWindow {
 protected:
  // Opens the note through the list, as a double click does.
  ui::frmNote* Open(std::shared_ptr<clsNote> note) {
    ShowNotebook();
    gNotes.Add(note);
    Select(note->NoteFolder);
    w().notebookList.rows.SelectOnly(w().notebookList.rows.IndexOf(note->NoteKey));
    pane().NotebookOpen();
    return pane().lastNoteWindow();
  }
  static void CloseWindow(ui::frmNote* n) {
    n->close();
    QApplication::processEvents();
  }
  static bool Grey(widgets::PictureButton* b) { return b->FaceColor() == widgets::PictureButton::kFaceOn; }
};

TEST_F(NoteWindow, FieldsRoundTripAndOthersStayAsTheyWere) {
  auto n = Note("n1", "A1", "W1", "Trip", "{\\rtf1 Pack \\b boots\\b0  and \\i maps\\i0 .}");
  n->NoteBackColor = 0x80FFFF;
  n->NoteHasDate = 1;
  n->NoteDate = 45300.75;  // a day with a time of day
  n->NoteHasTime = 1;
  n->NoteDuration = 45;
  n->NotePriority = 3;
  n->NoteFlag = 1;
  n->NoteToDo = 1;
  ui::frmNote* win = Open(n);
  ASSERT_NE(win, nullptr);
  EXPECT_EQ(win->txtName()->text(), "Trip");
  EXPECT_EQ(win->txtBody()->toPlainText(), "Pack boots and maps.");
  EXPECT_EQ(win->txtBody()->palette().color(QPalette::Base), QColor(0xFF, 0xFF, 0x80));
  EXPECT_TRUE(win->cbDate()->isChecked());
  EXPECT_EQ(win->dtDate1()->date(), QDate(2024, 1, 9));
  EXPECT_TRUE(win->Option(2)->isChecked());  // High
  EXPECT_EQ(win->CheckedView(), ui::frmNote::View::Notes);
  for (auto v :
       {ui::frmNote::View::Notes, ui::frmNote::View::Browser, ui::frmNote::View::Webs, ui::frmNote::View::Options})
    EXPECT_FALSE(Grey(win->ViewButton(v)));
  // Edit the options and close.
  win->ChooseView(ui::frmNote::View::Options);
  EXPECT_TRUE(Grey(win->ViewButton(ui::frmNote::View::Options)));
  EXPECT_TRUE(win->frmPriority()->isVisible());
  EXPECT_FALSE(win->txtBody()->isVisible());
  win->Option(1)->setChecked(true);
  win->dtDate1()->setDate(QDate(2024, 2, 1));
  EXPECT_EQ(win->dtDate2()->date(), QDate(2024, 2, 1));  // the end date follows
  CloseWindow(win);
  auto back = gNotes.mItems.Item("n1");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->NotePriority, 4);
  EXPECT_EQ(back->NoteDate, 45323.75);  // the new day, the old time of day
  EXPECT_EQ(back->NoteBackColor, 0x80FFFF);
  EXPECT_EQ(back->NoteDuration, 45);
  EXPECT_EQ(back->NoteFlag, 1);
  EXPECT_EQ(back->NoteToDo, 1);
  // The formatting came back with the text.
  ui::frmNote* again = Open(back);
  ASSERT_NE(again, nullptr);
  QTextCursor c(again->txtBody()->document());
  c.setPosition(6);  // inside "boots"
  EXPECT_EQ(c.charFormat().fontWeight(), QFont::Bold);
  c.setPosition(17);  // inside "maps"
  EXPECT_TRUE(c.charFormat().fontItalic());
  CloseWindow(again);
}

TEST_F(NoteWindow, PriorityDateAndSizeRules) {
  auto n = Note("n1", "A1", "W1", "Odd", "{\\rtf1 x}");
  n->NotePriority = 5;
  n->NoteWidth = 2000;  // smaller than the least size
  n->NoteHeight = 1000;
  ui::frmNote* win = Open(n);
  ASSERT_NE(win, nullptr);
  EXPECT_TRUE(win->Option(5)->isChecked());
  EXPECT_FALSE(win->cbDate()->isChecked());
  EXPECT_EQ(win->dtDate1()->date(), QDate::currentDate());
  win->tmrUpdate_Timer();
  EXPECT_FALSE(win->dtDate1()->isEnabled());
  EXPECT_FALSE(win->dtDate2()->isEnabled());
  win->cbDate()->setChecked(true);
  win->tmrUpdate_Timer();
  EXPECT_TRUE(win->dtDate1()->isEnabled());
  win->cbDate()->setChecked(false);
  EXPECT_GE(win->width(), twips(10500));
  EXPECT_GE(win->height(), twips(6000));
  CloseWindow(win);
  auto back = gNotes.mItems.Item("n1");
  EXPECT_EQ(back->NotePriority, 0);
  EXPECT_EQ(back->NoteHasDate, 0);
  EXPECT_EQ(back->NoteDate, static_cast<double>(QDate(1899, 12, 30).daysTo(QDate::currentDate())));
  EXPECT_GE(back->NoteWidth, 10500 - 15);
  // A larger stored size opens at that size (one the screen holds: a window opens wholly on it).
  back->NoteWidth = 11000;
  back->NoteHeight = 7000;
  ui::frmNote* big = Open(back);
  EXPECT_NEAR(big->width(), twips(11000), 1);
  EXPECT_NEAR(big->height(), twips(7000), 1);
  CloseWindow(big);
}

TEST_F(NoteWindow, CaptionFollowsTheSubjectAndEnterClosesAndSaves) {
  Select("W1");
  ShowNotebook();
  pane().NotebookNew();
  ui::frmNote* win = pane().lastNoteWindow();
  ASSERT_NE(win, nullptr);
  EXPECT_EQ(win->windowTitle(), "Note");
  // The timer brings the caption in line: an empty subject gives an empty caption.
  ASSERT_TRUE(vt::test::ServeUntil([&] { return win->windowTitle().isEmpty(); }));
  QTest::keyClicks(win->txtName(), "Call Ann");
  ASSERT_TRUE(vt::test::ServeUntil([&] { return win->windowTitle() == "Call Ann"; }));
  QTest::keyClick(win->txtName(), Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_TRUE(ui::frmNote::OpenWindows().empty());
  ASSERT_EQ(gNotes.count(), 1);
  EXPECT_EQ(gNotes.Item(1)->NoteSubject, "Call Ann");
}

TEST_F(NoteWindow, BodyOfFormattingAloneCountsAsEmpty) {
  ui::frmNote* win = Open(Note("n1", "A1", "W1", "", "{\\rtf1\\b\\i \\par\\par}"));
  ASSERT_NE(win, nullptr);
  CloseWindow(win);
  EXPECT_EQ(gNotes.count(), 0);
}

TEST_F(NoteWindow, RichTextThatDoesNotParseIsShownAsPlainText) {
  const std::string broken = "{\\rtf1 unclosed {\\b group";
  ui::frmNote* win = Open(Note("n1", "A1", "W1", "Broken", broken));
  ASSERT_NE(win, nullptr);
  EXPECT_EQ(win->txtBody()->toPlainText().toStdString(), broken);
  CloseWindow(win);
  // Not edited: kept as it was stored. Edited: saved as rich text holding that text.
  EXPECT_EQ(gNotes.mItems.Item("n1")->NoteText, broken);
  win = Open(gNotes.mItems.Item("n1"));
  ASSERT_NE(win, nullptr);
  win->txtBody()->moveCursor(QTextCursor::End);
  QTest::keyClicks(win->txtBody(), "!");
  CloseWindow(win);
  EXPECT_EQ(RichTextToPlain(gNotes.mItems.Item("n1")->NoteText), broken + "!");
}

// A note opened and closed without an edit stays on disk byte for byte: its own U+200B
// before a line break and between words, a long line broken while shown, and a form of its
// rich text the window would write otherwise. An edit is saved, as written.
TEST_F(NoteWindow, ANoteNotEditedStaysAsStored) {
  const std::string stored = "{\\rtf1\\ansi Line one\\u8203?\\par Line two\\par Price\\u8203?: 5 \\u8203?EUR\\par " +
                             std::string(40000, 'A') + "}";
  ui::frmNote* win = Open(Note("n1", "A1", "W1", "Zero width", stored));
  ASSERT_NE(win, nullptr);
  const QString written = widgets::WrittenPlainText(*win->txtBody()->document());
  EXPECT_TRUE(written.startsWith(QString::fromUtf8("Line one\u200B\nLine two\nPrice\u200B: 5 \u200BEUR\nAAAA")))
      << written.left(60).toStdString();
  ASSERT_TRUE(gNotes.WriteProperties());
  CloseWindow(win);
  ASSERT_TRUE(gNotes.WriteProperties());
  gNotes.Clear();
  gNotes.ReadProperties();
  ASSERT_TRUE(gNotes.mItems.Item("n1"));
  EXPECT_EQ(gNotes.mItems.Item("n1")->NoteText, stored);

  ui::frmNote* again = Open(gNotes.mItems.Item("n1"));
  ASSERT_NE(again, nullptr);
  QTextCursor end(again->txtBody()->document());
  end.movePosition(QTextCursor::End);
  again->txtBody()->setTextCursor(end);
  QTest::keyClicks(again->txtBody(), " B");
  CloseWindow(again);
  ui::frmNote* edited = Open(gNotes.mItems.Item("n1"));
  ASSERT_NE(edited, nullptr);
  EXPECT_EQ(widgets::WrittenPlainText(*edited->txtBody()->document()), written + " B");
  CloseWindow(edited);
}

TEST_F(NoteWindow, WebAddressOpensTheBrowserViewWhoseLinksReachOnlyTheShell) {
  auto n = Note("n1", "A1", "W1", "Sites", "{\\rtf1 x}");
  n->NoteURL = "https://start.example/";
  auto site = [&](const char* name, const char* address) {
    auto s = std::make_shared<clsSite>();
    s->SiteName = name;
    s->SiteAddress = address;
    n->NoteSites.Add(s);
  };
  site("Zeta", "https://zeta.example/");
  site("Alpha", "http://alpha.example/");
  site("Local", "file:///etc/passwd");
  ui::frmNote* win = Open(n);
  ASSERT_NE(win, nullptr);
  EXPECT_EQ(win->CheckedView(), ui::frmNote::View::Browser);
  EXPECT_TRUE(win->ViewItem(ui::frmNote::View::Browser)->isChecked());
  for (auto v :
       {ui::frmNote::View::Notes, ui::frmNote::View::Browser, ui::frmNote::View::Webs, ui::frmNote::View::Options})
    EXPECT_FALSE(Grey(win->ViewButton(v)));
  EXPECT_FALSE(win->txtName()->isVisible());
  EXPECT_TRUE(win->WebBrowser1()->isVisible());
  EXPECT_TRUE(win->txtURL()->isVisible());
  EXPECT_EQ(win->txtURL()->text(), "https://start.example/");
  EXPECT_EQ(win->StatusBar1()->currentMessage(), "https://start.example/");
  // The page shows the address and the links; nothing was fetched.
  const QString html = QString::fromStdString(win->WebBrowser1()->Html());
  EXPECT_TRUE(html.contains("https://start.example/"));
  EXPECT_TRUE(html.contains("https://zeta.example/"));
  EXPECT_FALSE(html.contains("href=\"file:")) << html.toStdString();
  EXPECT_TRUE(win->WebBrowser1()->LoadedResources().isEmpty());
  // A followed link goes to the shell service, and only web and mail addresses do.
  auto* shell = recordingShell();
  ASSERT_NE(shell, nullptr);
  shell->startForReal = false;
  Q_EMIT win->WebBrowser1()->anchorClicked(QUrl("https://zeta.example/"));
  Q_EMIT win->WebBrowser1()->anchorClicked(QUrl("file:///etc/passwd"));
  win->LinkFollowed("file:///etc/passwd");
  win->LinkFollowed("javascript:alert(1)");
  ASSERT_EQ(shell->requests.size(), 1u);
  for (const auto& r : shell->requests) {
    EXPECT_EQ(r.verb, "url");
    EXPECT_EQ(r.target, "https://zeta.example/");
  }
  // The web links list is sorted by name; a double click browses there and greys the
  // Browser button.
  win->ChooseView(ui::frmNote::View::Webs);
  EXPECT_TRUE(win->lstWebs()->isVisible());
  ASSERT_EQ(win->lstWebs()->topLevelItemCount(), 3);
  EXPECT_EQ(win->lstWebs()->topLevelItem(0)->text(0), "Alpha");
  win->lstWebs()->setCurrentItem(win->lstWebs()->topLevelItem(0));
  win->lstWebs_DblClick();
  EXPECT_EQ(win->txtURL()->text(), "http://alpha.example/");
  EXPECT_EQ(win->CheckedView(), ui::frmNote::View::Browser);
  EXPECT_TRUE(Grey(win->ViewButton(ui::frmNote::View::Browser)));
  // Enter in the address box navigates; Back and Forward walk the pages.
  win->txtURL()->setText("https://typed.example/");
  QTest::keyClick(win->txtURL(), Qt::Key_Return);
  EXPECT_EQ(win->History().back(), "https://typed.example/");
  win->cmdWebBack_Click();
  EXPECT_EQ(win->StatusBar1()->currentMessage(), "http://alpha.example/");
  win->cmdWebForward_Click();
  win->cmdWebForward_Click();  // nothing later: nothing happens
  EXPECT_EQ(win->StatusBar1()->currentMessage(), "https://typed.example/");
  EXPECT_FALSE(ui::frmNote::OpenWindows().empty());  // Enter here did not close the window
  CloseWindow(win);
  // The address and the links are not written back.
  EXPECT_EQ(gNotes.mItems.Item("n1")->NoteURL, "https://start.example/");
  EXPECT_EQ(gNotes.mItems.Item("n1")->NoteSites.count(), 3);
}

TEST_F(NoteWindow, FormatItemsToggleTheSelection) {
  ui::frmNote* win = Open(Note("n1", "A1", "W1", "F", "{\\rtf1 one two}"));
  ASSERT_NE(win, nullptr);
  QTextCursor c = win->txtBody()->textCursor();
  c.setPosition(0);
  c.setPosition(3, QTextCursor::KeepAnchor);
  win->txtBody()->setTextCursor(c);
  win->FormatToggle(0);
  win->FormatToggle(2);
  win->mnuFormat_Click();
  EXPECT_TRUE(win->mnuFormatBold()->isChecked());
  CloseWindow(win);
  const std::string text = gNotes.mItems.Item("n1")->NoteText;
  EXPECT_NE(text.find("\\b\\ul one"), std::string::npos) << text;
}

TEST_F(NoteWindow, PrintsTheBodyAndCancelIsQuiet) {
  ui::frmNote* win = Open(Note("n1", "A1", "W1", "P", "{\\rtf1 Printed body text}"));
  ASSERT_NE(win, nullptr);
  const std::string pdf = dir_.path() + "/note.pdf";
  ui::windowHooks().note.ChoosePrinter = [&](QPrinter& p) {
    p.setOutputFormat(QPrinter::PdfFormat);
    p.setOutputFileName(QString::fromStdString(pdf));
    return true;
  };
  win->mnuFilePrint_Click();
  EXPECT_GT(std::filesystem::file_size(pdf), 0u);
  ui::windowHooks().note.ChoosePrinter = [](QPrinter&) { return false; };
  win->mnuFilePrint_Click();
  EXPECT_TRUE(Boxes().requests.empty());
  ui::windowHooks().note.ChoosePrinter = nullptr;
  CloseWindow(win);
}

TEST_F(NoteWindow, StickyNotesKeepNothing) {
  const int32_t notes = gNotes.count();
  ui::frmSticky* a = pane().OpenSticky();
  ui::frmSticky* b = pane().OpenSticky();
  EXPECT_NE(a, b);
  EXPECT_EQ(a->windowTitle(), "Sticky Note");
  EXPECT_TRUE(a->isVisible() && b->isVisible());
  EXPECT_GE(a->width(), twips(2650));
  EXPECT_GE(a->height(), twips(2650));
  QTest::keyClicks(a->RichTextBox1(), "scratch");
  QPointer<ui::frmSticky> ga(a), gb(b);
  a->close();
  b->close();
  // Deleted later from this level, outside any event loop: Qt's own wait deletes them here.
  EXPECT_TRUE(QTest::qWaitFor([&] { return ga.isNull() && gb.isNull(); }, vt::test::kHangLimitMs));
  EXPECT_EQ(gNotes.count(), notes);
}

}  // namespace
}  // namespace vt::test
