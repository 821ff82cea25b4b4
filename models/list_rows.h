// Row helpers shared by the list panes' models (message list, notebook list): the sorted
// insert of a list kept sorted on its sort text, the find filter of a running search,
// the sort mark of a column header, the places of texts in the alphabetical order.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/flat_index.h"
#include "platform/controls/controls.h"

namespace vt::list_rows {

// Adds a row at its sorted place when the list keeps itself sorted on its first column
// (else at the end); `at` receives the row's 1-based position. nullptr when the key is
// taken.
controls::ListItem* AddSortedRow(controls::ListView& list, const std::string& key, const std::string& text,
                                 int32_t* at = nullptr);
// True unless a search runs (searching 1 with a find text) and none of the fields holds
// the find text (case-insensitive).
bool FindMatches(int16_t searching, const std::string& find, std::initializer_list<std::string_view> fields);
// As FindMatches for one field whose AsciiFoldMarks (base/case_fold.h) are known.
bool FindMatches(int16_t searching, const std::string& find, std::string_view field, uint8_t foldMarks);
// A header's sort mark is compared as a number: "1", " 1" and "01" all count.
bool TagIsOne(const std::string& tag);
// True when the 1-based column exists and its header carries the sort mark.
bool HeaderMarked(const controls::ListView& list, std::size_t column);
// The places of the texts in the user's alphabetical order (base/collation.h): 1 for the
// first, equal texts the same place, each next text one more. Each text's key is made
// once; the sort compares keys as bytes.
// The keys of a long list are made on every core the process may use (up to four), or with
// besideWindow on every one but the core the window's thread keeps.
std::vector<uint32_t> CollationRanks(const std::vector<std::string_view>& texts, bool besideWindow = false);
// Runs part(number, from, to) over the indices [0, count), cut into parts (at most
// kMostParts, from `alone` indices on; else one), on the calling thread and on as many
// helper threads as the cores this process may use allow, less one (up to three; with
// besideWindow, one fewer: the core the window's thread keeps). Each thread takes the next
// part not yet taken until none is left, so the caller never waits on a helper that did not
// get a core but for the part it is in (a helper that starts after every part was taken is
// not waited for: it ends at once); returns once every part is done, with the number of
// parts. The parts must only read what they share and write what is theirs alone.
constexpr std::size_t kMostParts = 32;
// Called by every helper thread of InParts and of a book made ahead as it starts, before it
// looks for work (none by default): a test holds the helpers there, as a busy machine may.
void SetHelperStartHook(void (*hook)());
// Called by the thread of a book made ahead as it comes to each step of making it (0: its
// texts once each, 1: their keys, 2: their order), before it looks whether the step is
// done (none by default): a test holds the thread there, as a busy machine may.
void SetBookStepHook(void (*hook)(int step));
std::size_t InParts(std::size_t count, bool besideWindow,
                    const std::function<void(std::size_t part, std::size_t from, std::size_t to)>& part,
                    std::size_t alone = 16384);
// The places of texts in the user's alphabetical order, kept from sort to sort (and from
// refill to refill): a place is a number that orders as its text collates (texts of equal
// keys share one) and stays the same while the book holds the text, so a row's place is
// found again by looking its text up, without a collation key. Keys are made only for the
// texts the book lacks, and for the few held texts a search for their places meets. A new
// text takes a number between those of its neighbours; when none is free, every text is
// numbered again and Generation() changes: places given before then no longer hold (the
// first numbering of an empty book changes nothing: no place was given before it). The
// book starts afresh when the collation locale changes. It keeps each text (no key), in
// one buffer.
// A book can be made ahead, on a thread of its own, from copies of the texts it will be
// asked for (the client's start places the stores' subjects so); the next Places takes it
// in, making itself what that thread has not made yet (so a thread that a busy machine
// keeps from running holds it up no longer than the parts of the keys under way there); a
// step both made counts as the first to finish made it, and the thread makes nothing more
// once the book is taken in or dropped.
class CollationBook {
 public:
  CollationBook();
  ~CollationBook();  // drops a book being made ahead (waiting for no more than the parts of its keys under way)
  CollationBook(const CollationBook&) = delete;
  CollationBook& operator=(const CollationBook&) = delete;

  // The place of each text (at least 1), adding the texts the book lacks.
  std::vector<uint32_t> Places(const std::vector<std::string_view>& texts);
  // Starts making, on a thread of its own, the book of these texts and of those the book
  // holds (copied first: the views need not outlive the call). When the book held texts,
  // the places given before no longer hold once it is taken in. Nothing happens when no
  // thread can be had: the texts are then placed when asked for.
  void PlaceAhead(const std::vector<std::string_view>& texts);
  // True while a book made ahead waits to be taken in (made or not).
  bool PlacingAhead() const { return ahead_ != nullptr; }
  // True once that book is made (the next Places then takes it in without waiting).
  bool PlacedAhead() const;
  uint64_t Generation() const { return generation_; }
  // The texts held (a book made ahead counts once taken in).
  std::size_t size() const { return entries_.size(); }
  // Forgets every text, and a book being made ahead (places given before no longer hold).
  void Clear();

 private:
  struct Entry {
    uint32_t at, size, place;
  };
  struct Ahead;
  std::string_view Text(uint32_t id) const {
    return std::string_view(texts_).substr(entries_[id].at, entries_[id].size);
  }
  // Takes in the book made ahead, when there is one.
  void TakeAhead();
  // Places without the locale's check (the texts of a book made ahead are placed on its
  // own thread, under the locale of the thread that asked).
  std::vector<uint32_t> PlaceTexts(const std::vector<std::string_view>& texts);
  // Adds the texts whose ids are kNoId (those the book lacks, each once) and gives their ids.
  static constexpr uint32_t kNoId = UINT32_MAX;
  void AddTexts(const std::vector<std::string_view>& texts, std::vector<uint32_t>& ids);
  // Forgets every text; Generation() changes when the book held any.
  void Forget();
  // Finds the places of the texts just added (ids from `from` on).
  void Arrange(uint32_t from);
  void NumberAll(const std::vector<uint32_t>& order, const std::vector<bool>& sameAsPrevious);
  std::string texts_;
  std::vector<Entry> entries_;   // by id, in the order added
  std::vector<uint32_t> order_;  // the ids in the alphabetical order
  FlatIndex index_;              // text -> id
  std::string locale_;
  uint64_t generation_ = 1;
  // The keys of many texts are made on every core the process may use (up to four); a book
  // made ahead leaves one of them to the window's thread.
  bool besideWindow_ = false;
  std::shared_ptr<Ahead> ahead_;  // shared with the thread that makes it
};
// A row's sort text as it sorts: its first 16 bytes as two big-endian numbers (a shorter
// text padded with zero bytes), and the row's position before the sort (from 0).
struct SortHead {
  uint64_t head0, head1;
  uint32_t row;
  bool operator<(const SortHead& o) const {
    if (head0 != o.head0) return head0 < o.head0;
    if (head1 != o.head1) return head1 < o.head1;
    return row < o.row;
  }
  unsigned __int128 Bytes() const { return static_cast<unsigned __int128>(head0) << 64 | head1; }
  // Whether the first n bytes (1 to 16) are those of o.
  bool SameHead(const SortHead& o, std::size_t n) const { return ((Bytes() ^ o.Bytes()) >> (128 - 8 * n)) == 0; }
  // The four bytes from byte `at` (at most 12), as a number.
  uint32_t Place(std::size_t at) const { return static_cast<uint32_t>(Bytes() >> (128 - 8 * (at + 4))); }
};
// Sorts items on their field `key` (an unsigned number of up to 128 bits), eleven bits at a
// time from the lowest, equal keys keeping their order; `spare` has room for them all. Only
// the bits set in `differ` (those in which some keys differ) are read: each digit starts at
// the lowest such bit not yet sorted on.
template <class Item, class Key>
void RadixSort(std::vector<Item>& items, std::vector<Item>& spare, Key Item::*key, Key differ) {
  constexpr unsigned kBits = 11, kWidth = sizeof(Key) * 8;
  constexpr uint32_t kDigit = (1u << kBits) - 1;
  std::vector<uint32_t> count(kDigit + 1);
  for (unsigned shift = 0; shift < kWidth; shift += kBits) {
    const Key rest = differ >> shift;
    if (rest == 0) break;
    const auto low = static_cast<uint64_t>(rest);
    shift += low != 0 ? static_cast<unsigned>(__builtin_ctzll(low))
                      : 64 + static_cast<unsigned>(__builtin_ctzll(static_cast<uint64_t>(rest >> 32 >> 32)));
    std::fill(count.begin(), count.end(), 0u);
    for (const Item& it : items) ++count[static_cast<uint32_t>(it.*key >> shift) & kDigit];
    uint32_t sum = 0;
    for (uint32_t& c : count) sum += std::exchange(c, sum);
    for (const Item& it : items) spare[count[static_cast<uint32_t>(it.*key >> shift) & kDigit]++] = it;
    items.swap(spare);
  }
}
// Sorts heads made in the order of their rows (row 0, 1, ...) by their bytes, equal heads
// keeping that order: a radix sort of the bits in which some heads differ (a list's heads
// share most of their bytes), packed into one number a head when they fit.
void SortHeads(std::vector<SortHead>& heads);
// The text cut to its first n characters (UTF-8), as a view.
std::string_view FirstChars(std::string_view text, std::size_t n);

}  // namespace vt::list_rows
