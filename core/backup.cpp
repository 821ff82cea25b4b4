#include "core/backup.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

#include "base/dates.h"
#include "base/file_names.h"
#include "base/file_system.h"
#include "base/globals.h"
#include "base/paths.h"
#include "base/text.h"
#include "core/document.h"
#include "core/handover.h"
#include "core/prefs.h"
#include "core/startup.h"
#include "platform/zip/zip_archive.h"
#include "records/main_window.h"

namespace vt {

namespace fs = std::filesystem;

namespace {

const char* kRestorePrefix = ".restore-";

std::string DataRoot() {
  std::string root = gDataPath;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

// The configuration folder relative to the data folder ("" when it lies outside).
std::string ConfigInsideData() {
  std::error_code ec;
  const fs::path data = fs::weakly_canonical(DataRoot(), ec);
  if (ec) return "";
  std::string config = ConfigFolder();
  while (config.size() > 1 && config.back() == '/') config.pop_back();
  const fs::path conf = fs::weakly_canonical(config, ec);
  if (ec) return "";
  const fs::path rel = conf.lexically_relative(data);
  const std::string r = rel.generic_string();
  if (rel.empty() || r == ".." || r.rfind("../", 0) == 0) return "";
  return r == "." ? std::string(".") : r;
}

bool Skipped(const std::string& rel, const std::string& config) {
  if (rel == kBackupWork || rel == kServerLock) return true;
  if (rel.rfind(kRestorePrefix, 0) == 0) return true;
  if (rel.rfind(kHandOverQueue, 0) == 0) return true;  // links and files waiting for this run
  if (!config.empty() && (config == "." || rel == config || rel.rfind(config + "/", 0) == 0)) return true;
  return false;
}

void Notice(const std::string& subject, const std::string& body) {
  if (backupHooks().postNotice) backupHooks().postNotice("Mailer-Daemon", subject, body);
}

// Copies src to dst: written to a temporary file beside dst (mode 0600), flushed, then
// renamed over dst.
bool CopyFileAtomic(const std::string& src, const std::string& dst) {
  int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  std::string tmp = dst + ".part-XXXXXX";
  int out = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (out < 0) {
    ::close(in);
    return false;
  }
  bool ok = ::fchmod(out, 0600) == 0;
  char buf[1 << 16];
  while (ok) {
    const ssize_t got = ::read(in, buf, sizeof buf);
    if (got < 0) ok = false;
    if (got <= 0) break;
    for (ssize_t done = 0; ok && done < got;) {
      const ssize_t w = ::write(out, buf + done, static_cast<size_t>(got - done));
      if (w <= 0)
        ok = false;
      else
        done += w;
    }
  }
  ok = ok && ::fsync(out) == 0;
  ok = ::close(out) == 0 && ok;
  ::close(in);
  ok = ok && ::rename(tmp.c_str(), dst.c_str()) == 0;
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

bool MakeFolders(const fs::path& folder) {
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return true;
  if (!MakeFolders(folder.parent_path())) return false;
  return ::mkdir(folder.c_str(), 0700) == 0 || fs::is_directory(folder, ec);
}

// An archive entry's name as a path inside the data folder; "" when it would land
// anywhere else (absolute, a drive, "..", ".", empty parts, control characters).
std::string SafeRelative(std::string name) {
  std::replace(name.begin(), name.end(), '\\', '/');
  if (!name.empty() && name.back() == '/') name.pop_back();
  if (name.empty() || name.front() == '/') return "";
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = name.find('/', start);
    const std::string part = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (part.empty() || part == "." || part == "..") return "";
    for (char c : part) {
      const auto u = static_cast<unsigned char>(c);
      if (u < 0x20 || u == 0x7f || c == ':') return "";
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return name;
}

// Every regular file below a folder, relative to it.
std::vector<std::string> FilesBelow(const std::string& root) {
  std::vector<std::string> out;
  std::error_code ec;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const fs::file_status st = it->symlink_status(ec);
    if (ec) break;
    if (fs::is_regular_file(st)) out.push_back(it->path().lexically_relative(root).generic_string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The files a restore replaces before it puts the archive's files in place.
std::vector<std::string> ReplacedFiles() {
  std::vector<std::string> out;
  std::error_code ec;
  auto add = [&](const std::string& folder, bool stores) {
    for (const auto& e : fs::directory_iterator(gDataPath + folder, ec)) {
      std::error_code sec;
      if (!fs::is_regular_file(e.symlink_status(sec))) continue;
      const std::string name = e.path().filename().string();
      const std::string ext = ToLowerAscii(modTools::GetExtension(name));
      if (stores && ext != "dat" && ext != "xml" && ext != "jpg" && ext != "gif") continue;
      out.push_back(folder + name);
    }
  };
  add("", true);
  for (const char* folder : {"Attachments/", "Cleanup/", "Temp/", "Temp/Unzip/"}) add(folder, false);
  return out;
}

std::string FreshFolder(const std::string& kind) {
  std::string path = gDataPath + kRestorePrefix + kind + "-XXXXXX";
  if (!::mkdtemp(path.data())) return "";
  return path + "/";
}

void RemoveTree(const std::string& path) {
  std::error_code ec;
  if (!path.empty()) fs::remove_all(path, ec);
}

}  // namespace

BackupHooks& backupHooks() {
  static BackupHooks h;
  return h;
}

std::vector<std::string> BackupFileList() {
  const std::string config = ConfigInsideData();
  std::vector<std::string> out;
  for (std::string& rel : FilesBelow(DataRoot()))
    if (!Skipped(rel, config)) out.push_back(std::move(rel));
  return out;
}

bool BackupSave(const std::string& path) {
  const std::string work = gDataPath + kBackupWork;
  bool saved = false;
  if (!path.empty()) {
    if (backupHooks().progressShow)
      backupHooks().progressShow("Saving backup, please wait...", "Saving backup file to " + path + "...");
    SaveDocument();
    modTools::DeleteFileLiteral(work);
    std::vector<ZipFileSource> files;
    for (const std::string& rel : BackupFileList()) files.push_back({gDataPath + rel, rel});
    std::string error;
    if (!WriteZipFromFiles(files, work, error)) {
      Notice("Error - The backup archive file could not be created", error);
    } else {
      saved = CopyFileAtomic(work, path);
    }
  }
  modTools::DeleteFileLiteral(work);
  if (!path.empty()) {
    if (!saved)
      Notice("Error - The backup file could not be saved",
             "An error was encountered when attempting to save the backup file to: " + path);
    if (backupHooks().progressHide) backupHooks().progressHide();
  }
  return saved;
}

int32_t BackupIntervalMinutes(const MainWindow& w) {
  const bool* c = w.marks.backup;
  if (c[0]) return 0;
  if (c[5]) return 720;
  if (c[4]) return 360;
  if (c[3]) return 180;
  if (c[2]) return 120;
  return 60;
}

bool BackupDue(const MainWindow& w, OleDate now) {
  const int32_t interval = BackupIntervalMinutes(w);
  if (interval == 0 || gBackupPath.empty() || gNumWindows != 0) return false;
  return modTools::MinutesBetween(gLastBackup, now) > interval;
}

RestoreResult RestoreBackupFiles(const std::string& archive, std::string& detail) {
  detail.clear();
  std::vector<ZipListing> listing;
  switch (ListZipFile(archive, listing, detail)) {
    case ZipResult::Ok: break;
    case ZipResult::Damaged: return RestoreResult::Damaged;
    default: return RestoreResult::Unreadable;
  }
  // Check every entry before anything is written; the last entry of a name wins.
  std::map<std::string, uint64_t> take;
  uint64_t total = 0;
  for (uint64_t i = 0; i < listing.size(); ++i) {
    const ZipListing& e = listing[i];
    const std::string rel = SafeRelative(e.name);
    if (rel.empty()) {
      detail = e.name;
      return RestoreResult::UnsafeEntry;
    }
    if (e.folder) continue;
    if (e.link || e.encrypted) {
      detail = e.name;
      return RestoreResult::UnsafeEntry;
    }
    if (Skipped(rel, "")) continue;
    take[rel] = i;
    total += e.size;
  }
  struct statvfs vfs {};
  if (::statvfs(gDataPath.c_str(), &vfs) == 0) {
    const uint64_t room = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    if (total > room) {
      detail = std::to_string(total) + " bytes";
      return RestoreResult::NoRoom;
    }
  }

  const std::string staged = FreshFolder("new");
  if (staged.empty()) {
    detail = gDataPath;
    return RestoreResult::Failed;
  }
  std::map<uint64_t, std::string> byIndex;
  for (const auto& [rel, index] : take) byIndex[index] = rel;
  bool folders = true;
  const bool extracted = ExtractZipFile(
      archive,
      [&](uint64_t index, const ZipListing&) -> std::string {
        auto it = byIndex.find(index);
        if (it == byIndex.end()) return "";
        const fs::path target = fs::path(staged) / it->second;
        if (!MakeFolders(target.parent_path())) {
          folders = false;
          return "";
        }
        return target.string();
      },
      detail);
  if (!extracted || !folders) {
    RemoveTree(staged);
    if (!folders) detail = "a folder cannot be created";
    return RestoreResult::Damaged;
  }

  // Swap in: the replaced files go aside first; every move is noted so that a failure
  // puts them all back.
  const std::string aside = FreshFolder("old");
  if (aside.empty()) {
    RemoveTree(staged);
    detail = gDataPath;
    return RestoreResult::Failed;
  }
  std::vector<std::pair<std::string, std::string>> moves;
  auto move = [&](const std::string& from, const std::string& to) {
    if (!MakeFolders(fs::path(to).parent_path())) return false;
    if (::rename(from.c_str(), to.c_str()) != 0) return false;
    moves.emplace_back(from, to);
    return true;
  };
  bool ok = true;
  for (const std::string& rel : ReplacedFiles())
    if (!(ok = move(gDataPath + rel, aside + rel))) {
      detail = rel;
      break;
    }
  if (ok) {
    for (const std::string& rel : FilesBelow(staged)) {
      const std::string target = gDataPath + rel;
      struct stat st {};
      if (::lstat(target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode) || !move(target, aside + rel)) ok = false;
      }
      if (ok && !move(staged + rel, target)) ok = false;
      if (!ok) {
        detail = rel;
        break;
      }
    }
  }
  if (!ok) {
    for (auto it = moves.rbegin(); it != moves.rend(); ++it) ::rename(it->second.c_str(), it->first.c_str());
    RemoveTree(staged);
    RemoveTree(aside);
    return RestoreResult::Failed;
  }
  RemoveTree(staged);
  RemoveTree(aside);
  return RestoreResult::Restored;
}

std::string RestoreFailureText(RestoreResult result, const std::string& archive, const std::string& detail) {
  std::string why;
  switch (result) {
    case RestoreResult::Restored: return "";
    case RestoreResult::Unreadable: why = "It cannot be read as a backup archive."; break;
    case RestoreResult::Damaged: why = "The archive is damaged (" + detail + ")."; break;
    case RestoreResult::UnsafeEntry:
      why = "The archive holds an entry that would be written outside the data folder (" + detail + ").";
      break;
    case RestoreResult::NoRoom: why = "The disk has not enough room for its files (" + detail + ")."; break;
    case RestoreResult::Failed: why = "Its files could not be put in place (" + detail + ")."; break;
  }
  return "The backup file " + archive + " was not restored. " + why + " Your current data have not been changed.";
}

}  // namespace vt
