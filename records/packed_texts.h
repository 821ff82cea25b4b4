// A fixed number of texts kept in one allocation: each text is its byte count (seven bits
// a byte, low bits first, the high bit marking that more follow) and then its bytes. When
// every text is empty nothing is allocated. Made for the long, rarely read texts of records
// that exist by the hundred thousand: a read walks the counts before it, a change rebuilds
// the block.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace vt {

template <std::size_t N>
class PackedTexts {
 public:
  PackedTexts() = default;
  PackedTexts(const PackedTexts& o) { CopyFrom(o); }
  PackedTexts& operator=(const PackedTexts& o) {
    if (this != &o) CopyFrom(o);
    return *this;
  }
  PackedTexts(PackedTexts&&) noexcept = default;
  PackedTexts& operator=(PackedTexts&&) noexcept = default;

  // The text at i (0 <= i < N); valid until the next change.
  std::string_view View(std::size_t i) const {
    if (!data_ || i >= N) return {};
    const char* p = data_.get();
    for (std::size_t k = 0;; ++k) {
      std::size_t n = ReadCount(p);
      if (k == i) return {p, n};
      p += n;
    }
  }
  std::string Get(std::size_t i) const { return std::string(View(i)); }

  void Set(std::size_t i, std::string_view text) {
    if (i >= N) return;
    std::array<std::string_view, N> all;
    for (std::size_t k = 0; k < N; ++k) all[k] = View(k);
    if (all[i] == text) return;
    all[i] = text;
    Assign(all);  // builds the new block before the old one (which text may point into) goes
  }

  // Sets every text at once.
  template <class Texts>
  void Assign(const Texts& all) {
    std::size_t size = 0;
    bool any = false;
    for (std::size_t k = 0; k < N; ++k) {
      const std::size_t n = std::string_view(all[k]).size();
      size += CountBytes(n) + n;
      any = any || n != 0;
    }
    if (!any) {
      data_.reset();
      return;
    }
    auto block = std::make_unique_for_overwrite<char[]>(size);
    char* p = block.get();
    for (std::size_t k = 0; k < N; ++k) {
      const std::string_view t(all[k]);
      p = WriteCount(p, t.size());
      if (!t.empty()) std::memcpy(p, t.data(), t.size());
      p += t.size();
    }
    data_ = std::move(block);
  }

  bool Empty() const { return !data_; }

 private:
  static std::size_t CountBytes(std::size_t n) {
    std::size_t b = 1;
    while (n >= 0x80) {
      n >>= 7;
      ++b;
    }
    return b;
  }
  static char* WriteCount(char* p, std::size_t n) {
    while (n >= 0x80) {
      *p++ = static_cast<char>((n & 0x7F) | 0x80);
      n >>= 7;
    }
    *p++ = static_cast<char>(n);
    return p;
  }
  static std::size_t ReadCount(const char*& p) {
    std::size_t n = 0;
    for (unsigned shift = 0;; shift += 7) {
      const auto b = static_cast<unsigned char>(*p++);
      n |= static_cast<std::size_t>(b & 0x7F) << shift;
      if ((b & 0x80) == 0) return n;
    }
  }
  void CopyFrom(const PackedTexts& o) {
    std::array<std::string_view, N> all;
    for (std::size_t k = 0; k < N; ++k) all[k] = o.View(k);
    Assign(all);
  }
  std::unique_ptr<char[]> data_;
};

}  // namespace vt
