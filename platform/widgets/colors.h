// Colours of the stores and controls are 24-bit values red + 256 green + 65536 blue.
#pragma once
#include <QColor>
#include <cstdint>

namespace vt::widgets {

inline QColor ColorFromRgb(int32_t rgb) { return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF); }

inline int32_t RgbFromColor(const QColor& c) { return c.red() + 256 * c.green() + 65536 * c.blue(); }

}  // namespace vt::widgets
