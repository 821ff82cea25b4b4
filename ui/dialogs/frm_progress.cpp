#include "ui/dialogs/frm_progress.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "platform/widgets/twips.h"

namespace vt::ui {

frmProgress::frmProgress(QWidget* owner) : QDialog(owner) {
  setObjectName("frmProgress");
  setWindowTitle("Working...");
  // No close box, no minimise or maximise box; a tool window keeps it off the taskbar.
  setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setFixedSize(twips(4800), twips(1200));
  label_ = new QLabel(this);
  label_->setObjectName("Label1");
  label_->setGeometry(twips(120), twips(120), twips(4560), twips(300));
  bar_ = new QProgressBar(this);
  bar_->setObjectName("ProgressBar1");
  bar_->setTextVisible(false);
  bar_->setRange(0, 100);
  bar_->setValue(0);
  bar_->setGeometry(twips(120), twips(540), twips(4560), twips(330));
}

void frmProgress::SetCaption(const std::string& caption) { setWindowTitle(QString::fromStdString(caption)); }
void frmProgress::SetLabel(const std::string& text) { label_->setText(QString::fromStdString(text)); }

void frmProgress::SetMax(int32_t max) { bar_->setRange(0, max < 1 ? 1 : max); }

void frmProgress::SetValue(int32_t value) {
  if (value < 0) value = 0;
  if (value > bar_->maximum()) value = bar_->maximum();
  bar_->setValue(value);
}

void frmProgress::ShowStop() {
  if (stop_) return;
  setFixedSize(twips(4800), twips(1560));
  stop_ = new QPushButton("Stop", this);
  stop_->setObjectName("cmdStop");
  stop_->setGeometry(twips(4800 - 120 - 1200), twips(1020), twips(1200), twips(375));
  connect(stop_, &QPushButton::clicked, this, &QDialog::reject);
  stop_->show();
}

void frmProgress::keyPressEvent(QKeyEvent* event) {
  if (!stop_ && event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

int32_t frmProgress::Max() const { return bar_->maximum(); }
int32_t frmProgress::Value() const { return bar_->value(); }

void frmProgress::ShowNow() {
  show();
  raise();
  PaintNow();
}

void frmProgress::Step(int32_t value) {
  SetValue(value);
  if (painted_.isValid() && painted_.elapsed() < 50 && Value() < Max()) return;
  PaintNow();
}

void frmProgress::PaintNow() {
  if (!isVisible()) return;
  painted_.start();
  repaint();
  // Only the paint and layout events: a long command must not run timers or input here.
  QApplication::sendPostedEvents(this, QEvent::UpdateRequest);
}

}  // namespace vt::ui
