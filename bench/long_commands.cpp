// The commands whose work grows with the mailbox, each on a store of that many mails (default
// 30,000) whose message files are on disk, in the client's main window as its main() wires it
// (offscreen unless QT_QPA_PLATFORM says otherwise), each command in a process of its own.
// Measured with the client's own stall log (the window thread's 10 ms timer): the longest
// time the window's thread served no event while the command ran, and the command's time.
// Ends with status 1 when a command's longest gap is over 100 ms.
//
//   bench_long_commands [mails] [command...]   (default 30000, every command)
//   bench_long_commands --exit [mails] [command...]
//
// With --exit, each of the commands deletefolder, deletemailbox, trashrows (Delete of every
// row in the Trash), trash, receipts, rebuild, organize and cleanup (and openbackup, when
// named) runs once to its end, to
// learn how long it takes, and is then told to end by SIGTERM twice, each time in a process of
// its own: a twentieth and half of that time after it began, so that the signal comes in the
// middle of the command however its work is cut. Printed: how far it had got when the window
// took the signal, how long after the signal the command returned (the window answers again)
// and the client's exit, its save of the stores, was done; a command that had returned before
// its signal fails the bench.
//
// Commands: trash (Empty Trash of every mail, the Trash shown), receipts (Delete Receipts of
// every mail, all "Read:" receipts, the mailbox shown), rebuild (Rebuild Index, a tenth of the
// files without their records), readall (Organize > Read All), markread (the tree's Mark All
// as Read), organize (Organize Mailbox), drag (every row dragged onto a folder), cleanup
// (Clean Up Database, a tenth of the files without records), find (a search of every mail),
// deleterows (Delete of every row: they go to the Trash), savebackup (Save Backup As),
// deletefolder (a folder holding every mail), deletemailbox (a second mailbox holding every
// mail), openbackup (Open Backup of a backup of the same store).
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/globals.h"
#include "base/keys.h"
#include "core/backup.h"
#include "core/document.h"
#include "core/folder_commands.h"
#include "core/mailboxes.h"
#include "core/startup.h"
#include "models/main_window.h"
#include "platform/mail/mail_message.h"
#include "platform/shell/dialogs.h"
#include "platform/widgets/stall_log.h"
#include "records/account.h"
#include "records/folder.h"
#include "records/globals.h"
#include "records/mail.h"
#include "ui/dialogs/frm_progress.h"
#include "ui/frame/frm_main.h"

#define VELTRANE_SERVER_PROGRAM VELTRANE_BINARY_DIR "/bin/VeltraneServer"
#include "tests/support/client_in_process.h"
#include "tests/support/long_command.h"
#include "tests/support/many_mails_store.h"
#include "tests/support/yes_dialogs.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::vector<std::string> kCommands = {"trash",      "receipts",     "rebuild",       "readall",   "markread",
                                            "organize",   "drag",         "cleanup",       "find",      "deleterows",
                                            "savebackup", "deletefolder", "deletemailbox", "openbackup"};

// A new folder below /tmp for one command's process, which removes it: its "data/" made and
// named in VELTRANE_DATA, its "config/" in XDG_CONFIG_HOME, the platform offscreen unless
// QT_QPA_PLATFORM says otherwise. "" when it could not be made.
std::string NewHome() {
  char tmpl[] = "/tmp/vt-bench-long.XXXXXX";
  if (!mkdtemp(tmpl)) return "";
  const std::string home = tmpl, data = home + "/data/";
  setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
  setenv("VELTRANE_DATA", data.c_str(), 1);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  fs::create_directories(data);
  return home;
}

// The client started on the data folder, its window shown at 1200 x 800; false when the
// start-up stopped.
bool StartShown(vt::test::ClientInProcess& client) {
  if (!client.Begin()) return false;
  client.Finish();
  client.window().resize(1200, 800);
  client.window().show();
  QApplication::processEvents();
  return true;
}

QAction* Action(QWidget& window, const char* name) {
  for (QAction* a : window.findChildren<QAction*>())
    if (a->objectName() == name) return a;
  return nullptr;
}

void SelectNode(vt::ui::frmMain& w, int32_t node) {
  w.folderTree.nodes.Select(node);
  w.DoRedraw();
  QApplication::processEvents();
}

int32_t NodeNamed(vt::MainWindow& w, const std::string& text) {
  for (int32_t i = 1; i <= w.folderTree.nodes.count(); ++i)
    if (w.folderTree.nodes.Item(i)->Text.rfind(text, 0) == 0) return i;
  return -1;
}

void SelectAllRows(vt::MainWindow& w) {
  for (int32_t i = 1; i <= w.messageList.rows.count(); ++i) w.messageList.rows.Item(i)->Selected = true;
}

// One command in this process: prints its line; 0 when it ran within the bound, 1 over it, 2
// when it could not run.
int RunOne(int argc, char** argv, const std::string& command, long mails) {
  const std::string home = NewHome();
  if (home.empty()) return 2;
  const std::string data = home + "/data/";
  const auto built = Clock::now();
  vt::test::WriteManyMailsStore(command, data, mails);
  const double buildSeconds = std::chrono::duration<double>(Clock::now() - built).count();

  vt::ui::TuneHeapForLargeLists();
  QApplication app(argc, argv);
  vt::test::YesDialogs dialogs;
  vt::SetDialogs(&dialogs);
  int status = 2;
  {
    vt::test::ClientInProcess client;
    if (!StartShown(client)) return 2;
    auto& window = client.window();
    vt::MainWindow& w = window;
    const std::string mailbox = gAccounts.Item(gAccounts.count())->AccountKey;
    const int32_t mailboxNode = w.folderTree.FindKey(mailbox);
    const std::string backup = home + "/store.vbf";
    std::function<void()> run;
    std::string check;
    auto count = [] { return gMails.count(); };
    if (command == "trash") {
      SelectNode(window, NodeNamed(w, "Trash"));
      run = [&] { Action(window, "mnuToolsTrash")->trigger(); };
    } else if (command == "receipts") {
      SelectNode(window, mailboxNode);
      run = [&] { Action(window, "mnuToolsDeleteReceipts")->trigger(); };
    } else if (command == "rebuild") {
      SelectNode(window, mailboxNode);
      run = [&] { Action(window, "mnuToolsRebuild")->trigger(); };
    } else if (command == "readall") {
      SelectNode(window, mailboxNode);
      run = [&] { Action(window, "mnuToolsReadAll")->trigger(); };
    } else if (command == "markread") {
      SelectNode(window, mailboxNode);
      run = [&] { vt::FolderCommand(w, "mnuFoldersRead"); };
    } else if (command == "organize") {
      SelectNode(window, mailboxNode);
      run = [&] { Action(window, "mnuToolsOrganize")->trigger(); };
    } else if (command == "drag") {
      SelectNode(window, mailboxNode);
      SelectAllRows(w);
      const int32_t target = NodeNamed(w, "Work");
      run = [&, target] { vt::FolderDrop(w, vt::kItemDrag, target); };
    } else if (command == "cleanup") {
      SelectNode(window, mailboxNode);
      run = [&] { Action(window, "mnuToolsCleanup")->trigger(); };
    } else if (command == "find") {
      SelectNode(window, mailboxNode);
      Action(window, "mnuEditFind")->trigger();
      QApplication::processEvents();
      auto* find = window.findChild<QLineEdit*>("txtFind");
      find->setText("number 29999");
      run = [find] { Q_EMIT find->returnPressed(); };
    } else if (command == "deleterows") {
      SelectNode(window, mailboxNode);
      SelectAllRows(w);
      run = [&] { Action(window, "mnuEditDelete")->trigger(); };
    } else if (command == "savebackup") {
      run = [&] {
        dialogs.paths.push_back(backup);
        Action(window, "mnuFileSave")->trigger();
      };
    } else if (command == "deletefolder") {
      SelectNode(window, NodeNamed(w, "Work"));
      run = [&] { vt::FolderCommand(w, "mnuFoldersDelete"); };
    } else if (command == "deletemailbox") {
      SelectNode(window, mailboxNode);
      run = [&] { vt::FolderCommand(w, "mnuFoldersDelete"); };
    } else if (command == "openbackup") {
      if (!vt::BackupSave(window, backup)) return 2;
      run = [&] {
        dialogs.paths.push_back(backup);
        Action(window, "mnuFileOpen")->trigger();
      };
    } else {
      std::fprintf(stderr, "unknown command %s\n", command.c_str());
      return 2;
    }
    QApplication::processEvents();
    const int before = count();
    vt::widgets::StallLog stalls(home + "/stalls.log");
    QApplication::processEvents();
    stalls.Restart();
    const auto t0 = Clock::now();
    run();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    QApplication::processEvents();
    const long long longest = stalls.Longest();
    // Where the gaps over 100 ms ended, in ms from the command's start, and how long each was.
    std::string gaps;
    {
      std::ifstream log(home + "/stalls.log");
      long long at = 0, gap = 0;
      const long long start = std::chrono::duration_cast<std::chrono::milliseconds>(t0.time_since_epoch()).count();
      for (std::string line; std::getline(log, line);)
        if (std::sscanf(line.c_str(), "%lld %lld", &at, &gap) == 2 && at >= start)
          gaps += " " + std::to_string(at - start) + ":" + std::to_string(gap);
    }
    std::printf(
        "%-14s %6.0f ms, longest gap of the window's thread %5lld ms%s  (mails %d -> %d; store built in %.0f s)\n",
        command.c_str(), ms, longest, longest > 100 ? "  OVER 100 ms" : "", before, count(), buildSeconds);
    if (!gaps.empty()) std::printf("    gaps over 100 ms (end:length, ms from the start):%s\n", gaps.c_str());
    std::fflush(stdout);
    status = longest > 100 ? 1 : 0;
    client.Exit();
    client.Close();
  }
  vt::SetDialogs(nullptr);
  std::error_code ec;
  fs::remove_all(home, ec);
  return status;
}

// One command in this process, told to end (SIGTERM, sent from a thread of its own as another
// program sends it) `at` ms after it began; with `at` 0 it runs to its end untold. Prints how
// long the command took (untold), or when the signal came, how far the command had got when
// the window took it, and when the command returned and the client's exit (its save) was
// done, after the signal.
int RunExitOne(int argc, char** argv, const std::string& command, long mails, double at) {
  const std::string home = NewHome();
  if (home.empty()) return 2;
  const std::string data = home + "/data/";
  vt::test::WriteManyMailsStore(command, data, mails, 100);
  vt::ui::TuneHeapForLargeLists();
  QApplication app(argc, argv);
  vt::test::YesDialogs dialogs;
  vt::SetDialogs(&dialogs);
  vt::ui::InstallExitSignals();
  int status = 2;
  {
    vt::test::ClientInProcess client;
    if (!StartShown(client)) return 2;
    auto& window = client.window();
    std::optional<vt::test::LongCommand> c = vt::test::PrepareLongCommand(window, command);
    long total = command == "rebuild" || command == "cleanup" ? mails / 10 : mails;
    if (command == "openbackup") {
      // Open Backup of a backup of the same store; how far: the restore's thousandths on its
      // progress window's bar (the files unpacked and put in place).
      const std::string backup = home + "/store.vbf";
      if (!vt::BackupSave(window, backup)) return 2;
      total = 1000;
      c = vt::test::LongCommand{[&window, &dialogs, backup] {
                                  dialogs.paths.push_back(backup);
                                  Action(window, "mnuFileOpen")->trigger();
                                },
                                [] {
                                  for (QWidget* top : QApplication::topLevelWidgets())
                                    if (auto* p = qobject_cast<vt::ui::frmProgress*>(top);
                                        p && p->isVisible() && p->Max() == 1000 &&
                                        p->Label1()->text().startsWith("Opening backup"))
                                      return static_cast<int>(p->Value());
                                  return 0;
                                }};
    }
    if (!c) return 2;
    Clock::time_point began{}, signalled{}, taken{}, returned{};
    int doneWhenTaken = -1;
    bool ran = false;
    vt::ui::SetExitHandler([&] {
      if (taken == Clock::time_point{}) {
        taken = Clock::now();
        doneWhenTaken = c->done();
      }
      window.Exit();
    });
    std::thread signaller;
    QTimer::singleShot(0, [&] {
      began = Clock::now();
      if (at > 0)
        signaller = std::thread([&signalled, when = began + std::chrono::duration<double, std::milli>(at)] {
          std::this_thread::sleep_until(when);
          signalled = Clock::now();
          ::kill(::getpid(), SIGTERM);
        });
      c->run();
      returned = Clock::now();
      ran = true;
      if (at <= 0) QCoreApplication::exit(0);  // not quit(), which the main window may refuse
    });
    QApplication::exec();
    const auto ended = Clock::now();
    if (signaller.joinable()) signaller.join();
    const auto ms = [](Clock::time_point from, Clock::time_point to) {
      return std::chrono::duration<double, std::milli>(to - from).count();
    };
    if (!ran) {
      std::printf("%-14s did not run\n", command.c_str());
    } else if (at <= 0) {
      std::printf("%.1f\n", ms(began, returned));
      status = 0;
    } else if (signalled == Clock::time_point{} || signalled > returned) {
      std::printf("%-14s had returned before the signal (at %.0f ms; it took %.0f ms)\n", command.c_str(), at,
                  ms(began, returned));
    } else {
      std::printf(
          "%-14s signal at %6.0f ms (%6d of %6ld done when the window took it): the command returned %6.0f ms after "
          "it, the exit (its save) was done %6.0f ms after it; %6d of %6ld done\n",
          command.c_str(), ms(began, signalled), doneWhenTaken, total, ms(signalled, returned), ms(signalled, ended),
          c->done(), total);
      status = 0;
    }
    std::fflush(stdout);
    vt::ui::SetExitHandler(nullptr);
    client.Close();
  }
  vt::SetDialogs(nullptr);
  std::error_code ec;
  fs::remove_all(home, ec);
  return status;
}

// This program as `--exit-one <command> <mails> <at>`: its standard output, empty when it
// did not end with status 0.
std::string ExitOneSays(const std::string& command, long mails, double at) {
  std::error_code ec;
  const std::string self = fs::read_symlink("/proc/self/exe", ec).string();
  const std::string line = "'" + self + "' --exit-one " + command + " " + std::to_string(mails) + " " +
                           std::to_string(at);
  FILE* p = ::popen(line.c_str(), "r");
  if (!p) return "";
  std::string out;
  char buf[512];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  return ::pclose(p) == 0 ? out : "";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 3 && std::string(argv[1]) == "--one") return RunOne(argc, argv, argv[2], std::atol(argv[3]));
  if (argc > 4 && std::string(argv[1]) == "--exit-one")
    return RunExitOne(argc, argv, argv[2], std::atol(argv[3]), std::atof(argv[4]));
  if (argc > 1 && std::string(argv[1]) == "--exit") {
    const long mails = argc > 2 ? std::atol(argv[2]) : 30000;
    std::vector<std::string> commands;
    for (int i = 3; i < argc; ++i) commands.push_back(argv[i]);
    if (commands.empty())
      commands = {"deletefolder", "deletemailbox", "trashrows", "trash", "receipts", "rebuild", "organize", "cleanup"};
    std::printf(
        "%ld mails with their message files; each command run untold, then told at a twentieth and at half "
        "of that time\n",
        mails);
    std::fflush(stdout);
    int worst = 0;
    for (const std::string& command : commands) {
      const std::string untold = ExitOneSays(command, mails, 0);
      const double took = std::atof(untold.c_str());
      if (took <= 0) {
        std::printf("%-14s did not run\n", command.c_str());
        worst = 1;
        continue;
      }
      std::printf("%-14s took %.0f ms untold\n", command.c_str(), took);
      for (const double part : {0.05, 0.5}) {
        const std::string told = ExitOneSays(command, mails, took * part);
        std::fputs(told.empty() ? (command + " did not end as it should\n").c_str() : told.c_str(), stdout);
        if (told.empty()) worst = 1;
      }
      std::fflush(stdout);
    }
    return worst;
  }
  const long mails = argc > 1 ? std::atol(argv[1]) : 30000;
  std::vector<std::string> commands;
  for (int i = 2; i < argc; ++i) commands.push_back(argv[i]);
  if (commands.empty()) commands = kCommands;
  std::printf("%ld mails with their message files; each command in a process of its own\n", mails);
  std::fflush(stdout);
  int worst = 0;
  for (const std::string& command : commands) {
    const pid_t pid = fork();
    if (pid == 0) {
      const std::string count = std::to_string(mails);
      execl("/proc/self/exe", argv[0], "--one", command.c_str(), count.c_str(), static_cast<char*>(nullptr));
      _exit(2);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
      std::printf("%-14s did not end\n", command.c_str());
      worst = 2;
      continue;
    }
    if (WEXITSTATUS(status) == 2) std::printf("%-14s could not run\n", command.c_str());
    worst = std::max(worst, WEXITSTATUS(status));
  }
  return worst == 0 ? 0 : 1;
}
