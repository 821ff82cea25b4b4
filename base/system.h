// The system the program runs on: its name and the folders the program takes from it.
// The procedures keep the names the rest of the program calls them by; what each one means
// on this system is written beside it.
#pragma once
#include <cstdint>
#include <string>

namespace modTools {

// The root every path of the program lives under: "/".
std::string GetSystemDrive();
// The system's shared data folder: "/usr/share/".
std::string GetWindowsFolder();
// The folder of the new-mail sounds: sounds/ beside the program.
std::string GetMediaFolder();
// The operating system's name (PRETTY_NAME of /etc/os-release): -1 when read (out set),
// else 0 and out unchanged.
int16_t GetWindowsName(std::string& out);
// Folder of the running program (with trailing "/").
std::string ProgramFolder();

}  // namespace modTools
