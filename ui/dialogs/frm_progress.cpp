#include "ui/dialogs/frm_progress.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>

#include "platform/widgets/plain_text.h"
#include "platform/widgets/twips.h"

namespace vt::ui {

namespace {
// A one-line label that paints a text too wide for it with its middle left out (a file's
// path keeps its beginning and its name); text() stays the whole text.
class MiddleElidedLabel : public QLabel {
 public:
  using QLabel::QLabel;
  QString Shown() const {
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width() - 2 * margin());
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QRect inside = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    style()->drawItemText(&painter, inside, static_cast<int>(QStyle::visualAlignment(layoutDirection(), alignment())),
                          palette(), isEnabled(), Shown(), foregroundRole());
  }
};
}  // namespace

frmProgress::frmProgress(QWidget* owner) : QDialog(owner) {
  setObjectName("frmProgress");
  setWindowTitle("Working...");
  // No close box, no minimise or maximise box; a tool window keeps it off the taskbar.
  setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setFixedSize(twips(4800), twips(1200));
  label_ = widgets::PlainLabel(new MiddleElidedLabel(this));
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

QString frmProgress::ShownLabel() const { return static_cast<const MiddleElidedLabel*>(label_)->Shown(); }

void frmProgress::keyPressEvent(QKeyEvent* event) {
  if (!stop_ && event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void frmProgress::closeEvent(QCloseEvent* event) {
  // The window manager's close comes as a spontaneous event; the callers' own close() does
  // not, and closes the window as asked.
  if (event->spontaneous()) {
    event->ignore();
    if (stop_ && stop_->isEnabled()) stop_->click();
    return;
  }
  QDialog::closeEvent(event);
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
