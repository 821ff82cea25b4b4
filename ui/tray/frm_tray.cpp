/*
 * Runs the tray icon: its image, tool tip, menu and the way back to the main window. A half-second
 * timer turns TrayAlert, TrayUnreads and gMessagesPending into a blinking image and a tip, and
 * copies the image to the main window's icon. TrayAlertShowing holds the blink step between ticks,
 * with 0 meaning that the resting image, role 1, is on show. AddTrayIcon starts the timer and
 * Terminate stops it.
 */
#include "ui/tray/frm_tray.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

#include "base/globals.h"
#include "base/system.h"
#include "base/text.h"
#include "base/version.h"
#include "core/help.h"
#include "core/prefs.h"
#include "platform/widgets/icons.h"
#include "platform/widgets/tray.h"
#include "ui/tray/tray_tip.h"

namespace vt::ui {

frmTray::frmTray(QWidget* mainWindow, QObject* parent)
    : QObject(parent), main_(mainWindow), icon_(new widgets::TrayIcon(this)), menu_(new QMenu(mainWindow)) {
  // The order matters: the five "xp-" images come first, so the same role in the "other-" set lies
  // five places later, as TrayIconIndex expects.
  for (int set = 0; set < 2; ++set)
    for (int role = 1; role <= 5; ++role)
      ImageList1.Add((set == 0 ? "xp-" : "other-") + std::to_string(role), "tray-" + std::to_string(role));
  menu_->setTitle("SysTray");
  mnuRestore_ = menu_->addAction("Restore");
  mnuHelp_ = menu_->addAction("Help...");
  menu_->addSeparator();
  mnuExit_ = menu_->addAction("Exit");
  menu_->setDefaultAction(mnuRestore_);
  connect(mnuRestore_, &QAction::triggered, this, [this] { RestoreMain(); });
  connect(mnuHelp_, &QAction::triggered, this, [this] { ShowHelp(); });
  connect(mnuExit_, &QAction::triggered, this, [this] {
    if (ExitClient) ExitClient();
  });
  connect(icon_, &widgets::TrayIcon::LeftClick, this, [this] { LeftClick(); });
  connect(icon_, &widgets::TrayIcon::RightClick, this, [this](const QPoint& p) { RightClick(p); });
  tmrIcon_.setInterval(500);
  connect(&tmrIcon_, &QTimer::timeout, this, [this] { tmrIconTimer(); });
  FormLoad();
}

frmTray::~frmTray() {
  Terminate();
  // The menu belongs to the main window's widget tree when there is one.
  if (!main_) delete menu_;
}

void frmTray::FormLoad() {
  TrayAlert = 0;
  TrayAlertShowing = 0;
  TrayUnreads = 0;
}

// Role 3 gives 3 when the system name contains "XP" and 8 otherwise. A name that could not be read
// counts as empty and so takes the second set.
int32_t frmTray::TrayIconIndex(int32_t i) const {
  std::string name;
  if (SystemName) {
    name = SystemName();
  } else {
    // The system's name is read once: the icon blinks every half second while mail waits.
    static const std::string system = [] {
      std::string n;
      return modTools::GetWindowsName(n) == -1 ? n : std::string();
    }();
    name = system;
  }
  return ContainsNoCase(name, "XP") ? i : i + 5;
}

void frmTray::TakeImage(int32_t role) {
  image_ = TrayIconIndex(role);
  const std::string key = CurrentIconKey();
  icon_->SetIcon(key);
}

void frmTray::Send() { icon_->SetToolTip(tip_); }

// Image and tip are set before Show, so the icon does not appear without them.
bool frmTray::AddTrayIcon() {
  TakeImage(1);
  tip_ = kProductName;
  icon_->SetToolTip(tip_);
  if (main_) main_->setWindowIcon(widgets::IconByName(CurrentIconKey()));
  tmrIcon_.start();
  return icon_->Show();
}

void frmTray::Terminate() {
  tmrIcon_.stop();
  icon_->Hide();
}

void frmTray::tmrIconTimer() {
  // Waiting messages override any other alert on each tick. Nothing in this method takes -2 back
  // when the count reaches 0.
  if (gMessagesPending > 0) TrayAlert = -2;
  if (TrayAlert > 0) {
    // A positive alert cycles through roles 4, 2 and 1, one per tick, so a full round takes 1.5
    // seconds.
    switch (TrayAlertShowing) {
      case 0:
        TakeImage(4);
        Send();
        TrayAlertShowing = 1;
        break;
      case 1:
        TakeImage(2);
        Send();
        TrayAlertShowing = 2;
        break;
      default:
        TakeImage(1);
        Send();
        TrayAlertShowing = 0;
        break;
    }
  }
  if (TrayAlert == -1 || TrayAlert == -2) {
    // Negative alerts alternate between role 1 and role 3 (-1) or 5 (-2). Coming from step 2 of
    // the positive cycle, the first tick shows role 1 and the next the alert image.
    if (TrayAlertShowing != 0) {
      TakeImage(1);
      TrayAlertShowing = 0;
    } else {
      TakeImage(TrayAlert == -1 ? 3 : 5);
      TrayAlertShowing = 1;
    }
  }
  tip_ = TrayTipText(TrayAlert, TrayUnreads, gMessagesPending);
  Send();
  // An alert that ended in mid-blink would otherwise leave its image standing.
  if (TrayAlert == 0 && TrayAlertShowing != 0) {
    TakeImage(1);
    Send();
    TrayAlertShowing = 0;
  }
  if (main_ && image_ > 0) {
    const std::string key = CurrentIconKey();
    // The last key is kept as a property on the window, so its icon is set only when the image
    // really changes, not twice a second.
    if (main_->property("vtTrayIcon").toString().toStdString() != key) {
      main_->setWindowIcon(widgets::IconByName(key));
      main_->setProperty("vtTrayIcon", QString::fromStdString(key));
    }
  }
}

void frmTray::LeftClick() { RestoreMain(); }

bool frmTray::RightClick(const QPoint& globalPos) {
  if (gReady != 1) return false;
  // Opens the menu with Restore under the pointer and returns at once, without waiting for a
  // choice.
  menu_->popup(globalPos, mnuRestore_);
  return true;
}

void frmTray::RestoreMain() {
  if (ShowMainWindow) {
    ShowMainWindow();
  } else if (main_) {
    main_->show();
    main_->raise();
    main_->activateWindow();
  }
  if (ColumnsReset) ColumnsReset();
  if (main_) main_->update();
  gMainVisible = 1;
  FirstRunStart();
  // The tips open after the welcome window and the wizard, so that they never lie hidden
  // behind those modal windows; a click while those are open leaves them for later.
  if (!firstRunOpen_ && !tipsShown_ && gTipsAtStartup == 1) {
    // Set before the call, so a click while the tips are open does not open them again; they are
    // offered once per tray object.
    tipsShown_ = true;
    if (DoTips) DoTips();
  }
}

void frmTray::FirstRunStart() {
  if (gFirstStart == 1) {
    // Cleared first, so that a click while the welcome window is open starts nothing twice.
    gFirstStart = 0;
    firstRunOpen_ = true;
    if (ShowStartup) ShowStartup();
    if (AccountWizardEdit) AccountWizardEdit();
    firstRunOpen_ = false;
  }
  // Also brings any value other than 1 down to 0.
  gFirstStart = 0;
}

void frmTray::ShowHelp() { modTools::ShowHelpTopic(""); }

}  // namespace vt::ui
