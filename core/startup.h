// Start-up and shut-down of the client, and the transfer program's run flag.
// Everything here is headless; the main window calls these steps around its own.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/paths.h"
#include "core/beside_window.h"

namespace vt {

class MainWindow;

// A lock held for the life of the process (released when the object ends or the process
// dies). Taken without waiting.
class InstanceLock {
 public:
  InstanceLock() = default;
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  // Locks the folder itself: no file is created in it, so that a refused start leaves
  // the folder exactly as it was. Creates the folder (mode 0700) when it is missing.
  [[nodiscard]] bool LockFolder(const std::string& folder);
  // Locks a lock file (created when missing) and writes the process id into it; with
  // `writePid` false the file keeps what it holds (the client holds the transfer program's
  // lock for a moment, and the file goes on naming that program).
  [[nodiscard]] bool LockFile(const std::string& path, bool writePid = true);
  bool Held() const { return fd_ >= 0; }
  void Release();

 private:
  int fd_ = -1;
};

// True when a lock is held on that lock file (asked without taking it) or folder (tried:
// for a moment the folder lock is held here).
bool IsLocked(const std::string& path);

// File names inside the data folder.
inline const char* kServerFlag = "Temp/server.tmp";
inline const char* kPollRequest = "Temp/poll.dat";
inline const char* kServerLock = "VeltraneServer.lock";
inline const char* kServerProgram = "VeltraneServer";

// The first four bytes of Prefs.dat as a signed little-endian number; 0 when the file is
// missing or shorter.
int32_t GetDataVersion();
// What the version of Prefs.dat says of the data folder: Usable (no file, or a version this
// program reads), Later (a later program's data: refused at start and never touched), or
// Damaged (a version no program wrote: the file is kept aside and the settings start with
// their defaults).
enum class PrefsVersion { Usable, Later, Damaged };
// Versions grew by one with each release; none above this is a version at all.
constexpr int32_t kLatestPossiblePrefsVersion = 999;
PrefsVersion CheckPrefsVersion();
// Data folder, Temp, Temp/Unzip, Cleanup and Attachments (failures ignored).
void CreateFolders();
// Deletes every file directly inside Temp and Temp/Unzip (subfolders stay; the hand-over
// queue only when it is empty).
void EmptyTemp();
// Deletes the temporary files of atomic writes cut short (IsWriteLeftover) in the data
// folder, Temp, Temp/Unzip, Cleanup and Attachments, never through a link. Only while no
// transfer program runs on the folder (the caller checks).
void RemoveWriteLeftovers();
// What the start tells the user of the folders CreateFolders moved aside; "" when none.
std::string MovedFoldersText(const std::vector<MovedFolder>& moved);
// Shows the folders moved aside since the last call, once, in a box.
void ReportMovedFolders();
// Writes the run flag (bytes 01 00) and starts the transfer program beside our own
// executable, detached and without a shell. A failure shows "Error starting server" and
// returns false; the client goes on without a transfer program. With `beside`, the flag's
// write and the program's start run through it, away from the window's thread.
[[nodiscard]] bool StartServer(const BesideWindow& beside = nullptr);
// Deletes the run flag and the poll request; the transfer program ends on its own (and is
// not started again by ServerWatchTick).
void StopServer();
// The transfer program that StartServer started is watched: each tick (the client runs it
// every second) that finds it ended without StopServer, while no other transfer program
// holds the data folder's lock, starts it again; each tick collects the programs that ended,
// watched or not, so that none stays a zombie. Its third end within kServerEndsWindowMinutes
// gives up: no more starts, one box (the first give-up since the program last ran that
// long) naming the mailboxes' logs, and ServerGivenUp() is true until the next start.
void ServerWatchTick(const MainWindow& window);
bool ServerGivenUp();
// Send and Receive after a give-up: one more start (true when it was started).
bool ServerStartAgain();
// The box of a give-up; it names the poll command as the window's Polling menu shows it.
std::string ServerGivenUpText(const MainWindow& window);
// Nothing watched, no ends counted, not given up (the start values; SetStartValues).
void ResetServerWatch();
inline constexpr int kServerEndsBeforeGivingUp = 3;
inline constexpr int kServerEndsWindowMinutes = 10;
// The path StartServer launches (override for tests; "" restores the default).
std::string ServerProgramPath();
void SetServerProgramPath(const std::string& path);

// -1 when this program is the desktop's default mail program (the user's mimeapps.list
// names our desktop file first for mailto links), else 0.
int16_t IsDefaultClient();
inline const char* kDesktopFile = "veltrane.desktop";

// What the start-up decided before any window exists.
enum class StartResult {
  Run,            // go on: folders made, globals at their start values, old server told to stop
  OtherInstance,  // another client runs on this data folder: hand over to it and end
  Incompatible,   // data of a newer client: the box was shown, nothing was changed
};
// Start-up steps before the main window: single instance (the lock stays in `lock`), data
// folder (it and the config folder made private to the user), version check, start
// values, CreateFolders (before any file in our folders is touched), StopServer.
StartResult StartupBegin(InstanceLock& lock);
// Start-up steps after the store is loaded: Temp emptied (the hand-over queue, a folder,
// stays), leftover TempXML message files removed, the leftovers of writes cut short
// removed while no transfer program runs, transfer program started, gReady 1.
void StartupFinish();
// The store side of the orderly exit: gReady 0, transfer program told to stop, every store
// saved, Temp emptied. Runs once; later calls do nothing (until ResetShutdown).
void Shutdown(MainWindow& window);
// Registers a last step of the mail side that Shutdown runs before the stores are saved
// (the receipt matching applies one more waiting receipt).
void OnShutdown(void (*fn)());
bool ShutdownDone();
void ResetShutdown();

// Start values of the process-wide settings.
void SetStartValues();

// When the environment names a file in VELTRANE_DIALOG_LOG, every message box of the
// process is appended to it (title, text) and answered with its first button, instead of
// being shown. Used by the tests that run the real programs offscreen. With
// VELTRANE_DIALOG_SHOW=1 as well, each box is appended and then shown through `shown` (when
// given), so that a test sees that it is up while it waits for an answer.
class Dialogs;
bool InstallDialogLogFromEnv(Dialogs* shown = nullptr);

}  // namespace vt
