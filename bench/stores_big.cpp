// Saving and loading Mails.dat and Letters.dat of 99,999 records each, against writing
// and reading the same bytes with plain buffered file I/O; then the whole save (every store,
// as the periodic save runs it) once something changed and when nothing did.
//   build/bench/bench_stores_big [records]
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "base/file_system.h"
#include "base/globals.h"
#include "core/document.h"
#include "models/main_window.h"
#include "records/globals.h"

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Gives each record its own key: equal i / 5 means the indexes differ by less than 5, and then i %
// 22000 differs. Starting at 10000 keeps each part five digits wide up to i = 449999; for example,
// 22000 gives 10000, 13142 and 14400, so "100001314214400x".
std::string Key(int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%05d%05d%05dx", 10000 + i % 22000, 10000 + (i / 7) % 22000, 10000 + i / 5);
  return buf;
}

// Puts n mails and n letters straight into gMails and gLetters, so both stores are measured with
// the same number of records. Dates rise by 0.01 a record, while senders repeat after 500 and
// recipients after 300.
void Fill(int n) {
  const std::string body(600, 'b');
  for (int i = 0; i < n; ++i) {
    auto m = std::make_shared<vt::clsMail>();
    m->MailFile = "Mail" + Key(i) + ".xml";
    m->MailAccount = "A";
    m->MailFolder = "A";
    m->MailDateReceived = m->MailDateSent = 38000 + i / 100.0;
    m->MailSubject = "Subject of message number " + std::to_string(i);
    m->MailFromName = "Sender Name";
    m->SetMailName(m->MailFromName);
    m->MailFromEmail = "sender" + std::to_string(i % 500) + "@example.org";
    m->SetMailTo("me@example.org");
    m->SetMailBody(body);
    // The same key as in MailFile, so message IDs are distinct too.
    m->SetMailMessageID("<" + Key(i) + "@example.org>");
    m->MailSignedValid = m->MailEncryptedOK = 1;
    gMails.Add(m);
    auto l = std::make_shared<vt::clsLetter>();
    l->LetterFile = "Letter" + Key(i) + ".xml";
    l->LetterAccount = "A";
    l->LetterFolder = "A";
    l->LetterStatus = vt::kLetterSent;
    l->LetterDate = l->LetterDateSent = 38000 + i / 100.0;
    l->LetterSubject = "Re: subject number " + std::to_string(i);
    l->LetterTo = "friend" + std::to_string(i % 300) + "@example.org";
    l->LetterBodyText = body;
    l->LetterTimeString = "20040305070809";
    l->LetterResult = 1;
    gLetters.Add(l);
  }
}

// Writes the bytes with stdio (buffered) and reads them back the same way.
void Plain(const std::string& path, const std::string& bytes, double& write, double& read) {
  // When a file can't be opened, write and read keep the values the caller gave them.
  auto t0 = Clock::now();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  // fsync sees only what the kernel already has, so the stdio buffer must be emptied first; the
  // write time then includes reaching the disk.
  std::fflush(f);
  ::fsync(::fileno(f));
  std::fclose(f);
  auto t1 = Clock::now();
  // Allocated after t1, so making the buffer counts as part of the read time.
  std::string back(bytes.size(), '\0');
  f = std::fopen(path.c_str(), "rb");
  if (!f) return;
  std::size_t got = std::fread(back.data(), 1, back.size(), f);
  std::fclose(f);
  auto t2 = Clock::now();
  if (got != bytes.size()) std::fprintf(stderr, "short read\n");
  write = Seconds(t0, t1);
  read = Seconds(t1, t2);
}

// Each figure is the best of three runs (the machine may be shared).
template <class Save, class Load>
void Measure(const char* name, const std::string& file, Save save, Load load, int expected) {
  // Starts far above any real time, so that the first run replaces it.
  double save_s = 1e9, load_s = 1e9, pw = 1e9, pr = 1e9;
  int got = 0;
  std::string bytes;
  for (int run = 0; run < 3; ++run) {
    auto t0 = Clock::now();
    save();
    auto t1 = Clock::now();
    // The next run saves what this load left in memory, so only the first run saves the records as
    // Fill made them.
    got = load();
    auto t2 = Clock::now();
    save_s = std::min(save_s, Seconds(t0, t1));
    load_s = std::min(load_s, Seconds(t1, t2));
    (void)modTools::ReadAllBytes(gDataPath + file, bytes);
    double w = 0, r = 0;
    // Runs after both timings, in the same folder as the store, so the two compare on one file
    // system.
    Plain(gDataPath + "plain.bin", bytes, w, r);
    pw = std::min(pw, w);
    pr = std::min(pr, r);
  }
  // Each factor is the store's time over the plain time: 0.30 s against 0.10 s prints x3.00. A
  // plain time of zero prints x0.00 instead of dividing by it.
  std::printf(
      "%-12s %9zu bytes %6d records  save %.3f s (plain %.3f s, x%.2f)  load %.3f s (plain %.3f s, x%.2f)"
      "  both x%.2f\n",
      name, bytes.size(), got, save_s, pw, pw > 0 ? save_s / pw : 0, load_s, pr, pr > 0 ? load_s / pr : 0,
      (pw + pr) > 0 ? (save_s + load_s) / (pw + pr) : 0);
  if (got != expected) std::printf("  expected %d records\n", expected);
}

}  // namespace

int main(int argc, char** argv) {
  int n = argc > 1 ? std::atoi(argv[1]) : 99999;
  char tmpl[] = "/tmp/vt-bench-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  // The trailing slash is needed because file names are appended directly.
  gDataPath = std::string(tmpl) + "/";
  auto a = std::make_shared<vt::clsAccount>();
  // The account and folder that the records of Fill name.
  a->AccountKey = "A";
  gAccounts.Add(a);
  Fill(n);
  Measure(
      "Mails.dat", "Mails.dat", [] { (void)gMails.WriteProperties(); },
      [] {
        // Emptied first, so that the count comes from the file and not from records still in
        // memory; the clearing is timed with the load.
        gMails.Clear();
        gMails.ReadProperties();
        return gMails.count();
      },
      n);
  Measure(
      "Letters.dat", "Letters.dat", [] { (void)gLetters.WriteProperties(); },
      [] {
        gLetters.Clear();
        gLetters.ReadProperties();
        return gLetters.count();
      },
      n);
  // The whole save: the first writes every store, the next ones find nothing changed; then
  // one mail is marked read.
  vt::SaveDocument(vt::frmMain());
  double idle = 1e9, edited = 1e9;
  for (int run = 0; run < 3; ++run) {
    // In later runs the previous edit has already been saved, so this save again finds nothing
    // new.
    auto t0 = Clock::now();
    vt::SaveDocument(vt::frmMain());
    idle = std::min(idle, Seconds(t0, Clock::now()));
    auto m = gMails.Item(1 + run);
    // Flipping the value, rather than setting it, guarantees a change to save.
    m->MailRead = m->MailRead == 1 ? 0 : 1;
    t0 = Clock::now();
    vt::SaveDocument(vt::frmMain());
    edited = std::min(edited, Seconds(t0, Clock::now()));
  }
  std::printf("whole save   nothing changed %.3f ms, one mail marked read %.3f s\n", idle * 1e3, edited);
  std::error_code ec;
  // With an error code, a failed removal doesn't throw.
  std::filesystem::remove_all(tmpl, ec);
  return 0;
}
