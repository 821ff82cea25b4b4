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
  // Lines too long for the text layout are broken while shown (GetRichText joins them again).
  if (!d.parsed) {
    box->setPlainText(widgets::BreakLongLines(QString::fromStdString(stored)));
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
    c.insertText(widgets::BreakLongLines(QString::fromStdString(r.text)), f);
  }
  c.endEditBlock();
  // Typing at the start takes plain formatting, not the first run's.
  box->setCurrentCharFormat(QTextCharFormat());
  box->moveCursor(QTextCursor::Start);
}

std::string GetRichText(const QTextEdit* box) {
  richtext::Document d;
  const QTextDocument* doc = box->document();
  // The marks of the breaks made for the layout go (see long_lines.h): a paragraph that ends
  // in one goes on in the next.
  static const std::string kMark = QString(QChar(widgets::kBreakMark)).toStdString();
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
    if (b != doc->begin()) {
      std::string* last = d.runs.empty() ? nullptr : &d.runs.back().text;
      const bool joined = last && last->size() >= kMark.size() &&
                          last->compare(last->size() - kMark.size(), kMark.size(), kMark) == 0;
      if (!joined) {
        richtext::Run br;
        br.text.push_back('\n');
        d.runs.push_back(br);
      }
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
      r.bold = f.fontWeight() >= QFont::Bold;
      r.italic = f.fontItalic();
      r.underline = f.fontUnderline();
      d.runs.push_back(r);
    }
  }
  for (richtext::Run& r : d.runs) {
    if (r.text.find(kMark) == std::string::npos) continue;
    std::string kept;
    kept.reserve(r.text.size());
    for (std::size_t from = 0;;) {
      const std::size_t at = r.text.find(kMark, from);
      kept.append(r.text, from, at == std::string::npos ? std::string::npos : at - from);
      if (at == std::string::npos) break;
      from = at + kMark.size();
    }
    r.text = std::move(kept);
  }
  return richtext::Write(d);
}

}  // namespace vt::ui
