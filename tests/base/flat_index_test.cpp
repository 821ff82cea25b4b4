#include "base/flat_index.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// The caller's side: keys stored by position (a removed position keeps no key), and the
// same mapping kept by a standard map to check the index against.
struct Harness {
  std::vector<std::string> keys;
  std::unordered_map<std::string, uint32_t> model;
  vt::FlatIndex index;

  auto KeyOf() const {
    return [this](vt::FlatIndex::Position at) -> std::string_view { return keys.at(at); };
  }
  void Add(const std::string& key) {
    keys.push_back(key);
    const auto at = static_cast<uint32_t>(keys.size() - 1);
    const bool added = index.Insert(at, KeyOf());
    ASSERT_EQ(added, model.emplace(key, at).second) << key;
    if (!added) keys.pop_back();
  }
  void Erase(const std::string& key) { ASSERT_EQ(index.Erase(key, KeyOf()), model.erase(key) == 1) << key; }
  // Files the key under a new position, as a list that moves its entries does.
  void Move(const std::string& key) {
    auto it = model.find(key);
    keys.push_back(key);
    const auto at = static_cast<uint32_t>(keys.size() - 1);
    ASSERT_EQ(index.Update(key, at, KeyOf()), it != model.end()) << key;
    if (it == model.end()) {
      keys.pop_back();
      return;
    }
    keys[it->second].clear();
    it->second = at;
  }
  void Rekey(const std::string& from, const std::string& to) {
    auto it = model.find(from);
    if (it == model.end() || model.count(to)) return;
    const uint32_t at = it->second;
    ASSERT_TRUE(index.Erase(from, KeyOf()));
    keys[at] = to;
    index.InsertNew(at, KeyOf());
    model.erase(it);
    model.emplace(to, at);
  }
  void CheckAll(const std::vector<std::string>& probes) const {
    ASSERT_EQ(index.size(), model.size());
    for (const auto& [key, at] : model) {
      auto found = index.Find(key, KeyOf());
      ASSERT_TRUE(found.has_value()) << key;
      ASSERT_EQ(*found, at) << key;
    }
    for (const auto& key : probes) {
      auto it = model.find(key);
      auto found = index.Find(key, KeyOf());
      ASSERT_EQ(found.has_value(), it != model.end()) << key;
      if (found) {
        ASSERT_EQ(*found, it->second) << key;
      }
    }
  }
};

}  // namespace

// Random mixes of every operation over a small key space (so keys come back after their
// removal and collide with what is filed), checked against a standard map after each round.
TEST(FlatIndex, MatchesAStandardMapUnderRandomOperations) {
  Harness h;
  std::mt19937 rng(34);
  // Short and long keys, the empty key among them, with common prefixes.
  std::vector<std::string> space;
  for (int i = 0; i < 3000; ++i)
    space.push_back(i % 7 == 0 ? std::to_string(i) : "Mail" + std::to_string(i * 7919) + "abcdef.xml");
  space.push_back("");
  auto pick = [&] { return space[std::uniform_int_distribution<std::size_t>(0, space.size() - 1)(rng)]; };
  for (int round = 0; round < 60; ++round) {
    for (int step = 0; step < 400; ++step) {
      const int op = std::uniform_int_distribution<int>(0, 9)(rng);
      if (op < 4) {
        h.Add(pick());
      } else if (op < 7) {
        h.Erase(pick());
      } else if (op < 8) {
        h.Move(pick());
      } else {
        h.Rekey(pick(), pick());
      }
      if (HasFatalFailure()) return;
    }
    if (round % 10 == 3) h.index.Rehash(0, h.KeyOf());
    if (round % 10 == 6) h.index.Reserve(h.model.size() * 3, h.KeyOf());
    h.CheckAll({pick(), pick(), pick(), "absent", ""});
    if (HasFatalFailure()) return;
    EXPECT_LE(h.index.size() * 5, h.index.capacity() * 4);
  }
}

// Every entry removed one by one (in filing order and in reverse), then filed again: no
// entry is lost or left behind by the shifts, and the table reads empty in between.
TEST(FlatIndex, EraseEveryEntryOneByOneThenFileAgain) {
  for (bool reverse : {false, true}) {
    Harness h;
    const int n = 20000;
    for (int i = 0; i < n; ++i) h.Add("k" + std::to_string(i));
    for (int i = 0; i < n; ++i) {
      const int k = reverse ? n - 1 - i : i;
      h.Erase("k" + std::to_string(k));
      if (i % 4999 == 0) h.CheckAll({"k" + std::to_string(k)});
      if (HasFatalFailure()) return;
    }
    EXPECT_TRUE(h.index.empty());
    EXPECT_FALSE(h.index.Find("k0", h.KeyOf()).has_value());
    for (int i = 0; i < n; i += 3) h.Add("k" + std::to_string(i));
    h.CheckAll({"k1", "k3", "k" + std::to_string(n)});
    h.index.Clear();
    EXPECT_TRUE(h.index.empty());
    EXPECT_FALSE(h.index.Contains("k3", h.KeyOf()));
  }
}

// Entries inserted into and removed from the middle of the caller's list: Shift keeps every
// key on its entry; a copy and a moved-from index stand on their own.
TEST(FlatIndex, ShiftFollowsAListThatMovesItsEntries) {
  std::vector<std::string> list;
  vt::FlatIndex index;
  auto keyOf = [&](vt::FlatIndex::Position at) -> std::string_view { return list.at(at); };
  std::mt19937 rng(7);
  for (int i = 0; i < 3000; ++i) {
    const std::string key = "row" + std::to_string(i);
    const bool remove = !list.empty() && std::uniform_int_distribution<int>(0, 3)(rng) == 0;
    const auto at = std::uniform_int_distribution<std::size_t>(0, list.size() - (remove ? 1 : 0))(rng);
    if (remove) {
      ASSERT_TRUE(index.Erase(list[at], keyOf));
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(at));
      index.Shift(static_cast<vt::FlatIndex::Position>(at + 1), -1);
    } else {
      list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), key);
      index.Shift(static_cast<vt::FlatIndex::Position>(at), 1);
      ASSERT_TRUE(index.Insert(static_cast<vt::FlatIndex::Position>(at), keyOf));
    }
  }
  ASSERT_EQ(index.size(), list.size());
  for (std::size_t i = 0; i < list.size(); ++i) ASSERT_EQ(index.Find(list[i], keyOf), i) << list[i];

  vt::FlatIndex copy = index;
  vt::FlatIndex moved = std::move(index);
  ASSERT_TRUE(copy.Erase(list[0], keyOf));
  EXPECT_EQ(moved.Find(list[0], keyOf), 0u);
  EXPECT_EQ(moved.size(), list.size());
  EXPECT_EQ(copy.size(), list.size() - 1);
}
