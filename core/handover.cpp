#include "core/handover.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include "base/atomic_write.h"
#include "base/file_system.h"
#include "base/globals.h"
#include "base/text.h"
#include "core/mailto.h"

namespace vt {

HandOver HandOverFromArgument(const std::string& argument) {
  HandOver h;
  if (IsMailtoLink(argument)) {
    h.file = kMailtoHandOver;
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
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    h.error = path + ": no such file";
    return h;
  }
  h.file = kEmlHandOver;
  h.text = path;
  return h;
}

bool WriteHandOver(const HandOver& handOver, int waitMs) {
  if (handOver.file.empty()) return false;
  // One hand-over at a time: a file the client has not taken yet is never replaced.
  for (int waited = 0;; waited += 50) {
    if (modTools::AtomicWriteFile(gDataPath + handOver.file, handOver.text, true)) return true;
    if (waited >= waitMs || modTools::FileExists(gDataPath + handOver.file) != 1) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

std::string HandedOverEmlPath(const std::string& text) {
  std::string path;
  for (char c : text)
    if (c != '"') path += c;
  path = TrimWhite(path);
  std::error_code ec;
  if (path.empty() || path[0] != '/' || !std::filesystem::is_regular_file(path, ec)) return "";
  return path;
}

}  // namespace vt
