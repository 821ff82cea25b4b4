// Downloads 2,000 messages from a local Dovecot through the mail manager, and the same
// mailbox with fetchmail, in one run; prints both times and their ratio.
//
//   bench_pop3_fetch [count]        (as root: it starts its own servers on loopback)
//
// Ours is timed as the transfer program receives: message count, the listing with every
// header (TOP n 0), and every message fetched (pipelined when the server announces it),
// each parsed into a message object; also the fetches alone; the round trips the session
// used are printed. fetchmail runs with "keep" and "fetchall" and writes the
// messages into a BSMTP file (no delivery process per message). Each side runs three times,
// alternating; the best time of each counts. Copies are kept, so every round sees the same
// mailbox.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "platform/mail/mailman.h"

namespace {

using Clock = std::chrono::steady_clock;

int Shell(const std::string& cmd) {
  int rc = std::system(cmd.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

std::map<std::string, std::string> ReadEnv(const std::string& path) {
  std::map<std::string, std::string> kv;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    size_t eq = line.find('=');
    if (eq != std::string::npos) kv[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return kv;
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  int count = argc > 1 ? std::atoi(argv[1]) : 2000;
  if (geteuid() != 0) {
    std::fprintf(stderr, "bench_pop3_fetch: run as root (it starts Dovecot and Postfix on loopback)\n");
    return 2;
  }
  if (Shell("command -v fetchmail >/dev/null") != 0) {
    std::fprintf(stderr, "bench_pop3_fetch: fetchmail is missing (scripts/setup-deps.sh installs it)\n");
    return 2;
  }
  std::string script = std::string(VELTRANE_SOURCE_DIR) + "/tests/servers/mailtest-servers.sh";
  char tmpl[] = "/tmp/vt-bench.XXXXXX";
  std::string work = mkdtemp(tmpl);
  std::string envFile = work + "/servers.env";
  if (Shell("'" + script + "' fixture-start '" + envFile + "' >/dev/null") != 0) {
    std::fprintf(stderr, "bench_pop3_fetch: the mail servers did not start\n");
    return 1;
  }
  auto env = ReadEnv(envFile);
  int port = std::atoi(env["POP3_PORT"].c_str());
  int rc = 0;
  Shell("'" + script + "' seed '" + env["MAILTEST_DIR"] + "' alice " + std::to_string(count));

  int found = 0;
  {
    vt::MailMan2 m;
    m.PopServerHost = "127.0.0.1";
    m.PopServerPort = port;
    m.PopLoginName = "alice";
    m.PopLoginPassword = "secret";
    found = m.ServerMessageCount();  // lets Dovecot index the new mail before any timing
    m.EndPopSession();
  }
  std::printf("mailbox: %d messages on 127.0.0.1:%d\n", found, port);

  // fetchmail's configuration: keep everything, fetch all, plain POP3 (STLS off), BSMTP out.
  std::string rcFile = work + "/fetchmailrc";
  {
    std::ofstream rcOut(rcFile);
    rcOut << "set no syslog\n"
          << "poll 127.0.0.1 proto pop3 port " << port << " user \"alice\" password \"secret\" is \"root\" here "
          << "options keep fetchall no rewrite sslproto ''\n";
  }
  chmod(rcFile.c_str(), 0600);

  double bestOurs = 1e18, bestFetchOnly = 1e18, bestTheirs = 1e18;
  int64_t roundTrips = 0;
  for (int round = 0; round < 3 && rc == 0; ++round) {
    vt::MailMan2 m;  // a fresh manager: nothing known from an earlier round
    m.PopServerHost = "127.0.0.1";
    m.PopServerPort = port;
    m.PopLoginName = "alice";
    m.PopLoginPassword = "secret";
    auto t0 = Clock::now();
    int n = m.ServerMessageCount();
    std::optional<std::vector<vt::MailMan2::PopListEntry>> listing = m.FetchListing();
    auto t1 = Clock::now();
    const int64_t listTrips = m.TakePopRoundTrips();
    size_t bytes = 0;
    int fetched = 0;
    if (listing)
      m.FetchMessages(*listing, nullptr, [&](size_t, vt::MailMessage* msg, const std::string&) {
        if (!msg) return;
        bytes += msg->BodyText().size();
        ++fetched;
      });
    m.EndPopSession();
    auto t2 = Clock::now();
    const int64_t fetchTrips = m.TakePopRoundTrips();
    if (n != count || fetched != count) {
      std::fprintf(stderr, "ours: count %d, fetched %d: %s\n", n, fetched, m.LastErrorReport().c_str());
      rc = 1;
      break;
    }
    roundTrips = listTrips + fetchTrips;
    std::printf("round %d: round trips: %lld for count and header list, %lld for the fetches and QUIT\n", round + 1,
                static_cast<long long>(listTrips), static_cast<long long>(fetchTrips));
    bestOurs = std::min(bestOurs, Ms(t2 - t0));
    bestFetchOnly = std::min(bestFetchOnly, Ms(t2 - t1));

    std::string out = work + "/out.bsmtp";
    unlink(out.c_str());
    auto t3 = Clock::now();
    int frc = Shell("FETCHMAILHOME='" + work + "' fetchmail -f '" + rcFile + "' --bsmtp '" + out +
                    "' --nodetach --silent >'" + work + "/fetchmail.log' 2>&1");
    auto t4 = Clock::now();
    int theirCount = 0;
    {
      std::ifstream in(out);
      std::string line;
      while (std::getline(in, line))
        if (line.rfind("MAIL FROM:", 0) == 0) ++theirCount;
    }
    if (frc != 0 || theirCount != count) {
      std::fprintf(stderr, "fetchmail: exit %d, %d messages (see %s/fetchmail.log)\n", frc, theirCount, work.c_str());
      rc = 1;
      break;
    }
    bestTheirs = std::min(bestTheirs, Ms(t4 - t3));
    std::printf("round %d: ours %.1f ms (fetches alone %.1f ms, %zu body bytes), fetchmail %.1f ms\n", round + 1,
                Ms(t2 - t0), Ms(t2 - t1), bytes, Ms(t4 - t3));
  }
  if (rc == 0) {
    std::printf("\n%d messages, best of 3:\n", count);
    std::printf("  this layer (count + listing + pipelined fetches):      %8.1f ms\n", bestOurs);
    std::printf("  this layer, fetches alone:                             %8.1f ms\n", bestFetchOnly);
    std::printf("  fetchmail (keep, fetchall, BSMTP file):                %8.1f ms\n", bestTheirs);
    std::printf("  ratio ours / fetchmail: %.2f (fetches alone: %.2f)\n", bestOurs / bestTheirs,
                bestFetchOnly / bestTheirs);
    std::printf("  round trips of our session: %lld for %d messages\n", static_cast<long long>(roundTrips), count);
  }
  Shell("'" + script + "' fixture-stop '" + envFile + "' >/dev/null");
  Shell("rm -rf '" + work + "'");
  return rc;
}
