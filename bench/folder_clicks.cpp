// Clicks on the folders of a mailbox that holds many contacts, through the main window as the
// client starts it (the stores read, the panes filled, the window shown on the offscreen
// platform): the mailbox, its Sent and Drafts folders (each shows every contact of the
// mailbox), a user folder of 1,000 of them and the mailbox again, three rounds. Each click
// selects the node and redraws the panes as the tree's click does, and lets the window serve
// its events. Prints each click's CPU time of the window's thread and its wall time, and ends
// with status 1 when a click's median is over 100 ms.
//
//   bench_folder_clicks [contacts] (default 590000, what a 30 MB contacts file gives)
#include <time.h>

#include <QApplication>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/globals.h"
#include "base/keys.h"
#include "bench/bench_mailbox.h"
#include "bench/client_start.h"
#include "bench/measure.h"
#include "core/document.h"
#include "core/mailboxes.h"
#include "core/startup.h"
#include "models/main_window.h"
#include "records/account.h"
#include "records/contact.h"
#include "records/folder.h"
#include "records/globals.h"
#include "ui/frame/frm_main.h"

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

// The default mailbox (not polled) with `count` contacts as the contacts import makes them,
// the last 1,000 in a user folder "Work".
void WriteDataFolder(const std::string& data, long count) {
  const auto work = bench::StartDataFolder(data);
  const std::string key = gAccounts.Item(1)->AccountKey;
  for (long i = 0; i < count; ++i) {
    auto c = std::make_shared<vt::clsContact>();
    c->SetContactKey(modApplication::NewKey());
    c->ContactAccountKey = key;
    c->ContactFolder = i >= count - 1000 ? work->folderKey : key;
    c->SetContactName("Given" + std::to_string(i * 7919 % count) + " Family" + std::to_string(i));
    c->SetContactCompany("Company " + std::to_string(i % 97));
    c->SetContactEmail("person" + std::to_string(i) + "@example.org");
    gContacts.Add(c);
  }
  vt::SaveDocument(vt::frmMain());
  vt::ResetGlobals();
}

}  // namespace

int main(int argc, char** argv) {
  const long count = argc > 1 ? std::atol(argv[1]) : 590000;
  char tmpl[] = "/tmp/vt-bench-clicks.XXXXXX";
  if (!mkdtemp(tmpl)) return 2;
  const std::string home = tmpl, data = home + "/data/";
  setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  fs::create_directories(data);
  WriteDataFolder(data, count);

  vt::ui::TuneHeapForLargeLists();  // as the client does
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  gDataPath = data;
  vt::ui::frmMain window;
  const bench::StartTimes started = bench::StartMainWindow(window);
  std::printf("%ld contacts, started in %.2f s, the contacts pane holds %d rows\n", count,
              (started.readWallMs + started.showWallMs) / 1e3, window.contactList.rows.count());

  if (!gAccounts.Item(1)) {
    std::fprintf(stderr, "no mailbox was read\n");
    return 2;
  }
  const std::string account = gAccounts.Item(1)->AccountKey;
  std::vector<std::pair<std::string, int32_t>> nodes = {{"mailbox", window.folderTree.FindKey(account)}};
  for (int32_t i = 1; i <= window.folderTree.nodes.count(); ++i) {
    if (window.folderTree.IsSent(i) == 1 && window.folderTree.nodes.Item(i)->Text == "Sent")
      nodes.push_back({"Sent", i});
    if (window.folderTree.IsDrafts(i) == 1) nodes.push_back({"Drafts", i});
    if (window.folderTree.nodes.Item(i)->Text == "Work") nodes.push_back({"Work", i});
  }
  nodes.push_back(nodes.front());
  std::map<std::string, std::vector<double>> cpus, walls;
  std::vector<std::string> order;
  for (int round = 0; round < 3; ++round) {
    for (std::size_t k = 0; k < nodes.size(); ++k) {
      const auto& [name, node] = nodes[k];
      const std::string label = (k + 1 == nodes.size() ? "mailbox again" : name);
      const double c = bench::ThreadMs();
      const auto t = Clock::now();
      window.folderTree.nodes.Select(node);
      window.DoRedraw();
      QApplication::processEvents();
      const double cpu = bench::ThreadMs() - c,
                   wall = std::chrono::duration<double, std::milli>(Clock::now() - t).count();
      if (round == 0) order.push_back(label);
      cpus[label].push_back(cpu);
      walls[label].push_back(wall);
      std::printf("round %d: %-14s %7.1f ms CPU, %7.1f ms wall, %d contact rows\n", round + 1, label.c_str(), cpu, wall,
                  window.contactList.rows.count());
    }
  }
  bool within = true;
  for (const std::string& label : order) {
    const double cpu = bench::Median(cpus[label]), wall = bench::Median(walls[label]);
    std::printf("median %-14s %7.1f ms CPU, %7.1f ms wall\n", label.c_str(), cpu, wall);
    within = within && cpu <= 100 && wall <= 100;
  }
  std::printf("goal: every folder click within 100 ms\n");
  vt::SetMainWindow(nullptr);
  std::error_code ec;
  fs::remove_all(home, ec);
  return within ? 0 : 1;
}
