// Whole-process benchmark: the client started on a data folder holding 99,999 received
// mails. Reports the time from launch to the end of start-up (the client's window first
// waiting for input, seen from outside as its main thread sleeping in poll; the transfer
// program's run flag appears a little before), the time of the orderly exit that saves
// every store, and the client's peak memory.
//
//   bench_startup_big [mails] [runs] [date|address]   (BENCH_CLIENT=path: another build's client)
//
// The list is sorted by date, as a new user's starts, or by address (whose sort texts are
// the longest: the sender padded to 64 characters).
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/globals.h"
#include "base/keys.h"
#include "base/oledate.h"
#include "bench/bench_mailbox.h"
#include "bench/measure.h"
#include "bench/spawn.h"
#include "core/document.h"
#include "core/mailboxes.h"
#include "core/startup.h"
#include "models/main_window.h"
#include "records/globals.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// sortColumn: the stored sort column of the message list (6 Date and Time, as a new user's
// list starts; 5 Address).
void BuildStore(const std::string& data, int mails, int sortColumn) {
  gDataPath = data;
  vt::CreateFolders();
  vt::AccountCreateDefault();
  bench::AddReceivedMails(mails, sortColumn);
  vt::SaveDocument(vt::frmMain());
  vt::MessageIDsWrite();
  vt::ResetGlobals();  // this process's own memory is not the client's
}

}  // namespace

int main(int argc, char** argv) {
  const int mails = argc > 1 ? std::atoi(argv[1]) : 99999;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  const bool byAddress = argc > 3 && std::string(argv[3]) == "address";
  // BENCH_CLIENT=path runs another build's client on the same store.
  const char* other = std::getenv("BENCH_CLIENT");
  const std::string client = other && *other ? std::string(other) : std::string(VELTRANE_BINARY_DIR) + "/bin/Veltrane";
  char tmpl[] = "/tmp/vt-bench-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const std::string home = tmpl;
  const std::string data = home + "/data/";

  auto t0 = Clock::now();
  BuildStore(data, mails, byAddress ? 5 : 6);
  std::printf("store: %d mails sorted by %s, Mails.dat %.1f MB, built in %.2f s\n", mails,
              byAddress ? "address" : "date", static_cast<double>(fs::file_size(data + "Mails.dat")) / 1e6,
              std::chrono::duration<double>(Clock::now() - t0).count());

  // The client's own home and config folder (its settings, the certificate store), not the caller's.
  fs::create_directories(home + "/config");
  fs::create_directories(home + "/run");
  fs::permissions(home + "/run", fs::perms::owner_all);
  const std::vector<std::string> set = {
      "VELTRANE_DATA=" + data, "QT_QPA_PLATFORM=offscreen",           "VELTRANE_DIALOG_LOG=" + home + "/dialogs.log",
      "HOME=" + home,          "XDG_CONFIG_HOME=" + home + "/config", "XDG_RUNTIME_DIR=" + home + "/run"};
  std::printf("config folder: %s/config (HOME=%s)\n", home.c_str(), home.c_str());

  std::vector<double> readies, peaks, readyPeaks, exits, waits;
  for (int run = 1; run <= runs; ++run) {
    auto start = Clock::now();
    const pid_t pid = bench::SpawnProgram(client, {"XDG_"}, set);
    if (pid == -1) return 1;
    // Peak memory as the kernel counts it for the client (read while it runs: the figure
    // wait4 gives a spawned child starts from this process's own size).
    long hwmKb = 0, readyKb = 0;
    auto readHwm = [&] {
      std::ifstream st("/proc/" + std::to_string(pid) + "/status");
      std::string line;
      while (std::getline(st, line))
        if (line.rfind("VmHWM:", 0) == 0) hwmKb = std::max(hwmKb, std::atol(line.c_str() + 6));
    };
    // The time the window's thread waited for other threads until ready, as seen every
    // millisecond or so (the time since the last look counts when it waits).
    double waited = 0;
    auto last = Clock::now();
    auto watch = [&] {
      readHwm();
      const auto now = Clock::now();
      if (bench::WaitsForAnotherThread(pid)) waited += std::chrono::duration<double>(now - last).count();
      last = now;
    };
    while (!fs::exists(data + "Temp/server.tmp")) {
      watch();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const double flag = std::chrono::duration<double>(Clock::now() - start).count();
    if (!bench::WaitUntilWaitingForInput(pid, 600000, watch)) std::printf("run %d: the window never waited\n", run);
    double ready = std::chrono::duration<double>(Clock::now() - start).count();
    readHwm();
    readyKb = hwmKb;
    auto exitStart = Clock::now();
    ::kill(pid, SIGTERM);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      readHwm();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    double exitTime = std::chrono::duration<double>(Clock::now() - exitStart).count();
    std::printf(
        "run %d: ready after %.3f s (run flag at %.3f s, waiting for other threads %.0f ms; peak memory %.1f "
        "MB), exit (save of every store) %.3f s, peak memory %.1f MB, rc %d\n",
        run, ready, flag, waited * 1000, readyKb / 1024.0, exitTime, hwmKb / 1024.0,
        WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    readies.push_back(ready);
    waits.push_back(waited * 1000);
    readyPeaks.push_back(readyKb / 1024.0);
    peaks.push_back(hwmKb / 1024.0);
    exits.push_back(exitTime);
  }
  auto median = [](std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
  };
  std::printf(
      "median of %d runs: ready after %.3f s (waiting for other threads %.0f ms; peak memory %.1f MB), exit %.3f s, "
      "peak memory %.1f MB\n",
      runs, median(readies), median(waits), median(readyPeaks), median(exits), median(peaks));
  std::printf("goal with 99,999 mails: ready in at most 1.5 s, peak memory at most 150 MB\n");
  // Medians of 3 runs on the shared 8-core machine (load average about 2), side by side with
  // this build's: before the mail records kept their long texts packed and their bodies in
  // the store file, and the list rows their texts until shown.
  std::printf("before (same machine): ready after 1.434 s (peak memory 297.7 MB), peak memory 305.5 MB\n");
  // Then, before and after the list rows held their icon keys as shared names and their tool
  // tips only when set.
  std::printf(
      "before shared icon keys: ready after 1.24 s (peak memory 182.4 MB); after: ready after 0.963 s "
      "(peak memory 166.9 MB), peak memory 175.3 MB\n");
  // Then, with the list sorted by date (by address in brackets), before and after the mail
  // records held their mailbox and folder keys interned, the key indexes became flat tables
  // of positions, and the list rows held their tag, cell icons and cell texts compactly.
  std::printf(
      "before interned keys, flat indexes and compact rows: peak memory 169.4 MB (175.5 MB); after: ready "
      "after 0.594 s, peak memory 135.5 MB (141.8 MB)\n");
  std::string written;
  for (const auto& e : fs::recursive_directory_iterator(home + "/config"))
    if (e.is_regular_file()) written += " " + fs::relative(e.path(), home + "/config").string();
  std::printf("written to the client's own config folder:%s\n", written.empty() ? " nothing" : written.c_str());
  if (std::getenv("BENCH_KEEP")) {  // for a profiler run on the same data folder
    std::printf("data folder kept: %s\n", data.c_str());
    return 0;
  }
  std::error_code ec;
  fs::remove_all(home, ec);
  return 0;
}
