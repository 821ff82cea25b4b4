/*
 * Finds, deletes, reads and writes files on POSIX calls, mostly by opening a path first and then
 * judging the open descriptor, so that the check and the use concern the same file. Paths with
 * wildcards go through a folder search, while the literal and own-file functions take a name as it
 * stands. ReadAllBytes and ReadOwnFile share one bounded reader, which notes files over their
 * limit in a list under a mutex until TakeRefusedReads empties it. A stop flag can end the long
 * reads between pieces, and one such flag for the whole process is kept here.
 */
#include "base/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include "base/away_threads.h"
#include "base/file_names.h"
#include "base/text.h"

namespace modTools {

namespace {

bool HasWildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

// A link is followed, so a link to a regular file counts as one, and a dangling link does not.
bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A name matches a pattern as in a DOS-style directory search:
// a trailing ".*" also matches a name without any extension, so "*.*" is every file.
bool NameMatches(const std::string& pattern, const char* name) {
  if (::fnmatch(pattern.c_str(), name, FNM_PERIOD) == 0) return true;
  // With "report.*" the name "report" fails the first match, but the stem "report" then fits it. A
  // name that has a dot must match the full pattern.
  if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0 && !std::strchr(name, '.')) {
    std::string stem = pattern.substr(0, pattern.size() - 2);
    return ::fnmatch(stem.c_str(), name, FNM_PERIOD) == 0;
  }
  return false;
}

// Every ordinary, non-hidden file in folder whose name matches the pattern.
std::vector<std::string> MatchFiles(const std::string& folder, const std::string& pattern) {
  std::vector<std::string> out;
  DIR* d = ::opendir(folder.c_str());
  if (!d) return out;
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    if (!NameMatches(pattern, e->d_name)) continue;
    // For the root the folder is dropped, which gives "/name" and not "//name".
    std::string full = (folder == "/" ? "" : folder) + "/" + e->d_name;
    if (IsRegularFile(full)) out.push_back(full);
  }
  ::closedir(d);
  return out;
}

}  // namespace

// A hidden name gives 0 even when the file is there, as the pattern search skips such names too.
int16_t FileExists(const std::string& path) {
  if (path.empty()) return 0;
  std::string folder, name;
  SplitPath(path, folder, name);
  if (name.empty()) return 0;
  if (HasWildcard(name)) return MatchFiles(folder, name).empty() ? 0 : 1;
  if (name[0] == '.') return 0;
  return IsRegularFile(path) ? 1 : 0;
}

// Gives 0 when every target was removed, and 1 when nothing matched or at least one removal
// failed. A failure does not stop the loop, so the other targets still go.
int16_t DeleteFiles(const std::string& pathOrPattern) {
  std::string folder, name;
  SplitPath(pathOrPattern, folder, name);
  if (name.empty()) return 1;
  std::vector<std::string> targets;
  if (HasWildcard(name)) {
    targets = MatchFiles(folder, name);
  } else if (IsRegularFile(pathOrPattern)) {
    targets.push_back(pathOrPattern);
  }
  if (targets.empty()) return 1;
  int16_t err = 0;
  for (const auto& t : targets)
    if (::unlink(t.c_str()) != 0) err = 1;
  return err;
}

// Wildcards have no meaning here: "*.txt" is one file of that name. As lstat does not follow
// links, a link is itself removed and its target stays. A file that vanishes between the two calls
// counts as deleted, hence the second ENOENT test.
bool DeleteFileLiteral(const std::string& path) {
  if (path.empty()) return false;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;  // already gone
  if (S_ISDIR(st.st_mode)) return false;                        // folders are never deleted
  return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

void DeleteFilesAway(std::vector<std::string> paths) {
  constexpr std::size_t kFew = 16;
  // Counted before the lambda takes the vector over; afterwards the size of paths would say
  // nothing.
  const bool few = paths.size() <= kFew;
  auto run = [paths = std::move(paths)] {
    for (const std::string& p : paths) DeleteFileLiteral(p);
  };
  if (few) {
    run();
    return;
  }
  try {
    vt::StartAwayThread("vt-delete", std::move(run));
  } catch (const std::system_error&) {
    run();  // no thread to be had
  }
}

// Walks down from root one folder at a time, holding a descriptor for the folder reached. Each
// part of rel must be a real folder of the effective user, and a link or a foreign folder ends the
// walk with false. True means that the folder could be listed, not that every chosen file was
// removed.
bool DeleteInOwnFolder(const std::string& root, const std::string& rel, const std::function<bool(const char*)>& which) {
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (std::size_t i = 0; fd >= 0 && i < rel.size();) {
    std::size_t slash = rel.find('/', i);
    if (slash == std::string::npos) slash = rel.size();
    const std::string part = rel.substr(i, slash - i);
    i = slash + 1;
    if (part.empty()) continue;
    // Opened relative to the descriptor held, so renaming or replacing a folder higher up during
    // the walk cannot lead it elsewhere.
    const int next = ::openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(fd);
    fd = next;
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid())) {
      ::close(fd);
      fd = -1;
    }
  }
  if (fd < 0) return false;
  // From here the stream owns the descriptor and closedir closes it; it is closed by hand just
  // when fdopendir fails.
  DIR* d = ::fdopendir(fd);
  if (!d) {
    ::close(fd);
    return false;
  }
  while (dirent* e = ::readdir(d)) {
    struct stat st {};
    // The entry itself is examined and not a link's target, and the caller's test is asked about
    // regular files alone.
    if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) && which(e->d_name))
      (void)::unlinkat(::dirfd(d), e->d_name, 0);
  }
  ::closedir(d);
  return true;
}

// An error and the end of the file look alike to the caller: out is simply shorter than size.
void ReadUpTo(int fd, std::size_t size, std::string& out) {
  out.resize(size);
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, out.data() + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  out.resize(got);
}

int OpenFileToRead(const std::string& path) {
  // Not blocking on the open: a pipe or a device in the file's place is refused below.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    // Set after the close, which could change errno itself.
    errno = EINVAL;
    return -1;
  }
  return fd;
}

namespace {

// Once set it is not cleared again; its address can be given to the reads as their stop flag.
std::atomic<bool> gProgramEnding{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set in a signal handler");

// The mutex guards both containers. Taking the messages empties untaken but leaves told, so a file
// already reported stays quiet until its size changes.
struct RefusedReads {
  std::mutex mu;
  std::vector<std::string> untaken;
  std::set<std::pair<std::string, std::uint64_t>> told;  // (path, size): each told once
};
RefusedReads& refused() {
  static RefusedReads* const r = new RefusedReads;  // never freed: reads may run until the end
  return *r;
}

// Rounds up, so that a file just over a bound does not appear equal to it: 1,048,576 bytes give "1
// MB" and 1,048,577 give "2 MB".
std::string Megabytes(std::uint64_t bytes) {
  return FormatThousands(static_cast<int64_t>((bytes + (1u << 20) - 1) >> 20)) + " MB";
}

// A file over its bound: told once for this path and size.
void Refuse(const std::string& path, std::uint64_t size, std::size_t limit) {
  RefusedReads& r = refused();
  std::lock_guard<std::mutex> lock(r.mu);
  if (!r.told.emplace(path, size).second) return;
  std::string text = "The file " + path + " is not read: it is " + Megabytes(size) + ", and such a file may be " +
                     Megabytes(limit) + " at most.";
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, text.c_str());
  r.untaken.push_back(std::move(text));
}

// The open regular file's `size` bytes, a megabyte at a time; false (errno ECANCELED) when
// stop ended it. A file that got shorter meanwhile gives what it still had.
bool ReadPieces(int fd, std::size_t size, std::string& out, const std::atomic<bool>* stop) {
  constexpr std::size_t kPiece = 1u << 20;
  out.resize(size);
  std::size_t got = 0;
  while (got < size) {
    // Looked at before each piece, so a stop takes effect after at most one more read of a
    // megabyte. What was read so far is thrown away.
    if (stop && stop->load()) {
      out.clear();
      errno = ECANCELED;
      return false;
    }
    const ssize_t n = ::read(fd, out.data() + got, std::min(kPiece, size - got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  out.resize(got);
  return true;
}

// Reads the open descriptor whole when it is a regular file within the limit (and, with
// ownOnly, of this user); closes it.
bool ReadOpened(int fd, const std::string& path, std::string& out, std::size_t limit, bool ownOnly,
                const std::atomic<bool>* stop) {
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (!ownOnly || st.st_uid == ::geteuid());
  int err = ok ? 0 : EINVAL;
  // Compared before any buffer is sized, so an oversized file costs no memory.
  if (ok && static_cast<std::uint64_t>(st.st_size) > limit) {
    Refuse(path, static_cast<std::uint64_t>(st.st_size), limit);
    ok = false;
    err = EFBIG;
  }
  if (ok) {
    ok = ReadPieces(fd, static_cast<std::size_t>(st.st_size), out, stop);
    err = ok ? 0 : errno;
  }
  ::close(fd);
  // Set last because close may overwrite it; the caller finds EINVAL, EFBIG, ECANCELED or 0 here.
  errno = err;
  return ok;
}

}  // namespace

const std::atomic<bool>* ProgramEnding() { return &gProgramEnding; }

void EndProgramReads() { gProgramEnding.store(true); }

std::vector<std::string> TakeRefusedReads() {
  RefusedReads& r = refused();
  std::lock_guard<std::mutex> lock(r.mu);
  std::vector<std::string> out;
  out.swap(r.untaken);
  return out;
}

bool ReadAllBytes(const std::string& path, std::string& out, std::size_t limit, const std::atomic<bool>* stop) {
  out.clear();
  // Not blocking on the open: a pipe or a device in the file's place is refused below.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  return ReadOpened(fd, path, out, limit, false, stop);
}

bool ReadOwnFile(const std::string& path, std::string& out, std::size_t limit, const std::atomic<bool>* stop) {
  out.clear();
  // O_NOFOLLOW refuses a link as the last part of the path; links among the folders before it are
  // still followed.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  return ReadOpened(fd, path, out, limit, true, stop);
}

int OpenOwnFileToRead(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  // Non-blocking mode was needed for the open alone, so it is taken off before the caller gets the
  // descriptor.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Tells the reasons for a failure apart, so that the caller can name them, and adds nothing to the
// list of refused reads. In every case but Read, out is empty, even if part of the file had
// arrived.
ChosenRead ReadChosenFile(const std::string& path, std::string& out, std::size_t limit, const std::atomic<bool>* stop) {
  out.clear();
  // Not blocking on the open: opening a pipe for reading would wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  // ENXIO is what opening a socket gives, so something is there but it is no file.
  if (fd < 0) return errno == ENXIO ? ChosenRead::NotAFile : ChosenRead::CannotRead;
  struct stat st {};
  ChosenRead result = ChosenRead::Read;
  if (::fstat(fd, &st) != 0)
    result = ChosenRead::CannotRead;
  else if (!S_ISREG(st.st_mode))
    result = ChosenRead::NotAFile;
  else if (static_cast<std::uint64_t>(st.st_size) > limit)
    result = ChosenRead::TooLarge;
  else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
    result = ChosenRead::CannotRead;
  constexpr std::size_t kPiece = 1u << 20;
  if (result == ChosenRead::Read) {
    const std::size_t size = static_cast<std::size_t>(st.st_size);
    out.resize(size);
    std::size_t got = 0;
    while (got < size) {
      if (stop && stop->load()) {
        result = ChosenRead::Stopped;
        break;
      }
      const ssize_t n = ::read(fd, out.data() + got, std::min(kPiece, size - got));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) result = ChosenRead::CannotRead;
      if (n <= 0) break;  // an error, or the file got shorter meanwhile
      got += static_cast<std::size_t>(n);
    }
    out.resize(got);
  }
  ::close(fd);
  if (result != ChosenRead::Read) out.clear();
  return result;
}

int OpenOwnFileToWrite(const std::string& path, int flags) {
  // Not blocking on the open: a pipe in the file's place is refused below.
  flags |= O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  int fd = ::open(path.c_str(), flags, 0600);
  if (fd < 0 && errno == ELOOP) {
    // A link in the file's place: only the link goes. What it points to is not ours.
    struct stat st {};
    // O_EXCL makes the second open fail if anything, another link included, has taken the name
    // since the unlink.
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && ::unlink(path.c_str()) == 0 && (flags & O_CREAT))
      fd = ::open(path.c_str(), flags | O_EXCL, 0600);
  }
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The first letter of mode alone decides: "a" appends, and any other empties the file.
std::FILE* OpenOwnStreamToWrite(const std::string& path, const char* mode) {
  const bool append = mode[0] == 'a';
  const int fd = OpenOwnFileToWrite(path, O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC));
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, append ? "a" : "w");
  // On success the stream owns the descriptor and fclose will close it.
  if (!f) ::close(fd);
  return f;
}

// A write may take fewer bytes than offered, so the rest is offered again. After false, a first
// part of the bytes may already be in the file.
bool WriteAllBytes(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The result "" can mean a missing, hidden, unreadable or oversized file as well as an empty one.
std::string ReadFile(const std::string& path, std::size_t limit) {
  if (FileExists(path) != 1) return "";
  std::string bytes;
  if (!ReadAllBytes(path, bytes, limit)) return "";
  return vt::TrimSpaces(vt::DecodeStoredText(bytes));
}

std::string FormatThousands(int64_t n) {
  bool neg = n < 0;
  std::string digits = std::to_string(neg ? -n : n);
  std::string out;
  int count = 0;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    // Digits are taken from the right, with a comma before the 4th, 7th and so on: 1234567 becomes
    // "1,234,567", while 123 gets none.
    if (count > 0 && count % 3 == 0) out.insert(out.begin(), ',');
    out.insert(out.begin(), *it);
    ++count;
  }
  return neg ? "-" + out : out;
}

// An empty file gives "0", which keeps it apart from the "" for no regular file.
std::string GetFileSize(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "";
  return FormatThousands(static_cast<int64_t>(st.st_size));
}

}  // namespace modTools
