/*
 * Tells the program its fixed folders, the folder it runs from and the system's name.
 */
#include "base/system.h"

#include <unistd.h>

#include <climits>
#include <fstream>

namespace modTools {

std::string GetSystemDrive() { return "/"; }

std::string GetWindowsFolder() { return "/usr/share/"; }

std::string GetMediaFolder() { return ProgramFolder() + "sounds/"; }

int16_t GetWindowsName(std::string& out) {
  std::ifstream in("/etc/os-release");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("PRETTY_NAME=", 0) == 0) {
      std::string v = line.substr(12);
      // One matching pair of quotes is stripped; the size test keeps a lone quote from matching
      // itself.
      if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
      out = v;
      return -1;
    }
  }
  return 0;
}

std::string ProgramFolder() {
  char buf[PATH_MAX];
  // readlink adds no terminating zero, so the string is built from the returned length;
  // "/opt/v/app" gives "/opt/v/".
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "./";
  std::string exe(buf, static_cast<std::size_t>(n));
  auto slash = exe.find_last_of('/');
  return slash == std::string::npos ? "./" : exe.substr(0, slash + 1);
}

}  // namespace modTools
