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

namespace {

constexpr std::size_t kMaxNameBytes = 200;
// An extension longer than this is no extension a program would know a file by.
constexpr std::size_t kMaxKeptExtensionBytes = 32;

}  // namespace

std::string SafeFileName(std::string_view name) {
  const std::string bare = GetFileName(name);
  std::string out;
  out.reserve(bare.size());
  for (std::size_t i = 0; i < bare.size(); ++i) {
    const char ch = bare[i];
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) continue;
    if (ch == '*' || ch == '?' || ch == '"' || ch == '<' || ch == '>' || ch == '|') {
      out.push_back('_');
      continue;
    }
    out.push_back(ch);
  }
  // A mark that steers the direction of text makes a name read otherwise than it is
  // ("photo" U+202E "gpj.exe" reads as a picture).
  out = vt::TrimWhite(vt::DropDirectionMarks(out));
  // A leading dot would hide the file (and "." and ".." name folders).
  while (!out.empty() && out[0] == '.') out.erase(0, 1);
  if (out.size() > kMaxNameBytes) {
    // A long name is cut in its stem: the extension says what the file is.
    const std::size_t dot = out.find_last_of('.');
    const std::size_t extBytes = dot == std::string::npos ? 0 : out.size() - dot;
    if (extBytes > 1 && extBytes <= kMaxKeptExtensionBytes)
      out = vt::CutToBytes(std::string_view(out).substr(0, dot), kMaxNameBytes - extBytes) + out.substr(dot);
    else
      out = vt::CutToBytes(out, kMaxNameBytes);
  }
  if (out.empty()) out = "file";
  return out;
}

}  // namespace modTools
