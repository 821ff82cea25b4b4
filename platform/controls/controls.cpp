/*
 * Holds the rows, nodes, images and panels that views show, and reports changes to listeners. A
 * list row starts as a full ListItem or as a bare record, which Made turns into an item when a
 * caller needs one. Key look-ups go through Index(), which builds the key index late after a fill;
 * whatever moves rows must keep that index in step with items_. Sorting and arranging meet in
 * Reorder, while removals under a hold are only noted in held_ and carried out together when the
 * last hold ends. The tree links its nodes, key map and child lists by index, so a removal
 * renumbers all three.
 */
#include "platform/controls/controls.h"

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string_view>
#include <vector>

namespace vt::controls {

namespace {
// Stands in wherever a text is absent and a reference must be returned; a local string would leave
// the caller with a dangling reference.
const std::string kEmpty;
}

// ---------------------------------------------------------------- list view
const std::string& RareText::str() const { return text_ ? *text_ : kEmpty; }

std::ostream& operator<<(std::ostream& out, const RareText& text) { return out << text.str(); }

// The new string is made before Reset deletes the old one, so text may be a view into this tag's
// own string. Empty text takes the shared empty name and allocates nothing.
RowTag& RowTag::operator=(std::string_view text) {
  Reset(text.empty() ? Shared({}) : reinterpret_cast<std::uintptr_t>(new std::string(text)) | kOwned);
  return *this;
}

// A shared name is copied as the bare pointer, since it is never deleted; an owned text is
// duplicated, because two tags with the same owned pointer would both delete it.
std::uintptr_t RowTag::Copy() const {
  if (!(bits_ & kOwned)) return bits_;
  return reinterpret_cast<std::uintptr_t>(new std::string(str())) | kOwned;
}

// Takes over bits, so the caller must hand in a shared pointer or an owned one that no other tag
// keeps. The destructor passes 0, after which the tag has no text to read.
void RowTag::Reset(std::uintptr_t bits) noexcept {
  if (bits_ & kOwned) delete reinterpret_cast<std::string*>(bits_ & ~kOwned);
  bits_ = bits;
}

std::ostream& operator<<(std::ostream& out, const RowTag& tag) { return out << tag.str(); }

// Column 2 is SubItems[0], so column 4 reads SubItems[2]. A column past the end gives the empty
// text. The texts are made on the first read of a column above 1; reading column 1 does not make
// them.
const std::string& ListItem::ColumnText(int32_t column) const {
  if (column <= 1) return Text;
  if (MakeSubItems && SubItems.empty()) MakeSubItems(*this, SubItems.Make());
  auto i = static_cast<std::size_t>(column - 2);
  return i < SubItems.size() ? SubItems[i] : kEmpty;
}

void ListItem::SetSubItem(int32_t index, const std::string& text) {
  if (index < 1) return;
  // The row's own texts must be made before the write: once SubItems holds one text it is no
  // longer empty, and the maker would not run for the others.
  if (MakeSubItems && SubItems.empty()) MakeSubItems(*this, SubItems.Make());
  auto i = static_cast<std::size_t>(index - 1);
  if (SubItems.size() <= i) SubItems.resize(i + 1);
  SubItems[i] = text;
}

// A listener must not add another listener from inside its call: growing listeners_ would
// invalidate this loop.
void ListView::Notify(const Change& c, bool about) {
  for (auto& l : listeners_) l(c, about);
}

// A position outside 1 to count() appends. With 5 rows, position 2 gives at = 1, and the row that
// was second becomes third. The pointer returned survives later moves of the row, because the item
// lives on the heap and only its owner moves.
ListItem* ListView::Add(const std::string& key, const std::string& text, int32_t position) {
  // Checked before the first notice, so a refused row tells the views nothing. The key of a row
  // removed under an open hold has left the index and can be used again.
  if (!key.empty() && Index().Contains(key, KeyOf())) return nullptr;
  std::size_t at = items_.size();
  if (position >= 1 && position <= count()) at = static_cast<std::size_t>(position - 1);
  Change c{Change::Inserted, static_cast<int32_t>(at) + 1, static_cast<int32_t>(at) + 1};
  Notify(c, true);
  auto item = std::make_unique<ListItem>();
  item->Key = key;
  item->Text = text;
  ListItem* raw = item.get();
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at), Row{std::move(item), nullptr});
  // The rows after the new one moved one place down.
  if (at + 1 != items_.size()) Index().Shift(static_cast<FlatIndex::Position>(at), 1);
  // Comes after the insert and the shift, because the index is given KeyOf, which reads a key from
  // the row now standing at that position.
  if (!key.empty()) Index().InsertNew(static_cast<FlatIndex::Position>(at), KeyOf());
  Notify(c, false);
  return raw;
}

// Unlike Add, this refuses an empty key, and it needs a maker set beforehand, since the key is
// read from the record. The row shares ownership of the record until Made hands that share to the
// item's Data.
bool ListView::AddUnmade(std::shared_ptr<const void> record, int32_t position) {
  if (!record || !maker_) return false;
  const std::string_view key = maker_->key(record.get());
  if (key.empty() || Index().Contains(key, KeyOf())) return false;
  std::size_t at = items_.size();
  if (position >= 1 && position <= count()) at = static_cast<std::size_t>(position - 1);
  Change c{Change::Inserted, static_cast<int32_t>(at) + 1, static_cast<int32_t>(at) + 1};
  Notify(c, true);
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at), Row{nullptr, std::move(record)});
  if (at + 1 != items_.size()) Index().Shift(static_cast<FlatIndex::Position>(at), 1);
  Index().InsertNew(static_cast<FlatIndex::Position>(at), KeyOf());
  Notify(c, false);
  return true;
}

// Without a maker or an owner the list ends up empty, and null records are passed over. Removals
// noted under a hold are forgotten along with the old rows; the hold itself stays open.
void ListView::FillUnmade(std::shared_ptr<const void> owner, const std::vector<const void*>& records,
                          std::size_t room) {
  Change c{Change::Reset, 0, 0};
  Notify(c, true);
  items_.clear();
  held_.clear();
  index_.Clear();
  fillOwner_.reset();
  if (maker_ && owner) {
    items_.reserve(std::max(records.size(), room));
    // Pointers that own nothing: no reference is counted in the records' own blocks.
    for (const void* record : records)
      if (record) items_.push_back(Row{nullptr, std::shared_ptr<const void>(std::shared_ptr<const void>(), record)});
    // An owner is kept only when some row points into it, so a fill that brings no rows does not
    // hold the records alive.
    if (!items_.empty()) fillOwner_ = std::move(owner);
  }
  // The key index is made when a key is first looked up (a refill of many rows is not held
  // up by it).
  indexStale_ = !items_.empty();
  Notify(c, false);
}

// Const readers come here too, hence the mutable index. The first call after a fill costs one pass
// over all keys; later calls return at once.
FlatIndex& ListView::Index() const {
  if (indexStale_) {
    indexStale_ = false;
    index_.Clear();
    index_.Reserve(items_.size(), KeyOf());
    for (std::size_t at = 0; at < items_.size(); ++at)
      if (!KeyAt(at).empty()) (void)index_.Insert(static_cast<FlatIndex::Position>(at), KeyOf());
  }
  return index_;
}

const void* ListView::RecordAt(int32_t position) const {
  if (position < 1 || position > count()) return nullptr;
  const Row& r = items_[static_cast<std::size_t>(position - 1)];
  return r.item ? r.item->Data.get() : r.record.get();
}

// Turns an unmade row into its item in place, once; later calls return the same pointer. While
// make runs, the row has neither record nor item, so make must work from its arguments and not
// read this row through the list.
ListItem* ListView::Made(std::size_t at) const {
  Row& r = items_[at];
  if (!r.item) {
    auto item = std::make_unique<ListItem>();
    // Copied first, because the record pointer is given away or reset below.
    item->Key = std::string(maker_->key(r.record.get()));
    // A row of a fill shares what keeps its record alive.
    item->Data = r.record.use_count() == 0 ? std::shared_ptr<const void>(fillOwner_, r.record.get())
                                           : std::move(r.record);
    // From here the item's Data alone leads to the record. For a row of a fill it shares the whole
    // fill's owner, which therefore lives on while such an item does, even after fillOwner_ is
    // reset.
    r.record.reset();
    maker_->make(item->Data.get(), *item);
    r.item = std::move(item);
  }
  return r.item.get();
}

ListItem* ListView::Item(int32_t position) {
  if (position < 1 || position > count()) return nullptr;
  return Made(static_cast<std::size_t>(position - 1));
}

const ListItem* ListView::Item(int32_t position) const {
  if (position < 1 || position > count()) return nullptr;
  return Made(static_cast<std::size_t>(position - 1));
}

bool ListView::IsMade(int32_t position) const {
  return position >= 1 && position <= count() && items_[static_cast<std::size_t>(position - 1)].item != nullptr;
}

bool ListView::IsSelected(int32_t position) const {
  return IsMade(position) && items_[static_cast<std::size_t>(position - 1)].item->Selected;
}

// An unmade row stays unmade when the maker can give a column's text; without that function the
// row is made here and read like the others.
std::string ListView::Text(int32_t position, int32_t column) const {
  if (position < 1 || position > count()) return "";
  const Row& r = items_[static_cast<std::size_t>(position - 1)];
  if (!r.item && maker_->text) return maker_->text(r.record.get(), column);
  return Made(static_cast<std::size_t>(position - 1))->ColumnText(column);
}

// Makes the row it finds; IndexOf answers from the index without making it.
ListItem* ListView::FindKey(const std::string& key) {
  auto at = Index().Find(key, KeyOf());
  return at ? Made(*at) : nullptr;
}

int32_t ListView::IndexOf(const std::string& key) const {
  auto at = Index().Find(key, KeyOf());
  return at ? static_cast<int32_t>(*at) + 1 : -1;
}

bool ListView::Remove(int32_t position) {
  if (position < 1 || position > count()) return false;
  // Under a hold nothing moves and no notice goes out. The row is made even if it was unmade,
  // because held_ knows rows by their item's address, which stays the same when positions change.
  if (holds_ > 0) {
    const ListItem* row = Made(static_cast<std::size_t>(position - 1));
    // A row with a key is in the index until it is held; one without is looked for.
    const bool held = row->Key.empty() ? std::find(held_.begin(), held_.end(), row) != held_.end()
                                       : !Index().Erase(row->Key, KeyOf());
    // The row was already removed under this hold, so a second removal fails as it would for a row
    // that is gone.
    if (held) return false;
    held_.push_back(row);
    return true;
  }
  Change c{Change::Removed, position, position};
  Notify(c, true);
  auto at = static_cast<std::size_t>(position - 1);
  // The key leaves the index while its row is still in place: KeyOf must be able to read it there,
  // and the view points at text that can go with the row.
  if (const std::string_view key = KeyAt(at); !key.empty()) Index().Erase(key, KeyOf());
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(at));
  // The rows after the removed one moved one place up.
  if (at < items_.size()) Index().Shift(static_cast<FlatIndex::Position>(at + 1), -1);
  Notify(c, false);
  return true;
}

// Also builds a stale index now, so after FillUnmade this call pays for the pass over the keys.
void ListView::Reserve(std::size_t n) {
  items_.reserve(n);
  Index().Reserve(n, KeyOf());
}

bool ListView::RemoveKey(const std::string& key) {
  int32_t i = IndexOf(key);
  return i > 0 && Remove(i);
}

void ListView::Clear() {
  Change c{Change::Reset, 0, 0};
  Notify(c, true);
  items_.clear();
  fillOwner_.reset();
  held_.clear();
  index_.Clear();
  indexStale_ = false;
  Notify(c, false);
}

void ListView::ReleaseRemovals() {
  // Only the last of nested holds does the work. A call without an open hold is ignored, and a
  // hold under which no row was removed sends no notice.
  if (holds_ == 0 || --holds_ > 0 || held_.empty()) return;
  Change c{Change::Reset, 0, 0};
  Notify(c, true);
  // Sorted by address, so each row is looked up by binary search instead of a walk through held_.
  std::sort(held_.begin(), held_.end());
  // The kept rows move up over the held ones; the index (which no longer holds the held
  // rows' keys) learns the kept rows' new places.
  std::vector<FlatIndex::Position> newOf(items_.size());
  std::size_t kept = 0;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    // With 5 rows and the second and fourth held, the rows at 0, 2 and 4 move to 0, 1 and 2. An
    // unmade row cannot be held, since Remove makes the rows it holds.
    if (items_[i].item && std::binary_search(held_.begin(), held_.end(), items_[i].item.get())) continue;
    newOf[i] = static_cast<FlatIndex::Position>(kept);
    if (kept != i) items_[kept] = std::move(items_[i]);
    ++kept;
  }
  items_.resize(kept);
  held_.clear();
  if (!indexStale_) index_.Renumber(newOf);
  Notify(c, false);
}

// The view's answer is cut to rows that exist: with 10 rows, 0 to 14 becomes 1 to 10. An empty
// list without a view gives 1 to 0, which means none.
std::pair<int32_t, int32_t> ListView::ShownRows() const {
  if (!shownBy) return {1, count()};
  const auto [first, last] = shownBy();
  return {std::max(first, 1), std::min(last, count())};
}

void ListView::Touch(int32_t position) {
  if (position < 1 || position > count()) return;
  Change c{Change::Updated, position, position};
  Notify(c, true);
  Notify(c, false);
}

namespace {
// A row's place in a sort: the first 16 bytes of its text as two big-endian numbers (most
// comparisons then read no text), the whole text, and its place before the sort (equal
// texts keep their order). Comparing the heads first orders exactly as the texts do: a
// shorter text is padded with zero bytes, which sort before every other byte.
struct SortEntry {
  uint64_t head0;
  uint64_t head1;
  std::string_view text;
  uint32_t at;
};

// "AB" from 0 gives 0x4142000000000000, and from 8 gives 0. The first byte lands highest, so
// comparing numbers compares bytes from the left. Bytes are taken as unsigned, or one above 0x7F
// would be sign-extended over those before it.
uint64_t HeadOf(std::string_view text, std::size_t from) {
  uint64_t v = 0;
  for (std::size_t i = from; i < from + 8; ++i)
    v = v << 8 | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0u);
  return v;
}

// The full texts decide only when the first 16 bytes agree. That step is needed even for short
// texts, since zero padding gives "A" and "A" followed by a zero byte the same heads.
int Compare(const SortEntry& a, const SortEntry& b) {
  if (a.head0 != b.head0) return a.head0 < b.head0 ? -1 : 1;
  if (a.head1 != b.head1) return a.head1 < b.head1 ? -1 : 1;
  return a.text.compare(b.text);
}
}  // namespace

void ListView::Sort() {
  const int32_t col = SortKey < 1 ? 1 : SortKey;
  std::vector<std::string_view> texts;
  texts.reserve(items_.size());
  // An unmade row's text is made for the sort alone (its maker can tell it).
  std::vector<std::string> made;
  std::vector<std::size_t> unmade;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    const Row& r = items_[i];
    if (!r.item && maker_->text) {
      made.push_back(maker_->text(r.record.get(), col));
      unmade.push_back(i);
      // A placeholder keeps texts[i] matched to row i until the view is filled in below.
      texts.emplace_back();
    } else {
      texts.push_back(Made(i)->ColumnText(col));
    }
  }
  // Views are taken only once made has stopped growing: growth moves its strings, and a short
  // string keeps its characters inside itself, so an earlier view would dangle.
  for (std::size_t k = 0; k < unmade.size(); ++k) texts[unmade[k]] = made[k];
  SortTexts(texts, SortDescending);
}

// Makes each row, as keyOf needs the item. The keys are complete before views of them are taken,
// and they live until the sort is done.
void ListView::SortBy(const std::function<std::string(const ListItem&)>& keyOf) {
  std::vector<std::string> keys;
  keys.reserve(items_.size());
  for (std::size_t i = 0; i < items_.size(); ++i) keys.push_back(keyOf(*Made(i)));
  SortTexts(std::vector<std::string_view>(keys.begin(), keys.end()), false);
}

// texts[i] must belong to row i, one for each row, and the strings behind the views must last
// through the sort.
void ListView::SortTexts(const std::vector<std::string_view>& texts, bool descending) {
  Change c{Change::Reset, 0, 0};
  Notify(c, true);
  std::vector<SortEntry> entries;
  entries.reserve(items_.size());
  for (std::size_t i = 0; i < items_.size(); ++i) {
    std::string_view text = texts[i];
    entries.push_back({HeadOf(text, 0), HeadOf(text, 8), text, static_cast<uint32_t>(i)});
  }
  std::sort(entries.begin(), entries.end(), [descending](const SortEntry& a, const SortEntry& b) {
    // Descending swaps the two sides instead of reversing the result, so equal texts still fall
    // back to their old places in ascending order. std::sort alone does not keep equal entries in
    // order.
    const int order = descending ? Compare(b, a) : Compare(a, b);
    return order != 0 ? order < 0 : a.at < b.at;
  });
  std::vector<std::size_t> from(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) from[i] = entries[i].at;
  // Frees the entries before Reorder allocates its own vectors; clear() would keep their memory.
  entries = std::vector<SortEntry>();
  Reorder(from);
  Notify(c, false);
}

// newOf is the inverse of from: {2, 0, 1} puts row 2 first and gives newOf {1, 2, 0}. Each place
// must occur exactly once in from, since a row named twice would already have been moved out.
void ListView::Reorder(const std::vector<std::size_t>& from) {
  std::vector<Row> sorted;
  sorted.reserve(items_.size());
  std::vector<FlatIndex::Position> newOf(items_.size());
  for (std::size_t i = 0; i < from.size(); ++i) {
    newOf[from[i]] = static_cast<FlatIndex::Position>(i);
    sorted.push_back(std::move(items_[from[i]]));
  }
  items_ = std::move(sorted);
  if (!indexStale_) index_.Renumber(newOf);  // a stale index is made from the new order
}

// The whole order is checked before the first notice, so a wrong length, an unknown position or a
// repeated one leaves the list untouched. With equal lengths and no repeats, each row is covered.
void ListView::Arrange(const std::vector<int32_t>& order) {
  if (order.size() != items_.size()) return;
  std::vector<std::size_t> from(order.size());
  std::vector<bool> seen(order.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (order[i] < 1 || order[i] > count() || seen[static_cast<std::size_t>(order[i] - 1)]) return;
    from[i] = static_cast<std::size_t>(order[i] - 1);
    seen[from[i]] = true;
  }
  Change c{Change::Reset, 0, 0};
  Notify(c, true);
  Reorder(from);
  Notify(c, false);
}

// Refused while a hold is open, because moving a held row would put its key back in the index.
// Views get a removal and then an insertion, with the list one row shorter in between.
void ListView::Move(int32_t from, int32_t to) {
  if (from < 1 || from > count() || to < 1 || to > count() || from == to || holds_ > 0) return;
  const auto a = static_cast<std::size_t>(from - 1), b = static_cast<std::size_t>(to - 1);
  const std::string key(KeyAt(a));
  Change c{Change::Removed, from, from};
  Notify(c, true);
  if (!key.empty()) Index().Erase(key, KeyOf());
  Row row = std::move(items_[a]);
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(a));
  if (a < items_.size()) Index().Shift(static_cast<FlatIndex::Position>(a + 1), -1);
  Notify(c, false);
  c = {Change::Inserted, to, to};
  Notify(c, true);
  // The place counts after the removal, so it needs no correction: moving row 1 to 3 in A B C D
  // leaves B C D, then B C A D.
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(b), std::move(row));
  if (b + 1 != items_.size()) Index().Shift(static_cast<FlatIndex::Position>(b), 1);
  if (!key.empty()) Index().InsertNew(static_cast<FlatIndex::Position>(b), KeyOf());
  Notify(c, false);
}

int32_t ListView::SelectedCount() const {
  int32_t n = 0;
  for (const Row& r : items_) n += r.item && r.item->Selected ? 1 : 0;
  return n;
}

int32_t ListView::FirstSelected() const {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i].item && items_[i].item->Selected) return static_cast<int32_t>(i) + 1;
  return -1;
}

// A position without a row clears the selection. Only rows whose state changes are touched, from
// the top down: going from row 5 to row 2, the notice for row 2 comes while row 5 is still
// selected.
void ListView::SelectOnly(int32_t position) {
  for (std::size_t i = 0; i < items_.size(); ++i) {
    bool want = static_cast<int32_t>(i) + 1 == position;
    if (!want && !items_[i].item) continue;  // an unmade row is not selected
    ListItem* row = Made(i);
    if (row->Selected != want) {
      row->Selected = want;
      Touch(static_cast<int32_t>(i) + 1);
    }
  }
}

void ListView::ClearSelection() { SelectOnly(-1); }

// ---------------------------------------------------------------- tree view
void TreeView::Notify(const Change& c, bool about) {
  for (auto& l : listeners_) l(c, about);
}

int32_t TreeView::Add(int32_t parent, const std::string& key, const std::string& text, const std::string& image,
                      const std::string& selectedImage) {
  if (!key.empty() && keys_.count(key)) return -1;
  if (parent != -1 && (parent < 1 || parent > count())) return -1;
  int32_t index = count() + 1;
  Change c{Change::Inserted, index, index};
  Notify(c, true);
  Node n;
  n.Key = key;
  n.Text = text;
  n.Image = image;
  // Without an image of its own, a selected node keeps showing its normal one.
  n.SelectedImage = selectedImage.empty() ? image : selectedImage;
  n.Parent = parent;
  nodes_.push_back(std::move(n));
  if (!key.empty()) keys_[key] = index;
  order_[parent].push_back(index);
  Notify(c, false);
  return index;
}

// The pointer leads into nodes_, so it is good only until a node is added or removed or the tree
// is cleared; the index survives an Add.
Node* TreeView::Item(int32_t index) {
  if (index < 1 || index > count()) return nullptr;
  return &nodes_[static_cast<std::size_t>(index - 1)];
}

const Node* TreeView::Item(int32_t index) const {
  if (index < 1 || index > count()) return nullptr;
  return &nodes_[static_cast<std::size_t>(index - 1)];
}

int32_t TreeView::FindKey(const std::string& key) const {
  auto it = keys_.find(key);
  return it == keys_.end() ? -1 : it->second;
}

// Climbs the parents, so a node is not below itself, and asking about -1 gives false. The guard
// ends the climb after count() steps, should Parent fields set through Item form a ring.
bool TreeView::IsBelow(int32_t node, int32_t ancestor) const {
  const Node* n = Item(node);
  int guard = count();
  while (n && n->Parent != -1 && guard-- > 0) {
    if (n->Parent == ancestor) return true;
    n = Item(n->Parent);
  }
  return false;
}

void TreeView::RebuildIndex() {
  keys_.clear();
  for (std::size_t i = 0; i < nodes_.size(); ++i)
    if (!nodes_[i].Key.empty()) keys_[nodes_[i].Key] = static_cast<int32_t>(i) + 1;
}

bool TreeView::Remove(int32_t index) {
  if (index < 1 || index > count()) return false;
  Change c{Change::Reset, 0, 0};
  Notify(c, true);
  // Indexed by the 1-based node number, hence the extra element; entry 0 is not used.
  std::vector<bool> gone(nodes_.size() + 1, false);
  gone[static_cast<std::size_t>(index)] = true;
  // Parents are always added before their children, but SetParent may break that:
  // repeat until no new node is marked.
  bool more = true;
  while (more) {
    more = false;
    for (int32_t i = 1; i <= count(); ++i) {
      const Node& n = nodes_[static_cast<std::size_t>(i - 1)];
      if (!gone[static_cast<std::size_t>(i)] && n.Parent != -1 && gone[static_cast<std::size_t>(n.Parent)]) {
        gone[static_cast<std::size_t>(i)] = true;
        more = true;
      }
    }
  }
  // Old index to new, -1 for removed nodes. If node 1 goes with its child 2, then 3 becomes 1 and
  // its child 4 becomes 2, with Parent 1.
  std::vector<int32_t> remap(nodes_.size() + 1, -1);
  std::vector<Node> kept;
  for (int32_t i = 1; i <= count(); ++i) {
    if (gone[static_cast<std::size_t>(i)]) continue;
    kept.push_back(nodes_[static_cast<std::size_t>(i - 1)]);
    remap[static_cast<std::size_t>(i)] = static_cast<int32_t>(kept.size());
  }
  // A kept node's parent was kept too, or the marking above would have taken the node, so this
  // lookup cannot give -1.
  for (Node& n : kept)
    if (n.Parent != -1) n.Parent = remap[static_cast<std::size_t>(n.Parent)];
  // Rebuilt from the old lists, not from nodes_, so that an order set by SortChildren or SetParent
  // survives.
  std::map<int32_t, std::vector<int32_t>> order;
  for (auto& [parent, kids] : order_) {
    int32_t p = parent == -1 ? -1 : remap[static_cast<std::size_t>(parent)];
    if (parent != -1 && p == -1) continue;
    for (int32_t k : kids)
      if (remap[static_cast<std::size_t>(k)] != -1) order[p].push_back(remap[static_cast<std::size_t>(k)]);
  }
  // The selection follows its node to the new index, or becomes none when that node was removed.
  selected_ = selected_ == -1 ? -1 : remap[static_cast<std::size_t>(selected_)];
  nodes_ = std::move(kept);
  order_ = std::move(order);
  RebuildIndex();
  Notify(c, false);
  return true;
}

void TreeView::Clear() {
  Change c{Change::Reset, 0, 0};
  Notify(c, true);
  nodes_.clear();
  keys_.clear();
  order_.clear();
  selected_ = -1;
  Notify(c, false);
}

// Refuses to put a node under itself or its own descendant, which would cut the subtree off from
// the top level. Indexes do not change, so keys_ and the selection stay valid; giving the same
// parent again moves the node to the end of its siblings.
bool TreeView::SetParent(int32_t index, int32_t parent) {
  Node* n = Item(index);
  if (!n) return false;
  if (parent != -1 && (!Item(parent) || parent == index || IsBelow(parent, index))) return false;
  Change c{Change::Reset, 0, 0};
  Notify(c, true);
  auto& old = order_[n->Parent];
  old.erase(std::remove(old.begin(), old.end(), index), old.end());
  n->Parent = parent;
  order_[parent].push_back(index);
  Notify(c, false);
  return true;
}

// A copy, so the caller can reorder or move children while walking it; after a Remove its indexes
// may name other nodes.
std::vector<int32_t> TreeView::Children(int32_t parent) const {
  auto it = order_.find(parent);
  return it == order_.end() ? std::vector<int32_t>{} : it->second;
}

// Only the list of indexes is sorted, so node pointers stay valid, and children that less finds
// equal keep their order.
void TreeView::SortChildren(int32_t parent, const std::function<bool(const Node&, const Node&)>& less) {
  auto it = order_.find(parent);
  if (it == order_.end()) return;
  Change c{Change::Reset, 0, 0};
  Notify(c, true);
  std::stable_sort(it->second.begin(), it->second.end(),
                   [&](int32_t a, int32_t b) { return less(*Item(a), *Item(b)); });
  Notify(c, false);
}

// An index without a node means no selection. selected_ changes before either notice, so a
// listener told about the old node already sees the new selection.
void TreeView::Select(int32_t index) {
  int32_t want = (index >= 1 && index <= count()) ? index : -1;
  if (want == selected_) return;
  int32_t old = selected_;
  selected_ = want;
  if (old != -1) Touch(old);
  if (want != -1) Touch(want);
}

void TreeView::Touch(int32_t index) {
  if (index < 1 || index > count()) return;
  Change c{Change::Updated, index, index};
  Notify(c, true);
  Notify(c, false);
}

// ---------------------------------------------------------------- image list
int32_t ImageList::Add(const std::string& key, const std::string& resource) {
  // A known key returns its existing index and keeps its first resource. Nothing is removed from
  // this list, so an index once given stays valid.
  int32_t i = IndexOf(key);
  if (i != -1) return i;
  keys_.push_back(key);
  // An empty resource means the key itself names the picture. Both vectors grow together, because
  // one index serves for both.
  resources_.push_back(resource.empty() ? key : resource);
  return count();
}

int32_t ImageList::IndexOf(const std::string& key) const {
  for (std::size_t i = 0; i < keys_.size(); ++i)
    if (keys_[i] == key) return static_cast<int32_t>(i) + 1;
  return -1;
}

std::string ImageList::KeyAt(int32_t index) const {
  if (index < 1 || index > count()) return "";
  return keys_[static_cast<std::size_t>(index - 1)];
}

std::string ImageList::Resource(const std::string& key) const {
  int32_t i = IndexOf(key);
  return i == -1 ? "" : resources_[static_cast<std::size_t>(i - 1)];
}

// ---------------------------------------------------------------- status bar
Panel* StatusBar::Add(const std::string& key, int32_t width) {
  // The pointer returned leads into panels_ and is good until the next Add. Fields the caller sets
  // through it send no notice by themselves; Touch does that.
  if (Item(key)) return nullptr;
  Panel p;
  p.Key = key;
  p.Width = width;
  panels_.push_back(p);
  Touch();
  return &panels_.back();
}

Panel* StatusBar::Item(const std::string& key) {
  for (auto& p : panels_)
    if (p.Key == key) return &p;
  return nullptr;
}

const Panel* StatusBar::Item(const std::string& key) const {
  for (const auto& p : panels_)
    if (p.Key == key) return &p;
  return nullptr;
}

Panel* StatusBar::Item(int32_t index) {
  if (index < 1 || index > count()) return nullptr;
  return &panels_[static_cast<std::size_t>(index - 1)];
}

// An unknown key is ignored, and setting the text already shown sends no notice, so repeated
// status updates do not disturb the views.
void StatusBar::SetText(const std::string& key, const std::string& text) {
  if (Panel* p = Item(key)) {
    if (p->Text == text) return;
    p->Text = text;
    Touch();
  }
}

std::string StatusBar::Text(const std::string& key) const {
  for (const auto& p : panels_)
    if (p.Key == key) return p.Text;
  return "";
}

void StatusBar::Touch() {
  // The zeros name no panel: a listener learns that the bar changed and must read the panels
  // again.
  Change c{Change::Updated, 0, 0};
  for (auto& l : listeners_) l(c, true);
  for (auto& l : listeners_) l(c, false);
}

}  // namespace vt::controls
