/*
 * Converts between twips and pixels by a logical dpi; the short forms at the end look up the
 * primary screen's dpi on each call.
 */
#include "platform/widgets/twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace vt::widgets {

namespace {
// The sign comes off before rounding: at 144 dpi, -25 twips are -2.5 pixels and give -3, where
// floor(v + 0.5) gives -2.
int32_t RoundAway(double v) { return static_cast<int32_t>(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5)); }
}  // namespace

int32_t TwipsToPixels(int32_t twips, double dpi) {
  if (dpi <= 0) dpi = 96.0;
  return RoundAway(static_cast<double>(twips) * dpi / 1440.0);
}

int32_t PixelsToTwips(int32_t pixels, double dpi) {
  if (dpi <= 0) dpi = 96.0;
  return RoundAway(static_cast<double>(pixels) * 1440.0 / dpi);
}

namespace {
double DpiOf(const QScreen* s) {
  const double dpi = s ? s->logicalDotsPerInch() : 96.0;
  return dpi > 0 ? dpi : 96.0;
}
}  // namespace

// Without an application object there is no primary screen to ask, hence 96.
double ScreenDpi() { return qGuiApp ? DpiOf(QGuiApplication::primaryScreen()) : 96.0; }

double ScreenDpi(const QWidget* w) {
  if (w && w->screen()) return DpiOf(w->screen());
  return ScreenDpi();
}

}  // namespace vt::widgets

namespace vt {
int32_t twips(int32_t n) { return widgets::TwipsToPixels(n, widgets::ScreenDpi()); }
int32_t pixelsToTwips(int32_t px) { return widgets::PixelsToTwips(px, widgets::ScreenDpi()); }
}  // namespace vt
