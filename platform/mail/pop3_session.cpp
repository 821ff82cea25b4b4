#include "platform/mail/pop3_session.h"

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <sstream>

#include "platform/mail/transport_curl.h"

namespace vt {

namespace {

curl_socket_t OpenSocketCb(void* user, curlsocktype, struct curl_sockaddr* addr) {
  auto* fds = static_cast<std::set<int>*>(user);
  int fd = socket(addr->family, addr->socktype, addr->protocol);
  if (fd >= 0) fds->insert(fd);
  return fd >= 0 ? fd : CURL_SOCKET_BAD;
}

int CloseSocketCb(void* user, curl_socket_t fd) {
  auto* fds = static_cast<std::set<int>*>(user);
  fds->erase(fd);
  return close(fd);
}

std::string UrlHost(const std::string& host) {
  if (host.find(':') != std::string::npos && host.front() != '[') return "[" + host + "]";
  return host;
}

}  // namespace

struct Pop3Session::Impl {
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  transport::TransferLog log;
  char err[CURL_ERROR_SIZE] = {};
  std::set<int> sockets;  // sockets of this session that libcurl has open now

  void Open() {
    if (multi) return;
    multi = curl_multi_init();
    easy = curl_easy_init();
  }
  // Closes everything. Open sockets are shut down first, so that the goodbye libcurl
  // would send on cleanup never reaches the server: a session ends with QUIT only
  // through Pop3Session::Quit.
  void Close() {
    for (int fd : sockets) shutdown(fd, SHUT_RDWR);
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
    easy = nullptr;
    multi = nullptr;
    sockets.clear();
  }
};

Pop3Session::Pop3Session() : impl_(std::make_unique<Impl>()) {}
Pop3Session::~Pop3Session() { impl_->Close(); }

void Pop3Session::Configure(const Pop3Settings& s) {
  if (s == settings_) return;
  Drop();
  settings_ = s;
  haveKind_ = false;
}

void Pop3Session::Lose() {
  bool lost = deletesLost_ || pendingDeletes_ > 0;
  if (pendingDeletes_ > 0 && lastError_.find("nothing was deleted") == std::string::npos)
    lastError_ += "\r\nThe session was lost before QUIT: nothing was deleted on the server in this session.";
  Drop();
  deletesLost_ = lost;
}

namespace {
constexpr long long kPrefetchMaxMessage = 64 * 1024;  // octets of a message fetched whole by Header
constexpr size_t kPrefetchMaxTotal = 64u << 20;        // bytes kept for Retrieve at most

std::string MailboxKey(const Pop3Settings& s) { return s.host + "\n" + std::to_string(s.port) + "\n" + s.login; }

std::string HeaderBlock(const std::string& msg) {
  size_t pos = 0;
  while (pos < msg.size()) {
    size_t eol = msg.find('\n', pos);
    if (eol == std::string::npos) break;
    size_t len = eol - pos;
    if (len == 0 || (len == 1 && msg[pos] == '\r')) return msg.substr(0, eol + 1);
    pos = eol + 1;
  }
  return msg + "\r\n";
}
}  // namespace

void Pop3Session::Drop() {
  fetched_.clear();
  fetchedBytes_ = 0;
  impl_->Close();
  connected_ = false;
  haveListing_ = false;
  listing_.clear();
  byUidl_.clear();
  pendingDeletes_ = 0;
  deletesLost_ = false;
}

void Pop3Session::Fail(const std::string& what, const std::string& text) {
  std::string report = "POP3 " + what + " at " + settings_.host + ":" + std::to_string(settings_.port) +
                       " failed: " + text;
  for (const std::string& r : impl_->log.replies) report += "\r\nServer: " + r;
  lastError_ = transport::Scrub(report, {settings_.password, std::string("\0", 1) + settings_.login +
                                                                 std::string("\0", 1) + settings_.password});
}

bool Pop3Session::PerformOnce(Kind kind, const std::string& path, const char* custom, bool nobody,
                              long long expectSize, const Progress& p, int& curlCode) {
  impl_->Open();
  CURL* e = impl_->easy;
  impl_->log.Clear();
  impl_->err[0] = 0;
  // libcurl's own reply time-out is only a backstop: when it fires, libcurl ends the session
  // with QUIT, which would make the marked deletions happen. Ours (below) drops it instead.
  transport::SetCommonOptions(e, &impl_->log, impl_->err, settings_.connectTimeoutSec,
                              settings_.responseTimeoutSec + 10);
  curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, OpenSocketCb);
  curl_easy_setopt(e, CURLOPT_OPENSOCKETDATA, &impl_->sockets);
  curl_easy_setopt(e, CURLOPT_CLOSESOCKETFUNCTION, CloseSocketCb);
  curl_easy_setopt(e, CURLOPT_CLOSESOCKETDATA, &impl_->sockets);
  std::string url = std::string(kind == Kind::Implicit ? "pop3s://" : "pop3://") + UrlHost(settings_.host) +
                    ":" + std::to_string(settings_.port) + "/" + path;
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "pop3,pop3s");
  curl_easy_setopt(e, CURLOPT_USE_SSL, static_cast<long>(kind == Kind::StartTls ? CURLUSESSL_ALL : CURLUSESSL_NONE));
  curl_easy_setopt(e, CURLOPT_USERNAME, settings_.login.c_str());
  curl_easy_setopt(e, CURLOPT_PASSWORD, settings_.password.c_str());
  curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, custom);
  curl_easy_setopt(e, CURLOPT_NOBODY, nobody ? 1L : 0L);

  auto last = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  int lastPercent = -1;
  auto lastMove = std::chrono::steady_clock::now();
  curl_off_t lastBytes = 0;
  bool timedOut = false;
  auto tick = [&]() -> bool {
    auto t0 = std::chrono::steady_clock::now();
    if (impl_->log.dlNow != lastBytes) {
      lastBytes = impl_->log.dlNow;
      lastMove = t0;
    } else if (connected_ && t0 - lastMove > std::chrono::seconds(settings_.responseTimeoutSec)) {
      timedOut = true;  // no reply or no data for too long
      return true;
    }
    if (!p) return false;
    int percent = 0;
    if (expectSize > 0) {
      long long now = impl_->log.dlNow;
      percent = static_cast<int>(std::min<long long>(100, now * 100 / expectSize));
    }
    auto t = std::chrono::steady_clock::now();
    if (percent == lastPercent && t - last < std::chrono::milliseconds(250)) return false;
    lastPercent = percent;
    last = t;
    return p(percent);
  };
  bool aborted = false;
  CURLcode rc = transport::RunTransfer(impl_->multi, e, &impl_->log, transport::AbortMode::Remove, tick, aborted);
  curlCode = timedOut ? CURLE_OPERATION_TIMEDOUT : rc;
  lastAbort_ = aborted && !timedOut;
  return rc == CURLE_OK;
}

// One command on the session. A failure or abort drops the session; a reconnect that
// libcurl made on its own means the old session (and its deletions) is gone, and a
// numbered command (path not empty, or TOP) may then have hit another message: it fails.
bool Pop3Session::Perform(const std::string& what, const std::string& path, const char* custom, bool nobody,
                          long long expectSize, const Progress& p, std::string* body,
                          std::vector<std::string>* replies) {
  bool wasConnected = connected_;
  int code = 0;
  bool ok;
  if (settings_.useSsl == 1 && !haveKind_) {
    // TLS wanted: implicit TLS on 995, STLS on 110; on another port implicit TLS is tried
    // first and STLS when the server spoke plain text.
    if (settings_.port == 110) {
      kind_ = Kind::StartTls;
      ok = PerformOnce(kind_, path, custom, nobody, expectSize, p, code);
    } else {
      kind_ = Kind::Implicit;
      ok = PerformOnce(kind_, path, custom, nobody, expectSize, p, code);
      if (!ok && code == CURLE_SSL_CONNECT_ERROR && settings_.port != 995 && !lastAbort_) {
        impl_->Close();
        kind_ = Kind::StartTls;
        ok = PerformOnce(kind_, path, custom, nobody, expectSize, p, code);
      }
    }
    if (ok) haveKind_ = true;
  } else {
    if (settings_.useSsl != 1) kind_ = Kind::Plain;
    ok = PerformOnce(kind_, path, custom, nobody, expectSize, p, code);
  }
  if (!ok) {
    Fail(what, transport::DescribeFailure(static_cast<CURLcode>(code), impl_->err));
    Lose();
    return false;
  }
  long connects = 0;
  curl_easy_getinfo(impl_->easy, CURLINFO_NUM_CONNECTS, &connects);
  if (wasConnected && connects > 0) {
    bool numbered = !path.empty() || (custom && std::string(custom).rfind("TOP", 0) == 0);
    bool lost = pendingDeletes_ > 0;
    if (numbered || lost) {
      Fail(what, "the connection to the server was lost and made anew; nothing was deleted on the "
                 "server in this session");
      Lose();
      return false;
    }
    haveListing_ = false;
  }
  connected_ = true;
  if (body) *body = std::move(impl_->log.body);
  if (replies) *replies = impl_->log.replies;
  lastError_.clear();
  return true;
}

long Pop3Session::Stat(const Progress& p) {
  std::vector<std::string> replies;
  if (!Perform("STAT", "", "STAT", true, 0, p, nullptr, &replies)) return -1;
  for (auto it = replies.rbegin(); it != replies.rend(); ++it) {
    if (it->rfind("+OK", 0) == 0) {
      std::istringstream in(it->substr(3));
      long count = -1;
      if (in >> count) return count;
    }
  }
  Fail("STAT", "the server's answer gave no message count");
  return -1;
}

bool Pop3Session::Noop(const Progress& p) { return Perform("login check", "", "NOOP", true, 0, p, nullptr, nullptr); }

bool Pop3Session::Listing(std::vector<Pop3Entry>& out, const Progress& p) {
  if (!LoadListing(p)) return false;
  out = listing_;
  return true;
}

bool Pop3Session::LoadListing(const Progress& p) {
  if (!connected_ || !haveListing_) {
    std::string uidl, list;
    if (!Perform("UIDL", "", "UIDL", false, 0, p, &uidl, nullptr)) return false;
    if (!Perform("LIST", "", nullptr, false, 0, p, &list, nullptr)) return false;
    listing_.clear();
    byUidl_.clear();
    std::map<long, long long> sizes;
    {
      std::istringstream in(list);
      std::string line;
      while (std::getline(in, line)) {
        std::istringstream l(line);
        long n;
        long long sz;
        if (l >> n >> sz) sizes[n] = sz;
      }
    }
    std::istringstream in(uidl);
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream l(line);
      Pop3Entry e;
      if (!(l >> e.number >> e.uidl)) continue;
      e.size = sizes.count(e.number) ? sizes[e.number] : 0;
      byUidl_.emplace(e.uidl, listing_.size());  // the first of duplicate ids wins
      listing_.push_back(e);
    }
    if (listing_.size() < sizes.size()) {
      // Without a unique id for every message nothing can be fetched or deleted safely.
      Fail("UIDL", "the server did not give a unique id (UIDL) for every message");
      Lose();
      return false;
    }
    haveListing_ = true;
    // Headers of messages no longer on the server are forgotten.
    auto& known = headers_[MailboxKey(settings_)];
    for (auto it = known.begin(); it != known.end();) {
      if (byUidl_.count(it->first)) ++it;
      else it = known.erase(it);
    }
  }
  return true;
}

bool Pop3Session::Number(const std::string& uidl, long& number, const Progress& p) {
  if (!LoadListing(p)) return false;
  auto it = byUidl_.find(uidl);
  if (it == byUidl_.end()) {
    Fail("lookup", "no message with the unique id \"" + uidl + "\" is on the server");
    return false;
  }
  number = listing_[it->second].number;
  return true;
}

bool Pop3Session::Top(const std::string& uidl, std::string& out, const Progress& p) {
  long n = 0;
  if (!Number(uidl, n, p)) return false;
  std::string cmd = "TOP " + std::to_string(n) + " 0";
  return Perform("TOP", "", cmd.c_str(), false, 0, p, &out, nullptr);
}

bool Pop3Session::Header(const std::string& uidl, std::string& out, const Progress& p) {
  auto& known = headers_[MailboxKey(settings_)];
  auto hit = known.find(uidl);
  if (hit != known.end() && connected_ && haveListing_ && byUidl_.count(uidl)) {
    out = hit->second;
    return true;
  }
  long n = 0;
  if (!Number(uidl, n, p)) return false;
  long long size = listing_[byUidl_[uidl]].size;
  if (size > 0 && size <= kPrefetchMaxMessage && fetchedBytes_ + static_cast<size_t>(size) <= kPrefetchMaxTotal) {
    std::string whole;
    if (!Perform("RETR", std::to_string(n), nullptr, false, size, p, &whole, nullptr)) return false;
    out = HeaderBlock(whole);
    fetchedBytes_ += whole.size();
    fetched_[uidl] = std::move(whole);
  } else {
    std::string cmd = "TOP " + std::to_string(n) + " 0";
    if (!Perform("TOP", "", cmd.c_str(), false, 0, p, &out, nullptr)) return false;
  }
  known[uidl] = out;
  return true;
}

bool Pop3Session::Retrieve(const std::string& uidl, std::string& out, const Progress& p) {
  auto cached = fetched_.find(uidl);
  if (cached != fetched_.end() && connected_) {
    out = std::move(cached->second);
    fetchedBytes_ -= std::min(fetchedBytes_, out.size());
    fetched_.erase(cached);
    if (p && p(100)) {  // the progress event still runs, and may still abort
      lastAbort_ = true;
      Fail("RETR", transport::DescribeFailure(CURLE_ABORTED_BY_CALLBACK, ""));
      Lose();
      return false;
    }
    return true;
  }
  long n = 0;
  if (!Number(uidl, n, p)) return false;
  long long size = listing_[byUidl_[uidl]].size;
  return Perform("RETR", std::to_string(n), nullptr, false, size, p, &out, nullptr);
}

bool Pop3Session::Delete(const std::string& uidl, const Progress& p) {
  long n = 0;
  if (!Number(uidl, n, p)) return false;
  if (!Perform("DELE", std::to_string(n), "DELE", true, 0, p, nullptr, nullptr)) return false;
  pendingDeletes_++;
  return true;
}

bool Pop3Session::Quit() {
  if (!connected_) {
    bool lost = deletesLost_;
    Drop();
    if (lost && lastError_.empty()) lastError_ = "POP3: the session was lost before QUIT; nothing was deleted on the server.";
    return !lost;
  }
  std::vector<std::string> replies;
  int pending = pendingDeletes_;
  bool ok = Perform("QUIT", "", "QUIT", true, 0, nullptr, nullptr, &replies);
  // Perform refuses a QUIT on a connection made anew while deletions were pending.
  if (ok) {
    bool confirmed = false;
    for (const std::string& r : replies)
      if (r.rfind("+OK", 0) == 0) confirmed = true;
    if (!confirmed && pending > 0) {
      Fail("QUIT", "the server did not confirm the end of the session");
      ok = false;
    }
  }
  Drop();  // the server has closed its side; nothing more is sent
  return ok;
}

}  // namespace vt
