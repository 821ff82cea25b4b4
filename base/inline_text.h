// A text kept inside the object while it is at most 31 bytes long (the keys and file names
// that records are filed under), so a list of a hundred thousand of them holds no heap
// block per entry; a longer text lives in one heap block of its own size.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace vt {

class InlineText {
 public:
  static constexpr std::size_t kInline = 31;

  InlineText() { SetInline({}); }
  explicit InlineText(std::string_view text) { Set(text); }
  InlineText(const InlineText& other) { Set(other.view()); }
  InlineText& operator=(const InlineText& other) {
    if (this != &other) {
      Free();
      Set(other.view());
    }
    return *this;
  }
  InlineText(InlineText&& other) noexcept {
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    other.SetInline({});
  }
  InlineText& operator=(InlineText&& other) noexcept {
    if (this != &other) {
      Free();
      std::memcpy(bytes_, other.bytes_, sizeof bytes_);
      other.SetInline({});
    }
    return *this;
  }
  InlineText& operator=(std::string_view text) {
    // The text may lie in this object's own bytes: build the new value aside first.
    InlineText made(text);
    return *this = std::move(made);
  }
  ~InlineText() { Free(); }

  std::string_view view() const {
    if (!OnHeap()) return {bytes_, static_cast<unsigned char>(bytes_[kInline])};
    return {HeapPointer(), HeapSize()};
  }
  operator std::string_view() const { return view(); }  // NOLINT(google-explicit-constructor)
  std::string str() const { return std::string(view()); }
  std::size_t size() const { return view().size(); }
  bool empty() const { return view().empty(); }
  friend bool operator==(const InlineText& a, std::string_view b) { return a.view() == b; }

 private:
  static constexpr unsigned char kOnHeap = 0xFF;

  bool OnHeap() const { return static_cast<unsigned char>(bytes_[kInline]) == kOnHeap; }
  char* HeapPointer() const {
    char* p = nullptr;
    std::memcpy(&p, bytes_, sizeof p);
    return p;
  }
  std::size_t HeapSize() const {
    std::size_t n = 0;
    std::memcpy(&n, bytes_ + sizeof(char*), sizeof n);
    return n;
  }
  void SetInline(std::string_view text) {
    if (!text.empty()) std::memcpy(bytes_, text.data(), text.size());
    bytes_[kInline] = static_cast<char>(text.size());
  }
  void Set(std::string_view text) {
    if (text.size() <= kInline) {
      SetInline(text);
      return;
    }
    char* p = new char[text.size()];
    std::memcpy(p, text.data(), text.size());
    const std::size_t n = text.size();
    std::memcpy(bytes_, &p, sizeof p);
    std::memcpy(bytes_ + sizeof p, &n, sizeof n);
    bytes_[kInline] = static_cast<char>(kOnHeap);
  }
  void Free() {
    if (OnHeap()) delete[] HeapPointer();
    SetInline({});
  }

  alignas(8) char bytes_[kInline + 1];
};

}  // namespace vt
