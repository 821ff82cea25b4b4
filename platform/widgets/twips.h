// Window coordinates are given in twips: 1440 to the inch, so 15 twips to a pixel on a
// 96 dpi screen. The pixel count follows the screen's logical dpi.
#pragma once
#include <cstdint>

class QWidget;

namespace vt::widgets {

// Pure conversions for a given logical dpi (rounded to the nearest pixel or twip,
// halves away from zero, so that negative offsets convert symmetrically).
int32_t TwipsToPixels(int32_t twips, double dpi);
int32_t PixelsToTwips(int32_t pixels, double dpi);

// The logical dpi of the primary screen; 96 when there is no screen (no application).
double ScreenDpi();
// The logical dpi of the screen the widget is on (the primary screen when it is on none).
double ScreenDpi(const QWidget* w);

}  // namespace vt::widgets

namespace vt {
// Twips to pixels on this screen.
int32_t twips(int32_t n);
// Pixels to twips on this screen.
int32_t pixelsToTwips(int32_t px);
}  // namespace vt
