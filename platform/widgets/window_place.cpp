/*
 * Turns a window's state and pixel size into the numbers to store, and puts a window back into a
 * given state, size and position.
 */
#include "platform/widgets/window_place.h"

#include <QWidget>

#include "platform/widgets/on_screen.h"
#include "platform/widgets/twips.h"

namespace vt::widgets {

int16_t StoredWindowState(const QWidget& w) {
  if (w.isMinimized()) return 1;
  return w.isMaximized() ? 2 : 0;
}

StoredPlace PlaceOf(const QWidget& w, QSize pixels) {
  return {StoredWindowState(w), pixelsToTwips(pixels.width()), pixelsToTwips(pixels.height())};
}

void ApplyPlace(QWidget& w, int16_t state, QSize pixels, std::optional<QPoint> at) {
  if (state == 2) {
    // Before the window is shown, the place it is restored to later.
    if (at && !w.isVisible() && !w.isMaximized()) PlaceFrame(&w, *at, pixels);
    w.setWindowState(Qt::WindowMaximized);
    return;
  }
  // A stored 1 lands here too, so a window saved while minimised comes back in the normal state.
  w.setWindowState(Qt::WindowNoState);
  if (at)
    PlaceFrame(&w, *at, pixels);
  else
    w.resize(pixels);
}

}  // namespace vt::widgets
