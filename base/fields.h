// Delimited text fields ("a,b,c"): fields are counted from 1 and positions are 1-based
// byte positions; a missing field gives -1 or "".
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace modTools {

// The number of fields: delimiters plus one, 0 for the empty text (the delimiter is one byte).
int32_t FieldCount(std::string_view text, std::string_view delimiter);
int32_t FieldStart(std::string_view text, int32_t n, std::string_view delimiter);
int32_t FieldEnd(std::string_view text, int32_t n, std::string_view delimiter);
// Field n with spaces removed at both ends.
std::string GetField(std::string_view text, int32_t n, std::string_view delimiter);
// The first field of the list that the text contains (the case of every letter ignored,
// vt::ContainsCaseFolded), -1 when none.
int32_t FindField(std::string_view text, std::string_view list, std::string_view delimiter);
// Whether the text contains an entry of the list (case ignored, as above). Empty entries, as
// after a comma at the end of a typed list, are skipped: they would match every text.
bool HasListEntry(std::string_view text, std::string_view list, std::string_view delimiter);
// 1 when the byte at the position is an ASCII letter or digit, else -1.
int16_t IsAlphanumeric(std::string_view text, int32_t position);

}  // namespace modTools
