// File names and their parts. Both "/" and "\" separate folders.
#pragma once
#include <string>
#include <string_view>

namespace modTools {

std::string GetFileName(std::string_view path);
// The extension in lower case, without the dot; "" when none.
std::string GetExtension(std::string_view path);
// The file name without its extension.
std::string GetBaseName(std::string_view path);

// A name that came from outside (mail, zip, stored file) reduced to a bare file name:
// last component after "/" or "\" or ":", no control characters, no marks that steer the
// direction of text, no wildcards, never "." or "..", never empty ("file" is used then), at
// most 200 bytes (a longer name is cut in its stem and keeps its extension).
std::string SafeFileName(std::string_view name);

// The path split at its last "/": the folder ("." when there is none, "/" for the root)
// and the name after it.
void SplitPath(const std::string& path, std::string& folder, std::string& name);

}  // namespace modTools
