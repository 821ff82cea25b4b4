// A named pipe whose every opening for reading is counted. A reader that opens it is never
// held: the pipe's own writer opens the other end at once and closes it again, so the
// reader sees an empty file. Shows code that must never open such a path without hanging
// the test when it does.
#pragma once
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

namespace vt::test {

class CountedPipe {
 public:
  explicit CountedPipe(std::string path) : path_(std::move(path)) {
    ok_ = ::mkfifo(path_.c_str(), 0600) == 0;
    if (!ok_) return;
    writer_ = std::thread([this] {
      while (!done_) {
        const int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);  // returns once a reader opens
        if (!done_) ++opened_;
        if (fd >= 0) ::close(fd);
      }
    });
  }
  ~CountedPipe() {
    if (!ok_) return;
    done_ = true;
    const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);  // lets the writer go
    writer_.join();
    if (fd >= 0) ::close(fd);
  }
  CountedPipe(const CountedPipe&) = delete;
  CountedPipe& operator=(const CountedPipe&) = delete;
  bool Ok() const { return ok_; }
  int Opened() const { return opened_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  bool ok_ = false;
  std::atomic<bool> done_{false};
  std::atomic<int> opened_{0};
  std::thread writer_;
};

}  // namespace vt::test
