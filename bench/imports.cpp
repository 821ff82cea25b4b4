// The two imports of the File menu through the main window, shown on the offscreen platform:
// a contacts file of n rows (every address new, a tenth of them twice) read by "Contacts
// (vCard or CSV)..." into a user folder that is selected (so every contact also gets its
// row), and a planner data file of n items, each of its own project, read by "Plandeck...".
// A PEM file of n certificates is read by the certificates window's Import ("certs", not part
// of "both"). Prints the seconds of each command for each size; a time that grows four-fold
// when the size doubles is a quadratic step.
//
//   bench_imports [contacts|planner|both|certs] [sizes...]
//   bench_imports largest: the largest contacts file the import reads (500,000 rows of an
//   address book's export, 25 MB, a fifth of them repeating an address): its time and the
//   memory it takes at its peak, against the file's size (status 1 over 8 times, or when it
//   did not add every contact of the file); bench_imports densest: the same for a file of the
//   size limit (32 MB) of the shortest rows (millions of them, refused after reading), with the
//   box the import showed
//   (default: both, contacts 10000 20000 40000 100000, planner 5000 10000 20000;
//    certs 1000 2000 4000 8000)
#include <malloc.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <QAction>
#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/globals.h"
#include "bench/measure.h"
#include "core/contact_import.h"
#include "notebook/planner.h"
#include "platform/certs/cert_store.h"
#include "platform/certs/openssl_handles.h"
#include "platform/shell/dialogs.h"
#include "records/globals.h"
#include "ui/dialogs/frm_certificates.h"
#include "ui/frame/frm_main.h"

using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

void Reset(vt::ui::frmMain& window) {
  gContacts.Clear();
  gNotes.Clear();
  gFolders.Clear();
  gAccounts.Clear();
  window.folderTree.nodes.Clear();
  auto account = std::make_shared<vt::clsAccount>();
  account->AccountKey = "A1";
  account->AccountName = "Bench";
  account->AccountDefault = 1;
  gAccounts.Add(account);
  auto folder = std::make_shared<vt::clsFolder>();
  folder->folderKey = "W1";
  folder->FolderAccount = "A1";
  folder->folderName = "Work";
  gFolders.Add(folder);
  window.folderTree.nodes.Select(window.folderTree.FindKey("W1"));
  window.DoRedraw();
  gReady = 1;
}

// The largest contacts file the import reads: as many rows as it takes (and under its size
// limit), short as an address book's export has them; every third row takes its address from
// a row before it, and where that is a row's own address (about a fifth of the rows) it adds no
// contact. `contacts`: how many the import adds.
std::string LargestContactsCsv(int& contacts) {
  std::string s = "First Name,Last Name,Company,E-mail Address\r\n";
  contacts = 0;
  std::vector<char> used(vt::kMaxContactsInFile);
  for (int i = 0; i < static_cast<int>(vt::kMaxContactsInFile) && s.size() < vt::kMaxContactsFileBytes - 64; ++i) {
    const int id = i % 3 == 2 ? i - 1 - (i / 3) % 64 : i;
    if (!used[static_cast<std::size_t>(id)]) ++contacts;
    used[static_cast<std::size_t>(id)] = 1;
    s += "G" + std::to_string(i) + ",F" + std::to_string(i) + ",Company " + std::to_string(i % 97) + ",person" +
         std::to_string(id) + "@example.org\r\n";
  }
  return s;
}

// A file of the size limit of the shortest rows an export has ("a,b,<hex>@t.t"): millions of
// contacts, every address new.
std::string DensestContactsCsv() {
  std::string s = "First Name,Last Name,E-mail Address\r\n";
  char line[64];
  for (unsigned i = 0;; ++i) {
    const int n = std::snprintf(line, sizeof line, "a,b,%x@t.t\r\n", i);
    if (s.size() + static_cast<std::size_t>(n) > vt::kMaxContactsFileBytes - 64) break;
    s.append(line, static_cast<std::size_t>(n));
  }
  return s;
}

std::string ContactsCsv(int n) {
  std::string s = "First Name,Last Name,Company,E-mail Address\r\n";
  for (int i = 0; i < n; ++i) {
    const int id = i % 10 == 9 ? i - 1 : i;  // every tenth row repeats the address before it
    s += "Given" + std::to_string(i) + ",Family" + std::to_string(i) + ",Company " + std::to_string(i % 97) +
         ",person" + std::to_string(id) + "@example.org\r\n";
  }
  return s;
}

// One item record of a version-107 planner file with the given project and work address.
void PlannerItem(std::string& out, int i) {
  auto i16 = [&](int16_t x) { out.append(reinterpret_cast<const char*>(&x), 2); };
  auto i32 = [&](int32_t x) { out.append(reinterpret_cast<const char*>(&x), 4); };
  auto date = [&](double x) { out.append(reinterpret_cast<const char*>(&x), 8); };
  auto istr = [&](const std::string& s) {
    i16(static_cast<int16_t>(s.size()));
    out += s;
  };
  istr("K" + std::to_string(i));
  date(45000);
  i16(0);
  istr("");
  istr("");
  i16(1);
  istr("Item " + std::to_string(i));
  i32(0);  // empty rich text
  istr("Project " + std::to_string(i));
  istr("Task");
  istr("");
  i16(0);
  i16(0);  // properties
  i16(0);
  i16(0);
  date(45100);
  istr("None");
  i16(0);
  istr("");
  date(0);
  i32(0xFFFFFF);
  istr("");
  istr("");
  i16(0);
  istr("");
  istr("");
  i16(0);
  i16(0);    // popups
  istr("");  // home e-mail
  for (int k = 0; k < 5; ++k) i16(0);
  istr("");
  istr("");
  istr("Contact " + std::to_string(i));
  for (int k = 0; k < 8; ++k) istr("");
  istr("item" + std::to_string(i) + "@example.org");  // work e-mail
  istr("");
  i16(0);
  i16(0);
  i16(0);
  i16(0);  // links
  i16(0);  // item contacts
}

std::string PlannerFile(int n) {
  std::string out;
  auto i16 = [&](int16_t x) { out.append(reinterpret_cast<const char*>(&x), 2); };
  auto i32 = [&](int32_t x) { out.append(reinterpret_cast<const char*>(&x), 4); };
  i16(107);
  double d = 45000;
  out.append(reinterpret_cast<const char*>(&d), 8);
  i16(0);  // empty text
  i16(0);
  i32(n);
  for (int i = 0; i < n; ++i) PlannerItem(out, i);
  i32(0);  // list block
  i32(0);
  i16(0);  // text
  i16(0);  // number and text
  i16(0);
  i32(0);  // styles
  return out;
}

// n self-signed certificates of one key, in PEM.
std::string ManyCertificates(int n) {
  vt::ossl::EvpPkeyPtr key(EVP_EC_gen("P-256"));
  vt::ossl::BioPtr out = vt::ossl::MemWriter();
  for (int i = 1; i <= n; ++i) {
    vt::ossl::X509Ptr x(X509_new());
    X509_set_version(x.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x.get()), i);
    X509_gmtime_adj(X509_getm_notBefore(x.get()), 0);
    X509_gmtime_adj(X509_getm_notAfter(x.get()), 86400);
    const std::string cn = "Person " + std::to_string(i);
    X509_NAME* name = X509_get_subject_name(x.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1,
                               0);
    X509_set_issuer_name(x.get(), name);
    X509_set_pubkey(x.get(), key.get());
    X509_sign(x.get(), key.get(), EVP_sha256());
    PEM_write_bio_X509(out.get(), x.get());
  }
  return vt::ossl::MemText(out.get());
}

QAction* Action(vt::ui::frmMain& window, const char* name) { return window.findChild<QAction*>(name); }

}  // namespace

int main(int argc, char** argv) {
  const std::string which = argc > 1 ? argv[1] : "both";
  std::vector<int> sizes;
  for (int i = 2; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  vt::ui::TuneHeapForLargeLists();  // as the client sets its heap
  QApplication app(argc, argv);
  const std::string dir = (std::filesystem::temp_directory_path() / "vt-bench-imports").string();
  std::filesystem::create_directories(dir + "/xdg/Plandeck");
  gDataPath = dir + "/";
  setenv("XDG_DATA_HOME", (dir + "/xdg").c_str(), 1);
  vt::SetDialogs(nullptr);
  vt::ScriptedDialogs* answers = vt::scriptedDialogs();

  vt::ui::frmMain window;
  vt::SetMainWindow(&window);
  window.resize(1200, 800);
  window.show();
  QApplication::processEvents();

  if (which == "contacts" || which == "both") {
    for (int n : sizes.empty() ? std::vector<int>{10000, 20000, 40000, 100000} : sizes) {
      Reset(window);
      const std::string path = dir + "/contacts.csv";
      std::ofstream(path, std::ios::binary) << ContactsCsv(n);
      answers->paths.push_back(path);
      answers->answers.push_back(static_cast<int32_t>(vt::MsgResult::Yes));
      const auto t0 = Clock::now();
      Action(window, "mnuFileOutlook")->trigger();
      const auto t1 = Clock::now();
      std::printf("contacts %7d rows: %7.2f s, %d contacts\n", n, Seconds(t0, t1), gContacts.count());
      std::fflush(stdout);
    }
  }
  if (which == "largest" || which == "densest") {
    // The largest file the import reads, once: its time and what it adds to the process's
    // memory at the peak, against the file's size.
    Reset(window);
    const std::string path = dir + "/contacts.csv";
    int expected = 0;
    const std::string csv = which == "largest" ? LargestContactsCsv(expected) : DensestContactsCsv();
    std::ofstream(path, std::ios::binary) << csv;
    malloc_trim(0);  // what making the file left free is not counted as the import's
    const long before = bench::StatusKb("VmRSS:");
    answers->paths.push_back(path);
    answers->answers.push_back(static_cast<int32_t>(vt::MsgResult::Yes));
    const auto t0 = Clock::now();
    Action(window, "mnuFileOutlook")->trigger();
    const auto t1 = Clock::now();
    const double added = (bench::StatusKb("VmHWM:") - before) / 1024.0,
                 file = static_cast<double>(csv.size()) / (1 << 20);
    const double kept = (bench::StatusKb("VmRSS:") - before) / 1024.0;
    std::printf(
        "%s contacts file: %.1f MB, %td rows, %d contacts in %.2f s; peak memory %.0f MB over the %.0f MB before "
        "(%.1f times the file), %.0f MB kept after\n",
        which.c_str(), file, std::count(csv.begin(), csv.end(), '\n') - 1, gContacts.count(), Seconds(t0, t1), added,
        before / 1024.0, added / file, kept);
    for (const auto& box : answers->requests)
      if (box.kind == vt::DialogRequest::MessageBox && box.title == "Import Contacts")
        std::printf("box: %s\n", box.text.c_str());
    std::printf("bound: at most 8 times the file's size\n");
    // The largest file must be imported whole: a run that added fewer contacts measured less.
    const bool whole = which != "largest" || gContacts.count() == expected;
    if (!whole) std::printf("NOT IMPORTED WHOLE: %d contacts of the file's %d\n", gContacts.count(), expected);
    vt::SetMainWindow(nullptr);
    std::filesystem::remove_all(dir);
    return added <= 8 * file && whole ? 0 : 1;
  }
  if (which == "planner" || which == "both") {
    for (int n : sizes.empty() ? std::vector<int>{5000, 10000, 20000} : sizes) {
      Reset(window);
      std::ofstream(vt::PlannerDataPath(), std::ios::binary) << PlannerFile(n);
      answers->answers.push_back(static_cast<int32_t>(vt::MsgResult::Yes));
      const auto t0 = Clock::now();
      Action(window, "mnuFilePlandeck")->trigger();
      const auto t1 = Clock::now();
      std::printf("planner  %7d items: %7.2f s, %d notes, %d folders, %d contacts\n", n, Seconds(t0, t1),
                  gNotes.count(), gFolders.count(), gContacts.count());
      std::fflush(stdout);
    }
  }
  if (which == "certs") {
    setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
    for (int n : sizes.empty() ? std::vector<int>{1000, 2000, 4000, 8000} : sizes) {
      std::filesystem::remove_all(dir + "/config");
      const std::string path = dir + "/many.pem";
      std::ofstream(path, std::ios::binary) << ManyCertificates(n);
      vt::ui::frmCertificates certificates;
      answers->paths.push_back(path);
      const auto t0 = Clock::now();
      certificates.cmdImportOther_Click();
      const auto t1 = Clock::now();
      std::printf("certs    %7d certificates: %7.2f s, %d stored\n", n, Seconds(t0, t1),
                  vt::CertStore(vt::CertStoreKind::CurrentUser).CertCount());
      std::fflush(stdout);
    }
  }
  vt::SetMainWindow(nullptr);
  std::filesystem::remove_all(dir);
  return 0;
}
