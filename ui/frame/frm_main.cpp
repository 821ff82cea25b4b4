#include "ui/frame/frm_main.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <cmath>

#include "core/base/dates.h"
#include "core/base/files.h"
#include "core/base/globals.h"
#include "core/document.h"
#include "core/prefs.h"
#include "core/startup.h"
#include "core/version.h"
#include "platform/shell/dialogs.h"

namespace vt::ui {

namespace {

double Dpi(const QWidget* w) {
  const QScreen* s = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
  double dpi = s ? s->logicalDotsPerInch() : 96.0;
  return dpi > 0 ? dpi : 96.0;
}
int ToPixels(int32_t twips, double dpi) { return static_cast<int>(std::lround(twips * dpi / 1440.0)); }
int32_t ToTwips(int pixels, double dpi) { return static_cast<int32_t>(std::lround(pixels * 1440.0 / dpi)); }

QIcon TrayImage() {
  QPixmap pm(32, 32);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(0, 0, 128));
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(2, 6, 28, 20, 3, 3);
  p.setPen(QPen(Qt::white, 2));
  p.drawLine(4, 8, 16, 18);
  p.drawLine(16, 18, 28, 8);
  return QIcon(pm);
}

}  // namespace

frmMain::frmMain() {
  setWindowTitle(kProductName);
  setWindowIcon(TrayImage());
  BuildMenus();
  tmrSave_.setInterval(60000);
  connect(&tmrSave_, &QTimer::timeout, this, [this] { tmrSaveTimer(); });
  FormLoad();
}

frmMain::~frmMain() = default;

void frmMain::BuildMenus() {
  QMenu* file = menuBar()->addMenu("&File");
  mnuFileExit_ = file->addAction("E&xit");
  connect(mnuFileExit_, &QAction::triggered, this, [this] { Exit(); });
}

void frmMain::BuildTray() {
  trayMenu_ = new QMenu(this);
  mnuRestore_ = trayMenu_->addAction("Restore");
  mnuHelp_ = trayMenu_->addAction("Help...");
  trayMenu_->addSeparator();
  mnuExit_ = trayMenu_->addAction("Exit");
  trayMenu_->setDefaultAction(mnuRestore_);
  connect(mnuRestore_, &QAction::triggered, this, [this] { RestoreMain(); });
  connect(mnuHelp_, &QAction::triggered, this, [] { modTools::ShowHelpTopic(""); });
  connect(mnuExit_, &QAction::triggered, this, [this] { Exit(); });
  // The menu offers its items only while the client is ready (no long command running).
  connect(trayMenu_, &QMenu::aboutToShow, this, [this] {
    for (QAction* a : trayMenu_->actions()) a->setEnabled(gReady == 1);
  });
  tray_ = new QSystemTrayIcon(windowIcon(), this);
  tray_->setToolTip(kProductName);
  tray_->setContextMenu(trayMenu_);
  connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
    if (why == QSystemTrayIcon::Trigger) RestoreMain();
  });
}

void frmMain::FormLoad() {
  gNumAlerts = 0;
  gColorNavy = 65536 * 128;
  gColorDarkRed = 156;
  gBorders = 100;
  gLocalZone = FindLocalZone();
  BuildTray();
  AddTrayIcon();
  tmrSave_.start();
}

bool frmMain::AddTrayIcon() {
  if (!tray_ || !QSystemTrayIcon::isSystemTrayAvailable()) return false;
  tray_->show();
  return true;
}

void frmMain::RestoreWindow() {
  const double dpi = Dpi(this);
  if (gMainWindowState != 0 && gMainWindowState != 2) gMainWindowState = 2;
  if (gMainWindowState == 2) {
    setWindowState(Qt::WindowMaximized);
    return;
  }
  const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!s) {
    setWindowState(Qt::WindowMaximized);
    return;
  }
  const int32_t screenW = ToTwips(s->availableGeometry().width(), dpi);
  const int32_t screenH = ToTwips(s->availableGeometry().height(), dpi);
  int32_t w = std::max<int32_t>(gMainWindowWidth, 11750);
  int32_t h = std::max<int32_t>(gMainWindowHeight, 8000);
  int32_t left = gMainWindowLeft == 0 ? (screenW - w) / 2 : gMainWindowLeft;
  int32_t top = gMainWindowTop == 0 ? (screenH - h) / 2 : gMainWindowTop;
  left = std::clamp<int32_t>(left, 0, std::max<int32_t>(0, screenW - 1500));
  top = std::clamp<int32_t>(top, 0, std::max<int32_t>(0, screenH - 1500));
  gMainWindowLeft = left;
  gMainWindowTop = top;
  gMainWindowWidth = w;
  gMainWindowHeight = h;
  setWindowState(Qt::WindowNoState);
  setGeometry(ToPixels(left, dpi), ToPixels(top, dpi), ToPixels(w, dpi), ToPixels(h, dpi));
}

void frmMain::RememberWindow() {
  const double dpi = Dpi(this);
  gMainWindowState = isMinimized() ? 1 : (windowState() & Qt::WindowMaximized) ? 2 : 0;
  QRect g = geometry();
  gMainWindowLeft = ToTwips(g.left(), dpi);
  gMainWindowTop = ToTwips(g.top(), dpi);
  gMainWindowWidth = ToTwips(g.width(), dpi);
  gMainWindowHeight = ToTwips(g.height(), dpi);
}

void frmMain::RestoreMain() {
  if (exiting_) return;
  if (windowState() & Qt::WindowMaximized)
    showMaximized();
  else
    showNormal();
  raise();
  activateWindow();
  gMainVisible = 1;
}

void frmMain::closeEvent(QCloseEvent* event) {
  if (exiting_) {
    event->accept();
    return;
  }
  // The close box only hides the window to the tray; the client goes on running. Where
  // the desktop has no tray, the window is minimised instead, so it stays reachable.
  event->ignore();
  if (AddTrayIcon()) {
    hide();
  } else {
    showMinimized();
  }
  gMainVisible = 0;
}

void frmMain::tmrSaveTimer() { SaveTimerTick(); }

void frmMain::Exit() {
  if (exiting_) return;
  exiting_ = true;
  gReady = 0;
  tmrSave_.stop();
  RememberWindow();
  Shutdown();
  if (tray_) tray_->hide();
  hide();
  QCoreApplication::quit();
}

// ---------------------------------------------------------------- signals

namespace {
int gSignalPipe[2] = {-1, -1};
std::function<void()>& ExitHandler() {
  static std::function<void()> h;
  return h;
}
void OnSignal(int sig) {
  char c = static_cast<char>(sig);
  if (gSignalPipe[1] >= 0) (void)!::write(gSignalPipe[1], &c, 1);
}
}  // namespace

void SetExitHandler(std::function<void()> handler) { ExitHandler() = std::move(handler); }

void InstallExitSignals() {
  if (gSignalPipe[0] >= 0) return;
  if (::pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
    char buf[16];
    while (::read(gSignalPipe[0], buf, sizeof buf) > 0) {
    }
    if (ExitHandler())
      ExitHandler()();
    else
      QCoreApplication::quit();
  });
  struct sigaction sa{};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaction(s, &sa, nullptr);
}

}  // namespace vt::ui
