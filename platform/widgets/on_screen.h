// Keeps the program's windows wholly inside the available area of their screen (the screen
// without its panels and docks), so that every title bar and close box can be reached.
#pragma once
#include <QMargins>
#include <QPoint>
#include <QRect>

class QWidget;

namespace vt::widgets {

// The frame rectangle made at most as large as area, then moved the least distance that
// puts it wholly inside area.
QRect FitInside(const QRect& frame, const QRect& area);

// The frame margins of the window (under an X11 window manager that announces the frames it
// draws, the frame it announced: none while it is still building it); before the window
// manager has framed it, those of a window already framed (none while the windows shown
// have no frames, a usual title bar and border while none is shown).
QMargins FrameMargins(const QWidget* window);

// Places the window with its frame's corner at `corner` and its inside `size` large, framed
// or not yet (a position given before the window is framed would be taken for its inside's).
// Until the window manager frames it, the window keeps the margins its place was reckoned
// with; once the real frame is known, however late, the window is placed again by it, frame
// corner where it was meant to be (looked for every 50 ms for two seconds after it is shown,
// then every second). Whether it stands where it was put is asked of the window system: a
// window the window manager puts elsewhere stays there, fitted on the screen (a place given
// while the window manager was still framing the window may be undone by it). A window that
// is maximised or minimised meanwhile goes back where the window manager puts it when it is
// restored.
void PlaceFrame(QWidget* window, QPoint corner, QSize size);

// The corner of the window's frame, the exact inverse of PlaceFrame: its inside's corner
// less the margins its place was reckoned with (its real frame's, once known and placed by
// it). A window whose real frame has become known but that was not placed by it yet is
// placed by it first.
QPoint FrameCorner(QWidget* window);

// Fits the window (frame included) into the available area of its screen; a window that
// was given no place of its own is centred there. Maximised, full-screen and minimised
// windows are left alone. Before the window manager has framed a window its frame is
// taken to be FrameMargins(), and it is placed again by its real frame as PlaceFrame says.
void KeepOnScreen(QWidget* window);

// From now on every window and dialog of the program is fitted as it is shown (menus,
// tool tips and other popups place themselves). Installing it again changes nothing.
void KeepWindowsOnScreen();

}  // namespace vt::widgets
