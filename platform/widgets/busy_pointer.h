// The hourglass pointer for the length of a scope: shown when made, the pointer before it
// again on every way out (stacked with Qt's override cursor, so nested scopes are fine).
// Without an application (headless tests) it does nothing.
#pragma once
#include <QApplication>

namespace vt::widgets {

class BusyPointer {
 public:
  BusyPointer() {
    if (qApp) QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~BusyPointer() {
    if (qApp) QApplication::restoreOverrideCursor();
  }
  BusyPointer(const BusyPointer&) = delete;
  BusyPointer& operator=(const BusyPointer&) = delete;
};

}  // namespace vt::widgets
