// Texts from outside (a subject, a sender's name or address, an attachment's or a
// certificate's name, a contact's or a presence text, a server's reply) where Qt would
// otherwise guess whether a text is markup. A label left to guess and every tool tip are
// read as markup when the text looks like it (a known tag, or "&lt;", on its first line):
// "<b>bold</b>" would show bold, and tables nested a thousand deep would hold the window in
// the text layout or end the program. Tool tips have no switch for it, so every tool tip
// whose text is not a literal of the program passes PlainTip (cmake/TipCheck.cmake keeps
// it so); a label showing such a text is made plain with PlainLabel.
#pragma once
#include <QString>
#include <string>

class QLabel;

namespace vt::widgets {

// The tool tip (or What's This) text that shows `text` as written: a text Qt would read as
// markup comes back escaped, as a paragraph that keeps its spaces and breaks its lines where
// the text does, as a plain tip would; any other text comes back as it is.
QString PlainTip(const QString& text);
QString PlainTip(const std::string& text);

// The label, its texts from now on shown as written, never read as markup.
QLabel* PlainLabel(QLabel* label);

}  // namespace vt::widgets
