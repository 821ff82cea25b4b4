// The mail client. It lives in the tray: the main window starts hidden and shows from the
// tray icon (at once where the desktop has no tray).
#include <QApplication>
#include <QSystemTrayIcon>

#include "core/document.h"
#include "core/startup.h"
#include "core/version.h"
#include "platform/widgets/qt_dialogs.h"
#include "records/main_window.h"
#include "ui/frame/frm_main.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(vt::kProductName);
  QApplication::setQuitOnLastWindowClosed(false);
  vt::widgets::QtDialogs qtDialogs;
  vt::widgets::QtShell qtShell;
  if (!vt::InstallDialogLogFromEnv()) vt::SetDialogs(&qtDialogs);
  vt::SetShell(&qtShell);
  vt::ui::InstallExitSignals();

  vt::InstanceLock lock;
  if (vt::StartupBegin(lock) != vt::StartResult::Run) return 0;

  vt::ui::frmMain window;
  vt::SetMainWindow(&window);
  vt::ui::SetExitHandler([&window] { window.Exit(); });
  // The end of the desktop session ends the client in the same order as File > Exit.
  QObject::connect(&app, &QGuiApplication::commitDataRequest, &window, [&window] { window.Exit(); });
  QObject::connect(&app, &QCoreApplication::aboutToQuit, &window, [&window] { window.Exit(); });

  vt::InitDocument();
  window.RestoreWindow();
  vt::StartupFinish();
  if (!QSystemTrayIcon::isSystemTrayAvailable()) window.RestoreMain();

  int rc = QApplication::exec();
  window.Exit();
  vt::ui::SetExitHandler(nullptr);
  vt::SetMainWindow(nullptr);
  vt::SetDialogs(nullptr);
  vt::SetShell(nullptr);
  return rc;
}
