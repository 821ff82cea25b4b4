#include "core/startup.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "base/atomic_write.h"
#include "base/file_system.h"
#include "base/globals.h"
#include "base/paths.h"
#include "base/system.h"
#include "base/version.h"
#include "core/backup.h"
#include "core/document.h"
#include "core/handover.h"
#include "core/mailboxes.h"
#include "core/prefs.h"
#include "platform/shell/dialogs.h"
#include "platform/shell/programs.h"

namespace vt {

namespace {
std::string gServerProgramOverride;
bool gShutdownDone = false;
}  // namespace

// ---------------------------------------------------------------- locks

InstanceLock::~InstanceLock() { Release(); }

void InstanceLock::Release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool InstanceLock::LockFolder(const std::string& folder) {
  Release();
  if (!EnsureFolder(folder)) return false;
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);  // raw open: the folder, to lock it
  if (fd < 0) return false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

namespace {
// A write lock of the whole file.
struct flock WholeFile() {
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  return whole;
}
}  // namespace

bool InstanceLock::LockFile(const std::string& path, bool writePid) {
  Release();
  // A pipe or a device at the name would refuse the lock for good: it goes aside.
  (void)MoveAsideUnlessFileAt(path, true);
  // The pid is written into it: never through a link.
  int fd = modTools::OpenOwnFileToWrite(path, O_RDWR | O_CREAT);
  if (fd < 0) return false;
  // A lock of the open file (not of the process), so that IsLocked can ask for it without
  // taking it: a check that took the lock for a moment would turn a program starting in
  // that moment away as a second instance. The whole-file lock of earlier versions is
  // taken too, so that one of them still running on the folder is seen (and sees us).
  struct flock whole = WholeFile();
  if (::fcntl(fd, F_OFD_SETLK, &whole) != 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  if (writePid) {
    std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) == 0) (void)!::pwrite(fd, pid.data(), pid.size(), 0);
  }
  fd_ = fd;
  return true;
}

bool IsLocked(const std::string& path) {
  // Never waiting and never through a link: what is neither a lock file nor the folder lock
  // of earlier versions (a pipe, a device, a link) is damage to the data folder, moved aside
  // when it stands at one of our names, and holds no lock.
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    (void)MoveAsideUnlessFileAt(path, true);
    return false;
  }
  // The lock file or folder is asked for its lock, never read.
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);  // raw open: a lock query
  if (fd < 0) return false;
  bool locked = false;
  if (::fstat(fd, &st) != 0 || (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))) {
    locked = false;  // swapped meanwhile: no lock of ours
  } else if (S_ISDIR(st.st_mode)) {
    // A folder lock can only be tried: it is held here for a moment.
    locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  } else {
    struct flock whole = WholeFile();
    locked = ::fcntl(fd, F_OFD_GETLK, &whole) == 0 && whole.l_type != F_UNLCK;
  }
  ::close(fd);
  return locked;
}

// ---------------------------------------------------------------- data folder

namespace {
// The first Long of Prefs.dat; nothing when the file is missing or shorter.
std::optional<int32_t> ReadDataVersion() {
  // Only a regular file, never through a link or waiting on a pipe (InitDocument sets such a
  // Prefs.dat aside).
  int fd = modTools::OpenOwnFileToRead(gDataPath + kPrefsFile);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  unsigned char b[4];
  ssize_t n = ::read(fd, b, 4);
  ::close(fd);
  if (n != 4) return std::nullopt;
  return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                              static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
}
}  // namespace

int32_t GetDataVersion() { return ReadDataVersion().value_or(0); }

PrefsVersion CheckPrefsVersion() {
  const std::optional<int32_t> v = ReadDataVersion();
  if (!v || (*v >= 1 && *v <= kPrefsVersion)) return PrefsVersion::Usable;
  if (*v > kPrefsVersion && *v <= kLatestPossiblePrefsVersion) return PrefsVersion::Later;
  return PrefsVersion::Damaged;
}

void CreateFolders() { (void)CreateDataFolders(); }

void EmptyTemp() {
  // Never through a link: a Temp that leads elsewhere is not emptied.
  auto visible = [](const char* name) { return name[0] != '.'; };
  (void)modTools::DeleteInOwnFolder(gDataPath, "Temp", visible);
  (void)modTools::DeleteInOwnFolder(gDataPath, "Temp/Unzip", visible);
  // The hand-over queue keeps what waits in it; an empty one goes.
  ::rmdir((gDataPath + kHandOverQueue).c_str());
}

void RemoveWriteLeftovers() {
  // The hand-over queue is left alone: a second start may be writing into it now.
  for (const char* folder : {"", "Temp", "Temp/Unzip", "Cleanup", "Attachments"})
    (void)modTools::DeleteInOwnFolder(gDataPath, folder,
                                      [](const char* name) { return modTools::IsWriteLeftover(name); });
}

std::string MovedFoldersText(const std::vector<MovedFolder>& moved) {
  std::string text;
  auto list = [&](bool files, const std::string& head) {
    bool any = false;
    for (const MovedFolder& m : moved) {
      if (m.file != files) continue;
      if (!any) text += (text.empty() ? "" : "\r\n\r\n") + head;
      any = true;
      text += "\r\n" + m.folder + ": ";
      if (m.movedTo.empty())
        text += "it could not be moved aside, so the program leaves it alone";
      else
        text += "moved aside to " + m.movedTo + (files ? "" : ", and a new folder made");
    }
  };
  list(false, "Some folders of your data folder (" + gDataPath +
                  ") were not folders of your own: a link to another place, a file or a folder of another user "
                  "stood in their place. Nothing was written to or deleted from where they lead.\r\n");
  list(true, "Some of the programs' own files in your data folder (" + gDataPath +
                 ") were not files: a pipe, a device, a link or a folder stood in their place. Nothing was read "
                 "from or written through them; the programs make their files anew.\r\n");
  return text;
}

void ReportMovedFolders() {
  const std::string text = MovedFoldersText(TakeMovedFolders());
  if (!text.empty()) dialogs().MsgBox(text, MsgButtons::OK, MsgIcon::Exclamation, "Data folder");
}

// ---------------------------------------------------------------- transfer program

std::string ServerProgramPath() {
  if (!gServerProgramOverride.empty()) return gServerProgramOverride;
  return modTools::ProgramFolder() + kServerProgram;
}

void SetServerProgramPath(const std::string& path) { gServerProgramOverride = path; }

namespace {
// The transfer program this client started and has not asked to stop. It is this process's
// child: one that ended stays a zombie (still there to kill(pid, 0)) until the tick collects
// it, watched or not.
struct ServerWatch {
  bool watching = false;
  pid_t pid = 0;
  int pidfd = -1;  // readable once the process ended; -1 where the system has none
  bool givenUp = false;
  bool told = false;  // the give-up box was shown since the program last ran long
  std::deque<std::chrono::steady_clock::time_point> ends;

  void Forget() {
    if (pidfd >= 0) ::close(pidfd);
    pidfd = -1;
    pid = 0;
    watching = false;
  }
  void Watch(int64_t started) {
    Forget();
    watching = true;
    pid = static_cast<pid_t>(started);
    if (pid <= 0) return;
    pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    // Ended already, before it could be watched.
    if (pidfd < 0 && errno == ESRCH) pid = 0;
  }
  bool Ended() const {
    if (pidfd >= 0) {
      pollfd p{pidfd, POLLIN, 0};
      return ::poll(&p, 1, 0) > 0;
    }
    // The tick collected it first, had it ended.
    return pid <= 0 || (::kill(pid, 0) != 0 && errno == ESRCH);
  }
};
ServerWatch& serverWatch() {
  static ServerWatch w;
  return w;
}

// Writes the run flag and starts the program; watches it when it was started, else shows
// the error.
// The program's start (the flag, then the process) may run through `beside`; the watch and
// the error box stay on the caller's thread.
bool LaunchServer(const BesideWindow& beside = nullptr) {
  ServerWatch& w = serverWatch();
  w.Forget();
  std::string error;
  int64_t pid = 0;
  RunBeside(beside, [&error, &pid] {
    std::string flag = gDataPath + kServerFlag;
    modTools::DeleteFileLiteral(flag);
    if (!modTools::AtomicWriteFile(flag, std::string("\x01\x00", 2))) {
      error = std::string("cannot write ") + kServerFlag;
    } else {
      std::string program = ServerProgramPath();
      if (!shell().StartDetached(program, {}, &pid)) error = "cannot start " + program;
    }
  });
  if (error.empty()) {
    w.givenUp = false;
    // A program whose process is not known (a shell that reports none) is not watched.
    if (pid > 0) w.Watch(pid);
    return true;
  }
  dialogs().MsgBox("Error starting server - " + error, MsgButtons::OK, MsgIcon::Critical, "Error starting server");
  return false;
}
}  // namespace

bool StartServer(const BesideWindow& beside) { return LaunchServer(beside); }

void StopServer() {
  serverWatch().Forget();
  modTools::DeleteFileLiteral(gDataPath + kServerFlag);
  modTools::DeleteFileLiteral(gDataPath + kPollRequest);
}

std::string ServerGivenUpText(const MainWindow& window) {
  return std::string("The transfer program ") + kServerProgram + ", which receives and sends your mail, ended " +
         std::to_string(kServerEndsBeforeGivingUp) + " times within " + std::to_string(kServerEndsWindowMinutes) +
         " minutes without being asked to, so it is not started again. No mail is received or sent until it "
         "runs: choose \"" +
         PollCommandCaption(window) + "\" in the Polling menu to start it once more, or start " + kProductName +
         " again.\r\n\r\nWhat it last did is in the log of each mailbox (the mailbox's Properties, \"Result of "
         "last polling attempt\"), the files LogReceive and LogSend in " +
         gDataPath + "Temp.";
}

void ServerWatchTick(const MainWindow& window) {
  ServerWatch& w = serverWatch();
  // Every program this client started that ended is collected here, watched or not; the
  // watch's pidfd tells the end either way.
  ReapStartedPrograms();
  if (!w.watching || !w.Ended()) return;
  // Another transfer program on the folder (one that was still ending when ours started,
  // so ours ended at once) does the work; when it ends, the lock is free.
  if (IsLocked(gDataPath + kServerLock)) return;
  w.Forget();
  const auto now = std::chrono::steady_clock::now();
  while (!w.ends.empty() && now - w.ends.front() > std::chrono::minutes(kServerEndsWindowMinutes)) w.ends.pop_front();
  if (w.ends.empty()) w.told = false;
  w.ends.push_back(now);
  if (w.ends.size() < static_cast<std::size_t>(kServerEndsBeforeGivingUp)) {
    // A start that fails showed its error, and stays given up.
    if (!LaunchServer()) w.givenUp = true;
    return;
  }
  w.givenUp = true;
  if (w.told) return;
  w.told = true;
  dialogs().MsgBox(ServerGivenUpText(window), MsgButtons::OK, MsgIcon::Exclamation, "Mail is not being received");
}

bool ServerGivenUp() { return serverWatch().givenUp; }

bool ServerStartAgain() { return serverWatch().givenUp && LaunchServer(); }

void ResetServerWatch() {
  ServerWatch& w = serverWatch();
  w.Forget();
  w = ServerWatch{};
}

// ---------------------------------------------------------------- default mail client

int16_t IsDefaultClient() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string folder = xdg && *xdg ? std::string(xdg) + "/" : HomeFolder() + ".config/";
  std::string text;
  if (!modTools::ReadAllBytes(folder + "mimeapps.list", text, modTools::kMaxSmallFileBytes)) return 0;
  bool inDefaults = false;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (!line.empty() && line[0] == '[') {
      inDefaults = line == "[Default Applications]";
      continue;
    }
    const std::string key = "x-scheme-handler/mailto=";
    if (!inDefaults || line.rfind(key, 0) != 0) continue;
    std::string first = line.substr(key.size());
    first = first.substr(0, first.find(';'));
    return first == kDesktopFile ? -1 : 0;
  }
  return 0;
}

// ---------------------------------------------------------------- start-up and shut-down

void SetStartValues() {
  // The data folder the start-up found stays; everything else takes its start value.
  const std::string dataPath = gDataPath;
  ResetCoreGlobals();
  ResetPrefsGlobals();
  ResetServerWatch();
  gDataPath = dataPath;
}

StartResult StartupBegin(InstanceLock& lock) {
  gDataPath = DefaultDataFolder();
  if (!lock.LockFolder(gDataPath)) return StartResult::OtherInstance;
  // Mail and secrets are the user's alone, also in folders made before the first start.
  TightenFolder(gDataPath);
  TightenFolder(ConfigFolder());
  gBackupPath = DefaultBackupPath();
  if (CheckPrefsVersion() == PrefsVersion::Later) {
    std::string product = kProductName;
    dialogs().MsgBox("The version of " + product + " you are using is incompatible with your data.\r\n\r\n" +
                         "Please upgrade to the newest version of " + product + ".",
                     MsgButtons::OK, MsgIcon::Critical, "Incompatible version");
    return StartResult::Incompatible;
  }
  SetStartValues();
  // Our folders first: a Temp that leads elsewhere is moved aside before the transfer
  // program's run flag and poll request are deleted in it.
  CreateFolders();
  StopServer();
  RecoverInterruptedRestore();
  gShutdownDone = false;
  return StartResult::Run;
}

void StartupFinish() {
  EmptyTemp();
  // The files of messages that belonged to no store (handed over, or viewed on the server),
  // left by a client that ended while their window was open.
  modTools::DeleteFiles(gDataPath + "TempXML*.xml");
  // The file of a letter whose record was never saved (the client ended first).
  (void)RemoveUnnamedLetterFiles();
  StopServer();
  // Half-written files of writes cut short (a kill, a crash), while no transfer program
  // runs on the folder: one that still runs (ending, or started by hand) may be writing
  // such a file now, and the files stay for a later start.
  if (!IsLocked(gDataPath + kServerLock)) RemoveWriteLeftovers();
  // A failure was shown; the client goes on without the transfer program.
  (void)StartServer();
  gReady = 1;
}

namespace {
std::vector<void (*)()>& ShutdownSteps() {
  static std::vector<void (*)()> steps;
  return steps;
}
}  // namespace

void OnShutdown(void (*fn)()) { ShutdownSteps().push_back(fn); }

void Shutdown(MainWindow& w) {
  if (gShutdownDone) return;
  gShutdownDone = true;
  gReady = 0;
  StopServer();
  for (auto fn : ShutdownSteps()) fn();
  SaveDocument(w);
  EmptyTemp();
}

bool ShutdownDone() { return gShutdownDone; }
void ResetShutdown() { gShutdownDone = false; }

// ---------------------------------------------------------------- dialog log

namespace {
class FileLogDialogs : public ScriptedDialogs {
 public:
  FileLogDialogs(std::string path, Dialogs* shown) : path_(std::move(path)), shown_(shown) {}
  // Every message box, with or without a preselected button, arrives here.
  using ScriptedDialogs::MsgBox;
  MsgResult MsgBox(const std::string& text, MsgButtons buttons, MsgIcon icon, const std::string& title,
                   MsgDefault preselected) override {
    Append("MsgBox", title, text);
    if (shown_) return shown_->MsgBox(text, buttons, icon, title, preselected);
    return ScriptedDialogs::MsgBox(text, buttons, icon, title, preselected);
  }
  int32_t Choose(const std::string& title, const std::string& text, const std::vector<std::string>& buttons) override {
    Append("Choose", title, text);
    if (shown_) return shown_->Choose(title, text, buttons);
    return ScriptedDialogs::Choose(title, text, buttons);
  }

 private:
  void Append(const char* kind, const std::string& title, const std::string& text) {
    int fd = modTools::OpenOwnFileToWrite(path_, O_WRONLY | O_CREAT | O_APPEND);
    if (fd < 0) return;
    std::string line = std::string(kind) + "\t" + title + "\t" + text + "\n";
    (void)!::write(fd, line.data(), line.size());
    ::close(fd);
  }
  std::string path_;
  Dialogs* shown_;
};
}  // namespace

bool InstallDialogLogFromEnv(Dialogs* shown) {
  const char* p = std::getenv("VELTRANE_DIALOG_LOG");
  if (!p || !*p) return false;
  const char* show = std::getenv("VELTRANE_DIALOG_SHOW");
  static std::unique_ptr<FileLogDialogs> log;
  log = std::make_unique<FileLogDialogs>(p, show && std::string(show) == "1" ? shown : nullptr);
  SetDialogs(log.get());
  return true;
}

}  // namespace vt
