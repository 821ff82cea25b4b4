// Comparing the user's text with the case of every letter ignored, in any script.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vt {

// Appends the case folding of UTF-8 text: Unicode's full folding, under which "Österreich"
// and "ÖSTERREICH" both read "österreich", "Σ", "σ" and "ς" all read "σ", and "Straße" and
// "STRASSE" both read "strasse". Bytes that start no well-formed character are copied as
// they are.
void AppendCaseFolded(std::string& out, std::string_view text);
std::string CaseFolded(std::string_view text);

// Where needle occurs in hay, both case folded: the position (0-based, in hay) of the
// character where the match begins; npos when it does not occur. An empty needle is found
// at 0. Mail texts and the user's own (the Find bar, the folders' filters, the lists of
// words) are compared with these; the protocols' words, which are ASCII by definition, with
// the ASCII helpers of text.h.
std::size_t FindCaseFolded(std::string_view hay, std::string_view needle);
bool ContainsCaseFolded(std::string_view hay, std::string_view needle);

// The characters of the text whose folding holds ASCII letters ("ß" folds to "ss", the
// Kelvin sign to "k", the ligature "ﬁ" to "fi"), as marks: 0 when it holds none. An ASCII
// needle is found in a text without one by its bytes alone, with the case of ASCII letters
// ignored.
uint8_t AsciiFoldMarks(std::string_view text);
// As ContainsCaseFolded, for a text whose AsciiFoldMarks the caller found before (a mail's
// body, when it was read or set): besides the ASCII letters, an ASCII needle is looked for
// only through the characters the marks name.
bool ContainsCaseFolded(std::string_view hay, std::string_view needle, uint8_t foldMarks);

// A text folded once, to be searched for many needles (a list of words); it points into
// the text, which outlives it.
class CaseFoldedText {
 public:
  explicit CaseFoldedText(std::string_view text);
  // As FindCaseFolded(text, needle).
  std::size_t Find(std::string_view needle) const;

 private:
  std::string_view text_;
  std::string folded_;  // empty for an ASCII text, which is searched as it is
  bool ascii_ = true;
};

}  // namespace vt
