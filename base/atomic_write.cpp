#include "base/atomic_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <random>
#include <system_error>

#include "base/away_threads.h"
#include "base/file_names.h"
#include "base/file_system.h"
#include "base/paths.h"

namespace modTools {

namespace {

std::string TempNameFor(const std::string& path) {
  std::string folder, name;
  SplitPath(path, folder, name);
  thread_local std::mt19937_64 rng{std::random_device{}()};  // names are made on helper threads too
  char buf[32];
  std::snprintf(buf, sizeof buf, ".%016llx.part", static_cast<unsigned long long>(rng()));
  return (folder == "/" ? "" : folder) + "/" + buf;
}

void SyncFolderOf(const std::string& path) {
  std::string folder, name;
  SplitPath(path, folder, name);
  int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

thread_local SyncBatch* gSyncBatch = nullptr;

// The final flush of a file about to be put in place.
bool FinalFlush(int fd, const std::string& path) {
  if (gBeforeFinalFlush) gBeforeFinalFlush(path);
  return ::fsync(fd) == 0;
}

}  // namespace

std::function<void(const std::string& path)> gBeforeFinalFlush;
std::function<void()> gBeforeBatchFlush;

bool StopGate::Stop() {
  std::lock_guard<std::mutex> lock(mu_);
  if (committed_) return false;
  stop = true;
  return true;
}

bool StopGate::Commit() {
  std::lock_guard<std::mutex> lock(mu_);
  if (stop.load()) return false;
  committed_ = true;
  return true;
}

bool StopGate::Committed() const {
  std::lock_guard<std::mutex> lock(mu_);
  return committed_;
}

bool IsWriteLeftover(std::string_view name) {
  constexpr std::string_view kEnd = ".part";
  if (name.size() != 1 + 16 + kEnd.size() || name.front() != '.' || name.substr(17) != kEnd) return false;
  return std::all_of(name.begin() + 1, name.begin() + 17,
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool AtomicWriteFile(const std::string& path, std::string_view bytes, bool onlyIfAbsent, StopGate* gate) {
  if (path.empty()) return false;
  // What is not a file at one of our names in the data folder (a pipe, a link) would hold the
  // name for good: it goes aside.
  if (onlyIfAbsent) (void)vt::MoveAsideUnlessFileAt(path);
  if (onlyIfAbsent && ::access(path.c_str(), F_OK) == 0) return false;
  std::string tmp = TempNameFor(path);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  SyncBatch* batch = SyncBatch::Current();
  bool ok = WriteAllBytes(fd, bytes) && (batch || FinalFlush(fd, path));
  // Files of the program are readable by their owner only, like the data folder.
  ok = (::close(fd) == 0) && ok;
  if (!ok || (gate && !gate->Commit())) {
    ::unlink(tmp.c_str());
    return false;
  }
  if (onlyIfAbsent) {
    // link() never replaces an existing file: the reader either sees no file or a whole one.
    int r = ::link(tmp.c_str(), path.c_str());
    ::unlink(tmp.c_str());
    if (r != 0) return false;
  } else if (::rename(tmp.c_str(), path.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return false;
  }
  if (batch)
    batch->Add(path);
  else
    SyncFolderOf(path);
  return true;
}

AtomicFileWriter::AtomicFileWriter(const std::string& path) : path_(path) {
  if (path.empty()) {
    failed_ = true;
    return;
  }
  tmp_ = TempNameFor(path);
  fd_ = ::open(tmp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd_ < 0) failed_ = true;
}

AtomicFileWriter::~AtomicFileWriter() { Abandon(); }

bool AtomicFileWriter::Write(std::string_view bytes) {
  if (failed_) return false;
  if (!WriteAllBytes(fd_, bytes)) failed_ = true;
  return !failed_;
}

void AtomicFileWriter::Abandon() {
  if (fd_ >= 0) {
    ::close(fd_);
    ::unlink(tmp_.c_str());
  } else if (finished_) {
    ::unlink(tmp_.c_str());
  }
  fd_ = -1;
  failed_ = true;
  finished_ = false;
}

bool AtomicFileWriter::Finish() {
  if (failed_ || fd_ < 0) {
    Abandon();
    return false;
  }
  bool ok = FinalFlush(fd_, path_);
  ok = (::close(fd_) == 0) && ok;
  fd_ = -1;
  if (!ok) {
    ::unlink(tmp_.c_str());
    failed_ = true;
    return false;
  }
  finished_ = true;
  return true;
}

bool AtomicFileWriter::PlaceIfAbsent() {
  if (!finished_) return false;
  // What is not a file at one of our names (a pipe, a link) would hold the name for good.
  (void)vt::MoveAsideUnlessFileAt(path_);
  // link() never replaces an existing file.
  const int r = ::link(tmp_.c_str(), path_.c_str());
  ::unlink(tmp_.c_str());
  finished_ = false;
  failed_ = true;  // done: nothing more is written
  if (r != 0) return false;
  SyncFolderOf(path_);
  return true;
}

bool AtomicFileWriter::PlaceIfAbsentAt(const std::string& path) {
  if (!finished_ || path.empty()) return false;
  // link() never replaces an existing file.
  if (::link(tmp_.c_str(), path.c_str()) != 0) {
    const int err = errno;
    if (err != EEXIST) Abandon();
    errno = err;
    return false;
  }
  ::unlink(tmp_.c_str());
  finished_ = false;
  failed_ = true;  // done: nothing more is written
  SyncFolderOf(path);
  return true;
}

bool AtomicFileWriter::Commit(StopGate* gate) {
  if (failed_ || fd_ < 0 || (gate && gate->stop.load())) {
    Abandon();
    return false;
  }
  SyncBatch* batch = SyncBatch::Current();
  bool ok = batch || FinalFlush(fd_, path_);
  ok = (::close(fd_) == 0) && ok;
  fd_ = -1;
  // A stop answered during the flush holds: the file goes, the target stays as it was.
  if (!ok || (gate && !gate->Commit()) || ::rename(tmp_.c_str(), path_.c_str()) != 0) {
    ::unlink(tmp_.c_str());
    failed_ = true;
    return false;
  }
  failed_ = true;  // done: nothing more is written
  if (batch)
    batch->Add(path_);
  else
    SyncFolderOf(path_);
  return true;
}

SyncBatch::SyncBatch() : outer_(gSyncBatch) { gSyncBatch = this; }

SyncBatch::~SyncBatch() {
  (void)Commit();  // a destructor has nobody to tell; callers that must know commit first
  gSyncBatch = outer_;
}

SyncBatch* SyncBatch::Current() { return gSyncBatch; }

namespace {

// Every file (and its folder) on disk; a file deleted meanwhile needs nothing.
bool SyncFiles(const std::vector<std::string>& files) {
  if (gBeforeBatchFlush && !files.empty()) gBeforeBatchFlush();
  bool ok = true;
  // A few files are flushed one by one with their folders; for more, one flush of each
  // file system that holds them is far cheaper (it also brings their folders to disk).
  constexpr std::size_t kFewFiles = 4;
  std::vector<std::string> folders;
  std::vector<dev_t> synced;
  constexpr std::size_t kGroup = 256;  // open descriptors are limited
  for (std::size_t from = 0; from < files.size(); from += kGroup) {
    std::vector<int> fds;
    for (std::size_t i = from; i < files.size() && i < from + kGroup; ++i) {
      int fd = ::open(files[i].c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) {
        if (errno != ENOENT) ok = false;  // a file deleted meanwhile needs nothing
        continue;
      }
      fds.push_back(fd);
      std::string folder, name;
      SplitPath(files[i], folder, name);
      folders.push_back(folder);
    }
    const bool few = files.size() <= kFewFiles;
    for (int fd : fds) {
      if (few) {
        if (::fsync(fd) != 0) ok = false;
      } else {
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
          ok = false;
        } else if (std::find(synced.begin(), synced.end(), st.st_dev) == synced.end()) {
          if (::syncfs(fd) != 0) ok = false;
          synced.push_back(st.st_dev);
        }
      }
      ::close(fd);
    }
    if (!few) folders.clear();
  }
  std::sort(folders.begin(), folders.end());
  folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
  for (const std::string& f : folders) {
    int dfd = ::open(f.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0 || ::fsync(dfd) != 0) ok = false;
    if (dfd >= 0) ::close(dfd);
  }
  return ok;
}

}  // namespace

bool SyncBatch::Commit() {
  const bool ok = SyncFiles(files_);
  files_.clear();
  return ok;
}

struct SyncBatch::Away::State {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false, ok = false;
};

SyncBatch::Away SyncBatch::CommitAway() {
  Away away;
  away.state_ = std::make_shared<Away::State>();
  if (files_.empty()) {
    away.state_->done = away.state_->ok = true;
    return away;
  }
  auto files = std::make_shared<std::vector<std::string>>(std::move(files_));
  files_.clear();
  auto run = [state = away.state_, files] {
    const bool ok = SyncFiles(*files);
    std::lock_guard<std::mutex> lock(state->mu);
    state->ok = ok;
    state->done = true;
    state->cv.notify_all();
  };
  try {
    // Nobody joins it: the thread holds the state and the names, nothing of the caller's.
    vt::StartAwayThread("vt-sync", run);
  } catch (const std::system_error&) {
    run();  // no thread to be had: the flush is done here
  }
  return away;
}

bool SyncBatch::Away::Done() const {
  if (!state_) return true;
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->done;
}

bool SyncBatch::Away::Wait() const {
  if (!state_) return true;
  std::unique_lock<std::mutex> lock(state_->mu);
  state_->cv.wait(lock, [&] { return state_->done; });
  return state_->ok;
}

bool WriteFile(const std::string& text, const std::string& path) { return AtomicWriteFile(path, text); }

bool WriteFileIfAbsent(const std::string& bytes, const std::string& path) { return AtomicWriteFile(path, bytes, true); }

}  // namespace modTools
