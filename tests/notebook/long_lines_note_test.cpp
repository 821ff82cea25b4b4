// Text broken for the layout in the note box and in the other views and editors: shown in
// pieces the layout takes quickly, and given back as it went in, whatever it holds.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <filesystem>
#include <random>

#include "base/file_system.h"
#include "base/html_bound.h"
#include "platform/mail/mail_message.h"
#include "platform/richtext/richtext.h"
#include "platform/widgets/html_view.h"
#include "platform/widgets/long_lines.h"
#include "records/note.h"
#include "tests/support/python_oracle.h"
#include "ui/notebook/rich_body.h"

namespace {
// The note box's rich text of the text put in with no breaks for the layout.
std::string UnbrokenRichText(const std::string& stored) {
  QTextEdit box;
  box.setPlainText(QString::fromStdString(stored));
  return vt::ui::GetRichText(&box);
}
}  // namespace

// A note of a very long line shows in paragraphs the layout takes quickly; a note with the
// user's own U+200B (before a line break, between words, inside a long word) comes back with
// it in place, plain or with formatting.
TEST(NoteLongLines, ShownBrokenAndSavedAsWritten) {
  const std::string line(100000, 'A');
  vt::richtext::Document formatted;
  formatted.runs.push_back({});
  formatted.runs.back().text = "first line\u200B";
  formatted.runs.push_back({});
  formatted.runs.back().text = "\n";
  formatted.runs.push_back({});
  formatted.runs.back().text = line;
  formatted.runs.back().bold = true;
  const std::string texts[] = {line,
                               "head\n" + line + "\ntail",
                               "Line one\u200B\nLine two",
                               "Price\u200B: 5 \u200BEUR",
                               std::string(1000, 'A') + "\u200B" + std::string(30000, 'B'),
                               vt::richtext::Write(formatted)};
  for (const std::string& stored : texts) {
    SCOPED_TRACE(stored.substr(0, 40));
    QTextEdit box;
    vt::ui::SetRichText(&box, stored);
    EXPECT_FALSE(box.document()->isModified());
    for (QTextBlock b = box.document()->begin(); b.isValid(); b = b.next())
      EXPECT_LE(b.length() - 1, vt::widgets::kLongestParagraph);
    const std::string back = vt::ui::GetRichText(&box);
    if (stored.starts_with("{\\rtf"))
      EXPECT_EQ(back, stored);
    else
      EXPECT_EQ(back, UnbrokenRichText(stored));
  }
}

// Every body of the test mails and of the shared corpus (where it is present), and a fuzzed
// set of long words, lines, blanks, line breaks, U+200B and characters outside the basic
// plane: shown in the message view, the letter editor, a header box and the note box and
// given back without an edit (the view's text and copy, the editor's saved markup, the box's
// copy, the note's saved text), it is the text that went in.
TEST(NoteLongLines, EveryTextComesBackFromEachViewAsItWent) {
  namespace fs = std::filesystem;
  std::vector<std::string> htmls, plains;
  std::vector<std::string> folders = {VELTRANE_SOURCE_DIR "/tests/data/mail"};
  if (const std::string corpus = vt::test::CorpusFolder(); !corpus.empty()) folders.push_back(corpus);
  for (const std::string& folder : folders)
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
      if (!e.is_regular_file() || e.path().extension() != ".eml") continue;
      const std::string bytes = modTools::ReadFile(e.path().string());
      std::optional<vt::MailMessage> m = vt::MailMessage::FromMime(bytes);
      if (!m) continue;
      if (!m->HtmlBodyText().empty()) htmls.push_back(m->HtmlBodyText());
      if (!m->BodyText().empty()) plains.push_back(m->BodyText());
    }
  ASSERT_GE(htmls.size() + plains.size(), 20u);
  std::mt19937 random(102);
  const char* pieces[] = {" ", "\n", "\r\n", "\u200B", "\u00E9", "\U0001F600", "&", "<", "\t"};
  for (int i = 0; i < 24; ++i) {
    std::string text;
    const int parts = 1 + static_cast<int>(random() % 40);
    for (int p = 0; p < parts; ++p) {
      if (random() % 2)
        text += std::string(random() % (i < 4 ? 20000 : 2500), static_cast<char>('a' + random() % 26));
      else
        text += pieces[random() % std::size(pieces)];
    }
    plains.push_back(text);
    const std::string escaped = QString::fromStdString(text).toHtmlEscaped().toStdString();
    htmls.push_back((i % 2 ? "<pre>" : "<p>") + escaped + (i % 2 ? "</pre>" : "</p>"));
  }
  vt::widgets::HtmlView view, editor;
  editor.SetDesignMode(true);
  for (const std::string& html : htmls) {
    SCOPED_TRACE(html.substr(0, 60));
    QTextDocument reference;
    reference.setHtml(QString::fromStdString(vt::BoundHtml(html).html));
    const QString text = reference.toPlainText();
    view.SetHtml(html, "");
    EXPECT_EQ(QString::fromStdString(view.Text()), text);
    view.selectAll();
    view.copy();
    EXPECT_EQ(QApplication::clipboard()->text(), text);
    editor.SetHtml(html, "");
    QTextDocument saved;
    saved.setHtml(QString::fromStdString(editor.Html()));
    EXPECT_EQ(saved.toPlainText(), text);
  }
  vt::widgets::ShownTextBox box;
  for (const std::string& plain : plains) {
    SCOPED_TRACE(plain.substr(0, 60));
    QTextDocument reference;
    reference.setPlainText(QString::fromStdString(plain));
    box.SetShownText(QString::fromStdString(plain));
    box.selectAll();
    box.copy();
    EXPECT_EQ(QApplication::clipboard()->text(), reference.toPlainText());
    if (plain.starts_with("{\\rtf")) continue;
    QTextEdit note;
    vt::ui::SetRichText(&note, plain);
    EXPECT_EQ(vt::ui::GetRichText(&note), UnbrokenRichText(plain));
  }
}
