/*
 * Renders a widget into a PNG, either by direct call or once, on a timer, when an environment
 * variable names the file. The request returns at once; the event loop later picks the window,
 * saves it, reports the result on stderr and may then quit.
 */
#include "platform/widgets/screenshot.h"

#include <QApplication>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace vt::widgets {

bool SaveScreenshot(QWidget* window, const QString& path) {
  if (!window || path.isEmpty()) return false;
  QPixmap pic = window->grab();
  return !pic.isNull() && pic.save(path, "PNG");
}

QString ScreenshotRequest() { return qEnvironmentVariable("VELTRANE_SCREENSHOT"); }

namespace {
QWidget* MainWindowToShoot() {
  // The active window wins even when a larger one is open. Otherwise width times height decides:
  // 800x600 (480000) beats 1000x300 (300000).
  if (QWidget* w = QApplication::activeWindow()) return w;
  QWidget* best = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible()) continue;
    if (!best || w->width() * w->height() > best->width() * best->height()) best = w;
  }
  return best;
}
}  // namespace

bool ScreenshotOnRequest(int delayMs, bool quit) {
  QString path = ScreenshotRequest();
  if (path.isEmpty() || !qApp) return false;
  // The window is looked up when the timer fires, so one opened during the delay counts. With none
  // visible the save fails, yet quit still applies.
  QTimer::singleShot(delayMs, qApp, [path, quit]() {
    QWidget* w = MainWindowToShoot();
    bool ok = SaveScreenshot(w, path);
    std::fprintf(stderr, "%s %s\n", ok ? "screenshot saved:" : "screenshot failed:", path.toLocal8Bit().constData());
    if (quit) QApplication::quit();
  });
  return true;
}

}  // namespace vt::widgets
