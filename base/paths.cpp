/*
 * Picks the program's folders from environment variables with fallbacks, creates them with
 * owner-only access, and renames out of the way what wrongly stands at their names. The folder
 * getters return a trailing "/", so names are appended directly. The creating and moving functions
 * work below gDataPath, which has to be set, with its trailing "/", before they run. Each move
 * tried is queued in gMovedFolders until TakeMovedFolders collects it.
 */
#include "base/paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "base/globals.h"
#include "base/system.h"

namespace vt {

namespace {
std::string WithSlash(std::string s) {
  if (!s.empty() && s.back() != '/') s.push_back('/');
  return s;
}
std::string EnvOr(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? std::string(v) : std::string();
}
}  // namespace

std::string HomeFolder() {
  std::string home = EnvOr("HOME");
  if (home.empty()) {
    if (passwd* pw = ::getpwuid(::getuid())) home = pw->pw_dir ? pw->pw_dir : "";
  }
  if (home.empty()) home = "/tmp";
  return WithSlash(home);
}

std::string DefaultDataFolder() {
  std::string d = EnvOr("VELTRANE_DATA");
  if (!d.empty()) return WithSlash(d);
  std::string xdg = EnvOr("XDG_DATA_HOME");
  if (xdg.empty()) xdg = HomeFolder() + ".local/share";
  return WithSlash(xdg) + "Veltrane/";
}

std::string ConfigFolder() {
  std::string xdg = EnvOr("XDG_CONFIG_HOME");
  if (xdg.empty()) xdg = HomeFolder() + ".config";
  return WithSlash(xdg) + "Veltrane/";
}

std::string HelpFolder() {
  std::string beside = modTools::ProgramFolder() + "help/";
  struct stat st {};
  if (::stat(beside.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return beside;
#ifdef VELTRANE_SOURCE_HELP
  return VELTRANE_SOURCE_HELP "/";
#else
  return beside;
#endif
}

bool EnsureFolder(const std::string& path) {
  if (path.empty()) return false;
  std::string p;
  std::size_t i = 0;
  // Each pass makes one more level: "/a/b" gives "" (skipped), "/a", then "/a/b". With a trailing
  // "/" the last pass repeats the whole path, which EEXIST lets through.
  while (i <= path.size()) {
    std::size_t slash = path.find('/', i);
    if (slash == std::string::npos) slash = path.size();
    p = path.substr(0, slash);
    if (!p.empty()) {
      if (::mkdir(p.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    i = slash + 1;
  }
  struct stat st {};
  // mkdir reports EEXIST for a plain file too, so the end result is checked here; stat follows
  // links, so a link to a folder passes.
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void TightenFolder(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return;
  // Only removes bits: 0755 becomes 0700 and 0550 becomes 0500.
  if ((st.st_mode & 077) != 0) ::chmod(path.c_str(), st.st_mode & 07700);
}

namespace {
std::vector<MovedFolder> gMovedFolders;

// Something other than a real folder of this user stands at the path.
bool Foreign(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid());
}

// Renames the thing at the folder's name to a free name directly in the data folder (so
// that none is left inside Temp); "" when it cannot.
std::string MoveAside(std::string folder) {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  // Taken before the slashes are replaced: the source stays "Temp/Unzip" while the new name starts
  // "Temp-Unzip.moved-", with "-1" to "-99" added at the end while names are taken.
  const std::string from = gDataPath + folder;
  std::replace(folder.begin(), folder.end(), '/', '-');
  const std::string base = folder + ".moved-" + stamp;
  for (int n = 0; n < 100; ++n) {
    const std::string name = n == 0 ? base : base + "-" + std::to_string(n);
    struct stat st {};
    // rename would silently replace an existing file, so taken names are skipped first.
    if (::lstat((gDataPath + name).c_str(), &st) == 0) continue;
    if (::rename(from.c_str(), (gDataPath + name).c_str()) == 0) return name;
    return "";
  }
  return "";
}
}  // namespace

bool PlainFolder(const std::string& root, const std::string& rel) {
  std::string path = root;
  if (!path.empty() && path.back() != '/') path.push_back('/');
  for (std::size_t i = 0; i < rel.size();) {
    std::size_t slash = rel.find('/', i);
    if (slash == std::string::npos) slash = rel.size();
    path += rel.substr(i, slash - i);
    i = slash + 1;
    struct stat st {};
    // Nothing can exist below a missing folder, so the walk ends here; any other error counts as
    // not plain.
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;  // made when needed
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
    path.push_back('/');
  }
  return true;
}

bool CreateDataFolders() {
  bool ok = EnsureFolder(gDataPath);
  // Parents come first: once a foreign Temp is moved, Temp/Unzip no longer resolves through it.
  for (const char* sub : kOwnFolders) {
    if (!Foreign(gDataPath + sub)) continue;
    const std::string moved = MoveAside(sub);
    gMovedFolders.push_back({sub, moved});
    if (moved.empty()) ok = false;
  }
  // ok stands last so that one failure does not keep the later folders from being made;
  // PlainFolder goes before EnsureFolder because mkdir would follow a linked parent.
  for (const char* sub : {"Temp", "Temp/Unzip", "Cleanup", "Attachments"})
    ok = PlainFolder(gDataPath, sub) && EnsureFolder(gDataPath + sub) && ok;
  return ok;
}

bool MoveAsideUnlessFile(const std::string& rel, bool folderToo) {
  struct stat st {};
  if (::lstat((gDataPath + rel).c_str(), &st) != 0) return errno == ENOENT;
  if (S_ISREG(st.st_mode) || (folderToo && S_ISDIR(st.st_mode))) return true;
  const std::string moved = MoveAside(rel);
  gMovedFolders.push_back({rel, moved, true});
  return !moved.empty();
}

bool MoveAsideUnlessFileAt(const std::string& path, bool folderToo) {
  // The data folder itself is refused too, as nothing would be left for rel.
  if (gDataPath.empty() || path.size() <= gDataPath.size() || path.compare(0, gDataPath.size(), gDataPath) != 0)
    return false;
  return MoveAsideUnlessFile(path.substr(gDataPath.size()), folderToo);
}

std::vector<MovedFolder> TakeMovedFolders() {
  std::vector<MovedFolder> out;
  // The swap leaves the list empty, so each move is reported once.
  out.swap(gMovedFolders);
  return out;
}

}  // namespace vt
