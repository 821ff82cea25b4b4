// The user's alphabetical order (the collation of LC_COLLATE, which the client takes from
// the environment at start): lists that sort names and subjects order them by collation
// keys, byte strings that compare (as bytes) the way their texts collate. Letter case and
// accents count only where the letters are otherwise equal. Under the C or POSIX locale the
// order is that of the bytes, ASCII letter case counting only between otherwise equal texts.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace vt {

// Appends the collation key of the text to out. A key never holds a zero byte, so a zero
// byte after it ends it before any byte of a longer key: "ab" before "abc". A text is read
// up to a zero byte in it.
void AppendCollationKey(std::string& out, std::string_view text);
// How many keys this process has made (for tests and benches that check what a step costs).
uint64_t CollationKeysMade();
// The key alone.
std::string CollationKey(std::string_view text);
// Negative, 0 or positive as a orders before, with or after b (as their keys compare).
int CollateTexts(std::string_view a, std::string_view b);

}  // namespace vt
