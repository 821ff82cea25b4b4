/*
 * Builds the topmost attention windows on one shared base, which creates the picture, the text
 * label and two timers. The blink timer starts in the base constructor, while each derived class
 * starts the sound timer itself, the status popup in Init and the other two in their constructors.
 * An opener creates a window on the heap and shows it through Init, or through show and SetOnTop
 * for the new-mail alert. Closing a window deletes it, and its timers go with it.
 */
#include "ui/presence/popups.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include "core/prefs.h"
#include "pipeline/sounds.h"
#include "platform/widgets/colors.h"
#include "platform/widgets/icons.h"
#include "platform/widgets/twips.h"

namespace vt::ui {

namespace {
QLabel* Picture(QWidget* parent, const char* name, const char* icon) {
  auto* l = new QLabel(parent);
  l->setObjectName(name);
  l->setPixmap(widgets::IconByName(icon).pixmap(twips(420), twips(420)));
  l->setAlignment(Qt::AlignCenter);
  return l;
}
}  // namespace

PopupWindow::PopupWindow(int32_t innerW, int32_t innerH, bool sizable) : QWidget(nullptr) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::WindowStaysOnTopHint);
  QFont f("Microsoft Sans Serif");
  f.setPointSizeF(8.25);
  setFont(f);
  image1_ = Picture(this, "Image1", "information");
  label_ = new QLabel(this);
  label_->setObjectName("Label1");
  label_->setTextFormat(Qt::PlainText);  // texts from mail are never markup
  label_->setWordWrap(true);
  label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  if (sizable) {
    resize(twips(innerW), twips(innerH));
  } else {
    setFixedSize(twips(innerW), twips(innerH));
  }
  blink_.setInterval(500);
  beep_.setInterval(60000);
  // BlinkTimer is virtual, so the tick reaches the override of a derived class. Ticks come from
  // the event loop, by which time the derived constructor has finished.
  connect(&blink_, &QTimer::timeout, this, [this] { BlinkTimer(); });
  connect(&beep_, &QTimer::timeout, this, [this] { BeepTimer(); });
  blink_.start();
}

void PopupWindow::SetOnTop() {
  // The constructor has set this flag already, so the call leaves the flags as they are. A real
  // change of flags would make Qt hide a window that is already on show, and the new-mail alert is
  // shown before it gets here.
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect avail = screen->geometry();
  // On a 1920 x 1080 primary screen at 0,0 a window of 400 x 100 pixels goes to x = 960 - 200 =
  // 760, y = 540 - 50 = 490.
  move(avail.x() + avail.width() / 2 - width() / 2, avail.y() + avail.height() / 2 - height() / 2);
}

void PopupWindow::BlinkTimer() { image1_->setVisible(!image1_->isVisible()); }

void PopupWindow::BeepTimer() { SoundPlayAlert(); }

void PopupWindow::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  LayoutPopup();
}

// In twips the text starts at 120 + 480 + 120 = 720, so a window 4695 wide leaves 4695 - 720 - 120
// = 3855 for it. The minimum of 10 pixels keeps the label's size positive when the window is made
// very small.
void PopupWindow::LayoutPopup() {
  const int pic = twips(480);
  image1_->setGeometry(twips(120), (height() - pic) / 2, pic, pic);
  const int left = twips(120) + pic + twips(120);
  label_->setGeometry(left, twips(60), std::max(10, width() - left - twips(120)), std::max(10, height() - twips(120)));
}

// ---------------------------------------------------------------- frmAlert

frmAlert::frmAlert() : PopupWindow(4695, 855, true) {
  setObjectName("frmAlert");
  setWindowFlag(Qt::Tool, true);  // not in the task bar
  setWindowTitle("Email Alert");
  image1_->setPixmap(widgets::IconByName("mail").pixmap(twips(420), twips(420)));
  label_->setText("An important email message has been received!");
  label_->setAttribute(Qt::WA_TranslucentBackground);
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, widgets::ColorFromRgb(gAlertBackColor));
  p.setColor(QPalette::WindowText, Qt::black);
  setPalette(p);
  // Set to 1, not counted up. The close runs the destructor through WA_DeleteOnClose, and that
  // puts 0 back.
  gNumAlerts = 1;
  beep_.start();
}

frmAlert::~frmAlert() { gNumAlerts = 0; }

// ---------------------------------------------------------------- frmUnavailable

frmUnavailable::frmUnavailable() : PopupWindow(5430, 915, true) {
  setObjectName("frmUnavailable");
  image1_->setPixmap(widgets::IconByName("error").pixmap(twips(420), twips(420)));
  image2_ = Picture(this, "Image2", "verified");
  image1_->hide();
  image2_->hide();
}

void frmUnavailable::Init(int16_t online) {
  online_ = online;
  // The picture shows from the start: steady when online, blinking from on when offline.
  image2_->setVisible(online == 1);
  image1_->setVisible(online != 1);
  SetOnTop();
  show();
  // The timer's first tick comes a full minute after its start, so the first sound is made here.
  BeepTimer();
  beep_.start();
}

void frmUnavailable::BlinkTimer() {
  if (online_ == 1) {
    image1_->hide();
    image2_->show();
  } else {
    image2_->hide();
    image1_->setVisible(!image1_->isVisible());
  }
}

// Both pictures share one place, so swapping them moves nothing. Qt delivers the resize event of a
// hidden window when it is shown, so image2_ exists by the first call.
void frmUnavailable::LayoutPopup() {
  PopupWindow::LayoutPopup();
  image2_->setGeometry(image1_->geometry());
}

// ---------------------------------------------------------------- frmBroadcast

frmBroadcast::frmBroadcast() : PopupWindow(5790, 1065, false) {
  setObjectName("frmBroadcast");
  label_->setObjectName("lblMessage");
  image1_->setPixmap(widgets::IconByName("caution").pixmap(twips(420), twips(420)));
  beep_.start();
}

void frmBroadcast::Init() {
  SetOnTop();
  show();
}

}  // namespace vt::ui
