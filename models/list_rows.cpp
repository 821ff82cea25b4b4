#include "models/list_rows.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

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
void HelperStarts() {
  if (void (*hook)() = helperStartHook.load(std::memory_order_acquire)) hook();
}
}  // namespace

void SetHelperStartHook(void (*hook)()) { helperStartHook.store(hook, std::memory_order_release); }

std::size_t InParts(std::size_t count, bool besideWindow,
                    const std::function<void(std::size_t part, std::size_t from, std::size_t to)>& part,
                    std::size_t alone) {
  std::size_t threads = 1;
  cpu_set_t cores;
  CPU_ZERO(&cores);
  if (count >= alone && sched_getaffinity(0, sizeof cores, &cores) == 0) {
    const auto n = static_cast<std::size_t>(CPU_COUNT(&cores));
    threads = std::clamp<std::size_t>(besideWindow && n > 1 ? n - 1 : n, 1, 4);
  }
  // Eight parts a thread: a helper that starts late leaves the caller little to wait for.
  const std::size_t parts = threads == 1 ? 1 : std::min(threads * 8, kMostParts);
  if (threads == 1) {
    part(0, 0, count);
    return parts;
  }
  // The helpers share the count of parts taken and done. The caller waits for the parts a
  // helper took, never for a helper that has not started: one that starts after every part
  // was taken finds none left and ends without touching the caller's work.
  struct Shared {
    std::atomic<std::size_t> next{0}, done{0};
    std::size_t parts = 0, count = 0;
    const std::function<void(std::size_t, std::size_t, std::size_t)>* part = nullptr;
    cpu_set_t cores;  // every core the process may use
    void Work() {
      for (std::size_t p; (p = next.fetch_add(1, std::memory_order_relaxed)) < parts;) {
        (*part)(p, count * p / parts, count * (p + 1) / parts);
        if (done.fetch_add(1, std::memory_order_acq_rel) + 1 == parts) done.notify_all();
      }
    }
  };
  auto shared = std::make_shared<Shared>();
  shared->parts = parts;
  shared->count = count;
  shared->part = &part;
  shared->cores = cores;
  // The helpers start on the other cores the process may use: one placed on the caller's
  // core would take turns with the caller there while another core idles. Once running, a
  // helper may go to any of them: one that a busy core keeps waiting moves to the core the
  // caller leaves when it has no part left to take.
  const int here = sched_getcpu();
  if (here >= 0) CPU_CLR(here, &cores);
  for (std::size_t t = 1; t < threads; ++t) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) break;
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (CPU_COUNT(&cores) > 0) pthread_attr_setaffinity_np(&attr, sizeof cores, &cores);
    auto* held = new std::shared_ptr<Shared>(shared);
    pthread_t helper;
    const int made = pthread_create(
        &helper, &attr,
        [](void* arg) -> void* {
          std::unique_ptr<std::shared_ptr<Shared>> mine(static_cast<std::shared_ptr<Shared>*>(arg));
          Shared& work = **mine;
          HelperStarts();
          if (work.next.load(std::memory_order_relaxed) >= work.parts) return nullptr;  // started late
          (void)sched_setaffinity(0, sizeof work.cores, &work.cores);
          work.Work();
          return nullptr;
        },
        held);
    pthread_attr_destroy(&attr);
    if (made != 0) {
      delete held;
      break;  // no thread to be had: the parts are run by the others
    }
  }
  shared->Work();
  for (std::size_t done; (done = shared->done.load(std::memory_order_acquire)) < parts;) shared->done.wait(done);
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
// A long list is cut into parts (InParts), and each part's keys are made in a buffer of its
// own: strxfrm only reads the locale.
// The views are made in `keys` itself (a short buffer's text is held in the object).
void MakeKeys(const std::vector<std::string_view>& texts, Keys& keys, bool besideWindow) {
  std::vector<std::vector<std::size_t>> at(kMostParts);
  keys.buffers.assign(kMostParts, std::string());
  const std::size_t parts = InParts(texts.size(), besideWindow,
                                    [&](std::size_t part, std::size_t from, std::size_t to) {
                                      // Keys are a few bytes a character: one buffer, mostly without growing.
                                      std::size_t room = 0;
                                      for (std::size_t i = from; i < to; ++i) room += texts[i].size() * 8 + 16;
                                      std::string& buffer = keys.buffers[part];
                                      buffer.reserve(room);
                                      at[part].reserve(to - from + 1);
                                      for (std::size_t i = from; i < to; ++i) {
                                        at[part].push_back(buffer.size());
                                        AppendCollationKey(buffer, texts[i]);
                                      }
                                      at[part].push_back(buffer.size());
                                    });
  keys.of.reserve(texts.size());
  for (std::size_t part = 0; part < parts; ++part) {
    const std::string_view buffer = keys.buffers[part];
    for (std::size_t i = 0; i + 1 < at[part].size(); ++i)
      keys.of.push_back(buffer.substr(at[part][i], at[part][i + 1] - at[part][i]));
  }
}
}  // namespace

std::vector<uint32_t> CollationRanks(const std::vector<std::string_view>& texts, bool besideWindow) {
  // Every key made once.
  Keys keys;
  MakeKeys(texts, keys, besideWindow);
  auto key = [&](std::size_t i) { return keys.of[i]; };
  // The bytes every key begins with decide nothing: an entry holds the 16 bytes after them
  // as two numbers, so that most comparisons read no key.
  std::size_t common = texts.empty() ? 0 : key(0).size();
  for (std::size_t i = 1; i < texts.size() && common > 0; ++i) {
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
  std::vector<Entry> entries(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::string_view k = key(i);
    entries[i] = {head(k, common), head(k, common + 8), static_cast<uint32_t>(i)};
  }
  auto less = [&](const Entry& a, const Entry& b) {
    if (a.head0 != b.head0) return a.head0 < b.head0;
    if (a.head1 != b.head1) return a.head1 < b.head1;
    return key(a.index) < key(b.index);
  };
  std::sort(entries.begin(), entries.end(), less);
  std::vector<uint32_t> ranks(texts.size());
  uint32_t rank = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i == 0 || less(entries[i - 1], entries[i])) ++rank;
    ranks[entries[i].index] = rank;
  }
  return ranks;
}

// A book made ahead: the copies of its texts, the book, and who makes it. The thread made
// for it and the book's owner share it; whichever comes first makes the book: the thread
// when it starts in time, else the owner, when it needs the book (it never waits for a
// thread that has not started), and the thread, starting late, finds it taken and ends.
struct CollationBook::Ahead {
  std::string copies;
  std::vector<std::string_view> texts;  // into copies
  std::string locale;
  CollationBook made;
  enum : int { kWaiting, kTaken, kDone };
  std::atomic<int> state{kWaiting};
  // Makes the book when nobody took it yet (besideWindow: leaving the window's core alone);
  // true when this caller made it.
  bool MakeUnlessTaken(bool besideWindow) {
    int waiting = kWaiting;
    if (!state.compare_exchange_strong(waiting, kTaken, std::memory_order_acq_rel)) return false;
    made.besideWindow_ = besideWindow;
    (void)made.PlaceTexts(texts);
    texts = std::vector<std::string_view>();
    copies = std::string();  // the book holds copies of its own
    state.store(kDone, std::memory_order_release);
    state.notify_all();
    return true;
  }
  void WaitDone() {
    for (int now; (now = state.load(std::memory_order_acquire)) != kDone;) state.wait(now);
  }
  // Leaves a book nobody took undone; lets one under way finish.
  void Drop() {
    int waiting = kWaiting;
    if (!state.compare_exchange_strong(waiting, kDone, std::memory_order_acq_rel)) WaitDone();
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
  auto ahead = std::make_shared<Ahead>();
  std::size_t bytes = texts_.size();
  for (std::string_view t : texts) bytes += t.size();
  ahead->copies.reserve(bytes);
  // The texts held, then the new ones (views made once the buffer is whole).
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  spans.reserve(entries_.size() + texts.size());
  auto copy = [&](std::string_view t) {
    spans.emplace_back(ahead->copies.size(), t.size());
    ahead->copies.append(t);
  };
  for (uint32_t id = 0; id < entries_.size(); ++id) copy(Text(id));
  for (std::string_view t : texts) copy(t);
  ahead->texts.reserve(spans.size());
  for (auto [at, size] : spans) ahead->texts.push_back(std::string_view(ahead->copies).substr(at, size));
  const char* locale = std::setlocale(LC_COLLATE, nullptr);
  ahead->locale = locale ? locale : "";
  ahead->made.locale_ = ahead->locale;
  try {
    std::thread([ahead] {
      HelperStarts();
      (void)ahead->MakeUnlessTaken(true);
    }).detach();
  } catch (const std::system_error&) {
    return;  // no thread to be had: the texts are placed when asked for
  }
  ahead_ = std::move(ahead);
}

bool CollationBook::PlacedAhead() const {
  return ahead_ && ahead_->state.load(std::memory_order_acquire) == Ahead::kDone;
}

void CollationBook::TakeAhead() {
  if (!ahead_) return;
  const std::shared_ptr<Ahead> ahead = std::move(ahead_);
  // Not started yet: made here, on every core (the window's thread would wait otherwise).
  if (!ahead->MakeUnlessTaken(false)) ahead->WaitDone();
  CollationBook& made = ahead->made;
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
  constexpr uint32_t kNotFound = UINT32_MAX;
  std::vector<uint32_t> ids(texts.size(), kNotFound);
  // The texts held are found in parts (the index is only read): most of the time goes to
  // reaching each text and its slot in memory.
  if (!entries_.empty())
    InParts(texts.size(), besideWindow_, [&](std::size_t, std::size_t from, std::size_t to) {
      for (std::size_t i = from; i < to; ++i)
        if (auto id = index_.Find(texts[i], keyOf)) ids[i] = *id;
    });
  const auto from = static_cast<uint32_t>(entries_.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (ids[i] != kNotFound) continue;
    if (auto id = index_.Find(texts[i], keyOf)) {  // added a moment ago
      ids[i] = *id;
      continue;
    }
    ids[i] = static_cast<uint32_t>(entries_.size());
    entries_.push_back({static_cast<uint32_t>(texts_.size()), static_cast<uint32_t>(texts[i].size()), 0});
    texts_.append(texts[i]);
    index_.InsertNew(ids[i], keyOf);
  }
  if (entries_.size() > from) Arrange(from);
  std::vector<uint32_t> places(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) places[i] = entries_[ids[i]].place;
  return places;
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
    const std::vector<uint32_t> ranks = CollationRanks(all, besideWindow_);
    std::vector<uint32_t> order(all.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return ranks[a] < ranks[b]; });
    std::vector<bool> same(order.size());
    for (std::size_t i = 1; i < order.size(); ++i) same[i] = ranks[order[i]] == ranks[order[i - 1]];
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
