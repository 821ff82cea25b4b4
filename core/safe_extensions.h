// The text form of the approved attachment types: the list shown for editing and the
// edited text read back into a list.
#pragma once
#include <string>
#include <vector>

namespace vt {

// The entries sorted alphabetically (letter case ignored), joined by ", "; "" for none.
// The list itself keeps its order.
std::string SafeExtensionsText(const std::vector<std::string>& extensions);
// Cleans an edited text: every "." and every line break (CR LF, lone CR, lone LF) removed,
// leading and trailing blanks trimmed.
std::string CleanSafeExtensionsText(const std::string& text);
// The entries of a cleaned text: split at ",", each trimmed of blanks, in the order typed,
// case and duplicates kept; empty entries are skipped (an empty entry would approve every
// file name without extension).
std::vector<std::string> ParseSafeExtensions(const std::string& cleaned);

}  // namespace vt
