// Where the program keeps its files.
#pragma once
#include <string>
#include <vector>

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
// The folders the programs make and use inside the data folder, parents first (the
// hand-over queue is made when something is handed over).
inline constexpr const char* kOwnFolders[] = {"Temp", "Temp/Unzip", "Temp/HandOver", "Cleanup", "Attachments"};
// True when each folder of rel below root that exists is a real folder of this user, not a
// link or anything else (root itself may be a link, as the user chose it).
bool PlainFolder(const std::string& root, const std::string& rel);
// Creates gDataPath and its subfolders Temp, Temp/Unzip, Cleanup and Attachments. Whatever
// stands at the name of one of our folders that is not a real folder of this user (a link
// to another folder, a file, another user's folder) is first moved aside into the data
// folder ("<name>.moved-<date>", "/" as "-"), so that nothing the programs write or empty there reaches
// another place; false when it could not be.
[[nodiscard]] bool CreateDataFolders();
// Whatever stands at the name of one of the programs' own files in the data folder (rel)
// that is not a regular file (a pipe, a device, a link, a folder; with folderToo a real
// folder stays) is moved aside the same way, so that nothing waits on it, reads or writes
// through it, and a new file can be made. True when the name is free or holds a regular
// file (or kept folder) now.
bool MoveAsideUnlessFile(const std::string& rel, bool folderToo = false);
// The same by the full path: nothing is done (and false returned) for a path outside the
// data folder.
bool MoveAsideUnlessFileAt(const std::string& path, bool folderToo = false);
// What CreateDataFolders and MoveAsideUnlessFile moved aside since the last call: the
// name in the data folder and the name it has now ("" when it could not be moved); file
// for one of the programs' files, else a folder.
struct MovedFolder {
  std::string folder, movedTo;
  bool file = false;
};
std::vector<MovedFolder> TakeMovedFolders();
// The user's home folder with a trailing "/".
std::string HomeFolder();

}  // namespace vt
