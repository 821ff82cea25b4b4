// Menu items of the windows built in code: one call gives an item its object name (the
// name tests and the windows find it by), caption, shortcut and handler.
#pragma once
#include <QKeySequence>
#include <QString>
#include <functional>

class QAction;
class QMenu;

namespace vt::widgets {

// A plain item; name nullptr leaves it unnamed, keys "" gives no shortcut, an empty handler
// none.
QAction* AddMenuItem(QMenu* menu, const char* name, const QString& caption, const char* keys = "",
                     std::function<void()> handler = {});
// A check-mark item whose handler decides the mark: the click's own toggle is taken back
// before the handler runs, so the handler sees the mark as it was.
QAction* AddToggleItem(QMenu* menu, const char* name, const QString& caption, std::function<void()> handler = {});

}  // namespace vt::widgets
