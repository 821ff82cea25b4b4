// Long lines and words broken for the text layout: only where text is shown, known exactly by
// their formats, and taken out again, all of them and nothing else, wherever text leaves.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>
#include <fstream>

#include "platform/widgets/html_view.h"
#include "platform/widgets/long_lines.h"
#include "tests/support/temp_dir.h"
#include "tests/support/window_waits.h"

using namespace vt::widgets;

namespace {
// The longest run of a wrapping block's text without a blank, a line end or a break
// opportunity, and the longest line of a preformatted one, over the document.
qsizetype LongestWord(const QTextDocument& doc) {
  qsizetype longest = 0;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
    const bool pre = b.blockFormat().nonBreakableLines();
    qsizetype run = 0;
    for (QChar c : b.text()) {
      const bool ends = c == QChar::LineSeparator || (!pre && (c.isSpace() || c == QChar(kBreakMark)));
      run = ends ? 0 : run + 1;
      longest = std::max(longest, run);
    }
  }
  return longest;
}
qsizetype LongestParagraph(const QTextDocument& doc) {
  qsizetype longest = 0;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) longest = std::max<qsizetype>(longest, b.length() - 1);
  return longest;
}
QString WrittenHtml(const QTextDocument& doc) {
  QString html;
  ReadAsWritten(doc, [&](const QTextDocument& d) { html = d.toHtml(); });
  return html;
}
const QString kZwsp = QString(QChar(kBreakMark));
}  // namespace

// Every shape of long text is broken within the layout's limits (a word over inline tags, of
// character references, outside the basic plane; a preformatted line; a paragraph of words, of
// lines, of one word; a list item), and the document read as written is the document as it
// was read, markup and text, margins and list items alike. The user's own U+200B, before a
// line break, inside a long word or where a paragraph is cut, stays where it was.
TEST(LongLines, BrokenForTheLayoutAndWrittenAsItWas) {
  const QString a3000(3000, 'A');
  QString bold, references, faces, lines, preLines;
  for (int i = 0; i < 3000; ++i) bold += "<b>A</b>";
  for (int i = 0; i < 1000; ++i) references += "&amp;&#x41;&lt;";
  for (int i = 0; i < 1500; ++i) faces += QString::fromUcs4(U"\U0001F600", 1);
  for (int i = 0; i < 2000; ++i) lines += QString("line %1 of a plain mail<br>").arg(i);
  for (int i = 0; i < 3000; ++i) preLines += QString("row %1<br>").arg(i);
  const QString words = QString("word ").repeated(12000);
  struct Case {
    const char* name;
    QString html;
    bool broken;  // the document needed breaking
  };
  const Case cases[] = {
      {"one word", "<p>" + a3000 + "</p>", true},
      {"a word over inline tags", "<p>" + bold + "</p>", true},
      {"character references", "<p>" + references + "</p>", true},
      {"outside the basic plane", "<p>" + faces + "</p>", true},
      {"a pre line", "<p>before</p><pre>" + QString(3300, 'L') + "\nshort\n" + a3000 + "</pre><p>after</p>", true},
      {"a pre-wrap paragraph", "<pre style=\"white-space:pre-wrap\">" + QString("x").repeated(1530) + "</pre>", true},
      {"a pre line of words", "<PRE>" + QString("ab ").repeated(1000) + "</PRE><p>after</p>", true},
      {"pre of many short lines", "<pre>" + preLines + "</pre>", true},
      {"lines of a plain mail", "<font face='Courier New'>" + lines + "</font>", true},
      {"a paragraph with margins", "<p style='margin-top:20px;margin-bottom:30px'>" + words + "</p><p>after</p>", true},
      {"a paragraph of one word", "<p>" + QString(60000, 'A') + "</p>", true},
      {"a list item", "<ul><li>one</li><li>" + words + "</li><li>three</li></ul>", true},
      {"the user's own breaks",
       "<p>Line one" + kZwsp + "<br>Line two</p><p>Price" + kZwsp + ": 5 " + kZwsp + "EUR</p><p>" + QString(1000, 'A') +
           kZwsp + QString(1500, 'B') + "</p><pre>" + QString(999, 'C') + kZwsp + "<br>" + QString(2000, 'D') +
           "</pre><p>" + QString("w").repeated(16383) + kZwsp + QString(20000, 'E') + "</p>",
       true},
      {"words of a usual length", "<p>" + QString("word ").repeated(2000) + "</p>", false},
      {"short text with the user's breaks", "<p>Line one" + kZwsp + "<br>Line two</p>", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTextDocument doc;
    doc.setHtml(c.html);
    const QString html = doc.toHtml(), text = doc.toPlainText();
    int items = 0;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) items += b.textList() != nullptr;
    BreakForLayout(&doc);
    EXPECT_EQ(doc.toHtml() != html, c.broken);
    EXPECT_FALSE(doc.isUndoAvailable());
    EXPECT_LE(LongestWord(doc), kLongestWord);
    EXPECT_LE(LongestParagraph(doc), kLongestParagraph);
    int after = 0;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) after += b.textList() != nullptr;
    EXPECT_EQ(after, items);
    EXPECT_EQ(WrittenHtml(doc), html);
    EXPECT_EQ(WrittenPlainText(doc), text);
    // Twice broken is once broken.
    const QString shown = doc.toHtml();
    BreakForLayout(&doc);
    EXPECT_EQ(doc.toHtml(), shown);
  }
}

// Edits of a broken document keep the user's text: Return inside a piece of a split
// paragraph or at its start makes a paragraph of its own, a piece grown past the limit is
// split again, and what is typed just after a break opportunity (a U+200B too) is kept while
// the break goes.
TEST(LongLines, EditsNextToTheBreaksAreKept) {
  const QString words = QString("word ").repeated(8000);  // three pieces, cut after blanks
  for (const int offset : {0, 10}) {
    SCOPED_TRACE(offset);
    QTextDocument doc;
    doc.setPlainText(words);
    BreakForLayout(&doc);
    ASSERT_EQ(doc.blockCount(), 3);
    const QTextBlock second = doc.begin().next();
    const int at = doc.begin().length() - 1 + offset;  // in the text as written
    QTextCursor cursor(&doc);
    cursor.setPosition(second.position() + offset);
    cursor.insertBlock();
    EXPECT_EQ(WrittenPlainText(doc), words.left(at) + '\n' + words.mid(at));
  }
  // A piece grown past the limit is split again, still one paragraph with those around it.
  {
    QTextDocument doc;
    doc.setPlainText(words);
    BreakForLayout(&doc);
    const QString grown = QString("grown ").repeated(3000);
    const int at = doc.begin().length() - 1 + 100;
    QTextCursor cursor(&doc);
    cursor.setPosition(doc.begin().next().position() + 100);
    cursor.insertText(grown);
    BreakForLayout(&doc, true);
    EXPECT_GT(doc.blockCount(), 4);
    EXPECT_LE(LongestParagraph(doc), kLongestParagraph);
    EXPECT_EQ(WrittenPlainText(doc), words.left(at) + grown + words.mid(at));
  }
  ShownTextBox box;
  box.SetShownText(QString(2500, 'A'));
  ASSERT_EQ(box.toPlainText().count(kZwsp), 2);
  QTextCursor cursor(box.document());
  cursor.setPosition(1001);  // just after the first break
  box.setTextCursor(cursor);
  for (const QString& typed : {kZwsp, QString("x")}) {
    QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, typed);
    QApplication::sendEvent(&box, &key);
  }
  EXPECT_EQ(WrittenPlainText(*box.document()), QString(1000, 'A') + kZwsp + "x" + QString(1500, 'A'));
  box.selectAll();
  box.copy();
  EXPECT_EQ(QApplication::clipboard()->text(), QString(1000, 'A') + kZwsp + "x" + QString(1500, 'A'));
}

// A page of a long line, a long <pre> line and the user's own U+200B, loaded here and
// prepared away, in a view and in an editor: no paragraph over the limit reaches the layout;
// the view's text, a copy (text and markup) and the editor's saved markup are the page as
// written; a paste into the editor is broken too and one undo takes it out with its breaks.
// While the editor's page is being prepared it takes no typing and no command, and its
// markup is the file's.
TEST(LongLines, ViewsShowLongLinesAndGiveThemAsWritten) {
  vt::test::TempDir dir;
  const std::string line(200000, 'A'), preLine(3300, 'L');
  const std::string own = "Price\u200B: 5 \u200BEUR";
  const std::string body = "<p>" + line + "</p><p>" + own + "</p><pre>" + preLine + "</pre>";
  const std::string page = dir.path() + "/line.htm";
  std::ofstream(page, std::ios::binary) << "<html><body>" << body << "</body></html>";
  QTextDocument reference;
  reference.setHtml(QString::fromStdString(body));
  const QString text = reference.toPlainText();
  for (const bool away : {false, true})
    for (const bool editor : {false, true}) {
      SCOPED_TRACE(std::string(away ? "prepared away" : "loaded here") + (editor ? ", editor" : ", view"));
      HtmlView view;
      view.SetLoadAway(away);
      view.SetDesignMode(editor);
      QSignalSpy done(&view, &HtmlView::DocumentComplete);
      ASSERT_TRUE(view.Navigate(page));
      ASSERT_EQ(view.LoadingAway(), away);
      if (away) {
        EXPECT_TRUE(view.isReadOnly());
        EXPECT_FALSE(view.ExecCommand("Bold"));
        EXPECT_NE(view.Html().find(line), std::string::npos);
      }
      ASSERT_TRUE(vt::test::ServeUntil([&] { return done.count() == 1; }));
      EXPECT_EQ(view.isReadOnly(), !editor);
      EXPECT_LE(LongestParagraph(*view.document()), kLongestParagraph);
      EXPECT_LE(LongestWord(*view.document()), kLongestWord);
      EXPECT_EQ(QString::fromStdString(view.Text()), text);
      view.selectAll();
      view.copy();
      EXPECT_EQ(QApplication::clipboard()->text(), text);
      EXPECT_NE(QApplication::clipboard()->mimeData()->html().indexOf(QString::fromStdString(">" + preLine + "<")), -1);
      const std::string saved = view.Html();
      for (const std::string& part : {line, own, ">" + preLine + "</"}) EXPECT_NE(saved.find(part), std::string::npos);
      if (editor) {
        auto* pasted = new QMimeData;
        pasted->setHtml(QString::fromStdString("<p>" + std::string(5000, 'P') + "</p>"));
        QApplication::clipboard()->setMimeData(pasted);
        view.moveCursor(QTextCursor::End);
        view.paste();
        EXPECT_LE(LongestWord(*view.document()), kLongestWord);
        EXPECT_NE(view.Html().find(std::string(5000, 'P')), std::string::npos);
        view.undo();
        EXPECT_EQ(view.Html(), saved);
      }
    }
}
