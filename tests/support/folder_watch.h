// Names of the files of one folder that saw the watched events while the watch lives
// (inotify): a file that another program made and took away again in between is still seen.
// WaitFor waits for such an event, not for a moment in which the file is there.
#pragma once
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace vt::test {

class FolderWatch {
 public:
  // events: IN_OPEN, IN_CREATE, IN_MOVED_TO, ...
  FolderWatch(const std::string& folder, uint32_t events) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    watching_ = fd_ >= 0 && inotify_add_watch(fd_, folder.c_str(), events) >= 0;
  }
  ~FolderWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;
  // The folder is watched.
  bool Ok() const { return watching_; }
  // The names seen since the last call.
  std::vector<std::string> Seen() {
    std::vector<std::string> names;
    alignas(inotify_event) char buf[8192];
    for (ssize_t n; (n = ::read(fd_, buf, sizeof buf)) > 0;) {
      for (char* p = buf; p < buf + n;) {
        auto* e = reinterpret_cast<inotify_event*>(p);
        if (e->len > 0) names.emplace_back(e->name);
        p += sizeof(inotify_event) + e->len;
      }
    }
    return names;
  }
  // Waits until an event came to a name that `match` takes (a name seen before the call and
  // not yet taken by Seen() counts), sleeping in the watch between events; false once
  // `limit` passed without one (a hang: give it a limit no busy machine meets, such as
  // kHangLimit).
  template <class Match>
  bool WaitFor(Match&& match, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      for (const std::string& name : Seen())
        if (match(name)) return true;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (!watching_ || left.count() <= 0) return false;
      pollfd p{fd_, POLLIN, 0};
      (void)::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 60000)));
    }
  }

 private:
  int fd_;
  bool watching_ = false;
};

}  // namespace vt::test
