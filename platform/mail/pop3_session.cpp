/*
 * Runs a POP3 mailbox session over one connection: login, listing, headers, messages, deletions
 * and the closing QUIT. Public calls build commands and hand them to Exchange, which opens the
 * session when needed, sends commands in a window and passes the answers in order to callbacks.
 * Two kinds of failure are kept apart: Fail writes the report and leaves the session as it is,
 * Lose also drops it, for when the two sides can no longer be matched. Most state (buffer,
 * listing, its indexes, count of accepted deletions) belongs to one connection and is cleared by
 * Drop. Deletions count as done after a confirmed Quit.
 */
#include "platform/mail/pop3_session.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <sstream>

#include "platform/mail/transport_curl.h"

namespace vt {

namespace {

using Clock = std::chrono::steady_clock;
using transport::Io;
using transport::IoText;

constexpr size_t kStatusLineMax = 64 * 1024;      // octets of one status line
constexpr long long kListingMax = 256LL << 20;    // octets of a UIDL or LIST answer
constexpr long long kMinRate = 1024;              // octets a second a message must at least come at
constexpr int kListingDeadlineFactor = 4;         // a listing's deadline: this many reply time-outs
constexpr long long kOctetsInFlight = 4LL << 20;  // message octets asked for ahead at most

// An IPv6 address needs brackets in a URL, or its colons would run into the port: "::1" becomes
// "[::1]", while "[::1]" stays. An empty host has no colon, so front() is not reached for it.
std::string UrlHost(const std::string& host) {
  if (host.find(':') != std::string::npos && host.front() != '[') return "[" + host + "]";
  return host;
}

// rfind from position 0 can match at the start alone, so a long string is not searched through.
bool StartsWith(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

// The cast to unsigned char matters: toupper is undefined for negative values, which octets from
// 0x80 up are where char is signed.
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The most octets a message listed with size octets may come with: a little longer than
// listed (bare line ends made CRLF); far longer and the two sides are out of step.
long long AnswerLimit(long long size) { return size + std::max<long long>(size / 8, 1 << 20); }

// A status line as it may stand in a report: printable, at most 200 characters.
std::string Printable(const std::string& line) {
  // Control characters become "?", so a server's text cannot start a new line in the report.
  // Octets from 0x80 up pass unchanged, and the cut at 200 may fall inside a UTF-8 character.
  std::string out;
  for (char c : line.substr(0, 200)) out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
  return out;
}

}  // namespace

// What belongs to one connection. Unread input is in[pos..]; reading a line moves pos on and
// leaves the octets in place until Compact removes them.
struct Pop3Session::Impl {
  transport::Connection conn;
  std::string in;  // received, not yet read
  size_t pos = 0;  // first unread octet of in
  // Set by a send and cleared by the first wait after it, so roundTrips_ grows by one for a batch,
  // however many receives its answers take.
  bool sentSinceWait = false;
  std::deque<std::string> replies;  // recent status lines, for reports

  // Erases the read part once it is over 1 MB and more than half the buffer, so fewer octets are
  // moved than were read: with 3 MB read of 4 MB, 1 MB moves. It shifts offsets into the buffer,
  // so Exchange calls it between scans and keeps no position across it.
  void Compact() {
    if (pos > (1u << 20) && pos * 2 > in.size()) {
      in.erase(0, pos);
      pos = 0;
    }
  }
  void Remember(const std::string& status) {
    replies.push_back(Printable(status));
    if (replies.size() > 8) replies.pop_front();
  }
};

Pop3Session::Pop3Session() : impl_(std::make_unique<Impl>()) {}
// Closes without going through Quit. A caller that wants its deletions confirmed must call Quit
// first.
Pop3Session::~Pop3Session() { impl_->conn.Close(); }

// Equal settings keep the open session. Changed ones end it, and the kind of encryption found for
// the old server is forgotten so that the next login looks for it again.
void Pop3Session::Configure(const Pop3Settings& s) {
  if (s == settings_) return;
  Drop();
  // Must follow Drop, which stores the current listing there; otherwise Reopen could compare the
  // new server with the old one's messages.
  droppedListing_.clear();
  settings_ = s;
  haveKind_ = false;
}

// Returns to the closed state but leaves settings_, kind_, haveKind_ and the last error, so the
// next login goes straight to the kind that worked. It can be called on a closed session, as
// EnsureOpen does.
void Pop3Session::Drop() {
  impl_->conn.Close();
  impl_->in.clear();
  impl_->pos = 0;
  impl_->sentSinceWait = false;
  open_ = false;
  pipelining_ = false;
  // Kept for Reopen. The condition stops a second Drop from replacing the saved listing with an
  // empty one.
  if (haveListing_) droppedListing_ = std::move(listing_);
  haveListing_ = false;
  listing_.clear();
  outOfStep_.clear();
  byUidl_.clear();
  byNumber_.clear();
  pendingDeletes_ = 0;
  // Callers that still need this flag read it before Drop and put it back afterwards, as Lose and
  // EnsureOpen do.
  deletesLost_ = false;
}

// Builds the report from the failure and the server's recent lines: first those logged by the
// connection, then those remembered by Exchange. The session stays open.
void Pop3Session::Fail(const std::string& what, const std::string& text) {
  std::string report = "POP3 " + what + " at " + settings_.host + ":" + std::to_string(settings_.port) +
                       " failed: " + text;
  for (const std::string& r : impl_->conn.log.replies) report += "\r\nServer: " + Printable(r);
  for (const std::string& r : impl_->replies) report += "\r\nServer: " + r;
  // The second string is login and password joined by NUL octets, the form SASL PLAIN encodes. The
  // explicit length 1 is needed because std::string("\0") would be empty.
  lastError_ = transport::Scrub(report, {settings_.password, std::string("\0", 1) + settings_.login +
                                                                 std::string("\0", 1) + settings_.password});
}

// The order counts: Fail reads the remembered replies and the deletion count is looked at before
// Drop clears both. The flag is set again after Drop so that a later Quit still reports the loss.
// For example, two accepted deletions followed by a time-out make that Quit return false.
void Pop3Session::Lose(const std::string& what, const std::string& text) {
  Fail(what, text);
  bool lost = deletesLost_ || pendingDeletes_ > 0;
  if (pendingDeletes_ > 0)
    lastError_ += "\r\nThe session was lost before QUIT: nothing was deleted on the server in this session.";
  Drop();
  deletesLost_ = lost;
}

// Makes one login attempt. Kind 0 is plain text, 1 is TLS from the first octet, 2 is STLS on a
// plain connection. curlCode and lastAbort_ are set on success and failure alike, as EnsureOpen
// decides from them whether to try another kind.
bool Pop3Session::OpenAs(int kind, const Progress& p, int& curlCode) {
  impl_->conn.log.Clear();
  impl_->replies.clear();
  std::string url = std::string(kind == 1 ? "pop3s://" : "pop3://") + UrlHost(settings_.host) + ":" +
                    std::to_string(settings_.port) + "/";
  auto last = Clock::now();
  // Limits progress calls to one in 100 ms. A true result from the caller's function asks for an
  // abort.
  auto tick = [&]() -> bool {
    auto now = Clock::now();
    if (now - last < std::chrono::milliseconds(100)) return false;
    last = now;
    return p && p(0);
  };
  bool ok = impl_->conn.Open(
      url, settings_.connectTimeoutSec,
      [&](CURL* e) {
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "pop3,pop3s");
        // CURLUSESSL_ALL makes the login fail when the server does not offer STLS, instead of
        // going on in plain text. Kind 1 needs nothing here, since its pop3s scheme already means
        // TLS.
        curl_easy_setopt(e, CURLOPT_USE_SSL, static_cast<long>(kind == 2 ? CURLUSESSL_ALL : CURLUSESSL_NONE));
        curl_easy_setopt(e, CURLOPT_USERNAME, settings_.login.c_str());
        curl_easy_setopt(e, CURLOPT_PASSWORD, settings_.password.c_str());
      },
      tick);
  curlCode = impl_->conn.OpenResult();
  lastAbort_ = impl_->conn.OpenAborted();
  return ok;
}

// Does nothing on an open session. Otherwise it clears what is left of the old one, logs in and
// asks for the server's capabilities. Knowledge of lost deletions is carried across, so
// reconnecting does not hide them from Quit.
bool Pop3Session::EnsureOpen(const Progress& p) {
  if (open_) return true;
  bool lost = deletesLost_;
  Drop();
  deletesLost_ = lost;
  int code = 0;
  bool ok;
  if (settings_.useSsl == 1 && !haveKind_) {
    // TLS wanted: implicit TLS on 995, STLS on 110; on another port implicit TLS is tried
    // first and STLS when the server spoke plain text.
    if (settings_.port == 110) {
      kind_ = 2;
      ok = OpenAs(kind_, p, code);
    } else {
      kind_ = 1;
      ok = OpenAs(kind_, p, code);
      // The second try is for a failed TLS handshake alone. A wrong password or a rejected
      // certificate gives another code and ends the login at once, and kind 2 still insists on
      // TLS.
      if (!ok && code == CURLE_SSL_CONNECT_ERROR && settings_.port != 995 && !lastAbort_) {
        kind_ = 2;
        ok = OpenAs(kind_, p, code);
      }
    }
    // Remembered after a successful login alone, so a failed one leaves the choice open for the
    // next attempt.
    if (ok) haveKind_ = true;
  } else {
    // With TLS wanted, this branch is reached once the kind is known, and kind_ is used as it
    // stands.
    if (settings_.useSsl != 1) kind_ = 0;
    ok = OpenAs(kind_, p, code);
  }
  if (!ok) {
    std::string text = lastAbort_ ? std::string("Aborted by the user.")
                                  : transport::DescribeFailure(static_cast<CURLcode>(code), impl_->conn.err);
    Fail("login", text);
    return false;
  }
  // Must be set before the CAPA exchange: Exchange calls EnsureOpen, which would otherwise log in
  // again without end.
  open_ = true;
  impl_->conn.log.replies.clear();  // the login went well: its lines are no news
  // What the server offers after the login.
  bool pipelining = false;
  Command capa{"CAPA", true, 0, 64 * 1024, false};
  if (!Exchange(
          "CAPA", {capa}, nullptr,
          [&](size_t, bool ok, const std::string&, std::string& lines) {
            // A server that refuses CAPA is still usable: pipelining stays off and commands go one
            // at a time.
            if (!ok) return;
            std::istringstream in(lines);
            std::string line;
            while (std::getline(in, line)) {
              std::istringstream l(line);
              std::string word;
              // Just the first word of a line names a capability; words after it are its
              // parameters.
              if (l >> word && Upper(word) == "PIPELINING") pipelining = true;
            }
          },
          p))
    return false;
  pipelining_ = pipelining;
  return true;
}

// Adapter for a short list of commands. The list is held by reference, which is enough because the
// exchange ends before this returns.
bool Pop3Session::Exchange(const std::string& what, const std::vector<Command>& cmds,
                           const std::function<void(size_t)>& onStart, const Answer& onAnswer, const Progress& p) {
  return Exchange(
      what, cmds.size(), [&](size_t i) { return cmds[i]; }, onStart, onAnswer, p);
}

// Sends count commands and reads their answers in order. A true result means that every answer was
// read, not that every command was accepted: an -ERR reaches onAnswer with ok false and the batch
// goes on. After a false result the session is closed. Callbacks run in the middle of a batch, so
// they must not start another exchange.
bool Pop3Session::Exchange(const std::string& what, size_t count, const std::function<Command(size_t)>& cmdAt,
                           const std::function<void(size_t)>& onStart, const Answer& onAnswer, const Progress& p) {
  if (!EnsureOpen(p)) return false;
  lastAbort_ = false;
  Impl& s = *impl_;
  transport::Connection& c = s.conn;
  // Nothing is in flight: anything the server has sent now is out of turn.
  Io now = c.RecvNow(s.in);
  if (now != Io::Ok) {
    Lose(what, IoText(now));
    return false;
  }
  // Left unread, such a line would be taken for the answer to the next command and shift all later
  // ones by one. A server's "-ERR" notice before it hangs up is an example.
  if (s.pos < s.in.size()) {
    std::string extra = s.in.substr(s.pos, std::min<size_t>(s.in.size() - s.pos, 200));
    while (!extra.empty() && (extra.back() == '\n' || extra.back() == '\r')) extra.pop_back();
    Lose(what, "the server sent a reply out of turn (\"" + Printable(extra) + "\")");
    return false;
  }

  const auto stall = std::chrono::seconds(std::max(1, settings_.responseTimeoutSec));
  const size_t window = pipelining_ ? kWindow : 1;
  long long got = 0, expect = 0;
  int lastPercent = -1;
  auto lastCall = Clock::now();
  auto tick = [&]() -> bool {
    // With 200000 octets expected and 50000 received this gives 25. The cap at 100 is needed
    // because a message may come longer than listed; with no expected size it stays 0.
    int percent = expect > 0 ? static_cast<int>(std::min<long long>(100, got * 100 / expect)) : 0;
    auto t = Clock::now();
    // Calls the caller when the percentage changes, or every 250 ms so that an abort is noticed
    // while nothing moves. Setting lastPercent to -1 forces a call at the start of each answer.
    if (percent == lastPercent && t - lastCall < std::chrono::milliseconds(250)) return false;
    lastPercent = percent;
    lastCall = t;
    return p && p(percent);
  };
  // Waits for more octets until the deadline (or the stall time-out, whichever comes first).
  auto more = [&](Clock::time_point deadline) -> Io {
    if (s.sentSinceWait) {
      ++roundTrips_;
      s.sentSinceWait = false;
    }
    s.Compact();
    return c.Recv(s.in, std::min(deadline, Clock::now() + stall), tick);
  };

  size_t sent = 0, head = 0;
  std::deque<Command> flight;  // sent, not yet answered (made one by one: a long batch is never held whole)
  long long inFlight = 0;      // octets their answers are expected to bring
  while (head < count) {
    // Keep the window full: refill in batches, once a quarter of the commands have been
    // answered and at most half the octets expected are still on their way. Large answers
    // are not asked for ahead: the octets expected in flight stay bounded too.
    if (sent < count && (sent == head || ((sent - head) * 4 <= window * 3 && inFlight * 2 <= kOctetsInFlight))) {
      std::string out;
      // The first command always goes when nothing is outstanding, so a 30 MB message is still
      // fetched, alone. Otherwise commands are added until 4 MB is reached: of several 1.5 MB
      // messages, three go together.
      while (sent < count && sent - head < window && (sent == head || inFlight < kOctetsInFlight)) {
        flight.push_back(cmdAt(sent++));
        inFlight += std::max<long long>(flight.back().expect, 0);
        out += flight.back().text + "\r\n";
      }
      Io io = c.Send(out, Clock::now() + stall, tick);
      if (io != Io::Ok) {
        if (io == Io::Aborted) lastAbort_ = true;
        Lose(what, IoText(io));
        return false;
      }
      s.sentSinceWait = true;
    }
    const Command cmd = std::move(flight.front());
    flight.pop_front();
    inFlight -= std::max<long long>(cmd.expect, 0);
    // Called when the answer's turn comes, which with pipelining can be long after the command was
    // sent.
    if (onStart) onStart(head);
    expect = cmd.expect;
    got = 0;
    lastPercent = -1;
    if (tick()) {
      lastAbort_ = true;
      Lose(what, IoText(Io::Aborted));
      return false;
    }
    const auto start = Clock::now();
    // The status line: within one reply time-out of the answer's turn.
    std::string status;
    {
      // One fixed deadline for the whole line; octets trickling in do not extend it.
      const auto deadline = start + stall;
      while (true) {
        size_t eol = s.in.find('\n', s.pos);
        if (eol != std::string::npos) {
          size_t end = eol;
          if (end > s.pos && s.in[end - 1] == '\r') --end;
          status.assign(s.in, s.pos, end - s.pos);
          s.pos = eol + 1;
          break;
        }
        // Without this bound, a peer that sends no line end would make the buffer grow until the
        // deadline.
        if (s.in.size() - s.pos > kStatusLineMax) {
          Lose(what, "the server's answer is not a POP3 reply");
          return false;
        }
        Io io = more(deadline);
        if (io != Io::Ok) {
          if (io == Io::Aborted) lastAbort_ = true;
          Lose(what, IoText(io));
          return false;
        }
      }
    }
    const bool ok = StartsWith(status, "+OK");
    if (!ok && !StartsWith(status, "-ERR")) {
      // Not an answer to anything we said: the two sides are out of step.
      Lose(what, "the server's answer \"" + Printable(status) + "\" to " + cmd.text.substr(0, cmd.text.find(' ')) +
                     " is out of turn");
      return false;
    }
    // Successful multi-line answers are left out, so a long run of fetched messages does not push
    // the telling lines out of the eight kept.
    if (!ok || !cmd.multiLine || cmd.text == "QUIT") s.Remember(status);
    std::string lines;
    long long skipped = -1;  // octets dropped once the answer passed its limit (-1: none yet)
    if (ok && cmd.multiLine) {
      // With a time-out of 60 seconds a listing gets 240 seconds, and a message of 10485760 octets
      // gets 60 + 10240.
      auto deadline = cmd.listing ? start + stall * kListingDeadlineFactor
                                  : start + stall + std::chrono::seconds(std::max<long long>(cmd.expect, 0) / kMinRate);
      if (cmd.expect > 0) lines.reserve(static_cast<size_t>(cmd.expect) + 2);
      bool midLine = false;  // the octets dropped last ended inside a line
      // Past its limit an answer that may be skipped is read on and dropped, so that the
      // session stays in step; past skipTo the two sides are out of step.
      auto startSkipping = [&](long long octets) -> bool {
        // Skipping is allowed where skipTo is above limit. Otherwise the caller of this function
        // must give up the session.
        if (cmd.skipTo <= cmd.limit) return false;
        skipped = octets;
        // The swap releases the memory, which clear() would keep.
        std::string().swap(lines);
        deadline = std::max(deadline, start + stall + std::chrono::seconds(cmd.skipTo / kMinRate));
        return true;
      };
      auto tooLong = [&]() -> bool {
        if (skipped <= cmd.skipTo) return false;
        Lose(what, "the server's answer to " + cmd.text + " is longer than it can be (" + std::to_string(skipped) +
                       " octets)");
        return true;
      };
      bool done = false;
      while (!done) {
        // Every whole line in the buffer.
        while (true) {
          size_t eol = s.in.find('\n', s.pos);
          if (eol == std::string::npos) break;
          size_t end = eol;
          if (end > s.pos && s.in[end - 1] == '\r') --end;
          size_t from = s.pos;
          s.pos = eol + 1;
          // A line holding a single dot ends the answer. A real line "." arrives as ".." and so
          // does not match.
          const bool endLine = end - from == 1 && s.in[from] == '.';
          if (skipped >= 0) {
            // After a dropped partial line, a dot may be just its tail: "abc." cut after "abc"
            // leaves ".", which does not end the answer.
            if (endLine && !midLine) {
              done = true;
              break;
            }
            midLine = false;
            skipped += static_cast<long long>(eol + 1 - from);
            if (tooLong()) return false;
            continue;
          }
          if (endLine) {
            done = true;
            break;
          }
          if (end > from && s.in[from] == '.') ++from;  // dot-stuffing undone
          lines.append(s.in, from, end - from);
          // Line ends are written as CRLF whatever the server sent, so a message with bare line
          // feeds grows by one octet a line.
          lines += "\r\n";
          if (static_cast<long long>(lines.size()) > cmd.limit &&
              !startSkipping(static_cast<long long>(lines.size()))) {
            Lose(what, "the server's answer to " + cmd.text + " is longer than it can be (" +
                           std::to_string(lines.size()) + " octets)");
            return false;
          }
        }
        got = skipped >= 0 ? skipped : static_cast<long long>(lines.size());
        if (done) break;
        if (tick()) {
          lastAbort_ = true;
          Lose(what, IoText(Io::Aborted));
          return false;
        }
        const long long partial = static_cast<long long>(s.in.size() - s.pos);
        // The end line still lacking its line feed is at most ".\r", two octets, so a tail that
        // short stays in the buffer, unless it continues a line partly dropped.
        if (skipped >= 0) {
          // A long line is dropped as it comes (but never what may be the start of the end line).
          if (partial > 2 || (midLine && partial > 0)) {
            skipped += partial;
            s.pos = s.in.size();
            midLine = true;
            if (tooLong()) return false;
          }
        } else if (partial > cmd.limit) {
          if (!startSkipping(static_cast<long long>(lines.size()) + partial)) {
            Lose(what, "the server's answer to " + cmd.text + " has a line longer than it can be");
            return false;
          }
          s.pos = s.in.size();
          midLine = true;
          if (tooLong()) return false;
        }
        // Each wait gets a fresh stall time-out, so this total deadline is what ends an answer
        // that comes steadily but too slowly.
        if (Clock::now() >= deadline) {
          Lose(what, IoText(Io::Timeout));
          return false;
        }
        Io io = more(deadline);
        if (io != Io::Ok) {
          if (io == Io::Aborted) lastAbort_ = true;
          Lose(what, io == Io::Closed ? "the server closed the connection before the end of the answer to " + cmd.text
                                      : IoText(io));
          return false;
        }
      }
    }
    ++head;
    // The callback may move the text out of lines, which is not used again after it.
    if (onAnswer) {
      if (skipped >= 0)  // dropped whole: not ok, and why instead of the status
        onAnswer(head - 1, false, "longer than " + std::to_string(cmd.limit) + " octets", lines);
      else
        onAnswer(head - 1, ok, status, lines);
    }
    // A callback can object to an answer by calling OutOfStep. The session is then given up before
    // another answer is read.
    if (!outOfStep_.empty()) {
      const std::string why = std::move(outOfStep_);
      Lose(what, why);
      return false;
    }
  }
  // Happens even if commands were refused, so a caller that treats a refusal as an error must call
  // Fail after Exchange returns; a report written inside the callback would be wiped here.
  lastError_.clear();
  return true;
}

// Returns the message count, or -1 on failure. From "+OK 3 4096" the text after "+OK" is parsed
// and 3 is returned.
long Pop3Session::Stat(const Progress& p) {
  long count = -1;
  bool answered = false;
  std::string refusal;
  if (!Exchange(
          "STAT", {{"STAT"}}, nullptr,
          [&](size_t, bool ok, const std::string& status, std::string&) {
            answered = true;
            if (!ok) {
              refusal = status;
              return;
            }
            std::istringstream in(status.substr(3));
            long n = -1;
            if (in >> n && n >= 0) count = n;
          },
          p))
    return -1;
  if (!answered || count < 0) {
    Fail("STAT", refusal.empty() ? "the server's answer gave no message count" : "the server refused it");
    return -1;
  }
  return count;
}

// Logs in if no session is open, so it tests the settings as well as a live connection. A refusal
// leaves the session open.
bool Pop3Session::Noop(const Progress& p) {
  bool accepted = false;
  if (!Exchange(
          "login check", {{"NOOP"}}, nullptr, [&](size_t, bool ok, const std::string&, std::string&) { accepted = ok; },
          p))
    return false;
  if (!accepted) Fail("login check", "the server refused NOOP");
  return accepted;
}

// Fetches ids and sizes in one exchange and joins them by message number. The result is kept until
// the session is dropped; Delete does not take entries out of it.
bool Pop3Session::LoadListing(const Progress& p) {
  if (open_ && haveListing_) return true;
  std::string uidl, list;
  bool uidlOk = false, listOk = false;
  Command u{"UIDL", true, 0, kListingMax, true};
  Command l{"LIST", true, 0, kListingMax, true};
  if (!Exchange(
          "UIDL", {u, l}, nullptr,
          [&](size_t i, bool ok, const std::string&, std::string& lines) {
            (i == 0 ? uidlOk : listOk) = ok;
            (i == 0 ? uidl : list) = std::move(lines);
          },
          p))
    return false;
  if (!uidlOk || !listOk) {
    Fail(uidlOk ? "LIST" : "UIDL",
         uidlOk ? "the server refused to list its messages" : "the server gives no unique ids (UIDL) for its messages");
    return false;
  }
  listing_.clear();
  byUidl_.clear();
  byNumber_.clear();
  std::unordered_map<long, long long> sizes;
  {
    std::istringstream in(list);
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream ls(line);
      long n;
      long long sz;
      // Lines that do not parse are passed over; a size of 0 is accepted.
      if (ls >> n >> sz && n > 0 && sz >= 0) sizes[n] = sz;
    }
  }
  std::unordered_map<std::string, int> seen;
  std::istringstream in(uidl);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    Pop3Entry e;
    // The first line for a number wins. A repeated number would otherwise add a second entry and
    // hide a missing one from the count below.
    if (!(ls >> e.number >> e.uidl) || e.number <= 0 || byNumber_.count(e.number)) continue;
    auto sz = sizes.find(e.number);
    if (sz == sizes.end()) continue;  // a number LIST does not know
    e.size = sz->second;
    byNumber_.emplace(e.number, listing_.size());
    ++seen[e.uidl];
    listing_.push_back(e);
  }
  // Entries have distinct numbers that LIST knows, so a smaller count means that an id is missing:
  // LIST with 1, 2, 3 and UIDL with 1, 3 gives 2 against 3.
  if (listing_.size() < sizes.size()) {
    // Without a unique id for every message nothing can be fetched or deleted safely.
    Lose("UIDL", "the server did not give a unique id (UIDL) for every message");
    return false;
  }
  // Needs its own pass, since an id can turn up again on the last line.
  for (Pop3Entry& e : listing_) e.uniqueUidl = seen[e.uidl] == 1;
  haveListing_ = true;  // (the index by UIDL is made when a caller first asks by UIDL)
  std::vector<Pop3Entry>().swap(droppedListing_);
  return true;
}

// Points into the session's own listing, so a loss, Configure or Quit empties it under the caller.
// Use Listing for a copy that outlives them. Null on failure.
const std::vector<Pop3Entry>* Pop3Session::ListingRef(const Progress& p) {
  return LoadListing(p) ? &listing_ : nullptr;
}

bool Pop3Session::Listing(std::vector<Pop3Entry>& out, const Progress& p) {
  if (!LoadListing(p)) return false;
  out = listing_;
  return true;
}

// Asks for each header with TOP and zero body lines. When ok is false, the text given to onReply
// is empty for a refusal and a reason for a header dropped as too long.
bool Pop3Session::Headers(const std::vector<long>& numbers, const HeaderReply& onReply, const Progress& p,
                          const std::function<void(size_t)>& onStart) {
  if (numbers.empty()) return true;
  auto cmdAt = [&](size_t i) {
    Command c{"TOP " + std::to_string(numbers[i]) + " 0", true, 0, kHeaderMax, false};
    // A header longer than kHeaderMax is dropped; one longer than its whole message can be
    // is out of step.
    auto it = haveListing_ ? byNumber_.find(numbers[i]) : byNumber_.end();
    // A message listed with 10000000 octets allows up to 11250000 to be read and dropped; one of
    // 4000 allows 1052576, since the margin is at least 1 MB.
    if (it != byNumber_.end()) c.skipTo = AnswerLimit(listing_[it->second].size);
    return c;
  };
  return Exchange(
      "TOP", numbers.size(), cmdAt, onStart,
      [&](size_t i, bool ok, const std::string& status, std::string& lines) {
        if (!ok) lines = StartsWith(status, "-ERR") ? std::string() : "its header is " + status;
        onReply(i, ok, lines);
      },
      p);
}

// Loads the listing first, because the sizes set each answer's limit, deadline and share of the
// octets in flight. A number not listed counts as size 0, which limits its answer to 1 MB.
bool Pop3Session::Retrieve(const std::vector<long>& numbers, const std::function<void(size_t)>& onStart,
                           const MessageReply& onReply, const Progress& p) {
  if (numbers.empty()) return true;
  if (!LoadListing(p)) return false;
  std::vector<long long> sizes;
  sizes.reserve(numbers.size());
  for (long n : numbers) {
    auto it = byNumber_.find(n);
    sizes.push_back(it == byNumber_.end() ? 0 : listing_[it->second].size);
  }
  auto cmdAt = [&](size_t i) {
    return Command{"RETR " + std::to_string(numbers[i]), true, sizes[i], AnswerLimit(sizes[i]), false};
  };
  return Exchange(
      "RETR", numbers.size(), cmdAt, onStart,
      [&](size_t i, bool ok, const std::string& status, std::string& lines) {
        std::string error;
        // A size that disagrees with the listing sets error while ok stays true, and the text is
        // still handed over. Callers must therefore look at error, not at ok alone.
        if (!ok)
          error = "the server refused message " + std::to_string(numbers[i]) + ": " + Printable(status);
        else if (!SizeAgrees(sizes[i], static_cast<long long>(lines.size())))
          error = "message " + std::to_string(numbers[i]) + " came with " + std::to_string(lines.size()) +
                  " octets where the listing said " + std::to_string(sizes[i]);
        onReply(i, ok, error, lines);
      },
      p);
}

// Servers count line ends differently, so a tenth either way is accepted, and at least kSizeSlack:
// 10000000 listed allows 9000000 to 11000000, or more if kSizeSlack is larger.
bool Pop3Session::SizeAgrees(long long listed, long long got) {
  const long long slack = std::max<long long>(listed / 10, kSizeSlack);
  return got >= listed - slack && got <= listed + slack;
}

// Asks the server again for one message's id and compares it with the listing. It does not open a
// session, as a fresh listing would prove nothing about the old one. Any answer but the expected
// number and id, a refusal included, gives up the session.
bool Pop3Session::InStep(long number, const Progress& p) {
  auto it = open_ && haveListing_ ? byNumber_.find(number) : byNumber_.end();
  if (it == byNumber_.end()) {
    Fail("UIDL", "no session to check");
    return false;
  }
  const std::string uidl = listing_[it->second].uidl;
  std::string answer;
  if (!Exchange(
          "UIDL", {{"UIDL " + std::to_string(number)}}, nullptr,
          [&](size_t, bool, const std::string& status, std::string&) { answer = status; }, p))
    return false;
  std::istringstream in(answer);
  std::string ok, id;
  long n = 0;
  if (in >> ok >> n >> id && ok == "+OK" && n == number && id == uidl) return true;
  Lose("UIDL", "the server's answer \"" + Printable(answer) + "\" to UIDL " + std::to_string(number) +
                   " is out of step with its listing");
  return false;
}

// Meant to be called from an answer callback; Exchange looks at it right after. An empty reason is
// replaced because an empty string there means no objection.
void Pop3Session::OutOfStep(const std::string& why) { outOfStep_ = why.empty() ? "the answers are out of step" : why; }

// Lets a caller go on with its message numbers after a loss. Numbers hold for one session, so the
// new listing must match the old in order, number, id and size; even one newly arrived message
// makes it fail.
bool Pop3Session::Reopen(const Progress& p) {
  if (open_) Drop();
  // Taken after Drop, which saves the listing of a session still open, and before LoadListing,
  // which frees the saved one.
  std::vector<Pop3Entry> before = std::move(droppedListing_);
  droppedListing_.clear();
  if (before.empty()) {
    Fail("reopen", "no listing of an earlier session to go on from");
    return false;
  }
  if (!LoadListing(p)) return false;
  bool same = listing_.size() == before.size();
  for (size_t i = 0; same && i < before.size(); ++i)
    same = listing_[i].number == before[i].number && listing_[i].uidl == before[i].uidl &&
           listing_[i].size == before[i].size;
  if (!same) {
    Lose("UIDL", "the server lists other messages than in the session before");
    return false;
  }
  return true;
}

// DELE just marks messages; the server removes them at QUIT. Refusals are flagged in refused and
// do not make the result false. After a false result, an unset flag may also mean that no answer
// came.
bool Pop3Session::Delete(const std::vector<long>& numbers, std::vector<bool>& refused, const Progress& p) {
  refused.assign(numbers.size(), false);
  if (numbers.empty()) return true;
  auto cmdAt = [&](size_t i) { return Command{"DELE " + std::to_string(numbers[i])}; };
  return Exchange(
      "DELE", numbers.size(), cmdAt, nullptr,
      [&](size_t i, bool ok, const std::string&, std::string&) {
        // Counted answer by answer, so a loss in the middle of the batch still knows that
        // deletions were pending.
        if (ok)
          ++pendingDeletes_;
        else
          refused[i] = true;
      },
      p);
}

// Builds the index on the first lookup; Drop and LoadListing clear it with the listing, so it does
// not go stale. number is set on success alone.
bool Pop3Session::Number(const std::string& uidl, long& number, const Progress& p) {
  if (!LoadListing(p)) return false;
  if (byUidl_.empty())
    for (size_t i = 0; i < listing_.size(); ++i) byUidl_.emplace(listing_[i].uidl, i);  // the first of equal ids
  auto it = byUidl_.find(uidl);
  if (it == byUidl_.end()) {
    Fail("lookup", "no message with the unique id \"" + uidl + "\" is on the server");
    return false;
  }
  number = listing_[it->second].number;
  return true;
}

// Number has loaded the listing, so Headers can also use the message's size. When the result is
// false, out may hold a reason instead of a header.
bool Pop3Session::HeaderByUidl(const std::string& uidl, std::string& out, const Progress& p) {
  long n = 0;
  if (!Number(uidl, n, p)) return false;
  bool ok = false;
  if (!Headers(
          {n}, [&](size_t, bool good, std::string& h) { ok = good, out = std::move(h); }, p))
    return false;
  if (!ok) Fail("TOP", "the server refused the header of message " + std::to_string(n));
  return ok;
}

// Judges by error, so a message whose size disagrees fails too, though out has already been filled
// with its text.
bool Pop3Session::RetrieveByUidl(const std::string& uidl, std::string& out, const Progress& p) {
  long n = 0;
  if (!Number(uidl, n, p)) return false;
  std::string error;
  if (!Retrieve(
          {n}, nullptr, [&](size_t, bool, const std::string& e, std::string& m) { error = e, out = std::move(m); }, p))
    return false;
  if (!error.empty()) {
    Fail("RETR", error);
    return false;
  }
  return true;
}

// True means that the server accepted the mark; the message goes when Quit succeeds. If several
// messages share the id, the first listed is meant.
bool Pop3Session::DeleteByUidl(const std::string& uidl, const Progress& p) {
  long n = 0;
  if (!Number(uidl, n, p)) return false;
  std::vector<bool> refused;
  if (!Delete({n}, refused, p)) return false;
  if (refused[0]) {
    Fail("DELE", "the server refused to delete message " + std::to_string(n));
    return false;
  }
  return true;
}

// Ends the session and is where accepted deletions take effect. It does not connect just to say
// QUIT: on a closed session it returns false if deletions were lost, and an error already recorded
// is kept.
bool Pop3Session::Quit(const Progress& p) {
  if (!open_) {
    bool lost = deletesLost_;
    Drop();
    std::vector<Pop3Entry>().swap(droppedListing_);
    if (lost && lastError_.empty())
      lastError_ = "POP3: the session was lost before QUIT; nothing was deleted on the server.";
    return !lost;
  }
  int pending = pendingDeletes_;
  bool confirmed = false;
  bool ok = Exchange(
      "QUIT", {{"QUIT"}}, nullptr, [&](size_t, bool good, const std::string&, std::string&) { confirmed = good; }, p);
  // A refused QUIT matters when deletions were pending; with none the result stays true.
  if (ok && !confirmed && pending > 0) {
    Fail("QUIT", "the server did not confirm the end of the session; its deletions may not be done");
    ok = false;
  }
  Drop();
  // Must follow Drop, which has just saved the listing there. After Quit there is nothing for
  // Reopen to go on from.
  std::vector<Pop3Entry>().swap(droppedListing_);
  return ok;
}

}  // namespace vt
