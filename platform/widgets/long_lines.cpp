#include "platform/widgets/long_lines.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <vector>

namespace vt::widgets {

namespace {
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f'; }
bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool IsNameChar(char16_t c) { return IsAsciiLetter(c) || (c >= u'0' && c <= u'9') || c == u'#'; }
// A break may not go between the two halves of a character outside the basic plane.
bool CanBreakBefore(char16_t c) { return !QChar::isLowSurrogate(c); }

// Whether text at `at` starts with `word`, letters compared without case.
bool StartsWithNoCase(const QString& text, qsizetype at, QLatin1StringView word) {
  if (at + word.size() > text.size()) return false;
  return QStringView(text).mid(at, word.size()).compare(word, Qt::CaseInsensitive) == 0;
}
}  // namespace

QString BreakLongWordsInMarkup(const QString& html) {
  const qsizetype n = html.size();
  struct Break {
    qsizetype at;  // the position in `html` the break goes before
    bool line;     // a line end after the mark (in preformatted text, which never wraps)
  };
  std::vector<Break> breaks;
  enum class In { Text, Tag, Comment, Raw } in = In::Text;
  QLatin1StringView rawEnd;  // "</style" and the like while inside such an element
  char16_t quote = 0;        // the quote an attribute's value is in
  char16_t lastInTag = 0;    // the last character in the tag other than a blank
  qsizetype run = 0;         // characters of text since the last blank
  qsizetype entity = -1;     // where the character reference being read began
  int pre = 0;               // PRE elements open around the text
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = html[i].unicode();
    switch (in) {
      case In::Comment:
        if (c == u'>' && i >= 2 && html[i - 1] == u'-' && html[i - 2] == u'-') in = In::Text;
        continue;
      case In::Raw:
        if (c == u'<' && StartsWithNoCase(html, i, rawEnd)) {
          in = In::Tag;
          quote = 0;
          lastInTag = 0;
        }
        continue;
      case In::Tag:
        if (quote) {
          if (c == quote) quote = 0;
        } else if ((c == u'"' || c == u'\'') && lastInTag == u'=') {
          quote = c;
        } else if (c == u'>') {
          // A word goes on across inline tags: the count goes on too.
          in = In::Text;
        }
        if (!IsBlank(c)) lastInTag = c;
        continue;
      case In::Text: break;
    }
    if (c == u'<' && i + 1 < n) {
      const char16_t d = html[i + 1].unicode();
      if (d == u'!' && StartsWithNoCase(html, i, QLatin1StringView("<!--"))) {
        in = In::Comment;
        i += 3;
        continue;
      }
      if (IsAsciiLetter(d) || d == u'/' || d == u'!' || d == u'?') {
        // Preformatted text keeps its lines whole: there a line is broken, not a word.
        const bool closing = d == u'/';
        const qsizetype name = i + (closing ? 2 : 1);
        if (StartsWithNoCase(html, name, QLatin1StringView("pre")) &&
            (name + 3 >= n || !IsNameChar(html[name + 3].unicode()))) {
          pre = closing ? std::max(0, pre - 1) : pre + 1;
          run = 0;
        }
        in = In::Tag;
        quote = 0;
        lastInTag = 0;
        entity = -1;
        // The contents of these are no text shown: skipped to their end tag.
        static const QLatin1StringView names[] = {QLatin1StringView("style"), QLatin1StringView("script"),
                                                  QLatin1StringView("title")};
        static const QLatin1StringView ends[] = {QLatin1StringView("</style"), QLatin1StringView("</script"),
                                                 QLatin1StringView("</title")};
        for (int k = 0; k < 3; ++k) {
          const qsizetype after = i + 1 + names[k].size();
          if (StartsWithNoCase(html, i + 1, names[k]) && (after >= n || !IsNameChar(html[after].unicode()))) {
            rawEnd = ends[k];
            qsizetype j = after;
            while (j < n && html[j] != u'>') ++j;
            i = j;
            in = In::Raw;
            break;
          }
        }
        continue;
      }
    }
    if (pre > 0 ? c == u'\n' || c == u'\r' : IsBlank(c)) {
      run = 0;
      entity = -1;
      continue;
    }
    if (entity >= 0) {
      if (c == u';' || !IsNameChar(c) || i - entity > 32) entity = -1;
      if (c == u';') {
        ++run;
        continue;
      }
    }
    if (run >= kLongestWord && entity < 0 && CanBreakBefore(c)) {
      breaks.push_back({i, pre > 0});
      run = 0;
    }
    if (c == u'&') entity = i;
    ++run;
  }
  if (breaks.empty()) return html;
  QString out;
  out.reserve(n + 2 * static_cast<qsizetype>(breaks.size()));
  qsizetype from = 0;
  for (const Break& b : breaks) {
    out += QStringView(html).mid(from, b.at - from);
    out += QChar(kBreakMark);
    if (b.line) out += u'\n';
    from = b.at;
  }
  out += QStringView(html).mid(from);
  return out;
}

QString BreakLongLines(const QString& text) {
  const qsizetype n = text.size();
  QString out;
  qsizetype from = 0, run = 0, line = 0;
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = text[i].unicode();
    if (c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator) {
      run = line = 0;
      continue;
    }
    const bool blank = IsBlank(c);
    if (CanBreakBefore(c) && (line >= kLongestParagraph || (run >= kLongestWord && !blank))) {
      if (out.isEmpty()) out.reserve(n + n / kLongestWord + 1);
      out += QStringView(text).mid(from, i - from);
      out += QChar(kBreakMark);
      if (line >= kLongestParagraph) {
        out += u'\n';
        line = 0;
      }
      from = i;
      run = 0;
    }
    run = blank ? 0 : run + 1;
    ++line;
  }
  if (from == 0) return text;
  out += QStringView(text).mid(from);
  return out;
}

void SplitLongParagraphs(QTextDocument* doc) {
  bool any = false;
  for (QTextBlock b = doc->begin(); b.isValid() && !any; b = b.next()) any = b.length() > kLongestParagraph + 1;
  if (!any) return;
  const bool undo = doc->isUndoRedoEnabled();
  doc->setUndoRedoEnabled(false);
  QTextCursor cursor(doc);
  // One edit: each edit of its own would cost the length of the paragraph it is in.
  cursor.beginEditBlock();
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
    if (b.length() <= kLongestParagraph + 1) continue;
    const QString text = b.text();
    const int start = b.position();
    const qsizetype n = text.size();
    // The cuts: where each piece after the first begins, and whether a line break is dropped
    // there or a mark stays before it.
    struct Cut {
      qsizetype at;
      bool lineBreak, mark;
    };
    std::vector<Cut> cuts;
    for (qsizetype from = 0; n - from > kLongestParagraph;) {
      const qsizetype last = from + kLongestParagraph;  // the piece ends before `last` at the latest
      Cut cut{-1, false, false};
      for (qsizetype i = last; i > from; --i)
        if (text[i] == QChar::LineSeparator) {
          cut = {i, true, false};
          break;
        }
      if (cut.at < 0)
        for (qsizetype i = last - 1; i > from; --i)
          if (text[i] == u' ' || text[i] == u'\t' || text[i] == QChar(kBreakMark)) {
            cut = {i + 1, false, text[i] != QChar(kBreakMark)};
            break;
          }
      if (cut.at < 0) {
        cut = {last, false, true};
        if (QChar::isLowSurrogate(text[last].unicode())) --cut.at;
      }
      cuts.push_back(cut);
      from = cut.at + (cut.lineBreak ? 1 : 0);
    }
    // From the last cut back, so that the positions before it stay.
    QTextBlockFormat whole = b.blockFormat();
    QTextBlockFormat piece = whole;
    piece.setTopMargin(0);
    for (auto it = cuts.rbegin(); it != cuts.rend(); ++it) {
      cursor.setPosition(start + static_cast<int>(it->at));
      if (it->lineBreak) cursor.deleteChar();
      if (it->mark) cursor.insertText(QString(QChar(kBreakMark)));
      if (it == cuts.rbegin()) {
        cursor.insertBlock(piece);
        piece.setBottomMargin(0);
      } else {
        cursor.insertBlock(piece);
      }
      if (QTextList* list = cursor.block().textList()) list->remove(cursor.block());
    }
    whole.setBottomMargin(0);
    cursor.setPosition(start);
    cursor.setBlockFormat(whole);
    b = doc->findBlock(start);
  }
  cursor.endEditBlock();
  doc->setUndoRedoEnabled(undo);
}

QString CopiedText(QString text) {
  if (!text.contains(QChar(kBreakMark))) return text;
  text.remove(QStringLiteral("\u200B\n"));
  text.remove(QChar(kBreakMark));
  return text;
}

}  // namespace vt::widgets
