#include "platform/widgets/plain_text.h"

#include <QLabel>
#include <QTextDocument>
#include <string>

namespace vt::widgets {

QString PlainTip(const QString& text) {
  // What a tool tip's label asks before it reads a text as markup.
  if (!Qt::mightBeRichText(text)) return text;
  return "<p style=\"white-space:pre\">" + text.toHtmlEscaped() + "</p>";
}

QString PlainTip(const std::string& text) { return PlainTip(QString::fromStdString(text)); }

QLabel* PlainLabel(QLabel* label) {
  label->setTextFormat(Qt::PlainText);
  return label;
}

}  // namespace vt::widgets
