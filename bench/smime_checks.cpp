// The S/MIME receive check against the user's certificate store at 3, 3,000 and 40,000
// certificates, through the real programs:
//   - the transfer program (on the loopback servers) receives a mailbox of 5 signed messages
//     (kept on the server): the first receive, which reads the stores; the same messages
//     received again at once, within 2 s of the store's writing, when a stamp cannot tell a
//     change and the store is read and compared whole (left out when the first receive took
//     longer); and, once the store is over 2 s old and one receive has read it again, the steady
//     cost: received again three times, the stores kept (median); and how long the program
//     takes to end at SIGTERM sent while it checks the first message;
//   - the client is handed a signed and encrypted message file: the time until its window
//     has it, and how long the client takes to end at SIGTERM;
//   - the certificates window opens on the store (offscreen, on this thread): the CPU time
//     its opening takes on the window's thread, and its wall time (medians of three).
// Each figure is printed; the run exits 1 when one is over its bound: a kept receive that
// costs more than 50 ms a message over the one with the smallest store, a first receive over
// 5 s, an end at SIGTERM over 2 s, a message file not shown within 5 s, or the window with
// 3,000 certificates taking 100 ms or more.
//
//   bench_smime_checks [sizes...]   (as root: it starts its own servers; default 3 3000 40000)
//   BENCH_OTHER_SERVER=path/VeltraneServer bench_smime_checks ...   (another build's transfer
//     program too, for the stores of up to 3,000 certificates)
//   bench_smime_checks lookalikes [sizes...]   (default 3000 10000 40000) the same with a store
//     of the CA, the signer and that many look-alikes of the signer (its subject name and
//     address, each issuing itself), as one hostile file imported once makes it; the messages
//     signed by the signer's certificate that issues itself, which stands last in the store
//     (lookalikes-ca: by the one its CA issued); the certificates window is left out. Bounds:
//     a message checked with the stores kept costs within 50 ms of the smallest store's, the
//     first receive within 5 s, an end at SIGTERM within 2 s.
#include <signal.h>
#include <sys/wait.h>
#include <time.h>

#include <QApplication>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/atomic_write.h"
#include "base/counted_text.h"
#include "base/file_system.h"
#include "base/globals.h"
#include "bench/bench_mailbox.h"
#include "bench/measure.h"
#include "bench/receive_setup.h"
#include "bench/spawn.h"
#include "core/startup.h"
#include "platform/mail/mail_bundle.h"
#include "platform/mail/smime.h"
#include "platform/shell/dialogs.h"
#include "records/account.h"
#include "records/store_file.h"
#include "tests/support/new_data_folder.h"
#include "tests/support/signed_mail.h"
#include "ui/dialogs/frm_certificates.h"

namespace {

namespace fs = std::filesystem;
using bench::Clock;
using bench::Ms;
using namespace std::chrono_literals;

constexpr int kMessages = 5;
constexpr const char* kSigner = "mallory@evil.test";
constexpr const char* kKey = "10001x";

template <class F>
bool WaitUntil(F&& cond, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  while (!cond()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

std::string Message(int i) {
  return "From: Friend <friend@example.test>, mallory@evil.test\r\nSender: mallory@evil.test\r\n"
         "To: alice@example.test\r\nSubject: Signed " +
         std::to_string(i) + "\r\nMessage-ID: <signed-" + std::to_string(i) +
         "@evil.test>\r\nDate: Mon, 14 Dec 2026 10:00:00 +0000\r\n"
         "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nSigned text " +
         std::to_string(i) + ".\r\n";
}

// The messages into alice's maildir, owned like it.
bool Seed(const std::string& maildir, const std::vector<std::string>& messages) {
  struct stat st {};
  if (::stat(maildir.c_str(), &st) != 0) return false;
  for (std::size_t i = 0; i < messages.size(); ++i) {
    const std::string name = "signed" + std::to_string(i) + ".bench";
    const std::string tmp = maildir + "/tmp/" + name;
    std::ofstream(tmp, std::ios::binary) << messages[i];
    if (::chown(tmp.c_str(), st.st_uid, st.st_gid) != 0) return false;
    std::error_code ec;
    fs::rename(tmp, maildir + "/new/" + name, ec);
    if (ec) return false;
  }
  return true;
}

// The config folder every program of the run shares (XDG_CONFIG_HOME): the certificate
// store, and the key the mailbox's password is kept protected by.
std::string gConfig;

// A home with a data folder with one mailbox that keeps its messages on the server.
bool MakeHome(const std::string& home, int port) {
  fs::remove_all(home);
  fs::create_directories(home + "/data/Temp/Unzip");
  return bench::WriteBenchMailbox(home + "/data/", kKey, port);
}

struct ServerFigures {
  bool ok = false;
  std::string why;
  double firstMs = 0, earlyMs = -1, keptMs = 0, sigtermMs = 0;
};

// One transfer program on the home: a receive (from the poll request to the receive status),
// every message valid. The data folder is made ready for the next receive.
bool Receive(pid_t& pid, const std::string& data, double& ms, std::string& why) {
  for (const char* f : {"incoming10001x.xml", "messageids.txt", "Temp/StatusReceive10001x.dat"}) fs::remove(data + f);
  const auto t0 = Clock::now();
  if (!modTools::WriteCountedText(kKey, data + "Temp/poll.dat")) return false;
  const std::string status = data + "Temp/StatusReceive10001x.dat";
  bool ended = false;
  auto done = [&] {
    int st = 0;
    ended = ::waitpid(pid, &st, WNOHANG) == pid;
    return ended || modTools::FileExists(status) == 1;
  };
  const bool waited = WaitUntil(done, 10min);
  if (ended) pid = -1;  // reaped
  if (!waited || ended) {
    why = ended ? "the program ended during the receive" : "no receive status within 10 minutes";
    return false;
  }
  ms = Ms(Clock::now() - t0);
  // The cycle ends by deleting the request it served: the next one is written after that.
  WaitUntil([&] { return !fs::exists(data + "Temp/poll.dat"); }, 60s);
  vt::MailBundle b;
  if (modTools::ReadCountedText(status) != "OK" || !b.LoadXmlFile(data + "incoming10001x.xml") ||
      b.ItemCount() != kMessages) {
    why = "the receive failed: " + modTools::ReadCountedText(data + "Temp/LogReceive10001x.dat");
    return false;
  }
  for (const vt::MailMessage& m : b.Messages())
    if (m.HeaderValue("CKX-MySignaturesValid") != "1") {
      why = "a signature did not verify: " + m.HeaderValue("CKX-MySignedBy");
      return false;
    }
  return true;
}

pid_t StartServer(const std::string& exe, const std::string& home) {
  pid_t pid = bench::SpawnProgram(exe, {"VELTRANE_", "XDG_CONFIG_HOME="},
                                  {"VELTRANE_DATA=" + home + "/data", "XDG_CONFIG_HOME=" + gConfig});
  if (pid < 0) return pid;
  WaitUntil([&] { return vt::IsLocked(home + "/data/" + vt::kServerLock); }, 30s);
  return pid;
}

double EndAfter(pid_t pid, int signal) {
  const auto t = Clock::now();
  ::kill(pid, signal);
  int st = 0;
  ::waitpid(pid, &st, 0);
  return Ms(Clock::now() - t);
}

ServerFigures TransferProgram(const std::string& exe, const std::string& home, int port,
                              Clock::time_point storeWritten) {
  ServerFigures f;
  if (!MakeHome(home, port)) {
    f.why = "the home could not be made";
    return f;
  }
  const std::string data = home + "/data/";
  pid_t pid = StartServer(exe, home);
  if (pid < 0) return f;
  std::vector<double> kept;
  bool ok = Receive(pid, data, f.firstMs, f.why);
  if (ok && Clock::now() - storeWritten < 2s) ok = Receive(pid, data, f.earlyMs, f.why);
  // The steady cost: the store over 2 s old, read whole once more by the next receive.
  std::this_thread::sleep_until(storeWritten + 2500ms);
  double settling = 0;
  if (ok) ok = Receive(pid, data, settling, f.why);
  for (int i = 0; ok && i < 3; ++i) {
    double ms = 0;
    ok = Receive(pid, data, ms, f.why);
    kept.push_back(ms);
  }
  fs::remove(data + "Temp/server.tmp");
  int st = 0;
  if (!ok) {
    if (pid > 0) ::kill(pid, SIGKILL);
    if (pid > 0) ::waitpid(pid, &st, 0);
    return f;
  }
  ::waitpid(pid, &st, 0);
  f.keptMs = bench::Median(kept);
  // A fresh program told to end while it checks the first message.
  for (const char* name : {"incoming10001x.xml", "messageids.txt", "Temp/StatusReceive10001x.dat", "Temp/message.dat"})
    fs::remove(data + name);
  (void)modTools::AtomicWriteFile(data + "Temp/server.tmp", std::string("\x01\x00", 2));
  pid = StartServer(exe, home);
  if (pid < 0) return f;
  (void)modTools::WriteCountedText(kKey, data + "Temp/poll.dat");
  WaitUntil([&] { return modTools::ReadCountedText(data + "Temp/message.dat").rfind("Getting message", 0) == 0; }, 60s);
  f.sigtermMs = EndAfter(pid, SIGTERM);
  f.ok = true;
  return f;
}

struct ClientFigures {
  bool ok = false;
  double shownMs = 0, sigtermMs = 0;
};

// The client on a new data folder with the store, handed a signed and encrypted message
// file by a second start; shown once its temporary message file is written.
ClientFigures Client(const std::string& home, const vt::test::SignedMail& mail, const std::string& signedText) {
  ClientFigures f;
  fs::remove_all(home);
  fs::create_directories(home + "/run");
  fs::permissions(home + "/run", fs::perms::owner_all);
  const std::string data = home + "/data/";
  vt::test::WriteNewDataFolder(data);
  std::string sealed, error;
  if (!vt::SmimeEncrypt(signedText, {mail.SignerPem()}, sealed, error)) return f;
  const std::string eml = home + "/sealed.eml";
  std::ofstream(eml, std::ios::binary) << sealed;
  const std::vector<std::string> set = {"VELTRANE_DATA=" + data,      "VELTRANE_DIALOG_LOG=" + home + "/dialogs.log",
                                        "QT_QPA_PLATFORM=offscreen",  "HOME=" + home,
                                        "XDG_CONFIG_HOME=" + gConfig, "XDG_RUNTIME_DIR=" + home + "/run"};
  const std::string exe = std::string(VELTRANE_BINARY_DIR) + "/bin/Veltrane";
  const pid_t pid = bench::SpawnProgram(exe, {"VELTRANE_", "XDG_", "HOME="}, set);
  if (pid < 0 || !WaitUntil([&] { return fs::exists(data + "Temp/server.tmp"); }, 60s)) return f;
  std::this_thread::sleep_for(500ms);
  const auto t0 = Clock::now();
  const pid_t second = bench::SpawnProgram(exe, {"VELTRANE_", "XDG_", "HOME="}, set, {eml});
  int st = 0;
  if (second > 0) ::waitpid(second, &st, 0);
  auto shown = [&] {
    std::error_code ec;
    for (fs::directory_iterator it(data, ec), e; !ec && it != e; it.increment(ec))
      if (it->path().filename().string().rfind("TempXML", 0) == 0) return true;
    return false;
  };
  f.ok = WaitUntil(shown, 10min);
  f.shownMs = Ms(Clock::now() - t0);
  f.sigtermMs = EndAfter(pid, SIGTERM);
  return f;
}

// This thread's CPU time in milliseconds.
double ThreadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1000 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// The certificates window opened on the store: the CPU time its opening takes on this thread
// (the window's), which other programs on the machine do not change, and its wall time.
double CertificatesWindow(int& rows, double& wallMs) {
  std::vector<double> cpu, wall;
  for (int i = 0; i < 3; ++i) {
    QApplication::processEvents();
    const double c0 = ThreadCpuMs();
    const auto t0 = Clock::now();
    auto* w = vt::ui::frmCertificates::CertificatesShow(nullptr, nullptr);
    QApplication::processEvents();
    wall.push_back(Ms(Clock::now() - t0));
    cpu.push_back(ThreadCpuMs() - c0);
    rows = w->rows().count();
    delete w;
  }
  wallMs = bench::Median(wall);
  return bench::Median(cpu);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  const std::string mode = argc > 1 && !std::isdigit(static_cast<unsigned char>(argv[1][0])) ? argv[1] : "";
  const bool lookAlikes = mode.rfind("lookalikes", 0) == 0, selfSigned = mode == "lookalikes";
  if (!mode.empty() && !lookAlikes) {
    std::fprintf(stderr, "usage: %s [lookalikes|lookalikes-ca] [sizes...]\n", argv[0]);
    return 2;
  }
  for (int i = mode.empty() ? 1 : 2; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = lookAlikes ? std::vector<int>{3000, 10000, 40000} : std::vector<int>{3, 3000, 40000};
  if (geteuid() != 0) {
    std::fprintf(stderr, "bench_smime_checks: run as root (it starts Dovecot and Postfix on loopback)\n");
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  vt::SetDialogs(nullptr);
  const std::string server = std::string(VELTRANE_BINARY_DIR) + "/bin/VeltraneServer";
  const char* otherEnv = std::getenv("BENCH_OTHER_SERVER");
  const std::string other = otherEnv ? otherEnv : "";
  bench::LoopbackServers servers("/tmp/vt-bench-smime.XXXXXX");
  if (!servers.Started()) {
    std::fprintf(stderr, "bench_smime_checks: the mail servers did not start\n");
    return 1;
  }
  const std::string work = servers.Work();
  gConfig = work + "/config";
  setenv("XDG_CONFIG_HOME", gConfig.c_str(), 1);
  vt::test::SignedMail mail(kSigner);
  std::vector<std::string> messages;
  auto sign = [&](const std::string& text) { return selfSigned ? mail.SelfSignedSign(text) : mail.Sign(text); };
  for (int i = 1; i <= kMessages; ++i) messages.push_back(sign(Message(i)));
  if (!mail.ok() || messages.back().empty() || !Seed(servers.MailDir() + "/mail/alice/Maildir", messages)) {
    std::fprintf(stderr, "bench_smime_checks: the signed messages could not be made\n");
    return 1;
  }

  int rc = 0;
  auto over = [&](bool failed, const char* what) {
    if (!failed) return;
    std::printf("  OVER THE BOUND: %s\n", what);
    rc = 1;
  };
  double keptSmallest = -1;
  for (int count : sizes) {
    std::printf("store of %d %s:\n", count,
                !lookAlikes  ? "certificates"
                : selfSigned ? "look-alikes of a signer that issues itself, beside it"
                             : "look-alikes of a signer its CA issued, beside both");
    std::fflush(stdout);
    const bool written = lookAlikes ? mail.WriteLookAlikeStore(gConfig, count, selfSigned)
                                    : mail.WriteUserStore(gConfig, count);
    if (!written || !mail.WriteSignerKey(gConfig)) {
      std::printf("  the store could not be written\n");
      return 1;
    }
    const auto storeWritten = Clock::now();
    if (!other.empty() && count <= 3000) {
      const ServerFigures o = TransferProgram(other, work + "/other" + std::to_string(count), servers.Pop3Port(),
                                              storeWritten);
      if (o.ok)
        std::printf("  other transfer program: first receive %.0f ms, kept %.0f ms, end at SIGTERM %.0f ms\n",
                    o.firstMs, o.keptMs, o.sigtermMs);
      else
        std::printf("  other transfer program failed: %s\n", o.why.c_str());
    }
    const ServerFigures f = TransferProgram(server, work + "/server" + std::to_string(count), servers.Pop3Port(),
                                            storeWritten);
    if (!f.ok) {
      std::printf("  transfer program failed: %s\n", f.why.c_str());
      rc = 1;
      continue;
    }
    if (keptSmallest < 0) keptSmallest = f.keptMs;
    const double perMessage = (f.keptMs - keptSmallest) / kMessages;
    char early[96] = "none (the first receive ended after those 2 s)";
    if (f.earlyMs >= 0) std::snprintf(early, sizeof early, "%.0f ms (the store compared whole)", f.earlyMs);
    std::printf(
        "  transfer program, %d signed messages: first receive %.0f ms, received again within 2 s of the store's "
        "writing %s, received again later, the store kept (median of 3) %.0f ms (%+.0f ms against the smallest "
        "store, %+.1f ms a message), end at SIGTERM during the first check %.0f ms\n",
        kMessages, f.firstMs, early, f.keptMs, f.keptMs - keptSmallest, perMessage, f.sigtermMs);
    over(perMessage > 50, "a message checked with the stores kept costs over 50 ms more than with the smallest store");
    over(f.firstMs > 5000, "the first receive takes over 5 s");
    over(f.sigtermMs > 2000, "the transfer program takes over 2 s to end at SIGTERM");
    const ClientFigures c = Client(work + "/client" + std::to_string(count), mail, sign(Message(0)));
    std::printf("  client: signed and encrypted message file shown after %.0f ms%s, end at SIGTERM %.0f ms\n",
                c.shownMs, c.ok ? "" : " (NOT shown)", c.sigtermMs);
    over(!c.ok || c.shownMs > 5000, "the message file is not shown within 5 s");
    over(c.sigtermMs > 2000, "the client takes over 2 s to end at SIGTERM");
    if (lookAlikes) continue;
    int rows = 0;
    double wall = 0;
    const double window = CertificatesWindow(rows, wall);
    std::printf(
        "  certificates window: opening takes %.0f ms of the window thread's CPU (%.0f ms wall; medians of 3), "
        "%d rows\n",
        window, wall, rows);
    over(rows != count, "the certificates window does not list every certificate");
    over(count <= 3000 && window >= 100, "the certificates window takes 100 ms or more to open");
    std::fflush(stdout);
  }
  return rc;
}
