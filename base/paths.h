// Where the program keeps its files.
#pragma once
#include <string>

namespace vt {

// The data folder with a trailing "/": $VELTRANE_DATA when set, else
// $XDG_DATA_HOME/Veltrane/ (default ~/.local/share/Veltrane/).
std::string DefaultDataFolder();
// Per-user secrets and certificates, outside the data folder: $XDG_CONFIG_HOME/Veltrane/.
std::string ConfigFolder();
// Help pages shipped beside the program (help/), or in the source tree while developing.
std::string HelpFolder();
// Creates the folder (and its parents) with mode 0700 when missing. True when it exists.
[[nodiscard]] bool EnsureFolder(const std::string& path);
// An existing folder of this user loses every permission of group and others (mode 0700 at
// most); a folder of another owner, or none, is left alone.
void TightenFolder(const std::string& path);
// Creates gDataPath and its subfolders Temp, Temp/Unzip, Cleanup and Attachments.
[[nodiscard]] bool CreateDataFolders();
// The user's home folder with a trailing "/".
std::string HomeFolder();

}  // namespace vt
