// A writer that comes to a pipe late: once `after` has passed it opens the pipe for writing
// (letting go whoever waits in the pipe's open for a writer) and closes it at once, unless it
// was released before. Came() says whether it had to: a test asserts that nothing waited on
// the pipe without hanging for good on code that does.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace vt::test {

class LateWriter {
 public:
  LateWriter(std::string path, std::chrono::milliseconds after)
      : path_(std::move(path)), thread_([this, after] {
          const auto deadline = std::chrono::steady_clock::now() + after;
          while (!released_ && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
          // Opened again and again while a reader may still be on its way to the open.
          while (!released_) {
            const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
              came_ = true;
              ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
          }
        }) {}
  ~LateWriter() {
    Release();
    thread_.join();
  }
  LateWriter(const LateWriter&) = delete;
  LateWriter& operator=(const LateWriter&) = delete;
  void Release() { released_ = true; }
  bool Came() const { return came_; }

 private:
  std::string path_;
  std::atomic<bool> released_{false}, came_{false};
  std::thread thread_;
};

}  // namespace vt::test
