// Row helpers shared by the list panes' models (message list, notebook list): the sorted
// insert of a list kept sorted on its sort text, the find filter of a running search, and
// the sort mark of a column header.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/controls/controls.h"

namespace vt::list_rows {

// Adds a row at its sorted place when the list keeps itself sorted on its first column
// (else at the end); `at` receives the row's 1-based position. nullptr when the key is
// taken.
controls::ListItem* AddSortedRow(controls::ListView& list, const std::string& key, const std::string& text,
                                 int32_t* at = nullptr);
// True unless a search runs (searching 1 with a find text) and none of the fields holds
// the find text (case-insensitive).
bool FindMatches(int16_t searching, const std::string& find, std::initializer_list<std::string_view> fields);
// A header's sort mark is compared as a number: "1", " 1" and "01" all count.
bool TagIsOne(const std::string& tag);
// True when the 1-based column exists and its header carries the sort mark.
bool HeaderMarked(const controls::ListView& list, std::size_t column);
// The places of the texts in the user's alphabetical order (base/collation.h): 1 for the
// first, equal texts the same place, each next text one more. Each text's key is made
// once; the sort compares keys as bytes.
std::vector<uint32_t> CollationRanks(const std::vector<std::string_view>& texts);
// The text cut to its first n characters (UTF-8), as a view.
std::string_view FirstChars(std::string_view text, std::size_t n);

}  // namespace vt::list_rows
