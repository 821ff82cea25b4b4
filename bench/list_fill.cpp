// Filling and sorting the main window's message list with 99,999 received mails (and a
// few hundred contacts of the mailbox), the window shown on the offscreen platform, for two
// mailboxes: mails a quarter of an hour apart, and a mailbox as it is received (the intake
// stamps each mail with the second it arrived in, a few thousand mails a second, so most
// mails share their second with many others and the subject orders them).
// Prints, for each, the time of the refill (filter, rows, one sort, top row selected, view
// reset) and of the sort by each column (header clicks: the first click on it after the
// refill and a later one, column by column, against the goal of 100 ms); then the time of
// deleting 1,000 selected mails (moved to the mailbox's Trash,
// the progress window shown), all in this process's main window; then, for the idle figure, starts the client itself
// (`Veltrane`, offscreen, its window shown) on a data folder of the same 99,999 mails and
// 300 contacts and reads, once the client is ready and its timers have had their first
// round, the CPU time its window's thread uses per second and how often that thread wakes.
// Times are CPU times of the window's thread (the machine the figures come from is shared),
// wall times beside them; medians of the runs. The subjects and names sort by the collation
// of the environment's locale (LC_ALL, LC_COLLATE, LANG), which the first line names.
// With "search" in place of "fill", the mails have bodies of about a kilobyte of text (every
// fourth in German, every tenth in Swedish, the others in English) and the bench times the
// Find bar's search over them instead (the text typed, Enter pressed, the list refilled),
// for words that many, none and a few of the mails hold, in ASCII and in other letters.
// Otherwise it ends with status 1 when the median of a click is over 100 ms. The data
// folders are made in TMPDIR (else /tmp), one of its own for each run of the bench.
//
//   bench_list_fill [mails] [runs] [fill|search] [idle seconds] [sent letters of the idle client]
//                   [mails received a second]
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/globals.h"
#include "base/keys.h"
#include "base/oledate.h"
#include "bench/measure.h"
#include "bench/spawn.h"
#include "core/document.h"
#include "core/mailboxes.h"
#include "core/startup.h"
#include "models/main_window.h"
#include "records/contact.h"
#include "records/folder.h"
#include "records/globals.h"
#include "records/letter.h"
#include "ui/frame/frm_main.h"

using Clock = std::chrono::steady_clock;

namespace {

using bench::Median;
double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }
// CPU time of the calling thread, in ms.
double ThreadMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}
void Report(const std::string& what, const std::vector<double>& cpu, const std::vector<double>& wall) {
  std::printf("%-30s median %8.1f ms CPU (best %8.1f, first run %8.1f), wall median %8.1f ms\n", what.c_str(),
              Median(cpu), *std::min_element(cpu.begin(), cpu.end()), cpu.front(), Median(wall));
}

// A received mail of the lists the bench fills (file name and mailbox given): every third
// read, every 17th flagged, every 5th with attachments, 500 senders, a day per 100 mails.
// With perSecond, the mail is stamped as the intake stamps it, with the second it arrived
// in, perSecond mails a second; those subjects and names are other texts.
std::shared_ptr<vt::clsMail> ListMail(int i, const std::string& file, const std::string& account, vt::OleDate now,
                                      int perSecond = 0) {
  auto m = std::make_shared<vt::clsMail>();
  m->MailFile = file;
  m->MailAccount = account;
  m->MailFolder = account;
  m->MailRead = i % 3 == 0;
  m->MailDateSent = now - i / 100.0;
  m->MailDateReceived = m->MailDateSent;
  const std::string number = std::to_string((i * 7919) % 100000);
  m->MailSubject = "Quarterly report number " + number;
  m->MailFromName = "Sender " + std::to_string(i % 500);
  if (perSecond > 0) {
    // Arrivals from a day ago on, in the order of i.
    const double second = std::floor(now * 86400.0) - 86400.0 + static_cast<double>(i / perSecond);
    m->MailDateReceived = second / 86400.0;
    m->MailSubject = "Order " + number + " confirmed";
    m->MailFromName = "Customer " + std::to_string(i % 500);
  }
  m->SetMailName(m->MailFromName);
  m->MailFromEmail = "sender" + std::to_string(i % 500) + "@example.com";
  m->SetMailBody(std::string(300, 'x'));
  m->MailPriority = i % 17 == 0;
  m->MailAttachments = i % 5 == 0;
  return m;
}

// A body of about a kilobyte of sentences, in the mail's language.
std::string SearchBody(int i) {
  static const char* const english[] = {
      "Please find attached the quarterly report for the northern region. ",
      "Let me know if the numbers look right to you before Friday. ",
      "The meeting has been moved to the large room on the second floor. ",
      "Thanks again for your help with the new customers last week. ",
  };
  static const char* const german[] = {
      "Vielen Dank f\xC3\xBCr die schnelle R\xC3\xBC"
      "ckmeldung zu unserem Angebot. ",
      "Gr\xC3\xBC\xC3\x9F"
      "e aus Wien und bis n\xC3\xA4"
      "chste Woche. ",
      "Die Unterlagen f\xC3\xBCr die Sitzung liegen im B\xC3\xBCro bereit. ",
  };
  static const char* const swedish[] = {
      "H\xC3\xA4lsningar fr\xC3\xA5n Mariehamn, vi ses p\xC3\xA5 onsdag. ",
      "Tack f\xC3\xB6r senast, det var en trevlig kv\xC3\xA4ll. ",
  };
  std::string body;
  for (int k = 0; body.size() < 1000; ++k) {
    if (i % 4 == 0)
      body += german[(i + k) % 3];
    else if (i % 10 == 1)
      body += swedish[(i + k) % 2];
    else
      body += english[(i + k) % 4];
  }
  // A few mails name places the search looks for.
  if (i % 1000 == 7) body += "Reise nach \xC3\x96sterreich im Mai. ";
  if (i % 1000 == 11) body += "Trip to the \xC3\x85land islands. ";
  return body;
}

// The Find bar's search, timed: each word typed and searched `runs` times.
int SearchBench(vt::ui::frmMain& window, int runs) {
  auto* text = window.findChild<QLineEdit*>("txtFind");
  if (!text) return 1;
  window.FindToggle();
  struct Word {
    const char* typed;
    const char* what;
  } words[] = {
      {"quarterly report", "ASCII, in many mails"}, {"NORTHERN REGION", "ASCII upper case, in many mails"},
      {"zebra crossing", "ASCII, in none"},         {"\xC3\xB6sterreich", "\xC3\xB6sterreich, in a few"},
      {"\xC3\x85LAND", "\xC3\x85LAND, in a few"},   {"m\xC3\xBCnchen", "m\xC3\xBCnchen, in none"},
  };
  for (const Word& w : words) {
    std::vector<double> cpu, wall;
    int rows = 0;
    for (int r = 0; r < runs; ++r) {
      text->setText(QString::fromUtf8(w.typed));
      const double c0 = ThreadMs();
      const auto t0 = Clock::now();
      window.RunSearch();
      QApplication::processEvents();
      cpu.push_back(ThreadMs() - c0);
      wall.push_back(Ms(t0, Clock::now()));
      rows = window.messageList.rows.count();
    }
    const std::string what = std::string("search ") + w.what + " (" + std::to_string(rows) + " rows)";
    Report(what.c_str(), cpu, wall);
  }
  return 0;
}

// A data folder as a user's: the default mailbox with its Trash, Sent and Drafts, its
// mails in the mailbox itself (the list shows them all, sorted by date), 300 contacts, and
// `letters` sent letters in its Sent folder.
void BuildStore(const std::string& data, int mails, int letters) {
  gDataPath = data;
  vt::CreateFolders();
  vt::AccountCreateDefault();
  // Not polled: the transfer program leaves it alone (nothing happens while idle).
  gAccounts.Item(1)->AccountPoll = 0;
  const std::string account = gAccounts.Item(1)->AccountKey;
  for (int i = 0; i < 300; ++i) {
    auto c = std::make_shared<vt::clsContact>();
    c->SetContactKey(modApplication::NewKey());
    c->ContactAccountKey = account;
    c->ContactFolder = account;
    c->SetContactEmail("sender" + std::to_string(i) + "@example.com");
    c->SetContactName("Contact " + std::to_string(i));
    gContacts.Add(c);
  }
  const vt::OleDate now = vt::Now();
  for (int i = 0; i < mails; ++i) {
    auto m = ListMail(i, "Mail" + modApplication::NewKey() + ".xml", account, now);
    m->SetMailMessageID("<" + std::to_string(i) + ".bench@example.com>");
    gMails.mItems.Add(m, m->MailFile);
  }
  std::string sent;
  for (int32_t i = 1; i <= gFolders.count(); ++i)
    if (gFolders.Item(i)->FolderAccount == account && gFolders.Item(i)->FolderSent == 1)
      sent = gFolders.Item(i)->folderKey;
  for (int i = 0; i < letters; ++i) {
    auto l = std::make_shared<vt::clsLetter>();
    l->LetterFile = "Letter" + modApplication::NewKey() + ".xml";
    l->LetterAccount = account;
    l->LetterFolder = sent;
    l->LetterStatus = vt::kLetterSent;
    l->LetterDate = now - i / 100.0;
    l->LetterSubject = "Re: quarterly report number " + std::to_string(i);
    l->LetterTo = "sender" + std::to_string(i % 500) + "@example.com";
    l->LetterBodyText = std::string(300, 'y');
    gLetters.mItems.Add(l, l->LetterFile);
  }
  vt::frmMain().messageList.EnsureColumns();
  vt::frmMain().messageList.SetStoredSortColumn(6);
  vt::SaveDocument(vt::frmMain());
  vt::MessageIDsWrite();
  vt::ResetGlobals();
}

// The CPU time (ms) the main thread of another process has run (the scheduler's count in
// nanoseconds), and how often it gave up the processor while waiting.
double TaskMs(pid_t pid) {
  std::ifstream st("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/schedstat");
  double ns = 0;
  st >> ns;
  return ns / 1e6;
}
long TaskWaits(pid_t pid) {
  std::ifstream st("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(st, line))
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::atol(line.c_str() + 24);
  return 0;
}

// The client on the data folder, idle: CPU ms a second and wake-ups a second of its window's
// (main) thread; false when it did not start.
bool ClientIdle(const std::string& home, const std::string& data, double seconds, double& cpu, double& wakes) {
  const std::string client = std::string(VELTRANE_BINARY_DIR) + "/bin/Veltrane";
  const pid_t pid = bench::SpawnProgram(client, {},
                                        {"VELTRANE_DATA=" + data, "QT_QPA_PLATFORM=offscreen",
                                         "VELTRANE_DIALOG_LOG=" + home + "/dialogs.log",
                                         "XDG_CONFIG_HOME=" + home + "/config"});
  if (pid == -1) return false;
  const auto start = Clock::now();
  while (!std::filesystem::exists(data + "Temp/server.tmp") && Clock::now() - start < std::chrono::seconds(60))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The first ticks after start (the first counts and sweeps) are not idle: one round of
  // the five-second timers passes before the measure.
  std::this_thread::sleep_for(std::chrono::seconds(6));
  const double c0 = TaskMs(pid);
  const long w0 = TaskWaits(pid);
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  cpu = (TaskMs(pid) - c0) / seconds;
  wakes = static_cast<double>(TaskWaits(pid) - w0) / seconds;
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return c0 > 0;
}
}  // namespace

int main(int argc, char** argv) {
  const int mails = argc > 1 ? std::atoi(argv[1]) : 99999;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  const bool fillOnly = argc > 3 && std::string(argv[3]) == "fill";  // for profiling the refill
  const bool searchOnly = argc > 3 && std::string(argv[3]) == "search";
  const double idleSeconds = argc > 4 ? std::atof(argv[4]) : 10;
  const int letters = argc > 5 ? std::atoi(argv[5]) : 0;
  const int perSecond = std::max(argc > 6 ? std::atoi(argv[6]) : 2000, 1);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  vt::ui::TuneHeapForLargeLists();  // as the client does
  // A folder of this run's own, so that two runs at once never share one.
  const char* tmp = std::getenv("TMPDIR");
  std::string made = std::string(tmp && *tmp ? tmp : "/tmp") + "/vt-bench-list.XXXXXX";
  if (!::mkdtemp(made.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string dir = made;
  const std::string clientData = dir + "/client/data/";
  std::filesystem::create_directories(clientData);
  if (!fillOnly && !searchOnly) BuildStore(clientData, mails, letters);
  QApplication app(argc, argv);  // takes the environment's locale
  std::printf("collation: %s\n", std::setlocale(LC_COLLATE, nullptr));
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
    c->SetContactKey("C" + std::to_string(i));
    c->ContactAccountKey = "A1";
    c->ContactFolder = "A1";
    c->SetContactEmail("sender" + std::to_string(i) + "@example.com");
    c->SetContactName("Contact " + std::to_string(i));
    gContacts.Add(c);
  }
  const vt::OleDate now = vt::Now();
  if (searchOnly) {
    for (int i = 0; i < mails; ++i) {
      auto m = ListMail(i, "Mail" + std::to_string(100000 + i) + "x.xml", "A1", now, 0);
      m->SetMailBody(SearchBody(i));
      gMails.mItems.Add(m, m->MailFile);
    }
  }
  window.folderTree.nodes.Select(window.folderTree.FindKey("A1"));
  window.resize(1200, 800);
  window.show();
  gReady = 1;
  QApplication::processEvents();
  if (searchOnly) {
    std::printf("%d mails, %d runs\n", mails, runs);
    const int status = SearchBench(window, runs);
    vt::SetMainWindow(nullptr);
    std::filesystem::remove_all(dir);
    return status;
  }

  // Header clicks: Date, flag, paperclip, Subject, Address (columns 6, 2, 3, 4, 5), each
  // once after the refill and once more after a round of the others. Date, flag and
  // paperclip come first: before any sort by subject, mails of one second are ordered by
  // their subjects only where they share it.
  const int columns[] = {6, 2, 3, 4, 5};
  const char* const names[] = {"Date", "flag", "paperclip", "Subject", "Address"};
  constexpr int kColumns = 5;
  auto timed = [](std::vector<double>& cpu, std::vector<double>& wall, const auto& step) {
    const double c0 = ThreadMs();
    const auto t0 = Clock::now();
    step();
    QApplication::processEvents();
    cpu.push_back(ThreadMs() - c0);
    wall.push_back(Ms(t0, Clock::now()));
  };
  // The mailbox as it is received first, then the mails a quarter of an hour apart (the
  // list the deletion below works on). Each starts sorted by date, as a new user's list.
  struct Mailbox {
    const char* name;
    int perSecond;
  };
  const Mailbox mailboxes[] = {{"received", perSecond}, {"spread", 0}};
  bool over = false;
  for (const Mailbox& box : mailboxes) {
    gMails.Clear();
    for (int i = 0; i < mails; ++i) {
      auto m = ListMail(i, "Mail" + std::to_string(100000 + i) + "x.xml", "A1", now, box.perSecond);
      gMails.mItems.Add(m, m->MailFile);
    }
    window.messageList.SetStoredSortColumn(6);
    std::vector<double> fill, fillWall;
    std::vector<double> first[kColumns], firstWall[kColumns], later[kColumns], laterWall[kColumns];
    for (int r = 0; r < runs; ++r) {
      timed(fill, fillWall, [&] { window.InboxRedraw(); });
      if (fillOnly) continue;
      for (int k = 0; k < kColumns; ++k) timed(first[k], firstWall[k], [&] { window.InboxColumnClick(columns[k]); });
      for (int k = 0; k < kColumns; ++k) timed(later[k], laterWall[k], [&] { window.InboxColumnClick(columns[k]); });
    }
    if (box.perSecond > 0)
      std::printf("mailbox as received (%d mails a second): ", box.perSecond);
    else
      std::printf("mailbox of mails a quarter of an hour apart: ");
    std::printf("rows %d (of %d mails), %d runs\n", window.messageList.rows.count(), mails, runs);
    Report(std::string(box.name) + ": fill", fill, fillWall);
    if (fillOnly) continue;
    double slowest = 0;
    std::string slowestName;
    for (int k = 0; k < kColumns; ++k) {
      Report(std::string(box.name) + ": by " + names[k] + ", first", first[k], firstWall[k]);
      Report(std::string(box.name) + ": by " + names[k] + ", later", later[k], laterWall[k]);
      for (double t : {Median(first[k]), Median(later[k])})
        if (t > slowest) {
          slowest = t;
          slowestName = names[k];
        }
    }
    std::printf("%s: slowest sort: by %s, median %.1f ms CPU: %s the goal of 100 ms\n", box.name, slowestName.c_str(),
                slowest, slowest <= 100 ? "within" : "OVER");
    over = over || slowest > 100;
  }
  if (fillOnly) {
    std::filesystem::remove_all(dir);
    return 0;
  }

  // Deleting 1,000 mails selected across the list (every row is a mail of the mailbox).
  std::vector<double> del, delWall;
  for (int r = 0; r < runs && window.messageList.rows.count() > 1000; ++r) {
    const int32_t n = window.messageList.rows.count();
    window.messageList.rows.ClearSelection();
    for (int32_t k = 0; k < 1000; ++k) window.messageList.rows.Item(1 + k * (n / 1000))->Selected = true;
    timed(del, delWall, [&] { window.InboxDeleteSelected(); });
  }
  std::printf("rows %d after deleting\n", window.messageList.rows.count());
  Report("delete 1,000 selected", del, delWall);

  vt::SetMainWindow(nullptr);
  window.hide();

  // Idle: the client itself on the same mails, its timers running, nothing happening.
  std::vector<double> idle, wakes;
  for (int r = 0; r < std::max(runs, 1); ++r) {
    double cpu = 0, w = 0;
    if (!ClientIdle(dir + "/client", clientData, idleSeconds, cpu, w)) {
      std::printf("the client did not start\n");
      std::filesystem::remove_all(dir);
      return 1;
    }
    idle.push_back(cpu);
    wakes.push_back(w);
  }
  std::printf(
      "idle client (%d sent letters), %.0f s each: median %.2f ms CPU a second (best %.2f), %.1f wake-ups a second\n",
      letters, idleSeconds, Median(idle), *std::min_element(idle.begin(), idle.end()), Median(wakes));
  std::printf("goals: a sort at most 100 ms, deleting 1,000 at most 100 ms, idle at most 5 ms a second\n");
  if (over) std::printf("a sort is over the goal of 100 ms\n");
  if (std::getenv("BENCH_KEEP")) {  // for a profiler run of the client on the same data folder
    std::printf("data folder kept: %s\n", clientData.c_str());
    return over ? 1 : 0;
  }
  std::filesystem::remove_all(dir);
  return over ? 1 : 0;
}
