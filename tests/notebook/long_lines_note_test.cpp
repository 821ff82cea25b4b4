// A note of one very long line shows in paragraphs the text layout takes quickly, and is
// saved as written, plain or with formatting.
#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextEdit>

#include "platform/richtext/richtext.h"
#include "platform/widgets/long_lines.h"
#include "records/note.h"
#include "ui/notebook/rich_body.h"

TEST(NoteLongLines, ALongLineShowsBrokenAndIsSavedAsWritten) {
  const std::string line(100000, 'A');
  vt::richtext::Document formatted;
  formatted.runs.push_back({});
  formatted.runs.back().text = "first line\n";
  formatted.runs.push_back({});
  formatted.runs.back().text = line;
  formatted.runs.back().bold = true;
  for (const std::string& stored : {line, "head\n" + line + "\ntail", vt::richtext::Write(formatted)}) {
    QTextEdit box;
    vt::ui::SetRichText(&box, stored);
    for (QTextBlock b = box.document()->begin(); b.isValid(); b = b.next())
      EXPECT_LE(b.length() - 1 - b.text().count(QChar(vt::widgets::kBreakMark)), vt::widgets::kLongestParagraph);
    EXPECT_EQ(vt::RichTextToPlain(vt::ui::GetRichText(&box)), vt::RichTextToPlain(stored));
  }
}
