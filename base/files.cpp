/*
 * Writes files to disk, reads them back whole, and takes apart the strings that go with them:
 * delimited fields, file names and a small name=value settings store. The writers all end in
 * AtomicWriteFile, which fills a temporary file beside the target and then moves it into place;
 * the text and settings readers start from ReadAllBytes. Writers and SyncBatch share one
 * per-thread pointer to the innermost batch: while it is set, AtomicWriteFile hands over the
 * finished path instead of flushing, and Commit flushes later. Wildcards count in the last path
 * component alone, because SplitPath separates it before matching.
 */
#include "base/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "base/paths.h"
#include "base/text.h"

namespace modTools {

namespace {

bool HasWildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

// "a/b.txt" gives "a" and "b.txt", "b.txt" gives "." and itself, "/b.txt" gives "/" and "b.txt". A
// path ending in a slash leaves name empty, which FileExists and DeleteFiles refuse.
void SplitPath(const std::string& path, std::string& folder, std::string& name) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) {
    folder = ".";
    name = path;
  } else {
    folder = slash == 0 ? "/" : path.substr(0, slash);
    name = path.substr(slash + 1);
  }
}

// stat() follows links, so a link to a regular file counts as one; any failure reads as "no".
bool IsRegularFile(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A name matches a pattern as in a DOS-style directory search:
// a trailing ".*" also matches a name without any extension, so "*.*" is every file.
bool NameMatches(const std::string& pattern, const char* name) {
  // FNM_PERIOD keeps a wildcard from matching a leading dot. fnmatch also gives [ ] and the
  // backslash their shell meaning.
  if (::fnmatch(pattern.c_str(), name, FNM_PERIOD) == 0) return true;
  // "*.*" fails on "README" for want of a dot, so the stem "*" is tried and matches. With "read.*"
  // the stem is "read", which adds just the bare name "read".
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
    // Passes over "." and ".." as well as hidden files, among them the temporary files of
    // TempNameFor.
    if (e->d_name[0] == '.') continue;
    if (!NameMatches(pattern, e->d_name)) continue;
    std::string full = (folder == "/" ? "" : folder) + "/" + e->d_name;
    if (IsRegularFile(full)) out.push_back(full);
  }
  ::closedir(d);
  return out;
}

// The temporary file must be in the target's own folder, since rename() and link() cannot cross
// file systems. Its leading dot hides a half-written file from MatchFiles.
std::string TempNameFor(const std::string& path) {
  std::string folder, name;
  SplitPath(path, folder, name);
  static std::mt19937_64 rng{std::random_device{}()};
  char buf[32];
  std::snprintf(buf, sizeof buf, ".%016llx.part", static_cast<unsigned long long>(rng()));
  return (folder == "/" ? "" : folder) + "/" + buf;
}

// write() may take fewer bytes than asked, so the loop goes on from where it stopped; an
// interrupted call is repeated.
bool WriteAllFd(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

// A rename or a new link is an entry in the folder, so the folder needs its own flush before the
// new name is sure to survive a crash. The outcome is not reported to the caller.
void SyncFolderOf(const std::string& path) {
  std::string folder, name;
  SplitPath(path, folder, name);
  int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

}  // namespace

int16_t FileExists(const std::string& path) {
  if (path.empty()) return 0;
  std::string folder, name;
  SplitPath(path, folder, name);
  if (name.empty()) return 0;
  if (HasWildcard(name)) return MatchFiles(folder, name).empty() ? 0 : 1;
  if (name[0] == '.') return 0;
  return IsRegularFile(path) ? 1 : 0;
}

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
  // One file that cannot be deleted does not stop the rest; it just turns the result to 1.
  for (const auto& t : targets)
    if (::unlink(t.c_str()) != 0) err = 1;
  return err;
}

bool DeleteFileLiteral(const std::string& path) {
  if (path.empty()) return false;
  struct stat st{};
  // lstat() looks at the link itself, so a link is removed even when it points nowhere, and its
  // target stays.
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;  // already gone
  if (S_ISDIR(st.st_mode)) return false;                         // folders are never deleted
  return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

bool AtomicWriteFile(const std::string& path, std::string_view bytes, bool onlyIfAbsent) {
  if (path.empty()) return false;
  // This check just spares a useless write. A file that appears after it is still respected,
  // because link() below fails on an existing name.
  if (onlyIfAbsent && ::access(path.c_str(), F_OK) == 0) return false;
  std::string tmp = TempNameFor(path);
  // O_EXCL makes a clash with an existing temporary name fail instead of overwriting that file.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  SyncBatch* batch = SyncBatch::Current();
  // The bytes are flushed before the rename; otherwise a crash could leave the final name on
  // content that never reached the disk. With a batch the flush is left to Commit. The close below
  // runs before ok is consulted, so the descriptor is released after a failed write too.
  bool ok = WriteAllFd(fd, bytes) && (batch || ::fsync(fd) == 0);
  // Files of the program are readable by their owner only, like the data folder.
  ok = (::close(fd) == 0) && ok;
  if (!ok) {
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
  // The batch gets the final path, and only after the move, since Commit opens the file again by
  // that name. With a batch, true therefore means "in place", not yet "on disk".
  if (batch)
    batch->Add(path);
  else
    SyncFolderOf(path);
  return true;
}

namespace {
// One pointer per thread: a batch never collects files written by another thread.
thread_local SyncBatch* gSyncBatch = nullptr;
}  // namespace

// Batches nest: the new one remembers the one before it and takes its place. They must end in
// reverse order on the same thread, as local variables do, or the pointer is restored wrongly.
SyncBatch::SyncBatch() : outer_(gSyncBatch) { gSyncBatch = this; }

// The result of this Commit is lost, so a caller who needs to know must call Commit before the
// batch ends.
SyncBatch::~SyncBatch() {
  Commit();
  gSyncBatch = outer_;
}

SyncBatch* SyncBatch::Current() { return gSyncBatch; }

bool SyncBatch::Commit() {
  bool ok = true;
  // A few files are flushed one by one with their folders; for more, one flush of each
  // file system that holds them is far cheaper (it also brings their folders to disk).
  constexpr std::size_t kFewFiles = 4;
  std::vector<std::string> folders;
  // Devices already flushed, kept across the groups. All files were written before Commit began,
  // so one syncfs() covers those of later groups on the same device too.
  std::vector<dev_t> synced;
  constexpr std::size_t kGroup = 256;  // open descriptors are limited
  // 600 files are handled as groups of 256, 256 and 88, each closed before the next is opened.
  for (std::size_t from = 0; from < files_.size(); from += kGroup) {
    std::vector<int> fds;
    for (std::size_t i = from; i < files_.size() && i < from + kGroup; ++i) {
      int fd = ::open(files_[i].c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) {
        if (errno != ENOENT) ok = false;  // a file deleted meanwhile needs nothing
        continue;
      }
      fds.push_back(fd);
      std::string folder, name;
      SplitPath(files_[i], folder, name);
      folders.push_back(folder);
    }
    // Decided by the total, not by the group, so a small last group of a large batch still goes
    // the syncfs() way.
    const bool few = files_.size() <= kFewFiles;
    for (int fd : fds) {
      if (few) {
        if (::fsync(fd) != 0) ok = false;
      } else {
        struct stat st{};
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
  // Sorting brings equal names together for unique(), so four files in one folder cost one folder
  // flush.
  std::sort(folders.begin(), folders.end());
  folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
  for (const std::string& f : folders) {
    int dfd = ::open(f.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0 || ::fsync(dfd) != 0) ok = false;
    if (dfd >= 0) ::close(dfd);
  }
  // The list is emptied after a failure too: calling Commit again does not retry these files.
  files_.clear();
  return ok;
}

bool WriteFile(const std::string& text, const std::string& path) { return AtomicWriteFile(path, text); }

std::string EncodeCountedText(std::string_view text) {
  std::string out;
  auto n = static_cast<uint32_t>(text.size());
  out.reserve(4 + text.size());
  // Lowest byte first, whatever the machine's own order: a length of 300 (0x12C) becomes 2C 01 00
  // 00.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
  out.append(text);
  return out;
}

bool WriteCountedText(const std::string& text, const std::string& path) {
  return AtomicWriteFile(path, EncodeCountedText(text));
}

bool WriteFileIfAbsent(const std::string& bytes, const std::string& path) {
  return AtomicWriteFile(path, bytes, true);
}

bool ReadAllBytes(const std::string& path, std::string& out) {
  out.clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st{};
  // The check is made on the open descriptor, so it concerns the very file that is read, even if
  // the name is replaced meanwhile.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  out.resize(static_cast<std::size_t>(st.st_size));
  std::size_t got = 0;
  while (got < out.size()) {
    ssize_t n = ::read(fd, out.data() + got, out.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  // If the file shrank after its size was taken, this cuts the zero bytes that resize() had put in
  // the unread tail.
  out.resize(got);
  return true;
}

std::string ReadFile(const std::string& path) {
  // Hidden names give "" here. A pattern may pass this check, but ReadAllBytes then takes it as a
  // literal name.
  if (FileExists(path) != 1) return "";
  std::string bytes;
  if (!ReadAllBytes(path, bytes)) return "";
  return vt::TrimSpaces(vt::DecodeStoredText(bytes));
}

std::string ReadCountedText(const std::string& path) {
  if (FileExists(path) != 1) return "";
  std::string bytes;
  if (!ReadAllBytes(path, bytes) || bytes.size() < 4) return "";
  // Without the step through unsigned char, a byte of 0x80 or more could be sign-extended and
  // spill ones into the higher bytes of the length.
  auto u = [&](int i) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])); };
  auto n = static_cast<int32_t>(u(0) | (u(1) << 8) | (u(2) << 16) | (u(3) << 24));
  // A length with its top bit set comes out negative and is refused. A length of 300 needs at
  // least 304 bytes in the file; bytes beyond the counted ones are ignored.
  if (n <= 0 || static_cast<std::size_t>(n) > bytes.size() - 4) return "";
  return vt::DecodeStoredText(std::string_view(bytes).substr(4, static_cast<std::size_t>(n)));
}

std::string FormatThousands(int64_t n) {
  bool neg = n < 0;
  std::string digits = std::to_string(neg ? -n : n);
  std::string out;
  int count = 0;
  // Built from the right, with a comma before every further group of three: -1234567 gives
  // "1234567", then "1,234,567", then the sign in front.
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    if (count > 0 && count % 3 == 0) out.insert(out.begin(), ',');
    out.insert(out.begin(), *it);
    ++count;
  }
  return neg ? "-" + out : out;
}

std::string GetFileSize(const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "";
  return FormatThousands(static_cast<int64_t>(st.st_size));
}

// Delimiters plus one, so "a,b,," has 4 fields, the last two empty. A delimiter that is not
// exactly one byte makes the whole text one field.
int32_t FieldCount(std::string_view text, std::string_view delimiter) {
  if (text.empty()) return 0;
  if (delimiter.size() != 1) return 1;
  int32_t n = 1;
  for (char c : text)
    if (c == delimiter[0]) ++n;
  return n;
}

int32_t FieldStart(std::string_view text, int32_t n, std::string_view delimiter) {
  if (text.empty() || n < 1 || n > FieldCount(text, delimiter)) return -1;
  if (n == 1) return 1;
  int32_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // In "ab,cd" field 2 follows the delimiter at index 2, and 2 + 2 = 4 is the 1-based place of
    // "c": one step past the delimiter, one for counting from 1. An empty delimiter never gets
    // here, as the count is then 1.
    if (text[i] == delimiter[0] && ++seen == n - 1) return static_cast<int32_t>(i) + 2;
  }
  return -1;
}

int32_t FieldEnd(std::string_view text, int32_t n, std::string_view delimiter) {
  int32_t count = FieldCount(text, delimiter);
  if (text.empty() || n < 1 || n > count) return -1;
  if (n == count) return static_cast<int32_t>(text.size());
  int32_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The 0-based index of the closing delimiter equals the 1-based place of the byte before it:
    // field 1 of "ab,cd" ends at 2.
    if (text[i] == delimiter[0] && ++seen == n) return static_cast<int32_t>(i);
  }
  return -1;
}

std::string GetField(std::string_view text, int32_t n, std::string_view delimiter) {
  int32_t s = FieldStart(text, n, delimiter);
  int32_t e = FieldEnd(text, n, delimiter);
  // An empty field ends one before its start (field 1 of ",b" has s = 1, e = 0). It passes this
  // test and is caught by the next.
  if (s < 1 || e < s - 1 || e > static_cast<int32_t>(text.size())) return "";
  if (e < s) return "";
  return vt::TrimSpaces(text.substr(static_cast<std::size_t>(s - 1), static_cast<std::size_t>(e - s + 1)));
}

// Each field of list is looked for inside text, not the other way round; the number of the first
// one found is returned.
int32_t FindField(std::string_view text, std::string_view list, std::string_view delimiter) {
  if (text.empty()) return -1;
  int32_t count = FieldCount(list, delimiter);
  for (int32_t i = 1; i <= count; ++i) {
    if (vt::ContainsNoCase(text, GetField(list, i, delimiter))) return i;
  }
  return -1;
}

// Gives 1 or -1, never 0, so the result must not be used as a plain truth value. Bytes of
// non-ASCII letters give -1.
int16_t IsAlphanumeric(std::string_view text, int32_t position) {
  if (position < 1 || position > static_cast<int32_t>(text.size())) return -1;
  auto c = static_cast<unsigned char>(text[static_cast<std::size_t>(position - 1)]);
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return 1;
  return -1;
}

// The colon step handles drive names without a separator: "C:a.txt" gives "a.txt". A path ending
// in a separator gives "".
std::string GetFileName(std::string_view path) {
  auto p = path.find_last_of("/\\");
  std::string_view name = p == std::string_view::npos ? path : path.substr(p + 1);
  auto c = name.find_last_of(':');
  if (c != std::string_view::npos) name = name.substr(c + 1);
  return std::string(name);
}

std::string GetExtension(std::string_view path) {
  auto dot = path.find_last_of('.');
  if (dot == std::string_view::npos || dot + 1 == path.size()) return "";
  return vt::ToLowerAscii(path.substr(dot + 1));
}

// Only the last extension goes: "a.tar.gz" gives "a.tar", and ".profile" gives "".
std::string GetBaseName(std::string_view path) {
  std::string name = GetFileName(path);
  auto dot = name.find_last_of('.');
  if (dot == std::string::npos) return name;
  return name.substr(0, dot);
}

std::string SafeFileName(std::string_view name) {
  std::string bare = GetFileName(name);
  std::string out;
  out.reserve(bare.size());
  for (char ch : bare) {
    // As a signed char, the bytes of non-ASCII letters would be negative and be dropped as control
    // characters by the next test.
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) continue;
    if (ch == '*' || ch == '?' || ch == '"' || ch == '<' || ch == '>' || ch == '|') {
      out.push_back('_');
      continue;
    }
    out.push_back(ch);
  }
  // White space goes first, so that a dot behind it becomes the leading one and is stripped below.
  // The emptiness test comes last because each step may use up the name: ".." ends as "file".
  out = vt::TrimWhite(out);
  // A leading dot would hide the file (and "." and ".." name folders).
  while (!out.empty() && out[0] == '.') out.erase(0, 1);
  out = vt::CutToBytes(out, 200);
  if (out.empty()) out = "file";
  return out;
}

std::string GetSystemDrive() { return "/"; }

std::string GetWindowsFolder() { return "/usr/share/"; }

std::string GetMediaFolder() { return ProgramFolder() + "sounds/"; }

namespace {
std::string RegistryFile() { return vt::ConfigFolder() + "registry.ini"; }
std::string RegistryId(const std::string& root, const std::string& keyPath, const std::string& valueName) {
  std::string id = root + "\\" + keyPath + "\\" + valueName;
  // A line break would split the entry and "=" would end the name early, so they become "_". Names
  // that differ in just these characters, such as "a=b" and "a_b", therefore share one entry.
  for (char& c : id)
    if (c == '\n' || c == '\r' || c == '=') c = '_';
  return id;
}
}  // namespace

int16_t ReadRegistry(const std::string& root, const std::string& keyPath, const std::string& valueName,
                     std::string& out) {
  out.clear();
  std::string bytes;
  if (!ReadAllBytes(RegistryFile(), bytes)) return 0;
  std::string id = RegistryId(root, keyPath, valueName);
  std::istringstream in(bytes);
  std::string line;
  while (std::getline(in, line)) {
    // The first "=" ends the name; later ones belong to the value.
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    if (vt::EqualsNoCase(line.substr(0, eq), id)) {
      out = line.substr(eq + 1);
      return -1;
    }
  }
  return 0;
}

bool WriteRegistry(const std::string& root, const std::string& keyPath, const std::string& valueName,
                   const std::string& value) {
  std::string bytes;
  // A missing file leaves bytes empty, and the store then starts with this one entry.
  ReadAllBytes(RegistryFile(), bytes);
  std::string id = RegistryId(root, keyPath, valueName);
  std::string clean = value;
  for (char& c : clean)
    if (c == '\n' || c == '\r') c = ' ';
  std::istringstream in(bytes);
  std::string line, out;
  bool done = false;
  while (std::getline(in, line)) {
    auto eq = line.find('=');
    if (eq != std::string::npos && vt::EqualsNoCase(line.substr(0, eq), id)) {
      // The first matching line is replaced where it stands and later duplicates are dropped; with
      // no match the entry is appended after the loop.
      if (!done) out += id + "=" + clean + "\n";
      done = true;
      continue;
    }
    if (!line.empty()) out += line + "\n";
  }
  if (!done) out += id + "=" + clean + "\n";
  // The folder must exist before the write, as the temporary file is created in it.
  vt::EnsureFolder(vt::ConfigFolder());
  return AtomicWriteFile(RegistryFile(), out);
}

int16_t GetWindowsName(std::string& out) {
  std::ifstream in("/etc/os-release");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("PRETTY_NAME=", 0) == 0) {
      std::string v = line.substr(12);
      // Quotes are removed only as a matching pair; the size test keeps a lone quote from counting
      // as both ends.
      if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
      out = v;
      return -1;
    }
  }
  return 0;
}

std::string ProgramFolder() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "./";
  // readlink() adds no terminating zero, so the string is made from the returned length.
  std::string exe(buf, static_cast<std::size_t>(n));
  auto slash = exe.find_last_of('/');
  return slash == std::string::npos ? "./" : exe.substr(0, slash + 1);
}

std::string HelpTopicPath(const std::string& topic) {
  // SafeFileName drops any folder part, so the topic stays directly in the help folder: "a/b.htm"
  // becomes "b.htm".
  std::string t = SafeFileName(topic.empty() ? "introduction.htm" : topic);
  return vt::HelpFolder() + t;
}

}  // namespace modTools
