// A small settings file of the user's, "settings.ini" in the config folder: one
// "root\key path\value name=value" line per value, names compared without letter case.
// A file left under the earlier name "registry.ini" is taken over on first use.
#pragma once
#include <cstdint>
#include <string>

namespace modTools {

// The settings file's path.
std::string SettingsFilePath();
// -1 when the value was read (out set), else 0 and out "".
int16_t ReadSetting(const std::string& root, const std::string& keyPath, const std::string& valueName,
                    std::string& out);
// Adds or replaces the value (line breaks in it become spaces). True when written.
[[nodiscard]] bool WriteSetting(const std::string& root, const std::string& keyPath, const std::string& valueName,
                                const std::string& value);

// The name under which the rest of the program reads a setting.
inline int16_t ReadRegistry(const std::string& root, const std::string& keyPath, const std::string& valueName,
                            std::string& out) {
  return ReadSetting(root, keyPath, valueName, out);
}

}  // namespace modTools
