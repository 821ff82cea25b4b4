// A short list held in place: at most N values, no heap block (unlike a vector, whose
// buffer costs a block per list even when it holds two pointers). It reads like a vector
// for what its users need: size, empty, resize, [], at, iteration, assignment from a braced
// list. Growing past N throws std::length_error; values are never dropped silently.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>

namespace vt {

template <class T, std::size_t N>
class InlineList {
  static_assert(N > 0 && N <= 255, "the count is kept in one byte");

 public:
  using value_type = T;
  using size_type = std::size_t;
  using reference = T&;
  using const_reference = const T&;
  using iterator = T*;
  using const_iterator = const T*;

  InlineList() = default;
  InlineList(std::initializer_list<T> values) { assign(values); }
  InlineList& operator=(std::initializer_list<T> values) {
    assign(values);
    return *this;
  }
  void assign(std::initializer_list<T> values) {
    Fits(values.size());
    std::copy(values.begin(), values.end(), items_);
    Shrink(values.size());
    size_ = static_cast<std::uint8_t>(values.size());
  }

  static constexpr size_type capacity() { return N; }
  size_type size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // New entries are default values; entries cut off are reset, so growing again shows none
  // of them.
  void resize(size_type n) {
    Fits(n);
    Shrink(n);
    size_ = static_cast<std::uint8_t>(n);
  }
  void clear() { resize(0); }
  void push_back(T value) {
    Fits(size() + 1);
    items_[size_++] = std::move(value);
  }

  T& operator[](size_type i) { return items_[i]; }
  const T& operator[](size_type i) const { return items_[i]; }
  T& at(size_type i) { return items_[Inside(i)]; }
  const T& at(size_type i) const { return items_[Inside(i)]; }

  iterator begin() { return items_; }
  iterator end() { return items_ + size_; }
  const_iterator begin() const { return items_; }
  const_iterator end() const { return items_ + size_; }

  friend bool operator==(const InlineList& a, const InlineList& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  static void Fits(size_type n) {
    if (n > N) throw std::length_error("InlineList holds at most " + std::to_string(N) + " values");
  }
  size_type Inside(size_type i) const {
    if (i >= size_) throw std::out_of_range("InlineList::at");
    return i;
  }
  // Every entry from `from` up to the old end goes back to a default value (bounded by N, not
  // the old size, so the compiler sees the index stays inside).
  void Shrink(size_type from) {
    for (size_type i = from; i < N && i < size_; ++i) items_[i] = T();
  }

  T items_[N] = {};
  std::uint8_t size_ = 0;
};

}  // namespace vt
