// End-to-end receive of 2,000 messages: the real VeltraneServer fetches a local Dovecot
// mailbox into incoming<key>.xml at a poll request, the client's intake takes the bundle in
// (reads it and files every message into the store, flushed to disk), and fetchmail fetches
// the same mailbox in the same run. Prints the times, their ratios and the transfer
// program's peak memory.
//
//   bench_e2e_receive [count] [--mixed] [--delay MS]   (as root: it starts its own servers)
//   BENCH_OTHER_SERVER=path/VeltraneServer bench_e2e_receive ...   (another build side by side)
//
// --mixed: the mix a mailbox sees (plain, HTML with its alternative, a small attachment;
// 2 to 50 KB each) instead of small seeded messages. --delay MS: both programs talk to
// Dovecot through a proxy that holds every chunk MS milliseconds in each direction (a link
// with round trips of twice MS); the proxy counts each program's round trips.
//
// Transfer program: from writing Temp/poll.dat to the mailbox's receive status (the bundle
// and messageids.txt are on disk by then). Client intake: the intake of the mailbox as its
// 1-second tick runs it. Copies are kept on the server and each round uses a fresh data
// folder, so every round fetches everything. fetchmail runs with "keep" and "fetchall"
// into a BSMTP file (not flushed to disk). Three rounds, alternating; medians.
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/atomic_write.h"
#include "base/counted_text.h"
#include "base/file_system.h"
#include "base/globals.h"
#include "bench/bench_mailbox.h"
#include "bench/delay_proxy.h"
#include "bench/measure.h"
#include "bench/mixed_corpus.h"
#include "bench/receive_setup.h"
#include "bench/spawn.h"
#include "core/prefs.h"
#include "core/startup.h"
#include "models/main_window.h"
#include "pipeline/intake.h"
#include "pipeline/screening.h"
#include "platform/mail/mail_bundle.h"
#include "records/account.h"
#include "records/globals.h"
#include "records/store_file.h"

namespace {

using bench::Median;

using bench::Clock;
using bench::Ms;
namespace fs = std::filesystem;

pid_t Spawn(const std::string& exe, const std::string& home) {
  return bench::SpawnProgram(exe, {"VELTRANE_", "XDG_CONFIG_HOME="},
                             {"VELTRANE_DATA=" + home + "/data", "XDG_CONFIG_HOME=" + home + "/config"});
}

}  // namespace

int main(int argc, char** argv) {
  int count = 2000;
  bool mixed = false;
  int delayMs = -1;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--mixed")
      mixed = true;
    else if (a == "--delay" && i + 1 < argc)
      delayMs = std::atoi(argv[++i]);
    else
      count = std::atoi(argv[i]);
  }
  if (const std::string why = bench::CannotRun(); !why.empty()) {
    std::fprintf(stderr, "bench_e2e_receive: %s\n", why.c_str());
    return 2;
  }
  const std::string server = std::string(VELTRANE_BINARY_DIR) + "/bin/VeltraneServer";
  // BENCH_OTHER_SERVER names another build of the transfer program: each round then runs it
  // too, just before this one, on the same mailbox (two versions side by side).
  const char* otherEnv = std::getenv("BENCH_OTHER_SERVER");
  const std::string otherServer = otherEnv ? otherEnv : "";
  if (!fs::exists(server)) {
    std::fprintf(stderr, "bench_e2e_receive: build VeltraneServer first (%s)\n", server.c_str());
    return 2;
  }
  bench::LoopbackServers servers("/tmp/vt-bench-e2e.XXXXXX");
  if (!servers.Started()) {
    std::fprintf(stderr, "bench_e2e_receive: the mail servers did not start\n");
    return 1;
  }
  const std::string work = servers.Work();
  int port = servers.Pop3Port();
  uint64_t corpusBytes = 0;
  if (mixed)
    corpusBytes = bench::SeedMixed(servers.MailDir() + "/mail/alice/Maildir", count);
  else
    servers.Seed(count);
  std::unique_ptr<bench::DelayProxy> proxy;
  if (delayMs >= 0) {
    proxy = std::make_unique<bench::DelayProxy>(port, delayMs);
    if (!proxy->Ok()) {
      std::fprintf(stderr, "bench_e2e_receive: the delaying proxy did not start\n");
      return 1;
    }
    port = proxy->Port();
  }
  // The largest message on the server (for the memory goal).
  uintmax_t largest = 0;
  for (const char* sub : {"/new", "/cur"}) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(servers.MailDir() + "/mail/alice/Maildir" + sub, ec))
      largest = std::max<uintmax_t>(largest, e.file_size());
  }

  const bench::Fetchmail fetchmail(work, port);

  if (mixed) std::printf("mailbox: %d mixed messages, %.1f MB\n", count, corpusBytes / 1e6);
  if (proxy) std::printf("link: %d ms each way (round trips of %d ms) through a proxy\n", delayMs, 2 * delayMs);

  int rc = 0;
  std::vector<double> totals, fetches, intakes, theirs, otherFetches;
  long peakKb = 0, ourTrips = 0, theirTrips = 0, otherTrips = 0;
  // One run of a transfer program on a fresh data folder (one mailbox that keeps copies on
  // the server): from the poll request to the receive status. False when it could not run.
  struct Fetch {
    double ms = 0;
    long hwmKb = 0, trips = 0;
    std::string state;
  };
  auto fetchWith = [&](const std::string& exe, const std::string& home, Fetch& f) -> bool {
    fs::create_directories(home + "/data/Temp/Unzip");
    fs::create_directories(home + "/config");
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    gDataPath = home + "/data/";
    if (!bench::WriteBenchMailbox(gDataPath, "10001x", port)) return false;

    if (proxy) proxy->ResetCounts();
    pid_t pid = Spawn(exe, home);
    if (pid < 0) return false;
    while (!vt::IsLocked(gDataPath + vt::kServerLock)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    auto t0 = Clock::now();
    (void)modTools::WriteCountedText("10001x", gDataPath + "Temp/poll.dat");
    const std::string status = gDataPath + "Temp/StatusReceive10001x.dat";
    // The transfer program's peak memory, read while it runs (the figure wait4 gives a
    // spawned child starts from this process's own size).
    auto readHwm = [&] {
      std::ifstream st("/proc/" + std::to_string(pid) + "/status");
      std::string line;
      while (std::getline(st, line))
        if (line.rfind("VmHWM:", 0) == 0) f.hwmKb = std::max(f.hwmKb, std::atol(line.c_str() + 6));
    };
    while (modTools::FileExists(status) != 1) {
      if (Clock::now() - t0 > std::chrono::minutes(5)) break;
      readHwm();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    readHwm();
    f.ms = Ms(Clock::now() - t0);
    f.state = modTools::ReadCountedText(status);
    fs::remove(gDataPath + "Temp/server.tmp");
    int st = 0;
    waitpid(pid, &st, 0);
    if (proxy) f.trips = proxy->Turns();
    return true;
  };
  for (int round = 0; round < 3 && rc == 0; ++round) {
    if (!otherServer.empty()) {
      Fetch o;
      if (!fetchWith(otherServer, work + "/other" + std::to_string(round), o) || o.state != "OK") {
        std::fprintf(stderr, "the other transfer program failed: %s\n", o.state.c_str());
        rc = 1;
        break;
      }
      otherFetches.push_back(o.ms);
      otherTrips = o.trips;
      std::printf("round %d: other transfer program %.1f ms, peak %ld KB, round trips %ld\n", round + 1, o.ms, o.hwmKb,
                  o.trips);
    }
    const std::string home = work + "/round" + std::to_string(round);
    Fetch f;
    if (!fetchWith(server, home, f)) {
      rc = 1;
      break;
    }
    const std::string state = f.state;
    const long hwmKb = f.hwmKb;
    peakKb = std::max(peakKb, hwmKb);
    ourTrips = f.trips;

    // The client's intake of the mailbox, as its tick runs it.
    vt::ResetGlobals();
    vt::ResetPrefsGlobals();
    gDataPath = home + "/data/";
    gReady = 1;
    vt::SpamKeywordsLoad();
    gAccounts.ReadProperties();
    auto t2 = Clock::now();
    vt::MailDistributeAccount(vt::frmMain(), "10001x");
    auto t3i = Clock::now();
    int got = gMails.count();
    bool left = fs::exists(gDataPath + "incoming10001x.xml") || fs::exists(gDataPath + "incoming10001x.xml.intake");
    if (got != count || left || state != "OK") {
      std::fprintf(stderr, "ours: %d of %d messages filed, bundle left %d, status %s: %s\n", got, count,
                   static_cast<int>(left), state.c_str(),
                   modTools::ReadCountedText(gDataPath + "Temp/LogReceive10001x.dat").c_str());
      rc = 1;
      break;
    }
    vt::ResetGlobals();
    totals.push_back(f.ms + Ms(t3i - t2));
    fetches.push_back(f.ms);
    intakes.push_back(Ms(t3i - t2));

    if (proxy) proxy->ResetCounts();
    const bench::Fetchmail::Run their = fetchmail.Fetch();
    if (their.exitCode != 0 || their.messages != count) {
      fetchmail.Report(their);
      rc = 1;
      break;
    }
    if (proxy) theirTrips = proxy->Turns();
    theirs.push_back(their.ms);
    std::printf(
        "round %d: transfer program %.1f ms, client intake %.1f ms, together %.1f ms; fetchmail %.1f ms; "
        "peak %ld KB; round trips %ld / %ld\n",
        round + 1, f.ms, Ms(t3i - t2), f.ms + Ms(t3i - t2), their.ms, hwmKb, ourTrips, theirTrips);
  }
  if (rc == 0) {
    const double total = Median(totals), fetch = Median(fetches), intake = Median(intakes), their = Median(theirs);
    std::printf("\n%d messages, medians of 3:\n", count);
    std::printf("  VeltraneServer: poll request to messages safely on disk:   %8.1f ms\n", fetch);
    std::printf("  client intake: bundle read, every message filed (flushed): %8.1f ms\n", intake);
    std::printf("  both, end to end (same round):                             %8.1f ms\n", total);
    std::printf("  fetchmail (keep, fetchall, BSMTP file):                    %8.1f ms\n", their);
    std::printf("  ratio end to end / fetchmail: %.3f\n", total / their);
    std::printf("  ratio transfer program alone / fetchmail: %.3f\n", fetch / their);
    if (proxy) std::printf("  round trips: VeltraneServer %ld, fetchmail %ld\n", ourTrips, theirTrips);
    if (!otherFetches.empty()) {
      const double other = Median(otherFetches);
      std::printf("  other transfer program (%s): %8.1f ms, ratio to fetchmail %.3f, this one / other %.2f",
                  otherServer.c_str(), other, other / their, fetch / other);
      if (proxy) std::printf(", round trips %ld", otherTrips);
      std::printf("\n");
    }
    std::printf("  transfer program peak memory: %.1f MB (goal: under 100 MB + largest message %.1f KB)\n",
                peakKb / 1024.0, largest / 1024.0);
  }
  return rc;
}
