// A hash index from text keys to 32-bit positions in a list the caller owns.
//
// The index stores positions only: the key of a position is read through an accessor the
// caller passes to each call (keyOf(position) -> something a std::string_view is made
// from), so a list's keys are held once, by the list. The table is open addressing with
// linear probing over a power-of-two capacity, filled to at most four fifths; a removal
// shifts the entries after it back (no tombstones), so lookups stay short however many
// entries come and go. Beside each position the table keeps one byte of the key's hash,
// so a probe reads a key only when that byte matches.
//
// The accessor must give the key of every position in the index as it was when the
// position was inserted: remove a position before its key changes or goes away.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace vt {

class FlatIndex {
 public:
  using Position = uint32_t;

  FlatIndex() = default;
  FlatIndex(const FlatIndex& other) { *this = other; }
  FlatIndex& operator=(const FlatIndex& other) {
    if (this == &other) return *this;
    Allocate(other.capacity_);
    size_ = other.size_;
    for (std::size_t i = 0; i < capacity_; ++i) {
      tags_[i] = other.tags_[i];
      positions_[i] = other.positions_[i];
    }
    return *this;
  }
  FlatIndex(FlatIndex&& other) noexcept { Swap(other); }
  FlatIndex& operator=(FlatIndex&& other) noexcept {
    FlatIndex gone;
    gone.Swap(other);
    Swap(gone);
    return *this;
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::size_t capacity() const { return capacity_; }

  // The position filed under key, nothing when the key is absent.
  template <class KeyOf>
  std::optional<Position> Find(std::string_view key, const KeyOf& keyOf) const {
    std::size_t slot = 0;
    if (!Locate(key, keyOf, slot)) return std::nullopt;
    return positions_[slot];
  }
  template <class KeyOf>
  bool Contains(std::string_view key, const KeyOf& keyOf) const {
    std::size_t slot = 0;
    return Locate(key, keyOf, slot);
  }

  // Files position under its key (keyOf(position)); false (index unchanged) when the key
  // is already filed.
  template <class KeyOf>
  bool Insert(Position position, const KeyOf& keyOf) {
    const std::string_view key = keyOf(position);
    const uint64_t hash = Hash(key);
    if (capacity_ != 0 && Locate(key, hash, keyOf) != kNone) return false;
    Grow(size_ + 1, keyOf);
    Place(position, hash);
    ++size_;
    return true;
  }
  // As Insert, for a key the caller knows is not filed yet (a rebuild from unique keys).
  template <class KeyOf>
  void InsertNew(Position position, const KeyOf& keyOf) {
    Grow(size_ + 1, keyOf);
    Place(position, Hash(keyOf(position)));
    ++size_;
  }

  // Removes key and gives the position it was filed under; nothing when it is absent.
  // keyOf must still give the key of every filed position, the removed one included.
  template <class KeyOf>
  std::optional<Position> Take(std::string_view key, const KeyOf& keyOf) {
    std::size_t slot = 0;
    if (!Locate(key, keyOf, slot)) return std::nullopt;
    const Position position = positions_[slot];
    EraseSlot(slot, keyOf);
    return position;
  }
  // As Take; false when the key is absent.
  template <class KeyOf>
  bool Erase(std::string_view key, const KeyOf& keyOf) {
    return Take(key, keyOf).has_value();
  }

  // Files key under another position (the key's entry moved in the caller's list, and
  // keyOf(position) gives key). False when the key is absent.
  template <class KeyOf>
  bool Update(std::string_view key, Position position, const KeyOf& keyOf) {
    std::size_t slot = 0;
    if (!Locate(key, keyOf, slot)) return false;
    positions_[slot] = position;
    return true;
  }

  // Adds delta to every filed position at or after from (entries inserted into or removed
  // from the middle of the caller's list; the keys keep their places in the table). The
  // positions before from and the shifted ones must not collide.
  void Shift(Position from, int64_t delta) {
    // Over every slot, the empty ones too (their positions mean nothing): one plain pass.
    const auto step = static_cast<Position>(delta);
    for (std::size_t i = 0; i < capacity_; ++i) positions_[i] += positions_[i] >= from ? step : Position{0};
  }

  // Files every entry under its new position newOf[old position] (the caller's list was
  // reordered; the keys keep their places in the table, so none is hashed again).
  void Renumber(const std::vector<Position>& newOf) {
    for (std::size_t i = 0; i < capacity_; ++i)
      if (tags_[i] != kEmptyTag) positions_[i] = newOf[positions_[i]];
  }

  // Forgets every entry; the table keeps its room.
  void Clear() {
    for (std::size_t i = 0; i < capacity_; ++i) tags_[i] = kEmptyTag;
    size_ = 0;
  }
  // Forgets every entry and gives the table's memory back.
  void Release() {
    FlatIndex gone;
    Swap(gone);
  }
  // Room for n entries without a rehash.
  template <class KeyOf>
  void Reserve(std::size_t n, const KeyOf& keyOf) {
    Grow(n, keyOf);
  }
  // Rebuilds the table at the smallest capacity that holds n entries (at least the
  // current ones) within the load limit.
  template <class KeyOf>
  void Rehash(std::size_t n, const KeyOf& keyOf) {
    Rebuild(CapacityFor(n < size_ ? size_ : n), keyOf);
  }

 private:
  static constexpr uint8_t kEmptyTag = 0;
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  static uint64_t Hash(std::string_view key) {
    // Spread the standard hash over all 64 bits: the home slot comes from the top bits.
    return static_cast<uint64_t>(std::hash<std::string_view>{}(key)) * 0x9E3779B97F4A7C15ull;
  }
  // One byte of the hash that is never the empty tag.
  static uint8_t TagOf(uint64_t hash) { return static_cast<uint8_t>((hash >> 24) | 0x80); }
  std::size_t HomeOf(uint64_t hash) const { return static_cast<std::size_t>(hash >> (64 - bits_)); }
  std::size_t Mask() const { return capacity_ - 1; }

  // The smallest power of two (at least 8) that holds n entries at no more than 4/5 load.
  static std::size_t CapacityFor(std::size_t n) {
    std::size_t capacity = 8;
    while (capacity / 5 * 4 < n) capacity *= 2;
    return capacity;
  }

  template <class KeyOf>
  bool Locate(std::string_view key, const KeyOf& keyOf, std::size_t& slot) const {
    if (size_ == 0) return false;
    slot = Locate(key, Hash(key), keyOf);
    return slot != kNone;
  }
  template <class KeyOf>
  std::size_t Locate(std::string_view key, uint64_t hash, const KeyOf& keyOf) const {
    const uint8_t tag = TagOf(hash);
    for (std::size_t i = HomeOf(hash);; i = (i + 1) & Mask()) {
      if (tags_[i] == kEmptyTag) return kNone;
      if (tags_[i] == tag && std::string_view(keyOf(positions_[i])) == key) return i;
    }
  }

  void Place(Position position, uint64_t hash) {
    std::size_t i = HomeOf(hash);
    while (tags_[i] != kEmptyTag) i = (i + 1) & Mask();
    tags_[i] = TagOf(hash);
    positions_[i] = position;
  }

  // Backward-shift deletion: every entry after the hole that may sit in it (its home is
  // not inside the stretch from the hole to it) moves back, until an empty slot.
  template <class KeyOf>
  void EraseSlot(std::size_t hole, const KeyOf& keyOf) {
    for (std::size_t j = (hole + 1) & Mask(); tags_[j] != kEmptyTag; j = (j + 1) & Mask()) {
      const std::size_t home = HomeOf(Hash(keyOf(positions_[j])));
      if (((j - home) & Mask()) >= ((j - hole) & Mask())) {
        tags_[hole] = tags_[j];
        positions_[hole] = positions_[j];
        hole = j;
      }
    }
    tags_[hole] = kEmptyTag;
    --size_;
  }

  template <class KeyOf>
  void Grow(std::size_t n, const KeyOf& keyOf) {
    if (capacity_ / 5 * 4 >= n && capacity_ != 0) return;
    Rebuild(CapacityFor(n), keyOf);
  }
  template <class KeyOf>
  void Rebuild(std::size_t capacity, const KeyOf& keyOf) {
    FlatIndex old;
    old.Swap(*this);
    Allocate(capacity);
    size_ = old.size_;
    for (std::size_t i = 0; i < old.capacity_; ++i)
      if (old.tags_[i] != kEmptyTag) Place(old.positions_[i], Hash(keyOf(old.positions_[i])));
  }

  void Allocate(std::size_t capacity) {
    tags_.reset();
    positions_.reset();
    capacity_ = capacity;
    bits_ = 0;
    while ((std::size_t{1} << bits_) < capacity) ++bits_;
    size_ = 0;
    if (capacity == 0) return;
    tags_ = std::make_unique<uint8_t[]>(capacity);  // zeroed: every slot empty
    positions_ = std::make_unique<Position[]>(capacity);
  }

  void Swap(FlatIndex& other) noexcept {
    std::swap(tags_, other.tags_);
    std::swap(positions_, other.positions_);
    std::swap(capacity_, other.capacity_);
    std::swap(bits_, other.bits_);
    std::swap(size_, other.size_);
  }

  std::unique_ptr<uint8_t[]> tags_;
  std::unique_ptr<Position[]> positions_;
  std::size_t capacity_ = 0;
  unsigned bits_ = 0;
  std::size_t size_ = 0;
};

}  // namespace vt
