// Restoring a backup of many small files: the time of the whole restore (check, unpack,
// swap in), the files per second, and how often the progress was reported.
//   build/bench/bench_restore_many [files]   (default 20000)
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/atomic_write.h"
#include "base/globals.h"
#include "core/backup.h"
#include "core/hooks.h"
#include "platform/zip/zip_archive.h"

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

}  // namespace

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::atoi(argv[1]) : 20000;
  char tmpl[] = "/tmp/vt-bench-restore-XXXXXX";
  if (!::mkdtemp(tmpl)) return 1;
  const std::string root = tmpl;
  gDataPath = root + "/data/";
  std::filesystem::create_directories(gDataPath + "Temp/Unzip");

  // The archive: the stores and one small message file per mail.
  std::vector<vt::ZipFileSource> sources;
  const std::string source = root + "/source/";
  std::filesystem::create_directories(source);
  modTools::SyncBatch sourceFiles;  // flushed once, not one by one
  auto add = [&](const std::string& name, const std::string& bytes) {
    (void)modTools::AtomicWriteFile(source + name, bytes);
    sources.push_back({source + name, name});
  };
  add("Accounts.dat", std::string("\x1c\0\0\0\0\0", 6));
  for (int i = 0; i < files; ++i)
    add("Mail" + std::to_string(10000 + i) + "x.xml", "<mail>" + std::to_string(i) + "</mail>");
  (void)sourceFiles.Commit();
  std::string error;
  const std::string archive = root + "/many.vbf";
  if (!vt::WriteZipFromFiles(sources, archive, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }

  int reports = 0;
  vt::logicHooks().backup.progressStep = [&](uint64_t, uint64_t) { ++reports; };
  const auto start = Clock::now();
  std::string detail;
  const vt::RestoreResult result = vt::RestoreBackupFiles(archive, detail);
  const double seconds = Seconds(start, Clock::now());
  std::printf("restore of %d files: %s in %.2f s (%.0f files/s), %d progress reports\n", files + 1,
              result == vt::RestoreResult::Restored ? "restored" : detail.c_str(), seconds, (files + 1) / seconds,
              reports);
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  return result == vt::RestoreResult::Restored ? 0 : 1;
}
