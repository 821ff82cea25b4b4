// Pictures of windows for people to look at (not for test assertions). When the
// environment variable VELTRANE_SCREENSHOT names a file, ScreenshotOnRequest saves a PNG
// of the program's main window there once the window has been shown for a moment;
// scripts/screenshot.sh runs a program under a virtual display with that variable set.
#pragma once
#include <QString>

class QWidget;

namespace vt::widgets {

// Renders the widget (with its children) into a PNG file; false when it cannot be written.
bool SaveScreenshot(QWidget* window, const QString& path);
// The file named by VELTRANE_SCREENSHOT, "" when unset.
QString ScreenshotRequest();
// When a screenshot is requested: after delayMs, saves the active window (else the
// largest visible top-level window); with quit, ends the event loop afterwards.
// Returns true when a screenshot was requested.
bool ScreenshotOnRequest(int delayMs = 1000, bool quit = true);

}  // namespace vt::widgets
