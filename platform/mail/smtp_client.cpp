#include "platform/mail/smtp_client.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/mail/transport_curl.h"

namespace vt {

namespace {

using Clock = std::chrono::steady_clock;
using transport::Io;
using transport::IoText;

enum class Kind { Plain, Implicit, StartTls };

std::mutex gKindMutex;
std::map<std::string, Kind> gKinds;  // host:port -> the TLS form that worked

std::string UrlHost(const std::string& host) {
  if (host.find(':') != std::string::npos && host.front() != '[') return "[" + host + "]";
  return host;
}

// The name we greet with: this machine's host name when it looks like one.
std::string EhloName() {
  char buf[256] = {};
  if (gethostname(buf, sizeof buf - 1) == 0) {
    std::string h = buf;
    bool ok = !h.empty();
    for (char c : h)
      if (!(isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.')) ok = false;
    if (ok) return h;
  }
  return "localhost";
}

std::string Printable(const std::string& line) {
  std::string out;
  for (char c : line.substr(0, 300)) out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
  return out;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// One SMTP connection and the dialogue on it.
class Session {
 public:
  Session(const SmtpSettings& s, const std::function<bool(int)>& progress) : s_(s), progress_(progress) {}

  int percent = 0;
  bool aborted = false;
  bool committed = false;       // the end of the data has gone out
  bool spokeOutOfTurn = false;  // the server answered a command it was not asked
  std::string error;

  // Connects, greets, secures and logs in. False with error set when any of it failed.
  bool Open(Kind kind, CURLcode& code) {
    std::string url = std::string(kind == Kind::Implicit ? "smtps://" : "smtp://") + UrlHost(s_.host) + ":" +
                      std::to_string(s_.port) + "/" + EhloName();
    bool ok = conn_.Open(
        url, s_.connectTimeoutSec,
        [&](CURL* e) {
          curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
          curl_easy_setopt(e, CURLOPT_USE_SSL,
                           static_cast<long>(kind == Kind::StartTls ? CURLUSESSL_ALL : CURLUSESSL_NONE));
          if (!s_.login.empty()) {
            curl_easy_setopt(e, CURLOPT_USERNAME, s_.login.c_str());
            curl_easy_setopt(e, CURLOPT_PASSWORD, s_.password.c_str());
          }
        },
        [&] { return Tick(); });
    code = conn_.OpenResult();
    if (!ok) {
      aborted = conn_.OpenAborted();
      Fail(aborted ? "Aborted by the user." : transport::DescribeFailure(code, conn_.err));
      return false;
    }
    if (!s_.login.empty()) {
      // A login is set: the server must have taken it. libcurl logs in only when the
      // server offers AUTH and goes on without a word when it does not.
      bool authenticated = false, offered = false;
      for (const std::string& r : conn_.log.replies) {
        if (r.rfind("235", 0) == 0) authenticated = true;
        std::string u = Upper(r);
        if (u.rfind("250-AUTH", 0) == 0 || u.rfind("250 AUTH", 0) == 0) offered = true;
      }
      if (!authenticated) {
        Fail(offered ? "the server did not confirm the login"
                     : "the server offers no authentication (AUTH) although a login name is set for it, so "
                       "nothing is sent through it");
        return false;
      }
    }
    return true;
  }

  // Sends one command line (without CRLF) and reads its reply; the reply's code, 0 when
  // the connection failed (error set).
  int Command(const std::string& line, std::string& reply) {
    if (!InTurn()) return 0;
    Io io = conn_.Send(line + "\r\n", Clock::now() + std::chrono::seconds(s_.responseTimeoutSec),
                       [&] { return Tick(); });
    if (io != Io::Ok) return IoFail(io);
    return Reply(reply);
  }

  // Reads one reply (all of its lines); its code, 0 on failure.
  int Reply(std::string& reply) {
    reply.clear();
    const auto deadline = Clock::now() + std::chrono::seconds(std::max(1, s_.responseTimeoutSec));
    while (true) {
      size_t eol = in_.find('\n', pos_);
      if (eol == std::string::npos) {
        if (in_.size() - pos_ > 64 * 1024) {
          Fail("the server's answer is not an SMTP reply");
          return 0;
        }
        Io io = conn_.Recv(in_, deadline, [&] { return Tick(); });
        if (io != Io::Ok) return IoFail(io);
        continue;
      }
      size_t end = eol;
      if (end > pos_ && in_[end - 1] == '\r') --end;
      std::string line = in_.substr(pos_, end - pos_);
      pos_ = eol + 1;
      replies_.push_back(Printable(line));
      if (replies_.size() > 12) replies_.erase(replies_.begin());
      if (line.size() < 3 || !isdigit(static_cast<unsigned char>(line[0])) ||
          !isdigit(static_cast<unsigned char>(line[1])) || !isdigit(static_cast<unsigned char>(line[2])) ||
          (line.size() > 3 && line[3] != ' ' && line[3] != '-')) {
        Fail("the server's answer \"" + Printable(line) + "\" is not an SMTP reply");
        return 0;
      }
      reply += (reply.empty() ? "" : "\r\n") + line;
      if (line.size() == 3 || line[3] == ' ') return std::stoi(line.substr(0, 3));
    }
  }

  // True when the server has said nothing since its last reply; else the error says so.
  bool InTurn() {
    Io io = conn_.RecvNow(in_);
    if (io != Io::Ok) {
      IoFail(io);
      return false;
    }
    if (pos_ < in_.size()) {
      std::string extra = in_.substr(pos_, std::min<size_t>(in_.size() - pos_, 200));
      while (!extra.empty() && (extra.back() == '\n' || extra.back() == '\r')) extra.pop_back();
      replies_.push_back(Printable(extra));
      spokeOutOfTurn = true;
      Fail("the server sent a reply out of turn (\"" + Printable(extra) + "\")");
      return false;
    }
    return true;
  }

  // The letter's octets after DATA's 354: dot-stuffed, CRLF line ends, then the end line.
  // False when the server spoke out of turn, the connection failed or the send was stopped.
  bool SendData(const std::string& data) {
    std::string chunk;
    size_t pos = 0;
    bool lineStart = true;
    while (pos < data.size()) {
      chunk.clear();
      while (pos < data.size() && chunk.size() < 64 * 1024) {
        char c = data[pos++];
        if (lineStart && c == '.') chunk += '.';
        if (c == '\n' && (chunk.empty() ? (pos < 2 || data[pos - 2] != '\r') : chunk.back() != '\r')) chunk += '\r';
        chunk += c;
        lineStart = c == '\n';
      }
      percent = static_cast<int>(pos * 100 / data.size());
      if (Tick()) {  // asked to stop: the end of the data never goes out
        Fail(IoText(Io::Aborted));
        return false;
      }
      if (!InTurn()) return false;
      Io io = conn_.Send(chunk, Clock::now() + std::chrono::seconds(std::max(1, s_.responseTimeoutSec)),
                         [&] { return Tick(); });
      if (io != Io::Ok) {
        IoFail(io);
        return false;
      }
    }
    if (!InTurn()) return false;
    if (Tick()) {
      Fail(IoText(Io::Aborted));
      return false;
    }
    committed = true;
    std::string end = lineStart || data.empty() ? ".\r\n" : "\r\n.\r\n";
    Io io = conn_.Send(end, Clock::now() + std::chrono::seconds(std::max(1, s_.responseTimeoutSec)),
                       [&] { return Tick(); });
    if (io != Io::Ok) {
      IoFail(io);
      return false;
    }
    return true;
  }

  // QUIT, answered or not, and the connection closed.
  void Quit() {
    std::string reply;
    if (conn_.IsOpen() && InTurn()) {
      if (conn_.Send("QUIT\r\n", Clock::now() + std::chrono::seconds(2), [&] { return Tick(); }) == Io::Ok) {
        const auto deadline = Clock::now() + std::chrono::seconds(2);
        while (in_.find('\n', pos_) == std::string::npos &&
               conn_.Recv(in_, deadline, [&] { return Tick(); }) == Io::Ok) {
        }
      }
    }
    conn_.Close();
  }
  void Drop() { conn_.Close(); }

  // The bytes left unread after the last reply (a second answer to one command).
  bool Leftover() {
    if (InTurn()) return false;
    return true;
  }

  void Fail(const std::string& text) {
    if (!error.empty()) return;
    error = text;
  }
  std::string Report(const std::string& what) const {
    std::string r = "SMTP " + what + " at " + s_.host + ":" + std::to_string(s_.port) + " failed: " + error;
    for (const std::string& l : conn_.log.replies) r += "\r\nServer: " + Printable(l);
    for (const std::string& l : replies_) r += "\r\nServer: " + l;
    return transport::Scrub(r, {s_.password, std::string("\0", 1) + s_.login + std::string("\0", 1) + s_.password});
  }

 private:
  bool Tick() {
    if (aborted) return true;
    if (committed) {
      if (s_.stop && s_.stop()) aborted = true;
      return aborted;
    }
    auto t = Clock::now();
    if (percent == lastPercent_ && t - lastCall_ < std::chrono::milliseconds(250)) return false;
    lastPercent_ = percent;
    lastCall_ = t;
    if (progress_ && progress_(percent)) aborted = true;
    return aborted;
  }
  int IoFail(Io io) {
    if (io == Io::Aborted) aborted = true;
    Fail(IoText(io));
    return 0;
  }

  const SmtpSettings& s_;
  const std::function<bool(int)>& progress_;
  transport::Connection conn_;
  std::string in_;
  size_t pos_ = 0;
  std::vector<std::string> replies_;
  int lastPercent_ = -1;
  Clock::time_point lastCall_{};
};

struct Attempt {
  bool ok = false;
  CURLcode code = CURLE_OK;  // of the connect phase
  bool aborted = false;
  std::string error;
  std::string accepted;  // the reply to the end of the data of a letter that was taken
};

Attempt RunOnce(Kind kind, const SmtpSettings& s, const std::string* from, const std::vector<std::string>* rcpts,
                const std::string* data, const std::function<bool(int)>& progress) {
  Attempt a;
  Session session(s, progress);
  const char* what = data ? "send" : "login check";
  if (!session.Open(kind, a.code)) {
    if (a.code == CURLE_OK) a.code = CURLE_LOGIN_DENIED;
    a.aborted = session.aborted;
    a.error = session.Report(what);
    return a;
  }
  if (!data) {
    session.Quit();
    a.ok = true;
    return a;
  }
  auto refuse = [&](const std::string& text) {
    session.Fail(text);
    session.Drop();
    a.aborted = session.aborted;
    a.error = session.Report(what);
    return a;
  };
  std::string reply;
  int code = session.Command("MAIL FROM:<" + *from + ">", reply);
  if (code == 0) return refuse("");
  if (code / 100 != 2) return refuse("the server refused the sender: " + Printable(reply));
  for (const std::string& r : *rcpts) {
    code = session.Command("RCPT TO:<" + r + ">", reply);
    if (code == 0) return refuse("");
    if (code / 100 != 2) return refuse("the server refused the recipient " + r + ": " + Printable(reply));
  }
  code = session.Command("DATA", reply);
  if (code == 0) return refuse("");
  if (code != 354) return refuse("the server refused the data: " + Printable(reply));
  if (!session.SendData(*data)) return refuse("");
  // The letter's result: the reply to the end of its data, and nothing else.
  code = session.Reply(reply);
  if (code == 0) return refuse("");
  if (code / 100 != 2) return refuse("the server refused the letter: " + Printable(reply));
  if (session.Leftover()) return refuse("");
  a.accepted = Printable(reply);
  // A second answer to the end of the data may still be on its way (a server that said
  // "250" too early): it would come before the answer to QUIT, which must be 221.
  code = session.Command("QUIT", reply);
  // A connection lost after the letter was taken does not undo it; a second answer does,
  // whether it came before QUIT went out or in place of QUIT's answer.
  if (session.spokeOutOfTurn || (code != 0 && code != 221))
    return refuse("the server sent a reply out of turn (\"" + Printable(reply) + "\") after accepting the letter");
  session.Drop();
  session.percent = 100;
  a.ok = true;
  return a;
}

Attempt Run(const SmtpSettings& s, const std::string* from, const std::vector<std::string>* rcpts,
            const std::string* data, const std::function<bool(int)>& progress) {
  if (s.host.empty()) {
    Attempt a;
    a.code = CURLE_URL_MALFORMAT;
    a.error = "SMTP: no server is set.";
    return a;
  }
  if (s.useSsl != 1) return RunOnce(Kind::Plain, s, from, rcpts, data, progress);
  std::string key = s.host + ":" + std::to_string(s.port);
  Kind kind;
  bool known = false;
  {
    std::lock_guard<std::mutex> lock(gKindMutex);
    auto it = gKinds.find(key);
    if (it != gKinds.end()) {
      kind = it->second;
      known = true;
    }
  }
  if (!known) kind = (s.port == 25 || s.port == 587) ? Kind::StartTls : Kind::Implicit;
  Attempt a = RunOnce(kind, s, from, rcpts, data, progress);
  if (!known && kind == Kind::Implicit && s.port != 465 && a.code == CURLE_SSL_CONNECT_ERROR && !a.aborted) {
    kind = Kind::StartTls;
    a = RunOnce(kind, s, from, rcpts, data, progress);
  }
  if (a.ok) {
    std::lock_guard<std::mutex> lock(gKindMutex);
    gKinds[key] = kind;
  }
  return a;
}

}  // namespace

bool SmtpCheckLogin(const SmtpSettings& s, std::string& error, const std::function<bool(int)>& progress) {
  Attempt a = Run(s, nullptr, nullptr, nullptr, progress);
  error = a.error;
  return a.ok;
}

bool SmtpSend(const SmtpSettings& s, const std::string& envelopeFrom, const std::vector<std::string>& recipients,
              const std::string& data, const std::function<bool(int)>& progress, std::string& error, bool& aborted,
              std::string* accepted) {
  aborted = false;
  if (recipients.empty()) {
    error = "SMTP: the message has no recipient.";
    return false;
  }
  for (const std::string& r : recipients) {
    // an address that would change the SMTP command is refused, not sent
    if (r.find_first_of("<>\r\n") != std::string::npos) {
      error = "SMTP: the recipient address \"" + r + "\" is not valid.";
      return false;
    }
  }
  if (envelopeFrom.find_first_of("<>\r\n") != std::string::npos) {
    error = "SMTP: the sender address is not valid.";
    return false;
  }
  Attempt a = Run(s, &envelopeFrom, &recipients, &data, progress);
  error = a.ok ? "" : a.error;
  aborted = a.aborted;
  if (accepted) *accepted = a.ok ? a.accepted : std::string();
  return a.ok;
}

}  // namespace vt
