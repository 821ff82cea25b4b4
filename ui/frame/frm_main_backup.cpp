// The main window's care of the data: "Save Backup As...", "Open Backup..." (the restore,
// with the transfer program stopped around it), the automatic backup, "Clean Up Database"
// and "Rebuild Index".
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "base/dates.h"
#include "base/file_system.h"
#include "base/globals.h"
#include "core/backup.h"
#include "core/document.h"
#include "core/hooks.h"
#include "core/mailboxes.h"
#include "core/maintenance.h"
#include "core/prefs.h"
#include "core/ready_hold.h"
#include "core/startup.h"
#include "pipeline/control.h"
#include "pipeline/filing.h"
#include "pipeline/intake.h"
#include "platform/shell/dialogs.h"
#include "platform/widgets/busy_pointer.h"
#include "records/mail.h"
#include "ui/dialogs/frm_progress.h"
#include "ui/dialogs/work_progress.h"
#include "ui/frame/frm_main.h"
#include "ui/messagelist/message_pane.h"

namespace vt::ui {

namespace {

// The progress window of Open Backup: modeless over the main window, painted at once (the
// work runs on this thread), without Stop: the restore, once begun, runs to its end.
class Progress {
 public:
  Progress(QWidget* owner, const std::string& caption, const std::string& label, int maximum, int value)
      : window_(owner) {
    window_.SetCaption(caption);
    window_.SetLabel(label);
    window_.SetMax(maximum);
    window_.SetValue(value);
    window_.ShowNow();
  }
  void Label(const std::string& text, int maximum) {
    window_.SetLabel(text);
    window_.SetMax(std::max(1, maximum));
  }
  void Step(int value) { window_.Step(value); }

 private:
  frmProgress window_;
};

// The ready flag and the intake timer, put back whatever the command did.
class HoldIntake {
 public:
  HoldIntake() : intake_(tmrDistributeMailEnabled) {}
  ~HoldIntake() { tmrDistributeMailEnabled = intake_; }
  bool Free() const { return gReady == 1 && intake_; }
  void Hold() {
    ready_.emplace();
    tmrDistributeMailEnabled = false;
  }

 private:
  bool intake_;
  std::optional<ReadyHold> ready_;
};

// The stores are saved here, then the archive is written and copied away from the window's
// thread, behind the progress window whose bar follows it; the windows are served and
// repainted meanwhile (the ready flag holds the saves and the intake). Stop ends it with no
// file at the path and says so; a failure posts its notice mails.
void RunBackup(frmMain* owner, const std::string& path) {
  if (path.empty()) return;
  LogicHooks::Backup& h = logicHooks().backup;
  if (!h.postNotice) h.postNotice = &MailPostNotice;
  {
    widgets::BusyPointer wait;
    SaveDocument(*owner);
  }
  struct Written {
    BackupWrite result = BackupWrite::ArchiveFailed;
    std::string error;
  };
  const std::optional<Written> written = RunAwayFromWindow<Written>(
      owner, "Saving backup, please wait...", "Saving backup file to " + path + "...", [path](WorkProgress& p) {
        Written w;
        w.result = WriteBackupFile(path, w.error, &p, [&p](uint64_t done, uint64_t total) {
          p.total = static_cast<int>(total);
          p.done = static_cast<int>(done);
        });
        return w;
      });
  if (written)
    NoticeBackupFailure(*owner, path, written->result, written->error);
  else if (!LongWorkStoppedForExit())
    dialogs().MsgBox("The backup was stopped before it was complete; no backup file was saved to " + path + ".",
                     MsgButtons::OK, MsgIcon::Information, "Backup Stopped");
}

// The restore of the files (RestoreBackupFiles) on a thread of its own, while this thread
// serves the windows' events (not the user's input: the command holds the ready flag and the
// intake meanwhile) and moves the bar with it. Before any file is replaced, the data in use
// are saved to a new backup file beside the chosen one (without it nothing is restored): the
// stores are saved here, when the restore asks for that copy, and the copy is written on the
// restore's thread, the bar following it.
RestoreResult RestoreAwayFromWindow(frmMain& window, Progress& progress, const std::string& path, std::string& detail,
                                    std::string& kept) {
  enum Phase { kRestoring, kSaveWanted, kCopying, kCopied };
  struct Shared {
    std::atomic<uint64_t> done{0}, total{0}, copied{0};  // copied: thousandths of the copy's archive
    std::atomic<int> phase{kRestoring};
    std::atomic<bool> stop{false};  // an exit came: the restore stops if nothing is replaced yet
    std::promise<OleDate> saved;    // the stores are saved; the time that names the copy
  };
  auto shared = std::make_shared<Shared>();
  logicHooks().backup.progressStep = [shared](uint64_t done, uint64_t total) {
    shared->total = total;
    shared->done = done;
  };
  const std::string folder = std::filesystem::path(path).parent_path().string();
  auto keepCopy = [shared, folder](std::string& written, std::string& why) {
    std::future<OleDate> saved = shared->saved.get_future();
    shared->phase = kSaveWanted;
    const OleDate now = saved.get();
    if (shared->stop) return true;  // no copy is needed: the restore stops right after this
    const bool ok = WriteBackupCopy(folder, now, written, why, [shared](double share) {
      shared->copied = static_cast<uint64_t>(std::clamp(share, 0.0, 1.0) * 1000);
    });
    shared->phase = kCopied;
    return ok;
  };
  std::future<RestoreResult> work = std::async(std::launch::async, [&path, &detail, &kept, keepCopy, shared] {
    return RestoreBackupFiles(path, detail, keepCopy, &kept, [shared] { return shared->stop.load(); });
  });
  // The bar keeps its first place until the restore tells how far it is, then shows
  // thousandths of the restore's steps, or of the copy while that is written.
  bool scaled = false;
  int shownPhase = kRestoring, shownValue = -1;
  ServeWindowWhile([&] {
    const bool ended = work.wait_for(std::chrono::milliseconds(10)) == std::future_status::ready;
    if (LongWorkStoppedForExit()) shared->stop = true;
    const bool saveWanted = shared->phase == kSaveWanted;
    if (saveWanted) shared->phase = kCopying;  // the restore waits for the save meanwhile
    const int phase = shared->phase;
    if (phase != shownPhase || (!scaled && shared->total > 0)) {
      progress.Label(phase == kCopying ? "Saving your current data beside the backup, please wait..."
                                       : "Opening backup, please wait...",
                     1000);
      scaled = true;
      shownPhase = phase;
      shownValue = -1;
    }
    if (scaled) {
      const uint64_t total = shared->total;
      const int value = static_cast<int>(phase == kCopying ? shared->copied.load()
                                                           : (total ? shared->done * 1000 / total : 0));
      if (value != shownValue) progress.Step(shownValue = value);
    }
    if (saveWanted && shared->stop) {
      shared->saved.set_value(Now());
    } else if (saveWanted) {
      try {
        SaveDocument(window);
        shared->saved.set_value(Now());
      } catch (...) {
        shared->saved.set_exception(std::current_exception());
      }
    }
    return !ended;
  });
  logicHooks().backup.progressStep = nullptr;
  return work.get();
}

// A step of the restore's end away from the window's thread (the mails store's read, the
// transfer program's start), this thread serving the windows' events meanwhile but not the
// user's input, as during the restore.
void BesideTheWindow(const std::function<void()>& job) {
  std::future<void> work = std::async(std::launch::async, job);
  ServeWindowWhile([&] { return work.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready; });
  work.get();
}

// A widget kept from painting while it lives; painted again at the next turn after.
class HeldPaint {
 public:
  explicit HeldPaint(QWidget* widget) : widget_(widget) { widget_->setUpdatesEnabled(false); }
  ~HeldPaint() { widget_->setUpdatesEnabled(true); }
  HeldPaint(const HeldPaint&) = delete;
  HeldPaint& operator=(const HeldPaint&) = delete;

 private:
  QWidget* widget_;
};

}  // namespace

void frmMain::mnuFileSaveClick() {
  HoldIntake hold;
  if (!hold.Free() || gNumWindows > 0) return;
  hold.Hold();
  const std::string path = dialogs().SaveFileName("Save Backup", kBackupFilter, gBackupPath);
  if (path.empty()) return;
  gBackupPath = path;
  RunBackup(this, gBackupPath);
}

void frmMain::mnuFileOpenClick() {
  HoldIntake hold;
  if (!hold.Free() || gNumWindows > 0) return;
  hold.Hold();
  // An exit asked for meanwhile waits for this command's end, which comes soon: the restore
  // stops while nothing is replaced yet (the unpacking, the copy of the data in use), and
  // once files are being put in place it runs to its end and only the stores are read again
  // (the exit saves them whole); no list is filled and no box shown then.
  LongWork running;
  // The transfer program stops (a running receive or send is cut short) before the dialog
  // and runs again afterwards, whatever happened. Our folders are checked first, so that
  // its files are deleted and written only in a Temp of our own.
  CreateFolders();
  StopServer();
  ServerAbortReceive();
  ServerAbortSend();
  const std::string path = dialogs().OpenFileName("Open Backup", kBackupFilter, gBackupPath);
  if (!path.empty()) {
    widgets::BusyPointer wait;
    RestoreResult result = RestoreResult::Failed;
    std::string detail, kept;
    // Shown until the stores are read again.
    std::optional<Progress> progress;
    progress.emplace(this, "Opening backup...", "Opening backup, please wait...", 50, 25);
    {
      CreateFolders();
      // Nothing is replaced while a transfer program runs on the folder: once the running one
      // has ended, its lock is held here until the files are in place, so that one still on
      // its way up (started a moment ago, not yet holding the lock when it was looked for)
      // finds the folder taken and ends at once.
      const std::string lockPath = gDataPath + kServerLock;
      InstanceLock serverLock;
      QElapsedTimer waited;
      waited.start();
      bool held = serverLock.LockFile(lockPath, false);
      ServeWindowWhile([&] {
        if (held || !IsLocked(lockPath) || waited.elapsed() >= serverStopWait) return false;
        ::usleep(20000);
        held = serverLock.LockFile(lockPath, false);
        return true;
      });
      // Let go between the last try and the look.
      if (!held) held = serverLock.LockFile(lockPath, false);
      if (restoreServerStopped) restoreServerStopped();
      // A lock file that no one holds and that cannot be locked keeps every transfer program
      // of this version off the folder as well.
      if (!held && IsLocked(lockPath))
        detail = "the transfer program did not stop";
      else
        result = RestoreAwayFromWindow(*this, *progress, path, detail, kept);
    }
    if (result == RestoreResult::Restored && LongWorkStoppedForExit()) {
      // An exit came while the files were put in place: the stores are read again (the exit
      // saves them), nothing more; the lists are filled at the next start.
      InitDocument(*this, BesideTheWindow);
      progress.reset();
    } else if (result == RestoreResult::Stopped) {
      progress.reset();  // by an exit, before anything was replaced
    } else if (result == RestoreResult::Restored) {
      InitDocument(*this, BesideTheWindow);
      // Served once more between the load and the lists' fill.
      ServeWindowDroppingInput();
      progress.reset();
      RestoreWindow();
      DoResize();
      {
        // The lists are filled in short runs, the window served between them; the message
        // list is not painted until the window's events were served once after its fill: its
        // first paint over this many rows, in the same turn, made one long wait of the two.
        HeldPaint held(messagePane()->list());
        const auto serve = [] { ServeWindowDroppingInput(); };
        DoRedraw(serve);
        serve();
      }
      dialogs().MsgBox(RestoredText(path, kept), MsgButtons::OK, MsgIcon::Information, "Open Backup");
      ReportDamagedFiles();
      ReportUnreadPasswords();
    } else {
      progress.reset();
      dialogs().MsgBox(RestoreFailureText(result, path, detail, kept), MsgButtons::OK, MsgIcon::Exclamation,
                       "Open Backup");
    }
  }
  modTools::DeleteFileLiteral(gDataPath + "Temp/AbortReceive.dat");
  modTools::DeleteFileLiteral(gDataPath + "Temp/AbortSend.dat");
  if (LongWorkStoppedForExit()) return;  // the exit follows: the transfer program stays stopped
  ReportMovedFolders();
  (void)StartServer(BesideTheWindow);  // a failure was shown
}

void frmMain::mnuFileBackupsClick(int32_t item) {
  if (item < 0 || item > 5) return;
  ClearBackupMenus();
  mnuFileSaveChecked[item] = true;
}

void frmMain::tmrBackupTimer() {
  HoldIntake hold;
  if (!hold.Free() || !BackupDue(*this, Now())) return;
  tmrBackup_.stop();
  hold.Hold();
  RunBackup(this, gBackupPath);
  gLastBackup = Now();
  tmrBackup_.start();
}

void frmMain::mnuToolsCleanupClick() {
  HoldIntake hold;
  // Not while an editing window holds a message whose file is out of its collection.
  if (!hold.Free() || gNumWindows > 0) return;
  hold.Hold();
  const MsgResult answer = dialogs().MsgBox(
      "This option will delete any mail files which are no longer indexed. Your currently showing emails will not be "
      "affected.\r\n\r\nDo you want to continue?",
      MsgButtons::YesNo, MsgIcon::Exclamation, "Clean Up Database", MsgDefault::Second);
  if (answer != MsgResult::Yes) return;
  // The bar stands at half way; the window is served and painted between short runs of the
  // work.
  DatabaseCleanupRun cleanup;
  WorkProgress work;
  work.canStop = false;
  work.total.store(2);
  work.done.store(1);
  (void)RunInSlices(this, "Cleaning Up Database...", "Cleaning up database, please wait...", work,
                    [&] { return cleanup.Step(); });
}

void frmMain::mnuToolsRebuildClick() {
  const MsgResult answer = dialogs().MsgBox(
      "This utility will attempt to rebuild the index of all sent and received emails. Use this option only if your "
      "index has become corrupted somehow, such as after a power or system failure. If your list is suddenly showing "
      "no emails, your index has probably become corrupted. Restoring from a backup file is always the preferred "
      "method, so use this utility only as a last resort.\r\n\r\nDo you wish to continue?",
      MsgButtons::YesNo, MsgIcon::Exclamation, "Rebuild Index", MsgDefault::Second);
  if (answer != MsgResult::Yes || gReady != 1 || gNumWindows > 0) return;
  ReadyHold hold;
  IndexRebuild rebuild([](clsMail& mail) { MailFindFolder(vt::frmMain().folderTree, mail); });
  // The folder's entries, then the files, one at a time, the window served and its bar
  // painted between short runs of them.
  WorkProgress listing;
  listing.canStop = false;
  listing.total.store(2);
  listing.done.store(1);
  if (RunInSlices(nullptr, "Working...", "Building list of files...", listing, [&] { return rebuild.ListStep(); }))
    return;  // an exit request
  WorkProgress work;
  work.canStop = false;
  work.total.store(std::max(1, rebuild.files()));
  // Stopped by an exit: what was recovered so far stays (each file is taken whole) and is
  // saved, but the index is not complete.
  if (RunInSlices(nullptr, "Working...", "Rebuilding index...", work, [&] {
        const bool more = rebuild.Step();
        work.done.store(rebuild.done());
        return more;
      }))
    return;
  const int32_t recovered = rebuild.recovered();
  dialogs().MsgBox(std::to_string(recovered) + " items recovered", MsgButtons::OK, MsgIcon::Information,
                   "Reindexing Complete");
}

}  // namespace vt::ui
