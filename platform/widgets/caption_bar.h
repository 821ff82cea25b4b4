// The caption bar above a pane of the main window: a raised frame of fixed height with
// its label at a fixed place (120 twips from the top, 90 or 120 from the left).
#pragma once
#include <QFrame>
#include <QLabel>

namespace vt::widgets {

class CaptionBar : public QFrame {
  Q_OBJECT
 public:
  CaptionBar(const QString& text, int labelLeftTwips, QWidget* parent);
  QLabel* label() const { return label_; }
  // Writes the caption only when it differs; true when it changed.
  bool SetCaption(const QString& text);
  QString Caption() const { return label_->text(); }

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  QLabel* label_;
  int labelLeft_;
};

}  // namespace vt::widgets
