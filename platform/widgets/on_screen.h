// Keeps the program's windows wholly inside the available area of their screen (the screen
// without its panels and docks), so that every title bar and close box can be reached.
#pragma once
#include <QRect>

class QWidget;

namespace vt::widgets {

// The frame rectangle made at most as large as area, then moved the least distance that
// puts it wholly inside area.
QRect FitInside(const QRect& frame, const QRect& area);

// Fits the window (frame included) into the available area of its screen; a window that
// was given no place of its own is centred there. Maximised, full-screen and minimised
// windows are left alone. Before the window manager has framed a window its frame is
// taken to be that of the windows already shown.
void KeepOnScreen(QWidget* window);

// From now on every window and dialog of the program is fitted as it is shown (menus,
// tool tips and other popups place themselves). Installing it again changes nothing.
void KeepWindowsOnScreen();

}  // namespace vt::widgets
