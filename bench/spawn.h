// Starting one of our programs from a bench driver: its arguments, the driver's environment
// without what the run sets itself.
#pragma once
#include <spawn.h>
#include <sys/types.h>

#include <string>
#include <vector>

extern char** environ;

namespace bench {

// Starts program with the driver's environment less every variable that begins with one of
// `drop` ("VELTRANE_", "XDG_CONFIG_HOME=") or that `set` sets, then the entries of `set`
// ("NAME=value") in their order; args: its arguments. The process id, -1 when it could not
// be started.
inline pid_t SpawnProgram(const std::string& program, const std::vector<std::string>& drop,
                          const std::vector<std::string>& set, const std::vector<std::string>& args = {}) {
  auto dropped = [&](const std::string& v) {
    for (const std::string& prefix : drop)
      if (v.rfind(prefix, 0) == 0) return true;
    for (const std::string& s : set)
      if (v.rfind(s.substr(0, s.find('=') + 1), 0) == 0) return true;
    return false;
  };
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::string v = *e; !dropped(v)) env.push_back(std::move(v));
  env.insert(env.end(), set.begin(), set.end());
  std::vector<char*> envp;
  for (auto& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::vector<std::string> words = {program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  return pid;
}

}  // namespace bench
