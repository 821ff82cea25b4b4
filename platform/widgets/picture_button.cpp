/*
 * Shows its face colour by changing the button's own palette and its marked state by an orange
 * frame painted over the finished button.
 */
#include "platform/widgets/picture_button.h"

#include <QPainter>

#include "platform/widgets/colors.h"
#include "platform/widgets/icons.h"

namespace vt::widgets {

PictureButton::PictureButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {
  setIconSize(QSize(16, 16));
  setFocusPolicy(Qt::TabFocus);
  // Needed although face_ already holds this value: the palette gets its colours only through this
  // call.
  SetFaceColor(kFaceDefault);
}

void PictureButton::SetPicture(const std::string& key) {
  if (key == picture_) return;
  picture_ = key;
  setIcon(IconByName(key));
}

void PictureButton::SetFaceColor(int32_t rgb) {
  face_ = rgb;
  QPalette p = palette();
  QColor c = ColorFromRgb(rgb);
  p.setColor(QPalette::Button, c);
  // Light text on a dark face.
  p.setColor(QPalette::ButtonText, c.lightness() < 110 ? QColor(Qt::white) : QColor(Qt::black));
  setPalette(p);
  update();
}

void PictureButton::SetMarked(bool marked) {
  if (marked == marked_) return;
  marked_ = marked;
  update();
}

void PictureButton::paintEvent(QPaintEvent* e) {
  QPushButton::paintEvent(e);
  if (!marked_) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(QColor(214, 120, 0));
  pen.setWidth(2);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  // Inset by 1.5 because the 2 pixel pen reaches 1 pixel to each side of its line and would be cut
  // off at the edge.
  p.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 3, 3);
}

}  // namespace vt::widgets
