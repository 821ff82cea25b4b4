// Headless models of the list view, tree view, image list and status bar.
// The logic layers fill and read them; the windows show them in Qt views through
// the change notifications. Positions and node indexes are 1-based; -1 is "none".
#pragma once
#include <concepts>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/flat_index.h"
#include "base/inline_list.h"
#include "base/interned_text.h"

namespace vt::controls {

// What changed, for a view that shows a model. first/last are 1-based positions.
struct Change {
  enum Kind { Inserted, Removed, Updated, Reset } kind = Reset;
  int32_t first = 0;
  int32_t last = 0;
};
// Called once before (about = true) and once after (about = false) every change.
using ChangeListener = std::function<void(const Change&, bool about)>;

// ---------------------------------------------------------------- list view
// An image-list key: the icon names are a small fixed set, so each row holds one shared
// name (8 bytes). Reads like the name itself (a const std::string&); "" is the empty key.
using IconKey = InternedText;

// A text that most rows leave empty: one pointer while empty. Reads like a const std::string&.
class RareText {
 public:
  RareText() = default;
  RareText(const RareText& other) { *this = other.str(); }
  RareText(RareText&&) noexcept = default;
  RareText& operator=(const RareText& other) { return *this = other.str(); }
  RareText& operator=(RareText&&) noexcept = default;
  RareText& operator=(std::string text) {
    if (text.empty()) {
      text_.reset();
    } else if (text_) {
      *text_ = std::move(text);
    } else {
      text_ = std::make_unique<std::string>(std::move(text));
    }
    return *this;
  }
  RareText& operator=(const char* text) { return *this = std::string(text); }
  operator const std::string&() const { return str(); }  // NOLINT(google-explicit-constructor)
  const std::string& str() const;
  bool empty() const { return !text_; }
  template <class T>
  requires std::convertible_to<const T&, std::string_view>
  friend bool operator==(const RareText& a, const T& b) { return std::string_view(a.str()) == std::string_view(b); }
  friend std::ostream& operator<<(std::ostream& out, const RareText& text);

 private:
  std::unique_ptr<std::string> text_;
};

// A list of texts that most rows of a long list leave empty (their texts are made when the
// row is first shown): one pointer while empty. Reads like the vector it holds.
class RareTexts {
 public:
  RareTexts() = default;
  RareTexts(const RareTexts& other) { *this = other; }
  RareTexts(RareTexts&&) noexcept = default;
  RareTexts& operator=(const RareTexts& other) {
    if (this == &other) return *this;
    if (other.empty())
      texts_.reset();
    else
      Make() = *other.texts_;
    return *this;
  }
  RareTexts& operator=(RareTexts&&) noexcept = default;
  RareTexts& operator=(std::initializer_list<std::string> texts) {
    if (texts.size() == 0)
      texts_.reset();
    else
      Make().assign(texts);
    return *this;
  }
  std::size_t size() const { return texts_ ? texts_->size() : 0; }
  bool empty() const { return size() == 0; }
  void resize(std::size_t n) {
    if (n == 0)
      texts_.reset();
    else
      Make().resize(n);
  }
  std::string& operator[](std::size_t i) { return (*texts_)[i]; }
  const std::string& operator[](std::size_t i) const { return (*texts_)[i]; }
  // The vector itself, made when absent (to be filled).
  std::vector<std::string>& Make() {
    if (!texts_) texts_ = std::make_unique<std::vector<std::string>>();
    return *texts_;
  }

 private:
  std::unique_ptr<std::vector<std::string>> texts_;
};

// A row's kind ("Mail", "Letter", "Contact" ...) in one word. A name written in the code (a
// literal) or given as an IconKey is a shared name, kept once for the life of the process;
// any other text (an account key, a number) is the row's own copy and goes with the row.
// Reads like a const std::string&.
class RowTag {
 public:
  RowTag() = default;
  template <std::size_t N>
  RowTag(const char (&name)[N]) : RowTag(IconKey(name)) {}  // NOLINT(google-explicit-constructor)
  template <std::same_as<IconKey> K>
  RowTag(const K& name) : bits_(Shared(name)) {}  // NOLINT(google-explicit-constructor)
  RowTag(const RowTag& other) : bits_(other.Copy()) {}
  RowTag(RowTag&& other) noexcept : bits_(other.bits_) { other.bits_ = Shared({}); }
  RowTag& operator=(const RowTag& other) {
    if (this != &other) Reset(other.Copy());
    return *this;
  }
  RowTag& operator=(RowTag&& other) noexcept {
    if (this != &other) {
      Reset(other.bits_);
      other.bits_ = Shared({});
    }
    return *this;
  }
  template <std::size_t N>
  RowTag& operator=(const char (&name)[N]) {
    return *this = RowTag(IconKey(name));
  }
  template <std::same_as<IconKey> K>
  RowTag& operator=(const K& name) {
    return *this = RowTag(name);
  }
  RowTag& operator=(std::string_view text);  // the row's own copy
  ~RowTag() { Reset(0); }

  operator const std::string&() const { return str(); }  // NOLINT(google-explicit-constructor)
  const std::string& str() const { return *reinterpret_cast<const std::string*>(bits_ & ~kOwned); }
  bool empty() const { return str().empty(); }
  friend bool operator==(const RowTag& a, const RowTag& b) { return a.str() == b.str(); }
  template <class T>
  requires std::convertible_to<const T&, std::string_view>
  friend bool operator==(const RowTag& a, const T& b) { return std::string_view(a.str()) == std::string_view(b); }
  friend std::ostream& operator<<(std::ostream& out, const RowTag& tag);

 private:
  // A pointer to the text; the low bit set when the row owns it (a std::string is aligned).
  static constexpr std::uintptr_t kOwned = 1;
  static std::uintptr_t Shared(const IconKey& name) { return reinterpret_cast<std::uintptr_t>(&name.str()); }
  std::uintptr_t Copy() const;
  void Reset(std::uintptr_t bits) noexcept;
  std::uintptr_t bits_ = Shared({});
};

// The cell icons of a row: held in the row, as many as the widest list uses.
using CellIcons = InlineList<IconKey, 4>;

struct ListItem {
  std::string Key;  // does not change once the row is added
  std::string Text;
  // SubItems[0] is column 2. A row with MakeSubItems set gets them when they are first read
  // (ColumnText, SetSubItem), made from the object in Data: a list of many rows then holds
  // the texts of the rows that were shown only.
  mutable RareTexts SubItems;
  void (*MakeSubItems)(const ListItem& row, std::vector<std::string>& subItems) = nullptr;
  RowTag Tag;
  IconKey Icon;       // large icon key
  IconKey SmallIcon;  // small icon key
  RareText ToolTip;
  std::shared_ptr<const void> Data;  // the object the row shows, when its owner keeps one
  // Icon key per sub-item, may be shorter. The fields after it share its spare bytes: a
  // list of many rows holds one row in 168 bytes.
  [[no_unique_address]] CellIcons SubItemIcons;
  bool Bold = false;
  bool Selected = false;
  int32_t ForeColor = 0;  // RGB
  // Column 1 is Text, column n > 1 is SubItems[n - 2].
  const std::string& ColumnText(int32_t column) const;
  void SetSubItem(int32_t index, const std::string& text);  // 1-based sub-item
};

// How a list makes the rows of records it was given unmade (ListView::AddUnmade): a list of
// many rows that show records held elsewhere (the contacts pane: half a million contacts)
// holds such a row as the record alone, and makes its ListItem from the record only when a
// caller first asks for that row (Item, FindKey); a view asks only for the rows it shows.
// A pass that looks at every row for the selected ones passes an unmade row by unmade (it
// is never selected: selecting a row makes it).
struct RowMaker {
  // The key of the record's row, read while the row is unmade (it must not change then).
  std::string_view (*key)(const void* record) = nullptr;
  // Fills the row made for the record: Text, Tag, icons ... (Key and Data are set already).
  void (*make)(const void* record, ListItem& row) = nullptr;
  // A column's text of the record's row without making it (a sort, a sorted insert).
  std::string (*text)(const void* record, int32_t column) = nullptr;
};

struct ColumnHeader {
  std::string Text;
  int32_t Width = 0;  // twips
  std::string Tag;
  std::string Icon;
  int32_t Alignment = 0;  // 0 left, 1 right (header and cells)
};

class ListView {
 public:
  std::vector<ColumnHeader> ColumnHeaders;

  int32_t count() const { return static_cast<int32_t>(items_.size()); }
  // The rows that stay: count() less the rows a hold keeps in their places until it ends.
  int32_t KeptCount() const { return static_cast<int32_t>(items_.size() - held_.size()); }
  // Adds a row at the end (or at 1-based position); nullptr when the key is taken.
  ListItem* Add(const std::string& key, const std::string& text, int32_t position = -1);
  // The maker of the rows AddUnmade adds (it outlives the list; set before the first).
  void SetRowMaker(const RowMaker* maker) { maker_ = maker; }
  // Adds an unmade row for the record (RowMaker): at the end or at 1-based position; false
  // when its key is taken. Its ListItem, when made, has the record as its Data.
  bool AddUnmade(std::shared_ptr<const void> record, int32_t position = -1);
  // Replaces every row by unmade rows of these records, in this order, with one reset for
  // the views. `owner` keeps the records alive: the list holds it while it has rows of this
  // fill, and a row made from one of them has Data sharing it, so the fill neither reads a
  // record nor counts a reference per row. Every record has a key and the keys differ; the
  // key index is made when a key is first looked up. `room`: the most rows a later fill may
  // bring, held from now on, so that no later fill moves the rows to new memory (whose first
  // touch costs more than the fill itself).
  void FillUnmade(std::shared_ptr<const void> owner, const std::vector<const void*>& records, std::size_t room = 0);
  // The record a row shows (an unmade row's record, a made row's Data), without making it;
  // nullptr for no row.
  const void* RecordAt(int32_t position) const;
  // The row at position, made now when it was unmade.
  ListItem* Item(int32_t position);
  const ListItem* Item(int32_t position) const;
  // Whether the row at position has its ListItem (false for no row).
  bool IsMade(int32_t position) const;
  // Whether the row at position is selected, without making it.
  bool IsSelected(int32_t position) const;
  // The text of a row's column without making the row (a copy).
  std::string Text(int32_t position, int32_t column) const;
  ListItem* FindKey(const std::string& key);
  // 1-based position of a key, -1 when absent.
  int32_t IndexOf(const std::string& key) const;
  bool Remove(int32_t position);
  bool RemoveKey(const std::string& key);
  void Clear();
  // For a command that removes many rows: while a hold is open (holds nest), Remove and
  // RemoveKey take a row out of the key index at once (FindKey and IndexOf no longer find
  // it) but leave it in its place, so that no position moves; when the last hold ends, the
  // held rows leave together in one pass over the list, with one reset for the views.
  void HoldRemovals() { ++holds_; }
  void ReleaseRemovals();
  // Room for n rows (a fill that knows how many rows it may add).
  void Reserve(std::size_t n);
  // Tells the views that a row's fields changed.
  void Touch(int32_t position);
  // The rows a view of the list shows now, 1-based (first and last; none when last < first),
  // as the view that set `shownBy` tells them; without a view every row counts as shown. A
  // pass that keeps what rows show up to date (the contacts' icons) looks at these only.
  std::function<std::pair<int32_t, int32_t>()> shownBy;
  std::pair<int32_t, int32_t> ShownRows() const;
  // Sorting: column 1..n; the rows are ordered by that column's text.
  bool Sorted = false;
  int32_t SortKey = 1;
  bool SortDescending = false;
  void Sort();
  // Sorts once (ascending, equal keys keeping their order) by a key made for each row
  // before the sort (a collation key): the sort compares the keys as bytes.
  void SortBy(const std::function<std::string(const ListItem&)>& keyOf);
  // Puts the rows in the order given (order[i]: the 1-based position now of the row that
  // goes to place i + 1; every row once), with one reset for the views.
  void Arrange(const std::vector<int32_t>& order);
  // Moves the row at `from` to the 1-based place `to` it takes after the move.
  void Move(int32_t from, int32_t to);
  // Selection helpers.
  int32_t SelectedCount() const;
  int32_t FirstSelected() const;
  void SelectOnly(int32_t position);
  void ClearSelection();

  void AddListener(ChangeListener l) { listeners_.push_back(std::move(l)); }

 private:
  // A row: its ListItem, or (unmade) the record it is made from: owned by the row (added
  // one at a time) or, from a fill, a pointer that owns nothing (use_count 0) into what
  // fillOwner_ keeps.
  struct Row {
    std::unique_ptr<ListItem> item;
    std::shared_ptr<const void> record;
  };
  std::shared_ptr<const void> fillOwner_;
  void Notify(const Change& c, bool about);
  void SortTexts(const std::vector<std::string_view>& texts, bool descending);
  // Moves the rows into the order of `from` (from[i]: the 0-based place now of the row that
  // goes to place i), with no notice.
  void Reorder(const std::vector<std::size_t>& from);
  ListItem* Made(std::size_t at) const;
  std::string_view KeyAt(std::size_t at) const {
    const Row& r = items_[at];
    return r.item ? std::string_view(r.item->Key) : maker_->key(r.record.get());
  }
  auto KeyOf() const {
    return [this](FlatIndex::Position at) -> std::string_view { return KeyAt(at); };
  }
  // Made on demand by const readers too (a made row reads as the record it is made from).
  mutable std::vector<Row> items_;
  const RowMaker* maker_ = nullptr;
  int32_t holds_ = 0;
  std::vector<const ListItem*> held_;  // the rows removed while a hold is open
  // Row positions (0-based) by the rows' own Key texts (a row's Key does not change once it
  // is added); rows without a key are not in it.
  // Made again at the first look-up after FillUnmade (indexStale_); every use goes through
  // Index().
  mutable FlatIndex index_;
  mutable bool indexStale_ = false;
  FlatIndex& Index() const;
  std::vector<ChangeListener> listeners_;
};

// Holds a list's removals for a scope (ListView::HoldRemovals).
class RemovalHold {
 public:
  explicit RemovalHold(ListView& list) : list_(list) { list_.HoldRemovals(); }
  ~RemovalHold() { list_.ReleaseRemovals(); }
  RemovalHold(const RemovalHold&) = delete;
  RemovalHold& operator=(const RemovalHold&) = delete;

 private:
  ListView& list_;
};

// ---------------------------------------------------------------- tree view
struct Node {
  std::string Key;
  std::string Tag;
  std::string Text;
  std::string Image;
  std::string SelectedImage;
  bool Expanded = false;
  bool Bold = false;
  int32_t ForeColor = 0;
  int32_t Parent = -1;  // index of the parent node, -1 at the top level
};

class TreeView {
 public:
  int32_t count() const { return static_cast<int32_t>(nodes_.size()); }
  // Adds a node under parent (-1: top level) at the end of its children; -1 when the key
  // is taken or the parent does not exist. Returns the new node's index.
  int32_t Add(int32_t parent, const std::string& key, const std::string& text, const std::string& image = "",
              const std::string& selectedImage = "");
  Node* Item(int32_t index);
  const Node* Item(int32_t index) const;
  int32_t FindKey(const std::string& key) const;
  // Removes the node and every node below it; the other nodes keep their order.
  bool Remove(int32_t index);
  void Clear();
  // Moves a node (with its subtree) under another parent (-1 for the top level), at the
  // end of its children; false when that would put a node below itself.
  bool SetParent(int32_t index, int32_t parent);
  // Children in display order (parent -1: the top level).
  std::vector<int32_t> Children(int32_t parent) const;
  // Reorders the children of a node (or the top level) for display; indexes do not change.
  void SortChildren(int32_t parent, const std::function<bool(const Node&, const Node&)>& less);
  // The selected node, -1 when none.
  int32_t SelectedItem() const { return selected_; }
  void Select(int32_t index);
  // True when node lies below ancestor (at any depth).
  bool IsBelow(int32_t node, int32_t ancestor) const;
  // Tells the views that a node's fields changed.
  void Touch(int32_t index);

  void AddListener(ChangeListener l) { listeners_.push_back(std::move(l)); }

 private:
  void Notify(const Change& c, bool about);
  void RebuildIndex();
  std::vector<Node> nodes_;
  std::unordered_map<std::string, int32_t> keys_;
  std::map<int32_t, std::vector<int32_t>> order_;  // display order per parent
  int32_t selected_ = -1;
  std::vector<ChangeListener> listeners_;
};

// ---------------------------------------------------------------- image list
// Images addressed by text keys and by 1-based index; the picture itself is the
// resource name that the window layer loads (an icon file of the program).
class ImageList {
 public:
  int32_t Add(const std::string& key, const std::string& resource = "");
  int32_t IndexOf(const std::string& key) const;  // -1 when absent
  std::string KeyAt(int32_t index) const;
  std::string Resource(const std::string& key) const;
  int32_t count() const { return static_cast<int32_t>(keys_.size()); }

 private:
  std::vector<std::string> keys_;
  std::vector<std::string> resources_;
};

// ---------------------------------------------------------------- status bar
struct Panel {
  std::string Key;
  std::string Text;
  std::string ToolTip;
  std::string Picture;  // image key
  int32_t Width = 0;    // twips
  bool Visible = true;
};

class StatusBar {
 public:
  Panel* Add(const std::string& key, int32_t width = 0);
  Panel* Item(const std::string& key);
  const Panel* Item(const std::string& key) const;
  Panel* Item(int32_t index);
  int32_t count() const { return static_cast<int32_t>(panels_.size()); }
  void SetText(const std::string& key, const std::string& text);
  std::string Text(const std::string& key) const;
  void AddListener(ChangeListener l) { listeners_.push_back(std::move(l)); }
  void Touch();

 private:
  std::vector<Panel> panels_;
  std::vector<ChangeListener> listeners_;
};

}  // namespace vt::controls
