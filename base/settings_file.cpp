#include "base/settings_file.h"

#include <cerrno>
#include <cstdio>
#include <sstream>

#include "base/atomic_write.h"
#include "base/file_system.h"
#include "base/paths.h"
#include "base/text.h"

namespace modTools {

namespace {

std::string SettingId(const std::string& root, const std::string& keyPath, const std::string& valueName) {
  std::string id = root + "\\" + keyPath + "\\" + valueName;
  for (char& c : id)
    if (c == '\n' || c == '\r' || c == '=') c = '_';
  return id;
}

// Earlier versions kept the same lines under this name; the first read or write moves
// the file to its present name unless that one already exists.
void TakeOverEarlierFile() {
  const std::string earlier = vt::ConfigFolder() + "registry.ini";
  const std::string present = SettingsFilePath();
  if (FileExists(earlier) && !FileExists(present)) std::rename(earlier.c_str(), present.c_str());
}

}  // namespace

std::string SettingsFilePath() { return vt::ConfigFolder() + "settings.ini"; }

int16_t ReadSetting(const std::string& root, const std::string& keyPath, const std::string& valueName,
                    std::string& out) {
  out.clear();
  TakeOverEarlierFile();
  std::string bytes;
  if (!ReadAllBytes(SettingsFilePath(), bytes, kMaxSmallFileBytes)) return 0;
  std::string id = SettingId(root, keyPath, valueName);
  std::istringstream in(bytes);
  std::string line;
  while (std::getline(in, line)) {
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    if (vt::EqualsNoCase(line.substr(0, eq), id)) {
      out = line.substr(eq + 1);
      return -1;
    }
  }
  return 0;
}

bool WriteSetting(const std::string& root, const std::string& keyPath, const std::string& valueName,
                  const std::string& value) {
  TakeOverEarlierFile();
  std::string bytes;
  // No file yet: the setting is the first. One that is there but was not read (over its
  // bound) is never written over with this one setting.
  if (!ReadAllBytes(SettingsFilePath(), bytes, kMaxSmallFileBytes) && errno != ENOENT) return false;
  std::string id = SettingId(root, keyPath, valueName);
  std::string clean = value;
  for (char& c : clean)
    if (c == '\n' || c == '\r') c = ' ';
  std::istringstream in(bytes);
  std::string line, out;
  bool done = false;
  while (std::getline(in, line)) {
    auto eq = line.find('=');
    if (eq != std::string::npos && vt::EqualsNoCase(line.substr(0, eq), id)) {
      if (!done) out += id + "=" + clean + "\n";
      done = true;
      continue;
    }
    if (!line.empty()) out += line + "\n";
  }
  if (!done) out += id + "=" + clean + "\n";
  (void)vt::EnsureFolder(vt::ConfigFolder());  // without it the write below fails and says so
  return AtomicWriteFile(SettingsFilePath(), out);
}

}  // namespace modTools
