// Save Backup As on a large data folder: the client's window (offscreen) as its main() wires
// it, in this process, saving a backup of a data folder of that many megabytes (files that do
// not compress, in Attachments/, beside a new user's stores). Measured: the longest time the
// window's thread served no event while the command ran (a 10 ms timer of its own), the
// command's time, and how often the progress window's bar moved; then the same save run on the
// window's thread whole (BackupSave), as the command once ran it.
//
//   bench_backup_save [MB]   (default 240)
#include <stdlib.h>

#include <QApplication>
#include <QProgressBar>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "base/atomic_write.h"
#include "base/globals.h"
#include "bench/measure.h"
#include "core/backup.h"
#include "platform/shell/dialogs.h"
#include "tests/support/new_data_folder.h"
#include "ui/dialogs/frm_progress.h"

#define VELTRANE_SERVER_PROGRAM VELTRANE_BINARY_DIR "/bin/VeltraneServer"
#include "tests/support/client_in_process.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The longest gap between two turns of a 10 ms timer while `run` runs, and its time.
struct Watched {
  double longestMs = 0, totalMs = 0;
  int barMoves = 0;
};

template <class F>
Watched Watch(F&& run) {
  Watched w;
  auto last = Clock::now();
  int lastValue = -1;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    const auto now = Clock::now();
    w.longestMs = std::max(w.longestMs, Ms(now - last));
    last = now;
    if (auto* p = qobject_cast<vt::ui::frmProgress*>(QApplication::activeModalWidget())) {
      const int value = p->ProgressBar1()->value();
      if (value != lastValue) ++w.barMoves;
      lastValue = value;
    }
  });
  timer.start(10);
  const auto t0 = Clock::now();
  last = t0;
  run();
  w.totalMs = Ms(Clock::now() - t0);
  w.longestMs = std::max(w.longestMs, Ms(Clock::now() - last));
  return w;
}

}  // namespace

int main(int argc, char** argv) {
  const long mb = argc > 1 ? std::atol(argv[1]) : 240;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  char tmpl[] = "/tmp/vt-bench-backup.XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const std::string home = tmpl, data = home + "/data/";
  setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
  setenv("VELTRANE_DATA", data.c_str(), 1);
  QApplication app(argc, argv);
  vt::test::WriteNewDataFolder(data);
  vt::ResetGlobals();
  gDataPath = data;
  fs::create_directories(data + "Attachments");
  uint64_t x = 88172645463325252ull;
  for (long i = 0; i * 8 < mb; ++i) {
    std::string bytes(std::min<long>(8, mb - i * 8) << 20, '\0');
    for (std::size_t k = 0; k + 8 <= bytes.size(); k += 8) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      std::memcpy(&bytes[k], &x, 8);
    }
    if (!modTools::AtomicWriteFile(data + "Attachments/part" + std::to_string(i) + ".bin", bytes)) return 1;
  }
  vt::ScriptedDialogs dialogs;
  vt::SetDialogs(&dialogs);
  vt::test::ClientInProcess client;
  if (!client.Begin()) return 1;
  client.Finish();
  const std::string path = home + "/saved.vbf";
  dialogs.paths.push_back(path);
  const Watched command = Watch([&] { client.window().mnuFileSaveClick(); });
  const bool saved = fs::exists(path);
  fs::remove(path);
  const Watched whole = Watch([&] { (void)vt::BackupSave(client.window(), path); });
  std::printf("data folder of %ld MB of attachments:\n", mb);
  std::printf("  Save Backup As: %s in %.0f ms, longest stall of the window's thread %.0f ms, the bar moved %d times\n",
              saved ? "saved" : "NOT saved", command.totalMs, command.longestMs, command.barMoves);
  std::printf("  the same save whole on the window's thread: %.0f ms, longest stall %.0f ms\n", whole.totalMs,
              whole.longestMs);
  client.Exit();
  client.Close();
  vt::SetDialogs(nullptr);
  std::error_code ec;
  fs::remove_all(home, ec);
  return saved && command.longestMs <= 200 ? 0 : 1;
}
