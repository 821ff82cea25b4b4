// The whole road of receiving, on the real programs: the client Veltrane (offscreen) runs
// on a prepared data folder with one mailbox on a loopback Dovecot that holds a mixed
// mailbox (plain, HTML with its alternative, a small attachment; 2 to 50 KB each), and
// starts its transfer program as it always does. The time runs from writing the poll
// request Temp/poll.dat until every message has its Mail*.xml (or Spam*.xml) file and the
// bundle is consumed (neither incoming<key>.xml nor its ".intake" copy is left). fetchmail
// fetches the same mailbox in the same round ("keep", "fetchall", into a BSMTP file).
// Three rounds, each on a fresh data folder (copies stay on the server); medians.
//
//   bench_e2e_client [count]                  (as root: it starts its own servers)
//   bench_e2e_client --prepare DIR [count]    a data folder (DIR/data, DIR/config) whose
//                                             incoming bundle waits for the client: for a
//                                             profiler run of the client's intake
//
// Besides the whole road it prints its parts as seen from outside: the download (poll
// request to the bundle in place), the wait for the client's intake tick, and the intake
// (the bundle renamed aside until it is consumed), with the intake's messages a second and
// the client's CPU time over the road.
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/counted_text.h"
#include "base/globals.h"
#include "bench/measure.h"
#include "bench/mixed_corpus.h"
#include "bench/receive_setup.h"
#include "bench/spawn.h"
#include "core/document.h"
#include "core/mailboxes.h"
#include "core/startup.h"
#include "models/main_window.h"
#include "records/account.h"
#include "records/globals.h"

namespace {

using bench::Median;

using bench::Clock;
using bench::Ms;
namespace fs = std::filesystem;

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// A data folder under home (home/data, home/config) with one mailbox on the loopback POP3
// server that keeps copies on the server and is polled only on request; the user's other
// settings are a new user's. Returns the mailbox's key, "" on failure.
std::string BuildDataFolder(const std::string& home, int port) {
  fs::create_directories(home + "/config");
  setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
  vt::ResetGlobals();
  gDataPath = home + "/data/";
  vt::CreateFolders();
  vt::AccountCreateDefault();
  auto a = gAccounts.Item(1);
  if (!a) return "";
  a->AccountEmail = "alice@example.test";
  a->MailHost = "127.0.0.1";
  a->PopUsername = "alice";
  a->PopPassword = "secret";
  a->PopPort = port;
  a->AccountPoll = 0;
  a->AccountPollCopy = 1;
  const std::string key = a->AccountKey;
  vt::SaveDocument(vt::frmMain());
  if (!fs::exists(gDataPath + "Accounts.dat")) return "";
  vt::ResetGlobals();
  return key;
}

// Starts program with the data folder and config folder of home, offscreen.
pid_t Spawn(const std::string& program, const std::string& home) {
  return bench::SpawnProgram(program, {"VELTRANE_", "XDG_CONFIG_HOME="},
                             {"VELTRANE_DATA=" + home + "/data", "XDG_CONFIG_HOME=" + home + "/config",
                              "QT_QPA_PLATFORM=offscreen", "VELTRANE_DIALOG_LOG=" + home + "/dialogs.log"});
}

// The CPU time (user and system) the process has used so far, in milliseconds.
double CpuMs(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::vector<std::string> fields;
  std::size_t p = close + 2;
  while (p < text.size() && fields.size() < 15) {
    std::size_t q = text.find(' ', p);
    if (q == std::string::npos) q = text.size();
    fields.push_back(text.substr(p, q - p));
    p = q + 1;
  }
  if (fields.size() < 13) return 0;
  // Fields 14 and 15 of the line (utime, stime) are 11 and 12 after the name.
  const double ticks = std::atof(fields[11].c_str()) + std::atof(fields[12].c_str());
  return ticks * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The message files of the data folder (kept mails, quarantined ones).
int CountMessageFiles(const std::string& data, int* spam) {
  int mails = 0, spams = 0;
  std::error_code ec;
  for (fs::directory_iterator it(data, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() < 9 || name.compare(name.size() - 4, 4, ".xml") != 0) continue;
    if (name.compare(0, 4, "Mail") == 0) ++mails;
    if (name.compare(0, 4, "Spam") == 0) ++spams;
  }
  if (spam) *spam = spams;
  return mails + spams;
}

bool WaitGone(pid_t pid, std::chrono::seconds limit) {
  const auto t0 = Clock::now();
  int st = 0;
  while (::waitpid(pid, &st, WNOHANG) == 0) {
    if (Clock::now() - t0 > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

struct Round {
  bool ok = false;
  double total = 0, download = 0, tick = 0, intake = 0, cpu = 0;
  int spam = 0;
  std::string why;
};

// One round on a fresh data folder: the client started and settled, then timed from the
// poll request to the last message file with the bundle consumed; the client is then
// ended in order (it saves its stores and stops its transfer program).
Round RunClient(const std::string& client, const std::string& home, int port, int count) {
  Round r;
  const std::string key = BuildDataFolder(home, port);
  if (key.empty()) {
    r.why = "the data folder could not be written";
    return r;
  }
  const std::string data = home + "/data/";
  const pid_t pid = Spawn(client, home);
  if (pid < 0) {
    r.why = "the client did not start";
    return r;
  }
  // Started: its transfer program holds its lock. Then a moment for the window's first
  // rounds of timers.
  const auto started = Clock::now();
  while (!vt::IsLocked(data + vt::kServerLock)) {
    if (Clock::now() - started > std::chrono::seconds(60)) {
      r.why = "the transfer program did not start";
      ::kill(pid, SIGKILL);
      WaitGone(pid, std::chrono::seconds(10));
      return r;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));

  const std::string bundle = data + "incoming" + key + ".xml", aside = bundle + ".intake";
  const std::string request = data + vt::kPollRequest;
  const double cpu0 = CpuMs(pid);
  const auto t0 = Clock::now();
  Clock::time_point tBundle{}, tIntake{}, tDone{};
  bool sawBundle = false, sawIntake = false;
  (void)modTools::WriteCountedText(key, request);
  int filed = 0;
  double cpu1 = 0;
  for (;;) {
    const auto now = Clock::now();
    if (now - t0 > std::chrono::minutes(5)) {
      r.why = "no end within 5 minutes";
      break;
    }
    const bool hasBundle = Exists(bundle), hasAside = Exists(aside);
    if (hasBundle && !sawBundle) sawBundle = true, tBundle = now;
    if (hasAside && !sawIntake) {
      sawIntake = true;
      tIntake = now;
      if (!sawBundle) sawBundle = true, tBundle = now;
    }
    if (sawBundle && !hasBundle && !hasAside && !Exists(request)) {
      filed = CountMessageFiles(data, &r.spam);
      if (filed >= count) {
        tDone = Clock::now();
        cpu1 = CpuMs(pid);
        r.ok = true;
        break;
      }
    }
    if (int st = 0; ::waitpid(pid, &st, WNOHANG) == pid) {
      r.why = "the client ended";
      return r;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  if (!r.ok && r.why.empty()) r.why = "only " + std::to_string(filed) + " message files";
  if (r.ok && !sawIntake) tIntake = tBundle;
  r.total = Ms(tDone - t0);
  r.download = Ms(tBundle - t0);
  r.tick = Ms(tIntake - tBundle);
  r.intake = Ms(tDone - tIntake);
  r.cpu = cpu1 - cpu0;
  ::kill(pid, SIGTERM);
  if (!WaitGone(pid, std::chrono::seconds(60))) {
    ::kill(pid, SIGKILL);
    WaitGone(pid, std::chrono::seconds(10));
  }
  // The transfer program ends by itself once its run flag is gone.
  const auto stop = Clock::now();
  while (vt::IsLocked(data + vt::kServerLock) && Clock::now() - stop < std::chrono::seconds(30))
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream dialogs(home + "/dialogs.log");
  for (std::string line; std::getline(dialogs, line);) std::fprintf(stderr, "client dialog: %s\n", line.c_str());
  return r;
}

// --prepare: the transfer program alone fetches the mailbox into the data folder's bundle.
int Prepare(const std::string& dir, const std::string& server, int port, int count) {
  const std::string key = BuildDataFolder(dir, port);
  if (key.empty()) return 1;
  const std::string data = dir + "/data/";
  (void)modTools::AtomicWriteFile(data + vt::kServerFlag, std::string("\x01\x00", 2));
  const pid_t pid = Spawn(server, dir);
  if (pid < 0) return 1;
  while (!vt::IsLocked(data + vt::kServerLock)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  (void)modTools::WriteCountedText(key, data + vt::kPollRequest);
  const auto t0 = Clock::now();
  while (Exists(data + vt::kPollRequest) && Clock::now() - t0 < std::chrono::minutes(5))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  fs::remove(data + vt::kServerFlag);
  WaitGone(pid, std::chrono::seconds(30));
  const std::string bundle = data + "incoming" + key + ".xml";
  if (!Exists(bundle)) {
    std::fprintf(stderr, "no bundle was written\n");
    return 1;
  }
  std::printf("%s: %d messages waiting in %s\n", dir.c_str(), count, bundle.c_str());
  std::printf("run the client on it: VELTRANE_DATA=%s XDG_CONFIG_HOME=%s/config QT_QPA_PLATFORM=offscreen %s\n",
              data.c_str(), dir.c_str(), (std::string(VELTRANE_BINARY_DIR) + "/bin/Veltrane").c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int count = 2000;
  std::string prepare;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--prepare" && i + 1 < argc)
      prepare = argv[++i];
    else
      count = std::atoi(argv[i]);
  }
  if (const std::string why = bench::CannotRun(); !why.empty()) {
    std::fprintf(stderr, "bench_e2e_client: %s\n", why.c_str());
    return 2;
  }
  const std::string client = std::string(VELTRANE_BINARY_DIR) + "/bin/Veltrane";
  const std::string server = std::string(VELTRANE_BINARY_DIR) + "/bin/VeltraneServer";
  if (!fs::exists(client) || !fs::exists(server)) {
    std::fprintf(stderr, "bench_e2e_client: build Veltrane and VeltraneServer first (%s)\n", client.c_str());
    return 2;
  }
  bench::LoopbackServers servers("/tmp/vt-bench-client.XXXXXX");
  if (!servers.Started()) {
    std::fprintf(stderr, "bench_e2e_client: the mail servers did not start\n");
    return 1;
  }
  const std::string work = servers.Work();
  const int port = servers.Pop3Port();
  const uint64_t bytes = bench::SeedMixed(servers.MailDir() + "/mail/alice/Maildir", count);
  if (bytes == 0) {
    std::fprintf(stderr, "bench_e2e_client: the mailbox could not be filled\n");
    return 1;
  }
  if (!prepare.empty()) return Prepare(prepare, server, port, count);
  std::printf("mailbox: %d mixed messages, %.1f MB, loopback\n", count, static_cast<double>(bytes) / 1e6);

  const bench::Fetchmail fetchmail(work, port);
  std::vector<double> totals, downloads, ticks, intakes, cpus, theirs;
  int spam = 0;
  for (int round = 1; round <= 3; ++round) {
    const Round r = RunClient(client, work + "/round" + std::to_string(round), port, count);
    if (!r.ok) {
      std::fprintf(stderr, "round %d: %s\n", round, r.why.c_str());
      return 1;
    }
    const bench::Fetchmail::Run their = fetchmail.Fetch();
    if (their.exitCode != 0 || their.messages != count) {
      fetchmail.Report(their);
      return 1;
    }
    std::printf(
        "round %d: whole road %.1f ms (download %.1f, wait for the intake tick %.1f, intake %.1f: %.0f messages/s; "
        "client CPU %.0f ms); fetchmail %.1f ms; ratio %.3f\n",
        round, r.total, r.download, r.tick, r.intake, count / (r.intake / 1000.0), r.cpu, their.ms, r.total / their.ms);
    totals.push_back(r.total);
    downloads.push_back(r.download);
    ticks.push_back(r.tick);
    intakes.push_back(r.intake);
    cpus.push_back(r.cpu);
    theirs.push_back(their.ms);
    spam = r.spam;
    fs::remove_all(work + "/round" + std::to_string(round));
  }
  const double total = Median(totals), their = Median(theirs), intake = Median(intakes);
  std::printf("\n%d mixed messages, medians of 3 (%d of them quarantined by the default screening):\n", count, spam);
  std::printf("  whole road, poll request to every message filed, bundle consumed: %8.1f ms\n", total);
  std::printf("    download (poll request to the bundle in place):                %8.1f ms\n", Median(downloads));
  std::printf("    wait for the client's intake tick:                             %8.1f ms\n", Median(ticks));
  std::printf("    intake (bundle aside to consumed):                             %8.1f ms\n", intake);
  std::printf("    client CPU time over the whole road:                           %8.1f ms\n", Median(cpus));
  std::printf("  fetchmail (keep, fetchall, BSMTP file):                          %8.1f ms\n", their);
  std::printf("  ratio whole road / fetchmail: %.3f (goal: at most 1.0)\n", total / their);
  std::printf("  intake: %.0f messages a second (goal: at least 2,000)\n", count / (intake / 1000.0));
  return 0;
}
