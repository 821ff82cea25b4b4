// Our two programs run by tests as real processes: on the test's own data, config and
// runtime folders below one home folder, offscreen, with the dialog log in the home
// folder; stopped by their process ids.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/time_limits.h"

extern char** environ;

namespace vt::test {

// Polls cond every 20 ms until it holds or the limit passes (meanwhile runs between polls).
template <class F>
bool WaitFor(F&& cond, std::chrono::milliseconds limit, const std::function<void()>& meanwhile = {}) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (cond()) return true;
    if (meanwhile) meanwhile();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return cond();
}

class Program {
 public:
  // args: the program's arguments; extraEnv: further NAME=value entries for its environment;
  // errorFile: where its standard error goes ("" for the test's own).
  Program(const std::string& exe, const std::string& home, const std::vector<std::string>& args = {},
          const std::vector<std::string>& extraEnv = {}, const std::string& errorFile = "") {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      std::string v = *e;
      if (v.rfind("VELTRANE_", 0) == 0 || v.rfind("QT_QPA_PLATFORM=", 0) == 0 || v.rfind("XDG_", 0) == 0 ||
          v.rfind("HOME=", 0) == 0)
        continue;
      env.push_back(v);
    }
    env.push_back("VELTRANE_DATA=" + home + "/data");
    env.push_back("VELTRANE_DIALOG_LOG=" + home + "/dialogs.log");
    env.push_back("QT_QPA_PLATFORM=offscreen");
    env.push_back("HOME=" + home);
    env.push_back("XDG_CONFIG_HOME=" + home + "/config");
    env.push_back("XDG_RUNTIME_DIR=" + home + "/run");
    // An entry of extraEnv takes the place of one of the same name above.
    for (const std::string& e : extraEnv) {
      const std::string name = e.substr(0, e.find('=') + 1);
      std::erase_if(env, [&](const std::string& v) { return v.rfind(name, 0) == 0; });
      env.push_back(e);
    }
    std::filesystem::create_directories(home + "/run");
    std::filesystem::permissions(home + "/run", std::filesystem::perms::owner_all);
    std::vector<char*> envp, argv;
    for (auto& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string arg0 = exe;
    argv.push_back(arg0.data());
    std::vector<std::string> rest = args;
    for (auto& a : rest) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!errorFile.empty())
      posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  ~Program() {
    if (Running()) {
      ::kill(pid_, SIGKILL);
      Wait(std::chrono::seconds(5));
    }
  }
  bool Running() {
    if (pid_ <= 0 || done_) return false;
    int st = 0;
    if (::waitpid(pid_, &st, WNOHANG) == pid_) {
      done_ = true;
      status_ = st;
      return false;
    }
    return true;
  }
  // The exit code, or -1 when the program did not end in time (or was killed).
  int Wait(std::chrono::milliseconds limit) {
    if (!WaitFor([&] { return !Running(); }, limit)) return -1;
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }
  void Signal(int sig) {
    if (Running()) ::kill(pid_, sig);
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  bool done_ = false;
  int status_ = 0;
};

}  // namespace vt::test
