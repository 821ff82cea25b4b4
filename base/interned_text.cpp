#include "base/interned_text.h"

#include <mutex>
#include <ostream>
#include <unordered_set>

#include "base/tallied.h"

namespace vt {

namespace {
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>()(text); }
};
}  // namespace

const std::string* InternedText::Intern(std::string_view text) {
  if (text.empty()) return detail::InternedEmpty();
  // Node-based, so the texts never move; never freed, so every pointer handed out stays valid.
  static std::mutex lock;
  static auto* texts = new std::unordered_set<std::string, TextHash, std::equal_to<>>();
  std::lock_guard<std::mutex> hold(lock);
  if (auto it = texts->find(text); it != texts->end()) return &*it;
  return &*texts->emplace(text).first;
}

std::ostream& operator<<(std::ostream& out, const InternedText& text) { return out << text.str(); }

bool detail::SameText(std::string_view a, std::string_view b) { return a == b; }

}  // namespace vt
