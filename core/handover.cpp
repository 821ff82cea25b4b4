/*
 * Passes the request of a new start to a running client through files. HandOverFromArguments
 * checks the arguments, QueueHandOver writes the result as one file, and TakeHandOver picks it up
 * on the other side. The kind travels only in the file's extension and the order only in its name,
 * so the writer's name format and QueuedKind must change together. The content is just the link or
 * path.
 */
#include "core/handover.h"

#include <dirent.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/atomic_write.h"
#include "base/file_system.h"
#include "base/globals.h"
#include "base/paths.h"
#include "base/text.h"
#include "core/mailto.h"

namespace vt {

namespace {

// A link with a long body still fits; anything larger is no hand-over of ours.
constexpr std::size_t kMaxHandOverBytes = 256 * 1024;

struct KindName {
  HandOverKind kind;
  const char* extension;
};
// Shared by writer and reader. None has no entry, which is why QueueHandOver refuses it.
constexpr KindName kKinds[] = {
    {HandOverKind::Mailto, ".mailto"},
    {HandOverKind::MessageFile, ".eml"},
    {HandOverKind::ShowWindow, ".show"},
};

// "<20 digits>-<digits>.<kind>": the names the queue is made of (a writer's temporary
// file never is one).
HandOverKind QueuedKind(const std::string& name) {
  const std::size_t dash = name.find('-'), dot = name.find('.');
  // For "01700000000123456789-42.show" the dash is at 20 and the dot at 23, so there is at least
  // one digit between them.
  if (dash != 20 || dot == std::string::npos || dot <= dash + 1) return HandOverKind::None;
  for (std::size_t i = 0; i < dot; ++i)
    if (i != dash && !std::isdigit(static_cast<unsigned char>(name[i]))) return HandOverKind::None;
  // Compares everything from the first dot on, so a further suffix after the extension makes the
  // name no match.
  for (const KindName& k : kKinds)
    if (name.compare(dot, std::string::npos, k.extension) == 0) return k.kind;
  return HandOverKind::None;
}

// Reads and deletes one hand-over file; false when there is none or it was no file to read.
bool TakeFile(const std::string& path, HandOverKind kind, HandOver& out) {
  std::string bytes;
  const bool read = modTools::ReadOwnFile(path, bytes, kMaxHandOverBytes);
  // Deleted even when the read failed, or the same file would be met again at every later call.
  modTools::DeleteFileLiteral(path);
  if (!read) return false;
  // An empty file is still a valid hand-over: ShowWindow carries no text.
  out = HandOver{kind, TrimWhite(bytes), ""};
  return true;
}

}  // namespace

HandOver HandOverFromArguments(const std::vector<std::string>& args) {
  HandOver h;
  if (args.empty()) {
    h.kind = HandOverKind::ShowWindow;
    return h;
  }
  if (args.size() > 1) {
    h.error = "expects one mailto link or message file, not " + std::to_string(args.size()) + " arguments";
    return h;
  }
  const std::string& argument = args[0];
  if (IsMailtoLink(argument)) {
    h.kind = HandOverKind::Mailto;
    h.text = argument;
    return h;
  }
  std::string path = argument;
  if (ToLowerAscii(path.substr(0, 7)) == "file://") {
    path = path.substr(7);
    // "file:///path" or "file://localhost/path"; another host is not this machine.
    if (ToLowerAscii(path.substr(0, 9)) == "localhost") path = path.substr(9);
    path = PercentDecode(path);
  }
  if (path.empty() || path[0] != '/') {
    h.error = argument + ": not an absolute path of a message file";
    return h;
  }
  struct stat st {};
  // stat follows links, so a link to a regular file is accepted here.
  if (::stat(path.c_str(), &st) != 0) {
    h.error = path + ": " + (errno == ENOENT || errno == ENOTDIR ? "no such file" : std::strerror(errno));
  } else if (S_ISDIR(st.st_mode)) {
    h.error = path + ": a folder, not a message file";
  } else if (!S_ISREG(st.st_mode)) {
    h.error = path + ": not a regular file";
  } else if (::access(path.c_str(), R_OK) != 0) {
    h.error = path + ": cannot be read";
  } else {
    h.kind = HandOverKind::MessageFile;
    h.text = path;
  }
  return h;
}

bool QueueHandOver(const HandOver& handOver, std::string* why) {
  auto fail = [why](const std::string& reason) {
    if (why) *why = reason;
    return false;
  };
  const KindName* kind = std::find_if(std::begin(kKinds), std::end(kKinds),
                                      [&](const KindName& k) { return k.kind == handOver.kind; });
  if (kind == std::end(kKinds)) return fail("nothing to hand over");
  const std::string folder = gDataPath + kHandOverQueue;
  // Twice: the client removes the queue while it is empty, as it starts and ends.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!EnsureFolder(folder)) continue;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    char name[64];
    // The nanoseconds are padded with zeros to 20 digits so that sorting the names as text sorts
    // them by time. The process number keeps two starts in the same nanosecond apart.
    std::snprintf(name, sizeof name, "%020llu-%ld%s",
                  static_cast<unsigned long long>(now.tv_sec) * 1000000000ull +
                      static_cast<unsigned long long>(now.tv_nsec),
                  static_cast<long>(::getpid()), kind->extension);
    if (modTools::AtomicWriteFile(folder + name, handOver.text, true)) return true;
  }
  return fail("cannot write into " + folder);
}

bool TakeHandOver(HandOver& out) {
  if (TakeFile(gDataPath + kEmlHandOver, HandOverKind::MessageFile, out)) return true;
  if (TakeFile(gDataPath + kMailtoHandOver, HandOverKind::Mailto, out)) return true;
  const std::string folder = gDataPath + kHandOverQueue;
  std::vector<std::string> names;
  // A missing queue folder leaves the list empty, which ends in false like an empty queue.
  if (DIR* d = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(d))
      if (QueuedKind(e->d_name) != HandOverKind::None) names.emplace_back(e->d_name);
    ::closedir(d);
  }
  // readdir gives no particular order; the sort puts the oldest first.
  std::sort(names.begin(), names.end());
  // Stops at the first file that can be read, leaving the others for later calls; unreadable ones
  // before it are dropped on the way.
  for (const std::string& name : names)
    if (TakeFile(folder + name, QueuedKind(name), out)) return true;
  return false;
}

// Quotes go before the trimming, so blanks just inside them are dropped too. The file is checked
// at this point because it may have vanished since the hand-over was written.
std::string HandedOverEmlPath(const std::string& text) {
  std::string path;
  for (char c : text)
    if (c != '"') path += c;
  path = TrimWhite(path);
  struct stat st {};
  if (path.empty() || path[0] != '/' || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "";
  return path;
}

}  // namespace vt
