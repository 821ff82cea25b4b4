/*
 * Converts between stored rich text and the contents of a Qt text box, carrying bold, italic and
 * underline. Both directions use a flat sequence of runs in which the break between two paragraphs
 * is a run of its own. Long lines are broken for display after loading, and reading goes through
 * ReadAsWritten so that the text comes back as written.
 */
#include "ui/notebook/rich_body.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFragment>

#include "platform/richtext/richtext.h"
#include "platform/widgets/long_lines.h"

namespace vt::ui {

void SetRichText(QTextEdit* box, const std::string& stored) {
  richtext::Document d = richtext::Read(stored);
  if (!d.parsed) {
    widgets::SetShownPlainText(box->document(), QString::fromStdString(stored));
    // Loading is not an edit, so the modified flag is dropped on this path too.
    box->document()->setModified(false);
    return;
  }
  box->clear();
  QTextCursor c(box->document());
  c.beginEditBlock();
  for (const richtext::Run& r : d.runs) {
    if (r.text == "\n") {
      c.insertBlock();
      continue;
    }
    QTextCharFormat f;
    f.setFontWeight(r.bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(r.italic);
    f.setFontUnderline(r.underline);
    c.insertText(QString::fromStdString(r.text), f);
  }
  c.endEditBlock();
  // Lines too long for the text layout are broken while shown (GetRichText reads the text as
  // written).
  widgets::BreakForLayout(box->document());
  box->document()->setModified(false);
  // Typing at the start takes plain formatting, not the first run's.
  box->setCurrentCharFormat(QTextCharFormat());
  box->moveCursor(QTextCursor::Start);
}

std::string GetRichText(const QTextEdit* box) {
  richtext::Document d;
  widgets::ReadAsWritten(*box->document(), [&](const QTextDocument& doc) {
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
      // A break goes before each block except the first, so none is added at the end: blocks "ab",
      // "" and "c" give the runs "ab", "\n", "\n", "c", from which SetRichText builds three blocks
      // again.
      if (b != doc.begin()) {
        richtext::Run br;
        br.text.push_back('\n');
        d.runs.push_back(br);
      }
      for (auto it = b.begin(); !it.atEnd(); ++it) {
        const QTextFragment frag = it.fragment();
        if (!frag.isValid()) continue;
        const QTextCharFormat f = frag.charFormat();
        richtext::Run r;
        // Line separators inside a block are line breaks.
        r.text = frag.text()
                     .replace(QChar::LineSeparator, QChar('\n'))
                     .replace(QChar::ParagraphSeparator, QChar('\n'))
                     .toStdString();
        // A run is either bold or not, so weights above Bold count as bold too.
        r.bold = f.fontWeight() >= QFont::Bold;
        r.italic = f.fontItalic();
        r.underline = f.fontUnderline();
        d.runs.push_back(r);
      }
    }
  });
  return richtext::Write(d);
}

}  // namespace vt::ui
