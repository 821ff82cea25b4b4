// The rich text of notes, chat and the shipped texts: the subset of RTF the program
// writes (paragraphs, line breaks, tabs, bold, italic, underline, any character), read
// back together with the rich text other writers produce (their font, colour and style
// tables, pictures and unknown destinations are skipped).
//
// Text in a run is UTF-8. A run never holds a paragraph break; a paragraph break is a
// run whose text is "\n". Reading never fails on plain text: a text that does not start
// with "{\rtf" is one plain run per line. A text that starts like rich text but does not
// parse (unbalanced groups, a cut-off escape) is reported as not parsed, and the caller
// shows it as plain text.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vt::richtext {

struct Run {
  std::string text;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool operator==(const Run&) const = default;
};

struct Document {
  std::vector<Run> runs;
  // False when the input looked like rich text but could not be read; runs then hold the
  // input as plain text.
  bool parsed = true;
  // The text alone, paragraphs joined by "\n".
  std::string PlainText() const;
};

// Reads rich text or plain text.
Document Read(const std::string& input);
// Writes the document in the program's rich-text form ("{\rtf1...}"). Characters outside
// ASCII are written as \uN escapes; runs with equal formatting are merged.
std::string Write(const Document& doc);
// The rich text of a plain text.
std::string FromPlain(const std::string& text);
// True when the text starts like rich text ("{\rtf").
bool LooksRich(const std::string& input);

}  // namespace vt::richtext
