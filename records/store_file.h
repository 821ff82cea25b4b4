// The binary store encoding shared by every .dat file, and the keyed record list.
//
// Numbers are little-endian with no padding: Integer (16-bit), Long (32-bit), Date
// (8-byte double, days since 30 December 1899), flag (Integer 1/0), colour (Long RGB).
// Texts: LStr = Long byte count + bytes; IStr = Integer byte count + bytes (<= 32767).
// Texts are written as UTF-8; bytes that are not valid UTF-8 read as Windows-1252.
#pragma once
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "base/atomic_write.h"
#include "base/flat_index.h"
#include "base/inline_text.h"
#include "base/oledate.h"

namespace vt {

constexpr int32_t kIStrMax = 32767;

// Builds a store file; Commit() puts it in place of the old file only once it is
// complete, so a failed write never costs the last complete file. A writer made with a
// path streams: the fields are encoded into one buffer of a fixed size that goes to a
// temporary file beside the target whenever it fills, so a large store is never held whole
// in memory; without a successful Commit() that temporary file is removed.
class StoreWriter {
 public:
  StoreWriter() = default;
  explicit StoreWriter(const std::string& path);
  ~StoreWriter();
  StoreWriter(const StoreWriter&) = delete;
  StoreWriter& operator=(const StoreWriter&) = delete;

  void Integer(int16_t v) {
    const auto u = static_cast<uint16_t>(v);
    const char b[2] = {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
    Put(b, 2);
  }
  void Long(int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    const char b[4] = {static_cast<char>(u & 0xFF), static_cast<char>((u >> 8) & 0xFF),
                       static_cast<char>((u >> 16) & 0xFF), static_cast<char>(u >> 24)};
    Put(b, 4);
  }
  void Date(OleDate v);
  void Flag(int16_t v) { Integer(v); }
  void Colour(int32_t rgb) { Long(rgb); }
  void LStr(std::string_view s) {
    Long(static_cast<int32_t>(s.size()));
    Put(s.data(), s.size());
  }
  // Texts longer than 32767 bytes are cut (never in the middle of a character).
  void IStr(std::string_view s);
  void Bytes(std::string_view raw) { Put(raw.data(), raw.size()); }
  // The bytes written (the whole file for a writer without a path; for a streaming
  // writer only those not yet handed to its file).
  const std::string& Data() const { return buf_; }
  // A streaming writer ignores path: its file is the one it was made for.
  [[nodiscard]] bool Commit(const std::string& path);

 private:
  static constexpr std::size_t kChunk = 1 << 20;
  void Put(const char* p, std::size_t n) {
    buf_.append(p, n);
    if (file_ && buf_.size() >= kChunk) Spill();
  }
  void Spill();
  std::string buf_;
  std::unique_ptr<modTools::AtomicFileWriter> file_;
};

// The little-endian fields of store files (and of the planner's data file), read from bytes
// the caller has checked are there: 16 and 32 bits, and a date as its 8-byte double.
inline uint16_t LoadLE16(const char* p) {
  return static_cast<uint16_t>(static_cast<unsigned char>(p[0]) | (static_cast<unsigned char>(p[1]) << 8));
}
inline uint32_t LoadLE32(const char* p) {
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(static_cast<unsigned char>(p[i])) << (8 * i);
  return u;
}
inline double LoadLEDouble(const char* p) {
  uint64_t u = 0;
  for (int i = 0; i < 8; ++i) u |= static_cast<uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
  double d;
  static_assert(sizeof d == sizeof u);
  std::memcpy(&d, &u, sizeof d);
  return d;
}

// A store file kept open after it was read, for texts that are read again only on demand
// (the long texts of records that exist by the hundred thousand). It reads the file it
// opened even after a save has put a new file in its place.
class StoreSource {
 public:
  explicit StoreSource(int fd) : fd_(fd) {}
  ~StoreSource();
  StoreSource(const StoreSource&) = delete;
  StoreSource& operator=(const StoreSource&) = delete;
  // The text of n bytes at offset, decoded as a stored text; false (out empty) when the
  // bytes cannot be read. Reads in order (a save, a search) are served from one buffer.
  [[nodiscard]] bool Text(uint64_t offset, uint32_t n, std::string& out) const;

 private:
  int fd_;
  mutable std::mutex lock_;
  mutable std::string buffer_;
  mutable uint64_t bufferAt_ = 0;
};

// Reads a whole store file and hands out its fields with bounds checks. The first
// failure (a read past the end, a negative or oversized text length) sets Failed(),
// and every later read returns a neutral value; nothing is allocated beyond the file.
class StoreReader {
 public:
  StoreReader() = default;
  explicit StoreReader(std::string bytes) : data_(std::move(bytes)), view_(data_) {}
  ~StoreReader();
  StoreReader(const StoreReader&) = delete;
  StoreReader& operator=(const StoreReader&) = delete;
  // False (and Failed()) when the file is missing, cannot be read or is not a regular file
  // (a link, a folder, a pipe: it is never followed or waited on).
  [[nodiscard]] bool Open(const std::string& path);

  int16_t Integer();
  int32_t Long();
  OleDate Date();
  int16_t Flag() { return Integer(); }
  int32_t Colour() { return Long(); }
  std::string LStr();
  // The same text appended to out (a reader of many texts keeps one buffer for them).
  void LStrInto(std::string& out);
  std::string IStr();
  // An LStr field left undecoded: its bytes (valid until the next read) and where they are
  // in the file.
  std::string_view LStrBytes(uint64_t& offset);
  // The file being read, kept open for later reads of its texts; nothing for a reader of
  // bytes in memory.
  std::shared_ptr<const StoreSource> Source() const { return source_; }
  // Skips n bytes.
  void Skip(std::size_t n);

  bool Failed() const { return failed_; }
  void Fail() { failed_ = true; }
  std::size_t Remaining() const { return failed_ ? 0 : view_.size() - pos_; }
  std::size_t Position() const { return pos_; }
  bool AtEnd() const { return pos_ >= view_.size(); }

 private:
  bool Need(std::size_t n);
  // The text of n bytes after a length field; a negative length fails.
  std::string Text(int64_t n);
  // A file is mapped (read-only, private) rather than copied: no second copy of a large
  // store in memory, and the pages already read are given back as the reading goes on.
  void Unmap();
  void Release();
  std::string data_;
  std::string_view view_;  // the bytes: data_, or the mapped file
  void* map_ = nullptr;
  std::size_t mapSize_ = 0, released_ = 0;
  std::size_t pos_ = 0;
  bool failed_ = false;
  std::shared_ptr<const StoreSource> source_;
};

// The ordered list inside every collection: 1-based positions, unique text keys,
// constant-time lookup by key. Positions are kept by a Fenwick tree over the slots, so
// that adding, removing and looking up positions stay logarithmic however they are mixed
// (removing every record one by one, each after a position lookup, is not quadratic).
template <class T>
class KeyedList {
 public:
  using Ptr = std::shared_ptr<T>;

  int32_t count() const { return static_cast<int32_t>(live_); }
  // A stamp that every record added, removed or filed under another key, and every clear,
  // replaces by one no list of this type had before: a figure computed from the list's
  // records holds while the stamp is the same (unless a record's own fields changed).
  uint64_t Changes() const { return changes_; }
  // False (list unchanged) when the key is already present.
  bool Add(Ptr item, const std::string& key) {
    if (!item || index_.Contains(key, KeyOf())) return false;
    changes_ = NextStamp();
    slots_.push_back(Entry{std::move(item), InlineText(key)});
    index_.InsertNew(static_cast<FlatIndex::Position>(slots_.size() - 1), KeyOf());
    FenwickAppend(1);
    ++live_;
    return true;
  }
  // Room for n records without growing (a store whose head tells how many it holds), and a
  // sixteenth more in the list itself for the records that come while the program runs (the
  // pages of room not yet used are not touched): the first record after a load does not
  // move the whole list.
  void Reserve(std::size_t n) {
    slots_.reserve(n + n / 16);
    tree_.reserve(n + n / 16);
    index_.Reserve(n, KeyOf());
  }
  // 1-based position; nullptr outside 1..count.
  Ptr Item(int32_t position) const {
    if (position < 1 || position > count()) return nullptr;
    return slots_[SlotOf(static_cast<std::size_t>(position))].item;
  }
  // By key; nullptr when absent.
  Ptr Item(const std::string& key) const {
    auto slot = index_.Find(key, KeyOf());
    return slot ? slots_[*slot].item : nullptr;
  }
  bool Exists(const std::string& key) const { return index_.Contains(key, KeyOf()); }
  // 1-based position of the key, -1 when absent.
  int32_t IndexOf(const std::string& key) const {
    auto slot = index_.Find(key, KeyOf());
    if (!slot) return -1;
    return static_cast<int32_t>(Prefix(std::size_t{*slot} + 1));
  }
  bool Remove(const std::string& key) {
    const auto found = index_.Take(key, KeyOf());
    if (!found) return false;
    const std::size_t slot = *found;
    changes_ = NextStamp();
    slots_[slot].item.reset();
    slots_[slot].key = InlineText();
    FenwickAdd(slot + 1, -1);
    --live_;
    // Drop the empty slots once they outnumber the records (amortised constant cost).
    if (slots_.size() - live_ > 64 && slots_.size() - live_ > live_) Compact();
    return true;
  }
  bool RemoveAt(int32_t position) {
    if (position < 1 || position > count()) return false;
    std::string key = slots_[SlotOf(static_cast<std::size_t>(position))].key.str();
    return Remove(key);
  }
  // Changes the key a record is filed under (false when the new key is taken).
  bool Rekey(const std::string& oldKey, const std::string& newKey) {
    if (oldKey == newKey) return Exists(oldKey);
    if (index_.Contains(newKey, KeyOf())) return false;
    const auto found = index_.Take(oldKey, KeyOf());
    if (!found) return false;
    changes_ = NextStamp();
    slots_[*found].key = InlineText(newKey);
    index_.InsertNew(*found, KeyOf());
    return true;
  }
  void Clear() {
    changes_ = NextStamp();
    slots_.clear();
    index_.Clear();
    tree_.clear();
    live_ = 0;
  }
  // Snapshot of the records in order (safe to use while the list changes).
  std::vector<Ptr> All() const {
    std::vector<Ptr> out;
    out.reserve(live_);
    for (const auto& e : slots_)
      if (e.item) out.push_back(e.item);
    return out;
  }
  // Iteration in order without copying (the list must not change meanwhile).
  template <class F>
  void ForEach(F&& f) const {
    for (const auto& e : slots_)
      if (e.item) f(e.item);
  }
  // ForEach in runs: from the place `from` (0 at the first call) until f returns false, then
  // the place to go on from, which is Ends() once every record was seen. Between runs the
  // list may change only if the caller sees Changes() move and starts again.
  template <class F>
  std::size_t ForEachFrom(std::size_t from, F&& f) const {
    while (from < slots_.size()) {
      const auto& e = slots_[from++];
      if (e.item && !f(e.item)) break;
    }
    return from;
  }
  std::size_t Ends() const { return slots_.size(); }

 private:
  // The key lives once, in its slot (a usual key without a heap block of its own); the
  // index holds slot numbers and reads the keys there.
  struct Entry {
    Ptr item;
    InlineText key;
  };
  auto KeyOf() const {
    return [this](FlatIndex::Position slot) -> std::string_view { return slots_[slot].key.view(); };
  }
  // Fenwick tree over slots 1..size: tree_[i - 1] holds the live count of its range.
  void FenwickAdd(std::size_t i, int64_t delta) {
    for (; i <= tree_.size(); i += i & (~i + 1)) tree_[i - 1] += static_cast<int32_t>(delta);
  }
  void FenwickAppend(int64_t value) {
    std::size_t i = tree_.size() + 1;
    std::size_t low = i & (~i + 1);
    tree_.push_back(
        static_cast<int32_t>(value + static_cast<int64_t>(Prefix(i - 1)) - static_cast<int64_t>(Prefix(i - low))));
  }
  // Live records in slots 1..i.
  std::size_t Prefix(std::size_t i) const {
    int64_t sum = 0;
    for (; i > 0; i -= i & (~i + 1)) sum += tree_[i - 1];
    return static_cast<std::size_t>(sum);
  }
  // 0-based slot of the k-th live record (1 <= k <= live_).
  std::size_t SlotOf(std::size_t k) const {
    std::size_t pos = 0, step = 1;
    while (step * 2 <= tree_.size()) step *= 2;
    for (; step > 0; step /= 2) {
      if (pos + step <= tree_.size() && static_cast<std::size_t>(tree_[pos + step - 1]) < k) {
        pos += step;
        k -= static_cast<std::size_t>(tree_[pos - 1]);
      }
    }
    return pos;  // slot pos + 1 in 1-based terms
  }
  void Compact() {
    std::vector<Entry> kept;
    kept.reserve(live_);
    for (auto& e : slots_)
      if (e.item) kept.push_back(std::move(e));
    slots_ = std::move(kept);
    tree_.assign(slots_.size(), 0);
    index_.Release();
    index_.Reserve(slots_.size(), KeyOf());
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      index_.InsertNew(static_cast<FlatIndex::Position>(i), KeyOf());
      // Linear Fenwick build: each node passes its sum to its parent.
      tree_[i] += 1;
      std::size_t parent = (i + 1) + ((i + 1) & (~(i + 1) + 1));
      if (parent <= tree_.size()) tree_[parent - 1] += tree_[i];
    }
  }
  std::vector<Entry> slots_;
  FlatIndex index_;            // slot numbers by key
  std::vector<int32_t> tree_;  // counts of at most the slots: never past 32 bits
  std::size_t live_ = 0;
  uint64_t changes_ = NextStamp();
  static uint64_t NextStamp() {
    static uint64_t last = 0;
    return ++last;
  }
};

// A nested list without keys (Files block, group members, receipts, sites). Most records
// hold none: an empty list is one pointer.
template <class T>
class NestedList {
 public:
  using Ptr = std::shared_ptr<T>;
  NestedList() = default;
  NestedList(const NestedList& o) : items_(o.items_ ? std::make_unique<std::vector<Ptr>>(*o.items_) : nullptr) {}
  NestedList& operator=(const NestedList& o) {
    if (this != &o) items_ = o.items_ ? std::make_unique<std::vector<Ptr>>(*o.items_) : nullptr;
    return *this;
  }
  NestedList(NestedList&&) noexcept = default;
  NestedList& operator=(NestedList&&) noexcept = default;

  void Add(Ptr item) {
    if (!items_) items_ = std::make_unique<std::vector<Ptr>>();
    items_->push_back(std::move(item));
  }
  Ptr Item(int32_t position) const {
    if (position < 1 || position > count()) return nullptr;
    return (*items_)[static_cast<std::size_t>(position - 1)];
  }
  void Replace(int32_t position, Ptr item) {
    if (position >= 1 && position <= count()) (*items_)[static_cast<std::size_t>(position - 1)] = std::move(item);
  }
  void Remove(int32_t position) {
    if (position >= 1 && position <= count()) items_->erase(items_->begin() + (position - 1));
  }
  int32_t count() const { return items_ ? static_cast<int32_t>(items_->size()) : 0; }
  void Clear() {
    if (items_) items_->clear();
  }
  const std::vector<Ptr>& All() const {
    static const std::vector<Ptr> kNone;
    return items_ ? *items_ : kNone;
  }

 private:
  std::unique_ptr<std::vector<Ptr>> items_;
};

// One file reference of a Files block.
class clsFile {
 public:
  std::string filePath;
  std::string filename;
  void WriteProperties(StoreWriter& w) const {
    w.IStr(filePath);
    w.IStr(filename);
  }
};

// Its entries are const: a record's list changes only through its own members.
class clsFiles : public NestedList<const clsFile> {
 public:
  void WriteProperties(StoreWriter& w) const;
  // Reads one Files block. A count of 0 or less reads no entry. Any larger count is read
  // as far as the file holds entries (the writer puts no limit on the count, so skipping
  // the entries of a long block would read them as the record's next fields).
  void ReadProperties(StoreReader& r);
};

}  // namespace vt

namespace vt {
// The head that opens every store file and every nested block (Files, receipts, sites):
// the layout version (Integer) and the record count (Long).
struct StoreHead {
  int16_t version = 0;
  int32_t count = 0;
};

// Reads the head of a nested block; nothing (and Failed()) when the bytes end before it.
inline std::optional<StoreHead> ReadBlockHead(StoreReader& r) {
  StoreHead h;
  h.version = r.Integer();
  h.count = r.Long();
  if (r.Failed()) return std::nullopt;
  return h;
}

// Records a load read whole but left out (the mailbox or folder they belong to is not in its
// store, a key or a name is missing), or would write back otherwise than the file holds them
// (a folder's parent that is nowhere). A save writes only what was loaded, so a store that
// lost records is kept aside before it is written again (InitDocument).
struct LoadLosses {
  int32_t records = 0;
  bool missingMailbox = false;  // some name a mailbox the mailbox store does not hold
  bool missingFolder = false;   // some name a folder the folder store does not hold
  void Mailbox() {
    ++records;
    missingMailbox = true;
  }
  void Folder() {
    ++records;
    missingFolder = true;
  }
  void Other() { ++records; }
};

// Bytes after a store's last record (or its trailer) mean its count was damaged: what they
// held would be lost to the next save.
template <class C>
void CheckStoreEnd(C& collection, const StoreReader& r) {
  if (!r.Failed() && !r.AtEnd()) collection.Losses.Other();
}

template <class C>
void StartRead(C& collection, int16_t readOK) {
  collection.ReadOK = readOK;
  if constexpr (requires { collection.Losses; }) collection.Losses = LoadLosses{};
}

// Reads the head of a collection's store file and starts its ReadOK at 1. A file that ends
// before the head, or whose version no program wrote or this reader does not take (below 1,
// below oldestVersion), sets ReadOK to 0 and nothing comes back: such a file is damaged, or
// another store's, and is kept aside before a save. A later version reads in this layout.
template <class C>
std::optional<StoreHead> ReadStoreHead(C& collection, StoreReader& r, int16_t oldestVersion = 1) {
  StartRead(collection, 1);
  StoreHead h;
  h.version = r.Integer();
  h.count = r.Long();
  if (r.Failed() || h.version < oldestVersion || h.version < 1) {
    collection.ReadOK = 0;
    return std::nullopt;
  }
  return h;
}

// Reads the records of a store: readOne() is called up to n times while the file still
// holds data and no read failed. A count of 0 or less reads nothing. A count larger than
// the store's table limit is still read when the file holds the records, so a store that
// grew past the limit is never lost; a count larger than the file can hold ends in a
// failed read, the records before it kept. Returns the number of records read whole.
// A record that reads no byte at all ends the reading as a failure too, so a huge count
// never makes more records than the file has bytes.
template <class F>
int32_t ReadRecords(StoreReader& r, int32_t n, F&& readOne) {
  int32_t done = 0;
  for (int32_t i = 0; i < n && !r.Failed(); ++i) {
    if (r.AtEnd()) {
      r.Fail();
      break;
    }
    std::size_t before = r.Position();
    readOne();
    if (r.Failed()) break;
    if (r.Position() == before) {
      r.Fail();
      break;
    }
    ++done;
  }
  return done;
}

// Room to reserve for the records a store's head announces: no more than the rest of the
// file could hold at 16 bytes a record (no keyed record is smaller), and at most a million,
// so a damaged count never reserves memory the file cannot fill. Only room: a store that
// holds more still reads whole.
inline std::size_t RecordsToReserve(const StoreReader& r, int32_t count) {
  constexpr std::size_t kMinRecordBytes = 16, kMostReserved = 1 << 20;
  if (count <= 0) return 0;
  std::size_t n = static_cast<std::size_t>(count);
  if (n > r.Remaining() / kMinRecordBytes) n = r.Remaining() / kMinRecordBytes;
  return n < kMostReserved ? n : kMostReserved;
}

// Writes a collection's store file at path: the collection's Encode fills the bytes (an
// Encode that returns false writes nothing), then they are renamed into place.
template <class C>
[[nodiscard]] bool WriteStore(C& collection, const std::string& path) {
  StoreWriter w(path);
  if constexpr (std::is_same_v<decltype(collection.Encode(w)), bool>) {
    if (!collection.Encode(w)) return false;
  } else {
    collection.Encode(w);
  }
  return w.Commit(path);
}

// Reads a collection's store file at path through its Decode; a file that cannot be
// opened sets the collection's ReadOK to 0 and gives Decode's empty result.
template <class C>
auto ReadStore(C& collection, const std::string& path) {
  StoreReader r;
  if (!r.Open(path)) {
    StartRead(collection, 0);
    return decltype(collection.Decode(r))();
  }
  return collection.Decode(r);
}
}  // namespace vt
