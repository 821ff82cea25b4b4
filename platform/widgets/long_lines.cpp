#include "platform/widgets/long_lines.h"

#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextList>
#include <memory>
#include <vector>

namespace vt::widgets {

namespace {
// The dynamic property of a document BreakForLayout put something into.
constexpr char kBrokenProperty[] = "vtBrokenForLayout";

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f'; }
// Where a word ends for the count of its length: a blank, a line break or a break opportunity.
bool EndsWord(char16_t c) {
  return IsBlank(c) || c == QChar::LineSeparator || c == QChar::ParagraphSeparator || c == kBreakMark;
}
// A break may not go between the two halves of a character outside the basic plane.
bool CanBreakBefore(char16_t c) { return !QChar::isLowSurrogate(c); }

// A block's piece number, 0 when it is no piece.
int PieceNumber(const QTextBlock& b) {
  return b.isValid() ? b.blockFormat().property(kLayoutPieceProperty).toInt() : 0;
}

// Whether a block's text needs breaking: a word over kLongestWord in a paragraph that wraps,
// a line over kLongestWord in one that does not, or a paragraph over kLongestParagraph.
bool NeedsBreaking(const QTextBlock& b) {
  const int n = b.length() - 1;
  if (n <= kLongestWord) return false;
  if (n > kLongestParagraph) return true;
  const bool pre = b.blockFormat().nonBreakableLines();
  const QString text = b.text();
  qsizetype run = 0;
  for (const QChar ch : text) {
    const char16_t c = ch.unicode();
    run = (pre ? c == QChar::LineSeparator : EndsWord(c)) ? 0 : run + 1;
    if (run > kLongestWord) return true;
  }
  return false;
}

// Inserts a break opportunity, in the format of the text before it, into every word of the
// block longer than kLongestWord characters (the block must wrap).
void MarkLongWords(QTextCursor& cursor, const QTextBlock& b) {
  const QString text = b.text();
  const int start = b.position();
  std::vector<qsizetype> at;
  qsizetype run = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (EndsWord(c)) {
      run = 0;
      continue;
    }
    if (run >= kLongestWord && CanBreakBefore(c)) {
      at.push_back(i);
      run = 0;
    }
    ++run;
  }
  const QString mark = QString(QChar(kBreakMark));
  // From the last back, so that the positions before each stay.
  for (auto it = at.rbegin(); it != at.rend(); ++it) {
    cursor.setPosition(start + static_cast<int>(*it));
    QTextCharFormat f = cursor.charFormat();
    f.setProperty(kLayoutMarkProperty, true);
    cursor.insertText(mark, f);
  }
}

// Removes `n` characters at `at`. Never QTextCursor::deleteChar, which finds the end of the
// character through the layout of the whole paragraph.
void RemoveAt(QTextCursor& cursor, int at, int n) {
  cursor.setPosition(at);
  cursor.setPosition(at + n, QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
}

struct Cut {
  qsizetype at;    // where the piece after the cut begins
  bool lineBreak;  // a line break just before `at` is taken out
};

// Where a preformatted block is cut: every line after each kLongestWord characters, and a
// block of many lines at a line break once it is over kLongestParagraph characters.
std::vector<Cut> PreformattedCuts(const QString& text) {
  std::vector<Cut> cuts;
  qsizetype line = 0, piece = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (c == QChar::LineSeparator) {
      if (piece >= kLongestParagraph - kLongestWord) {
        cuts.push_back({i + 1, true});
        line = piece = 0;
        continue;
      }
      line = 0;
      ++piece;
      continue;
    }
    if (line >= kLongestWord && CanBreakBefore(c)) {
      cuts.push_back({i, false});
      line = piece = 0;
    }
    ++line;
    ++piece;
  }
  return cuts;
}

// Where a wrapping paragraph is cut into pieces of at most kLongestParagraph characters: at
// a line break inside it, else after a blank or a break opportunity, else anywhere.
std::vector<Cut> ParagraphCuts(const QString& text) {
  std::vector<Cut> cuts;
  const qsizetype n = text.size();
  for (qsizetype from = 0; n - from > kLongestParagraph;) {
    const qsizetype last = from + kLongestParagraph;  // the piece ends before `last` at the latest
    Cut cut{-1, false};
    for (qsizetype i = last; i > from; --i)
      if (text[i] == QChar::LineSeparator) {
        cut = {i + 1, true};
        break;
      }
    if (cut.at < 0)
      for (qsizetype i = last - 1; i > from; --i)
        if (text[i] == u' ' || text[i] == u'\t' || text[i] == QChar(kBreakMark)) {
          cut = {i + 1, false};
          break;
        }
    if (cut.at < 0) {
      cut = {last, false};
      if (QChar::isLowSurrogate(text[last].unicode())) --cut.at;
    }
    cuts.push_back(cut);
    from = cut.at;
  }
  return cuts;
}

// Splits the block at the cuts; each piece after the first gets a number other than the
// block's before it (of 1, 2 and 3: a number of its own would make a format of its own, and
// the document's look-up of formats slows down with their count), and the last one other
// than the block's after it, which may continue this one. The pieces are laid out as the
// whole: no margin between them, none of them a list item.
void SplitBlock(QTextCursor& cursor, const QTextBlock& b, const std::vector<Cut>& cuts) {
  const int start = b.position();
  std::vector<int> numbers(cuts.size());
  const int after = PieceNumber(b.next());
  int before = PieceNumber(b);
  for (std::size_t i = 0; i < cuts.size(); ++i) {
    int n = 1;
    while (n == before || (i + 1 == cuts.size() && n == after)) ++n;
    numbers[i] = before = n;
  }
  QTextBlockFormat whole = b.blockFormat();
  QTextBlockFormat piece = whole;
  piece.setTopMargin(0);
  // From the last cut back, so that the positions before it stay.
  for (auto it = cuts.rbegin(); it != cuts.rend(); ++it) {
    if (it->lineBreak) RemoveAt(cursor, start + static_cast<int>(it->at) - 1, 1);
    cursor.setPosition(start + static_cast<int>(it->at) - (it->lineBreak ? 1 : 0));
    piece.setProperty(kLayoutPieceProperty, numbers[static_cast<std::size_t>(cuts.rend() - it - 1)]);
    if (it->lineBreak)
      piece.setProperty(kLayoutDroppedBreakProperty, true);
    else
      piece.clearProperty(kLayoutDroppedBreakProperty);
    cursor.insertBlock(piece);
    piece.setBottomMargin(0);
    if (QTextList* list = cursor.block().textList()) list->remove(cursor.block());
  }
  whole.setBottomMargin(0);
  cursor.setPosition(start);
  cursor.setBlockFormat(whole);
}

// Whether the block continues the one before it (see kLayoutPieceProperty).
bool ContinuesPrevious(const QTextBlock& b) {
  const int n = PieceNumber(b);
  return n != 0 && b.previous().isValid() && PieceNumber(b.previous()) != n;
}

// Takes out of the document exactly the characters and splits BreakForLayout put in.
void TakeOutBreaks(QTextDocument* doc) {
  QTextCursor cursor(doc);
  cursor.beginEditBlock();
  for (QTextBlock b = doc->lastBlock(); b.isValid();) {
    const QTextBlock before = b.previous();
    std::vector<int> marks;
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment frag = it.fragment();
      if (!frag.isValid() || !frag.charFormat().hasProperty(kLayoutMarkProperty)) continue;
      const QString text = frag.text();
      for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i] == QChar(kBreakMark)) marks.push_back(frag.position() + static_cast<int>(i));
    }
    for (auto it = marks.rbegin(); it != marks.rend(); ++it) RemoveAt(cursor, *it, 1);
    if (ContinuesPrevious(b)) {
      const QTextBlockFormat f = b.blockFormat();
      const qreal bottom = f.bottomMargin();
      RemoveAt(cursor, b.position() - 1, 1);
      if (f.property(kLayoutDroppedBreakProperty).toBool()) cursor.insertText(QString(QChar::LineSeparator));
      QTextBlockFormat joined = cursor.blockFormat();
      joined.setBottomMargin(bottom);
      cursor.setBlockFormat(joined);
    }
    b = before;
  }
  cursor.endEditBlock();
}
}  // namespace

void BreakForLayout(QTextDocument* doc, bool undoable) {
  bool any = false;
  for (QTextBlock b = doc->begin(); b.isValid() && !any; b = b.next()) any = NeedsBreaking(b);
  if (!any) return;
  doc->setProperty(kBrokenProperty, true);
  const bool undo = doc->isUndoRedoEnabled();
  if (!undoable) doc->setUndoRedoEnabled(false);
  QTextCursor cursor(doc);
  // One edit: each edit of its own would cost the length of the paragraph it is in.
  cursor.beginEditBlock();
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
    if (!NeedsBreaking(b)) continue;
    const int start = b.position();
    if (b.blockFormat().nonBreakableLines()) {
      SplitBlock(cursor, b, PreformattedCuts(b.text()));
    } else {
      MarkLongWords(cursor, b);
      b = doc->findBlock(start);
      if (b.length() - 1 > kLongestParagraph) SplitBlock(cursor, b, ParagraphCuts(b.text()));
    }
    b = doc->findBlock(start);
  }
  cursor.endEditBlock();
  if (!undoable) doc->setUndoRedoEnabled(undo);
}

void SetShownPlainText(QTextDocument* doc, const QString& text) {
  doc->setPlainText(text);
  BreakForLayout(doc);
}

void ReadAsWritten(const QTextDocument& shown, const std::function<void(const QTextDocument&)>& read) {
  if (!shown.property(kBrokenProperty).toBool()) {
    read(shown);
    return;
  }
  std::unique_ptr<QTextDocument> copy(shown.clone());
  // The copy keeps every format but not the blocks' user states (the editor's quote depths).
  if (copy->blockCount() == shown.blockCount())
    for (QTextBlock a = shown.begin(), b = copy->begin(); a.isValid() && b.isValid(); a = a.next(), b = b.next())
      b.setUserState(a.userState());
  TakeOutBreaks(copy.get());
  read(*copy);
}

QString WrittenPlainText(const QTextDocument& shown) {
  QString text;
  ReadAsWritten(shown, [&](const QTextDocument& doc) { text = doc.toPlainText(); });
  return text;
}

QMimeData* WrittenMimeData(const QTextCursor& selection) {
  QTextDocument part;
  QTextCursor(&part).insertFragment(selection.selection());
  TakeOutBreaks(&part);
  auto* data = new QMimeData;
  data->setText(part.toPlainText());
  data->setHtml(part.toHtml());  // own html: the markup the document writes, for the clipboard
  return data;
}

ShownTextBox::ShownTextBox(QWidget* parent) : QTextEdit(parent) { KeepMarksOutOfTyping(this); }

void ShownTextBox::SetShownText(const QString& text) { SetShownPlainText(document(), text); }

QMimeData* ShownTextBox::createMimeDataFromSelection() const { return WrittenMimeData(textCursor()); }

void KeepMarksOutOfTyping(QTextEdit* box) {
  QObject::connect(box, &QTextEdit::currentCharFormatChanged, box, [box](const QTextCharFormat& f) {
    // With a selection the format would be set on the selected text, marks and all.
    if (!f.hasProperty(kLayoutMarkProperty) || box->textCursor().hasSelection()) return;
    QTextCharFormat plain = f;
    plain.clearProperty(kLayoutMarkProperty);
    box->setCurrentCharFormat(plain);
  });
}

}  // namespace vt::widgets
