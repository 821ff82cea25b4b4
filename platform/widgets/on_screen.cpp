#include "platform/widgets/on_screen.h"

#include <QtGui/qguiapplication_platform.h>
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
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include <xcb/xcb.h>

namespace vt::widgets {

namespace {

// How often a window placed before it was framed is looked at for the frame the window
// manager gave it: often at first, then now and then for a window manager that frames it
// late (one started after the window was shown).
constexpr int kFramedPoll = 50;  // ms
constexpr int kFramedPolls = 40;
constexpr int kLatePoll = 1000;  // ms
// Looks at the same frame and place after which the window counts as framed: while the
// window manager frames a window, the frame the window system reports may still change.
constexpr int kSteadyLooks = 4;
// How often a window that the window manager left (partly) off the screen is fitted on it
// again, so that it is never fought over with a window manager that insists.
constexpr int kRefits = 3;

// What an X11 reply is freed with.
template <typename T>
using XReply = std::unique_ptr<T, decltype(&std::free)>;

xcb_atom_t InternAtom(xcb_connection_t* c, const char* name) {
  const XReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name),
                                                                    nullptr),
                                              &std::free);
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// A property of 32-bit items of a window (empty when it has none of that type).
std::vector<uint32_t> Items(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                            uint32_t most) {
  const XReply<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, most), nullptr), &std::free);
  if (!reply || reply->format != 32 || reply->type != type) return {};
  const auto* items = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
  return {items, items + xcb_get_property_value_length(reply.get()) / 4};
}

// The connection to the X11 display the window is shown on (none on another window system).
xcb_connection_t* X11(const QWindow* handle) {
  if (!handle || !handle->handle()) return nullptr;
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

// Native pixels as the program's own.
int Scaled(const QWindow* handle, int n) {
  const qreal ratio = handle->devicePixelRatio();
  return ratio > 0 ? qRound(n / ratio) : n;
}

// The frame the window manager announced for the window, under an X11 window manager that
// announces the frames it draws (_NET_FRAME_EXTENTS among its _NET_SUPPORTED): none until it
// has framed the window. Elsewhere (another window system, a window manager that announces
// no frames, none at all) nothing is announced, and the window system's own report is all
// there is. The window system reckons that report, while the announcement is missing, from
// the windows around the window: while the window manager is still building the frame it
// may be a frame no window manager drew (such as no title bar and a bottom edge 25 pixels
// high), by which a window placed would stand with its title bar off the screen.
std::optional<QMargins> Announced(const QWindow* handle) {
  xcb_connection_t* c = X11(handle);
  if (!c) return std::nullopt;
  static xcb_connection_t* known = nullptr;
  static xcb_atom_t supported = XCB_ATOM_NONE, extents = XCB_ATOM_NONE;
  if (known != c) {
    supported = InternAtom(c, "_NET_SUPPORTED");
    extents = InternAtom(c, "_NET_FRAME_EXTENTS");
    known = c;
  }
  if (supported == XCB_ATOM_NONE || extents == XCB_ATOM_NONE) return std::nullopt;
  const auto window = static_cast<xcb_window_t>(handle->winId());
  const XReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr),
                                                  &std::free);
  if (!geometry) return std::nullopt;
  const std::vector<uint32_t> features = Items(c, geometry->root, supported, XCB_ATOM_ATOM, 4096);
  if (std::find(features.begin(), features.end(), extents) == features.end()) return std::nullopt;
  // Left, right, top and bottom, in the screen's own pixels.
  const std::vector<uint32_t> frame = Items(c, window, extents, XCB_ATOM_CARDINAL, 4);
  if (frame.size() != 4) return QMargins();
  auto scaled = [&](uint32_t n) { return Scaled(handle, static_cast<int>(n)); };
  return QMargins(scaled(frame[0]), scaled(frame[2]), scaled(frame[1]), scaled(frame[3]));
}

// Where the window's inside stands now. On X11 the display is asked: the geometry the
// program knows is the one it last gave, which the window manager may not have applied yet,
// or may have undone (one given while it was still framing the window can be lost so).
QRect Stands(const QWidget* w) {
  const QWindow* handle = w->windowHandle();
  xcb_connection_t* c = X11(handle);
  if (!c) return w->geometry();
  const auto window = static_cast<xcb_window_t>(handle->winId());
  const xcb_get_geometry_cookie_t size = xcb_get_geometry(c, window);
  const XReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, size, nullptr), &std::free);
  if (!geometry) return w->geometry();
  const XReply<xcb_translate_coordinates_reply_t> at(
      xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, geometry->root, 0, 0), nullptr),
      &std::free);
  if (!at) return w->geometry();
  return {Scaled(handle, at->dst_x), Scaled(handle, at->dst_y), Scaled(handle, geometry->width),
          Scaled(handle, geometry->height)};
}

// The window's own frame: as its window manager announced it, else as the window system
// reports it (none before it is framed).
QMargins Margins(const QWindow* handle) {
  if (!handle) return {};
  if (const std::optional<QMargins> announced = Announced(handle)) return *announced;
  return handle->frameMargins();
}
QMargins Margins(const QWidget* w) { return Margins(w->windowHandle()); }

// Whether margins tell a frame: while the window manager is still framing a window, the
// window system may report none, or a frame smaller than the window's inside.
bool Known(const QMargins& m) {
  return !m.isNull() && m.left() >= 0 && m.top() >= 0 && m.right() >= 0 && m.bottom() >= 0;
}

bool Normal(const QWidget* w) {
  return !(w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized));
}

bool Frameless(const QWidget* w) { return w->windowFlags() & Qt::FramelessWindowHint; }

QRect AvailableArea(const QWidget* w, const QRect& frame) {
  QScreen* screen = QGuiApplication::screenAt(frame.center());
  if (!screen) screen = w->screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

QPoint Corner(const QMargins& m) { return {m.left(), m.top()}; }

// What a window placed before the window manager framed it keeps (a child object of the
// window) until its real frame is known and it is placed by it: the frame margins its place
// is reckoned with, and the place meant (the frame's corner and the inside's size) before
// it was fitted on the screen with those margins.
class Placing : public QObject {
 public:
  explicit Placing(QWidget* window) : QObject(window) {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { Look(); });
  }
  QWidget* window() const { return static_cast<QWidget*>(parent()); }

  std::optional<QMargins> used;  // none once the window is placed by its real frame
  QRect meant;                   // the frame's corner and the inside's size
  QRect given;                   // the inside's geometry that went with it

  // Looks for the real frame from now on (again), often at first.
  void Watch() {
    looks_ = steady_ = moved_ = 0;
    timer_.start(kFramedPoll);
  }
  // Places the window by its real frame once it is known, while it is shown in the normal
  // state (looked at again when it is shown).
  void Look();

 private:
  QTimer timer_;
  int looks_ = 0, steady_ = 0, moved_ = 0, refits_ = 0;
};

Placing* PlacingOf(const QWidget* w) {
  for (QObject* child : w->children())
    if (auto* p = dynamic_cast<Placing*>(child)) return p;
  return nullptr;
}

// The margins the window's place is reckoned with: those it was placed with until it is
// placed by its real frame, else its frame's.
QMargins PlacedMargins(const QWidget* w) {
  if (const Placing* p = PlacingOf(w); p && p->used && Normal(w)) return *p->used;
  return FrameMargins(w);
}

// Where the window is meant to stand, its frame's corner and its inside's size: as last
// placed while it still has the geometry it was given then and is not placed by its real
// frame yet, else where it is (a window that was moved or sized since stays so).
QRect Meant(const QWidget* w) {
  if (const Placing* p = PlacingOf(w); p && p->used && w->geometry() == p->given) return p->meant;
  return {w->geometry().topLeft() - Corner(PlacedMargins(w)), w->size()};
}

// Gives the window the place meant with the frame margins m: fitted into area (when not
// empty), and remembered until the window is placed by its real frame.
void Put(QWidget* w, const QRect& meant, const QMargins& m, const QRect& area) {
  QRect frame(meant.topLeft(), meant.size().grownBy(m));
  if (!area.isEmpty()) frame = FitInside(frame, area);
  const QSize inner = frame.marginsRemoved(m).size();
  if (inner != w->size()) w->resize(inner);
  // A window that cannot shrink so far (its minimum size) keeps its title bar on the screen.
  frame = QRect(frame.topLeft(), w->size().grownBy(m));
  if (!area.isEmpty()) frame = FitInside(frame, area);
  // The inside is placed: until the window manager has framed a window a position given to
  // it is taken for its inside's, and just after, the frame that move() reckons with may not
  // yet be known.
  const QRect given(frame.topLeft() + Corner(m), w->size());
  if (given != w->geometry()) w->setGeometry(given);

  Placing* p = PlacingOf(w);
  if (Frameless(w)) {
    if (p) p->used.reset();
    return;
  }
  // A window framed earlier is placed by its frame.
  if (Known(Margins(w)) && !(p && p->used)) return;
  if (!p) p = new Placing(w);
  p->used = m;
  p->meant = meant;
  p->given = w->geometry();
  p->Watch();
}

void Placing::Look() {
  QWidget* w = window();
  if (!used || !w->isVisible() || !Normal(w)) return;
  const QMargins real = Margins(w);
  if (!Known(real)) {
    timer_.start(++looks_ < kFramedPolls ? kFramedPoll : kLatePoll);
    return;
  }
  const QRect stands = Stands(w);
  if (stands != given) {
    // Moved or sized since it was placed (the window manager put it elsewhere): once that
    // holds, it stays there, wholly on the screen.
    steady_ = 0;
    if (++moved_ < kSteadyLooks) {
      timer_.start(kFramedPoll);
      return;
    }
    const QRect frame = stands.marginsAdded(real);
    const QRect area = AvailableArea(w, frame);
    if (refits_ < kRefits && !area.isEmpty() && FitInside(frame, area) != frame) {
      ++refits_;
      Put(w, QRect(frame.topLeft(), stands.size()), real, area);
      return;
    }
    used.reset();
    return;
  }
  moved_ = 0;
  if (real == *used) {
    if (++steady_ >= kSteadyLooks)
      used.reset();
    else
      timer_.start(kFramedPoll);
    return;
  }
  Put(w, meant, real, AvailableArea(w, QRect(meant.topLeft(), meant.size().grownBy(real))));
}

}  // namespace

// The frame a window will get: its own once the window manager framed it, else that of a
// window already shown, else a title bar and thin borders as most window managers draw.
QMargins FrameMargins(const QWidget* w) {
  if (Frameless(w)) return {};
  const QMargins own = Margins(w);
  if (Known(own)) return own;
  // The windows, not every widget of them: a window is placed each time it is shown, and
  // with many windows open a walk over all their widgets would grow with each.
  // One shown but not framed yet tells nothing, unless no window is framed (a window
  // system that draws no frames).
  const QWindow* handle = w->windowHandle();
  bool shown = false;
  for (const QWindow* other : QGuiApplication::topLevelWindows())
    if (other != handle && other->isVisible() && !(other->flags() & Qt::FramelessWindowHint) &&
        (other->type() == Qt::Window || other->type() == Qt::Dialog)) {
      const QMargins m = Margins(other);
      if (Known(m)) return m;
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
    // A window maximised or minimised goes back, when restored, where the window manager
    // puts it: that is its place from then on.
    if (e->type() == QEvent::WindowStateChange && o->isWidgetType()) {
      auto* w = static_cast<QWidget*>(o);
      if (w->isWindow() && !Normal(w))
        if (Placing* p = PlacingOf(w)) p->used.reset();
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

void PlaceFrame(QWidget* w, QPoint corner, QSize size) { Put(w, QRect(corner, size), FrameMargins(w), QRect()); }

QPoint FrameCorner(QWidget* w) {
  // A frame the window manager gave since the last look places the window first.
  if (Placing* p = PlacingOf(w); p && p->used && Known(Margins(w))) p->Look();
  return w->geometry().topLeft() - Corner(PlacedMargins(w));
}

void KeepOnScreen(QWidget* w) {
  if (!w || !w->isWindow() || !Normal(w)) return;
  const QMargins m = FrameMargins(w);
  QRect meant = Meant(w);
  QRect frame(meant.topLeft(), meant.size().grownBy(m));
  const QRect area = AvailableArea(w, frame);
  if (area.isEmpty()) return;
  if (!w->testAttribute(Qt::WA_Moved)) {
    frame.moveCenter(area.center());
    meant.moveTopLeft(frame.topLeft());
  }
  Put(w, meant, m, area);
}

void KeepWindowsOnScreen() {
  static QPointer<OnScreenGuard> guard;
  if (guard || !qApp) return;
  guard = new OnScreenGuard(qApp);
  qApp->installEventFilter(guard);
}

}  // namespace vt::widgets
