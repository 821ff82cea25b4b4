// The running transfer's status line and percent (Temp/message.dat,
// Temp/progressPercent.dat). They change with every message, far more often than the
// client looks (twice a second), so a change is put on disk at most every
// kStatusWriteGap ms unless it is forced (the empty text that ends a step always is).
// Each write goes to a temporary name renamed over the file, so the client never sees
// half a file; it is not flushed to the disk: these files describe the moment only.
#pragma once
#include <chrono>
#include <string>

namespace vt {

// A counted text written to a hidden temporary name and renamed over the file.
[[nodiscard]] bool WriteStatusText(const std::string& text, const std::string& path);

class StatusFile {
 public:
  static constexpr int kStatusWriteGap = 100;
  // Writes the text unless the last write was less than the gap ago (force: always).
  void Write(const std::string& text, const std::string& path, bool force = false);
  // The file was deleted: the next write goes through.
  void Forget() { last_ = {}; }
  int GapMs = kStatusWriteGap;

 private:
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace vt
