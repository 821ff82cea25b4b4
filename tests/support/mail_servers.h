// Access to the loopback Dovecot + Postfix pair that tests/servers/mailtest-servers.sh
// started for a test run (veltrane_test_folder ... MAILSERVERS): ports, test CA, and the
// users' maildirs, which tests fill and read directly. Each test program has a mail domain
// of its own on the shared pair ($VT_MAILTEST_DOMAIN): its users alice, bob and carol are
// alice@<domain> etc., so programs run side by side without touching each other's mail.
#pragma once
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace vt::test {

struct MailServers {
  bool ok = false;
  std::string dir, ca, domain;
  bool ownDomain = false;  // users log in as name@domain (not the pair's default domain)
  int pop3 = 0, pop3s = 0, smtp = 0, smtps = 0;

  // Reads the file named by $VT_MAILTEST_ENV; the domain is $VT_MAILTEST_DOMAIN where set.
  // The servers of this test run come first: $VT_MAILTEST_ENV.run-<id of the parent
  // process>, which the CTest run that started this program wrote (its fixture starts the
  // servers with "per-run"); the name found is handed on to the programs this one starts.
  static MailServers Load() {
    MailServers s;
    const char* given = std::getenv("VT_MAILTEST_ENV");
    if (!given) return s;
    std::string path = std::string(given) + ".run-" + std::to_string(getppid());
    if (access(path.c_str(), R_OK) == 0)
      setenv("VT_MAILTEST_ENV", path.c_str(), 1);
    else
      path = given;
    std::ifstream in(path);
    std::map<std::string, std::string> kv;
    std::string line;
    while (std::getline(in, line)) {
      size_t eq = line.find('=');
      if (eq != std::string::npos) kv[line.substr(0, eq)] = line.substr(eq + 1);
    }
    s.dir = kv["MAILTEST_DIR"];
    s.ca = kv["MAILTEST_CA"];
    s.domain = kv["MAILTEST_DOMAIN"];
    const char* own = std::getenv("VT_MAILTEST_DOMAIN");
    if (own && *own && std::string(own) != s.domain) {
      s.domain = own;
      s.ownDomain = true;
    }
    s.pop3 = std::atoi(kv["POP3_PORT"].c_str());
    s.pop3s = std::atoi(kv["POP3S_PORT"].c_str());
    s.smtp = std::atoi(kv["SMTP_PORT"].c_str());
    s.smtps = std::atoi(kv["SMTPS_PORT"].c_str());
    s.ok = !s.dir.empty() && s.pop3 > 0;
    return s;
  }

  // The name the user logs in with on POP3 and SMTP (none stays none).
  std::string Login(const std::string& user) const { return ownDomain && !user.empty() ? user + "@" + domain : user; }
  std::string Maildir(const std::string& user) const {
    return dir + "/mail/" + (ownDomain ? domain + "/" : "") + user + "/Maildir/";
  }

  // Files of the user's mailbox (new/ and cur/), full paths.
  std::vector<std::string> Files(const std::string& user) const {
    std::vector<std::string> out;
    for (const char* sub : {"new/", "cur/"}) {
      std::string d = Maildir(user) + sub;
      if (DIR* dp = opendir(d.c_str())) {
        while (dirent* e = readdir(dp))
          if (e->d_name[0] != '.') out.push_back(d + e->d_name);
        closedir(dp);
      }
    }
    return out;
  }
  int Count(const std::string& user) const { return static_cast<int>(Files(user).size()); }

  void Clear(const std::string& user) const {
    for (const std::string& f : Files(user)) unlink(f.c_str());
  }

  // Puts a message straight into the maildir (owned like the maildir, so the server may
  // delete it). Messages put one after another keep their order on the server.
  void Put(const std::string& user, const std::string& message) const {
    static int seq = 0;
    std::string md = Maildir(user);
    struct stat st {};
    stat(md.c_str(), &st);
    ++seq;
    std::string name = std::to_string(time(nullptr) + seq) + ".M" + std::to_string(seq) + "P" +
                       std::to_string(getpid()) + ".vttest";
    std::string tmp = md + "tmp/" + name;
    {
      std::ofstream out(tmp, std::ios::binary);
      out << message;
    }
    if (chown(tmp.c_str(), st.st_uid, st.st_gid) != 0) {
    }
    rename(tmp.c_str(), (md + "new/" + name).c_str());
  }

  // Waits until the user's mailbox holds n messages (Postfix delivers in the background).
  bool WaitCount(const std::string& user, int n, int seconds = 15) const {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
      if (Count(user) >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return Count(user) >= n;
  }

  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
};

// A port of 127.0.0.1 on which nothing listens (taken from the system, then released).
inline int ClosedPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

// Runs a shell command line (fixed texts of the test only); its exit status.
inline int RunShell(const std::string& cmd) {
  int rc = std::system((cmd + " >/dev/null 2>&1").c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

}  // namespace vt::test
