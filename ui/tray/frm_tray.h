// The client's notification-area icon (the hidden tray form): every half second it
// animates or blinks the icon and rewrites its tip for new mail, a polling problem or
// waiting instant messages; the main window's icon follows it. A left click shows the
// main window (the first time also the tips, the welcome window and the mailbox wizard),
// a right click opens Restore, Help... and Exit. Where the desktop has no tray, the
// caller shows the main window instead (AddTrayIcon answers false).
#pragma once
#include <QObject>
#include <QTimer>
#include <functional>
#include <string>

#include "platform/controls/controls.h"

class QAction;
class QMenu;
class QWidget;

namespace vt::widgets {
class TrayIcon;
}

namespace vt::ui {

class frmTray : public QObject {
  Q_OBJECT

 public:
  // mainWindow: the window shown by RestoreMain and whose icon follows the tray's (may be
  // null in tests).
  explicit frmTray(QWidget* mainWindow = nullptr, QObject* parent = nullptr);
  ~frmTray() override;

  // What the icon signals: 0 nothing; > 0 new mail; -1 a problem when polling for mail;
  // -2 instant messages waiting. Written by the folder counts every 5 seconds.
  int16_t TrayAlert = 0;
  // Phase of the animation or blink, 0, 1 or 2.
  int16_t TrayAlertShowing = 0;
  // Unread mails for the tip; written by the folder counts.
  int32_t TrayUnreads = 0;

  // Ten images: 1 to 5 for one system family, 6 to 10 (the same roles) for the others.
  // Roles: 1 resting, 2 and 4 new-mail frames, 3 polling problem, 5 waiting messages.
  controls::ImageList ImageList1;

  // Load: the three public fields become 0.
  void FormLoad();
  // Puts the icon in the notification area with the resting image and the product name as
  // its tip; false where the desktop has no tray.
  bool AddTrayIcon();
  // Takes the icon out of the notification area (the client's exit).
  void Terminate();
  // The image index for a role: i on a system whose name holds "XP", else i + 5.
  int32_t TrayIconIndex(int32_t i) const;
  // The 500 ms tick (also while the ready flag is 0).
  void tmrIconTimer();
  // The icon's clicks: the left one shows the main window whatever the ready flag; the
  // right one opens the menu only while the ready flag is 1. Returns whether it opened.
  void LeftClick();
  bool RightClick(const QPoint& globalPos);
  // Shows the main window in front; the first time also the welcome window and the wizard
  // (first start), then the tips.
  void RestoreMain();
  void FirstRunStart();
  void ShowHelp();

  // The image (1-based index of ImageList1) on show, its icon key, and the tip.
  int32_t CurrentImage() const { return image_; }
  std::string CurrentIconKey() const { return ImageList1.Resource(ImageList1.KeyAt(image_)); }
  const std::string& Tip() const { return tip_; }

  QMenu* mnuSysTray() const { return menu_; }
  QAction* mnuRestore() const { return mnuRestore_; }
  QAction* mnuHelp() const { return mnuHelp_; }
  QAction* mnuExit() const { return mnuExit_; }
  QTimer& tmrIcon() { return tmrIcon_; }
  widgets::TrayIcon* icon() const { return icon_; }

  // What the tray reaches of the rest of the client (each may be left empty).
  std::function<void()> ShowMainWindow;     // show the main window, not modal, in front
  std::function<void()> ColumnsReset;       // the message list's column widths
  std::function<void()> DoTips;             // the tips window
  std::function<void()> ShowStartup;        // the welcome window, modal
  std::function<void()> AccountWizardEdit;  // the mailbox set-up wizard
  std::function<void()> ExitClient;         // the client's exit path
  // The system's name (tests set it); by default the operating system's name.
  std::function<std::string()> SystemName;

 private:
  void TakeImage(int32_t role);
  void Send();
  QWidget* main_;
  widgets::TrayIcon* icon_;
  QMenu* menu_;
  QAction* mnuRestore_;
  QAction* mnuHelp_;
  QAction* mnuExit_;
  QTimer tmrIcon_;
  int32_t image_ = 0;
  std::string tip_;
  bool tipsShown_ = false;
  bool firstRunOpen_ = false;  // the welcome window or the wizard of the first start is open
};

}  // namespace vt::ui
