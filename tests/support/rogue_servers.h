// Misbehaving POP3 and SMTP servers on 127.0.0.1 that a test scripts: each runs on a
// thread of the test, serves one connection at a time, keeps its mailbox across sessions,
// and misbehaves in the ways real servers, proxies and attackers do (held greetings,
// dripping answers, refused or swapped messages, dropped lines, deletion at DELE, replies
// out of turn). Knobs are set before the client connects.
#pragma once
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vt::test {

// A listening socket and the thread that serves its connections one after another.
class RogueListener {
 public:
  RogueListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    ::listen(fd_, 8);
  }
  virtual ~RogueListener() { Stop(); }
  int port() const { return port_; }
  bool stopping() const { return stop_; }
  void Start() {
    thread_ = std::thread([this] {
      while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) continue;
        int one = 1;
        ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        conn_ = c;
        ++sessions;
        Serve();
        ::close(c);
        conn_ = -1;
      }
    });
  }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  std::atomic<int> sessions{0};

 protected:
  virtual void Serve() = 0;
  // Writes bytes (false when the peer is gone).
  bool Say(const std::string& s) {
    size_t off = 0;
    while (off < s.size()) {
      ssize_t n = ::send(conn_, s.data() + off, s.size() - off, MSG_NOSIGNAL);
      if (n <= 0) return false;
      off += static_cast<size_t>(n);
    }
    return true;
  }
  // Writes one byte every interval (the drip of a stuck or hostile server); false when the
  // peer went away or the server is stopping.
  bool Drip(const std::string& s, std::chrono::milliseconds every) {
    for (char c : s) {
      if (stop_ || !Say(std::string(1, c))) return false;
      if (!Wait(every)) return false;
    }
    return true;
  }
  // Waits, ending early when the peer closes or the server stops; false then.
  bool Wait(std::chrono::milliseconds d) {
    auto end = std::chrono::steady_clock::now() + d;
    while (std::chrono::steady_clock::now() < end) {
      if (stop_) return false;
      pollfd p{conn_, POLLIN, 0};
      if (::poll(&p, 1, 20) > 0) {
        char b;
        if (::recv(conn_, &b, 1, MSG_PEEK) <= 0) return false;
        return true;  // the client spoke: let the caller read it
      }
    }
    return true;
  }
  // Reads one line (without CRLF); false when the peer closed or the server stops.
  bool Line(std::string& out) {
    while (true) {
      size_t eol = buf_.find("\r\n");
      if (eol != std::string::npos) {
        out = buf_.substr(0, eol);
        buf_.erase(0, eol + 2);
        return true;
      }
      pollfd p{conn_, POLLIN, 0};
      int r = ::poll(&p, 1, 50);
      if (stop_) return false;
      if (r <= 0) continue;
      char b[65536];
      ssize_t n = ::recv(conn_, b, sizeof b, 0);
      if (n <= 0) return false;
      buf_.append(b, static_cast<size_t>(n));
    }
  }
  // Reads SMTP data up to the end line; the octets as sent (dot-stuffed).
  bool Data(std::string& out, const std::function<bool(const std::string&)>& onChunk = nullptr) {
    out.clear();
    while (true) {
      size_t end = buf_.find("\r\n.\r\n");
      if (end != std::string::npos) {
        out += buf_.substr(0, end + 2);
        buf_.erase(0, end + 5);
        return true;
      }
      pollfd p{conn_, POLLIN, 0};
      int r = ::poll(&p, 1, 50);
      if (stop_) return false;
      if (r <= 0) continue;
      char b[65536];
      ssize_t n = ::recv(conn_, b, sizeof b, 0);
      if (n <= 0) return false;
      buf_.append(b, static_cast<size_t>(n));
      if (onChunk && !onChunk(buf_)) return false;
    }
  }
  void ClearBuffer() { buf_.clear(); }

 private:
  int fd_ = -1, port_ = 0;
  std::atomic<int> conn_{-1};
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::string buf_;
};

inline std::string DotStuffed(const std::string& msg) {
  std::string out;
  bool start = true;
  for (char c : msg) {
    if (start && c == '.') out += '.';
    out += c;
    start = c == '\n';
  }
  if (!out.empty() && out.back() != '\n') out += "\r\n";
  return out;
}

class RoguePop3 : public RogueListener {
 public:
  struct Message {
    std::string uidl;
    std::string bytes;  // CRLF line ends
    bool gone = false;  // deleted for good
  };
  enum class Misdeed {
    None,
    RefuseRetr,           // -ERR for the messages in `targets`
    DropBeforeDot,        // the connection ends before the final "." of a target's answer
    DotAtSegmentEnd,      // RETR and TOP answers sent in segments that end just after a line's "."
    AlwaysFirstMessage,   // every RETR is answered with the first message
    DeleteAtDele,         // DELE deletes at once; the line drops at the second DELE
    RefuseDeleAfterDele,  // the second DELE gets -ERR
    NumberedUidls,        // UIDL gives the message number as the id
    HoldGreeting,         // no greeting at all
    DripGreeting,         // the greeting one byte a second
    DripRetr,             // RETR answers one byte a second
    EndlessListing,       // UIDL never ends (a line a tenth of a second)
    DripUidl,             // UIDL dripping 2 bytes a second
    ReplyOutOfTurn,       // an extra "+OK" after the listing
  };

  std::mutex mu;
  std::vector<Message> box;
  Misdeed misdeed = Misdeed::None;
  std::vector<int> targets;  // 1-based numbers the misdeed applies to
  // Octets LIST adds to a message's true size, by UIDL (servers that count differently
  // from what RETR sends, or that are out of step).
  std::map<std::string, long long> listedOff;
  bool pipelining = true;
  // False: a message goes out without dot-stuffing (a line of a lone "." in it ends the
  // answer early, and the rest follows as if it were the next answer).
  bool stuffing = true;
  std::string password = "secret";
  std::vector<std::string> commands;  // every command received (PASS masked)

  // Messages still on the server.
  std::vector<Message> Present() {
    std::lock_guard<std::mutex> l(mu);
    std::vector<Message> out;
    for (auto& m : box)
      if (!m.gone) out.push_back(m);
    return out;
  }
  void Add(const std::string& uidl, const std::string& bytes) {
    std::lock_guard<std::mutex> l(mu);
    box.push_back({uidl, bytes});
  }

 protected:
  long long ListedSize(const Message& m) const {
    auto off = listedOff.find(m.uidl);
    return static_cast<long long>(m.bytes.size()) + (off == listedOff.end() ? 0 : off->second);
  }
  bool Target(int n) const {
    for (int t : targets)
      if (t == n) return true;
    return false;
  }
  void Serve() override {
    ClearBuffer();
    if (misdeed == Misdeed::HoldGreeting) {
      while (Wait(std::chrono::milliseconds(200))) {
        std::string l;
        if (stopping()) return;
        // a client that speaks first gets nothing either
      }
      return;
    }
    if (misdeed == Misdeed::DripGreeting) {
      if (!Drip("+OK rogue POP3 server ready after all this time\r\n", std::chrono::milliseconds(1000))) return;
    } else if (!Say("+OK rogue ready\r\n")) {
      return;
    }
    std::vector<int> session;  // indexes into box of the messages this session sees
    std::vector<bool> marked;
    {
      std::lock_guard<std::mutex> l(mu);
      for (size_t i = 0; i < box.size(); ++i)
        if (!box[i].gone) session.push_back(static_cast<int>(i));
    }
    marked.assign(session.size(), false);
    bool authed = false;
    int deles = 0;
    std::string line;
    auto msg = [&](int n) -> Message& { return box[static_cast<size_t>(session[static_cast<size_t>(n - 1)])]; };
    auto valid = [&](int n) {
      return n >= 1 && n <= static_cast<int>(session.size()) && !marked[static_cast<size_t>(n - 1)];
    };
    while (Line(line)) {
      std::string up = line;
      for (char& c : up) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
      {
        std::lock_guard<std::mutex> l(mu);
        commands.push_back(up.rfind("PASS", 0) == 0 ? "PASS ****" : line);
      }
      auto arg = [&]() { return std::atoi(line.c_str() + line.find(' ') + 1); };
      bool ok = true;
      if (up == "CAPA") {
        ok = Say(std::string("+OK\r\nUIDL\r\nTOP\r\nUSER\r\n") + (pipelining ? "PIPELINING\r\n" : "") + ".\r\n");
      } else if (up.rfind("USER", 0) == 0) {
        ok = Say("+OK\r\n");
      } else if (up.rfind("PASS", 0) == 0) {
        authed = line.substr(5) == password;
        ok = Say(authed ? "+OK logged in\r\n" : "-ERR [AUTH] wrong\r\n");
      } else if (!authed) {
        ok = Say("-ERR log in first\r\n");
      } else if (up == "STAT") {
        size_t total = 0, n = 0;
        for (size_t i = 0; i < session.size(); ++i)
          if (!marked[i]) ++n, total += msg(static_cast<int>(i) + 1).bytes.size();
        ok = Say("+OK " + std::to_string(n) + " " + std::to_string(total) + "\r\n");
      } else if (up == "NOOP") {
        ok = Say("+OK\r\n");
      } else if (up == "LIST") {
        std::string out = "+OK\r\n";
        for (size_t i = 0; i < session.size(); ++i)
          if (!marked[i])
            out += std::to_string(i + 1) + " " + std::to_string(ListedSize(msg(static_cast<int>(i) + 1))) + "\r\n";
        // (the extra reply in the same segment, so that it is there when the client looks)
        ok = Say(out + ".\r\n" + (misdeed == Misdeed::ReplyOutOfTurn ? "+OK surprise\r\n" : ""));
      } else if (up.rfind("UIDL ", 0) == 0) {
        int n = arg();
        const std::string id = misdeed == Misdeed::NumberedUidls ? std::to_string(n) : valid(n) ? msg(n).uidl : "";
        ok = Say(valid(n) ? "+OK " + std::to_string(n) + " " + id + "\r\n" : "-ERR no such message\r\n");
      } else if (up == "UIDL") {
        std::string out;
        for (size_t i = 0; i < session.size(); ++i)
          if (!marked[i])
            out += std::to_string(i + 1) + " " +
                   (misdeed == Misdeed::NumberedUidls ? std::to_string(i + 1) : msg(static_cast<int>(i) + 1).uidl) +
                   "\r\n";
        if (misdeed == Misdeed::EndlessListing) {
          ok = Say("+OK\r\n");
          for (int i = 1; ok && Wait(std::chrono::milliseconds(100)); ++i)
            ok = Say(std::to_string(i) + " endless-" + std::to_string(i) + "\r\n");
          return;
        }
        if (misdeed == Misdeed::DripUidl) {
          ok = Say("+OK\r\n");
          while (ok && Drip(out + ".\r\n", std::chrono::milliseconds(500))) {
          }
          return;
        }
        ok = Say("+OK\r\n" + out + ".\r\n");
      } else if (up.rfind("TOP", 0) == 0) {
        int n = arg();
        if (!valid(n)) {
          ok = Say("-ERR no such message\r\n");
        } else {
          const std::string& b = msg(n).bytes;
          size_t end = b.find("\r\n\r\n");
          ok = Answer("+OK\r\n" + DotStuffed(end == std::string::npos ? b : b.substr(0, end + 4)) + ".\r\n");
        }
      } else if (up.rfind("RETR", 0) == 0) {
        int n = arg();
        if (!valid(n)) {
          ok = Say("-ERR no such message\r\n");
        } else if (misdeed == Misdeed::RefuseRetr && Target(n)) {
          ok = Say("-ERR this one cannot be read\r\n");
        } else {
          const std::string& bytes = misdeed == Misdeed::AlwaysFirstMessage ? msg(1).bytes : msg(n).bytes;
          std::string body = stuffing ? DotStuffed(bytes) : bytes;
          if (misdeed == Misdeed::DropBeforeDot && Target(n)) {
            Say("+OK\r\n" + body);
            return;
          }
          if (misdeed == Misdeed::DripRetr) {
            ok = Say("+OK\r\n") && Drip(body + ".\r\n", std::chrono::milliseconds(1000));
          } else {
            ok = Answer("+OK\r\n" + body + ".\r\n");
          }
        }
      } else if (up.rfind("DELE", 0) == 0) {
        int n = arg();
        ++deles;
        if (!valid(n)) {
          ok = Say("-ERR no such message\r\n");
        } else if (misdeed == Misdeed::RefuseDeleAfterDele && deles == 2) {
          ok = Say("-ERR cannot delete now\r\n");
        } else {
          marked[static_cast<size_t>(n - 1)] = true;
          if (misdeed == Misdeed::DeleteAtDele) {
            std::lock_guard<std::mutex> l(mu);
            msg(n).gone = true;
            if (deles == 2) return;  // the line drops
          }
          ok = Say("+OK marked\r\n");
        }
      } else if (up == "QUIT") {
        {
          std::lock_guard<std::mutex> l(mu);
          for (size_t i = 0; i < session.size(); ++i)
            if (marked[i]) msg(static_cast<int>(i) + 1).gone = true;
        }
        Say("+OK bye\r\n");
        return;
      } else {
        ok = Say("-ERR unknown command\r\n");
      }
      if (!ok) return;
    }
    // The connection ended without QUIT: nothing marked is deleted.
  }
  // A multi-line answer: at once, or with DotAtSegmentEnd in segments that end right after
  // a line's first ".", and after the end line's ".".
  bool Answer(const std::string& all) {
    if (misdeed != Misdeed::DotAtSegmentEnd) return Say(all);
    size_t from = 0;
    while (from < all.size()) {
      size_t cut = all.find("\r\n.", from);
      size_t to = cut == std::string::npos ? all.size() : cut + 3;
      if (!Say(all.substr(from, to - from))) return false;
      from = to;
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return true;
  }
};

class RogueSmtp : public RogueListener {
 public:
  enum class Misdeed {
    None,
    EarlyOkThenRefuse,  // "250" while the data still comes, "554" after the end line
    TwoRepliesToEnd,    // "250" and then "554" at once after the end line
    NoAuth,             // EHLO offers no AUTH
    RefuseAfterData,    // an honest "554" after the end line
    HoldGreeting,       // no greeting at all
  };
  Misdeed misdeed = Misdeed::None;
  std::mutex mu;
  std::vector<std::string> delivered;  // letters taken with a final 250 and no misdeed
  std::vector<std::string> commands;   // AUTH lines masked
  std::string lastAuth;                // the AUTH line as sent (to check what went over the wire)

 protected:
  void Serve() override {
    ClearBuffer();
    if (misdeed == Misdeed::HoldGreeting) {
      while (Wait(std::chrono::milliseconds(200))) {
      }
      return;
    }
    if (!Say("220 rogue ESMTP\r\n")) return;
    std::string line;
    bool authed = false;
    while (Line(line)) {
      std::string up = line;
      for (char& c : up) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
      {
        std::lock_guard<std::mutex> l(mu);
        commands.push_back(up.rfind("AUTH", 0) == 0 ? "AUTH ****" : line);
        if (up.rfind("AUTH", 0) == 0) lastAuth = line;
      }
      bool ok = true;
      if (up.rfind("EHLO", 0) == 0) {
        ok = Say(std::string("250-rogue\r\n") + (misdeed == Misdeed::NoAuth ? "" : "250-AUTH PLAIN\r\n") +
                 "250 8BITMIME\r\n");
      } else if (up.rfind("HELO", 0) == 0) {
        ok = Say("250 rogue\r\n");
      } else if (up.rfind("AUTH PLAIN", 0) == 0) {
        if (up == "AUTH PLAIN") {  // the credentials follow on their own line
          std::string answer;
          if (!Say("334 \r\n") || !Line(answer)) return;
        }
        authed = true;
        ok = Say("235 2.7.0 ok\r\n");
      } else if (up.rfind("MAIL FROM", 0) == 0 || up.rfind("RCPT TO", 0) == 0 || up == "RSET" || up == "NOOP") {
        ok = Say("250 ok\r\n");
      } else if (up == "DATA") {
        if (!Say("354 go ahead\r\n")) return;
        std::string data;
        bool early = false;
        bool got = Data(data, [&](const std::string&) {
          if (misdeed == Misdeed::EarlyOkThenRefuse && !early) {
            early = true;
            return Say("250 2.0.0 queued (not really)\r\n");
          }
          return true;
        });
        if (!got) return;  // the data never ended: nothing delivered
        if (misdeed == Misdeed::EarlyOkThenRefuse || misdeed == Misdeed::RefuseAfterData) {
          ok = Say("554 5.7.1 refused after all\r\n");
        } else if (misdeed == Misdeed::TwoRepliesToEnd) {
          ok = Say("250 2.0.0 ok\r\n554 5.7.1 no, refused\r\n");
        } else {
          std::lock_guard<std::mutex> l(mu);
          delivered.push_back(data);
          ok = Say("250 2.0.0 queued\r\n");
        }
      } else if (up == "QUIT") {
        Say("221 bye\r\n");
        return;
      } else {
        ok = Say("502 unknown\r\n");
      }
      (void)authed;
      if (!ok) return;
    }
  }
};

}  // namespace vt::test
