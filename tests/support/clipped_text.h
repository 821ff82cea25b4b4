// The texts a window cuts: a label narrower (or, when it wraps, lower) than its text, a
// check box or radio button narrower than its caption, or a text control that reaches past
// its parent's edge. Hidden pages count: they are shown later. For tests of every window
// placed in twips, as they look in this platform's fonts.
#pragma once
#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QWidget>
#include <string>
#include <vector>

namespace vt::test {

inline std::vector<std::string> ClippedTexts(const QWidget* root) {
  std::vector<std::string> out;
  for (const QWidget* w : root->findChildren<QWidget*>()) {
    QString text;
    bool cut = false;
    if (auto* l = qobject_cast<const QLabel*>(w)) {
      text = l->text();
      cut = l->wordWrap() ? l->heightForWidth(l->width()) > l->height() : l->sizeHint().width() > l->width();
    } else if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w)) {
      auto* b = static_cast<const QAbstractButton*>(w);
      text = b->text();
      cut = b->sizeHint().width() > b->width();
    } else {
      continue;
    }
    if (text.isEmpty()) continue;
    if (const QWidget* parent = w->parentWidget(); parent && !parent->rect().contains(w->geometry())) cut = true;
    if (cut) out.push_back(text.toStdString());
  }
  return out;
}

}  // namespace vt::test
