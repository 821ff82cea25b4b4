// Lines and words that a text layout cannot lay out quickly, broken for display only.
//
// The text layout's cost grows with the square of a word's length (each line looks through the
// rest of the word for a place to break) and a paragraph is laid out in one step, so one line
// of a few megabytes held the window's thread for minutes. No wrap mode of the layout helps
// while words still wrap at their ends (see bench_line_layout), so every document a view shows
// of a page, a mail or a note passes BreakForLayout once it is read: a word longer than
// kLongestWord characters gets an invisible break opportunity (U+200B) after every
// kLongestWord characters, a paragraph longer than kLongestParagraph characters is split into
// paragraphs of at most that many (at a line break, a blank or a break opportunity), and a
// preformatted line (which never wraps) longer than kLongestWord is split into pieces of
// kLongestWord. Every character inserted carries kLayoutMarkProperty in its format and every
// piece of a split paragraph kLayoutPieceProperty in its block format, which the document
// keeps through edits; nothing of the text itself tells them apart, so a U+200B or a paragraph
// of the user's own is never taken for one.
//
// Whatever leaves a view as text (a save, a send, a copy, a drag, the markup of the editor)
// reads the document through ReadAsWritten, which takes out exactly those characters and
// joins exactly those pieces again. Printing prints what is shown: the marks are invisible and
// the pieces laid out as the whole paragraph was.
#pragma once
#include <QString>
#include <QTextEdit>
#include <QTextFormat>
#include <functional>

class QMimeData;
class QTextCursor;
class QTextDocument;

namespace vt::widgets {

inline constexpr qsizetype kLongestWord = 1000;
inline constexpr qsizetype kLongestParagraph = 16384;

// The break opportunity put into long words.
inline constexpr char16_t kBreakMark = u'\u200B';
// A character format property (true) of every break opportunity BreakForLayout inserted.
inline constexpr int kLayoutMarkProperty = QTextFormat::UserProperty + 0x4C00;
// A block format property of every piece of a split paragraph but its first: 1, 2 or 3, never
// the number of the block before it. A block with it whose previous block has another (or
// none) continues the previous block; blocks made by the user's Return inside a piece copy its
// number and so stay paragraphs of their own.
inline constexpr int kLayoutPieceProperty = QTextFormat::UserProperty + 0x4C01;
// A block format property (true) of a piece that began at a line break (U+2028) of the
// paragraph, which the split took out.
inline constexpr int kLayoutDroppedBreakProperty = QTextFormat::UserProperty + 0x4C02;

// Breaks the document's long words, paragraphs and preformatted lines for the layout (see
// above). Linear in the document's length, nothing done when no text needs it. Outside an
// edit of the user (a load) the undo history is left empty; with `undoable` the breaks join
// the edit under way (a paste), so that undoing it takes them out with it.
void BreakForLayout(QTextDocument* doc, bool undoable = false);

// Plain text into a document, broken for the layout.
void SetShownPlainText(QTextDocument* doc, const QString& text);

// Calls `read` with the document as written: `shown` itself when BreakForLayout never put
// anything into it, else a copy with exactly the inserted characters taken out and the split
// paragraphs whole again (the blocks' user states copied along). The one way text leaves a
// view: linear in the document's length.
void ReadAsWritten(const QTextDocument& shown, const std::function<void(const QTextDocument&)>& read);

// The shown document's plain text as written.
QString WrittenPlainText(const QTextDocument& shown);

// The selection of a view as written, as plain text and markup, for the clipboard and drags.
QMimeData* WrittenMimeData(const QTextCursor& selection);

// A text box whose text is shown through BreakForLayout (SetShownText) and copied or dragged
// as written. Typing next to a break opportunity never takes its mark property.
class ShownTextBox : public QTextEdit {
 public:
  explicit ShownTextBox(QWidget* parent = nullptr);
  void SetShownText(const QString& text);

 protected:
  QMimeData* createMimeDataFromSelection() const override;
};

// Keeps the mark property out of what is typed in the box next to a break opportunity.
void KeepMarksOutOfTyping(QTextEdit* box);

}  // namespace vt::widgets
