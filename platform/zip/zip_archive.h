// Zip archives in memory: reading within a budget (received zips are hostile input) and
// writing. Entry names that come out are reduced to bare file names by the caller.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vt {

// Limits for unpacking received archives. Past any of them the archive counts as a zip bomb.
struct ZipBudget {
  uint64_t maxTotalBytes = 200ull << 20;  // bytes unpacked in all
  uint32_t maxEntries = 2000;             // files in one archive
  int maxDepth = 20;                      // zips inside zips
};

struct ZipEntry {
  std::string name;  // the name stored in the archive (may hold folders)
  std::string data;
};

enum class ZipResult { Ok, NotAZip, Damaged, OverBudget, Failed };

// Reads every file entry (folders skipped). bytesUsed is raised by the bytes unpacked and
// checked against budget.maxTotalBytes (pass the running total to budget several archives
// together). Encrypted entries count as damaged.
ZipResult ReadZip(std::string_view archive, const ZipBudget& budget, uint64_t& bytesUsed, std::vector<ZipEntry>& out);

// Writes the entries as one archive (deflated); false on failure.
[[nodiscard]] bool WriteZip(const std::vector<ZipEntry>& entries, std::string& archive);

}  // namespace vt

namespace vt {

// ---- archives on disk (backups of the data folder)

// One file to put into an archive: its path on disk and its name in the archive.
struct ZipFileSource {
  std::string path;
  std::string name;
};

// Writes the files (read from disk while the archive is written, so no file is held in
// memory whole) into a new archive at archivePath, replacing any file there; the entries
// are plain files readable by the owner only. False on failure, with the library's text
// in error.
// `watch` tells how far the writing is and stops it: an archive stopped leaves nothing at
// archivePath (false, with kZipStopped in error).
struct ZipWriteWatch {
  std::function<void(double share)> progress;  // 0 to 1 as the archive is written
  const std::atomic<bool>* stop = nullptr;
};
inline constexpr const char* kZipStopped = "stopped";
[[nodiscard]] bool WriteZipFromFiles(const std::vector<ZipFileSource>& files, const std::string& archivePath,
                                     std::string& error, const ZipWriteWatch& watch = {});

// One entry of an archive on disk, as listed before anything is extracted.
struct ZipListing {
  std::string name;
  uint64_t size = 0;
  bool folder = false;
  bool link = false;  // a symbolic link (Unix attributes)
  bool encrypted = false;
};

// Lists the entries of an archive on disk, checking the archive's structure; an archive of
// more than maxEntries entries is OverBudget (nothing listed).
ZipResult ListZipFile(const std::string& archivePath, std::vector<ZipListing>& out, std::string& error,
                      uint64_t maxEntries = UINT64_MAX);

// Extracts the file entries of an archive on disk: targetFor names the file each listed
// entry goes to ("" skips it; folders are skipped); the file must not exist yet and is
// created with mode 0600, its folder must exist. The bytes are checked against the entry's
// size and checksum. False on the first failure (the partly written file is removed). The
// files are not flushed to disk one by one: the caller flushes them all at once.
[[nodiscard]] bool ExtractZipFile(const std::string& archivePath,
                                  const std::function<std::string(uint64_t index, const ZipListing&)>& targetFor,
                                  std::string& error);

}  // namespace vt
