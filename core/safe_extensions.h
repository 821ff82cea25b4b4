// The text form of the approved attachment types: the list shown for editing and the
// edited text read back into a list; and the types that run a program when opened here.
#pragma once
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace vt {

// The attachment types that run a program (or install one) when they are opened on this
// system. They count as banned beside the banned list that the user and the definitions
// keep, which stays as it is; the approved list still comes first when a file is opened.
inline constexpr auto kRunnableExtensions = std::to_array<std::string_view>(
    {"desktop",    "sh",   "bash", "zsh",  "csh", "tcsh", "ksh", "fish", "run", "bin", "AppImage", "flatpak",
     "flatpakref", "snap", "jar",  "jnlp", "py",  "pyc",  "pyz", "pl",   "rb",  "deb", "rpm"});
// What the security options say of them, before the list of them.
inline constexpr const char* kAlwaysBannedText =
    "Attachments of these types run programs on this system and always count as banned attachment types, "
    "whatever the banned list holds: ";
// True when the extension (without its dot) is one of them, compared as a whole extension
// without regard to case.
bool RunsProgramHere(std::string_view extension);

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
