// A window's place as the settings keep it: its state (0 normal, 1 minimised, 2 maximised)
// and its size in twips; and the restoring of such a place.
#pragma once
#include <QPoint>
#include <QSize>
#include <cstdint>
#include <optional>

class QWidget;

namespace vt::widgets {

struct StoredPlace {
  int16_t state = 0;
  int32_t width = 0, height = 0;  // twips
};

// The window's state: 1 while minimised (also from the maximised state), 2 maximised, else 0.
int16_t StoredWindowState(const QWidget& w);
// The window's state and the size given in pixels (its inside, the measure ApplyPlace sets:
// what is stored is what the next opening applies), in twips.
StoredPlace PlaceOf(const QWidget& w, QSize pixels);

// State 2 maximises the window; any other gives it the normal state, its frame's corner at
// `at` (when given) and its inside resized to `pixels`. With state 2, a window not shown yet
// is first given that place (when `at` is given), where the user restores it to.
void ApplyPlace(QWidget& w, int16_t state, QSize pixels, std::optional<QPoint> at = std::nullopt);

}  // namespace vt::widgets
