// Backups of the data folder into one zip archive (".vbf") and their restore.
// Headless: the main window supplies the progress window and the notice mails
// (logicHooks().backup, core/hooks.h), and runs the commands around these steps (ready flag,
// intake timer, transfer program, reload).
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/atomic_write.h"
#include "base/oledate.h"

namespace vt {

class MainWindow;

inline const char* kBackupWork = "Temp/backup.zip";
inline const char* kBackupFilter = "Veltrane Backup (*.vbf)|*.vbf|";

// The files a backup holds: every regular file of the data folder and its subfolders,
// under its path relative to the data folder ("/" between folders), sorted. Left out:
// Temp/backup.zip itself, the transfer program's lock file, the folders of an unfinished
// restore, symbolic links, and the per-user configuration folder (keys and certificate
// stores) should it lie inside the data folder.
std::vector<std::string> BackupFileList();

// Saves every store, zips the data folder into Temp/backup.zip and copies that to `path`
// (mode 0600, replacing the file only once the copy is complete); Temp/backup.zip is gone
// afterwards. Failures post notice mails from "Mailer-Daemon": the zip's own error first,
// then the sentence with the path. Nothing happens for an empty path. True when saved.
// All on the caller's thread: the window runs SaveDocument itself and WriteBackupFile away
// from its thread.
[[nodiscard]] bool BackupSave(MainWindow& window, const std::string& path);

// The part of BackupSave after the stores are saved: the data folder as it stands on disk
// zipped into Temp/backup.zip and copied to `path` as above; Temp/backup.zip is gone
// afterwards. It reads only files and the data path, so any thread may run it while the
// window's thread goes on (with the stores' saves held: the ready flag). A stop of `gate` ends
// it at its next piece, or during the final flush, leaving no file at `path` (an older file
// there as it was), not even a partial one; `step` gets how far
// it is (done of total, the archive then the copy). `error` is the zip's text of a failure.
enum class BackupWrite { Saved, ArchiveFailed, CopyFailed, Stopped };
BackupWrite WriteBackupFile(const std::string& path, std::string& error, modTools::StopGate* gate = nullptr,
                            const std::function<void(uint64_t done, uint64_t total)>& step = {});
// The notice mails of BackupSave for a backup not saved (none for Saved or Stopped).
void NoticeBackupFailure(MainWindow& window, const std::string& path, BackupWrite result, const std::string& error);

// The name of the copy a restore keeps of the data it replaces: "Before restore <yyyy-mm-dd>
// <hhmm>.vbf" (local time).
std::string BeforeRestoreName(OleDate now);
// Saves every store and writes a backup of the data folder, as BackupSave does, to a new file
// in `folder` named by BeforeRestoreName (" (2)", " (3)", ... before ".vbf" when that name is
// taken: an existing file is never written over), flushed to disk with its folder entry.
// True with `written` its path; false with `error` saying why, and nothing left behind. A
// store file that cannot be written goes in as it stands, as in every backup. Posts no notice
// mails.
[[nodiscard]] bool SaveBackupCopy(MainWindow& window, const std::string& folder, OleDate now, std::string& written,
                                  std::string& error);
// The part of SaveBackupCopy after the stores are saved: it reads only files and the data
// path, so any thread may run it (with the stores' saves held). `progress` gets the share of
// the archive written.
[[nodiscard]] bool WriteBackupCopy(const std::string& folder, OleDate now, std::string& written, std::string& error,
                                   const std::function<void(double share)>& progress = {});

// The interval of the checked "Automatic Backup" item in minutes: 720, 360, 180, 120 or 60
// (also when none is checked); 0 for "Never".
int32_t BackupIntervalMinutes(const MainWindow& window);
// The automatic backup's test at each tick (without the ready flag and the intake timer,
// which the window checks): an interval, a backup path, no counted window open, and more
// than the interval since gLastBackup (equal is not enough).
bool BackupDue(const MainWindow& window, OleDate now);

// ---- restore
enum class RestoreResult {
  Restored,
  Unreadable,   // the file cannot be opened or is no zip archive
  Damaged,      // a broken archive, or an entry that does not read back whole
  UnsafeEntry,  // an entry that would land outside the data folder, a link, or encrypted
  NoRoom,       // the disk has not room for what the archive holds
  Failed,       // the files could not be put in place (the data folder is as it was)
  NotABackup,   // the archive holds none of the store files
  TooLarge,     // more entries, or far more bytes unpacked, than a backup of that size holds
  NotKept,      // the copy of the data it would replace could not be written
  Stopped,      // stopped (by an exit) before any file of the data folder was moved
};
// At most this many entries, and this many unpacked bytes for each byte of the archive
// (beyond a small allowance), are restored.
constexpr uint64_t kMostRestoreEntries = 1000000;
constexpr uint64_t kMostRestoreRatio = 200;
constexpr uint64_t kRestoreAllowance = 16ull << 20;
// The restore of the files: checks the archive whole (it must hold a store file, and stay
// within the bounds above), extracts it into a fresh folder (flushed to disk once, at the
// end), and only then puts it in place of the data folder's stores, message files,
// pictures, Attachments, Cleanup, Temp and Temp/Unzip files (files the archive brings
// replace their namesakes; other files stay). Until the last file is in place every
// replaced file is kept aside, and a failure puts them back; a journal in the data folder
// lets the next start finish or undo a restore that was cut short
// (RecoverInterruptedRestore). `detail` names what was wrong.
// `keepCopy`, when given, runs once the archive is checked and unpacked, before any file of
// the data folder is moved: it writes the copy of the data the restore replaces and names it
// in `kept`; when it fails (false, with why in `detail`) nothing is restored (NotKept). The
// copy itself is never replaced, should it lie in one of the folders the restore empties.
// It reads only files and the data path, so a thread of its own may run it while the window's
// thread goes on (with the ready flag held); keepCopy and logicHooks().backup.progressStep are
// called on that thread. `stopAsked`, when given, is asked as the archive is unpacked and
// before the first file of the data folder is moved: once it says so, the unpacked files are
// removed and nothing is restored (Stopped); from the first move on the restore runs to its
// end (the files are renamed into place), leaving the removal of the replaced files to the
// next start when it was asked to stop by then.
using RestoreCopy = std::function<bool(std::string& kept, std::string& detail)>;
RestoreResult RestoreBackupFiles(const std::string& archive, std::string& detail, const RestoreCopy& keepCopy = {},
                                 std::string* kept = nullptr, const std::function<bool()>& stopAsked = {});

// Run at start, before the stores are read: a restore that was cut short after every file
// was in place is finished (its working folders removed); one cut short before is undone
// (the user's files put back). Returns which, for the user: "" when there was none.
std::string RecoverInterruptedRestore();
// Shows what RecoverInterruptedRestore did, once, when it did anything.
void ReportRecoveredRestore();
// The text shown for a restore that changed nothing; `kept` names the copy of the data
// written before it failed ("" none).
std::string RestoreFailureText(RestoreResult result, const std::string& archive, const std::string& detail,
                               const std::string& kept = "");
// The text shown after a restore: the backup restored and the file that holds the data it
// replaced.
std::string RestoredText(const std::string& archive, const std::string& kept);

}  // namespace vt
