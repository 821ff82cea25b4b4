// The real client (offscreen) given work that once held its window's thread: the longest
// time the thread served no event (the client logs each gap over 100 ms when
// VELTRANE_STALL_LOG is set), how long the client took to end at a stop signal (SIGTERM)
// given right after the work was taken, and its peak resident memory (VmHWM); medians of
// the runs.
//
//   bench_window_stalls addresses [count] [runs]  one received mail with that many Cc addresses
//                                                 (default 10000, 3 runs)
//   bench_window_stalls handover [count] [runs]   that many mailto links handed over by later
//                                                 starts of the client, 16 at a time (default
//                                                 1000, 3 runs)
//   bench_window_stalls eml [MB] [runs]           one message file of that size handed over
//                                                 (default 200, 3 runs)
//   bench_window_stalls newsletter [KB] [runs]    an HTML newsletter of that size handed over
//                                                 (default 2048, 3 runs): articles of tables
//                                                 nested 6 deep inside a 600-pixel table
//   bench_window_stalls report [KB] [runs]        the same with paragraphs of a long report
//                                                 (default 2048, 3 runs) in the 600-pixel table
//   bench_window_stalls nested [depth] [runs]     an HTML mail of tables nested that deep handed
//                                                 over (default 1000, 3 runs)
//   bench_window_stalls line [KB] [runs]          a text/plain mail of one line of that many
//                                                 letters handed over (default 2048, 3 runs)
//   bench_window_stalls pre [KB] [runs]           an HTML mail of one <pre> line of that many
//                                                 letters (default 3072, 3 runs)
//   bench_window_stalls tags [count] [runs]       an HTML page of 64 <div> and that many
//                                                 distinct unknown tags, "<a00001>x" ... (default
//                                                 99900, 3 runs)
//   bench_window_stalls pixels [side] [runs]      a multipart/related mail showing one fully
//                                                 transparent picture of side x side pixels by
//                                                 cid: (default 5000, 3 runs)
//   bench_window_stalls references [count] [runs] a mail showing one 100 x 100 picture that many
//                                                 times at 8000 x 8000 (default 200, 3 runs)
//   bench_window_stalls contacts [count] [runs]   the client started on a data folder whose
//                                                 mailbox holds that many contacts (default
//                                                 507680, as a 32 MB contacts file gives, 3
//                                                 runs), idle: the time to start, the longest
//                                                 stall and the CPU time of its window's
//                                                 thread a second while idle, the time to end
//
// BENCH_CLIENT=path runs another build's client (the old one, for a comparison); BENCH_KEEP=1
// keeps each run's folder for a profiler; BENCH_STOP_AT_OPEN=1 gives a handed-over message
// file the stop signal as soon as its window opens (while its page is being prepared).
#include <signal.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/atomic_write.h"
#include "base/keys.h"
#include "bench/measure.h"
#include "bench/spawn.h"
#include "platform/mail/mail_bundle.h"
#include "platform/mail/mail_message.h"
#include "platform/widgets/stall_log.h"
#include "tests/support/long_mails.h"
#include "tests/support/nested_html.h"
#include "tests/support/new_data_folder.h"
#include "tests/support/picture_mails.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using bench::MonotonicMs;
using namespace std::chrono_literals;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

template <class F>
bool WaitUntil(F&& cond, std::chrono::seconds limit) {
  const auto end = Clock::now() + limit;
  while (!cond()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

bool Named(const std::string& folder, const std::string& prefix, const std::string& without = "") {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), e; !ec && it != e; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(prefix, 0) == 0 && (without.empty() || name.find(without) == std::string::npos)) return true;
  }
  return false;
}

struct Result {
  bool ok = false;
  double workSeconds = 0, stallMs = 0, exitSeconds = 0, peakMb = 0;
  double startSeconds = 0, idleCpuMs = 0;  // contacts: the start, CPU ms a second while idle
  double startCpuSeconds = 0;              // contacts: the window thread's CPU time of the start
  double stallCpuMs = 0;                   // the most CPU time the window's thread used in one stall
};

// The CPU time (ms) the main thread of another process has run (the scheduler's count).
double TaskMs(pid_t pid) {
  std::ifstream st("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/schedstat");
  double ns = 0;
  st >> ns;
  return ns / 1e6;
}

class Client {
 public:
  explicit Client(const std::string& home) : home_(home), data_(home + "/data/") {}

  // A new user's data folder with its default mailbox; the mailbox's key.
  std::string MakeDataFolder() {
    setenv("XDG_CONFIG_HOME", (home_ + "/config").c_str(), 1);
    return vt::test::WriteNewDataFolder(data_);
  }

  pid_t Start(const std::vector<std::string>& args = {}, bool watch = false) {
    fs::create_directories(home_ + "/run");
    fs::permissions(home_ + "/run", fs::perms::owner_all);
    std::vector<std::string> set = {
        "VELTRANE_DATA=" + data_, "VELTRANE_DIALOG_LOG=" + home_ + "/dialogs.log", "QT_QPA_PLATFORM=offscreen",
        "HOME=" + home_,          "XDG_CONFIG_HOME=" + home_ + "/config",          "XDG_RUNTIME_DIR=" + home_ + "/run"};
    if (watch) set.push_back("VELTRANE_STALL_LOG=" + home_ + "/stalls.log");
    const char* other = std::getenv("BENCH_CLIENT");
    return bench::SpawnProgram(other && *other ? std::string(other)
                                               : std::string(VELTRANE_BINARY_DIR) + "/bin/Veltrane",
                               {"VELTRANE_", "XDG_", "HOME="}, set, args);
  }

  // The first start, watched (or not: the watch itself wakes the thread every 10 ms); true
  // once it runs, has started the transfer program and its window first waits for input.
  bool StartWatched(bool watch = true) {
    pid_ = Start({}, watch);
    return pid_ != -1 && WaitUntil([&] { return fs::exists(data_ + "Temp/server.tmp"); }, 600s) &&
           bench::WaitUntilWaitingForInput(pid_, 600000, [] {});
  }
  pid_t pid() const { return pid_; }

  // Ends the work measured from `from`: the longest stall since, the stop signal's answer.
  void Finish(long long fromMs, Result& r) {
    r.peakMb = bench::PeakKb(pid_) / 1024.0;
    const auto t = Clock::now();
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    r.exitSeconds = Seconds(t);
    std::ifstream in(home_ + "/stalls.log");
    long long at = 0, gap = 0, cpu = 0;
    for (std::string line; std::getline(in, line);)
      if (std::sscanf(line.c_str(), "%lld %lld %lld", &at, &gap, &cpu) >= 2 && at >= fromMs) {
        r.stallMs = std::max(r.stallMs, static_cast<double>(gap));
        r.stallCpuMs = std::max(r.stallCpuMs, static_cast<double>(cpu));
      }
  }

  const std::string& data() const { return data_; }

 private:
  std::string home_, data_;
  pid_t pid_ = -1;
};

// A stall as the log gives it: it holds only the gaps over kLoggedOverMs, so that none is
// "no gap over 100 ms", not a stall of 0 ms.
std::string Stall(double ms) {
  char buf[64];
  if (ms <= 0)
    std::snprintf(buf, sizeof buf, "no gap over %lld ms", vt::widgets::StallLog::kLoggedOverMs);
  else
    std::snprintf(buf, sizeof buf, "longest stall %.0f ms", ms);
  return buf;
}

Result Addresses(const std::string& home, long count) {
  Result r;
  Client client(home);
  const std::string key = client.MakeDataFolder();
  std::string mime = "From: Many <many@example.test>\r\nTo: me@example.test\r\nCc: ";
  for (long i = 0; i < count; ++i) mime += (i ? ",\r\n p" : "p") + std::to_string(i) + "@example.test";
  mime += "\r\nSubject: Many addresses\r\n\r\nHello\r\n";
  auto message = vt::MailMessage::FromMime(mime);
  if (!message) return r;
  vt::MailBundle bundle;
  bundle.AddMessage(std::move(*message));
  const std::string xml = bundle.ToXml();
  if (!client.StartWatched()) return r;
  std::this_thread::sleep_for(500ms);
  const long long from = MonotonicMs();
  const auto t0 = Clock::now();
  if (!modTools::AtomicWriteFile(client.data() + "incoming" + key + ".xml", xml)) return r;
  r.ok = WaitUntil([&] { return !Named(client.data(), "incoming", ".kept-"); }, 1800s);
  r.workSeconds = Seconds(t0);
  client.Finish(from, r);
  return r;
}

Result HandOvers(const std::string& home, long count) {
  Result r;
  Client client(home);
  client.MakeDataFolder();
  if (!client.StartWatched()) return r;
  std::this_thread::sleep_for(500ms);
  const long long from = MonotonicMs();
  const auto t0 = Clock::now();
  // Later starts, 16 at a time, each handing one link over and ending.
  for (long i = 0; i < count;) {
    std::vector<pid_t> batch;
    for (int k = 0; k < 16 && i < count; ++k, ++i)
      batch.push_back(
          client.Start({"mailto:p" + std::to_string(i) + "@example.test?subject=Link%20" + std::to_string(i)}));
    for (pid_t p : batch) {
      int status = 0;
      if (p != -1) ::waitpid(p, &status, 0);
    }
  }
  const std::string queue = client.data() + "Temp/HandOver/";
  r.ok = WaitUntil([&] { return !fs::exists(queue) || fs::is_empty(queue); }, 1800s);
  r.workSeconds = Seconds(t0);
  client.Finish(from, r);
  return r;
}

// The message file handed over to the running client, shown once the temporary message file
// is written and the window's thread has been free for a second.
Result HandOverFile(Client& client, const std::string& home, const std::string& eml) {
  Result r;
  if (!client.StartWatched()) return r;
  std::this_thread::sleep_for(500ms);
  const long long from = MonotonicMs();
  const auto t0 = Clock::now();
  const pid_t second = client.Start({eml});
  int status = 0;
  if (second != -1) ::waitpid(second, &status, 0);
  r.ok = WaitUntil([&] { return Named(client.data(), "TempXML"); }, 600s);
  if (std::getenv("BENCH_STOP_AT_OPEN")) {  // the stop signal while the page is being prepared
    r.workSeconds = Seconds(t0);
    client.Finish(from, r);
    return r;
  }
  std::this_thread::sleep_for(1s);
  const std::string stalls = home + "/stalls.log";
  for (auto size = fs::exists(stalls) ? fs::file_size(stalls) : 0;;) {
    std::this_thread::sleep_for(1s);
    const auto now = fs::exists(stalls) ? fs::file_size(stalls) : 0;
    if (now == size) break;
    size = now;
  }
  r.workSeconds = Seconds(t0);
  client.Finish(from, r);
  return r;
}

Result HtmlMail(const std::string& home, const std::string& mode, long amount) {
  Client client(home);
  client.MakeDataFolder();
  std::string html = "<html><body bgcolor=\"#eeeeee\">";
  if (mode == "nested") {
    for (long i = 0; i < amount; ++i) html += "<table><tr><td>";
    html += "The deepest cell";
    for (long i = 0; i < amount; ++i) html += "</td></tr></table>";
  } else {
    const std::string article = mode == "report" ? vt::test::ReportParagraph() : vt::test::NewsletterArticle();
    html += "<table width=\"600\" align=\"center\"><tr><td>";
    while (html.size() < static_cast<std::size_t>(amount) << 10) html += article;
    html += "</td></tr></table>";
  }
  html += "</body></html>";
  const std::string eml = home + "/html.eml";
  if (!modTools::AtomicWriteFile(eml,
                                 "From: Sender <sender@example.test>\r\nTo: me@example.test\r\nSubject: HTML "
                                 "mail\r\nMIME-Version: 1.0\r\nContent-Type: text/html; charset=us-ascii\r\n\r\n" +
                                     html + "\r\n"))
    return {};
  return HandOverFile(client, home, eml);
}

// One mail whose body is one long line, or a page of many distinct tag names.
Result LongMailOf(const std::string& home, const std::string& mode, long amount) {
  Client client(home);
  client.MakeDataFolder();
  const std::size_t bytes = static_cast<std::size_t>(amount) << 10;
  const std::string eml = home + "/long.eml";
  if (!modTools::AtomicWriteFile(eml, mode == "line"  ? vt::test::LongLineMail(bytes)
                                      : mode == "pre" ? vt::test::PreLineMail(bytes)
                                                      : vt::test::ManyTagNamesMail(amount)))
    return {};
  return HandOverFile(client, home, eml);
}

// One mail whose cost is the pixels of its picture, or the references to it.
Result PictureMailOf(const std::string& home, const std::string& mode, long amount) {
  Client client(home);
  client.MakeDataFolder();
  const std::string eml = home + "/picture.eml";
  if (!modTools::AtomicWriteFile(eml, mode == "pixels" ? vt::test::BigPictureMail(static_cast<int>(amount))
                                                       : vt::test::ManyReferencesMail(static_cast<int>(amount))))
    return {};
  return HandOverFile(client, home, eml);
}

Result Eml(const std::string& home, long mb) {
  Client client(home);
  client.MakeDataFolder();
  // A short text and one attachment that makes up the size.
  const std::string eml = home + "/large.eml";
  {
    std::ofstream out(eml, std::ios::binary);
    out << "From: Sender <sender@example.test>\r\nTo: me@example.test\r\nSubject: A large file\r\n"
           "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n"
           "Content-Type: text/plain\r\n\r\nThe file is attached.\r\n--b\r\nContent-Type: application/octet-stream\r\n"
           "Content-Disposition: attachment; filename=\"data.bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    const std::string line(76, 'Q');
    for (std::size_t written = 0; written < (static_cast<std::size_t>(mb) << 20); written += 78) out << line << "\r\n";
    out << "--b--\r\n";
  }
  return HandOverFile(client, home, eml);
}

// A data folder whose default mailbox (not polled) holds `count` contacts in its root, each
// as the contacts import makes one from a row of an exported file.
void WriteContactsFolder(const std::string& home, Client& client, long count) {
  setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
  vt::ResetGlobals();
  gDataPath = client.data();
  vt::CreateFolders();
  vt::AccountCreateDefault();
  auto account = gAccounts.Item(1);
  account->AccountPoll = 0;
  const std::string key = account->AccountKey;
  for (long i = 0; i < count; ++i) {
    auto c = std::make_shared<vt::clsContact>();
    c->SetContactKey(modApplication::NewKey());
    c->ContactAccountKey = key;
    c->ContactFolder = key;
    c->SetContactName("Given" + std::to_string(i) + " Family" + std::to_string(i));
    c->SetContactCompany("Company " + std::to_string(i % 97));
    c->SetContactEmail("person" + std::to_string(i) + "@example.org");
    gContacts.Add(c);
  }
  vt::SaveDocument(vt::frmMain());
  vt::ResetGlobals();
}

Result Contacts(const std::string& home, long count) {
  Result r;
  Client client(home);
  WriteContactsFolder(home, client, count);
  // The start, the idle CPU time and the end, unwatched.
  auto t0 = Clock::now();
  if (!client.StartWatched(false)) return r;
  r.startSeconds = Seconds(t0);
  r.startCpuSeconds = TaskMs(client.pid()) / 1000;
  // The first ticks after the start (the first counts and sweeps) are not idle: one round of
  // the five-second timers passes before the measure.
  std::this_thread::sleep_for(6s);
  const double c0 = TaskMs(client.pid());
  std::this_thread::sleep_for(10s);
  r.idleCpuMs = (TaskMs(client.pid()) - c0) / 10;
  client.Finish(MonotonicMs(), r);
  // Again watched: the longest stall from the start on, over the same idle time.
  const long long from = MonotonicMs();
  t0 = Clock::now();
  if (!client.StartWatched(true)) return r;
  std::this_thread::sleep_for(16s);
  r.ok = true;
  r.workSeconds = Seconds(t0);
  const double exitSeconds = r.exitSeconds;
  client.Finish(from, r);
  r.exitSeconds = std::max(r.exitSeconds, exitSeconds);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "addresses";
  const long amount = argc > 2                                   ? std::atol(argv[2])
                      : mode == "eml"                            ? 200
                      : mode == "handover"                       ? 1000
                      : mode == "contacts"                       ? 507680
                      : mode == "newsletter" || mode == "report" ? 2048
                      : mode == "nested"                         ? 1000
                      : mode == "line"                           ? 2048
                      : mode == "pre"                            ? 3072
                      : mode == "tags"                           ? 99900
                      : mode == "pixels"                         ? 5000
                      : mode == "references"                     ? 200
                                                                 : 10000;
  const int runs = argc > 3 ? std::atoi(argv[3]) : 3;
  if (mode != "addresses" && mode != "handover" && mode != "eml" && mode != "contacts" && mode != "newsletter" &&
      mode != "report" && mode != "nested" && mode != "line" && mode != "pre" && mode != "tags" && mode != "pixels" &&
      mode != "references") {
    std::fprintf(stderr,
                 "usage: %s addresses|handover|eml|contacts|newsletter|report|nested|line|pre|tags|pixels|references "
                 "[amount] [runs]\n",
                 argv[0]);
    return 2;
  }
  std::printf("%s %ld\n", mode.c_str(), amount);
  std::vector<double> work, stalls, stallCpus, exits, peaks, starts, idles;
  for (int run = 1; run <= runs; ++run) {
    char tmpl[] = "/tmp/vt-bench-stalls.XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const std::string home = tmpl;
    const Result r = mode == "addresses"                                 ? Addresses(home, amount)
                     : mode == "handover"                                ? HandOvers(home, amount)
                     : mode == "contacts"                                ? Contacts(home, amount)
                     : mode == "eml"                                     ? Eml(home, amount)
                     : mode == "line" || mode == "pre" || mode == "tags" ? LongMailOf(home, mode, amount)
                     : mode == "pixels" || mode == "references"          ? PictureMailOf(home, mode, amount)
                                                                         : HtmlMail(home, mode, amount);
    std::printf("run %d: %s, work %.1f s, %s (most CPU in one %.0f ms), exit at SIGTERM %.2f s, client peak %.0f MB\n",
                run, r.ok ? "done" : "NOT done", r.workSeconds, Stall(r.stallMs).c_str(), r.stallCpuMs, r.exitSeconds,
                r.peakMb);
    std::fflush(stdout);
    work.push_back(r.workSeconds);
    stalls.push_back(r.stallMs);
    stallCpus.push_back(r.stallCpuMs);
    exits.push_back(r.exitSeconds);
    peaks.push_back(r.peakMb);
    if (mode == "contacts") {
      std::printf("run %d: start %.2f s (%.2f s of CPU), idle %.2f ms CPU a second\n", run, r.startSeconds,
                  r.startCpuSeconds, r.idleCpuMs);
      starts.push_back(r.startSeconds);
      idles.push_back(r.idleCpuMs);
    }
    std::error_code ec;
    if (std::getenv("BENCH_KEEP"))  // for a profiler run on the same data folder
      std::printf("data folder kept: %s/data/\n", home.c_str());
    else
      fs::remove_all(home, ec);
  }
  std::printf(
      "median of %d runs: work %.1f s, %s (most CPU in one %.0f ms), exit at SIGTERM %.2f s, client peak %.0f MB\n",
      runs, bench::Median(work), Stall(bench::Median(stalls)).c_str(), bench::Median(stallCpus), bench::Median(exits),
      bench::Median(peaks));
  if (mode == "contacts") {
    const double start = bench::Median(starts), idle = bench::Median(idles), stall = bench::Median(stalls),
                 end = bench::Median(exits);
    std::printf("median of %d runs: start %.2f s, idle %.2f ms CPU a second, %s, exit %.2f s\n", runs, start, idle,
                Stall(stall).c_str(), end);
    std::printf("bounds: start and exit within 2 s, idle at most 5 ms CPU a second, no stall over 100 ms\n");
    return start <= 2 && end <= 2 && idle <= 5 && stall <= 100 ? 0 : 1;
  }
  std::printf("goal: no stall over 200 ms, exit within a second\n");
  return 0;
}
