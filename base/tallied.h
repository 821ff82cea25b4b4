// Fields that a periodic pass tallies over every record (a mail's read mark and folder, a
// letter's state): each assignment that changes one counts as an edit, so a pass that finds
// the count where it left it (and its collections' stamps too) knows its tallies still hold
// and need not walk the records again.
//
// Tallied<T> reads like a T; TalliedText like an InternedText. A copy made of a field is
// no edit; assigning the value it already holds is none either.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/interned_text.h"

namespace vt {

namespace detail {
// Atomic: the intake's reader thread fills records of large messages before the window's
// thread adds them.
inline std::atomic<uint64_t> gTalliedEdits{0};
inline void CountEdit() { gTalliedEdits.fetch_add(1, std::memory_order_relaxed); }
}  // namespace detail

// The edits of tallied fields in this process so far (only ever grows).
inline uint64_t TalliedEdits() { return detail::gTalliedEdits.load(std::memory_order_relaxed); }
// Counts an edit of a tallied field kept in a plain type (a text changed in one place).
inline void CountTalliedEdit() { detail::CountEdit(); }

template <class T>
class Tallied {
 public:
  constexpr Tallied() = default;
  constexpr Tallied(T v) : v_(v) {}  // NOLINT(google-explicit-constructor)
  constexpr Tallied(const Tallied&) = default;
  Tallied& operator=(const Tallied& other) { return *this = other.v_; }
  Tallied& operator=(T v) {
    if (v != v_) {
      v_ = v;
      detail::CountEdit();
    }
    return *this;
  }
  constexpr operator T() const { return v_; }  // NOLINT(google-explicit-constructor)

 private:
  T v_{};
};

class TalliedText : public InternedText {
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
      detail::CountEdit();
    }
    return *this;
  }
};

}  // namespace vt
