#include "platform/shell/dialogs.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace vt {

namespace {
std::unique_ptr<ScriptedDialogs>& DefaultDialogs() {
  static auto d = std::make_unique<ScriptedDialogs>();
  return d;
}
Dialogs* gDialogs = nullptr;
std::unique_ptr<RecordingShell>& DefaultShell() {
  static auto s = std::make_unique<RecordingShell>();
  return s;
}
Shell* gShell = nullptr;

}  // namespace

MsgResult ButtonAt(MsgButtons buttons, MsgDefault place) {
  static const std::vector<MsgResult> sets[] = {
      {MsgResult::OK},
      {MsgResult::OK, MsgResult::Cancel},
      {MsgResult::Yes, MsgResult::No},
      {MsgResult::Yes, MsgResult::No, MsgResult::Cancel},
      {MsgResult::Retry, MsgResult::Cancel},
      {MsgResult::Abort, MsgResult::Retry, MsgResult::Ignore},
  };
  const auto& set = sets[static_cast<int>(buttons)];
  const auto at = static_cast<std::size_t>(place) - 1;
  return at < set.size() ? set[at] : set[0];
}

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
  if (answers.empty()) return buttons.empty() ? -1 : 0;
  int32_t a = answers.front();
  answers.pop_front();
  return a;
}

namespace {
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
  if (file.empty()) return false;
  settings.outputFile = file;
  return true;
}

bool ScriptedDialogs::PageSetup(const std::string& title, PrintSettings& settings) {
  (void)settings;
  DialogRequest r;
  r.kind = DialogRequest::Print;
  r.title = title;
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
  response.clear();
  if (inputs.empty()) return false;
  std::optional<std::string> a = inputs.front();
  inputs.pop_front();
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
  if (pid) *pid = 0;
  return startForReal ? StartProgramDetached(program, args, pid) : true;
}

Dialogs& dialogs() { return gDialogs ? *gDialogs : *DefaultDialogs(); }
void SetDialogs(Dialogs* d) {
  gDialogs = d;
  if (!d) DefaultDialogs() = std::make_unique<ScriptedDialogs>();
}
ScriptedDialogs* scriptedDialogs() { return gDialogs ? nullptr : DefaultDialogs().get(); }
Shell& shell() { return gShell ? *gShell : *DefaultShell(); }
void SetShell(Shell* s) {
  gShell = s;
  if (!s) DefaultShell() = std::make_unique<RecordingShell>();
}
RecordingShell* recordingShell() { return gShell ? nullptr : DefaultShell().get(); }

bool StartProgramDetached(const std::string& program, const std::vector<std::string>& args, int64_t* startedPid) {
  if (startedPid) *startedPid = 0;
  if (program.empty() || ::access(program.c_str(), X_OK) != 0) return false;
  // pipefd: a byte when exec failed; pidfd: the started process's id, from the middle child.
  int pipefd[2], pidfd[2];
  if (::pipe2(pipefd, O_CLOEXEC) != 0) return false;
  if (::pipe2(pidfd, O_CLOEXEC) != 0) {
    ::close(pipefd[0]);
    ::close(pipefd[1]);
    return false;
  }
  pid_t pid = ::fork();
  if (pid < 0) {
    for (int fd : {pipefd[0], pipefd[1], pidfd[0], pidfd[1]}) ::close(fd);
    return false;
  }
  if (pid == 0) {
    ::setsid();
    pid_t grand = ::fork();
    if (grand != 0) {
      if (grand > 0) (void)!::write(pidfd[1], &grand, sizeof grand);
      ::_exit(grand < 0 ? 1 : 0);
    }
    int devnull = ::open("/dev/null", O_RDWR);  // raw open: the device itself, for a child's standard streams
    if (devnull >= 0) {
      ::dup2(devnull, 0);
      ::dup2(devnull, 1);
      ::dup2(devnull, 2);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    char fail = 1;
    (void)!::write(pipefd[1], &fail, 1);
    ::_exit(127);
  }
  ::close(pipefd[1]);
  ::close(pidfd[1]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  pid_t grand = 0;
  const bool known = ::read(pidfd[0], &grand, sizeof grand) == static_cast<ssize_t>(sizeof grand);
  ::close(pidfd[0]);
  char buf;
  // The pipe closes on a successful exec (close-on-exec); a byte means exec failed.
  ssize_t n = ::read(pipefd[0], &buf, 1);
  ::close(pipefd[0]);
  const bool started = n == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (started && known && startedPid) *startedPid = grand;
  return started;
}

}  // namespace vt
