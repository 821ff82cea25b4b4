// The real client taking in a large download: the client program (offscreen) starts the
// real transfer program, which fetches a mailbox from a POP3 server of our own on loopback
// (tests/support/rogue_servers.h) at a poll request; the run ends once the server holds no
// message and the client has taken in the last bundle. Prints the client's peak resident
// memory (VmHWM) and the longest time its window's thread served no event (the client
// logs each gap over 100 ms when VELTRANE_STALL_LOG is set), medians of the runs, beside
// the goals.
//
//   bench_client_intake many [count] [runs]   (defaults: 100000 messages of about 1.5 KB, 3 runs)
//   bench_client_intake big [MB] [runs]       (defaults: one message of 200 MB, 3 runs)
//   bench_client_intake contacts [count] [contacts] [runs]
//       (defaults: 2000 messages of about 1.5 KB, 500000 contacts, 3 runs): the intake beside
//       an address book of 2 contacts (senders of some of the messages) and beside one of
//       that many (the same two and others); prints both times and their ratio, and ends
//       with status 1 when the large address book makes the intake more than 1.2 times slower.
//   bench_client_intake store [count] [mails] [runs]
//       (defaults: 2000 messages of about 1.5 KB into a store of 99999 mails whose list is
//       sorted by address, 3 runs): the gaps of the window's thread over 100 ms while it
//       takes them in: how many, their median, the longest and the processor time the
//       thread used in it, and the most processor time of any gap.
//   BENCH_CLIENT=path runs another build's client instead.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>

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

#include "base/counted_text.h"
#include "base/globals.h"
#include "base/keys.h"
#include "bench/bench_mailbox.h"
#include "bench/measure.h"
#include "bench/spawn.h"
#include "core/document.h"
#include "core/mailboxes.h"
#include "core/startup.h"
#include "models/main_window.h"
#include "records/contact.h"
#include "records/globals.h"
#include "tests/support/rogue_servers.h"

namespace {

using bench::Median;
using bench::MonotonicMs;
using bench::PeakKb;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A message of about `size` octets: headers and a body of text lines.
std::string Message(long i, std::size_t size) {
  std::string m = "From: Sender " + std::to_string(i % 500) + " <sender" + std::to_string(i % 500) +
                  "@example.test>\r\nTo: me@example.test\r\nSubject: Bench message " + std::to_string(i) +
                  "\r\nMessage-ID: <" + std::to_string(i) +
                  ".bench@example.test>\r\nDate: Mon, 14 Dec 2026 09:00:00 +0000\r\n\r\n";
  const std::string line = "The quick brown fox jumps over the lazy dog, line of message " + std::to_string(i) +
                           ".\r\n";
  while (m.size() < size) m += line;
  return m;
}

struct Result {
  double seconds = 0, peakMb = 0, stallMs = 0;
  // The processor time of the thread in its longest gap, the most in any gap; every gap.
  double stallCpuMs = 0, mostCpuMs = 0;
  std::vector<double> gaps;
  bool ok = false;
};

// storeMails: received mails already in the store, the list sorted by address.
Result Run(const std::vector<std::string>& messages, long contacts = 0, int storeMails = 0) {
  Result r;
  char tmpl[] = "/tmp/vt-bench-intake.XXXXXX";
  if (!mkdtemp(tmpl)) return r;
  const std::string home = tmpl;
  const std::string data = home + "/data/";
  setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
  vt::test::RoguePop3 pop;
  pop.password = "secret";
  for (std::size_t i = 0; i < messages.size(); ++i) pop.Add("u" + std::to_string(i), messages[i]);
  pop.Start();

  // A new user's data folder with one mailbox on that server.
  vt::ResetGlobals();
  gDataPath = data;
  vt::CreateFolders();
  vt::AccountCreateDefault();
  auto a = gAccounts.Item(1);
  const std::string key = a->AccountKey;
  a->AccountEmail = "me@example.test";
  a->AccountPoll = 1;
  a->MailHost = "127.0.0.1";
  a->PopUsername = "me";
  a->PopPassword = "secret";
  a->PopPort = pop.port();
  // The address book: the senders of the messages 0, 500, 1000 ... and 1, 501 ... (see
  // Message), the others strangers, whatever its size; beyond those two, contacts that send
  // nothing. Only the size of the book differs between runs.
  for (long i = 0; i < contacts; ++i) {
    auto c = std::make_shared<vt::clsContact>();
    c->SetContactKey("C" + std::to_string(i));
    c->ContactAccountKey = key;
    c->SetContactName("Contact " + std::to_string(i));
    c->SetContactEmail(i < 2 ? "Sender" + std::to_string(i) + "@Example.test"
                             : "person" + std::to_string(i) + "@elsewhere.test");
    gContacts.Add(c);
  }
  if (storeMails > 0) bench::AddReceivedMails(storeMails, 5);
  vt::SaveDocument(vt::frmMain());
  if (storeMails > 0) vt::MessageIDsWrite();
  vt::ResetGlobals();

  const std::string stallLog = home + "/stalls.log";
  fs::create_directories(home + "/run");
  fs::permissions(home + "/run", fs::perms::owner_all);
  // BENCH_CLIENT=path runs another build's client (with the transfer program beside it).
  const char* other = std::getenv("BENCH_CLIENT");
  const pid_t pid = bench::SpawnProgram(other && *other ? std::string(other)
                                                        : std::string(VELTRANE_BINARY_DIR) + "/bin/Veltrane",
                                        {"VELTRANE_", "XDG_", "HOME="},
                                        {"VELTRANE_DATA=" + data, "VELTRANE_DIALOG_LOG=" + home + "/dialogs.log",
                                         "VELTRANE_STALL_LOG=" + stallLog, "QT_QPA_PLATFORM=offscreen", "HOME=" + home,
                                         "XDG_CONFIG_HOME=" + home + "/config", "XDG_RUNTIME_DIR=" + home + "/run"});
  if (pid == -1) return r;

  // Ready once the client has started the transfer program (its run flag).
  auto end = Clock::now() + 60s;
  while (!fs::exists(data + "Temp/server.tmp") && Clock::now() < end) std::this_thread::sleep_for(10ms);
  std::this_thread::sleep_for(500ms);
  const long long from = MonotonicMs();
  auto t0 = Clock::now();
  if (!modTools::WriteCountedText(key, data + "Temp/poll.dat")) std::fprintf(stderr, "cannot write the poll request\n");
  auto leftOnServer = [&] {
    std::lock_guard<std::mutex> l(pop.mu);
    return std::count_if(pop.box.begin(), pop.box.end(), [](const auto& m) { return !m.gone; });
  };
  auto bundlesLeft = [&] {
    std::error_code ec;
    for (fs::directory_iterator it(data, ec), e; !ec && it != e; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (name.rfind("incoming", 0) == 0 && (name.size() < 6 || name.find(".kept-") == std::string::npos)) return true;
    }
    return false;
  };
  end = Clock::now() + 1800s;
  while (Clock::now() < end && (leftOnServer() > 0 || bundlesLeft())) std::this_thread::sleep_for(50ms);
  r.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  r.ok = leftOnServer() == 0 && !bundlesLeft();
  r.peakMb = PeakKb(pid) / 1024.0;
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
  std::ifstream in(stallLog);
  long long at = 0, gap = 0, cpu = 0;
  for (std::string line; std::getline(in, line);) {
    const int n = std::sscanf(line.c_str(), "%lld %lld %lld", &at, &gap, &cpu);
    if (n < 2 || at < from) continue;
    if (n < 3) cpu = 0;  // an older client's log
    if (gap > r.stallMs) {
      r.stallMs = static_cast<double>(gap);
      r.stallCpuMs = static_cast<double>(cpu);
    }
    r.mostCpuMs = std::max(r.mostCpuMs, static_cast<double>(cpu));
    r.gaps.push_back(static_cast<double>(gap));
  }
  pop.Stop();
  std::error_code ec;
  fs::remove_all(home, ec);
  return r;
}

}  // namespace

// The intake beside 2 contacts and beside `contacts`, medians of the runs.
int ContactsBench(long count, long contacts, int runs) {
  std::vector<std::string> messages;
  for (long i = 0; i < count; ++i) messages.push_back(Message(i, 1500));
  std::printf("%ld messages of about 1.5 KB beside 2 and beside %ld contacts, %d runs\n", count, contacts, runs);
  std::fflush(stdout);
  double medians[2] = {0, 0};
  bool ok = true;
  const long books[2] = {2, contacts};
  for (int b = 0; b < 2; ++b) {
    std::vector<double> secs;
    for (int run = 1; run <= runs; ++run) {
      Result r = Run(messages, books[b]);
      ok = ok && r.ok;
      std::printf("%ld contacts, run %d: %s in %.2f s, longest stall %.0f ms\n", books[b], run,
                  r.ok ? "all taken in" : "NOT all taken in", r.seconds, r.stallMs);
      std::fflush(stdout);
      secs.push_back(r.seconds);
    }
    medians[b] = Median(secs);
  }
  const double ratio = medians[1] / medians[0];
  std::printf("median: %.2f s beside 2 contacts, %.2f s beside %ld: ratio %.2f (goal at most 1.20)\n", medians[0],
              medians[1], contacts, ratio);
  return ok && ratio <= 1.2 ? 0 : 1;
}

// The intake beside a large store: the window thread's gaps.
int StoreBench(long count, int storeMails, int runs) {
  std::vector<std::string> messages;
  for (long i = 0; i < count; ++i) messages.push_back(Message(i, 1500));
  std::printf("%ld messages of about 1.5 KB into %d mails sorted by address, %d runs\n", count, storeMails, runs);
  std::fflush(stdout);
  std::vector<double> worst, worstCpu, most, medians;
  for (int run = 1; run <= runs; ++run) {
    Result r = Run(messages, 0, storeMails);
    const double median = r.gaps.empty() ? 0 : Median(r.gaps);
    std::printf(
        "run %d: %s in %.1f s; %zu gaps over 100 ms, median %.0f ms, longest %.0f ms (processor %.0f ms), most "
        "processor time in a gap %.0f ms\n",
        run, r.ok ? "all taken in" : "NOT all taken in", r.seconds, r.gaps.size(), median, r.stallMs, r.stallCpuMs,
        r.mostCpuMs);
    std::fflush(stdout);
    worst.push_back(r.stallMs);
    worstCpu.push_back(r.stallCpuMs);
    most.push_back(r.mostCpuMs);
    medians.push_back(median);
  }
  std::printf(
      "median of %d runs: median gap %.0f ms, longest gap %.0f ms (processor %.0f ms), most processor time in a gap "
      "%.0f ms\n",
      runs, Median(medians), Median(worst), Median(worstCpu), Median(most));
  std::printf("goal: no gap with over 100 ms of the window thread's processor time\n");
  return 0;
}

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "many";
  if (mode == "store")
    return StoreBench(argc > 2 ? std::atol(argv[2]) : 2000, argc > 3 ? std::atoi(argv[3]) : 99999,
                      argc > 4 ? std::atoi(argv[4]) : 3);
  if (mode == "contacts")
    return ContactsBench(argc > 2 ? std::atol(argv[2]) : 2000, argc > 3 ? std::atol(argv[3]) : 500000,
                         argc > 4 ? std::atoi(argv[4]) : 3);
  const bool big = mode == "big";
  const long amount = argc > 2 ? std::atol(argv[2]) : (big ? 200 : 100000);
  const int runs = argc > 3 ? std::atoi(argv[3]) : 3;
  std::vector<std::string> messages;
  std::size_t octets = 0;
  if (big) {
    messages.push_back(Message(0, static_cast<std::size_t>(amount) << 20));
  } else {
    for (long i = 0; i < amount; ++i) messages.push_back(Message(i, 1500));
  }
  for (const auto& m : messages) octets += m.size();
  std::printf("%s: %zu message(s), %.1f MB\n", big ? "one large message" : "many small messages", messages.size(),
              static_cast<double>(octets) / (1 << 20));
  std::fflush(stdout);
  std::vector<double> secs, peaks, stalls;
  for (int run = 1; run <= runs; ++run) {
    Result r = Run(messages);
    std::printf("run %d: %s in %.1f s, client peak %.1f MB, longest stall of the window's thread %.0f ms\n", run,
                r.ok ? "all taken in" : "NOT all taken in", r.seconds, r.peakMb, r.stallMs);
    std::fflush(stdout);
    secs.push_back(r.seconds);
    peaks.push_back(r.peakMb);
    stalls.push_back(r.stallMs);
  }
  std::printf("median of %d runs: %.1f s, client peak %.1f MB, longest stall %.0f ms\n", runs, Median(secs),
              Median(peaks), Median(stalls));
  if (big)
    std::printf("goal: client peak at most %.0f MB (twice the message plus 150 MB), no stall over 200 ms\n",
                2.0 * static_cast<double>(octets) / (1 << 20) + 150);
  else
    std::printf("goal: client peak at most 300 MB\n");
  return 0;
}
