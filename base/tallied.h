// Record fields that count their edits, for passes that must know whether anything changed
// since they last looked without walking every record: the folder counts (a mail's read
// mark and folder, a letter's state) and the periodic save of the large stores (every stored
// field of a mail or letter).
//
// Each field names the counters it adds to (tags: empty structs, one counter each, process
// wide). A field is read like its value; the only ways to change it are assignment (and,
// for a text, += and clear) and, for a list, its own Add, Replace, Remove and Clear, each of
// which counts when it changes something. A write path that would bypass them does not compile. A copy
// made of a field is no edit; assigning the value it already holds is none either.
//
// Tallied<T, Tags...> reads like a T; TalliedText<Tags...> like an InternedText;
// TalliedString<Tags...> like a const std::string; TalliedList<List, Tags...> like a const
// List whose elements it holds as const.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include "base/interned_text.h"

namespace vt {

// The counter of the folder counts: the fields their tally reads.
struct CountsTally {};

namespace detail {
// Atomic: the intake's reader thread fills records of large messages before the window's
// thread adds them.
template <class Tag>
inline std::atomic<uint64_t> gEditCount{0};
// Whether two texts are equal (out of line: inlined at every assignment it draws a false
// warning from the compiler about the string just built).
bool SameText(std::string_view a, std::string_view b);
}  // namespace detail

// The edits counted under Tag in this process so far (only ever grows).
template <class Tag>
uint64_t EditCount() {
  return detail::gEditCount<Tag>.load(std::memory_order_relaxed);
}
// Counts one edit under each tag.
template <class... Tags>
void CountEdit() {
  (detail::gEditCount<Tags>.fetch_add(1, std::memory_order_relaxed), ...);
}

// The edits of the fields the folder counts read.
inline uint64_t TalliedEdits() { return EditCount<CountsTally>(); }

template <class T, class... Tags>
class Tallied {
  static_assert(sizeof...(Tags) > 0, "a tallied field counts under at least one tag");

 public:
  constexpr Tallied() = default;
  constexpr Tallied(T v) : v_(v) {}  // NOLINT(google-explicit-constructor)
  constexpr Tallied(const Tallied&) = default;
  Tallied& operator=(const Tallied& other) { return *this = other.v_; }
  Tallied& operator=(T v) {
    if (!(v == v_)) {
      v_ = v;
      CountEdit<Tags...>();
    }
    return *this;
  }
  constexpr operator T() const { return v_; }  // NOLINT(google-explicit-constructor)
  constexpr T get() const { return v_; }

 private:
  T v_{};
};

template <class... Tags>
class TalliedText : public InternedText {
  static_assert(sizeof...(Tags) > 0, "a tallied field counts under at least one tag");

 public:
  TalliedText() noexcept = default;
  TalliedText(const TalliedText&) = default;
  TalliedText(const InternedText& text) : InternedText(text) {}  // NOLINT(google-explicit-constructor)
  TalliedText(std::string_view text) : InternedText(text) {}     // NOLINT(google-explicit-constructor)
  TalliedText(const std::string& text) : InternedText(text) {}   // NOLINT(google-explicit-constructor)
  TalliedText(const char* text) : InternedText(text) {}          // NOLINT(google-explicit-constructor)

  TalliedText& operator=(const TalliedText& other) { return Assign(other); }
  TalliedText& operator=(const InternedText& text) { return Assign(text); }
  TalliedText& operator=(std::string_view text) { return Assign(InternedText(text)); }
  TalliedText& operator=(const std::string& text) { return Assign(InternedText(text)); }
  TalliedText& operator=(const char* text) { return Assign(InternedText(text)); }

 private:
  TalliedText& Assign(const InternedText& text) {
    InternedText& self = *this;
    if (!(self == text)) {
      self = text;
      CountEdit<Tags...>();
    }
    return *this;
  }
};

// A text field: every const member of std::string it needs is here, and it converts to
// const std::string& and std::string_view.
template <class... Tags>
class TalliedString {
  static_assert(sizeof...(Tags) > 0, "a tallied field counts under at least one tag");

 public:
  using size_type = std::string::size_type;
  static constexpr size_type npos = std::string::npos;

  TalliedString() = default;
  TalliedString(const TalliedString&) = default;
  TalliedString(std::string text) : s_(std::move(text)) {}  // NOLINT(google-explicit-constructor)
  TalliedString(std::string_view text) : s_(text) {}        // NOLINT(google-explicit-constructor)
  TalliedString(const char* text) : s_(text) {}             // NOLINT(google-explicit-constructor)

  TalliedString& operator=(const TalliedString& other) { return Assign(other.s_); }
  TalliedString& operator=(std::string&& text) {
    if (!Same(text)) {
      s_ = std::move(text);
      CountEdit<Tags...>();
    }
    return *this;
  }
  TalliedString& operator=(const std::string& text) { return Assign(text); }
  TalliedString& operator=(std::string_view text) { return Assign(text); }
  TalliedString& operator=(const char* text) { return Assign(std::string_view(text)); }
  TalliedString& operator+=(std::string_view text) {
    if (!text.empty()) {
      s_ += text;
      CountEdit<Tags...>();
    }
    return *this;
  }
  void clear() { Assign(std::string_view()); }
  TalliedString& operator+=(const std::string& text) { return *this += std::string_view(text); }
  TalliedString& operator+=(const char* text) { return *this += std::string_view(text); }
  TalliedString& operator+=(char c) {
    s_ += c;
    CountEdit<Tags...>();
    return *this;
  }

  operator const std::string&() const { return s_; }  // NOLINT(google-explicit-constructor)
  operator std::string_view() const { return s_; }    // NOLINT(google-explicit-constructor)
  const std::string& str() const { return s_; }
  bool empty() const { return s_.empty(); }
  size_type size() const { return s_.size(); }
  size_type length() const { return s_.size(); }
  const char* c_str() const { return s_.c_str(); }
  const char* data() const { return s_.data(); }
  char operator[](size_type i) const { return s_[i]; }
  char front() const { return s_.front(); }
  char back() const { return s_.back(); }
  auto begin() const { return s_.cbegin(); }
  auto end() const { return s_.cend(); }
  std::string substr(size_type pos = 0, size_type n = npos) const { return s_.substr(pos, n); }
  template <class... A>
  size_type find(A&&... a) const {
    return s_.find(std::forward<A>(a)...);
  }
  template <class... A>
  size_type rfind(A&&... a) const {
    return s_.rfind(std::forward<A>(a)...);
  }
  template <class... A>
  size_type find_first_of(A&&... a) const {
    return s_.find_first_of(std::forward<A>(a)...);
  }
  template <class... A>
  size_type find_last_of(A&&... a) const {
    return s_.find_last_of(std::forward<A>(a)...);
  }
  template <class... A>
  size_type find_first_not_of(A&&... a) const {
    return s_.find_first_not_of(std::forward<A>(a)...);
  }
  template <class... A>
  int compare(A&&... a) const {
    return s_.compare(std::forward<A>(a)...);
  }
  bool starts_with(std::string_view t) const { return s_.starts_with(t); }
  bool ends_with(std::string_view t) const { return s_.ends_with(t); }

  friend bool operator==(const TalliedString& a, const TalliedString& b) { return a.s_ == b.s_; }
  friend bool operator==(const TalliedString& a, std::string_view b) { return a.s_ == b; }
  friend bool operator==(const TalliedString& a, const std::string& b) { return a.s_ == b; }
  friend bool operator==(const TalliedString& a, const char* b) { return a.s_ == b; }
  friend auto operator<=>(const TalliedString& a, const TalliedString& b) { return a.s_ <=> b.s_; }
  friend auto operator<=>(const TalliedString& a, std::string_view b) { return std::string_view(a.s_) <=> b; }
  friend auto operator<=>(const TalliedString& a, const std::string& b) { return a.s_ <=> b; }
  friend auto operator<=>(const TalliedString& a, const char* b) { return a.s_ <=> b; }
  friend std::string operator+(const TalliedString& a, const TalliedString& b) { return a.s_ + b.s_; }
  friend std::string operator+(const TalliedString& a, const std::string& b) { return a.s_ + b; }
  friend std::string operator+(const std::string& a, const TalliedString& b) { return a + b.s_; }
  friend std::string operator+(std::string&& a, const TalliedString& b) { return std::move(a) + b.s_; }
  friend std::string operator+(const TalliedString& a, const char* b) { return a.s_ + b; }
  friend std::string operator+(const char* a, const TalliedString& b) { return a + b.s_; }
  friend std::string operator+(const TalliedString& a, char b) { return a.s_ + b; }
  friend std::string operator+(char a, const TalliedString& b) { return a + b.s_; }
  friend std::ostream& operator<<(std::ostream& os, const TalliedString& t) { return os << t.s_; }

 private:
  bool Same(std::string_view text) const { return detail::SameText(text, s_); }
  TalliedString& Assign(std::string_view text) {
    if (!Same(text)) {
      s_.assign(text.data(), text.size());
      CountEdit<Tags...>();
    }
    return *this;
  }
  std::string s_;
};

// A list field (List: a list of shared records with count, Item, All, Add, Replace, Remove
// and Clear, whose elements are const). Reading goes through the list (a const List&);
// changes through the members here, each counted.
template <class List, class... Tags>
class TalliedList {
  static_assert(sizeof...(Tags) > 0, "a tallied field counts under at least one tag");

 public:
  using Ptr = typename List::Ptr;

  TalliedList() = default;
  TalliedList(const TalliedList&) = default;
  TalliedList(List list) : list_(std::move(list)) {}  // NOLINT(google-explicit-constructor)
  TalliedList& operator=(const TalliedList& other) { return *this = other.list_; }
  TalliedList& operator=(List list) {
    if (list.count() != 0 || list_.count() != 0) CountEdit<Tags...>();
    list_ = std::move(list);
    return *this;
  }

  operator const List&() const { return list_; }  // NOLINT(google-explicit-constructor)
  const List& get() const { return list_; }
  int32_t count() const { return list_.count(); }
  Ptr Item(int32_t position) const { return list_.Item(position); }
  decltype(auto) All() const { return list_.All(); }
  template <class W>
  void WriteProperties(W& w) const {
    list_.WriteProperties(w);
  }

  void Add(Ptr item) {
    list_.Add(std::move(item));
    CountEdit<Tags...>();
  }
  void Replace(int32_t position, Ptr item) {
    if (position < 1 || position > list_.count()) return;
    list_.Replace(position, std::move(item));
    CountEdit<Tags...>();
  }
  void Remove(int32_t position) {
    if (position < 1 || position > list_.count()) return;
    list_.Remove(position);
    CountEdit<Tags...>();
  }
  void Clear() {
    if (list_.count() == 0) return;
    list_.Clear();
    CountEdit<Tags...>();
  }
  template <class R>
  void ReadProperties(R& r) {
    list_.ReadProperties(r);
    CountEdit<Tags...>();
  }

 private:
  List list_;
};

// The field types of a record whose stored fields count under Tag, and whose fields the
// folder counts read count under CountsTally too. A record takes them in as a base.
template <class Tag>
struct FieldsCountedAs {
  template <class T>
  using Field = Tallied<T, Tag>;
  template <class T>
  using Counted = Tallied<T, CountsTally, Tag>;
  using Text = TalliedString<Tag>;
};

}  // namespace vt
