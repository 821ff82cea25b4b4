// File, counted-text, field and file-name helpers shared by both programs.
// Nothing here throws; every helper swallows its failures and returns its neutral value.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace modTools {

// 1 when an ordinary, non-hidden file answers to the path (wildcards * and ? allowed
// in the last component), else 0.
int16_t FileExists(const std::string& path);
// Deletes every ordinary file matching the path or pattern (never folders, never hidden
// files). 1 when any error occurred (nothing to delete counts), else 0.
int16_t DeleteFiles(const std::string& pathOrPattern);
// Deletes exactly this one file; the name is never taken as a pattern. True when it is gone.
bool DeleteFileLiteral(const std::string& path);

// Whole-file writers: the new content replaces the old file only once it is complete
// (temporary file in the same folder, flushed, renamed). True on success.
bool WriteFile(const std::string& text, const std::string& path);
bool WriteCountedText(const std::string& text, const std::string& path);
// For the files that are written only while absent: true when the file was created,
// false when it already existed or the write failed.
bool WriteFileIfAbsent(const std::string& bytes, const std::string& path);
// Raw byte writer with the same guarantee as WriteFile; no trimming, no encoding.
bool AtomicWriteFile(const std::string& path, std::string_view bytes, bool onlyIfAbsent = false);
// Reads the whole file's bytes; false when it cannot be read.
bool ReadAllBytes(const std::string& path, std::string& out);

// Many files whose safety is vouched for together. While a SyncBatch lives on the calling
// thread, AtomicWriteFile (and the writers above) still write to a temporary name and
// rename, but leave the flush to disk to the batch: Commit() flushes every file written
// meanwhile and their folders at once, far cheaper than a flush per file. Until Commit()
// returned true a crash of the machine may lose those files, so the caller keeps its own
// copy of what they hold until then. The destructor commits what is left.
class SyncBatch {
 public:
  SyncBatch();
  ~SyncBatch();
  SyncBatch(const SyncBatch&) = delete;
  SyncBatch& operator=(const SyncBatch&) = delete;
  // True when every file written since the last commit (and its folder) is on disk; a
  // file deleted meanwhile needs nothing.
  bool Commit();
  // The batch of the calling thread, nullptr when none.
  static SyncBatch* Current();
  void Add(const std::string& path) { files_.push_back(path); }

 private:
  std::vector<std::string> files_;
  SyncBatch* outer_ = nullptr;
};

// Plain text: the file's characters with spaces removed at both ends; "" when missing.
std::string ReadFile(const std::string& path);
// One counted text (32-bit little-endian N, N bytes); "" when missing, N <= 0 or short.
std::string ReadCountedText(const std::string& path);
std::string EncodeCountedText(std::string_view text);

// File size with thousands separators; "" when missing.
std::string GetFileSize(const std::string& path);
std::string FormatThousands(int64_t n);

// Delimited fields, 1-based; positions are 1-based byte positions.
int32_t FieldCount(std::string_view text, std::string_view delimiter);
int32_t FieldStart(std::string_view text, int32_t n, std::string_view delimiter);
int32_t FieldEnd(std::string_view text, int32_t n, std::string_view delimiter);
std::string GetField(std::string_view text, int32_t n, std::string_view delimiter);
int32_t FindField(std::string_view text, std::string_view list, std::string_view delimiter);
int16_t IsAlphanumeric(std::string_view text, int32_t position);

// File-name parts. Both "/" and "\" separate folders.
std::string GetFileName(std::string_view path);
std::string GetExtension(std::string_view path);
std::string GetBaseName(std::string_view path);

// A name that came from outside (mail, zip, stored file) reduced to a bare file name:
// last component after "/" or "\" or ":", no control characters, no wildcards, never
// "." or "..", never empty ("file" is used then), at most 200 bytes.
std::string SafeFileName(std::string_view name);

// The root every path of the program lives under ("/"), and the folder of sounds.
std::string GetSystemDrive();
std::string GetWindowsFolder();
std::string GetMediaFolder();

// Stand-in for the registry: a small settings file in the config folder.
// -1 when the value was read (out set), else 0 and out "".
int16_t ReadRegistry(const std::string& root, const std::string& keyPath, const std::string& valueName,
                     std::string& out);
bool WriteRegistry(const std::string& root, const std::string& keyPath, const std::string& valueName,
                   const std::string& value);
// The operating system's name (PRETTY_NAME of /etc/os-release): -1 when read, else 0.
int16_t GetWindowsName(std::string& out);

// Folder of the running program (with trailing "/").
std::string ProgramFolder();
// The help page of a topic ("introduction.htm" when empty): the full path of the file
// shipped in help/ beside the program. Opening it is core/help.h's.
std::string HelpTopicPath(const std::string& topic);

}  // namespace modTools
