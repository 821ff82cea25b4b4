#include "models/list_rows.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <numeric>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include "base/away_threads.h"
#include "base/case_fold.h"
#include "base/collation.h"
#include "base/text.h"

namespace vt::list_rows {

controls::ListItem* AddSortedRow(controls::ListView& list, const std::string& key, const std::string& text,
                                 int32_t* at) {
  int32_t position = -1;
  if (list.Sorted && list.SortKey == 1 && list.count() > 0) {
    int32_t lo = 1, hi = list.count() + 1;
    while (lo < hi) {
      int32_t mid = lo + (hi - lo) / 2;
      bool before = list.SortDescending ? list.Item(mid)->Text > text : list.Item(mid)->Text <= text;
      if (before)
        lo = mid + 1;
      else
        hi = mid;
    }
    if (lo <= list.count()) position = lo;
  }
  controls::ListItem* row = list.Add(key, text, position);
  if (at) *at = position == -1 ? list.count() : position;
  return row;
}

bool FindMatches(int16_t searching, const std::string& find, std::initializer_list<std::string_view> fields) {
  if (searching != 1 || find.empty()) return true;
  for (std::string_view f : fields)
    if (ContainsCaseFolded(f, find)) return true;
  return false;
}

bool FindMatches(int16_t searching, const std::string& find, std::string_view field, uint8_t foldMarks) {
  return searching != 1 || find.empty() || ContainsCaseFolded(field, find, foldMarks);
}

bool TagIsOne(const std::string& tag) {
  // The tags the program writes, without reading a number (a sort asks for every row).
  if (tag.size() == 1) return tag[0] == '1';
  const char* p = tag.c_str();
  char* end = nullptr;
  long v = std::strtol(p, &end, 10);
  if (end == p) return false;
  while (*end == ' ') ++end;
  return *end == 0 && v == 1;
}

bool HeaderMarked(const controls::ListView& list, std::size_t column) {
  return column >= 1 && column <= list.ColumnHeaders.size() && TagIsOne(list.ColumnHeaders[column - 1].Tag);
}

namespace {
std::atomic<void (*)()> helperStartHook{nullptr};
std::atomic<void (*)(int)> bookStepHook{nullptr};
void HelperStarts() {
  if (void (*hook)() = helperStartHook.load(std::memory_order_acquire)) hook();
}
void BookStep(int step) {
  if (void (*hook)(int) = bookStepHook.load(std::memory_order_acquire)) hook(step);
}

// The threads for work over `count` indices: one under `alone`, else every core the process
// may use (`cores` receives them), up to four, less one with besideWindow.
std::size_t ThreadsFor(std::size_t count, bool besideWindow, std::size_t alone, cpu_set_t& cores) {
  CPU_ZERO(&cores);
  if (count < alone || sched_getaffinity(0, sizeof cores, &cores) != 0) return 1;
  const auto n = static_cast<std::size_t>(CPU_COUNT(&cores));
  return std::clamp<std::size_t>(besideWindow && n > 1 ? n - 1 : n, 1, 4);
}
}  // namespace

void SetHelperStartHook(void (*hook)()) { helperStartHook.store(hook, std::memory_order_release); }
void SetBookStepHook(void (*hook)(int step)) { bookStepHook.store(hook, std::memory_order_release); }

namespace work {

// Work cut into parts, shared by the threads that take them: each takes the next part not yet
// taken until none is left, so a thread waits for no part but those under way. One that
// finds every part taken touches nothing.
struct Parts {
  std::atomic<std::size_t> next{0}, done{0};
  std::size_t parts = 0, count = 0;
  std::function<void(std::size_t, std::size_t, std::size_t)> part;
  void Work() {
    for (std::size_t p; (p = next.fetch_add(1, std::memory_order_relaxed)) < parts;) {
      part(p, count * p / parts, count * (p + 1) / parts);
      if (done.fetch_add(1, std::memory_order_acq_rel) + 1 == parts) done.notify_all();
    }
  }
  bool AllTaken() const { return next.load(std::memory_order_relaxed) >= parts; }
  void WaitDone() {
    for (std::size_t now; (now = done.load(std::memory_order_acquire)) < parts;) done.wait(now);
  }
};

// Takes parts of the job on this thread and on threads - 1 helpers (on `cores`, the cores
// the process may use) until none is left; returns once every part is done.
void RunParts(const std::shared_ptr<Parts>& job, std::size_t threads, cpu_set_t cores) {
  // The helpers start on the other cores the process may use: one placed on the caller's
  // core would take turns with the caller there while another core idles. Once running, a
  // helper may go to any of them: one that a busy core keeps waiting moves to the core the
  // caller leaves when it has no part left to take.
  struct Helper {
    std::shared_ptr<Parts> job;
    cpu_set_t cores;  // every core the process may use
  };
  cpu_set_t others = cores;
  const int here = sched_getcpu();
  if (here >= 0) CPU_CLR(here, &others);
  for (std::size_t t = 1; t < threads && !job->AllTaken(); ++t) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) break;
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (CPU_COUNT(&others) > 0) pthread_attr_setaffinity_np(&attr, sizeof others, &others);
    auto* held = new Helper{job, cores};
    pthread_t helper;
    const int made = pthread_create(
        &helper, &attr,
        [](void* arg) -> void* {
          std::unique_ptr<Helper> mine(static_cast<Helper*>(arg));
          HelperStarts();
          if (mine->job->AllTaken()) return nullptr;  // started late
          (void)sched_setaffinity(0, sizeof mine->cores, &mine->cores);
          mine->job->Work();
          return nullptr;
        },
        held);
    pthread_attr_destroy(&attr);
    if (made != 0) {
      delete held;
      break;  // no thread to be had: the parts are run by the others
    }
  }
  job->Work();
  job->WaitDone();
}

}  // namespace work

std::size_t InParts(std::size_t count, bool besideWindow,
                    const std::function<void(std::size_t part, std::size_t from, std::size_t to)>& part,
                    std::size_t alone) {
  cpu_set_t cores;
  const std::size_t threads = ThreadsFor(count, besideWindow, alone, cores);
  // Eight parts a thread: a helper that starts late leaves the caller little to wait for.
  const std::size_t parts = threads == 1 ? 1 : std::min(threads * 8, kMostParts);
  if (threads == 1) {
    part(0, 0, count);
    return parts;
  }
  // The caller waits for the parts a helper took, never for a helper that has not started:
  // one that starts after every part was taken finds none left and ends without touching
  // the caller's work.
  auto job = std::make_shared<work::Parts>();
  job->parts = parts;
  job->count = count;
  job->part = part;
  work::RunParts(job, threads, cores);
  return parts;
}

void SortHeads(std::vector<SortHead>& heads) {
  const std::size_t n = heads.size();
  if (n < 256) {
    std::sort(heads.begin(), heads.end());
    return;
  }
  using U128 = unsigned __int128;
  U128 differ = 0;
  const U128 first = heads[0].Bytes();
  for (const SortHead& h : heads) differ |= h.Bytes() ^ first;
  const auto bits = static_cast<unsigned>(__builtin_popcountll(static_cast<uint64_t>(differ)) +
                                          __builtin_popcountll(static_cast<uint64_t>(differ >> 64)));
  // The heads in the order of the sorted items (each names its head's row).
  auto gather = [&heads, n](const auto& items) {
    std::vector<SortHead> sorted(n);
    for (std::size_t j = 0; j < n; ++j) sorted[j] = heads[items[j].row];
    heads.swap(sorted);
  };
  if (bits > 64) {
    struct Wide {
      U128 key;
      uint32_t row;
    };
    std::vector<Wide> items(n), room(n);
    for (std::size_t i = 0; i < n; ++i) items[i] = {heads[i].Bytes(), heads[i].row};
    RadixSort(items, room, &Wide::key, differ);
    gather(items);
    return;
  }
  // The runs of bits in which heads differ, from the top, packed into one number.
  struct Run {
    unsigned shift, length;
  };
  std::vector<Run> runs;
  for (int bit = 127; bit >= 0;) {
    if (!((differ >> bit) & 1)) {
      --bit;
      continue;
    }
    int low = bit;
    while (low > 0 && ((differ >> (low - 1)) & 1)) --low;
    runs.push_back({static_cast<unsigned>(low), static_cast<unsigned>(bit - low + 1)});
    bit = low - 1;
  }
  struct Packed {
    uint64_t key;
    uint32_t row;
  };
  std::vector<Packed> items(n), room(n);
  for (std::size_t i = 0; i < n; ++i) {
    const U128 b = heads[i].Bytes();
    uint64_t key = 0;
    for (const Run& r : runs)
      key = (r.length == 64 ? 0 : key << r.length) |
            (static_cast<uint64_t>(b >> r.shift) & (~uint64_t{0} >> (64 - r.length)));
    items[i] = {key, heads[i].row};
  }
  RadixSort(items, room, &Packed::key, bits == 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1);
  gather(items);
}

namespace {
// The collation keys of texts, by index into the texts (views into buffers of their own).
struct Keys {
  std::vector<std::string> buffers;
  std::vector<std::string_view> of;
};
// The keys of texts [from, to) in one buffer, and where each begins (and the last ends).
void MakePartKeys(const std::vector<std::string_view>& texts, std::size_t from, std::size_t to, std::string& buffer,
                  std::vector<std::size_t>& at) {
  // Keys are a few bytes a character: one buffer, mostly without growing.
  std::size_t room = 0;
  for (std::size_t i = from; i < to; ++i) room += texts[i].size() * 8 + 16;
  buffer.reserve(room);
  at.reserve(to - from + 1);
  for (std::size_t i = from; i < to; ++i) {
    at.push_back(buffer.size());
    AppendCollationKey(buffer, texts[i]);
  }
  at.push_back(buffer.size());
}
// The views of the keys made in parts, in the order of their texts.
std::vector<std::string_view> KeyViews(const std::vector<std::string>& buffers,
                                       const std::vector<std::vector<std::size_t>>& at, std::size_t parts,
                                       std::size_t count) {
  std::vector<std::string_view> of;
  of.reserve(count);
  for (std::size_t part = 0; part < parts; ++part) {
    const std::string_view buffer = buffers[part];
    for (std::size_t i = 0; i + 1 < at[part].size(); ++i)
      of.push_back(buffer.substr(at[part][i], at[part][i + 1] - at[part][i]));
  }
  return of;
}
// A long list is cut into parts (InParts), and each part's keys are made in a buffer of its
// own: strxfrm only reads the locale.
// The views are made in `keys` itself (a short buffer's text is held in the object).
void MakeKeys(const std::vector<std::string_view>& texts, Keys& keys, bool besideWindow) {
  std::vector<std::vector<std::size_t>> at(kMostParts);
  keys.buffers.assign(kMostParts, std::string());
  const std::size_t parts = InParts(texts.size(), besideWindow,
                                    [&](std::size_t part, std::size_t from, std::size_t to) {
                                      MakePartKeys(texts, from, to, keys.buffers[part], at[part]);
                                    });
  keys.of = KeyViews(keys.buffers, at, parts, texts.size());
}

// The ranks of texts by their keys (as CollationRanks gives them).
std::vector<uint32_t> RanksOfKeys(const std::vector<std::string_view>& keys) {
  auto key = [&](std::size_t i) { return keys[i]; };
  const std::size_t count = keys.size();
  // The bytes every key begins with decide nothing: an entry holds the 16 bytes after them
  // as two numbers, so that most comparisons read no key.
  std::size_t common = count == 0 ? 0 : key(0).size();
  for (std::size_t i = 1; i < count && common > 0; ++i) {
    const std::string_view a = key(0), b = key(i);
    std::size_t n = 0;
    while (n < common && n < b.size() && a[n] == b[n]) ++n;
    common = n;
  }
  struct Entry {
    uint64_t head0, head1;
    uint32_t index;
  };
  auto head = [&](std::string_view k, std::size_t from) {
    uint64_t v = 0;
    for (std::size_t b = from; b < from + 8; ++b) v = v << 8 | (b < k.size() ? static_cast<unsigned char>(k[b]) : 0u);
    return v;
  };
  std::vector<Entry> entries(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view k = key(i);
    entries[i] = {head(k, common), head(k, common + 8), static_cast<uint32_t>(i)};
  }
  auto less = [&](const Entry& a, const Entry& b) {
    if (a.head0 != b.head0) return a.head0 < b.head0;
    if (a.head1 != b.head1) return a.head1 < b.head1;
    return key(a.index) < key(b.index);
  };
  std::sort(entries.begin(), entries.end(), less);
  std::vector<uint32_t> ranks(count);
  uint32_t rank = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i == 0 || less(entries[i - 1], entries[i])) ++rank;
    ranks[entries[i].index] = rank;
  }
  return ranks;
}

// The indices of the ranks in their order, and whether each ranks as the one before it.
void OrderOfRanks(const std::vector<uint32_t>& ranks, std::vector<uint32_t>& order, std::vector<bool>& same) {
  order.resize(ranks.size());
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return ranks[a] < ranks[b]; });
  same.assign(order.size(), false);
  for (std::size_t i = 1; i < order.size(); ++i) same[i] = ranks[order[i]] == ranks[order[i - 1]];
}
}  // namespace

std::vector<uint32_t> CollationRanks(const std::vector<std::string_view>& texts, bool besideWindow) {
  // Every key made once.
  Keys keys;
  MakeKeys(texts, keys, besideWindow);
  return RanksOfKeys(keys.of);
}

namespace work {
// The keys of a book's texts, in parts that any of its makers takes (from 1,024 texts on,
// the most parts there are: one under way that a maker stops in is short). Once `stop` is
// set, the parts left are passed over.
struct BookKeys {
  std::shared_ptr<const void> holder;  // of the texts
  const std::vector<std::string_view>& texts;
  std::vector<std::string> buffers;
  std::vector<std::vector<std::size_t>> at;
  Parts parts;
  BookKeys(std::shared_ptr<const void> of, const std::vector<std::string_view>& views, const std::atomic<bool>& stop)
      : holder(std::move(of)), texts(views), buffers(kMostParts), at(kMostParts) {
    parts.parts = texts.size() >= 1024 ? kMostParts : 1;
    parts.count = texts.size();
    // Run only by the threads of a maker, which holds `stop` until every part is done.
    parts.part = [this, &stop](std::size_t part, std::size_t from, std::size_t to) {
      if (!stop.load(std::memory_order_acquire)) MakePartKeys(texts, from, to, buffers[part], at[part]);
    };
  }
};
}  // namespace work

// A book made ahead: the copies of its texts and the products of the steps that make the
// book of them: the texts once each (a book without places), their keys, their order. The
// thread made for it and the book's owner, when it needs the book, both make it: each does
// every step whose product it finds missing (the keys: the parts not yet taken), and sets
// a product when it is the first to finish it (another's taken as it is, its own dropped).
// So the owner waits for no thread, neither one that has not started nor one that a busy
// machine keeps from running, but for the parts of the keys under way. The products are
// the same whoever makes them. What no step left needs is let go as soon as it is made.
struct CollationBook::Ahead {
  struct Source {
    std::string copies;
    std::vector<std::string_view> texts;  // into copies
  };
  struct Listed {
    CollationBook book;                 // its texts once each, without places
    std::vector<std::string_view> all;  // by id, into the book
  };
  struct Ordered {
    std::vector<uint32_t> order;
    std::vector<bool> same;
  };
  std::string locale;
  std::mutex lock;  // held only to read or set what follows
  std::shared_ptr<const Source> source;
  std::shared_ptr<Listed> listed;
  std::shared_ptr<work::BookKeys> keys;
  std::shared_ptr<const Ordered> ordered;
  std::atomic<bool> made{false};     // once `ordered` is set
  std::atomic<bool> dropped{false};  // taken in or dropped: the makers leave the rest
  // Whether a maker has nothing left to do (under the lock).
  bool Over() const { return dropped.load(std::memory_order_relaxed) || made.load(std::memory_order_relaxed); }
  // Sets the product unless another maker did; the product set (none once made or dropped).
  template <class T>
  std::shared_ptr<T> SetFirst(std::shared_ptr<T>& product, std::shared_ptr<T> mine) {
    const std::lock_guard<std::mutex> held(lock);
    if (Over()) return nullptr;
    if (!product) product = std::move(mine);
    return product;
  }
  // Lets the makers leave what is left, and lets go of what they do not hold. The parts of
  // the keys under way are waited for (they read the collation locale, which the owner may
  // change next); those not taken are passed over.
  void Drop() {
    std::shared_ptr<work::BookKeys> making;
    {
      const std::lock_guard<std::mutex> held(lock);
      dropped.store(true, std::memory_order_release);
      source.reset();
      listed.reset();
      making = std::move(keys);
      ordered.reset();
    }
    if (making) {
      making->parts.Work();
      making->parts.WaitDone();
    }
  }
  // Does every step not done yet. The thread made for it (own) leaves the window's core
  // alone, and calls the step hook as it comes to each.
  void Make(bool own) {
    auto next = [&](int step) {
      if (own) BookStep(step);
      return !dropped.load(std::memory_order_acquire) && !made.load(std::memory_order_acquire);
    };
    if (!next(0)) return;
    std::shared_ptr<Listed> list;
    std::shared_ptr<const Source> from;
    {
      const std::lock_guard<std::mutex> held(lock);
      if (Over()) return;
      list = listed;
      if (!list) from = source;  // let go only once listed
    }
    if (!list) {
      auto mine = std::make_shared<Listed>();
      mine->book.locale_ = locale;
      std::vector<uint32_t> ids(from->texts.size(), kNoId);
      mine->book.AddTexts(from->texts, ids);
      mine->all.reserve(mine->book.entries_.size());
      for (uint32_t id = 0; id < mine->book.entries_.size(); ++id) mine->all.push_back(mine->book.Text(id));
      list = SetFirst(listed, std::move(mine));
      if (!list) return;
      const std::lock_guard<std::mutex> held(lock);
      source.reset();
    }
    if (!next(1)) return;
    std::shared_ptr<work::BookKeys> keyed;
    {
      const std::lock_guard<std::mutex> held(lock);
      if (Over()) return;
      keyed = keys;
    }
    if (!keyed) keyed = SetFirst(keys, std::make_shared<work::BookKeys>(list, list->all, dropped));
    if (!keyed) return;
    cpu_set_t cores;
    const std::size_t threads = ThreadsFor(keyed->texts.size(), own, 16384, cores);  // as InParts
    work::RunParts(std::shared_ptr<work::Parts>(keyed, &keyed->parts), threads, cores);
    if (!next(2)) return;
    auto mine = std::make_shared<Ordered>();
    OrderOfRanks(RanksOfKeys(KeyViews(keyed->buffers, keyed->at, keyed->parts.parts, keyed->texts.size())), mine->order,
                 mine->same);
    const std::lock_guard<std::mutex> held(lock);
    if (Over()) return;
    ordered = std::move(mine);
    keys.reset();
    made.store(true, std::memory_order_release);
  }
};

CollationBook::CollationBook() = default;

CollationBook::~CollationBook() {
  if (ahead_) ahead_->Drop();
}

void CollationBook::Forget() {
  const bool held = !entries_.empty();
  texts_ = std::string();
  entries_ = std::vector<Entry>();
  order_ = std::vector<uint32_t>();
  index_.Release();
  if (held) ++generation_;
}

void CollationBook::Clear() {
  if (ahead_) {
    ahead_->Drop();
    ahead_.reset();
  }
  Forget();
}

void CollationBook::PlaceAhead(const std::vector<std::string_view>& texts) {
  TakeAhead();  // one book ahead at a time
  auto source = std::make_shared<Ahead::Source>();
  std::size_t bytes = texts_.size();
  for (std::string_view t : texts) bytes += t.size();
  source->copies.reserve(bytes);
  // The texts held, then the new ones (views made once the buffer is whole).
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  spans.reserve(entries_.size() + texts.size());
  auto copy = [&](std::string_view t) {
    spans.emplace_back(source->copies.size(), t.size());
    source->copies.append(t);
  };
  for (uint32_t id = 0; id < entries_.size(); ++id) copy(Text(id));
  for (std::string_view t : texts) copy(t);
  source->texts.reserve(spans.size());
  for (auto [at, size] : spans) source->texts.push_back(std::string_view(source->copies).substr(at, size));
  auto ahead = std::make_shared<Ahead>();
  ahead->source = std::move(source);
  const char* locale = std::setlocale(LC_COLLATE, nullptr);
  ahead->locale = locale ? locale : "";
  try {
    vt::StartAwayThread("vt-collation", [ahead] {
      HelperStarts();
      ahead->Make(true);
    });
  } catch (const std::system_error&) {
    return;  // no thread to be had: the texts are placed when asked for
  }
  ahead_ = std::move(ahead);
}

bool CollationBook::PlacedAhead() const { return ahead_ && ahead_->made.load(std::memory_order_acquire); }

void CollationBook::TakeAhead() {
  if (!ahead_) return;
  const std::shared_ptr<Ahead> ahead = std::move(ahead_);
  // What is not made yet is made here, on every core.
  ahead->Make(false);
  std::shared_ptr<Ahead::Listed> listed;
  std::shared_ptr<const Ahead::Ordered> ordered;
  {
    const std::lock_guard<std::mutex> held(ahead->lock);
    listed = ahead->listed;
    ordered = ahead->ordered;
  }
  ahead->Drop();
  // No maker reads the book of the texts any more: the keys, the last step that read it, are made.
  CollationBook& made = listed->book;
  made.NumberAll(ordered->order, ordered->same);
  const bool held = !entries_.empty();
  texts_ = std::move(made.texts_);
  entries_ = std::move(made.entries_);
  order_ = std::move(made.order_);
  index_ = std::move(made.index_);
  locale_ = std::move(made.locale_);
  // The places given before are numbers of the book replaced.
  if (held) ++generation_;
}

std::vector<uint32_t> CollationBook::Places(const std::vector<std::string_view>& texts) {
  TakeAhead();
  const char* locale = std::setlocale(LC_COLLATE, nullptr);
  if (locale_ != (locale ? locale : "")) {
    Forget();
    locale_ = locale ? locale : "";
  }
  return PlaceTexts(texts);
}

std::vector<uint32_t> CollationBook::PlaceTexts(const std::vector<std::string_view>& texts) {
  auto keyOf = [this](FlatIndex::Position id) { return Text(id); };
  std::vector<uint32_t> ids(texts.size(), kNoId);
  // The texts held are found in parts (the index is only read): most of the time goes to
  // reaching each text and its slot in memory.
  if (!entries_.empty())
    InParts(texts.size(), besideWindow_, [&](std::size_t, std::size_t from, std::size_t to) {
      for (std::size_t i = from; i < to; ++i)
        if (auto id = index_.Find(texts[i], keyOf)) ids[i] = *id;
    });
  const auto from = static_cast<uint32_t>(entries_.size());
  AddTexts(texts, ids);
  if (entries_.size() > from) Arrange(from);
  std::vector<uint32_t> places(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) places[i] = entries_[ids[i]].place;
  return places;
}

void CollationBook::AddTexts(const std::vector<std::string_view>& texts, std::vector<uint32_t>& ids) {
  auto keyOf = [this](FlatIndex::Position id) { return Text(id); };
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (ids[i] != kNoId) continue;
    if (auto id = index_.Find(texts[i], keyOf)) {  // added a moment ago
      ids[i] = *id;
      continue;
    }
    ids[i] = static_cast<uint32_t>(entries_.size());
    entries_.push_back({static_cast<uint32_t>(texts_.size()), static_cast<uint32_t>(texts[i].size()), 0});
    texts_.append(texts[i]);
    index_.InsertNew(ids[i], keyOf);
  }
}

void CollationBook::NumberAll(const std::vector<uint32_t>& order, const std::vector<bool>& sameAsPrevious) {
  std::size_t groups = 0;
  for (bool same : sameAsPrevious) groups += same ? 0 : 1;
  // The places step by a power of two: the bits below it are the same in every place until
  // texts come between them, and a sort on the places skips them.
  uint64_t step = uint64_t{1} << 31;
  while (step * (groups + 1) > (uint64_t{1} << 32)) step >>= 1;
  uint64_t place = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (!sameAsPrevious[i]) place += step;
    entries_[order[i]].place = static_cast<uint32_t>(place);
  }
  // Places given before (of the texts held) no longer hold; the first numbering gave none.
  if (!order_.empty()) ++generation_;
  order_ = order;
}

void CollationBook::Arrange(uint32_t from) {
  const std::size_t held = order_.size(), fresh = entries_.size() - from;
  // The searches meet about fresh * (log2(held) - log2(fresh) + 2) held texts: when that is
  // more than the book holds, every text is ranked again.
  auto log2 = [](std::size_t n) {
    std::size_t bits = 0;
    while ((std::size_t{1} << bits) < n) ++bits;
    return bits;
  };
  const std::size_t depth = log2(held + 1), spread = log2(fresh);
  if (held == 0 || fresh * (depth > spread ? depth - spread + 2 : 2) > held) {
    std::vector<std::string_view> all(entries_.size());
    for (std::size_t id = 0; id < all.size(); ++id) all[id] = Text(static_cast<uint32_t>(id));
    std::vector<uint32_t> order;
    std::vector<bool> same;
    OrderOfRanks(CollationRanks(all, besideWindow_), order, same);
    NumberAll(order, same);
    return;
  }
  // The new texts' keys, in the alphabetical order.
  std::vector<std::string_view> freshTexts(fresh);
  for (std::size_t j = 0; j < fresh; ++j) freshTexts[j] = Text(static_cast<uint32_t>(from + j));
  Keys keys;
  MakeKeys(freshTexts, keys, besideWindow_);
  auto freshKey = [&](std::size_t j) { return keys.of[j]; };
  std::vector<std::size_t> sorted(fresh);
  std::iota(sorted.begin(), sorted.end(), std::size_t{0});
  std::sort(sorted.begin(), sorted.end(), [&](std::size_t a, std::size_t b) { return freshKey(a) < freshKey(b); });
  // Where each goes among the held texts (the first held text not before it), found by
  // binary search; the held texts' keys are made as the searches meet them.
  std::unordered_map<uint32_t, std::string> heldKeys;
  auto heldKey = [&](std::size_t at) -> std::string_view {
    auto [it, added] = heldKeys.try_emplace(order_[at]);
    if (added) AppendCollationKey(it->second, Text(order_[at]));
    return it->second;
  };
  std::vector<std::size_t> at(fresh);
  std::vector<bool> equalHeld(fresh), equalPrevious(fresh);
  std::size_t lo = 0;
  for (std::size_t k = 0; k < fresh; ++k) {
    const std::string_view key = freshKey(sorted[k]);
    std::size_t a = lo, b = held;
    while (a < b) {
      const std::size_t mid = a + (b - a) / 2;
      if (heldKey(mid) < key)
        a = mid + 1;
      else
        b = mid;
    }
    at[k] = lo = a;
    equalHeld[k] = a < held && heldKey(a) == key;
    equalPrevious[k] = k > 0 && freshKey(sorted[k - 1]) == key;
  }
  // The merged order; a text of the same key as the one before it shares its place.
  std::vector<uint32_t> merged;
  std::vector<bool> same;
  merged.reserve(held + fresh);
  same.reserve(held + fresh);
  std::size_t k = 0;
  for (std::size_t p = 0; p <= held; ++p) {
    for (; k < fresh && at[k] == p; ++k) {
      merged.push_back(static_cast<uint32_t>(from + sorted[k]));
      same.push_back(equalPrevious[k]);
    }
    if (p == held) break;
    const bool afterEqualNew = k > 0 && at[k - 1] == p && equalHeld[k - 1];
    const bool afterEqualHeld = p > 0 && !(k > 0 && at[k - 1] == p) &&
                                entries_[order_[p - 1]].place == entries_[order_[p]].place;
    merged.push_back(order_[p]);
    same.push_back(afterEqualNew || afterEqualHeld);
  }
  // Numbers between the neighbours' for each run of new texts, while there is room.
  bool room = true;
  for (std::size_t first = 0; first < fresh && room;) {
    std::size_t last = first;
    while (last < fresh && at[last] == at[first]) ++last;
    const std::size_t p = at[first];
    const uint64_t low = p > 0 ? entries_[order_[p - 1]].place : 0;
    const uint64_t high = p < held ? entries_[order_[p]].place : uint64_t{1} << 32;
    std::size_t distinct = 0;
    for (std::size_t i = first; i < last; ++i) distinct += !equalHeld[i] && !equalPrevious[i] ? 1 : 0;
    if (high - low <= distinct) {
      room = false;
      break;
    }
    std::size_t n = 0;
    for (std::size_t i = first; i < last; ++i) {
      Entry& e = entries_[from + sorted[i]];
      if (equalHeld[i])
        e.place = static_cast<uint32_t>(high);
      else if (equalPrevious[i])
        e.place = entries_[from + sorted[i - 1]].place;
      else
        e.place = static_cast<uint32_t>(low + (high - low) * ++n / (distinct + 1));
    }
    first = last;
  }
  if (room)
    order_ = std::move(merged);
  else
    NumberAll(merged, same);
}

std::string_view FirstChars(std::string_view text, std::size_t n) {
  if (text.size() <= n) return text;  // no more characters than bytes
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (chars == n) return text.substr(0, i);
      ++chars;
    }
  }
  return text;
}

}  // namespace vt::list_rows
