#include "base/file_names.h"

#include <string>

#include "base/text.h"

namespace modTools {

void SplitPath(const std::string& path, std::string& folder, std::string& name) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) {
    folder = ".";
    name = path;
  } else {
    folder = slash == 0 ? "/" : path.substr(0, slash);
    name = path.substr(slash + 1);
  }
}

std::string GetFileName(std::string_view path) {
  auto p = path.find_last_of("/\\");
  std::string_view name = p == std::string_view::npos ? path : path.substr(p + 1);
  auto c = name.find_last_of(':');
  if (c != std::string_view::npos) name = name.substr(c + 1);
  return std::string(name);
}

std::string GetExtension(std::string_view path) {
  auto dot = path.find_last_of('.');
  if (dot == std::string_view::npos || dot + 1 == path.size()) return "";
  return vt::ToLowerAscii(path.substr(dot + 1));
}

std::string GetBaseName(std::string_view path) {
  std::string name = GetFileName(path);
  auto dot = name.find_last_of('.');
  if (dot == std::string::npos) return name;
  return name.substr(0, dot);
}

std::string SafeFileName(std::string_view name) {
  std::string bare = GetFileName(name);
  std::string out;
  out.reserve(bare.size());
  for (char ch : bare) {
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) continue;
    if (ch == '*' || ch == '?' || ch == '"' || ch == '<' || ch == '>' || ch == '|') {
      out.push_back('_');
      continue;
    }
    out.push_back(ch);
  }
  out = vt::TrimWhite(out);
  // A leading dot would hide the file (and "." and ".." name folders).
  while (!out.empty() && out[0] == '.') out.erase(0, 1);
  out = vt::CutToBytes(out, 200);
  if (out.empty()) out = "file";
  return out;
}

}  // namespace modTools
