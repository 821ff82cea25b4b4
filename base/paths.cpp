#include "base/paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "base/globals.h"
#include "base/system.h"

namespace vt {

namespace {
std::string WithSlash(std::string s) {
  if (!s.empty() && s.back() != '/') s.push_back('/');
  return s;
}
std::string EnvOr(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? std::string(v) : std::string();
}
}  // namespace

std::string HomeFolder() {
  std::string home = EnvOr("HOME");
  if (home.empty()) {
    if (passwd* pw = ::getpwuid(::getuid())) home = pw->pw_dir ? pw->pw_dir : "";
  }
  if (home.empty()) home = "/tmp";
  return WithSlash(home);
}

std::string DefaultDataFolder() {
  std::string d = EnvOr("VELTRANE_DATA");
  if (!d.empty()) return WithSlash(d);
  std::string xdg = EnvOr("XDG_DATA_HOME");
  if (xdg.empty()) xdg = HomeFolder() + ".local/share";
  return WithSlash(xdg) + "Veltrane/";
}

std::string ConfigFolder() {
  std::string xdg = EnvOr("XDG_CONFIG_HOME");
  if (xdg.empty()) xdg = HomeFolder() + ".config";
  return WithSlash(xdg) + "Veltrane/";
}

std::string HelpFolder() {
  std::string beside = modTools::ProgramFolder() + "help/";
  struct stat st {};
  if (::stat(beside.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return beside;
#ifdef VELTRANE_SOURCE_HELP
  return VELTRANE_SOURCE_HELP "/";
#else
  return beside;
#endif
}

bool EnsureFolder(const std::string& path) {
  if (path.empty()) return false;
  std::string p;
  std::size_t i = 0;
  while (i <= path.size()) {
    std::size_t slash = path.find('/', i);
    if (slash == std::string::npos) slash = path.size();
    p = path.substr(0, slash);
    if (!p.empty()) {
      if (::mkdir(p.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    i = slash + 1;
  }
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void TightenFolder(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return;
  if ((st.st_mode & 077) != 0) ::chmod(path.c_str(), st.st_mode & 07700);
}

bool CreateDataFolders() {
  bool ok = EnsureFolder(gDataPath);
  for (const char* sub : {"Temp", "Temp/Unzip", "Cleanup", "Attachments"}) ok = EnsureFolder(gDataPath + sub) && ok;
  return ok;
}

}  // namespace vt
