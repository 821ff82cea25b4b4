/*
 * Provides the process's dialog and shell services and starts other programs through posix_spawn.
 * Callers get the installed service, or else a scripted or recording default. A scripted dialog
 * first logs its request and then, page set-up aside, takes the next answer from a queue, so a
 * test fills the queues beforehand and reads the log afterwards. A recorded start can go on to
 * StartProgram, which lists the child's id until ReapStartedPrograms finds that it has ended.
 */
#include "platform/shell/dialogs.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/shell/programs.h"

extern char** environ;

namespace vt {

namespace {
// Returns the owning pointer by reference so that SetDialogs can put a new object in its place.
std::unique_ptr<ScriptedDialogs>& DefaultDialogs() {
  static auto d = std::make_unique<ScriptedDialogs>();
  return d;
}
// Not owned. Null means the default is in use.
Dialogs* gDialogs = nullptr;
std::unique_ptr<RecordingShell>& DefaultShell() {
  static auto s = std::make_unique<RecordingShell>();
  return s;
}
Shell* gShell = nullptr;

}  // namespace

MsgResult ButtonAt(MsgButtons buttons, MsgDefault place) {
  // Indexed by the value of MsgButtons, so the rows must keep the order of that enum.
  static const std::vector<MsgResult> sets[] = {
      {MsgResult::OK},
      {MsgResult::OK, MsgResult::Cancel},
      {MsgResult::Yes, MsgResult::No},
      {MsgResult::Yes, MsgResult::No, MsgResult::Cancel},
      {MsgResult::Retry, MsgResult::Cancel},
      {MsgResult::Abort, MsgResult::Retry, MsgResult::Ignore},
  };
  const auto& set = sets[static_cast<int>(buttons)];
  // Places count from 1. YesNo with Second gives index 1, No; OK with Third gives index 2, which
  // its one-button row lacks, so the answer is OK.
  const auto at = static_cast<std::size_t>(place) - 1;
  return at < set.size() ? set[at] : set[0];
}

// The base class forwards the other way, from five arguments to four. Both overloads must stay
// overridden here, or the two would call each other without end.
MsgResult ScriptedDialogs::MsgBox(const std::string& text, MsgButtons buttons, MsgIcon icon, const std::string& title) {
  return MsgBox(text, buttons, icon, title, MsgDefault::First);
}

MsgResult ScriptedDialogs::MsgBox(const std::string& text, MsgButtons buttons, MsgIcon icon, const std::string& title,
                                  MsgDefault preselected) {
  DialogRequest r;
  r.kind = DialogRequest::MessageBox;
  r.title = title;
  r.text = text;
  r.buttons = buttons;
  r.icon = icon;
  r.preselected = preselected;
  requests.push_back(r);
  if (answers.empty()) return ButtonAt(buttons, preselected);
  // The number is cast as it stands, so a script queues MsgResult values, such as 7 for No.
  auto a = static_cast<MsgResult>(answers.front());
  answers.pop_front();
  return a;
}

int32_t ScriptedDialogs::Choose(const std::string& title, const std::string& text,
                                const std::vector<std::string>& buttons) {
  DialogRequest r;
  r.kind = DialogRequest::Choice;
  r.title = title;
  r.text = text;
  r.choices = buttons;
  requests.push_back(r);
  // Message boxes and choices draw on the same queue, so a script must list its answers in the
  // order both kinds appear. With none left the first button is taken, or -1 if there are no
  // buttons.
  if (answers.empty()) return buttons.empty() ? -1 : 0;
  int32_t a = answers.front();
  answers.pop_front();
  return a;
}

namespace {
// The open, save and folder dialogs share one queue of paths. A queued "" reads as a cancel, just
// like an empty queue, but is used up.
std::string NextPath(ScriptedDialogs& d, DialogRequest::Kind kind, const std::string& title, const std::string& filter,
                     const std::string& initial) {
  DialogRequest r;
  r.kind = kind;
  r.title = title;
  r.filter = filter;
  r.initial = initial;
  d.requests.push_back(r);
  if (d.paths.empty()) return "";
  std::string p = d.paths.front();
  d.paths.pop_front();
  return p;
}
}  // namespace

std::string ScriptedDialogs::OpenFileName(const std::string& title, const std::string& filter,
                                          const std::string& initial) {
  return NextPath(*this, DialogRequest::OpenFile, title, filter, initial);
}

std::string ScriptedDialogs::SaveFileName(const std::string& title, const std::string& filter,
                                          const std::string& initial) {
  return NextPath(*this, DialogRequest::SaveFile, title, filter, initial);
}

std::string ScriptedDialogs::FolderName(const std::string& title, const std::string& initial) {
  return NextPath(*this, DialogRequest::Folder, title, "", initial);
}

int32_t ScriptedDialogs::ChooseColour(const std::string& title, int32_t initial) {
  DialogRequest r;
  r.kind = DialogRequest::Colour;
  r.title = title;
  r.initial = std::to_string(initial);
  requests.push_back(r);
  // -1 can stand for a cancel because 0 is already a colour, black.
  if (colours.empty()) return -1;
  int32_t c = colours.front();
  colours.pop_front();
  return c;
}

bool ScriptedDialogs::PrintDialog(const std::string& title, PrintSettings& settings) {
  DialogRequest r;
  r.kind = DialogRequest::Print;
  r.title = title;
  requests.push_back(r);
  if (printFiles.empty()) return false;
  std::string file = printFiles.front();
  printFiles.pop_front();
  // The entry is already removed, so a scripted cancel affects this dialog alone. The settings are
  // left untouched.
  if (file.empty()) return false;
  settings.outputFile = file;
  return true;
}

bool ScriptedDialogs::PageSetup(const std::string& title, PrintSettings& settings) {
  (void)settings;
  DialogRequest r;
  r.kind = DialogRequest::Print;
  r.title = title;
  // Logged under the same kind as the print dialog; this text is what tells the two apart.
  r.text = "setup";
  requests.push_back(r);
  return false;
}

bool ScriptedDialogs::InputBox(const std::string& title, const std::string& prompt, const std::string& okCaption,
                               bool masked, std::string& response) {
  DialogRequest r;
  r.kind = DialogRequest::Input;
  r.title = title;
  r.text = prompt;
  r.choices = {okCaption};
  r.masked = masked;
  requests.push_back(r);
  // Cleared before the first return, so a cancel in either form leaves no old text behind.
  response.clear();
  if (inputs.empty()) return false;
  std::optional<std::string> a = inputs.front();
  inputs.pop_front();
  // nullopt is a cancel, while a queued "" is OK with nothing typed.
  if (!a) return false;
  response = *a;
  return true;
}

bool RecordingShell::OpenUrl(const std::string& url) {
  requests.push_back({"url", url, {}});
  return true;
}

bool RecordingShell::OpenFile(const std::string& path) {
  requests.push_back({"file", path, {}});
  return true;
}

bool RecordingShell::StartDetached(const std::string& program, const std::vector<std::string>& args, int64_t* pid) {
  requests.push_back({"start", program, args});
  // Covers the case where nothing is really started: the caller gets 0, the id that means unknown.
  if (pid) *pid = 0;
  return startForReal ? StartProgramDetached(program, args, pid) : true;
}

Dialogs& dialogs() { return gDialogs ? *gDialogs : *DefaultDialogs(); }
void SetDialogs(Dialogs* d) {
  gDialogs = d;
  // The old default goes with its queues and log, so a pointer obtained from scriptedDialogs()
  // before this call is no longer valid.
  if (!d) DefaultDialogs() = std::make_unique<ScriptedDialogs>();
}
ScriptedDialogs* scriptedDialogs() { return gDialogs ? nullptr : DefaultDialogs().get(); }
Shell& shell() { return gShell ? *gShell : *DefaultShell(); }
void SetShell(Shell* s) {
  gShell = s;
  // The new default also has startForReal back at true.
  if (!s) DefaultShell() = std::make_unique<RecordingShell>();
}
RecordingShell* recordingShell() { return gShell ? nullptr : DefaultShell().get(); }

namespace {
// The programs StartProgram started that have not been collected yet.
std::mutex gStartedMutex;
std::vector<pid_t> gStarted;
}  // namespace

void ReapStartedPrograms() {
  std::lock_guard<std::mutex> lock(gStartedMutex);
  // Waits for each listed id rather than for any child, so children started by other code keep
  // their exit status. waitpid gives 0 while the program runs, and the id stays listed; ECHILD
  // means it was already collected elsewhere.
  std::erase_if(gStarted, [](pid_t pid) {
    int status = 0;
    const pid_t got = ::waitpid(pid, &status, WNOHANG);
    return got == pid || (got < 0 && errno == ECHILD);
  });
}

bool StartProgram(const std::string& program, const std::vector<std::string>& args, int64_t* startedPid,
                  ProgramStreams streams) {
  if (startedPid) *startedPid = 0;
  // Each start first collects earlier programs, so ended ones do not pile up between explicit
  // calls.
  ReapStartedPrograms();
  // The name is used as a path and PATH is not searched: a bare "tool" means a file in the working
  // directory.
  if (program.empty() || ::access(program.c_str(), X_OK) != 0) return false;
  // Holds pointers into program and args, which outlive the spawn call. The first entry is the
  // program itself, and the list must end with a null pointer.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  if (::posix_spawn_file_actions_init(&actions) != 0) return false;
  if (::posix_spawnattr_init(&attr) != 0) {
    ::posix_spawn_file_actions_destroy(&actions);
    return false;
  }
  // After a failure the remaining steps are skipped, but control still reaches the two destroy
  // calls below.
  bool ready = true;
  if (streams == ProgramStreams::Null)
    for (int fd : {0, 1, 2})
      ready = ready && ::posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0) == 0;
  ready = ready && ::posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0;
  // Nothing this process blocked or ignored carries over to the program (an exec resets
  // handled signals only).
  sigset_t none, standard;
  sigemptyset(&none);
  sigemptyset(&standard);
  // SIGKILL and SIGSTOP are left out because their handling cannot be changed.
  for (int sig = 1; sig <= SIGSYS; ++sig)
    if (sig != SIGKILL && sig != SIGSTOP) sigaddset(&standard, sig);
  // The mask and the default set take effect only through their flags; SETSID gives the program
  // its own session.
  ready = ready && ::posix_spawnattr_setsigmask(&attr, &none) == 0 &&
          ::posix_spawnattr_setsigdefault(&attr, &standard) == 0 &&
          ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
  pid_t pid = 0;
  // A start that copies no page of this process: the child shares its memory until it
  // executes the program, and the call returns once it did (or with the reason it could not).
  const bool started = ready && ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ) == 0;
  if (started) {
    // The lock covers just the list, not the spawn. A child not yet listed is simply collected by
    // a later pass.
    std::lock_guard<std::mutex> lock(gStartedMutex);
    gStarted.push_back(pid);
  }
  ::posix_spawnattr_destroy(&attr);
  ::posix_spawn_file_actions_destroy(&actions);
  if (started && startedPid) *startedPid = pid;
  return started;
}

bool StartProgramDetached(const std::string& program, const std::vector<std::string>& args, int64_t* pid) {
  return StartProgram(program, args, pid, ProgramStreams::Null);
}

}  // namespace vt
