// End-to-end receive of 2,000 messages: the real VeltraneServer fetches a local Dovecot
// mailbox into incoming<key>.xml at a poll request, the client's intake takes the bundle in
// (reads it and files every message into the store, flushed to disk), and fetchmail fetches
// the same mailbox in the same run. Prints the times, their ratios and the transfer
// program's peak memory.
//
//   bench_e2e_receive [count]        (as root: it starts its own servers on loopback)
//
// Transfer program: from writing Temp/poll.dat to the mailbox's receive status (the bundle
// and messageids.txt are on disk by then). Client intake: the intake of the mailbox as its
// 1-second tick runs it. Copies are kept on the server and each round uses a fresh data
// folder, so every round fetches everything. fetchmail runs with "keep" and "fetchall"
// into a BSMTP file (not flushed to disk). Best of three rounds each.
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "base/atomic_write.h"
#include "base/counted_text.h"
#include "base/file_system.h"
#include "base/globals.h"
#include "core/prefs.h"
#include "core/startup.h"
#include "pipeline/intake.h"
#include "pipeline/screening.h"
#include "platform/mail/mail_bundle.h"
#include "records/account.h"
#include "records/globals.h"
#include "records/store_file.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

int Shell(const std::string& cmd) {
  int rc = std::system(cmd.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

std::map<std::string, std::string> ReadEnv(const std::string& path) {
  std::map<std::string, std::string> kv;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    size_t eq = line.find('=');
    if (eq != std::string::npos) kv[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return kv;
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

pid_t Spawn(const std::string& exe, const std::string& home) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string v = *e;
    if (v.rfind("VELTRANE_", 0) == 0 || v.rfind("XDG_CONFIG_HOME=", 0) == 0) continue;
    env.push_back(v);
  }
  env.push_back("VELTRANE_DATA=" + home + "/data");
  env.push_back("XDG_CONFIG_HOME=" + home + "/config");
  std::vector<char*> envp, argv;
  for (auto& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::string arg0 = exe;
  argv.push_back(arg0.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  return pid;
}

}  // namespace

int main(int argc, char** argv) {
  int count = argc > 1 ? std::atoi(argv[1]) : 2000;
  if (geteuid() != 0) {
    std::fprintf(stderr, "bench_e2e_receive: run as root (it starts Dovecot and Postfix on loopback)\n");
    return 2;
  }
  if (Shell("command -v fetchmail >/dev/null") != 0) {
    std::fprintf(stderr, "bench_e2e_receive: fetchmail is missing (scripts/setup-deps.sh installs it)\n");
    return 2;
  }
  const std::string server = std::string(VELTRANE_BINARY_DIR) + "/bin/VeltraneServer";
  if (!fs::exists(server)) {
    std::fprintf(stderr, "bench_e2e_receive: build VeltraneServer first (%s)\n", server.c_str());
    return 2;
  }
  std::string script = std::string(VELTRANE_SOURCE_DIR) + "/tests/servers/mailtest-servers.sh";
  char tmpl[] = "/tmp/vt-bench-e2e.XXXXXX";
  std::string work = mkdtemp(tmpl);
  std::string envFile = work + "/servers.env";
  if (Shell("'" + script + "' fixture-start '" + envFile + "' >/dev/null") != 0) {
    std::fprintf(stderr, "bench_e2e_receive: the mail servers did not start\n");
    return 1;
  }
  auto env = ReadEnv(envFile);
  int port = std::atoi(env["POP3_PORT"].c_str());
  Shell("'" + script + "' seed '" + env["MAILTEST_DIR"] + "' alice " + std::to_string(count));
  // The largest message on the server (for the memory goal).
  uintmax_t largest = 0;
  for (const char* sub : {"/new", "/cur"}) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(env["MAILTEST_DIR"] + "/mail/alice/Maildir" + sub, ec))
      largest = std::max<uintmax_t>(largest, e.file_size());
  }

  std::string rcFile = work + "/fetchmailrc";
  {
    std::ofstream rcOut(rcFile);
    rcOut << "set no syslog\n"
          << "poll 127.0.0.1 proto pop3 port " << port << " user \"alice\" password \"secret\" is \"root\" here "
          << "options keep fetchall no rewrite sslproto ''\n";
  }
  chmod(rcFile.c_str(), 0600);

  int rc = 0;
  double bestTotal = 1e18, bestFetch = 1e18, bestIntake = 1e18, bestTheirs = 1e18;
  long peakKb = 0;
  for (int round = 0; round < 3 && rc == 0; ++round) {
    // A fresh data folder with one mailbox that keeps copies on the server.
    std::string home = work + "/round" + std::to_string(round);
    fs::create_directories(home + "/data/Temp/Unzip");
    fs::create_directories(home + "/config");
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    gDataPath = home + "/data/";
    vt::clsAccount a;
    a.AccountKey = "10001x";
    a.AccountName = "Bench";
    a.AccountEmail = "alice@example.test";
    a.MailHost = "127.0.0.1";
    a.PopUsername = "alice";
    a.PopPassword = "secret";
    a.PopPort = port;
    a.AccountPollCopy = 1;
    vt::StoreWriter w;
    w.Integer(28);
    w.Long(1);
    if (!a.WriteProperties(w)) {
      rc = 1;
      break;
    }
    w.Long(60000);
    w.Date(0);
    w.Integer(0);
    w.Commit(gDataPath + "Accounts.dat");
    modTools::AtomicWriteFile(gDataPath + "Temp/server.tmp", std::string("\x01\x00", 2));

    pid_t pid = Spawn(server, home);
    while (!vt::IsLocked(gDataPath + vt::kServerLock)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    auto t0 = Clock::now();
    modTools::WriteCountedText("10001x", gDataPath + "Temp/poll.dat");
    const std::string status = gDataPath + "Temp/StatusReceive10001x.dat";
    while (modTools::FileExists(status) != 1) {
      if (Clock::now() - t0 > std::chrono::minutes(5)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    auto t1 = Clock::now();
    std::string state = modTools::ReadCountedText(status);
    fs::remove(gDataPath + "Temp/server.tmp");
    int st = 0;
    rusage ru{};
    wait4(pid, &st, 0, &ru);
    peakKb = std::max(peakKb, ru.ru_maxrss);

    // The client's intake of the mailbox, as its tick runs it.
    vt::ResetGlobals();
    vt::ResetPrefsGlobals();
    gDataPath = home + "/data/";
    gReady = 1;
    vt::SpamKeywordsLoad();
    gAccounts.ReadProperties();
    auto t2 = Clock::now();
    vt::MailDistributeAccount("10001x");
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
    bestTotal = std::min(bestTotal, Ms(t1 - t0) + Ms(t3i - t2));
    bestFetch = std::min(bestFetch, Ms(t1 - t0));
    bestIntake = std::min(bestIntake, Ms(t3i - t2));

    std::string out = work + "/out.bsmtp";
    unlink(out.c_str());
    auto t3 = Clock::now();
    int frc = Shell("FETCHMAILHOME='" + work + "' fetchmail -f '" + rcFile + "' --bsmtp '" + out +
                    "' --nodetach --silent >'" + work + "/fetchmail.log' 2>&1");
    auto t4 = Clock::now();
    int theirCount = 0;
    {
      std::ifstream in(out);
      std::string line;
      while (std::getline(in, line))
        if (line.rfind("MAIL FROM:", 0) == 0) ++theirCount;
    }
    if (frc != 0 || theirCount != count) {
      std::fprintf(stderr, "fetchmail: exit %d, %d messages (see %s/fetchmail.log)\n", frc, theirCount, work.c_str());
      rc = 1;
      break;
    }
    bestTheirs = std::min(bestTheirs, Ms(t4 - t3));
    std::printf("round %d: transfer program %.1f ms, client intake %.1f ms, together %.1f ms; fetchmail %.1f ms; "
                "peak %ld KB\n",
                round + 1, Ms(t1 - t0), Ms(t3i - t2), Ms(t1 - t0) + Ms(t3i - t2), Ms(t4 - t3),
                static_cast<long>(ru.ru_maxrss));
  }
  if (rc == 0) {
    std::printf("\n%d messages, best of 3:\n", count);
    std::printf("  VeltraneServer: poll request to messages safely on disk:   %8.1f ms\n", bestFetch);
    std::printf("  client intake: bundle read, every message filed (flushed): %8.1f ms\n", bestIntake);
    std::printf("  both, end to end (same round):                             %8.1f ms\n", bestTotal);
    std::printf("  fetchmail (keep, fetchall, BSMTP file):                    %8.1f ms\n", bestTheirs);
    std::printf("  ratio end to end / fetchmail: %.2f (goal: at most 0.25)\n", bestTotal / bestTheirs);
    std::printf("  ratio transfer program alone / fetchmail: %.2f\n", bestFetch / bestTheirs);
    std::printf("  transfer program peak memory: %.1f MB (goal: under 100 MB + largest message %.1f KB)\n",
                peakKb / 1024.0, largest / 1024.0);
  }
  Shell("'" + script + "' fixture-stop '" + envFile + "' >/dev/null");
  Shell("rm -rf '" + work + "'");
  return rc;
}
