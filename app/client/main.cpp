// The mail client. It lives in the tray: the main window starts hidden and shows from the
// tray icon (at once where the desktop has no tray).
#include <unistd.h>
#include <QApplication>
#include <QTimer>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/away_threads.h"
#include "base/file_system.h"
#include "base/globals.h"
#include "base/version.h"
#include "core/backup.h"
#include "core/document.h"
#include "core/handover.h"
#include "core/mailboxes.h"
#include "core/startup.h"
#include "models/main_window.h"
#include "pipeline/sounds.h"
#include "platform/sound_qt/qt_sound.h"
#include "platform/widgets/qt_dialogs.h"
#include "platform/widgets/screenshot.h"
#include "platform/widgets/stall_log.h"
#include "platform/widgets/tray.h"
#include "ui/client/wire_client.h"
#include "ui/dialogs/veltrane_dialogs.h"
#include "ui/frame/frm_main.h"
#include "ui/tray/frm_tray.h"

int main(int argc, char** argv) {
  vt::ui::TuneHeapForLargeLists();
  QApplication app(argc, argv);
  // The user's regional settings, as the environment gives them (the application object takes
  // them too): the alphabetical order of the lists and the forms of the date and time texts.
  std::setlocale(LC_COLLATE, "");
  std::setlocale(LC_TIME, "");
  QApplication::setApplicationName(vt::kProductName);
  QApplication::setQuitOnLastWindowClosed(false);
  vt::ui::VeltraneDialogs qtDialogs;
  vt::widgets::QtShell qtShell;
  if (!vt::InstallDialogLogFromEnv(&qtDialogs)) vt::SetDialogs(&qtDialogs);
  vt::SetShell(&qtShell);
  vt::ui::InstallExitSignals();

  // The desktop starts the client with a mailto link or the absolute path of a message file
  // as its only argument. A client already running on the data folder takes it (or, for a
  // start without one, shows its window) through the hand-over queue and this start ends;
  // otherwise the client starts and reads the queue itself. An argument that cannot be
  // handed over ends the start with its reason.
  const vt::HandOver handOver = vt::HandOverFromArguments(std::vector<std::string>(argv + 1, argv + argc));
  if (!handOver.error.empty()) {
    std::fprintf(stderr, "%s: %s\n", vt::kProductName, handOver.error.c_str());
    return 2;
  }
  vt::InstanceLock lock;
  const vt::StartResult started = vt::StartupBegin(lock);
  if (started == vt::StartResult::OtherInstance) {
    std::string why;
    if (vt::QueueHandOver(handOver, &why)) return 0;
    std::fprintf(stderr, "%s: cannot hand over to the client running on %s: %s\n", vt::kProductName, gDataPath.c_str(),
                 why.c_str());
    return 1;
  }
  if (started != vt::StartResult::Run) return 0;

  vt::ui::frmMain window;
  vt::SetMainWindow(&window);
  vt::QtSound sounds;
  vt::SetSound(&sounds);
  vt::SoundOpenMail();
  vt::SoundOpenMessage();
  vt::SoundOpenAlert();
  vt::SoundOpenSignon();
  vt::SoundOpenSignoff();
  // Every window's opener and command, the definitions update and presence.
  vt::ui::WiredClient wired(window);
  wired.StartTimers();
  // The end of the desktop session ends the client in the same order as File > Exit, from
  // behind any box too.
  QObject::connect(&app, &QGuiApplication::commitDataRequest, &window, [] { vt::ui::RequestExit(); });
  QObject::connect(&app, &QCoreApplication::aboutToQuit, &window, [&window] { window.Exit(); });

  vt::InitDocument(window);
  // From here on a stop signal saves what was read; before, it ends the client at once.
  vt::ui::SetExitHandler([&window] { window.Exit(); });
  window.DoResize();
  window.DoRedraw();
  window.RestoreWindow();
  vt::StartupFinish();
  // A display that goes away before the desktop could ask the client to end (its X server
  // ended or died) ends the process through exit(), past the event loop and with its windows
  // unusable: the transfer program is still stopped then, and the stores saved when the
  // periodic save would save them (no command under way, no window holding a record).
  static vt::MainWindow* endingWindow = &window;
  std::atexit([] {
    if (!endingWindow || vt::ShutdownDone()) return;
    vt::StopServer();
    if (gReady == 1 && gNumWindows == 0) vt::SaveDocument(*endingWindow);
  });
  // A restore cut short was finished or undone before the load, store files the load found
  // damaged were copied aside, what stood in place of our folders was moved aside, and
  // saved passwords that cannot be read here: the user is told, once.
  QTimer::singleShot(0, &window, [] {
    vt::ReportRecoveredRestore();
    vt::ReportDamagedFiles();
    vt::ReportMovedFolders();
    vt::ReportUnreadPasswords();
  });
  // Where the desktop has no tray, the main window is shown at once (as a click on the
  // icon would show it).
  // It runs from the event loop, so that the first start's modal windows run inside it
  // and an exit request while they are open ends the client.
  if (!vt::widgets::TrayIcon::Available())
    QTimer::singleShot(0, &window, [&window] { window.systemForm()->RestoreMain(); });

  // What the desktop handed to this start is read by the hand-over tick like any other.
  std::string why;
  if (handOver.kind != vt::HandOverKind::ShowWindow && !vt::QueueHandOver(handOver, &why))
    std::fprintf(stderr, "%s: %s\n", vt::kProductName, why.c_str());
  // scripts/screenshot.sh: a picture of the window for a person to look at, then the
  // orderly exit (from behind any box).
  if (vt::widgets::ScreenshotOnRequest(3000, false)) QTimer::singleShot(4000, [] { vt::ui::RequestExit(); });
  // For the benchmarks and tests: VELTRANE_STALL_LOG names a file that gets a line
  // "<end> <gap> <cpu>" (ms of the monotonic clock, and of the thread's processor time in the
  // gap) for every time the window's thread served no event for more than 100 ms.
  const std::unique_ptr<vt::widgets::StallLog> stalls = vt::widgets::StallLogFromEnvironment();
  int rc = QApplication::exec();
  wired.StopTimers();
  window.Exit();
  endingWindow = nullptr;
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
  // The threads left to end on their own (files being flushed or deleted, a page or a
  // picture whose view is gone, work whose window was stopped) end while the application
  // object and the libraries they use still stand. All is saved by now: one that does not
  // end in time does not hold the process, which ends here, before the static objects it
  // may still use are destroyed.
  if (!vt::WaitForAwayThreads(vt::kAwayThreadsAtEnd)) {
    std::fflush(nullptr);
    ::_exit(rc);
  }
  return rc;
}
