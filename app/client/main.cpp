// The mail client. It lives in the tray: the main window starts hidden and shows from the
// tray icon (at once where the desktop has no tray).
#include <QApplication>
#include <QFileSystemWatcher>
#include <QTimer>

#include "base/version.h"
#include "core/backup.h"
#include "core/document.h"
#include "core/prefs.h"
#include "core/startup.h"
#include "pipeline/handoff.h"
#include "pipeline/intake.h"
#include "pipeline/receipts.h"
#include "pipeline/screening.h"
#include "pipeline/sounds.h"
#include "pipeline/status.h"
#include "platform/sound_qt/qt_sound.h"
#include "platform/widgets/qt_dialogs.h"
#include "platform/widgets/screenshot.h"
#include "platform/widgets/tray.h"
#include "records/main_window.h"
#include "ui/composer/frm_letter.h"
#include "ui/composer/frm_styles.h"
#include "ui/composer/responses.h"
#include "ui/dialogs/frm_address_book.h"
#include "ui/dialogs/frm_mailbox.h"
#include "ui/dialogs/mailbox_commands.h"
#include "ui/dialogs/tool_windows.h"
#include "ui/dialogs/veltrane_dialogs.h"
#include "ui/frame/frm_main.h"
#include "ui/presence/presence_windows.h"
#include "ui/preview/attachment_list.h"
#include "ui/preview/preview_pane.h"
#include "ui/security/security_commands.h"
#include "ui/security/security_update.h"
#include "ui/tray/frm_tray.h"
#include "ui/viewer/frm_mail.h"
#include "ui/viewer/open_eml.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/globals.h"
#include "base/text.h"
#include "core/folder_commands.h"
#include "core/handover.h"
#include "ui/dialogs/frm_folder_commands.h"

int main(int argc, char** argv) {
  vt::ui::TuneHeapForLargeLists();
  QApplication app(argc, argv);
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
  // The mailbox commands: the first start's welcome window and wizard, the tree menu's
  // "New Mailbox...", "Mailbox Wizard...", "Properties..." and the mailbox switches.
  vt::ui::InstallMailboxCommands(window.systemForm(), window.folderPane(), &window);
  vt::ui::mailboxCommandHooks().DoRedraw = [&window] { window.DoRedraw(); };
  // The address book (recipient picker) of the mailbox dialog and the letter window.
  vt::ui::SetAddressBookOpener(&vt::ui::RunAddressBook);
  // The folder commands: new folder, properties, delete, Mark All as Read, Delete Receipts,
  // Empty Trash, the tree's Delete key and drag and drop onto the tree.
  vt::ui::InstallFolderCommands(window.folderPane(), &window);
  vt::folderCommandHooks().DoRedraw = [&window] { window.DoRedraw(); };
  vt::folderCommandHooks().InboxRedraw = [&window] { window.InboxRedraw(); };
  vt::folderCommandHooks().InboxSetFocus = [&window] { window.InboxSetFocus(); };
  vt::folderCommandHooks().ContactsRedraw = [&window] { window.DoRedraw(); };
  vt::QtSound sounds;
  vt::SetSound(&sounds);
  vt::SetSpamKeywordsLoader(&vt::SpamKeywordsLoad);
  vt::SoundOpenMail();
  vt::SoundOpenMessage();
  vt::SoundOpenAlert();
  vt::SoundOpenSignon();
  vt::SoundOpenSignoff();
  // The intake of received mail (every second) and the receipt matching (every 5 seconds).
  // While a bundle is not done, the intake goes on in slices of at most 50 ms as soon as
  // the window's events are served.
  QTimer tmrDistributeMail, tmrReceipts, tmrIntakeMore;
  vt::gIntakeSliceMs = 50;
  tmrIntakeMore.setSingleShot(true);
  auto intakeMore = [&tmrIntakeMore](bool ran) {
    if (ran && vt::IntakePending()) tmrIntakeMore.start(0);
  };
  QObject::connect(&tmrDistributeMail, &QTimer::timeout, [&intakeMore] {
    vt::tmrDistributeMail_Timer();
    intakeMore(true);
  });
  QObject::connect(&tmrIntakeMore, &QTimer::timeout, [&intakeMore] { intakeMore(vt::IntakeContinue()); });
  QObject::connect(&tmrReceipts, &QTimer::timeout, [] { vt::ReceiptsMatch(); });
  tmrDistributeMail.start(1000);
  tmrReceipts.start(5000);
  // A bundle the transfer program puts into the data folder is taken in at once, not at
  // the next tick: any change of the folder's entries looks for one.
  QFileSystemWatcher dataFolder;
  dataFolder.addPath(QString::fromStdString(gDataPath));
  // While a bundle is partly taken in, its slices go on as they do (the message files
  // written meanwhile change the folder too).
  QObject::connect(&dataFolder, &QFileSystemWatcher::directoryChanged, [&intakeMore] {
    if (vt::IntakePending() || !vt::BundleWaiting()) return;
    vt::tmrDistributeMail_Timer();
    intakeMore(true);
  });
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
  // Certificates, safe attachment types and the security level: the Security menu's
  // "Certificates...", "Safe Attachments...", "Security Options..." and File > Import >
  // "Certificate...".
  vt::ui::SecurityCommands securityCommands(&window);
  // The letter window: New, the list's open command and the other openers; the exit closes
  // every open letter window (saving its letter) before the stores are saved.
  window.openLetterWindow = [](const std::shared_ptr<vt::clsLetter>& letter) {
    return vt::ui::OpenLetterWindow(letter) != nullptr;
  };
  window.unloadLetterWindows = [] { vt::ui::CloseAllLetterWindows(); };
  // The end of the desktop session ends the client in the same order as File > Exit, from
  // behind any box too.
  QObject::connect(&app, &QGuiApplication::commitDataRequest, &window, [] { vt::ui::RequestExit(); });
  QObject::connect(&app, &QCoreApplication::aboutToQuit, &window, [&window] { window.Exit(); });

  // The message window: opened from the message list, for attached messages and for
  // message files handed in.
  window.openMailWindow = [](const std::shared_ptr<vt::clsMail>& mail) {
    return vt::ui::OpenMailWindow(mail, 0) != nullptr;
  };
  vt::ui::frmMail::openEmlFile = [](const std::string& path) { vt::ui::DoOpenEML(path); };
  vt::ui::frmMail::openLetterWindow = [&window](const std::shared_ptr<vt::clsLetter>& letter) {
    return window.openLetterWindow && window.openLetterWindow(letter);
  };
  window.previewPane()->lstFiles()->DoOpenEML = [](const std::string& path) { vt::ui::DoOpenEML(path); };
  // The letter window's recipient buttons choose from the address book.
  vt::ui::composerHooks().pickAddresses = &vt::ui::AddressBookPick;
  vt::ui::composerHooks().openMessageFile = [](const std::string& path) { vt::ui::DoOpenEML(path); };
  window.openStylesWindow = [&window] { vt::ui::OpenStylesWindow(&window); };
  // Replies and forwards: the main window's commands and the message window's responses.
  vt::ui::InstallResponseHooks(window);
  // The tool windows: quarantine, server mailbox (its View opens message windows), help,
  // tips, About and the news window.
  const vt::ui::ToolWindowItems toolItems = vt::ui::InstallToolWindows(&window, window.systemForm(), [&window] {
    return window.FoldersFindAccount();
  });
  window.openServerMailbox = [&window, item = toolItems.mnuToolsMailbox] {
    vt::ui::OpenServerMailbox(&window, item, window.FoldersFindAccount());
  };
  vt::ui::serverMailboxHooks().openMessage = [](const std::shared_ptr<vt::clsMail>& mail, QWidget*) {
    return vt::ui::OpenMailWindow(mail, 1) != nullptr;
  };
  // Presence and instant messages: status checks of contacts, messages, alerts and chat,
  // their windows and popups, and the new-mail alert window.
  vt::ui::PresenceWindows presenceWindows(window);
  // Mailto links and message files handed over (every 500 ms, the window's own timer);
  // the letter of a link opens above every other window.
  window.openEmlFile = [](const std::string& path) { vt::ui::DoOpenEML(path); };
  window.openLetterWidget = [](const std::shared_ptr<vt::clsLetter>& letter) -> QWidget* {
    return vt::ui::OpenLetterWindow(letter);
  };
  // Every part has added its menu items: the menu bar in its order.
  window.ArrangeMenus();

  vt::InitDocument();
  // From here on a stop signal saves what was read; before, it ends the client at once.
  vt::ui::SetExitHandler([&window] { window.Exit(); });
  window.DoResize();
  window.DoRedraw();
  window.RestoreWindow();
  vt::StartupFinish();
  // A restore cut short was finished or undone before the load, and store files the load
  // found damaged were copied aside: the user is told, once.
  QTimer::singleShot(0, &window, [] {
    vt::ReportRecoveredRestore();
    vt::ReportDamagedFiles();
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
  // For the benchmarks: VELTRANE_STALL_LOG names a file that gets a line "<end> <gap>" (ms of
  // the monotonic clock) for every time the window's thread served no event for more than
  // 100 ms.
  QTimer tmrStallWatch;
  if (const char* stallLog = std::getenv("VELTRANE_STALL_LOG")) {
    static FILE* log = std::fopen(stallLog, "a");
    static std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
    QObject::connect(&tmrStallWatch, &QTimer::timeout, [] {
      const auto now = std::chrono::steady_clock::now();
      const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count();
      last = now;
      if (gap > 100 && log) {
        std::fprintf(log, "%lld %lld\n",
                     static_cast<long long>(
                         std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count()),
                     static_cast<long long>(gap));
        std::fflush(log);
      }
    });
    tmrStallWatch.start(10);
  }
  int rc = QApplication::exec();
  tmrStallWatch.stop();
  tmrDistributeMail.stop();
  tmrIntakeMore.stop();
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
  vt::ui::SetAddressBookOpener(nullptr);
  vt::SetMainWindow(nullptr);
  vt::SetDialogs(nullptr);
  vt::SetShell(nullptr);
  vt::SetSound(nullptr);
  return rc;
}
