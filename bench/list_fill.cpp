// Sorting the main window's message list with 99,999 received mails (and 300 contacts of the
// mailbox), the window shown on the offscreen platform, for two mailboxes: mails a quarter of
// an hour apart, and a mailbox as it is received (the intake stamps each mail with the second
// it arrived in, a few thousand mails a second, so most mails share their second with many
// others and the subject orders them).
// Each mailbox is a data folder of its own, and each run of a mailbox is a process of its
// own that starts as the client does (the stores read, the list filled for the mailbox sorted
// by date, the window shown), lets the window's events run for a second, as a user looks at
// the list before reaching for a header, and then clicks the headers: one column first (the
// very first click after the start), then the others (Date, flag, paperclip, Subject,
// Address: the first click on each), then each once more (a later click). Every column is
// the very first in one process of each round. Prints the start's refill and the medians of
// the clicks, column by column, against the goal of 100 ms; then the time of deleting 1,000
// selected mails (moved to the mailbox's Trash, the progress window shown) in the window of
// such a process; then, for the idle figure, starts the client itself (`Veltrane`, offscreen,
// its window shown) on the data folder of the spread mails and reads, once the client is
// ready and its timers have had their first round, the CPU time its window's thread uses per
// second and how often that thread wakes.
// Times are CPU times of the window's thread (the machine the figures come from is shared),
// wall times beside them (a click that waits for the subjects' places the start makes beside
// the window's thread shows it there; the bench also says when they were not made by the
// first click); medians of the runs. The subjects and names sort by the collation of the
// environment's locale (LC_ALL, LC_COLLATE, LANG), which the first line names.
// It ends with status 1 when the median CPU or wall time of any click, the very first, a
// first or a later one, is over 100 ms.
// With "fill", the bench only times refills of the two mailboxes in this process (for a
// profiler). With "search" in place of "fill", the mails have bodies of about a kilobyte of
// text (every fourth in German, every tenth in Swedish, the others in English) and the bench
// times the Find bar's search over them instead (the text typed, Enter pressed, the list
// refilled), for words that many, none and a few of the mails hold, in ASCII and in other
// letters: first with the bodies in memory, then with the same mails saved and read back,
// their bodies read from Mails.dat when searched. The data folders are made in TMPDIR (else
// /tmp), one of its own for each run of the bench.
//
//   bench_list_fill [mails] [runs] [clicks|fill|search] [idle seconds] [sent letters of the idle client]
//                   [mails received a second]
// A process of one run (started by the bench itself):
//   bench_list_fill --run <data folder> <first column> <results file> [delete]
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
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
#include "bench/client_start.h"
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
#include "ui/messagelist/message_pane.h"

using Clock = std::chrono::steady_clock;

namespace {

using bench::Median;
using bench::ThreadMs;
double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }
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
// `where` says where the bodies are read from; the Find bar is open.
int SearchBench(vt::ui::frmMain& window, int runs, const char* where) {
  auto* text = window.findChild<QLineEdit*>("txtFind");
  if (!text) return 1;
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
    const std::string what = std::string("search ") + w.what + " (" + std::to_string(rows) + " rows, bodies " + where +
                             ")";
    Report(what.c_str(), cpu, wall);
  }
  return 0;
}

// A data folder as a user's: the default mailbox with its Trash, Sent and Drafts, its
// mails in the mailbox itself (the list shows them all, sorted by date), 300 contacts, and
// `letters` sent letters in its Sent folder; with perSecond, the mails as they are received.
void BuildStore(const std::string& data, int mails, int letters, int perSecond) {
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
    auto m = ListMail(i, "Mail" + modApplication::NewKey() + ".xml", account, now, perSecond);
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

// The header clicks in the order a run makes them after its first: Date, flag, paperclip,
// Subject, Address (columns 6, 2, 3, 4, 5). Date, flag and paperclip come first: before any
// sort by subject, mails of one second are ordered by their subjects only where they share it.
constexpr int kColumns = 5;
constexpr int kColumn[kColumns] = {6, 2, 3, 4, 5};
const char* const kColumnName[kColumns] = {"Date", "flag", "paperclip", "Subject", "Address"};

// One run, in a process of its own: the client's start on the data folder, a second of the
// window's events, then the clicks, `first` (a column number) first; each click is written to
// the results file as "click <column> <round> <CPU ms> <wall ms>" (round 0 for the first click
// on a column, 1 for the later one), in the order made. With `deleting`, then the deletion of
// 1,000 selected mails ("delete <CPU ms> <wall ms>").
int OneRun(int argc, char** argv) {
  if (argc < 5) return 2;
  const std::string data = argv[2];
  const int first = std::atoi(argv[3]);
  const bool deleting = argc > 5 && std::string(argv[5]) == "delete";
  FILE* out = std::fopen(argv[4], "w");
  if (!out) return 2;
  vt::ui::TuneHeapForLargeLists();  // as the client does
  QApplication app(argc, argv);     // takes the environment's locale
  std::setlocale(LC_NUMERIC, "C");  // the results file's numbers, as the bench reads them
  gDataPath = data;
  // The client's start: the stores, the panes filled, the window shown.
  vt::ui::frmMain window;
  const bench::StartTimes started = bench::StartMainWindow(window);
  std::fprintf(out, "load %.3f %.3f\nfill %.3f %.3f\nrows %d\nsorted %d\n", started.readCpuMs, started.readWallMs,
               started.showCpuMs, started.showWallMs, window.messageList.rows.count(), window.messageList.SortColumn());
  // The user looks at the list for a second: the window's events run meanwhile.
  {
    QEventLoop pause;
    QTimer::singleShot(1000, &pause, &QEventLoop::quit);
    pause.exec();
  }
  // Whether the subjects' places made at the start were ready by then (taken in already, or
  // made and waiting).
  std::fprintf(out, "ahead %d\n",
               !window.messageList.PlacingSubjectsAhead() || window.messageList.SubjectsPlacedAhead() ? 1 : 0);
  auto click = [&](int column, int round) {
    const double c = ThreadMs();
    const auto t = Clock::now();
    window.messagePane()->ColumnClick(column);
    QApplication::processEvents();
    std::fprintf(out, "click %d %d %.3f %.3f\n", column, round, ThreadMs() - c, Ms(t, Clock::now()));
  };
  click(first, 0);
  for (int column : kColumn)
    if (column != first) click(column, 0);
  for (int column : kColumn) click(column, 1);
  if (deleting && window.messageList.rows.count() > 1000) {
    // Deleting 1,000 mails selected across the list (every row is a mail of the mailbox).
    const int32_t n = window.messageList.rows.count();
    window.messageList.rows.ClearSelection();
    for (int32_t k = 0; k < 1000; ++k) window.messageList.rows.Item(1 + k * (n / 1000))->Selected = true;
    const double c = ThreadMs();
    const auto t = Clock::now();
    window.InboxDeleteSelected();
    QApplication::processEvents();
    std::fprintf(out, "delete %.3f %.3f\n", ThreadMs() - c, Ms(t, Clock::now()));
  }
  std::fclose(out);
  vt::SetMainWindow(nullptr);
  return 0;
}

// What the runs of one mailbox measured.
struct Clicks {
  std::vector<double> load, loadWall, fill, fillWall, del, delWall;
  // By column (index into kColumn): the very first click of a run, a first click on the
  // column after others, a later one.
  std::vector<double> veryFirst[kColumns], veryFirstWall[kColumns], first[kColumns], firstWall[kColumns],
      later[kColumns], laterWall[kColumns];
  int rows = -1;
  int notAhead = 0;  // runs whose subjects' places made at the start were not ready at the first click
};

// Starts one run and adds what it measured; false when it failed.
bool RunOnce(const std::string& data, int firstColumn, bool deleting, const std::string& results, Clicks& into) {
  const std::string self = std::string(VELTRANE_BINARY_DIR) + "/bench/bench_list_fill";
  std::vector<std::string> args = {"--run", data, std::to_string(firstColumn), results};
  if (deleting) args.push_back("delete");
  const pid_t pid = bench::SpawnProgram(self, {"VELTRANE_"}, {}, args);
  if (pid == -1) return false;
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::printf("the run ended with status %d\n", status);
    return false;
  }
  std::ifstream in(results);
  std::string what;
  bool firstClick = true;
  while (in >> what) {
    double cpu = 0, wall = 0;
    if (what == "rows") {
      in >> into.rows;
    } else if (what == "sorted") {
      // The store keeps the date order: a run that began with another saw another start.
      int column = 0;
      in >> column;
      if (column != 5) {
        std::printf("a run's list was sorted by column code %d at the start\n", column);
        return false;
      }
    } else if (what == "ahead") {
      int made = 0;
      in >> made;
      into.notAhead += made ? 0 : 1;
    } else if (what == "load" || what == "fill" || what == "delete") {
      in >> cpu >> wall;
      (what == "load" ? into.load : what == "fill" ? into.fill : into.del).push_back(cpu);
      (what == "load" ? into.loadWall : what == "fill" ? into.fillWall : into.delWall).push_back(wall);
    } else if (what == "click") {
      int column = 0, round = 0;
      in >> column >> round >> cpu >> wall;
      const int k = static_cast<int>(std::find(kColumn, kColumn + kColumns, column) - kColumn);
      if (k == kColumns) return false;
      auto& cpus = firstClick ? into.veryFirst[k] : round == 0 ? into.first[k] : into.later[k];
      auto& walls = firstClick ? into.veryFirstWall[k] : round == 0 ? into.firstWall[k] : into.laterWall[k];
      cpus.push_back(cpu);
      walls.push_back(wall);
      firstClick = false;
    }
  }
  return !firstClick;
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

// The refills of the two mailboxes in this process, timed (for a profiler).
int FillBench(vt::ui::frmMain& window, int mails, int runs, int perSecond, vt::OleDate now) {
  struct Mailbox {
    const char* name;
    int perSecond;
  };
  const Mailbox mailboxes[] = {{"received", perSecond}, {"spread", 0}};
  for (const Mailbox& box : mailboxes) {
    gMails.Clear();
    for (int i = 0; i < mails; ++i) {
      auto m = ListMail(i, "Mail" + std::to_string(100000 + i) + "x.xml", "A1", now, box.perSecond);
      gMails.mItems.Add(m, m->MailFile);
    }
    window.messageList.SetStoredSortColumn(6);
    std::vector<double> fill, fillWall;
    for (int r = 0; r < runs; ++r) {
      const double c0 = ThreadMs();
      const auto t0 = Clock::now();
      window.InboxRedraw();
      QApplication::processEvents();
      fill.push_back(ThreadMs() - c0);
      fillWall.push_back(Ms(t0, Clock::now()));
    }
    std::printf("%s: rows %d (of %d mails), %d runs\n", box.name, window.messageList.rows.count(), mails, runs);
    Report(std::string(box.name) + ": fill", fill, fillWall);
  }
  return 0;
}

// The Find bar's search, or the refills, in this process's own main window.
int InProcess(int argc, char** argv, const std::string& dir, bool search, int mails, int runs, int perSecond) {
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
  if (search) {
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
  int status = 0;
  if (search) {
    std::printf("%d mails, %d runs\n", mails, runs);
    window.FindToggle();
    status = SearchBench(window, runs, "in memory");
    // The same mails read back from the stores: their bodies stay in Mails.dat until read.
    vt::SaveDocument(window);
    vt::InitDocument(window);
    window.folderTree.nodes.Select(window.folderTree.FindKey("A1"));
    {
      // What the start begins beside the window's thread has its time to end.
      QEventLoop pause;
      QTimer::singleShot(2000, &pause, &QEventLoop::quit);
      pause.exec();
    }
    if (status == 0) status = SearchBench(window, runs, "from Mails.dat");
  } else {
    status = FillBench(window, mails, runs, perSecond, now);
  }
  vt::SetMainWindow(nullptr);
  return status;
}

void ReportMedians(const std::string& what, const std::vector<double>& cpu, const std::vector<double>& wall) {
  if (cpu.empty()) return;
  std::printf("%-36s median %7.1f ms CPU (best %7.1f, worst %7.1f), wall median %7.1f ms (of %zu)\n", what.c_str(),
              Median(cpu), *std::min_element(cpu.begin(), cpu.end()), *std::max_element(cpu.begin(), cpu.end()),
              Median(wall), cpu.size());
}
}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--run") return OneRun(argc, argv);
  const int mails = argc > 1 ? std::atoi(argv[1]) : 99999;
  const int runs = std::max(argc > 2 ? std::atoi(argv[2]) : 3, 1);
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
  if (fillOnly || searchOnly) {
    const int status = InProcess(argc, argv, dir, searchOnly, mails, runs, perSecond);
    std::filesystem::remove_all(dir);
    return status;
  }

  // A data folder for each mailbox; the spread one also serves the idle client.
  struct Mailbox {
    const char* name;
    int perSecond;
    std::string data;
    Clicks clicks;
  } mailboxes[] = {{"received", perSecond, dir + "/received/data/", {}}, {"spread", 0, dir + "/client/data/", {}}};
  for (Mailbox& box : mailboxes) {
    std::filesystem::create_directories(box.data);
    BuildStore(box.data, mails, box.perSecond > 0 ? 0 : letters, box.perSecond);
  }
  std::setlocale(LC_ALL, "");
  std::printf("collation: %s\n", std::setlocale(LC_COLLATE, nullptr));
  // Round by round, each column once the very first of a run; the mailboxes alternate.
  for (int r = 0; r < runs; ++r) {
    for (Mailbox& box : mailboxes) {
      for (int k = 0; k < kColumns; ++k) {
        // The spread mailbox's run that begins with Date also deletes.
        const bool deleting = box.perSecond == 0 && k == 0;
        if (!RunOnce(box.data, kColumn[k], deleting, dir + "/results.txt", box.clicks)) {
          std::printf("a run on the %s mailbox failed\n", box.name);
          std::filesystem::remove_all(dir);
          return 1;
        }
      }
    }
  }
  bool over = false;
  for (const Mailbox& box : mailboxes) {
    const Clicks& c = box.clicks;
    if (box.perSecond > 0)
      std::printf("mailbox as received (%d mails a second): ", box.perSecond);
    else
      std::printf("mailbox of mails a quarter of an hour apart: ");
    std::printf("rows %d (of %d mails), %d runs of each first column\n", c.rows, mails, runs);
    if (c.notAhead > 0)
      std::printf("%s: in %d runs the subjects' places made at the start were not ready at the first click\n", box.name,
                  c.notAhead);
    ReportMedians(std::string(box.name) + ": start, stores read", c.load, c.loadWall);
    ReportMedians(std::string(box.name) + ": start, list filled", c.fill, c.fillWall);
    double slowest = 0;
    std::string slowestName;
    for (int k = 0; k < kColumns; ++k) {
      const std::string name = std::string(box.name) + ": by " + kColumnName[k];
      ReportMedians(name + ", very first", c.veryFirst[k], c.veryFirstWall[k]);
      ReportMedians(name + ", first", c.first[k], c.firstWall[k]);
      ReportMedians(name + ", later", c.later[k], c.laterWall[k]);
      const std::vector<double>* all[] = {&c.veryFirst[k], &c.veryFirstWall[k], &c.first[k],
                                          &c.firstWall[k], &c.later[k],         &c.laterWall[k]};
      for (const auto* v : all)
        if (!v->empty() && Median(*v) > slowest) {
          slowest = Median(*v);
          slowestName = kColumnName[k];
        }
    }
    std::printf("%s: slowest click: by %s, median %.1f ms (CPU or wall): %s the goal of 100 ms\n", box.name,
                slowestName.c_str(), slowest, slowest <= 100 ? "within" : "OVER");
    over = over || slowest > 100;
  }
  ReportMedians("delete 1,000 selected (spread)", mailboxes[1].clicks.del, mailboxes[1].clicks.delWall);

  // Idle: the client itself on the spread mails, its timers running, nothing happening.
  const std::string clientData = mailboxes[1].data;
  std::vector<double> idle, wakes;
  for (int r = 0; r < runs; ++r) {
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
  std::printf("goals: a click at most 100 ms, deleting 1,000 at most 100 ms, idle at most 5 ms a second\n");
  if (over) std::printf("a click is over the goal of 100 ms\n");
  if (std::getenv("BENCH_KEEP")) {  // for a profiler run of the client on the same data folder
    std::printf("data folders kept: %s\n", dir.c_str());
    return over ? 1 : 0;
  }
  std::filesystem::remove_all(dir);
  return over ? 1 : 0;
}
