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

#include "bench/receive_setup.h"
#include "platform/mail/mailman.h"

using bench::Clock;
using bench::Ms;

int main(int argc, char** argv) {
  int count = argc > 1 ? std::atoi(argv[1]) : 2000;
  if (const std::string why = bench::CannotRun(); !why.empty()) {
    std::fprintf(stderr, "bench_pop3_fetch: %s\n", why.c_str());
    return 2;
  }
  bench::LoopbackServers servers("/tmp/vt-bench.XXXXXX");
  if (!servers.Started()) {
    std::fprintf(stderr, "bench_pop3_fetch: the mail servers did not start\n");
    return 1;
  }
  const int port = servers.Pop3Port();
  int rc = 0;
  servers.Seed(count);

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

  const bench::Fetchmail fetchmail(servers.Work(), port);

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
      (void)m.FetchMessages(*listing, nullptr, [&](size_t, vt::MailMessage* msg, const std::string&) {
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

    const bench::Fetchmail::Run theirs = fetchmail.Fetch();
    if (theirs.exitCode != 0 || theirs.messages != count) {
      fetchmail.Report(theirs);
      rc = 1;
      break;
    }
    bestTheirs = std::min(bestTheirs, theirs.ms);
    std::printf("round %d: ours %.1f ms (fetches alone %.1f ms, %zu body bytes), fetchmail %.1f ms\n", round + 1,
                Ms(t2 - t0), Ms(t2 - t1), bytes, theirs.ms);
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
  return rc;
}
