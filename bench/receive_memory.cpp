// Peak resident memory of the transfer program while it receives, against a POP3 server of
// our own on loopback (tests/support/rogue_servers.h), once announcing PIPELINING and once
// not: one large message, and many small ones. Prints each peak beside the bound the
// receive side keeps to (64 MB plus twice the largest message), and ends with status 1 when
// a peak is over its bound or a receive failed.
//
//   bench_receive_memory [large-MB] [small-count]      (defaults: 200 and 100000)
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base/atomic_write.h"
#include "base/counted_text.h"
#include "bench/measure.h"
#include "bench/spawn.h"
#include "records/account.h"
#include "records/store_file.h"
#include "tests/support/rogue_servers.h"

namespace {

using bench::PeakKb;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string Message(const std::string& id, const std::string& body) {
  return "From: s@example.test\r\nTo: me@example.test\r\nSubject: " + id + "\r\nMessage-ID: <" + id +
         "@bench.test>\r\n\r\n" + body;
}

// One receive of the mailbox by the real program: its peak resident memory in kB, and
// whether the receive ended well.
struct Result {
  long peakKb = -1;
  bool received = false;
};

Result Run(vt::test::RoguePop3& pop, const std::string& home) {
  const std::string data = home + "/data/";
  fs::remove_all(data);
  fs::create_directories(data + "Temp/Unzip");
  (void)modTools::AtomicWriteFile(data + "Temp/server.tmp", std::string("\x01\x00", 2));
  vt::clsAccount a;
  a.AccountKey = "10001x";
  a.AccountName = "Bench";
  a.AccountPoll = 1;
  a.AccountPollCopy = 1;
  a.MailHost = "127.0.0.1";
  a.PopUsername = "me";
  a.PopPassword = "secret";
  a.PopPort = pop.port();
  vt::StoreWriter w;
  w.Integer(28);
  w.Long(1);
  (void)a.WriteProperties(w);
  w.Long(60000);
  w.Date(vt::OleDate{});
  w.Integer(0);
  (void)w.Commit(data + "Accounts.dat");
  Result r;
  const pid_t pid = bench::SpawnProgram(std::string(VELTRANE_BINARY_DIR) + "/bin/VeltraneServer",
                                        {"VELTRANE_", "XDG_", "HOME="},
                                        {"VELTRANE_DATA=" + data, "XDG_CONFIG_HOME=" + home + "/config",
                                         "HOME=" + home});
  if (pid == -1) return r;
  (void)modTools::WriteCountedText("10001x", data + "Temp/poll.dat");
  long peak = 0;
  auto t0 = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - t0 < 600s && !fs::exists(data + "Temp/StatusReceive10001x.dat")) {
    peak = std::max(peak, PeakKb(pid));
    std::this_thread::sleep_for(20ms);
  }
  peak = std::max(peak, PeakKb(pid));
  std::string status = modTools::ReadCountedText(data + "Temp/StatusReceive10001x.dat");
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  r.peakKb = peak;
  r.received = status == "OK";
  if (!r.received)
    std::fprintf(stderr, "receive status: %s: %s\n", status.empty() ? "none" : status.c_str(),
                 modTools::ReadCountedText(data + "Temp/LogReceive10001x.dat").c_str());
  return r;
}

// Prints the run's peak beside its bound (64 MB plus twice the largest message); false when
// the peak is over it or the receive failed.
bool Report(const std::string& what, const Result& r, std::size_t largest) {
  const long bound = static_cast<long>((64u << 10) + 2 * largest / 1024);
  const bool ok = r.received && r.peakKb >= 0 && r.peakKb <= bound;
  std::printf("%s: peak %ld kB, bound %ld kB%s\n", what.c_str(), r.peakKb, bound,
              !r.received ? ": RECEIVE FAILED"
              : ok        ? ""
                          : ": OVER THE BOUND");
  std::fflush(stdout);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const long largeMb = argc > 1 ? std::atol(argv[1]) : 200;
  const long smallCount = argc > 2 ? std::atol(argv[2]) : 100000;
  char tmpl[] = "/tmp/vt-bench-mem.XXXXXX";
  const std::string home = mkdtemp(tmpl);
  // The stored password is protected with a key from the config folder: this run's own.
  setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
  bool allOk = true;
  for (const bool pipelining : {true, false}) {
    const std::string mode = pipelining ? "with PIPELINING" : "without PIPELINING";
    {
      vt::test::RoguePop3 pop;
      pop.password = "secret";
      pop.pipelining = pipelining;
      std::string body, line(76, 'x');
      while (body.size() < static_cast<size_t>(largeMb) << 20) body += line + "\r\n";
      pop.Add("big", Message("big", body));
      const size_t size = pop.box[0].bytes.size();
      body.clear();
      body.shrink_to_fit();
      pop.Start();
      allOk = Report(mode + ", one message of " + std::to_string(size) + " octets", Run(pop, home), size) && allOk;
    }
    {
      vt::test::RoguePop3 pop;
      pop.password = "secret";
      pop.pipelining = pipelining;
      size_t largest = 0;
      for (long i = 0; i < smallCount; ++i) {
        pop.Add("u" + std::to_string(i), Message("s" + std::to_string(i), "A small message body.\r\n"));
        largest = std::max(largest, pop.box.back().bytes.size());
      }
      pop.Start();
      allOk = Report(mode + ", " + std::to_string(smallCount) + " small messages", Run(pop, home), largest) && allOk;
    }
  }
  fs::remove_all(home);
  return allOk ? 0 : 1;
}
