// The main window: created hidden at start, shown from the tray icon, hidden again by its
// close box; Exit (File menu, tray menu, signals, end of the session) ends the client in
// order. The panes' models live in vt::MainWindow; this class shows them.
#pragma once
#include <QMainWindow>
#include <QTimer>
#include <functional>

#include "records/main_window.h"

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace vt::ui {

class frmMain : public QMainWindow, public vt::MainWindow {
  Q_OBJECT

 public:
  frmMain();
  ~frmMain() override;

  // The load step: hidden menu entries, start values of the window, the tray icon.
  void FormLoad();
  // Applies the remembered placement (gMainWindowState, Left, Top, Width, Height) to the
  // window without showing it.
  void RestoreWindow();
  // Takes the window's placement into the globals (twips) for the next start.
  void RememberWindow();
  // The tray icon's left click and its "Restore" item: shows the window in front.
  void RestoreMain();
  // Adds the tray icon (nothing visible changes when it is there already). False where
  // the desktop has no tray.
  bool AddTrayIcon();
  // The orderly exit: gReady 0, placement remembered, transfer program told to stop,
  // every store saved, tray icon removed, Temp emptied; then the event loop ends. Runs once.
  void Exit();
  bool Exiting() const { return exiting_; }

  // Timer callbacks (public so that tests call them directly).
  void tmrSaveTimer();

  QSystemTrayIcon* trayIcon() const { return tray_; }
  QMenu* trayMenu() const { return trayMenu_; }
  QAction* mnuFileExit() const { return mnuFileExit_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildMenus();
  void BuildTray();
  QSystemTrayIcon* tray_ = nullptr;
  QMenu* trayMenu_ = nullptr;
  QAction* mnuRestore_ = nullptr;
  QAction* mnuHelp_ = nullptr;
  QAction* mnuExit_ = nullptr;
  QAction* mnuFileExit_ = nullptr;
  QTimer tmrSave_;
  bool exiting_ = false;
};

// Runs the handler on the event loop when SIGTERM, SIGINT or SIGHUP arrives (self-pipe);
// before a handler is set, such a signal ends the event loop.
void InstallExitSignals();
void SetExitHandler(std::function<void()> handler);

}  // namespace vt::ui
