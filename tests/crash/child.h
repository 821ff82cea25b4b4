// A child program started with its own environment, its stdout read through a pipe, and
// killed by its process id.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace vt::test {

class Child {
 public:
  // env: entries that replace those of the same name in this process's environment.
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}) {
    std::vector<std::string> e;
    for (char** p = environ; *p; ++p) {
      std::string v = *p;
      bool replaced = false;
      for (const std::string& n : env) replaced |= v.substr(0, v.find('=') + 1) == n.substr(0, n.find('=') + 1);
      if (!replaced) e.push_back(v);
    }
    for (const std::string& n : env) e.push_back(n);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    std::vector<std::string> args = argv;
    std::vector<char*> a, ep;
    for (auto& s : args) a.push_back(s.data());
    a.push_back(nullptr);
    for (auto& s : e) ep.push_back(s.data());
    ep.push_back(nullptr);
    if (posix_spawn(&pid_, a[0], &fa, nullptr, a.data(), ep.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    out_ = fds[0];
  }
  ~Child() {
    Kill();
    if (out_ >= 0) close(out_);
  }
  bool Started() const { return pid_ > 0; }
  void Kill() {
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      int st = 0;
      ::waitpid(pid_, &st, 0);
      reaped_ = true;
    }
  }
  bool Running() {
    if (pid_ <= 0 || reaped_) return false;
    int st = 0;
    if (::waitpid(pid_, &st, WNOHANG) == pid_) {
      reaped_ = true;
      return false;
    }
    return true;
  }
  // Reads what the child wrote so far (waiting up to ms for something new).
  const std::string& Output(int ms = 0) {
    pollfd p{out_, POLLIN, 0};
    char buf[4096];
    while (out_ >= 0 && ::poll(&p, 1, ms) > 0) {
      ssize_t n = ::read(out_, buf, sizeof buf);
      if (n <= 0) break;
      text_.append(buf, static_cast<std::size_t>(n));
      ms = 0;
    }
    return text_;
  }
  // Waits until the output holds the text.
  bool WaitFor(const std::string& text, std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (Output().find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > end || !Running()) return Output().find(text) != std::string::npos;
      Output(20);
    }
    return true;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  bool reaped_ = false;
  std::string text_;
};

}  // namespace vt::test
