/*
 * Builds menu items on their menu; the toggle kind is made as a plain item without a handler and
 * then connects its own, so a click runs the handler once.
 */
#include "platform/widgets/menus.h"

#include <QAction>
#include <QMenu>

namespace vt::widgets {

QAction* AddMenuItem(QMenu* menu, const char* name, const QString& caption, const char* keys,
                     std::function<void()> handler) {
  QAction* a = menu->addAction(caption);
  if (name && *name) a->setObjectName(QString::fromUtf8(name));
  if (keys && *keys) a->setShortcut(QKeySequence(QString::fromUtf8(keys)));
  if (handler) QObject::connect(a, &QAction::triggered, menu, [handler = std::move(handler)] { handler(); });
  return a;
}

QAction* AddToggleItem(QMenu* menu, const char* name, const QString& caption, std::function<void()> handler) {
  QAction* a = AddMenuItem(menu, name, caption);
  a->setCheckable(true);
  QObject::connect(a, &QAction::triggered, menu, [a, handler = std::move(handler)] {
    // Qt flips the mark before it emits triggered: an unchecked item arrives here checked and is
    // set back to unchecked. setChecked emits toggled, not triggered, so this does not call
    // itself.
    a->setChecked(!a->isChecked());
    if (handler) handler();
  });
  return a;
}

}  // namespace vt::widgets
