#include "platform/mail/smtp_client.h"

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/mail/transport_curl.h"

namespace vt {

namespace {

enum class Kind { Plain, Implicit, StartTls };

std::mutex gKindMutex;
std::map<std::string, Kind> gKinds;  // host:port -> the TLS form that worked

struct Upload {
  const std::string* data;
  const transport::TransferLog* log;
  size_t pos = 0;
};

size_t ReadCb(char* buf, size_t size, size_t n, void* user) {
  auto* u = static_cast<Upload*>(user);
  if (u->log->abortRequested) return CURL_READFUNC_ABORT;
  size_t left = u->data->size() - u->pos;
  size_t take = std::min(left, size * n);
  memcpy(buf, u->data->data() + u->pos, take);
  u->pos += take;
  return take;
}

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

struct Attempt {
  CURLcode code = CURLE_OK;
  bool aborted = false;
  std::string error;
};

Attempt RunOnce(Kind kind, const SmtpSettings& s, const std::string* from, const std::vector<std::string>* rcpts,
                const std::string* data, const std::function<bool(int)>& progress) {
  Attempt a;
  CURLM* multi = curl_multi_init();
  CURL* e = curl_easy_init();
  transport::TransferLog log;
  char err[CURL_ERROR_SIZE] = {};
  transport::SetCommonOptions(e, &log, err, s.connectTimeoutSec, s.responseTimeoutSec);
  std::string url = std::string(kind == Kind::Implicit ? "smtps://" : "smtp://") + UrlHost(s.host) + ":" +
                    std::to_string(s.port) + "/" + EhloName();
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  curl_easy_setopt(e, CURLOPT_USE_SSL, static_cast<long>(kind == Kind::StartTls ? CURLUSESSL_ALL : CURLUSESSL_NONE));
  if (!s.login.empty()) {
    curl_easy_setopt(e, CURLOPT_USERNAME, s.login.c_str());
    curl_easy_setopt(e, CURLOPT_PASSWORD, s.password.c_str());
  }
  curl_slist* list = nullptr;
  Upload up{data, &log};
  std::string mailFrom;
  if (data) {
    mailFrom = "<" + *from + ">";
    curl_easy_setopt(e, CURLOPT_MAIL_FROM, mailFrom.c_str());
    for (const std::string& r : *rcpts) list = curl_slist_append(list, ("<" + r + ">").c_str());
    curl_easy_setopt(e, CURLOPT_MAIL_RCPT, list);
    curl_easy_setopt(e, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(e, CURLOPT_READFUNCTION, ReadCb);
    curl_easy_setopt(e, CURLOPT_READDATA, &up);
    curl_easy_setopt(e, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(data->size()));
  } else {
    curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, "NOOP");
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  }
  auto last = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  int lastPercent = -1;
  auto tick = [&]() -> bool {
    if (!progress) return false;
    int percent = data && !data->empty() ? static_cast<int>(std::min<long long>(100, log.ulNow * 100 / static_cast<long long>(data->size()))) : 0;
    auto t = std::chrono::steady_clock::now();
    if (percent == lastPercent && t - last < std::chrono::milliseconds(250)) return false;
    lastPercent = percent;
    last = t;
    return progress(percent);
  };
  a.code = transport::RunTransfer(multi, e, &log, transport::AbortMode::Callback, tick, a.aborted);
  if (a.code != CURLE_OK) {
    a.error = "SMTP " + std::string(data ? "send" : "login check") + " at " + s.host + ":" + std::to_string(s.port) +
              " failed: " + transport::DescribeFailure(a.code, err);
    for (const std::string& r : log.replies) a.error += "\r\nServer: " + r;
    a.error = transport::Scrub(a.error, {s.password, std::string("\0", 1) + s.login + std::string("\0", 1) + s.password});
  }
  curl_easy_cleanup(e);
  curl_multi_cleanup(multi);
  curl_slist_free_all(list);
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
  if (!known && kind == Kind::Implicit && s.port != 465 && a.code == CURLE_SSL_CONNECT_ERROR) {
    kind = Kind::StartTls;
    a = RunOnce(kind, s, from, rcpts, data, progress);
  }
  if (a.code == CURLE_OK) {
    std::lock_guard<std::mutex> lock(gKindMutex);
    gKinds[key] = kind;
  }
  return a;
}

}  // namespace

bool SmtpCheckLogin(const SmtpSettings& s, std::string& error) {
  Attempt a = Run(s, nullptr, nullptr, nullptr, nullptr);
  error = a.error;
  return a.code == CURLE_OK;
}

bool SmtpSend(const SmtpSettings& s, const std::string& envelopeFrom, const std::vector<std::string>& recipients,
              const std::string& data, const std::function<bool(int)>& progress, std::string& error,
              bool& aborted) {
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
  error = a.error;
  aborted = a.aborted;
  return a.code == CURLE_OK;
}

}  // namespace vt
