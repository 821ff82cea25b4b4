#include "platform/widgets/caption_bar.h"

#include <algorithm>

#include "platform/widgets/twips.h"

namespace vt::widgets {

CaptionBar::CaptionBar(const QString& text, int labelLeftTwips, QWidget* parent)
    : QFrame(parent), label_(new QLabel(text, this)), labelLeft_(labelLeftTwips) {
  setFrameShape(QFrame::StyledPanel);
  setFrameShadow(QFrame::Raised);
  setAutoFillBackground(true);
  QFont f = label_->font();
  f.setBold(true);
  label_->setFont(f);
  label_->setAttribute(Qt::WA_TranslucentBackground);
  label_->setTextFormat(Qt::PlainText);
}

bool CaptionBar::SetCaption(const QString& text) {
  if (label_->text() == text) return false;
  label_->setText(text);
  return true;
}

void CaptionBar::resizeEvent(QResizeEvent* e) {
  QFrame::resizeEvent(e);
  // The label is centred in the bar's height (its top stands about 120 twips down on a
  // bar of 375) and runs to the bar's right end.
  const int left = twips(labelLeft_);
  const int h = label_->sizeHint().height();
  label_->setGeometry(left, std::max(0, (height() - h) / 2), std::max(0, width() - left - 4), h);
}

}  // namespace vt::widgets
