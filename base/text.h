// Text helpers shared by every layer: UTF-8 in memory, Windows-1252 accepted on input.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace vt {

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates).
bool IsValidUtf8(std::string_view bytes);

// Converts Windows-1252 bytes to UTF-8.
std::string Cp1252ToUtf8(std::string_view bytes);

// Text bytes as UTF-8 where no charset is known for them or they are said to be UTF-8 (raw
// 8-bit header text, a mail part labelled UTF-8 or not labelled, an imported file): valid
// UTF-8 stays as it is; text that is UTF-8 but for a few bytes (its well-formed characters
// of two to four bytes outnumber its malformed sequences) stays UTF-8, each malformed
// sequence (the longest start of a character that goes no further) becoming one U+FFFD;
// any other text is read as Windows-1252, byte by byte (8-bit text of old, where a lone
// pair of bytes that happens to be UTF-8 is no evidence).
std::string DecodeText(std::string_view bytes);
// The same for a text handed over: one that is UTF-8 already comes back without a copy.
std::string DecodeText(std::string&& bytes);

// Bytes read from a store, control or text file, as DecodeText reads them (files from
// older installations are Windows-1252 throughout).
std::string DecodeStoredText(std::string_view bytes);

// Cuts a UTF-8 text to at most maxBytes bytes without splitting a character.
std::string CutToBytes(std::string_view text, std::size_t maxBytes);

// Appends the UTF-8 form of one code point (at most 0x10FFFF; callers that must not write
// surrogates or NUL keep them out).
void AppendUtf8(std::string& out, char32_t cp);

// Length in bytes of the UTF-8 character that starts with lead (1 for a byte that starts
// none, so that a walk over broken text still moves on).
std::size_t Utf8CharLength(unsigned char lead);

// Case-insensitive (ASCII) helpers used for mail text comparisons.
std::string ToLowerAscii(std::string_view s);
std::string ToUpperAscii(std::string_view s);
bool EqualsNoCase(std::string_view a, std::string_view b);
// Position (0-based) of needle in hay ignoring ASCII case; npos when absent.
std::size_t FindNoCase(std::string_view hay, std::string_view needle, std::size_t from = 0);
bool ContainsNoCase(std::string_view hay, std::string_view needle);
bool StartsWithNoCase(std::string_view s, std::string_view prefix);

// Removes spaces (only ' ') at both ends.
std::string TrimSpaces(std::string_view s);
// Removes spaces, tabs, CR and LF at both ends.
std::string TrimWhite(std::string_view s);
// A header field's value without its comments ("(...)", nested; a backslash escapes the
// next character; none inside a quoted text), each comment read as a blank, and without
// blanks at both ends. Quoted text and quoted pairs are kept as written.
std::string WithoutComments(std::string_view value);

// The text without control characters: bytes below 0x20 (tab and line breaks too), DEL,
// and the UTF-8 forms of U+0080 to U+009F.
std::string DropControlChars(std::string_view s);

// The text as a window shows a name or subject that came from outside: without the marks
// that only steer the direction of text (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066
// to U+2069). Such a mark makes a text read otherwise than it is ("H" U+202E "gnp.exe"
// shows as "Hexe.png"). No mark is left, also none that dropping another would join.
std::string DropDirectionMarks(std::string_view s);

// Percent-decoding: "%41" is "A"; a "%" without two hexadecimal digits stays as it is;
// "+" stays "+".
std::string PercentDecode(std::string_view text);

}  // namespace vt
