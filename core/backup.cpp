#include "core/backup.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>
#include <utility>

#include "base/atomic_write.h"
#include "base/dates.h"
#include "base/file_names.h"
#include "base/file_system.h"
#include "base/globals.h"
#include "base/paths.h"
#include "base/text.h"
#include "core/document.h"
#include "core/handover.h"
#include "core/hooks.h"
#include "core/prefs.h"
#include "core/startup.h"
#include "models/main_window.h"
#include "platform/shell/dialogs.h"
#include "platform/zip/zip_archive.h"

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
  // Half-written files of writes cut short.
  if (modTools::IsWriteLeftover(fs::path(rel).filename().string())) return true;
  if (rel.rfind(kRestorePrefix, 0) == 0) return true;
  if (rel.rfind(kHandOverQueue, 0) == 0) return true;  // links and files waiting for this run
  if (!config.empty() && (config == "." || rel == config || rel.rfind(config + "/", 0) == 0)) return true;
  return false;
}

void Notice(MainWindow& w, const std::string& subject, const std::string& body) {
  if (logicHooks().backup.postNotice) logicHooks().backup.postNotice(w, "Mailer-Daemon", subject, body);
}

// Copies every byte from `in` to `out`: 0, or the errno of the read or write that failed
// (ECANCELED when `stop` was set between two pieces); `copied` gets the bytes so far.
int CopyBytes(int in, int out, const std::atomic<bool>* stop = nullptr,
              const std::function<void(uint64_t)>& copied = {}) {
  char buf[1 << 16];
  uint64_t done = 0;
  for (;;) {
    if (stop && stop->load()) return ECANCELED;
    const ssize_t got = ::read(in, buf, sizeof buf);
    if (got < 0) return errno;
    if (got == 0) return 0;
    errno = 0;
    if (!modTools::WriteAllBytes(out, std::string_view(buf, static_cast<std::size_t>(got)))) return errno ? errno : EIO;
    done += static_cast<uint64_t>(got);
    if (copied) copied(done);
  }
}

// Copies src to dst: written to a temporary file beside dst (mode 0600), flushed, then
// renamed over dst; a copy stopped (until the gate granted the rename) or failed leaves
// nothing beside dst and dst as it was.
bool CopyFileAtomic(const std::string& src, const std::string& dst, modTools::StopGate* gate = nullptr,
                    const std::function<void(uint64_t)>& copied = {}) {
  const int in = modTools::OpenOwnFileToRead(src);
  if (in < 0) return false;
  modTools::AtomicFileWriter out(dst);
  char buf[1 << 16];
  uint64_t done = 0;
  bool ok = true;
  for (;;) {
    if (gate && gate->stop.load()) {
      ok = false;
      break;
    }
    const ssize_t got = ::read(in, buf, sizeof buf);
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    if (!out.Write(std::string_view(buf, static_cast<std::size_t>(got)))) {
      ok = false;
      break;
    }
    done += static_cast<uint64_t>(got);
    if (copied) copied(done);
  }
  ::close(in);
  if (!ok) return false;
  return out.Commit(gate);
}

// Copies src to a new file dst (mode 0600): created only when no file of that name exists,
// flushed with its folder entry; removed again when the copy fails. False with `exists` when
// the name is taken, otherwise with why in `error`.
bool CopyToNewFile(const std::string& src, const std::string& dst, bool& exists, std::string& error) {
  exists = false;
  const int out = modTools::OpenOwnFileToWrite(dst, O_WRONLY | O_CREAT | O_EXCL);
  if (out < 0) {
    exists = errno == EEXIST;
    error = dst + ": " + std::strerror(errno);
    return false;
  }
  const int in = modTools::OpenOwnFileToRead(src);
  int failed = in < 0 ? errno : CopyBytes(in, out);
  if (!failed && ::fsync(out) != 0) failed = errno;
  if (::close(out) != 0 && !failed) failed = errno;
  if (in >= 0) ::close(in);
  if (!failed) {
    // The folder entry too: the restore removes the replaced files once this returns.
    const std::string folder = fs::path(dst).parent_path().string();
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);  // raw open: a folder, to flush it
    if (dir >= 0) {
      (void)::fsync(dir);
      ::close(dir);
    }
    return true;
  }
  ::unlink(dst.c_str());
  error = dst + ": " + std::strerror(failed);
  return false;
}

// The identity of a file (device and inode, not through a link); {0, 0} when it is not there.
std::pair<dev_t, ino_t> FileIdentity(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return {0, 0};
  return {st.st_dev, st.st_ino};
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
  // Never through a link: what a link leads to is not the data folder's.
  for (const char* folder : {"Attachments/", "Cleanup/", "Temp/", "Temp/Unzip/"})
    if (PlainFolder(gDataPath, folder)) add(folder, false);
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

std::vector<std::string> BackupFileList() {
  const std::string config = ConfigInsideData();
  std::vector<std::string> out;
  for (std::string& rel : FilesBelow(DataRoot()))
    if (!Skipped(rel, config)) out.push_back(std::move(rel));
  return out;
}

namespace {
// Writes the archive of the data folder as it stands on disk to its working file
// (kBackupWork), from which it is copied to where it goes; `progress` gets the share written.
bool WriteBackupWork(std::string& error, const std::function<void(double share)>& progress) {
  const std::string work = gDataPath + kBackupWork;
  modTools::DeleteFileLiteral(work);
  std::vector<ZipFileSource> files;
  for (const std::string& rel : BackupFileList()) files.push_back({gDataPath + rel, rel});
  ZipWriteWatch watch;
  watch.progress = progress;
  return WriteZipFromFiles(files, work, error, watch);
}
}  // namespace

BackupWrite WriteBackupFile(const std::string& path, std::string& error, modTools::StopGate* gate,
                            const std::function<void(uint64_t done, uint64_t total)>& step) {
  error.clear();
  const std::string work = gDataPath + kBackupWork;
  modTools::DeleteFileLiteral(work);
  std::vector<ZipFileSource> files;
  for (const std::string& rel : BackupFileList()) files.push_back({gDataPath + rel, rel});
  // The archive is most of the work: its share of the bar is 9 of 10, the copy the rest.
  constexpr uint64_t kSteps = 1000, kArchiveSteps = 900;
  ZipWriteWatch watch;
  const std::atomic<bool>* stop = gate ? &gate->stop : nullptr;
  watch.stop = stop;
  if (step) watch.progress = [&step](double share) { step(static_cast<uint64_t>(share * kArchiveSteps), kSteps); };
  auto stopped = [stop] { return stop && stop->load(); };
  BackupWrite result = BackupWrite::ArchiveFailed;
  if (!WriteZipFromFiles(files, work, error, watch)) {
    if (stopped()) result = BackupWrite::Stopped;
  } else {
    struct stat st {};
    const uint64_t size = ::stat(work.c_str(), &st) == 0 && st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 1;
    std::function<void(uint64_t)> copied;
    if (step)
      copied = [&step, size](uint64_t done) {
        step(kArchiveSteps + std::min<uint64_t>(done, size) * (kSteps - kArchiveSteps) / size, kSteps);
      };
    if (CopyFileAtomic(work, path, gate, copied))
      result = BackupWrite::Saved;
    else
      result = stopped() ? BackupWrite::Stopped : BackupWrite::CopyFailed;
  }
  modTools::DeleteFileLiteral(work);
  return result;
}

void NoticeBackupFailure(MainWindow& w, const std::string& path, BackupWrite result, const std::string& error) {
  if (result == BackupWrite::Saved || result == BackupWrite::Stopped) return;
  if (result == BackupWrite::ArchiveFailed) Notice(w, "Error - The backup archive file could not be created", error);
  Notice(w, "Error - The backup file could not be saved",
         "An error was encountered when attempting to save the backup file to: " + path);
}

bool BackupSave(MainWindow& w, const std::string& path) {
  if (path.empty()) {
    modTools::DeleteFileLiteral(gDataPath + kBackupWork);
    return false;
  }
  if (logicHooks().backup.progressShow)
    logicHooks().backup.progressShow("Saving backup, please wait...", "Saving backup file to " + path + "...");
  SaveDocument(w);
  std::string error;
  const BackupWrite result = WriteBackupFile(path, error, nullptr, logicHooks().backup.progressStep);
  NoticeBackupFailure(w, path, result, error);
  if (logicHooks().backup.progressHide) logicHooks().backup.progressHide();
  return result == BackupWrite::Saved;
}

std::string BeforeRestoreName(OleDate now) {
  const std::string d = modApplication::GetDateStamp(now);  // yyyymmddhhmmss
  return "Before restore " + d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2) + " " + d.substr(8, 4) +
         ".vbf";
}

bool SaveBackupCopy(MainWindow& w, const std::string& folder, OleDate now, std::string& written, std::string& error) {
  SaveDocument(w);
  return WriteBackupCopy(folder, now, written, error);
}

bool WriteBackupCopy(const std::string& folder, OleDate now, std::string& written, std::string& error,
                     const std::function<void(double share)>& progress) {
  written.clear();
  error.clear();
  const std::string work = gDataPath + kBackupWork;
  bool saved = false;
  if (WriteBackupWork(error, progress)) {
    std::string dir = folder;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    const std::string name = BeforeRestoreName(now);
    const std::string stem = name.substr(0, name.size() - 4);
    for (int n = 1; n <= 1000; ++n) {
      const std::string path = dir + "/" + (n == 1 ? name : stem + " (" + std::to_string(n) + ").vbf");
      bool exists = false;
      saved = CopyToNewFile(work, path, exists, error);
      if (saved) written = path;
      if (!exists) break;
    }
  }
  modTools::DeleteFileLiteral(work);
  return saved;
}

int32_t BackupIntervalMinutes(const MainWindow& w) {
  const bool* c = w.mnuFileSaveChecked;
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

namespace {

// The journal of a swap in progress: its state ("swap" while files move, "undo" while the
// user's files move back, "done" once every file of the archive is in place), the two
// working folders, and the files the archive brought.
const char* kJournal = ".restore-journal";

struct Swap {
  std::string staged, aside;         // working folders in the data folder ("" none)
  std::vector<std::string> brought;  // files of the archive, relative to the staged folder
};

bool WriteJournal(const std::string& state, const Swap& s) {
  std::string text = state + "\n" + s.staged + "\n" + s.aside + "\n";
  for (const std::string& rel : s.brought) text += rel + "\n";
  return modTools::AtomicWriteFile(gDataPath + kJournal, text);
}

bool ReadJournal(std::string& state, Swap& s) {
  std::string text;
  if (!modTools::ReadAllBytes(gDataPath + kJournal, text, modTools::kMaxSmallFileBytes)) return false;
  std::vector<std::string> lines;
  for (std::size_t p = 0; p < text.size();) {
    const std::size_t e = text.find('\n', p);
    if (e == std::string::npos) break;
    lines.push_back(text.substr(p, e - p));
    p = e + 1;
  }
  // Only working folders of a restore, directly in the data folder.
  auto folder = [](const std::string& name) {
    return name.rfind(kRestorePrefix, 0) == 0 && name.find('/') == std::string::npos;
  };
  if (lines.size() < 3 || !folder(lines[1]) || !folder(lines[2])) return false;
  state = lines[0];
  s.staged = lines[1];
  s.aside = lines[2];
  for (std::size_t i = 3; i < lines.size(); ++i)
    if (!SafeRelative(lines[i]).empty()) s.brought.push_back(lines[i]);
  return true;
}

// The working folders and the journal go (in that order: the journal tells what they are).
void RemoveWorkFolders(const Swap& s) {
  if (!s.staged.empty()) RemoveTree(gDataPath + s.staged);
  if (!s.aside.empty()) RemoveTree(gDataPath + s.aside);
  modTools::DeleteFileLiteral(gDataPath + kJournal);
}

bool MoveFile(const std::string& from, const std::string& to) {
  return MakeFolders(fs::path(to).parent_path()) && ::rename(from.c_str(), to.c_str()) == 0;
}

bool Present(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Puts the user's files back: first the archive's files that were already in place go back
// to the staged folder, then every file kept aside returns. Each step can be run again after
// a crash. False when a file could not be moved back (the folders are then kept).
bool Undo(const Swap& s, bool archiveFilesPlaced) {
  bool ok = true;
  if (archiveFilesPlaced && !s.staged.empty()) {
    for (const std::string& rel : s.brought)
      if (!Present(gDataPath + s.staged + "/" + rel) && Present(gDataPath + rel))
        ok = MoveFile(gDataPath + rel, gDataPath + s.staged + "/" + rel) && ok;
    if (!ok || !WriteJournal("undo", s)) return false;
  }
  if (!s.aside.empty()) {
    modTools::SyncBatch batch;
    for (const std::string& rel : FilesBelow(gDataPath + s.aside)) {
      const bool moved = MoveFile(gDataPath + s.aside + "/" + rel, gDataPath + rel);
      if (moved) batch.Add(gDataPath + rel);
      ok = moved && ok;
    }
    if (!batch.Commit() || !ok) return false;
  }
  RemoveWorkFolders(s);
  return true;
}

bool IsStoreFile(const std::string& rel) {
  for (const char* f : {"Accounts.dat", "Folders.dat", "Contacts.dat", "Groups.dat", "Mails.dat", "Letters.dat",
                        "Notes.dat", "SpamLog.dat"})
    if (rel == f) return true;
  return false;
}

// Where the archive makes a folder in place of a file of the data folder (a store, the
// settings, the message-id list, or another file of the archive itself), or a file in place
// of one of our folders: such an archive is no backup, and restoring it would leave the
// program unable to write that file. What stands in the way, "" when nothing does.
std::string Misplaced(const std::vector<ZipListing>& listing, const std::map<std::string, uint64_t>& take) {
  std::set<std::string> folders;
  for (const ZipListing& e : listing) {
    const std::string rel = SafeRelative(e.name);
    if (e.folder) folders.insert(rel);
    for (std::size_t slash = rel.find('/'); slash != std::string::npos; slash = rel.find('/', slash + 1))
      folders.insert(rel.substr(0, slash));
  }
  for (const std::string& f : folders)
    if (IsStoreFile(f) || f == kPrefsFile || f == "messageids.txt" || take.count(f)) return "a folder named " + f;
  for (const auto& [rel, index] : take)
    for (const char* own : kOwnFolders)
      if (rel == own) return "a file named " + rel;
  return "";
}

std::string gRecovered;  // what the start did about an interrupted restore

}  // namespace

RestoreResult RestoreBackupFiles(const std::string& archive, std::string& detail, const RestoreCopy& keepCopy,
                                 std::string* kept, const std::function<bool()>& stopAsked) {
  detail.clear();
  bool stopped = false;
  const auto stopping = [&] { return stopped = stopped || (stopAsked && stopAsked()); };
  if (kept) kept->clear();
  auto step = [](uint64_t done, uint64_t total) {
    if (logicHooks().backup.progressStep) logicHooks().backup.progressStep(done, total);
  };
  std::vector<ZipListing> listing;
  switch (ListZipFile(archive, listing, detail, kMostRestoreEntries)) {
    case ZipResult::Ok: break;
    case ZipResult::Damaged: return RestoreResult::Damaged;
    case ZipResult::OverBudget: return RestoreResult::TooLarge;
    default: return RestoreResult::Unreadable;
  }
  // Check every entry before anything is written; the last entry of a name wins.
  std::map<std::string, uint64_t> take;
  uint64_t total = 0, unpacked = 0;
  bool stores = false;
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
    unpacked += e.size;
    if (Skipped(rel, "")) continue;
    take[rel] = i;
    total += e.size;
    stores = stores || IsStoreFile(rel);
  }
  std::error_code ec;
  const uint64_t archiveBytes = fs::file_size(archive, ec);
  if (ec || unpacked > archiveBytes * kMostRestoreRatio + kRestoreAllowance) {
    detail = std::to_string(unpacked) + " bytes from an archive of " + std::to_string(archiveBytes);
    return RestoreResult::TooLarge;
  }
  if (!stores) return RestoreResult::NotABackup;
  detail = Misplaced(listing, take);
  if (!detail.empty()) return RestoreResult::Damaged;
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
  const uint64_t steps = 2 * take.size() + 1;  // unpacked, put in place, then done
  uint64_t done = 0;
  std::map<uint64_t, std::string> byIndex;
  for (const auto& [rel, index] : take) byIndex[index] = rel;
  bool folders = true;
  {
    // The unpacked files reach the disk together, once, before any of them is put in place.
    modTools::SyncBatch batch;
    const bool extracted = ExtractZipFile(
        archive,
        [&](uint64_t index, const ZipListing&) -> std::string {
          auto it = byIndex.find(index);
          if (it == byIndex.end() || stopping()) return "";
          const fs::path target = fs::path(staged) / it->second;
          if (!MakeFolders(target.parent_path())) {
            folders = false;
            return "";
          }
          step(++done, steps);
          batch.Add(target.string());
          return target.string();
        },
        detail);
    if (stopping()) {
      RemoveTree(staged);
      return RestoreResult::Stopped;
    }
    if (!extracted || !folders || !batch.Commit()) {
      RemoveTree(staged);
      if (!folders) detail = "a folder cannot be created";
      return RestoreResult::Damaged;
    }
  }

  // The data about to be replaced are kept first; without that copy nothing is replaced.
  std::string copy;
  if (keepCopy) {
    const bool written = keepCopy(copy, detail);
    if (kept) *kept = copy;
    if (!written) {
      RemoveTree(staged);
      return RestoreResult::NotKept;
    }
  }
  if (stopping()) {
    RemoveTree(staged);
    return RestoreResult::Stopped;
  }

  // Swap in: the replaced files go aside first, then the archive's files take their place.
  // The journal, written before the first move, lets a start after a crash put it right.
  const std::string aside = FreshFolder("old");
  Swap swap;
  swap.staged = fs::path(staged).parent_path().filename().string();
  swap.aside = fs::path(aside).parent_path().filename().string();
  swap.brought = FilesBelow(staged);
  if (aside.empty() || !WriteJournal("swap", swap)) {
    RemoveTree(staged);
    RemoveTree(aside);
    detail = gDataPath;
    return RestoreResult::Failed;
  }
  bool ok = true;
  const auto copyId = copy.empty() ? std::pair<dev_t, ino_t>{0, 0} : FileIdentity(copy);
  for (const std::string& rel : ReplacedFiles()) {
    // The copy just written stays, should it lie in a folder the restore empties.
    if (copyId.second != 0 && FileIdentity(gDataPath + rel) == copyId) continue;
    if (!(ok = MoveFile(gDataPath + rel, aside + rel))) {
      detail = rel;
      break;
    }
  }
  if (ok) {
    // The moves reach the disk together, before the journal says they are done.
    modTools::SyncBatch placed;
    for (std::size_t i = 0; ok && i < swap.brought.size(); ++i) {
      const std::string& rel = swap.brought[i];
      const std::string target = gDataPath + rel;
      // Whatever stands in the file's place (a file, a folder, a link) goes aside with the
      // replaced files; no file goes in through a link.
      if (!PlainFolder(gDataPath, fs::path(rel).parent_path().string()) ||
          (Present(target) && !MoveFile(target, aside + rel)))
        ok = false;
      if (ok && !MoveFile(staged + rel, target)) ok = false;
      if (!ok) detail = rel;
      placed.Add(target);
      step(++done, steps);
    }
    if (ok && !placed.Commit()) ok = false;
  }
  if (!ok || !WriteJournal("done", swap)) {
    Undo(swap, true);
    return RestoreResult::Failed;
  }
  step(steps, steps);
  // Asked to stop by now (an exit): the replaced files kept aside are not removed here, which
  // costs a removal of each; the journal says every file is in place, and the next start
  // removes them and tells that the restore was finished (RecoverInterruptedRestore).
  if (!stopping()) RemoveWorkFolders(swap);
  return RestoreResult::Restored;
}

std::string RecoverInterruptedRestore() {
  gRecovered.clear();
  std::string state;
  Swap swap;
  const bool journal = ReadJournal(state, swap);
  if (journal && state == "done") {
    RemoveWorkFolders(swap);
    gRecovered =
        "A restore of a backup was cut short after every file of the backup was in place. It has been finished: "
        "your data are those of the backup.";
    return gRecovered;
  }
  if (journal) {
    if (Undo(swap, state == "swap"))
      gRecovered =
          "A restore of a backup was cut short before all its files were in place. It has been undone: your data "
          "are as they were before it.";
    else
      gRecovered = "A restore of a backup was cut short, and your files could not all be put back. They are in " +
                   gDataPath + swap.aside + ".";
    return gRecovered;
  }
  // No journal: the restore ended before it moved anything (or a journal could not be
  // read): whatever was kept aside goes back, the unpacked files go.
  std::error_code ec;
  bool found = false;
  for (const auto& e : fs::directory_iterator(gDataPath, ec)) {
    const std::string name = e.path().filename().string();
    if (name.rfind(kRestorePrefix, 0) != 0 || !e.is_directory(ec)) continue;
    found = true;
    Swap leftover;
    if (name.rfind(std::string(kRestorePrefix) + "old-", 0) == 0)
      leftover.aside = name;  // the user's files: put back
    else
      leftover.staged = name;  // unpacked files: dropped
    Undo(leftover, false);
  }
  if (found)
    gRecovered =
        "A restore of a backup was cut short before any of its files were in place. It has been undone: your "
        "data are as they were before it.";
  return gRecovered;
}

void ReportRecoveredRestore() {
  if (!gRecovered.empty()) dialogs().MsgBox(gRecovered, MsgButtons::OK, MsgIcon::Information, "Open Backup");
  gRecovered.clear();
}

std::string RestoreFailureText(RestoreResult result, const std::string& archive, const std::string& detail,
                               const std::string& kept) {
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
    case RestoreResult::NotABackup: why = "It holds none of the files of a backup, so it is not one."; break;
    case RestoreResult::TooLarge:
      why = "It holds far more than a backup of its size can (" + detail + "), so it is not one.";
      break;
    case RestoreResult::NotKept:
      why =
          "Before a restore replaces your current data they are saved to a backup file beside the chosen one, "
          "and that file could not be written (" +
          detail + ").";
      break;
    case RestoreResult::Stopped: why = "The restore was stopped before it replaced any file."; break;
  }
  std::string text = "The backup file " + archive + " was not restored. " + why +
                     " Your current data have not been changed.";
  if (!kept.empty()) text += " A copy of them was saved to " + kept + ".";
  return text;
}

std::string RestoredText(const std::string& archive, const std::string& kept) {
  return "The backup file " + archive + " has been restored.\r\n\r\nThe data it replaced are saved in " + kept +
         ". To have them back, open that file with File > Open Backup.";
}

}  // namespace vt
