// Filling and sorting the main window's message list with 99,999 received mails (and a
// few hundred contacts of the mailbox), the window shown on the offscreen platform.
// Prints the time of the refill (filter, rows, one sort, top row selected, view reset), of
// the first sort by each column after the refill and of later ones (header clicks), of
// deleting 1,000 selected mails (moved to the mailbox's Trash, the progress window shown),
// and, with the window's timers running and nothing happening, the CPU time the window's
// thread uses per second and how often it wakes (after the timers' first round). Times are
// CPU times of the window's thread (the machine the figures come from is shared), wall
// times beside them.
//
//   bench_list_fill [mails] [runs] [fill] [idle seconds]
#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/globals.h"
#include "base/oledate.h"
#include "records/contact.h"
#include "records/folder.h"
#include "records/globals.h"
#include "ui/frame/frm_main.h"

using Clock = std::chrono::steady_clock;

namespace {
double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}
// CPU time of the calling thread, in ms.
double ThreadMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}
// How often the calling thread gave up the processor while waiting.
long Waits() {
  std::ifstream st("/proc/thread-self/status");
  std::string line;
  while (std::getline(st, line))
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::atol(line.c_str() + 24);
  return 0;
}
void Report(const char* what, const std::vector<double>& cpu, const std::vector<double>& wall) {
  std::printf("%-22s median %8.1f ms CPU (best %8.1f), wall median %8.1f ms\n", what, Median(cpu),
              *std::min_element(cpu.begin(), cpu.end()), Median(wall));
}
}  // namespace

int main(int argc, char** argv) {
  const int mails = argc > 1 ? std::atoi(argv[1]) : 99999;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  const bool fillOnly = argc > 3 && std::string(argv[3]) == "fill";  // for profiling the refill
  const double idleSeconds = argc > 4 ? std::atof(argv[4]) : 10;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  vt::ui::TuneHeapForLargeLists();  // as the client does
  QApplication app(argc, argv);
  const std::string dir = (std::filesystem::temp_directory_path() / "vt-bench-list").string();
  std::filesystem::create_directories(dir);
  gDataPath = dir + "/";

  vt::ui::frmMain window;
  vt::SetMainWindow(&window);
  auto account = std::make_shared<vt::clsAccount>();
  account->AccountKey = "A1";
  account->AccountName = "Bench";
  gAccounts.Add(account);
  auto trash = std::make_shared<vt::clsFolder>();
  trash->folderKey = "T1";
  trash->FolderAccount = "A1";
  trash->folderName = "Trash";
  trash->FolderJunk = 1;
  gFolders.Add(trash);
  for (int i = 0; i < 300; ++i) {
    auto c = std::make_shared<vt::clsContact>();
    c->ContactKey = "C" + std::to_string(i);
    c->ContactAccountKey = "A1";
    c->ContactFolder = "A1";
    c->ContactEmail = "sender" + std::to_string(i) + "@example.com";
    c->ContactName = "Contact " + std::to_string(i);
    gContacts.Add(c);
  }
  const vt::OleDate now = vt::Now();
  for (int i = 0; i < mails; ++i) {
    auto m = std::make_shared<vt::clsMail>();
    m->MailFile = "Mail" + std::to_string(100000 + i) + "x.xml";
    m->MailAccount = "A1";
    m->MailFolder = "A1";
    m->MailRead = i % 3 == 0;
    m->MailDateReceived = now - i / 100.0;
    m->MailDateSent = m->MailDateReceived;
    m->MailSubject = "Quarterly report number " + std::to_string((i * 7919) % 100000);
    m->MailFromName = "Sender " + std::to_string(i % 500);
    m->SetMailName(m->MailFromName);
    m->MailFromEmail = "sender" + std::to_string(i % 500) + "@example.com";
    m->SetMailBody(std::string(300, 'x'));
    m->MailPriority = i % 17 == 0;
    m->MailAttachments = i % 5 == 0;
    gMails.mItems.Add(m, m->MailFile);
  }
  window.tvFolders.Select(window.folderTree.FindKey("A1"));
  window.resize(1200, 800);
  window.show();
  gReady = 1;
  QApplication::processEvents();

  // Header clicks: Subject, Address, Date, flag, paperclip (columns 4, 5, 6, 2, 3).
  const int columns[] = {4, 5, 6, 2, 3};
  std::vector<double> fill, fillWall, first, firstWall, later, laterWall;
  auto timed = [](std::vector<double>& cpu, std::vector<double>& wall, const auto& step) {
    const double c0 = ThreadMs();
    const auto t0 = Clock::now();
    step();
    QApplication::processEvents();
    cpu.push_back(ThreadMs() - c0);
    wall.push_back(Ms(t0, Clock::now()));
  };
  for (int r = 0; r < runs; ++r) {
    timed(fill, fillWall, [&] { window.InboxRedraw(); });
    if (fillOnly) continue;
    for (int c : columns) timed(first, firstWall, [&] { window.InboxColumnClick(c); });
    for (int c : columns) timed(later, laterWall, [&] { window.InboxColumnClick(c); });
  }
  std::printf("rows %d (of %d mails), %d runs\n", window.lstInbox.count(), mails, runs);
  Report("fill", fill, fillWall);
  if (fillOnly) return 0;
  Report("first sort by a column", first, firstWall);
  Report("later sort", later, laterWall);

  // Deleting 1,000 mails selected across the list (every row is a mail of the mailbox).
  std::vector<double> del, delWall;
  for (int r = 0; r < runs && window.lstInbox.count() > 1000; ++r) {
    const int32_t n = window.lstInbox.count();
    window.lstInbox.ClearSelection();
    for (int32_t k = 0; k < 1000; ++k) window.lstInbox.Item(1 + k * (n / 1000))->Selected = true;
    timed(del, delWall, [&] { window.InboxDeleteSelected(); });
  }
  std::printf("rows %d after deleting\n", window.lstInbox.count());
  Report("delete 1,000 selected", del, delWall);

  // Idle: the window's timers running, nothing happening.
  window.FormLoad();
  // The first ticks after the timers start (the first counts and sweeps) are not idle: one
  // round of the five-second timers passes before the measure.
  QTimer::singleShot(6000, &app, [] { QCoreApplication::exit(0); });
  QApplication::exec();
  QTimer::singleShot(static_cast<int>(idleSeconds * 1000), &app, [] { QCoreApplication::exit(0); });
  const double c0 = ThreadMs();
  const long w0 = Waits();
  QApplication::exec();
  std::printf("idle %.0f s: %.2f ms CPU a second, %.1f wake-ups a second\n", idleSeconds,
              (ThreadMs() - c0) / idleSeconds, static_cast<double>(Waits() - w0) / idleSeconds);
  std::printf("goals: a sort at most 100 ms, deleting 1,000 at most 100 ms, idle at most 5 ms a second\n");
  vt::SetMainWindow(nullptr);
  window.hide();
  std::filesystem::remove_all(dir);
  return 0;
}
