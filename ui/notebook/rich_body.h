// The rich text of a note in a Qt text box: stored rich text in, stored rich text out.
#pragma once
#include <string>

class QTextEdit;

namespace vt::ui {

// Shows stored rich text (or plain text); rich text that does not parse is shown as it
// is, as plain text.
void SetRichText(QTextEdit* box, const std::string& stored);
// The box's text with its bold, italic and underline, in the stored rich-text form.
std::string GetRichText(const QTextEdit* box);

}  // namespace vt::ui
