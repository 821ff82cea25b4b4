// Filling and sorting the main window's message list with 99,999 received mails (and a
// few hundred contacts of the mailbox), the window shown on the offscreen platform.
// Prints the time of the refill (filter, rows, one sort, top row selected, view reset) and
// of re-sorts by header clicks (subject, then date).
//
//   bench_list_fill [mails] [runs]
#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/globals.h"
#include "base/oledate.h"
#include "records/contact.h"
#include "records/globals.h"
#include "ui/frame/frm_main.h"

using Clock = std::chrono::steady_clock;

namespace {
double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}
}  // namespace

int main(int argc, char** argv) {
  const int mails = argc > 1 ? std::atoi(argv[1]) : 99999;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  const bool fillOnly = argc > 3 && std::string(argv[3]) == "fill";  // for profiling the refill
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
  window.tvFolders.Select(window.FoldersFindKey("A1"));
  window.resize(1200, 800);
  window.show();
  gReady = 1;
  QApplication::processEvents();

  std::vector<double> fill, bySubject, byDate;
  for (int r = 0; r < runs; ++r) {
    auto t0 = Clock::now();
    window.InboxRedraw();
    QApplication::processEvents();
    auto t1 = Clock::now();
    fill.push_back(Ms(t0, t1));
    if (fillOnly) continue;
    window.InboxColumnClick(4);
    QApplication::processEvents();
    auto t2 = Clock::now();
    window.InboxColumnClick(6);
    QApplication::processEvents();
    auto t3 = Clock::now();
    bySubject.push_back(Ms(t1, t2));
    byDate.push_back(Ms(t2, t3));
  }
  std::printf("rows %d (of %d mails), %d runs\n", window.lstInbox.count(), mails, runs);
  std::printf("fill        median %8.1f ms  best %8.1f ms\n", Median(fill),
              *std::min_element(fill.begin(), fill.end()));
  if (fillOnly) return 0;
  std::printf("sort subject median %8.1f ms  best %8.1f ms\n", Median(bySubject),
              *std::min_element(bySubject.begin(), bySubject.end()));
  std::printf("sort date   median %8.1f ms  best %8.1f ms\n", Median(byDate),
              *std::min_element(byDate.begin(), byDate.end()));
  vt::SetMainWindow(nullptr);
  window.hide();
  std::filesystem::remove_all(dir);
  return 0;
}
