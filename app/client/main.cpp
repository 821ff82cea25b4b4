// The mail client. It lives in the tray: the main window starts hidden and shows from the
// tray icon (at once where the desktop has no tray).
#include <QApplication>
#include <QTimer>

#include "core/document.h"
#include "core/startup.h"
#include "core/prefs.h"
#include "core/version.h"
#include "pipeline/handoff.h"
#include "pipeline/intake.h"
#include "pipeline/receipts.h"
#include "pipeline/screening.h"
#include "pipeline/sounds.h"
#include "pipeline/status.h"
#include "platform/sound_qt/qt_sound.h"
#include "platform/widgets/qt_dialogs.h"
#include "platform/widgets/tray.h"
#include "records/main_window.h"
#include "ui/frame/frm_main.h"
#include "ui/security/security_update.h"
#include "ui/tray/frm_tray.h"

int main(int argc, char** argv) {
  vt::ui::TuneHeapForLargeLists();
  QApplication app(argc, argv);
  QApplication::setApplicationName(vt::kProductName);
  QApplication::setQuitOnLastWindowClosed(false);
  vt::widgets::QtDialogs qtDialogs;
  vt::widgets::QtShell qtShell;
  if (!vt::InstallDialogLogFromEnv(&qtDialogs)) vt::SetDialogs(&qtDialogs);
  vt::SetShell(&qtShell);
  vt::ui::InstallExitSignals();

  vt::InstanceLock lock;
  if (vt::StartupBegin(lock) != vt::StartResult::Run) return 0;

  vt::ui::frmMain window;
  vt::SetMainWindow(&window);
  vt::QtSound sounds;
  vt::SetSound(&sounds);
  vt::SetSpamKeywordsLoader(&vt::SpamKeywordsLoad);
  vt::SoundOpenMail();
  vt::SoundOpenMessage();
  vt::SoundOpenAlert();
  vt::SoundOpenSignon();
  vt::SoundOpenSignoff();
  // The intake of received mail (every second) and the receipt matching (every 5 seconds).
  QTimer tmrDistributeMail, tmrReceipts;
  QObject::connect(&tmrDistributeMail, &QTimer::timeout, [] { vt::tmrDistributeMail_Timer(); });
  QObject::connect(&tmrReceipts, &QTimer::timeout, [] { vt::ReceiptsMatch(); });
  tmrDistributeMail.start(1000);
  tmrReceipts.start(5000);
  // The hand-off of queued letters (every 2 seconds), the mailboxes' status images (every
  // 5 seconds); the status bar's timer (every half second) is the window's own.
  QTimer tmrSend, tmrAccounts;
  QObject::connect(&tmrSend, &QTimer::timeout, [] { vt::tmrSendTimer(); });
  QObject::connect(&tmrAccounts, &QTimer::timeout, [] { vt::tmrAccountsTimer(); });
  tmrSend.start(2000);
  tmrAccounts.start(5000);
  // The security definitions update: the first check about 10 seconds after start, then
  // one every 720 minutes; "Security Update..." (Ctrl+U) in the "Security" menu.
  vt::ui::SecurityUpdate securityUpdate(&window);
  // The end of the desktop session ends the client in the same order as File > Exit, from
  // behind any box too.
  QObject::connect(&app, &QGuiApplication::commitDataRequest, &window, [] { vt::ui::RequestExit(); });
  QObject::connect(&app, &QCoreApplication::aboutToQuit, &window, [&window] { window.Exit(); });

  vt::InitDocument();
  // From here on a stop signal saves what was read; before, it ends the client at once.
  vt::ui::SetExitHandler([&window] { window.Exit(); });
  window.DoResize();
  window.DoRedraw();
  window.RestoreWindow();
  vt::StartupFinish();
  // Where the desktop has no tray, the main window is shown at once (as a click on the
  // icon would show it).
  if (!vt::widgets::TrayIcon::Available()) window.systemForm()->RestoreMain();

  int rc = QApplication::exec();
  tmrDistributeMail.stop();
  tmrReceipts.stop();
  tmrSend.stop();
  tmrAccounts.stop();
  window.Exit();
  vt::SoundCloseMail();
  vt::SoundCloseMessage();
  vt::SoundCloseAlert();
  vt::SoundCloseSignon();
  vt::SoundCloseSignoff();
  vt::ui::SetExitHandler(nullptr);
  vt::SetMainWindow(nullptr);
  vt::SetDialogs(nullptr);
  vt::SetShell(nullptr);
  vt::SetSound(nullptr);
  return rc;
}
