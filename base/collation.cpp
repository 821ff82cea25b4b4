#include "base/collation.h"

#include <atomic>
#include <clocale>
#include <cstring>

#include "base/text.h"

namespace vt {

namespace {
// The C and POSIX locales (also "C.UTF-8") order bytes: the text in small ASCII letters,
// then, for texts equal but for case, the text as it is.
std::atomic<uint64_t> keysMade{0};

bool ByteOrder() {
  const char* name = std::setlocale(LC_COLLATE, nullptr);
  return !name || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0 || std::strncmp(name, "C.", 2) == 0;
}
}  // namespace

uint64_t CollationKeysMade() { return keysMade.load(std::memory_order_relaxed); }

void AppendCollationKey(std::string& out, std::string_view text) {
  keysMade.fetch_add(1, std::memory_order_relaxed);
  text = text.substr(0, text.find('\0'));
  if (ByteOrder()) {
    out += ToLowerAscii(text);
    out += '\x01';
    out += text;
    return;
  }
  // strxfrm reads a C string: the text is copied into a buffer kept for the next call.
  thread_local std::string source;
  source.assign(text);
  const std::size_t from = out.size();
  // Keys are a few bytes a character; one call mostly suffices.
  std::size_t room = source.size() * 8 + 16;
  for (;;) {
    out.resize(from + room);
    const std::size_t n = std::strxfrm(out.data() + from, source.c_str(), room);
    if (n < room) {
      out.resize(from + n);
      return;
    }
    room = n + 1;
  }
}

std::string CollationKey(std::string_view text) {
  std::string key;
  AppendCollationKey(key, text);
  return key;
}

int CollateTexts(std::string_view a, std::string_view b) { return CollationKey(a).compare(CollationKey(b)); }

}  // namespace vt
