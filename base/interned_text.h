// A text held as one pointer into a process-wide pool of texts.
//
// For texts that many records repeat and that take only a few distinct values: the object
// keys of mailboxes and folders on every mail, the icon names on every list row. Each
// distinct text is kept once for the life of the process and never freed (the pool only
// grows, so it is meant for such small sets of values, not for free text); a value costs 8
// bytes wherever it is held, a copy is a pointer copy, and two values are equal exactly when
// they point at the same text. Interning is thread-safe.
//
// Reads like a const std::string& (or a std::string_view); the default is "".
#pragma once
#include <compare>
#include <concepts>
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <type_traits>

namespace vt {

namespace detail {
// The one empty text every default value points at: made at its first use and never freed, so
// that a value made or read while static objects are still being made or destroyed finds it.
inline const std::string* InternedEmpty() noexcept {
  static const std::string* const empty = new std::string();
  return empty;
}
}  // namespace detail

class InternedText {
 public:
  InternedText() noexcept = default;
  InternedText(std::string_view text) : text_(Intern(text)) {}         // NOLINT(google-explicit-constructor)
  InternedText(const std::string& text) : text_(Intern(text)) {}       // NOLINT(google-explicit-constructor)
  InternedText(const char* text) : text_(Intern(text ? text : "")) {}  // NOLINT(google-explicit-constructor)

  operator const std::string&() const noexcept { return *text_; }  // NOLINT(google-explicit-constructor)
  operator std::string_view() const noexcept { return *text_; }    // NOLINT(google-explicit-constructor)
  const std::string& str() const noexcept { return *text_; }
  const char* c_str() const noexcept { return text_->c_str(); }
  std::size_t size() const noexcept { return text_->size(); }
  bool empty() const noexcept { return text_->empty(); }

  // Two interned texts: one pointer compare.
  friend bool operator==(const InternedText& a, const InternedText& b) noexcept { return a.text_ == b.text_; }
  template <class T>
  requires(!std::derived_from<std::remove_cvref_t<T>, InternedText> &&
           std::convertible_to<const T&, std::string_view>) friend bool
  operator==(const InternedText& a, const T& b) {
    return std::string_view(*a.text_) == std::string_view(b);
  }
  // The order of the texts (as std::string orders them), not of the pointers.
  friend std::strong_ordering operator<=>(const InternedText& a, const InternedText& b) noexcept {
    return a.text_ == b.text_ ? std::strong_ordering::equal : std::string_view(*a.text_) <=> std::string_view(*b.text_);
  }
  template <class T>
  requires(!std::derived_from<std::remove_cvref_t<T>, InternedText> &&
           std::convertible_to<const T&, std::string_view>) friend std::strong_ordering
  operator<=>(const InternedText& a, const T& b) {
    return std::string_view(*a.text_) <=> std::string_view(b);
  }
  friend std::ostream& operator<<(std::ostream& out, const InternedText& text);

  // Equal texts hash alike: the hash of the shared pointer.
  std::size_t Hash() const noexcept { return std::hash<const void*>()(text_); }

 private:
  static const std::string* Intern(std::string_view text);
  const std::string* text_ = detail::InternedEmpty();
};

}  // namespace vt

template <>
struct std::hash<vt::InternedText> {
  std::size_t operator()(const vt::InternedText& text) const noexcept { return text.Hash(); }
};
