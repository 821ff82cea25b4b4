// Long lines and words broken for the text layout: only where text is shown, and a copy of
// the shown text as written.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>
#include <fstream>

#include "platform/widgets/html_view.h"
#include "platform/widgets/long_lines.h"
#include "tests/support/temp_dir.h"

using namespace vt::widgets;

namespace {
// The longest run of the text without a blank, a line end or a break opportunity.
qsizetype LongestWord(const QString& text) {
  qsizetype longest = 0, run = 0;
  for (QChar c : text) {
    run = c.isSpace() || c == QChar(kBreakMark) || c == QChar::LineSeparator ? 0 : run + 1;
    longest = std::max(longest, run);
  }
  return longest;
}
// The longest line of the text, marks not counted.
qsizetype LongestLine(const QString& text) {
  qsizetype longest = 0;
  for (const QString& line : text.split(QRegularExpression("[\\n\\x{2028}\\x{2029}]")))
    longest = std::max(longest, line.size() - line.count(QChar(kBreakMark)));
  return longest;
}
QString Shown(const QString& html) {
  QTextDocument doc;
  doc.setHtml(html);
  return doc.toPlainText();
}
qsizetype LongestParagraph(const QTextDocument& doc) {
  qsizetype longest = 0;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) longest = std::max<qsizetype>(longest, b.length() - 1);
  return longest;
}
}  // namespace

// Text shown gets a place to break in every long word, however the word is written (over
// inline tags, of character references, outside the basic plane), and preformatted text a
// line end in every long line; tags, attributes and the contents of STYLE and TITLE stay as
// written; the text shown, marks taken out, is the text.
TEST(LongLines, LongWordsOfMarkupBreakOnlyInTheTextShown) {
  const QString a3000(3000, 'A');
  QString bold, references, faces;
  for (int i = 0; i < 3000; ++i) bold += "<b>A</b>";
  for (int i = 0; i < 1000; ++i) references += "&amp;&#x41;&lt;";
  for (int i = 0; i < 1500; ++i) faces += QString::fromUcs4(U"\U0001F600", 1);
  struct Case {
    const char* name;
    QString html;
    bool broken;  // the shown text had a word too long
  };
  const Case cases[] = {
      {"one word", "<p>" + a3000 + "</p>", true},
      {"a word over inline tags", "<p>" + bold + "</p>", true},
      {"character references", "<p>" + references + "</p>", true},
      {"outside the basic plane", "<p>" + faces + "</p>", true},
      {"a pre line", "<pre>" + a3000 + "</pre>", true},
      {"a pre line of words", "<PRE>" + QString("ab ").repeated(1000) + "</PRE><p>after</p>", true},
      {"a long address", "<a title=\"x>y\" href=\"http://x.test/" + a3000 + "\">link</a>", false},
      {"style and title",
       "<html><head><title>" + a3000 + "</title><style>p{font-family:" + a3000 +
           "}</style></head><body><p>short words</p></body></html>",
       false},
      {"a comment", "<!-- " + a3000 + " --><p>short</p>", false},
      {"words of a usual length", "<p>" + QString("word ").repeated(2000) + "</p>", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString out = BreakLongWordsInMarkup(c.html);
    EXPECT_EQ(out != c.html, c.broken);
    EXPECT_TRUE(out.isValidUtf16());
    const QString shown = Shown(out);
    EXPECT_LE(LongestWord(shown), kLongestWord + 1);
    if (c.html.startsWith("<pre", Qt::CaseInsensitive)) {
      EXPECT_LE(LongestLine(shown), kLongestWord + 1);
    }
    EXPECT_EQ(CopiedText(shown), Shown(c.html));
    // Attributes and the head are unchanged.
    EXPECT_EQ(CopiedText(out), c.html);
  }
}

// Plain text: long words get breaks, a line too long for one paragraph is broken, and the copy
// is the text as written; text without such lines comes back as it is.
TEST(LongLines, PlainTextLinesBreakAndCopyAsWritten) {
  const QString usual = "Dear reader,\r\nshort lines\n\n" + QString("word ").repeated(3000);
  EXPECT_EQ(BreakLongLines(usual), usual);
  for (const QString& text : {QString(100000, 'A'), "head\n" + QString("ab ").repeated(20000) + "\ntail",
                              QString::fromUcs4(U"\U0001F600", 1).repeated(20000)}) {
    const QString out = BreakLongLines(text);
    EXPECT_TRUE(out.isValidUtf16());
    EXPECT_LE(LongestWord(out), kLongestWord);
    qsizetype line = 0;
    for (const QString& l : out.split('\n')) line = std::max(line, l.size() - l.count(QChar(kBreakMark)));
    EXPECT_LE(line, kLongestParagraph);
    EXPECT_EQ(CopiedText(out), text);
  }
}

// Paragraphs longer than the limit are split, at the line breaks of a plain mail, at blanks
// of a paragraph and anywhere in a word; a list keeps its items and a paragraph its outer
// margins; the copy is the text as written.
TEST(LongLines, LongParagraphsSplitAndCopyAsWritten) {
  QString lines, words;
  for (int i = 0; i < 2000; ++i) lines += QString("line %1 of a plain mail<br>").arg(i);
  words = QString("word ").repeated(12000);
  const QString pages[] = {
      "<font face='Courier New'>" + lines + "</font>",
      "<p style='margin-top:20px;margin-bottom:30px'>" + words + "</p><p>after</p>",
      BreakLongWordsInMarkup("<pre>" + QString(60000, 'A') + "</pre>"),
      BreakLongWordsInMarkup("<p>" + QString(60000, 'A') + "</p>"),
      "<ul><li>one</li><li>" + words + "</li><li>three</li></ul>",
  };
  for (const QString& page : pages) {
    SCOPED_TRACE(page.left(40).toStdString());
    QTextDocument doc;
    doc.setHtml(page);
    const QString before = doc.toPlainText();
    int items = 0;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) items += b.textList() != nullptr;
    const qreal top = doc.begin().blockFormat().topMargin(), bottom = doc.begin().blockFormat().bottomMargin();
    SplitLongParagraphs(&doc);
    EXPECT_LE(LongestParagraph(doc), kLongestParagraph + 1);
    EXPECT_GT(doc.blockCount(), 3);
    EXPECT_EQ(CopiedText(doc.toPlainText()), CopiedText(before));
    int after = 0;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) after += b.textList() != nullptr;
    EXPECT_EQ(after, items);
    if (page.startsWith("<p style")) {
      EXPECT_EQ(doc.begin().blockFormat().topMargin(), top);
      EXPECT_EQ(doc.begin().blockFormat().bottomMargin(), 0);
      EXPECT_EQ(doc.begin().next().blockFormat().topMargin(), 0);
      QTextBlock last = doc.lastBlock();
      while (last.isValid() && last.text() != "after") last = last.previous();
      ASSERT_TRUE(last.previous().isValid());
      EXPECT_EQ(last.previous().blockFormat().bottomMargin(), bottom);
      EXPECT_EQ(last.previous().blockFormat().topMargin(), 0);
    }
  }
}

// A page of one long line, loaded here and prepared away, in a view and in an editor: no
// paragraph over the limit reaches the layout, a copy and the view's text are the line as
// written, and the editor's saved markup carries no break; while the editor's page is being
// prepared it takes no typing and no command, and its markup is the file's.
TEST(LongLines, ViewsShowALongLineAndCopyItAsWritten) {
  vt::test::TempDir dir;
  const std::string line(200000, 'A');
  const std::string page = dir.path() + "/line.htm";
  std::ofstream(page, std::ios::binary) << "<html><body><p>" << line << "</p></body></html>";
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
      ASSERT_TRUE(QTest::qWaitFor([&] { return done.count() == 1; }));
      EXPECT_EQ(view.isReadOnly(), !editor);
      EXPECT_LE(LongestParagraph(*view.document()), kLongestParagraph + 1);
      EXPECT_EQ(view.Text(), line);
      view.selectAll();
      view.copy();
      EXPECT_EQ(QApplication::clipboard()->text().toStdString(), line);
      if (editor) {
        EXPECT_TRUE(view.ExecCommand("Bold"));
        EXPECT_EQ(view.Html().find(QString(QChar(kBreakMark)).toStdString()), std::string::npos);
      }
    }
}
