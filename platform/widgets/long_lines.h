// Lines and words that a text layout cannot lay out quickly, broken for display.
//
// The text layout's cost grows with the square of a word's length (each line looks through the
// rest of the word for a place to break) and a paragraph is laid out in one step, so one line
// of a few megabytes held the window's thread for minutes. Every page and every text from a
// mail passes these steps before a text document gets it: a word longer than kLongestWord
// characters gets an invisible break opportunity (U+200B) after every kLongestWord
// characters, and a paragraph longer than kLongestParagraph characters is split into
// paragraphs of at most that many, at a line break, a blank or an inserted break opportunity.
// Only what is shown changes: the stored mail, its files and a copy of the shown text stay as
// written (CopiedText takes the breaks out again).
#pragma once
#include <QString>

class QTextDocument;

namespace vt::widgets {

inline constexpr qsizetype kLongestWord = 1000;
inline constexpr qsizetype kLongestParagraph = 16384;

// The break opportunity put into long words, and the mark of a paragraph end put in.
inline constexpr char16_t kBreakMark = u'\u200B';

// Markup (HTML) with a break opportunity in every run of text outside tags longer than
// kLongestWord characters without a blank, and inside PRE (whose lines never wrap, and whose
// long lines the view would draw whole at every paint) a mark and a line end after every
// kLongestWord characters of a line; tags, character references and the contents of STYLE,
// SCRIPT and TITLE stay whole. Linear in the markup's length.
QString BreakLongWordsInMarkup(const QString& html);

// Plain text with the same break opportunities in long words, and a line longer than
// kLongestParagraph characters broken (a mark, then a line end) after at most that many.
QString BreakLongLines(const QString& text);

// Splits every paragraph of the document longer than kLongestParagraph characters into
// paragraphs of at most that many: at a line break inside it, else after a blank or a break
// opportunity (a mark then stays before the new paragraph), else anywhere. Linear in the
// document's length; the undo history is cleared.
void SplitLongParagraphs(QTextDocument* doc);

// Text copied from a view that showed such text, as it was written: the marks and the
// paragraph ends they stand before taken out.
QString CopiedText(QString text);

}  // namespace vt::widgets
