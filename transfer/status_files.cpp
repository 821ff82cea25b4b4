/*
 * Puts a short status text on disk by writing its counted form to a temporary file and renaming
 * that over the target, and drops unforced writes that come too soon after the last successful
 * one.
 */
#include "transfer/status_files.h"

#include <fcntl.h>
#include <unistd.h>

#include "base/counted_text.h"
#include "base/file_system.h"

namespace vt {

bool WriteStatusText(const std::string& text, const std::string& path) {
  static unsigned counter = 0;
  // A hidden name beside the file: the file helpers' patterns never match it.
  std::size_t slash = path.find_last_of('/');
  std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string tmp = folder + "." + name + "." + std::to_string(::getpid()) + "." + std::to_string(++counter) + ".part";
  std::string bytes = modTools::EncodeCountedText(text);
  int fd = modTools::OpenOwnFileToWrite(tmp, O_WRONLY | O_CREAT | O_TRUNC);
  if (fd < 0) return false;
  bool ok = modTools::WriteAllBytes(fd, bytes);
  ok = (::close(fd) == 0) && ok;
  if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return false;
  }
  return true;
}

}  // namespace vt

namespace vt {

void StatusFile::Write(const std::string& text, const std::string& path, bool force) {
  auto now = std::chrono::steady_clock::now();
  // A zero last_ means no write counts yet, so the first one and the one after Forget go through.
  // With GapMs at 100, a change 40 ms after a write is dropped, not queued.
  if (!force && last_ != std::chrono::steady_clock::time_point{} && now - last_ < std::chrono::milliseconds(GapMs))
    return;
  if (WriteStatusText(text, path)) last_ = now;
}

}  // namespace vt
