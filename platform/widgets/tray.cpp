/*
 * Keeps the icon key, tip and menu on its own and creates the system tray icon only at the first
 * successful Show. Setters may therefore be called before that: they store the value, Show applies
 * it, and later calls go straight to the live icon. Activations are passed on as click signals.
 */
#include "platform/widgets/tray.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QSystemTrayIcon>

#include "platform/widgets/icons.h"

namespace vt::widgets {

TrayIcon::TrayIcon(QObject* parent) : QObject(parent) {}

TrayIcon::~TrayIcon() {
  if (tray_) tray_->hide();
}

bool TrayIcon::Available() {
  if (!qGuiApp) return false;
  QString platform = QGuiApplication::platformName();
  // These platforms draw to no desktop, so they are ruled out before the tray is asked for.
  if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) return false;
  return QSystemTrayIcon::isSystemTrayAvailable();
}

bool TrayIcon::Show() {
  if (!Available()) return false;
  // Built and connected once; a later Show after Hide reuses the object, so clicks are not
  // reported twice.
  if (!tray_) {
    tray_ = new QSystemTrayIcon(this);
    if (!icon_.empty()) tray_->setIcon(IconByName(icon_));
    tray_->setToolTip(QString::fromStdString(tip_));  // own tip: the counts of new mail
    if (menu_) tray_->setContextMenu(menu_);
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
      switch (r) {
        case QSystemTrayIcon::Trigger: Q_EMIT LeftClick(); break;
        case QSystemTrayIcon::DoubleClick: Q_EMIT DoubleClick(); break;
        // The activation carries no position, so the pointer's place at this moment is sent.
        case QSystemTrayIcon::Context: Q_EMIT RightClick(QCursor::pos()); break;
        default: break;
      }
    });
  }
  tray_->show();
  return tray_->isVisible();
}

void TrayIcon::Hide() {
  if (tray_) tray_->hide();
}

bool TrayIcon::Visible() const { return tray_ && tray_->isVisible(); }

void TrayIcon::SetIcon(const std::string& key) {
  if (key == icon_) return;
  icon_ = key;
  if (tray_) tray_->setIcon(IconByName(key));
}

void TrayIcon::SetToolTip(const std::string& tip) {
  if (tip == tip_) return;
  tip_ = tip;
  if (tray_) tray_->setToolTip(QString::fromStdString(tip));  // own tip: the counts of new mail
}

void TrayIcon::SetMenu(QMenu* menu) {
  // The menu is not owned. Before the first Show only the pointer is kept, so the menu must still
  // be alive when Show hands it over.
  menu_ = menu;
  if (tray_) tray_->setContextMenu(menu);
}

}  // namespace vt::widgets
