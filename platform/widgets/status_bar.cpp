/*
 * Mirrors a headless status bar in Qt widgets, one box per panel key. A notification that follows
 * a model change leads to Refresh, which first builds boxes for keys it has not met and then
 * brings text, tip, picture, width and visibility up to date. Progress bars and click reports work
 * on the same map of boxes, so a panel has to have been through Refresh before they can find it.
 */
#include "platform/widgets/status_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPointer>

#include "platform/widgets/icons.h"
#include "platform/widgets/plain_text.h"
#include "platform/widgets/twips.h"

namespace vt::widgets {

StatusBarWidget::StatusBarWidget(controls::StatusBar* bar, const controls::ImageList* images, QWidget* parent)
    : QStatusBar(parent), bar_(bar), images_(images) {
  setSizeGripEnabled(true);
  // The listener is not taken back when the widget is destroyed; the guarded pointer turns null
  // then, and later notifications do nothing.
  QPointer<StatusBarWidget> self(this);
  bar_->AddListener([self](const controls::Change&, bool about) {
    if (self && !about) self->Refresh();
  });
  Refresh();
}

void StatusBarWidget::Refresh() {
  // New panels are appended in the model's order.
  for (int32_t i = 1; i <= bar_->count(); ++i) {
    controls::Panel* p = bar_->Item(i);
    if (views_.count(p->Key)) continue;
    PanelView v;
    v.box = new QWidget(this);
    v.box->setObjectName(QString::fromStdString("panel:" + p->Key));
    auto* lay = new QHBoxLayout(v.box);
    lay->setContentsMargins(4, 0, 4, 0);
    lay->setSpacing(4);
    v.picture = new QLabel(v.box);
    v.picture->setFixedSize(16, 16);
    v.picture->hide();
    v.text = new QLabel(v.box);
    v.text->setTextFormat(Qt::PlainText);
    lay->addWidget(v.picture);
    lay->addWidget(v.text, 1);
    v.box->installEventFilter(this);
    // A panel with a width gets stretch 0 and keeps to its size; one with width 0 gets stretch 1
    // and shares the room left over. This is settled once, when the box is made.
    addWidget(v.box, p->Width > 0 ? 0 : 1);
    order_.push_back(p->Key);
    views_[p->Key] = v;
  }
  for (int32_t i = 1; i <= bar_->count(); ++i) {
    controls::Panel* p = bar_->Item(i);
    PanelView& v = views_[p->Key];
    QString text = QString::fromStdString(p->Text);
    if (v.text->text() != text) v.text->setText(text);
    if (const QString tip = PlainTip(p->ToolTip); v.box->toolTip() != tip) v.box->setToolTip(tip);
    // The key starts empty, like the hidden picture label, so a panel without a picture never
    // looks one up. An unknown key hides the label again.
    if (v.pictureKey != p->Picture) {
      v.pictureKey = p->Picture;
      QIcon icon = ImageIcon(images_, p->Picture);
      if (icon.isNull()) {
        v.picture->clear();
        v.picture->hide();
      } else {
        v.picture->setPixmap(icon.pixmap(16, 16));
        v.picture->show();
      }
    }
    if (p->Width > 0) {
      int px = twips(p->Width);
      if (v.box->minimumWidth() != px) v.box->setMinimumWidth(px);
    }
    // Asks for visibility relative to this bar: isVisible() would be false for each panel while
    // the window itself is hidden, and the comparison would mislead.
    if (v.box->isVisibleTo(this) != p->Visible) v.box->setVisible(p->Visible);
  }
}

QProgressBar* StatusBarWidget::ProgressBar(const std::string& panelKey) {
  auto it = views_.find(panelKey);
  if (it == views_.end()) return nullptr;
  PanelView& v = it->second;
  // Created at the first request and owned by the box. An unknown key gives nullptr, which makes
  // ShowProgress and SetProgress do nothing.
  if (!v.progress) {
    v.progress = new QProgressBar(v.box);
    v.progress->setRange(0, 100);
    v.progress->setTextVisible(false);
    v.progress->setMaximumHeight(14);
    v.progress->hide();
    static_cast<QHBoxLayout*>(v.box->layout())->addWidget(v.progress, 1);
  }
  return v.progress;
}

void StatusBarWidget::ShowProgress(const std::string& panelKey, bool show) {
  if (QProgressBar* p = ProgressBar(panelKey)) p->setVisible(show);
}

void StatusBarWidget::SetProgress(const std::string& panelKey, int percent) {
  // QProgressBar ignores values outside its range, so 130 is turned into 100 and -5 into 0 instead
  // of leaving the old value standing.
  if (QProgressBar* p = ProgressBar(panelKey)) p->setValue(std::clamp(percent, 0, 100));
}

QLabel* StatusBarWidget::PanelLabel(const std::string& key) const {
  auto it = views_.find(key);
  return it == views_.end() ? nullptr : it->second.text;
}

QWidget* StatusBarWidget::PanelWidget(const std::string& key) const {
  auto it = views_.find(key);
  return it == views_.end() ? nullptr : it->second.box;
}

bool StatusBarWidget::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease) {
    for (const auto& [key, v] : views_) {
      if (v.box == watched) {
        Q_EMIT PanelClick(QString::fromStdString(key));
        break;
      }
    }
  }
  // The release is only observed, whichever button it was; the event goes on to its normal
  // handling.
  return QStatusBar::eventFilter(watched, event);
}

}  // namespace vt::widgets
