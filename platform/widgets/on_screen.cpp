#include "platform/widgets/on_screen.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace vt::widgets {

namespace {

QMargins Margins(const QWidget* w) {
  const QRect outer = w->frameGeometry(), inner = w->geometry();
  return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
          outer.bottom() - inner.bottom()};
}

// The frame a window will get: its own once the window manager framed it, else that of a
// window already shown, else a title bar and thin borders as most window managers draw.
QMargins ExpectedMargins(const QWidget* w) {
  if (w->windowFlags() & Qt::FramelessWindowHint) return {};
  const QMargins own = Margins(w);
  if (!own.isNull()) return own;
  // The windows, not every widget of them: a window is placed each time it is shown, and
  // with many windows open a walk over all their widgets would grow with each.
  const QWindow* handle = w->windowHandle();
  for (const QWindow* other : QGuiApplication::topLevelWindows())
    if (other != handle && other->isVisible() && !(other->flags() & Qt::FramelessWindowHint) &&
        (other->type() == Qt::Window || other->type() == Qt::Dialog))
      return other->frameMargins();
  return {5, 35, 5, 5};
}

bool Placed(QWidget* w) {
  const Qt::WindowType type = w->windowType();
  return type == Qt::Window || type == Qt::Dialog || type == Qt::Tool;
}

class OnScreenGuard : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    // A window shown again by the window system (restored from the task bar) stays where
    // the user left it.
    if (e->type() == QEvent::Show && !e->spontaneous() && o->isWidgetType()) {
      auto* w = static_cast<QWidget*>(o);
      if (w->isWindow() && Placed(w)) KeepOnScreen(w);
    }
    return false;
  }
};

}  // namespace

QRect FitInside(const QRect& frame, const QRect& area) {
  QRect r(frame.topLeft(), QSize(std::min(frame.width(), area.width()), std::min(frame.height(), area.height())));
  if (r.right() > area.right()) r.moveRight(area.right());
  if (r.bottom() > area.bottom()) r.moveBottom(area.bottom());
  if (r.left() < area.left()) r.moveLeft(area.left());
  if (r.top() < area.top()) r.moveTop(area.top());
  return r;
}

void KeepOnScreen(QWidget* w) {
  if (!w || !w->isWindow()) return;
  if (w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)) return;
  const QMargins m = ExpectedMargins(w);
  QRect frame = w->geometry().marginsAdded(m);
  QScreen* screen = QGuiApplication::screenAt(frame.center());
  if (!screen) screen = w->screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  if (!w->testAttribute(Qt::WA_Moved)) frame.moveCenter(area.center());
  const QRect fitted = FitInside(frame, area);
  if (fitted == w->geometry().marginsAdded(m)) return;
  const QSize inner = fitted.marginsRemoved(m).size();
  if (inner != w->size()) w->resize(inner);
  // A window that cannot shrink so far (its minimum size) keeps its title bar on the screen.
  const QRect placed = FitInside(QRect(fitted.topLeft(), w->size().grownBy(m)), area);
  w->move(placed.topLeft());  // a window's position is that of its frame
}

void KeepWindowsOnScreen() {
  static QPointer<OnScreenGuard> guard;
  if (guard || !qApp) return;
  guard = new OnScreenGuard(qApp);
  qApp->installEventFilter(guard);
}

}  // namespace vt::widgets
