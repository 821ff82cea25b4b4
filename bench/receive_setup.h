// What the receive benchmarks share: the loopback Dovecot and Postfix of the tests
// (tests/servers/mailtest-servers.sh) started into a work folder and stopped again, and
// fetchmail fetching the same mailbox ("keep", "fetchall", plain POP3, into a BSMTP file)
// for comparison.
#pragma once
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Runs a command line through the shell; its exit code, -1 when it did not exit.
inline int Shell(const std::string& cmd) {
  int rc = std::system(cmd.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// The KEY=value lines of the servers' environment file.
inline std::map<std::string, std::string> ReadEnv(const std::string& path) {
  std::map<std::string, std::string> kv;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    size_t eq = line.find('=');
    if (eq != std::string::npos) kv[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return kv;
}

// A message for the user when this process cannot run a receive benchmark (it must be
// root to start the servers, and fetchmail must be installed); "" when it can.
inline std::string CannotRun() {
  if (geteuid() != 0) return "run as root (it starts Dovecot and Postfix on loopback)";
  if (Shell("command -v fetchmail >/dev/null") != 0) return "fetchmail is missing (scripts/setup-deps.sh installs it)";
  return "";
}

// The test servers, started in a fresh work folder (named after tmpl, "XXXXXX" last).
class LoopbackServers {
 public:
  explicit LoopbackServers(const char* tmpl) {
    std::string t = tmpl;
    work_ = mkdtemp(t.data()) ? t : "";
    envFile_ = work_ + "/servers.env";
    started_ = !work_.empty() && Shell("'" + script_ + "' fixture-start '" + envFile_ + "' >/dev/null") == 0;
    if (started_) env_ = ReadEnv(envFile_);
  }
  // Stops the servers and removes the work folder.
  ~LoopbackServers() {
    Stop();
    if (!work_.empty()) Shell("rm -rf '" + work_ + "'");
  }
  LoopbackServers(const LoopbackServers&) = delete;
  LoopbackServers& operator=(const LoopbackServers&) = delete;

  bool Started() const { return started_; }
  const std::string& Work() const { return work_; }
  int Pop3Port() { return std::atoi(env_["POP3_PORT"].c_str()); }
  // The folder of the servers' mailboxes (alice's maildir is mail/alice/Maildir in it).
  std::string MailDir() { return env_["MAILTEST_DIR"]; }
  // Puts count small messages into alice's mailbox.
  void Seed(int count) { Shell("'" + script_ + "' seed '" + MailDir() + "' alice " + std::to_string(count)); }
  // Stops the servers (once).
  void Stop() {
    if (!started_) return;
    started_ = false;
    Shell("'" + script_ + "' fixture-stop '" + envFile_ + "' >/dev/null");
  }

 private:
  std::string script_ = std::string(VELTRANE_SOURCE_DIR) + "/tests/servers/mailtest-servers.sh";
  std::string work_, envFile_;
  std::map<std::string, std::string> env_;
  bool started_ = false;
};

// fetchmail over alice's mailbox at 127.0.0.1:port: keep everything, fetch all, plain POP3
// (STLS off), the messages into a BSMTP file (no delivery process per message).
class Fetchmail {
 public:
  Fetchmail(const std::string& work, int port) : work_(work), rcFile_(work + "/fetchmailrc") {
    {
      std::ofstream rcOut(rcFile_);
      rcOut << "set no syslog\n"
            << "poll 127.0.0.1 proto pop3 port " << port << " user \"alice\" password \"secret\" is \"root\" here "
            << "options keep fetchall no rewrite sslproto ''\n";
    }
    chmod(rcFile_.c_str(), 0600);
  }

  struct Run {
    int exitCode = -1;
    int messages = 0;  // in the BSMTP file
    double ms = 0;
  };
  // One fetch of the whole mailbox, timed; fetchmail's own output goes to fetchmail.log in
  // the work folder.
  Run Fetch() const {
    Run r;
    const std::string out = work_ + "/out.bsmtp";
    unlink(out.c_str());
    const auto t0 = Clock::now();
    r.exitCode = Shell("FETCHMAILHOME='" + work_ + "' fetchmail -f '" + rcFile_ + "' --bsmtp '" + out +
                       "' --nodetach --silent >'" + work_ + "/fetchmail.log' 2>&1");
    r.ms = Ms(Clock::now() - t0);
    std::ifstream in(out);
    std::string line;
    while (std::getline(in, line))
      if (line.rfind("MAIL FROM:", 0) == 0) ++r.messages;
    return r;
  }
  // The failure line of a run that failed or fetched a wrong number of messages.
  void Report(const Run& r) const {
    std::fprintf(stderr, "fetchmail: exit %d, %d messages (see %s/fetchmail.log)\n", r.exitCode, r.messages,
                 work_.c_str());
  }

 private:
  std::string work_, rcFile_;
};

}  // namespace bench
