// Writes that fail for as long as an object of this kind lives: every write of the process past
// `bytes` into a file fails with EFBIG, as on a full disk, and no signal ends the process for it.
// Unlike a link, a pipe or a folder put in a file's place, which the programs move aside, this
// holds for the superuser too.
#pragma once
#include <sys/resource.h>

#include <csignal>
#include <cstddef>

namespace vt::test {

class FailingWrites {
 public:
  explicit FailingWrites(std::size_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    oldSignal_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_;
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FailingWrites() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldSignal_);
  }
  FailingWrites(const FailingWrites&) = delete;
  FailingWrites& operator=(const FailingWrites&) = delete;

 private:
  rlimit old_{};
  void (*oldSignal_)(int) = nullptr;
};

}  // namespace vt::test
