// A large file attached to a new letter through the letter window's Insert > Attachment
// (offscreen, in this process, the main window beside it): the longest time the window's
// thread served no event while the command ran, the memory the command added at its peak
// (VmHWM over VmRSS before), and whether the file was attached or refused. An attached file
// is then saved as a draft and sent: Save As Draft of a second letter carrying the same file
// and the window's Send (each writes the letter's file), the hand-off ticks that
// give it to the transfer program, and, in a child process, what the transfer program does
// with it before it is sent (the bundle read, the message in its MIME form): their times
// and the child's peak memory; last, Forward of a received mail that carries a file of that
// size (its message file read, the attachment copied). The files are sparse (only their
// sizes are large).
//
//   bench_letter_attachment [MB...]   (default: 2048 180)
//
// Status 1 when Insert > Attachment held the window's thread for more than 100 ms or took
// more than 64 MB of memory.
#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTextEdit>
#include <QTimer>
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
#include "base/keys.h"
#include "bench/bench_mailbox.h"
#include "bench/measure.h"
#include "bench/spawn.h"
#include "core/document.h"
#include "core/mailboxes.h"
#include "core/startup.h"
#include "pipeline/handoff.h"
#include "platform/mail/mail_bundle.h"
#include "platform/mail/mail_message.h"
#include "platform/shell/dialogs.h"
#include "records/globals.h"
#include "ui/composer/frm_letter.h"
#include "ui/composer/responses.h"
#include "ui/frame/frm_main.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); }

// The longest gap between the ticks of a 10 ms timer while it runs: the longest time the
// window's thread served no event.
class GapWatch {
 public:
  GapWatch() {
    QObject::connect(&timer_, &QTimer::timeout, [this] { longest_ = std::max(longest_, clock_.restart()); });
  }
  void Start() {
    longest_ = 0;
    clock_.start();
    timer_.start(10);
  }
  qint64 Stop() {
    timer_.stop();
    return std::max(longest_, clock_.elapsed());
  }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 longest_ = 0;
};

// Runs `step` from the event loop (so that the gap watch runs around it) and returns once
// it has ended.
template <class F>
void FromEventLoop(F step) {
  bool done = false;
  QTimer::singleShot(20, [&] {
    step();
    done = true;
  });
  while (!done) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

}  // namespace

// The transfer program's side of one outgoing bundle: read, its letter in MIME form.
int TransferSide(const std::string& outgoing) {
  const auto t0 = Clock::now();
  std::size_t mime = 0;
  {
    vt::MailBundle bundle;
    if (bundle.LoadXmlFile(outgoing) == 1 && bundle.ItemCount() > 0) {
      vt::MailMessage m = std::move(bundle.Messages()[0]);
      bundle = vt::MailBundle();
      mime = m.ToMime(false).size();
    }
  }
  std::printf("  transfer program's side: bundle read and MIME built in %.2f s, MIME %.0f MB, peak memory %.0f MB\n",
              Seconds(t0), static_cast<double>(mime) / (1 << 20), bench::StatusKb("VmHWM:") / 1024.0);
  return mime > 0 ? 0 : 1;
}

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--transfer-side") return TransferSide(argv[2]);
  std::vector<long> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atol(argv[i]));
  if (sizes.empty()) sizes = {2048, 180};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const std::string dir = bench::ScratchDataFolder("vt-bench-attach");
  if (dir.empty()) return 1;
  const std::string account = gAccounts.Item(1)->AccountKey;
  vt::SetDialogs(nullptr);
  vt::ScriptedDialogs* answers = vt::scriptedDialogs();
  vt::ui::frmMain window;
  vt::SetMainWindow(&window);
  window.resize(1200, 800);
  window.show();
  QApplication::processEvents();
  gReady = 1;

  bool over = false;
  GapWatch watch;
  for (long mb : sizes) {
    const std::string file = dir + "/large-" + std::to_string(mb) + ".bin";
    std::ofstream(file, std::ios::binary).close();
    fs::resize_file(file, static_cast<std::uintmax_t>(mb) << 20);
    auto letter = std::make_shared<vt::clsLetter>();
    letter->LetterFile = "Letter" + modApplication::NewKey() + ".xml";
    letter->LetterAccount = account;
    vt::ui::frmLetter* win = vt::ui::OpenLetterWindow(letter);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    answers->requests.clear();
    answers->paths.push_back(file);
    const long before = bench::StatusKb("VmRSS:");
    const long peakBefore = bench::StatusKb("VmHWM:");
    watch.Start();
    const auto t0 = Clock::now();
    FromEventLoop([&] { win->action("mnuInsertAttachment")->trigger(); });
    const double seconds = Seconds(t0);
    const qint64 stall = watch.Stop();
    const long peak = bench::StatusKb("VmHWM:");
    // The peak of this command: what VmHWM rose to above the memory before it (when it rose).
    const double addedMb = peak > peakBefore ? (peak - before) / 1024.0 : 0.0;
    const bool attached = win->lstFiles.count() == 1;
    std::string said;
    for (const auto& r : answers->requests)
      if (r.title == "Error") said = r.text;
    std::printf("%ld MB: %s in %.2f s, longest stall %lld ms, memory added at the peak %.0f MB%s%s\n", mb,
                attached ? "attached" : "refused", seconds, static_cast<long long>(stall), addedMb,
                said.empty() ? "" : ": ", said.c_str());
    std::fflush(stdout);
    if (stall > 100 || addedMb > 64) over = true;
    if (!attached) {
      win->close();
      QApplication::processEvents();
      continue;
    }
    // Save As Draft of a second letter carrying the same file: the window writes the
    // letter's file as it closes.
    {
      auto draft = std::make_shared<vt::clsLetter>();
      draft->LetterFile = "Letter" + modApplication::NewKey() + ".xml";
      draft->LetterAccount = account;
      draft->LetterAttachments = letter->LetterAttachments;
      vt::ui::frmLetter* draftWin = vt::ui::OpenLetterWindow(draft);
      for (int i = 0; i < 5; ++i) QApplication::processEvents();
      draftWin->txtSubject()->setText("A large draft");
      watch.Start();
      const auto t1 = Clock::now();
      FromEventLoop([&] { draftWin->mnuFileSaveClick(); });
      std::printf("  Save As Draft (the letter's file written): %.2f s, longest stall %lld ms, letter file %.0f MB\n",
                  Seconds(t1), static_cast<long long>(watch.Stop()),
                  static_cast<double>(fs::file_size(gDataPath + draft->LetterFile)) / (1 << 20));
      std::fflush(stdout);
    }
    // Send: the window writes the letter's file as it closes.
    win->txtTo()->setPlainText("bob@example.test");
    win->txtSubject()->setText("A large file");
    watch.Start();
    auto t1 = Clock::now();
    FromEventLoop([&] { win->SendLetter(); });
    std::printf("  Send (the letter's file written): %.2f s, longest stall %lld ms, letter file %.0f MB\n", Seconds(t1),
                static_cast<long long>(watch.Stop()),
                static_cast<double>(fs::file_size(gDataPath + letter->LetterFile)) / (1 << 20));
    // The hand-off: ticks of the send timer (every 100 ms here) until the letter is handed
    // off; a large letter is read and its bundle written on a thread of its own meanwhile.
    const std::string outgoing = vt::OutgoingPath(account);
    watch.Start();
    t1 = Clock::now();
    int ticks = 0;
    do {
      if (ticks++ > 0) {
        QElapsedTimer pause;
        pause.start();
        while (pause.elapsed() < 100) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
      }
      FromEventLoop([] { vt::OutboxHandOff(); });
    } while (!fs::exists(outgoing) && Seconds(t1) < 120);
    std::printf("  hand-off: %.2f s in %d ticks, longest stall %lld ms, outgoing bundle %s\n", Seconds(t1), ticks,
                static_cast<long long>(watch.Stop()), fs::exists(outgoing) ? "written" : "NOT written");
    std::fflush(stdout);
    // What the transfer program does with the bundle before the send, in a process of its own.
    const pid_t child = bench::SpawnProgram("/proc/self/exe", {}, {}, {"--transfer-side", outgoing});
    int status = 0;
    if (child != -1) ::waitpid(child, &status, 0);
    fs::remove(outgoing);
    // Forward of a received mail carrying a file of that size: the message file read and
    // the attachment copied into the attachment store.
    {
      vt::MailMessage m;
      m.SetFromEmailAddress("sam@example.test");
      m.SetSubjectText("A large file");
      m.SetBodyText("See the file.");
      m.AddAttachment("received.bin", std::string(static_cast<std::size_t>(mb) << 20, 'r'));
      auto mail = std::make_shared<vt::clsMail>();
      mail->MailFile = "Mail" + modApplication::NewKey() + ".xml";
      mail->MailAccount = account;
      mail->MailFolder = account;
      mail->MailSubject = "A large file";
      mail->MailDateReceived = mail->MailDateSent = 45000;
      const bool written = m.WriteXmlFile(gDataPath + mail->MailFile) == 1;
      m = vt::MailMessage();
      gMails.Add(mail);
      // The stores read back: the folder tree made, the mail listed in its mailbox.
      vt::SaveDocument(window);
      vt::InitDocument(window);
      window.folderTree.nodes.Select(window.folderTree.FindKey(account));
      window.DoRedraw();
      window.InboxSelectLine(mail->MailFile);
      for (int i = 0; i < 5; ++i) QApplication::processEvents();
      watch.Start();
      t1 = Clock::now();
      FromEventLoop([] { vt::ui::OutboxForward(); });
      const qint64 stall = watch.Stop();
      const bool opened = !vt::ui::LetterWindows().empty() && vt::ui::LetterWindows().back()->lstFiles.count() == 1;
      std::printf("  Forward of a received mail with it (%s): %.2f s, longest stall %lld ms, %s\n",
                  written ? "mail file written" : "mail file NOT written", Seconds(t1), static_cast<long long>(stall),
                  opened ? "the letter opened with the attachment" : "NO letter with the attachment");
      std::fflush(stdout);
    }
  }
  std::printf("bound of Insert > Attachment: no stall over 100 ms, at most 64 MB of memory\n");
  vt::ui::CloseAllLetterWindows();
  vt::SetMainWindow(nullptr);
  std::error_code ec;
  fs::remove_all(dir, ec);
  return over ? 1 : 0;
}
