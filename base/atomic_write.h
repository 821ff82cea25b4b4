// Whole-file writes that never leave a half-written file: the new content goes to a
// temporary name in the same folder, is flushed and renamed into place.
// Nothing here throws; a failed write returns false and leaves the old file as it was.
#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace modTools {

// True for the name of a temporary file these writers use (".<16 hex digits>.part"): one
// that is still there was left by a write cut short, unless a writer is at work on it.
bool IsWriteLeftover(std::string_view name);

// Where a stop asked from outside and the commit of a work meet, under one lock: whichever
// comes first holds. Once Stop() was answered true, Commit() is refused and nothing is put in
// place; once Commit() was granted, Stop() is refused and the work's result stands (whoever
// asked waits for it). The work polls `stop` between its steps.
class StopGate {
 public:
  std::atomic<bool> stop{false};
  // True when the work is stopped before it committed.
  [[nodiscard]] bool Stop();
  // True when the work may put its result in place (and again after that); false once
  // stopped.
  [[nodiscard]] bool Commit();
  bool Committed() const;

 private:
  mutable std::mutex mu_;
  bool committed_ = false;
};

// Test hook: called on the writing thread right before a writer's final flush of the file
// it puts at `path` (the flush to slow media that a stop may come during).
extern std::function<void(const std::string& path)> gBeforeFinalFlush;
// Test hook: called on the flushing thread right before a SyncBatch flushes its files.
extern std::function<void()> gBeforeBatchFlush;

// Raw bytes, no trimming, no encoding. With onlyIfAbsent the file is created only while it
// does not exist yet (an existing file is never replaced). With a gate, nothing is put in
// place once it was stopped. True on success.
[[nodiscard]] bool AtomicWriteFile(const std::string& path, std::string_view bytes, bool onlyIfAbsent = false,
                                   StopGate* gate = nullptr);
// The text as it is. True on success.
[[nodiscard]] bool WriteFile(const std::string& text, const std::string& path);
// For the files that are written only while absent: true when the file was created,
// false when it already existed or the write failed.
[[nodiscard]] bool WriteFileIfAbsent(const std::string& bytes, const std::string& path);

// A file written piece by piece with AtomicWriteFile's guarantee, for contents too large to
// be held whole first: the pieces go to a temporary name beside the target, and Commit()
// flushes it (or leaves the flush to the thread's SyncBatch) and renames it over the
// target. Without a successful Commit() the temporary file is removed and the target is
// left as it was; so too when the gate given to Commit() was stopped before the rename.
class AtomicFileWriter {
 public:
  explicit AtomicFileWriter(const std::string& path);
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
  // False once a write failed (every later call fails too).
  [[nodiscard]] bool Write(std::string_view bytes);
  [[nodiscard]] bool Commit(StopGate* gate = nullptr);
  void Abandon();
  // The two halves of a commit that never replaces a file, for a writer filled on one thread
  // and put in place on another: Finish() flushes and closes the temporary file (the slow
  // half); PlaceIfAbsent() then links it at the target while no file is there and removes
  // the temporary name. A reader of the target sees no file or a whole one. A finished file
  // that is never placed goes with the writer.
  [[nodiscard]] bool Finish();
  [[nodiscard]] bool PlaceIfAbsent();
  // The same at another name of the target's folder (a free name drawn only now). When a file
  // is already there the finished file stays, with errno EEXIST, so another name can be
  // tried; after any other failure, or once placed, it is gone.
  [[nodiscard]] bool PlaceIfAbsentAt(const std::string& path);

 private:
  std::string path_, tmp_;
  int fd_ = -1;
  bool failed_ = false;
  bool finished_ = false;
};

// Many files whose safety is vouched for together. While a SyncBatch lives on the calling
// thread, AtomicWriteFile (and the writers above) still write to a temporary name and
// rename, but leave the flush to disk to the batch: Commit() flushes every file written
// meanwhile and their folders at once, far cheaper than a flush per file. Until Commit()
// returned true a crash of the machine may lose those files, so the caller keeps its own
// copy of what they hold until then. The destructor commits what is left.
class SyncBatch {
 public:
  SyncBatch();
  ~SyncBatch();
  SyncBatch(const SyncBatch&) = delete;
  SyncBatch& operator=(const SyncBatch&) = delete;
  // True when every file written since the last commit (and its folder) is on disk; a
  // file deleted meanwhile needs nothing.
  [[nodiscard]] bool Commit();
  // The batch of the calling thread, nullptr when none.
  static SyncBatch* Current();
  void Add(const std::string& path) { files_.push_back(path); }

  // The same flush as Commit(), of the files written since the last commit, done by a thread
  // of its own: the caller goes on at once and takes the result when it is there. The batch
  // is empty afterwards. A process that ends meanwhile (an exit, a kill) does not wait for
  // the thread; its files are then as safe as files whose flush was never asked for.
  class Away {
   public:
    Away() = default;
    // True once the flush ended (at once for a batch that held nothing).
    bool Done() const;
    // Waits for the end of the flush; true when every file is on disk.
    bool Wait() const;

   private:
    friend class SyncBatch;
    struct State;
    std::shared_ptr<State> state_;
  };
  Away CommitAway();

 private:
  std::vector<std::string> files_;
  SyncBatch* outer_ = nullptr;
};

}  // namespace modTools
