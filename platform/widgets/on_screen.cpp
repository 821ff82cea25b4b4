#include "platform/widgets/on_screen.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace vt::widgets {

namespace {

// How often and how long a window just shown is looked at for the frame the window manager
// gave it.
constexpr int kFramedPoll = 50;  // ms
constexpr int kFramedPolls = 40;

// The window's own frame as the window system reports it (none before it is framed).
QMargins Margins(const QWidget* w) {
  const QWindow* handle = w->windowHandle();
  return handle ? handle->frameMargins() : QMargins();
}

bool Normal(const QWidget* w) {
  return !(w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized));
}

QRect AvailableArea(const QWidget* w, const QRect& frame) {
  QScreen* screen = QGuiApplication::screenAt(frame.center());
  if (!screen) screen = w->screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

// Moves the window so that its frame (margins m) has its corner at `corner`. The inside is
// placed: until the window manager has framed a window a position given to it is taken for
// its inside's, and just after, the frame that move() reckons with may not yet be known.
void MoveFrame(QWidget* w, QPoint corner, const QMargins& m) {
  w->setGeometry(QRect(corner + QPoint(m.left(), m.top()), w->size()));
}

// Gives the window the inside of `frame` (with the frame margins m) fitted into area.
void Fit(QWidget* w, const QRect& frame, const QMargins& m, const QRect& area) {
  const QRect fitted = FitInside(frame, area);
  if (fitted == w->geometry().marginsAdded(m)) return;
  const QSize inner = fitted.marginsRemoved(m).size();
  if (inner != w->size()) w->resize(inner);
  // A window that cannot shrink so far (its minimum size) keeps its title bar on the screen.
  MoveFrame(w, FitInside(QRect(fitted.topLeft(), w->size().grownBy(m)), area).topLeft(), m);
}

// A window shown before the window manager framed it was placed for the frame it was
// expected to get (`used`). Once its real frame is known, the window is moved by the
// difference, so that the frame's corner stands where it was meant to, and fitted again.
void FitOnceFramed(QWidget* window, QMargins used, int polls) {
  QTimer::singleShot(kFramedPoll, window, [w = QPointer<QWidget>(window), used, polls] {
    if (!w || !w->isVisible() || !Normal(w)) return;
    const QMargins real = Margins(w);
    if (real.isNull()) {
      if (polls > 1) FitOnceFramed(w, used, polls - 1);
      return;
    }
    if (real == used) return;
    const QRect frame(w->geometry().topLeft() - QPoint(used.left(), used.top()), w->size().grownBy(real));
    const QRect area = AvailableArea(w, frame);
    if (!area.isEmpty()) Fit(w, frame, real, area);
  });
}

}  // namespace

// The frame a window will get: its own once the window manager framed it, else that of a
// window already shown, else a title bar and thin borders as most window managers draw.
QMargins FrameMargins(const QWidget* w) {
  if (w->windowFlags() & Qt::FramelessWindowHint) return {};
  const QMargins own = Margins(w);
  if (!own.isNull()) return own;
  // The windows, not every widget of them: a window is placed each time it is shown, and
  // with many windows open a walk over all their widgets would grow with each.
  // One shown but not framed yet tells nothing, unless no window is framed (a window
  // system that draws no frames).
  const QWindow* handle = w->windowHandle();
  bool shown = false;
  for (const QWindow* other : QGuiApplication::topLevelWindows())
    if (other != handle && other->isVisible() && !(other->flags() & Qt::FramelessWindowHint) &&
        (other->type() == Qt::Window || other->type() == Qt::Dialog)) {
      const QMargins m = other->frameMargins();
      if (!m.isNull()) return m;
      shown = true;
    }
  return shown ? QMargins() : QMargins(5, 35, 5, 5);
}

namespace {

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

void PlaceFrame(QWidget* w, QPoint corner, QSize size) {
  w->resize(size);
  MoveFrame(w, corner, FrameMargins(w));
}

void KeepOnScreen(QWidget* w) {
  if (!w || !w->isWindow() || !Normal(w)) return;
  const QMargins m = FrameMargins(w);
  QRect frame = w->geometry().marginsAdded(m);
  const QRect area = AvailableArea(w, frame);
  if (area.isEmpty()) return;
  if (!w->testAttribute(Qt::WA_Moved)) frame.moveCenter(area.center());
  Fit(w, frame, m, area);
  if (Margins(w).isNull() && !(w->windowFlags() & Qt::FramelessWindowHint)) FitOnceFramed(w, m, kFramedPolls);
}

void KeepWindowsOnScreen() {
  static QPointer<OnScreenGuard> guard;
  if (guard || !qApp) return;
  guard = new OnScreenGuard(qApp);
  qApp->installEventFilter(guard);
}

}  // namespace vt::widgets
