#include "pipeline/handoff.h"

#include <strings.h>
#include <sys/stat.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

#include "base/atomic_write.h"
#include "base/away_threads.h"
#include "base/file_stamp.h"
#include "base/file_system.h"
#include "base/globals.h"
#include "base/tallied.h"
#include "base/text.h"
#include "base/version.h"
#include "core/startup.h"
#include "platform/mail/mail_bundle.h"
#include "platform/mail/mail_message.h"
#include "records/account.h"
#include "records/globals.h"
#include "records/letter.h"

namespace vt {

namespace {

// A letter whose subject looks like a receipt leaves the store only when it is one of the
// program's own (its message file says it was sent automatically); a letter the user
// wrote with such a subject becomes a sent letter like any other.
bool IsOwnAutomaticLetter(const clsLetter& letter) {
  MailMessage m;
  if (m.ReadXmlFile(gDataPath + letter.LetterFile) != 1) return false;
  std::string v = m.HeaderValue("Auto-Submitted");
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.pop_back();
  return !v.empty() && strcasecmp(v.c_str(), "no") != 0;
}

// The letters as the last walk of the hand-off left them: when none waited to be handed
// off or completed, and since then no letter came or went and no letter's field changed,
// the next tick has nothing to find and walks none of them.
struct {
  uint64_t changes = 0, edits = 0;
  bool nothingWaits = false;
} gLastWalk;

// One mailbox's hand-off at work on a thread of its own. The thread owns what it touches;
// the window's thread reads the result once the thread is done.
struct HandOffJob {
  std::string account, target;     // the mailbox and its outgoing file (in dataPath)
  std::string dataPath;            // the data folder at the start
  std::vector<std::string> files;  // the mailbox's queued letters' files, in store order
  modTools::StopGate gate;         // the thread hands its file over only once the gate granted it
  std::string letterFile;          // the letter whose file was read; "" when none could be
  FileStamp letterStamp;           // its file as it was before the read
  // The outgoing file, finished, and whether the thread ended: under mu, so that a stop
  // either keeps the thread from handing the file over or finds it and lets it go.
  std::mutex mu;
  bool done = false;
  std::unique_ptr<modTools::AtomicFileWriter> writer;

  bool Done() {
    std::lock_guard<std::mutex> lock(mu);
    return done;
  }
  void Stop() {
    // Refused when the thread already handed its file over: the file goes all the same.
    (void)gate.Stop();
    std::lock_guard<std::mutex> lock(mu);
    writer.reset();
  }
};

std::map<std::string, std::shared_ptr<HandOffJob>> gJobs;

void RunHandOff(HandOffJob& job) {
  for (const std::string& file : job.files) {
    if (job.gate.stop.load()) break;
    const std::string path = job.dataPath + file;
    const FileStamp stamp = StampOf(path);
    MailMessage message;
    if (message.ReadXmlFile(path) != 1) continue;
    MailBundle bundle;
    bundle.AddMessage(std::move(message));
    if (job.gate.stop.load()) break;
    const std::string xml = bundle.ToXml();
    bundle = MailBundle();
    auto writer = std::make_unique<modTools::AtomicFileWriter>(job.target);
    // Pieces, so that a stop is seen while a large file is written.
    constexpr std::size_t kPiece = 4u << 20;
    bool ok = true;
    for (std::size_t at = 0; ok && at < xml.size(); at += kPiece)
      ok = !job.gate.stop.load() && writer->Write(std::string_view(xml).substr(at, kPiece));
    // A failed write leaves the letter queued: it is tried again at a later tick.
    if (ok && !job.gate.stop.load() && writer->Finish()) {
      std::lock_guard<std::mutex> lock(job.mu);
      if (job.gate.Commit()) {
        job.letterFile = file;
        job.letterStamp = stamp;
        job.writer = std::move(writer);
      }
    }
    break;
  }
  std::lock_guard<std::mutex> lock(job.mu);
  job.done = true;
}

// The window's thread takes a finished hand-off: its file is put in place and its letter
// marked handed off while that letter is the one that was read, still queued for the same
// mailbox, and the data folder is the same. Otherwise what was written goes.
void TakeFinishedHandOff(HandOffJob& job) {
  if (!job.writer) return;
  const int32_t index = gLetters.FindIndex(job.letterFile);
  auto letter = index >= 1 ? gLetters.Item(index) : nullptr;
  if (!letter || letter->LetterStatus != kLetterQueued || letter->LetterAccount != job.account ||
      job.dataPath != gDataPath || StampOf(gDataPath + job.letterFile) != job.letterStamp) {
    job.writer->Abandon();
    return;
  }
  if (job.writer->PlaceIfAbsent()) letter->LetterStatus = kLetterHandedOver;
}

struct RegisterReset {
  RegisterReset() {
    RegisterGlobalReset([] {
      gLastWalk.nothingWaits = false;
      HandOffStop();
      gJobs.clear();
    });
    // At the exit a hand-off at work stops; what it wrote goes, and its letter stays queued.
    OnShutdown(&HandOffStop);
  }
} gRegisterReset;

}  // namespace

int64_t gHandOffAwayFrom = 1 << 20;

bool HandOffAtWork() {
  for (auto& [key, job] : gJobs)
    if (!job->Done()) return true;
  return false;
}

void HandOffStop() {
  for (auto& [key, job] : gJobs) job->Stop();
}

SendTimer& tmrSend() {
  static SendTimer t;
  return t;
}

std::string OutgoingPath(const std::string& accountKey) { return gDataPath + "outgoing" + accountKey + ".xml"; }

int16_t IsSystemSubject(const std::string& subject) {
  const std::string p = std::string("#") + kProductName;
  for (const char* s : {" Chat#", " Message#", " Alert#", " Status Request#", " Status Response#"})
    if (subject == p + s) return 1;
  return 0;
}

int16_t IsReceiptSubject(const std::string& subject) {
  return (StartsWithNoCase(subject, "Deleted:") || StartsWithNoCase(subject, "Read:")) ? 1 : 0;
}

void tmrSendTimer() {
  if (gReady != 1) return;
  tmrSend().enabled = false;
  OutboxHandOff();
  tmrSend().enabled = true;
}

void OutboxHandOff() {
  const bool walk = !gLastWalk.nothingWaits || gLastWalk.changes != gLetters.mItems.Changes() ||
                    gLastWalk.edits != EditCount<LetterEdits>();
  // Phase 1: completion of handed-off letters.
  bool again = walk;
  bool waiting = false;  // a letter queued or handed off, seen in the last pass
  while (again) {
    again = false;
    waiting = false;
    for (int32_t i = 1; i <= gLetters.count(); i++) {
      auto letter = gLetters.Item(i);
      if (letter && letter->LetterStatus == kLetterQueued) waiting = true;
      if (!letter || letter->LetterStatus != kLetterHandedOver) continue;
      waiting = true;
      if (modTools::FileExists(OutgoingPath(letter->LetterAccount)) == 1) continue;
      bool leaves = IsSystemSubject(letter->LetterSubject) == 1 ||
                    (IsReceiptSubject(letter->LetterSubject) == 1 && IsOwnAutomaticLetter(*letter));
      if (leaves) {
        gLetters.Remove(letter->LetterFile, 0);
        again = true;
        break;
      }
      letter->LetterStatus = kLetterSent;
    }
  }

  // Phase 2: the transfer program reads the current settings at every cycle; the store is
  // written when they changed (a failed write is tried again at the next).
  (void)gAccounts.WritePropertiesIfChanged();

  // Phase 3: hand-off, one letter per mailbox. First the hand-offs that ended on their
  // threads are taken; a mailbox whose hand-off put nothing in place is handed off anew.
  for (auto at = gJobs.begin(); at != gJobs.end();) {
    if (!at->second->Done()) {
      ++at;
      continue;
    }
    auto job = at->second;
    at = gJobs.erase(at);
    TakeFinishedHandOff(*job);
  }
  for (int32_t a = 1; walk && waiting && a <= gAccounts.count(); a++) {
    auto account = gAccounts.Item(a);
    if (!account) continue;
    std::string path = OutgoingPath(account->AccountKey);
    // One hand-off at a time for a mailbox.
    if (gJobs.count(account->AccountKey) != 0) continue;
    if (modTools::FileExists(path) == 1) continue;
    MailBundle bundle;
    std::shared_ptr<clsLetter> picked;
    for (int32_t i = 1; i <= gLetters.count(); i++) {
      auto letter = gLetters.Item(i);
      if (!letter || letter->LetterAccount != account->AccountKey || letter->LetterStatus != kLetterQueued) continue;
      struct stat st {};
      if (::stat((gDataPath + letter->LetterFile).c_str(), &st) == 0 && st.st_size >= gHandOffAwayFrom) {
        // A large file: this letter and the mailbox's later queued ones are tried in
        // order on a thread of its own.
        auto job = std::make_shared<HandOffJob>();
        job->account = account->AccountKey;
        job->target = path;
        job->dataPath = gDataPath;
        for (int32_t j = i; j <= gLetters.count(); j++) {
          auto later = gLetters.Item(j);
          if (later && later->LetterAccount == account->AccountKey && later->LetterStatus == kLetterQueued)
            job->files.push_back(later->LetterFile);
        }
        try {
          StartAwayThread("vt-handoff", [job] { RunHandOff(*job); });
          gJobs[account->AccountKey] = job;
        } catch (const std::system_error&) {
          // No thread to be had now: a later tick tries again.
        }
        break;
      }
      MailMessage message;
      if (message.ReadXmlFile(gDataPath + letter->LetterFile) != 1) continue;
      bundle.AddMessage(std::move(message));
      picked = letter;
      break;
    }
    if (bundle.ItemCount() > 0) {
      // A failed write leaves the letter queued, so that a letter never counts as taken
      // by the transfer program when it never saw it.
      if (bundle.WriteXmlFile(path, true) == 1) picked->LetterStatus = kLetterHandedOver;
    }
  }
  if (walk) gLastWalk = {gLetters.mItems.Changes(), EditCount<LetterEdits>(), !waiting};
}

}  // namespace vt
