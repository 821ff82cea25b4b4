// The intake's two threads. The client's work runs on its window's thread, with this one
// exception: each bundle being taken in has a reader thread (BundleFeed) that works ahead
// of the distribution, at most 16 MB of message text and 512 messages ahead.
//
// The reader thread, per message: reads its text from the bundle and parses it; for a
// message of at least gIntakePrepareFrom bytes (1 MB in the client), or one whose page
// shows pictures, it also cuts a long subject; fills a new mail record that no collection
// holds yet (its fields, its body and the body's marks); runs the screening tests over the
// texts and parts that read no store (the XML tests, extended and encoded characters, the
// bounce's address, the keywords of the text and the HTML, banned attachments: with the
// security level, keyword list and banned extensions taken when the bundle started); saves
// the pictures of its page (one file each, the page pointed at them); writes Mail<key>.xml
// (the key drawn on the window's thread) after naming it in "<bundle>.ahead"; and flushes a
// group of such files to disk before it hands the group over. It reads and changes no
// store, no setting and no pane. A message whose subject may make it a system message is
// only parsed.
//
// The window's thread, per message in bundle order: the Message-ID check against the
// store, the recognition of system messages, the filing, the screening decision (the
// tests above plus those that read the stores: contacts, blacklist, the subject's
// keywords), the quarantine (renaming the written file to Spam<key>.xml) or the keeping
// (alerts, contacts, inline pictures, forwards and answers, unzipping: a message these
// change is written again here), the bundle's log; every store change. Without a written
// file or the tests (out of keys, a failed write) it does that work too. The files it wrote
// in a slice are flushed by a thread of their own (SyncBatch::CommitAway) while it goes on;
// it adds the slice's kept records, which show them, once that flush is done.
//
// A written file that no record took is deleted when its message leaves unused (the run
// stops, the message was in the store already); after a crash, the next run deletes those
// the ".ahead" list names and no record holds.
#include "pipeline/intake.h"

#include <sys/statvfs.h>
#include <unistd.h>
#include <algorithm>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <unordered_set>
#include <vector>

#include "base/atomic_write.h"
#include "base/file_names.h"
#include "base/file_system.h"
#include "base/globals.h"
#include "base/keys.h"
#include "base/text.h"
#include "core/document.h"
#include "core/prefs.h"
#include "models/main_window.h"
#include "pipeline/distribute.h"
#include "pipeline/filing.h"
#include "pipeline/sounds.h"
#include "platform/mail/mail_bundle.h"
#include "platform/shell/dialogs.h"
#include "records/globals.h"

namespace vt {

IntakeCounters gIntake;
bool tmrDistributeMailEnabled = true;
int32_t gIntakeStopAfter = -1;
int32_t gIntakeSliceMs = 0;
int64_t gIntakePrepareFrom = 1 << 20;
int64_t gIntakeRoomAgain = 1 << 20;

namespace {
using Clock = std::chrono::steady_clock;
// Where the slice of intake work that the window's thread does now ends (see gIntakeSliceMs).
Clock::time_point gSliceEnd = Clock::time_point::max();
void SliceStart();
bool RunOpen(const std::string& key);
// A full disk: the intake waits for room instead of starting its bundles again.
bool StillFull();
void TellFullOnce();
// One mailbox's bundles; the alerts and sounds come once its bundle is done.
void DistributeAccount(MainWindow& window, const std::string& key);
}  // namespace

void tmrDistributeMail_Timer(MainWindow& window) {
  if (gReady != 1) return;
  if (!tmrDistributeMailEnabled) return;
  tmrDistributeMailEnabled = false;
  SliceStart();
  const int32_t n = gAccounts.count();
  for (int32_t i = 1; i <= n; ++i) {
    auto a = gAccounts.Item(i);
    if (a) MailDistributeAccount(window, a->AccountKey);
  }
  gSliceEnd = Clock::time_point::max();
  TellFullOnce();
  tmrDistributeMailEnabled = true;
}

bool BundleWaiting() {
  const int32_t n = gAccounts.count();
  for (int32_t i = 1; i <= n; ++i) {
    auto a = gAccounts.Item(i);
    if (!a) continue;
    for (const char* kind : {"incoming", "sendresults"}) {
      const std::string path = gDataPath + kind + a->AccountKey + ".xml";
      if (modTools::FileExists(path) == 1 || modTools::FileExists(path + ".intake") == 1) return true;
    }
  }
  return false;
}

void MailDistributeAccount(MainWindow& window, const std::string& key) {
  window.StatusPingContacts();
  DistributeAccount(window, key);
}

void InboxClearCounters() { gIntake = IntakeCounters{}; }

namespace {

namespace fs = std::filesystem;

bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// A bundle's log as its text: never through a link, never waiting on a pipe.
std::string OwnLog(const std::string& path) {
  std::string text;
  if (!modTools::ReadOwnFile(path, text, std::size_t{256} << 20)) text.clear();
  return text;
}

// The kept copies of the bundles: those left by the last run are found by one look at the
// data folder at the first intake of a run and looked at again once each; every copy
// looked at or kept in this run waits for the next whole save of the stores.
struct KeptState {
  bool scanned = false;
  std::map<std::string, std::vector<std::string>> pending;  // bundle path -> copies to look at
  std::vector<std::string> covered;  // copies whose records are in memory, deleted by the next save
};
KeptState& Kept() {
  static KeptState k;
  return k;
}

void ScanKeptCopies() {
  KeptState& k = Kept();
  k.scanned = true;
  std::error_code ec;
  for (fs::directory_iterator it(gDataPath, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const std::size_t at = name.find(".kept-");
    if (at == std::string::npos) continue;
    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".done") == 0) continue;
    if (name.size() > 6 && name.compare(name.size() - 6, 6, ".ahead") == 0) continue;
    k.pending[gDataPath + name.substr(0, at)].push_back(gDataPath + name);
  }
  for (auto& [path, copies] : k.pending) std::sort(copies.begin(), copies.end());
}

// True when the store holds the record of the message file (a kept mail or a quarantined one).
struct StoreFiles {
  std::unordered_set<std::string> files;
  bool built = false;
  bool Holds(const std::string& file) {
    if (!built) {
      for (int32_t i = 1; i <= gMails.count(); ++i)
        if (auto m = gMails.Item(i)) files.insert(m->MailFile);
      for (int32_t i = 1; i <= gSpamLogs.count(); ++i)
        if (auto e = gSpamLogs.Item(i)) files.insert(e->SpamXMLFile);
      built = true;
    }
    return files.count(file) > 0;
  }
};

// A file name that our own log wrote: a bare "Mail<key>.xml" or "Spam<key>.xml".
bool OwnMessageFile(const std::string& name) {
  if (name.size() < 9 || modTools::SafeFileName(name) != name) return false;
  return name.compare(0, 4, "Mail") == 0 || name.compare(0, 4, "Spam") == 0;
}

// A bundle's messages, read, parsed and prepared by a thread of its own a few messages
// ahead of the distribution (see the top of this file): what is read ahead is bounded, so a
// bundle of any size holds little memory, and the work over a large message never stops
// the window. Messages already done (skip) are passed over unparsed.
class BundleFeed {
 public:
  struct Item {
    int32_t index = 0;
    MailBundleReader::Step step = MailBundleReader::Step::End;
    bool failed = false;  // the reading failed (out of memory): try again later
    MailMessage message;
    PreparedMail prepared;
    std::string error;
  };

  // aheadLog: where each message file the thread writes is named before it is written.
  BundleFeed(const std::string& path, std::set<int32_t> skip, PrepareSettings settings, std::string aheadLog)
      : reader_(path), skip_(std::move(skip)), settings_(std::move(settings)), aheadLog_(std::move(aheadLog)) {
    TopUpKeys();
    thread_ = std::thread([this] { Run(); });
  }
  ~BundleFeed() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
    // What was read ahead and is not taken leaves now: its files go with it.
    queue_.clear();
  }
  BundleFeed(const BundleFeed&) = delete;
  BundleFeed& operator=(const BundleFeed&) = delete;

  // The next item, waiting for it until the deadline; false when none came by then.
  bool Take(Item& out, Clock::time_point deadline) {
    TopUpKeys();
    std::unique_lock<std::mutex> lock(mu_);
    auto ready = [&] { return !queue_.empty(); };
    if (deadline == Clock::time_point::max())
      cv_.wait(lock, ready);
    else if (!cv_.wait_until(lock, deadline, ready))
      return false;
    out = std::move(queue_.front().item);
    queued_ -= queue_.front().bytes;
    queue_.pop_front();
    lock.unlock();
    cv_.notify_all();
    return true;
  }

 private:
  // What is read ahead: at most this many bytes of message text (always one message).
  static constexpr std::size_t kAhead = 16u << 20;
  // Keys for the message files, drawn on the window's thread (a key is checked against the
  // stores as it is drawn); the reader thread waits for one when none is left.
  static constexpr std::size_t kKeys = 512;
  // Prepared messages are handed over in groups whose files are flushed together: a group
  // ends at this many messages, this much text, or this long after its first message.
  static constexpr std::size_t kGroupMessages = 256;
  static constexpr std::size_t kGroupBytes = 8u << 20;
  static constexpr auto kGroupTime = std::chrono::milliseconds(100);
  struct Queued {
    Item item;
    std::size_t bytes;
  };

  void TopUpKeys() {
    std::size_t want;
    {
      std::lock_guard<std::mutex> lock(mu_);
      want = kKeys - std::min(kKeys, keys_.size());
    }
    if (want < kKeys / 4) return;
    std::vector<std::string> drawn;
    drawn.reserve(want);
    for (std::size_t i = 0; i < want; ++i) drawn.push_back(modApplication::NewKey());
    {
      std::lock_guard<std::mutex> lock(mu_);
      for (auto& k : drawn) keys_.push_back(std::move(k));
    }
    cv_.notify_all();
  }

  std::size_t KeysLeft() {
    std::lock_guard<std::mutex> lock(mu_);
    return keys_.size();
  }

  // A key for the next file; "" when the feed stops.
  std::string TakeKey() {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [&] { return stop_ || !keys_.empty(); });
    if (stop_) return "";
    std::string k = std::move(keys_.front());
    keys_.pop_front();
    return k;
  }

  void Put(std::vector<Queued>& group) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      for (auto& q : group) {
        queued_ += q.bytes;
        queue_.push_back(std::move(q));
      }
    }
    group.clear();
    cv_.notify_all();
  }

  // Hands the group over once its files are on disk; when the flush fails its messages go
  // without their files (the window's thread writes them again).
  void Flush(std::vector<Queued>& group, modTools::SyncBatch& batch) {
    if (group.empty()) return;
    if (!batch.Commit())
      for (auto& q : group) q.item.prepared = PreparedMail{};
    Put(group);
  }

  void Run() {
    int32_t index = 0;
    // The files written here are flushed a group at a time, before the group is handed over.
    modTools::SyncBatch batch;
    std::vector<Queued> group;
    std::size_t groupBytes = 0;
    Clock::time_point groupStart;
    FILE* ahead = aheadLog_.empty() ? nullptr : modTools::OpenOwnStreamToWrite(aheadLog_, "a");
    auto end = [&](Item item) {
      Flush(group, batch);
      std::vector<Queued> last;
      last.push_back({std::move(item), 0});
      Put(last);
    };
    try {
      while (true) {
        {
          std::unique_lock<std::mutex> lock(mu_);
          if (!stop_ && queued_ + groupBytes >= kAhead) {
            lock.unlock();
            Flush(group, batch);
            groupBytes = 0;
            lock.lock();
          }
          cv_.wait(lock, [&] { return stop_ || queued_ < kAhead; });
          if (stop_) break;
        }
        std::string xml;
        Item item;
        item.index = index;
        item.step = reader_.NextText(xml);
        if (item.step != MailBundleReader::Step::Message) {
          item.error = reader_.LastErrorReport();
          end(std::move(item));
          break;
        }
        const std::size_t bytes = xml.size();
        if (!skip_.count(index)) {
          std::string error;
          if (MailBundleReader::Parse(xml, item.message, error) != MailBundleReader::Step::Message) {
            item.step = MailBundleReader::Step::Damaged;
            item.error = error;
            end(std::move(item));
            break;
          }
          // A page with pictures is prepared whatever its size: saving them is file work.
          const bool pictures = item.message.RelatedCount() > 0 && !item.message.HtmlBodyText().empty();
          if (static_cast<int64_t>(bytes) < prepareFrom_ && !pictures) {
            // A small message is left whole to the window's thread, which then works in
            // parallel with this one.
            std::vector<Queued> one;
            one.push_back({std::move(item), bytes});
            Flush(group, batch);
            groupBytes = 0;
            Put(one);
            ++index;
            continue;
          }
          if (KeysLeft() == 0) {
            // The window's thread draws more keys when it takes the next message.
            Flush(group, batch);
            groupBytes = 0;
          }
          std::string key = TakeKey();
          if (key.empty()) break;  // stopping
          if (ahead) {
            std::fprintf(ahead, "Mail%s.xml\n", key.c_str());
            std::fflush(ahead);
          }
          PrepareMail(item.message, settings_, key, item.prepared);
          if (group.empty()) groupStart = Clock::now();
          group.push_back({std::move(item), bytes});
          groupBytes += bytes;
          if (group.size() >= kGroupMessages || groupBytes >= kGroupBytes || Clock::now() - groupStart >= kGroupTime) {
            Flush(group, batch);
            groupBytes = 0;
          }
        }
        ++index;
      }
    } catch (...) {
      Item item;
      item.index = index;
      item.failed = true;
      try {
        end(std::move(item));
      } catch (...) {
      }
    }
    if (ahead) std::fclose(ahead);
    // Stopping: what was not handed over leaves with its files.
    group.clear();
  }

  MailBundleReader reader_;
  std::set<int32_t> skip_;
  const int64_t prepareFrom_ = gIntakePrepareFrom;
  PrepareSettings settings_;
  std::string aheadLog_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Queued> queue_;
  std::deque<std::string> keys_;
  std::size_t queued_ = 0;
  bool stop_ = false;
  std::thread thread_;
};

enum class Progress { Done, Stopped, Pending };

// Distributes a bundle that lies aside (or a kept copy being looked at again after a
// restart), message by message, over as many slices as it takes. Each message done is
// logged as "<index> <file>" (the file stored for it, "-" when none). A logged message
// counts as done only while the store holds its file's record: after a crash, a message
// whose record had not been saved yet is distributed again (its orphaned file removed), so
// nothing is lost and nothing is doubled.
// The files the window's thread writes in a slice are flushed by a thread of their own
// (SyncBatch::CommitAway) while the next slice goes on; the records of the slice's kept
// mails are held until that flush is done and only then added (shown), in bundle order. A
// failed flush drops them with their files (the bundle, still aside, is taken in again).
// keep: where the bundle goes once all of it is done and its files are flushed ("" deletes
// it).
class BundleRun {
 public:
  BundleRun(std::string key, std::string aside, std::string keep, bool sendResults, std::function<void()> onDone)
      : key_(std::move(key)),
        aside_(std::move(aside)),
        keep_(std::move(keep)),
        doneLog_(aside_ + ".done"),
        aheadLog_(aside_ + ".ahead"),
        sendResults_(sendResults),
        onDone_(std::move(onDone)) {}
  ~BundleRun() {
    feed_.reset();
    if (log_) std::fclose(log_);
    DropHeld();
  }
  BundleRun(const BundleRun&) = delete;
  BundleRun& operator=(const BundleRun&) = delete;

  // Goes on until the bundle is done, it stops (to be tried again at a later tick), or the
  // slice ends.
  Progress Continue(MainWindow& window) {
    // What was flushed meanwhile is shown; a failed flush stops the run. A bundle taken
    // whole at one tick (no slices) waits for its flushes.
    const bool whole = gSliceEnd == Clock::time_point::max();
    if (!TakeFlushed(whole)) return Progress::Stopped;
    if (ended_) return Ending();
    if (!Exists(aside_)) return Progress::Stopped;  // gone meanwhile (a restore)
    // The disk is behind: no more is written until it caught up.
    if (flushes_.size() >= kFlushesUnderWay) return Progress::Pending;
    if (!feed_) Begin();
    // The files of what this slice distributes are flushed together at its end.
    modTools::SyncBatch batch;
    std::vector<std::shared_ptr<clsMail>> held;
    auto handOver = [&] { flushes_.push_back({batch.CommitAway(), std::move(held)}); };
    // The bundle stays aside either way: a failed flush only means its log is looked at
    // again. What is held is shown once its files are on disk (the window waits for that
    // only here, when the intake stops: a full disk, a bundle it cannot read on).
    auto stopped = [&] {
      handOver();
      (void)TakeFlushed(true);
      return Progress::Stopped;
    };
    while (true) {
      if (gIntakeStopAfter >= 0 && handled_ >= gIntakeStopAfter) return stopped();
      BundleFeed::Item item;
      if (Clock::now() >= gSliceEnd || !feed_->Take(item, gSliceEnd)) {
        handOver();
        return Progress::Pending;
      }
      if (item.failed) return stopped();
      if (item.step == MailBundleReader::Step::End || item.step == MailBundleReader::Step::Damaged) {
        handOver();
        ended_ = true;
        damaged_ = item.step == MailBundleReader::Step::Damaged;
        if (whole && !TakeFlushed(true)) return Progress::Stopped;
        return Ending();
      }
      MailMessage& message = item.message;
      std::string file;
      std::string id = message.HeaderValue("Message-ID");
      if (!id.empty() && known_.count(TrimWhite(id))) {
        // Already in the store.
      } else {
        std::optional<std::string> stored = MailDistributeEmail(window, message, key_, sendResults_, &item.prepared,
                                                                &held);
        // Its file could not be written (disk full?): the bundle stays aside and the
        // message is tried again once there is room.
        if (!stored) {
          noRoom_ = true;
          return stopped();
        }
        file = *stored;
      }
      ++handled_;
      if (log_) {
        std::fprintf(log_, "%d %s\n", static_cast<int>(item.index), file.empty() ? "-" : file.c_str());
        std::fflush(log_);
      }
    }
  }

  // True while the run waits only for its files to reach the disk.
  bool WaitsForDisk() const {
    if (flushes_.empty()) return false;
    return ended_ || flushes_.size() >= kFlushesUnderWay;
  }

  void Done() {
    if (onDone_) onDone_();
  }
  // It stopped because a message could not be stored.
  bool NoRoom() const { return noRoom_; }

 private:
  void Begin() {
    StoreFiles store;
    // Files the reader thread of an earlier run wrote ahead that no record took (it ended
    // before the window's thread came to them).
    if (Exists(aheadLog_)) {
      std::istringstream in(OwnLog(aheadLog_));
      std::string name;
      while (std::getline(in, name)) {
        name = TrimWhite(name);
        if (OwnMessageFile(name) && !store.Holds(name)) modTools::DeleteFileLiteral(gDataPath + name);
      }
    }
    // What an earlier run already did.
    std::set<int32_t> done;
    if (Exists(doneLog_)) {
      std::istringstream in(OwnLog(doneLog_));
      std::string line;
      while (std::getline(in, line)) {
        std::size_t sp = line.find(' ');
        int32_t index = -1;
        try {
          index = std::stoi(line.substr(0, sp));
        } catch (...) {
          continue;
        }
        std::string file = sp == std::string::npos ? "-" : TrimWhite(line.substr(sp + 1));
        if (file == "-" || file.empty() || store.Holds(file)) {
          done.insert(index);
        } else {
          done.erase(index);
          if (OwnMessageFile(file)) modTools::DeleteFileLiteral(gDataPath + file);
        }
      }
    }
    // A message whose Message-ID the store already holds is not distributed again: it was
    // distributed just before an interruption of this bundle, or it comes a second time
    // because the transfer program was stopped after it handed the bundle over but before
    // it had recorded the message ids, so the next run fetched the messages again.
    for (int32_t i = 1; i <= gMails.count(); ++i) {
      auto m = gMails.Item(i);
      if (m && !m->MailMessageID().empty()) known_.insert(TrimWhite(m->MailMessageID()));
    }
    // Never through a link that something put in a log's place.
    log_ = modTools::OpenOwnStreamToWrite(doneLog_, "a");
    if (FILE* ahead = modTools::OpenOwnStreamToWrite(aheadLog_, "w")) std::fclose(ahead);
    feed_ = std::make_unique<BundleFeed>(aside_, std::move(done), PrepareSettingsNow(), aheadLog_);
  }

  // At most this many flushes of slices under way; then the distribution waits for the disk.
  static constexpr std::size_t kFlushesUnderWay = 2;
  struct Flush {
    modTools::SyncBatch::Away away;
    std::vector<std::shared_ptr<clsMail>> held;
  };

  // Adds the records of the flushes that are done, in order (with wait: of every flush, as
  // soon as it is done). False when a flush failed: then every record held goes with its
  // files.
  bool TakeFlushed(bool wait) {
    while (!flushes_.empty() && (wait || flushes_.front().away.Done())) {
      Flush f = std::move(flushes_.front());
      flushes_.pop_front();
      if (!f.away.Wait()) {
        Drop(f.held);
        DropHeld();
        return false;
      }
      // A record the store refuses (its file's name taken) is left as the store left it.
      for (const auto& mail : f.held) (void)AddReceivedMail(mail);
    }
    return true;
  }

  // Files and pictures of held records that will never be added.
  static void Drop(const std::vector<std::shared_ptr<clsMail>>& held) {
    std::vector<std::string> files;
    for (const auto& mail : held) {
      files.push_back(gDataPath + mail->MailFile);
      for (const auto& f : mail->MailPictures.All()) files.push_back(f->filePath);
    }
    modTools::DeleteFilesAway(std::move(files));
  }
  void DropHeld() {
    for (const Flush& f : flushes_) Drop(f.held);
    flushes_.clear();
  }

  // Every message was taken: once their files are on disk the bundle gives way.
  Progress Ending() {
    if (!flushes_.empty()) return Progress::Pending;
    return damaged_ ? Damaged() : Finish();
  }

  Progress Finish() {
    if (log_) std::fclose(log_);
    log_ = nullptr;
    // Every message was taken: each file written ahead belongs to a record or is gone.
    modTools::DeleteFileLiteral(aheadLog_);
    if (keep_.empty()) {
      modTools::DeleteFileLiteral(aside_);
      modTools::DeleteFileLiteral(doneLog_);
    } else if (keep_ != aside_) {
      std::error_code ec;
      fs::rename(aside_, keep_, ec);
      if (ec) return Progress::Stopped;
      fs::rename(doneLog_, keep_ + ".done", ec);
    }
    return Progress::Done;
  }

  // A damaged bundle is kept for the user under another name and the intake goes on. The
  // messages before the damage that were distributed are covered like those of a whole
  // bundle (it is kept until the stores are saved), the copy for the user stays.
  Progress Damaged() {
    const std::string damaged = aside_ + ".damaged-" + modTools::NewShortName();
    std::error_code ec;
    if (handled_ == 0 && fs::file_size(doneLog_, ec) == 0) {
      // Nothing of it was distributed, in this run or before.
      if (log_) std::fclose(log_);
      log_ = nullptr;
      fs::rename(aside_, damaged, ec);
      if (ec) return Progress::Stopped;
      modTools::DeleteFileLiteral(doneLog_);
      modTools::DeleteFileLiteral(aheadLog_);
      return Progress::Done;
    }
    if (keep_ != aside_ && ::link(aside_.c_str(), damaged.c_str()) != 0) return Progress::Stopped;
    return Finish();
  }

  std::string key_, aside_, keep_, doneLog_, aheadLog_;
  bool sendResults_;
  std::function<void()> onDone_;
  std::unordered_set<std::string> known_;
  std::unique_ptr<BundleFeed> feed_;
  FILE* log_ = nullptr;
  int32_t handled_ = 0;
  bool noRoom_ = false;
  // Every message was taken (damaged_: up to a damage); the flushes may still be under way.
  bool ended_ = false, damaged_ = false;
  std::deque<Flush> flushes_;
};

// The bundles being distributed over several slices, by bundle path.
std::map<std::string, std::unique_ptr<BundleRun>>& Runs() {
  static std::map<std::string, std::unique_ptr<BundleRun>> runs;
  return runs;
}

// Intake counters of mailboxes whose bundle is not done yet: their alerts come at its end.
std::map<std::string, IntakeCounters>& HeldCounters() {
  static std::map<std::string, IntakeCounters> held;
  return held;
}

bool RunOpen(const std::string& key) {
  return Runs().count(gDataPath + "incoming" + key + ".xml") || Runs().count(gDataPath + "sendresults" + key + ".xml");
}

void SliceStart() {
  gSliceEnd = gIntakeSliceMs > 0 ? Clock::now() + std::chrono::milliseconds(gIntakeSliceMs) : Clock::time_point::max();
}

// While the disk is full: the free bytes when a message last could not be stored, and when.
// The intake starts again once the disk has gIntakeRoomAgain more bytes free than then
// (its own attempts free nothing, so they cannot wake it), or after kFullRetry in any case
// (a quota, or a disk that does not say); the user is told once.
struct RoomWait {
  bool waiting = false, told = false;
  uint64_t freeAtStop = 0;
  Clock::time_point since;
};
RoomWait& Room() {
  static RoomWait room;
  return room;
}
constexpr auto kFullRetry = std::chrono::minutes(1);

uint64_t FreeBytes() {
  struct statvfs vfs {};
  if (::statvfs(gDataPath.c_str(), &vfs) != 0) return 0;
  return static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

bool StillFull() {
  RoomWait& room = Room();
  if (!room.waiting) return false;
  const int64_t grown = static_cast<int64_t>(FreeBytes()) - static_cast<int64_t>(room.freeAtStop);
  if (grown < gIntakeRoomAgain && Clock::now() - room.since < kFullRetry) return true;
  room.waiting = false;
  return false;
}

void TellFullOnce() {
  RoomWait& room = Room();
  if (!room.waiting || room.told) return;
  room.told = true;
  dialogs().MsgBox("The disk of your data folder (" + gDataPath +
                       ") is full. Received mail cannot be stored now: it waits, on the server or in the data "
                       "folder, and none of it is lost. Free some space on that disk; the mail is taken in as soon "
                       "as there is room.",
                   MsgButtons::OK, MsgIcon::Exclamation, "Data folder full");
}

// Starts (or goes on with) the bundle's distribution; true once it is done.
bool Drive(MainWindow& window, std::unique_ptr<BundleRun> run, const std::string& path) {
  Progress p = run->Continue(window);
  if (p == Progress::Done) {
    Room().told = false;  // a later full disk is told again
    run->Done();
    return true;
  }
  if (p == Progress::Pending) Runs()[path] = std::move(run);
  if (p == Progress::Stopped && run && run->NoRoom()) {
    Room().waiting = true;
    Room().freeAtStop = FreeBytes();
    Room().since = Clock::now();
  }
  return false;
}

// Goes on with the open run of the bundle; true when none is open (any more).
bool ContinueRun(MainWindow& window, const std::string& path) {
  auto it = Runs().find(path);
  if (it == Runs().end()) return true;
  std::unique_ptr<BundleRun> run = std::move(it->second);
  Runs().erase(it);
  return Drive(window, std::move(run), path);
}

void DeleteKeptCopies() {
  for (const auto& kept : Kept().covered) {
    modTools::DeleteFileLiteral(kept);
    modTools::DeleteFileLiteral(kept + ".done");
    modTools::DeleteFileLiteral(kept + ".ahead");
  }
  Kept().covered.clear();
}

void DistributeAccount(MainWindow& window, const std::string& key) {
  if (StillFull()) return;
  auto held = HeldCounters().find(key);
  if (held != HeldCounters().end()) {
    gIntake = held->second;
    HeldCounters().erase(held);
  } else {
    InboxClearCounters();
  }
  MailDistributeFile(window, key, gDataPath + "incoming" + key + ".xml", false);
  MailDistributeFile(window, key, gDataPath + "sendresults" + key + ".xml", true);
  if (RunOpen(key)) {
    HeldCounters()[key] = gIntake;
    return;
  }
  InboxPlayAlerts(window, key);
}

struct RegisterHooks {
  RegisterHooks() {
    // Once the stores are saved, the records of every kept bundle are safe.
    OnStoresSaved(&DeleteKeptCopies);
    RegisterGlobalReset([] {
      Runs().clear();
      HeldCounters().clear();
      Kept() = KeptState{};
      Room() = RoomWait{};
    });
  }
} gRegisterHooks;

}  // namespace

void IntakeNewRun() {
  Runs().clear();
  HeldCounters().clear();
  Kept() = KeptState{};
}

void MailDistributeFile(MainWindow& window, const std::string& key, const std::string& path, bool sendResults) {
  const std::string aside = path + ".intake";
  if (!ContinueRun(window, path)) return;
  // After a start, bundles kept from the last run are looked at again: a message whose
  // record did not reach the saved store is distributed anew.
  KeptState& k = Kept();
  if (!k.scanned) ScanKeptCopies();
  if (auto it = k.pending.find(path); it != k.pending.end()) {
    while (!it->second.empty()) {
      const std::string kept = it->second.front();
      auto done = [path, kept] {
        Kept().covered.push_back(kept);
        auto at = Kept().pending.find(path);
        if (at != Kept().pending.end() && !at->second.empty() && at->second.front() == kept)
          at->second.erase(at->second.begin());
      };
      if (!Drive(window, std::make_unique<BundleRun>(key, kept, kept, sendResults, done), path)) return;
    }
    k.pending.erase(it);
  }
  auto coverKeep = [](const std::string& keep) { return [keep] { Kept().covered.push_back(keep); }; };
  // A bundle left aside by an interrupted run comes next.
  if (Exists(aside)) {
    const std::string keep = path + ".kept-" + modTools::NewShortName();
    if (!Drive(window, std::make_unique<BundleRun>(key, aside, keep, sendResults, coverKeep(keep)), path)) return;
  }
  if (!Exists(path)) return;
  modTools::DeleteFileLiteral(aside + ".done");
  std::error_code ec;
  fs::rename(path, aside, ec);
  if (ec) return;
  const std::string keep = path + ".kept-" + modTools::NewShortName();
  Drive(window, std::make_unique<BundleRun>(key, aside, keep, sendResults, coverKeep(keep)), path);
}

bool IntakePending() { return !Runs().empty(); }

bool IntakeWaitsForDisk() {
  if (Runs().empty()) return false;
  for (const auto& [path, run] : Runs())
    if (!run->WaitsForDisk()) return false;
  return true;
}

bool IntakeWaitsForRoom() { return Room().waiting; }

bool IntakeContinue(MainWindow& window) {
  if (gReady != 1 || !tmrDistributeMailEnabled || Runs().empty()) return false;
  tmrDistributeMailEnabled = false;
  SliceStart();
  const int32_t n = gAccounts.count();
  for (int32_t i = 1; i <= n; ++i) {
    auto a = gAccounts.Item(i);
    if (a && RunOpen(a->AccountKey)) DistributeAccount(window, a->AccountKey);
  }
  gSliceEnd = Clock::time_point::max();
  TellFullOnce();
  tmrDistributeMailEnabled = true;
  return true;
}

void InboxPlayAlerts(MainWindow& window, const std::string& key) {
  auto a = gAccounts.Item(key);
  if (gIntake.mNewMails > 0) {
    if (a && a->AccountSound == 1) SoundPlayMail();
    if (gIntake.mNewAlerts) AlertShow(window);
  }
  if (gIntake.mNewMessages > 0) {
    if (a && a->AccountMessageSound == 1) SoundPlayMessage();
  }
}

std::string BracedField(const std::string& text, const std::string& name) {
  const std::string open = name + "={{";
  std::size_t p = FindNoCase(text, open);
  if (p == std::string::npos) return "";
  std::size_t q = text.find("}}", p);
  if (q == std::string::npos) return "";
  std::size_t from = p + open.size();
  if (q < from) return "";
  return text.substr(from, q - from);
}

void OutboxApplySendResult(MainWindow& window, const std::string& body) {
  std::string key = BracedField(body, "key");
  std::string status = BracedField(body, "status");
  std::string logText = BracedField(body, "log");
  if (key.empty()) return;
  auto letter = gLetters.mItems.Item(key);
  if (!letter) return;
  if (status == "OK") {
    letter->LetterResult = 1;
    letter->LetterDateSent = Now();
  } else {
    letter->LetterResult = -1;
  }
  letter->LetterLog = logText;
  if (key == window.preview.key) window.preview.key.clear();
}

void AlertShow(MainWindow& window) {
  if (gNumAlerts != 0) return;
  gNumAlerts = 1;
  window.AlertOpen();
}

void MailPostNotice(MainWindow& window, const std::string& name, const std::string& subject, const std::string& body) {
  std::string key = gAccounts.FindDefaultAccount();
  if (key.empty()) key = window.folderTree.SelectedAccount();
  auto account = key.empty() ? nullptr : gAccounts.Item(key);
  if (!account) return;
  MailMessage m;
  m.SetSubjectText(subject);
  m.SetBodyText(body);
  m.SetFromLine(name + " <" + account->AccountEmail + ">");
  std::string file = "Mail" + modApplication::NewKey() + ".xml";
  if (m.WriteXmlFile(gDataPath + file) != 1) return;
  auto mail = std::make_shared<clsMail>();
  mail->MailFile = file;
  mail->MailDateReceived = Now();
  mail->MailAccount = key;
  mail->MailFolder = key;
  if (!mail->SetMailFields()) return;
  MailFindFolder(window.folderTree, *mail);
  gMails.Add(mail);
}

}  // namespace vt
