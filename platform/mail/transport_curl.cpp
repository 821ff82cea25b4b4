/*
 * Runs libcurl transfers and interactive connections for the mail code. A whole transfer is set up
 * with SetCommonOptions and driven by RunTransfer, while its callbacks fill a TransferLog with
 * replies, body and progress. Connection::Open uses the same two functions for a connect-only
 * session and keeps the socket, on which Send, Recv and RecvNow then exchange raw bytes until
 * Close. Waits come in slices of at most a tenth of a second, so the caller's tick can stop them.
 * DescribeFailure and IoText turn results into texts for the user, and Scrub blanks secrets in a
 * text before it is shown.
 */
#include "platform/mail/transport_curl.h"

#include <openssl/evp.h>

#include <poll.h>
#include <sys/socket.h>
#include <cerrno>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/net/tls_trust.h"

namespace vt::transport {

namespace {

// Called by libcurl once per header or server reply line. It must return the full byte count even
// for a line it leaves out, because any other value makes libcurl fail the transfer.
size_t HeaderCb(char* data, size_t size, size_t n, void* user) {
  auto* log = static_cast<TransferLog*>(user);
  std::string line(data, size * n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  // SASL challenges ("+ ..." in POP3, "334 ..." in SMTP) carry parts of the login: never kept.
  bool sasl = line == "+" || line.rfind("+ ", 0) == 0 || line.rfind("334", 0) == 0;
  if (!sasl && !line.empty()) {
    log->replies.push_back(line);
    // Only the latest 40 lines stay; the 41st pushes out the oldest.
    if (log->replies.size() > 40) log->replies.erase(log->replies.begin());
  }
  return size * n;
}

size_t WriteCb(char* data, size_t size, size_t n, void* user) {
  auto* log = static_cast<TransferLog*>(user);
  log->body.append(data, size * n);
  return size * n;
}

int XferCb(void* user, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal, curl_off_t ulNow) {
  auto* log = static_cast<TransferLog*>(user);
  log->dlNow = dlNow;
  log->ulNow = ulNow;
  // libcurl reports a total of 0 while the size is unknown, so a total learned earlier is kept
  // rather than overwritten.
  if (dlTotal > 0) log->dlTotal = dlTotal;
  if (ulTotal > 0) log->ulTotal = ulTotal;
  // A nonzero return makes libcurl end the transfer with CURLE_ABORTED_BY_CALLBACK; RunTransfer
  // sets the flag.
  return log->abortRequested ? 1 : 0;
}

}  // namespace

// libcurl stores the log and errorBuffer pointers without copying what they point to, so both must
// outlive the handle's use. The buffer needs at least CURL_ERROR_SIZE bytes.
void SetCommonOptions(CURL* easy, TransferLog* log, char* errorBuffer, net::TrustRead* trust, long connectTimeoutSec,
                      long responseTimeoutSec) {
  // Keeps libcurl from using signals for its timeouts, which is needed in a program with several
  // threads.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, HeaderCb);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, log);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, WriteCb);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, log);
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, XferCb);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, log);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
  net::VerifyWithTrustFile(easy, trust);
  curl_easy_setopt(easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  if (connectTimeoutSec > 0) curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, connectTimeoutSec);
  if (responseTimeoutSec > 0) {
    curl_easy_setopt(easy, CURLOPT_SERVER_RESPONSE_TIMEOUT, responseTimeoutSec);
    // Together with the next option this fails a stalled transfer: less than 1 byte per second for
    // responseTimeoutSec seconds ends it as timed out.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, responseTimeoutSec);
  }
}

// Drives one transfer to its end on the calling thread. aborted tells that tick asked to stop, not
// how the transfer ended: outside Remove mode it can be true together with CURLE_OK, when the
// transfer finished before the abort took hold. With keep, a successful handle stays in multi and
// the caller has to take it out.
CURLcode RunTransfer(CURLM* multi, CURL* easy, TransferLog* log, AbortMode mode, const std::function<bool()>& tick,
                     bool& aborted, bool keep) {
  aborted = false;
  auto abortDeadline = std::chrono::steady_clock::time_point::max();
  if (curl_multi_add_handle(multi, easy) != CURLM_OK) return CURLE_FAILED_INIT;
  CURLcode result = CURLE_OK;
  bool done = false;
  while (!done) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
      if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) {
        result = msg->data.result;
        done = true;
      }
    }
    if (done) break;  // also after an abort request: what libcurl says is what happened
    if (aborted) {
      // Waiting for libcurl to fail the transfer from its callbacks; past the deadline it
      // is removed all the same.
      if (std::chrono::steady_clock::now() > abortDeadline) {
        result = CURLE_ABORTED_BY_CALLBACK;
        break;
      }
    } else if (tick && tick()) {
      aborted = true;
      if (mode == AbortMode::Remove) {
        result = CURLE_ABORTED_BY_CALLBACK;
        break;
      }
      // XferCb sees this flag at its next call; libcurl gets 500 ms to end the transfer that way.
      log->abortRequested = true;
      abortDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
      continue;  // let the callbacks run now
    }
    // The 100 ms limit bounds the time between two calls of tick when the network is silent.
    curl_multi_poll(multi, nullptr, 0, 100, nullptr);
  }
  // Removing an unfinished transfer closes its connection: for POP3 that means no QUIT,
  // so the server keeps every message marked for deletion in that session.
  if (!keep || result != CURLE_OK) curl_multi_remove_handle(multi, easy);
  return result;
}

std::string DescribeFailure(CURLcode code, const char* errorBuffer) {
  std::string detail = (errorBuffer && *errorBuffer) ? errorBuffer : curl_easy_strerror(code);
  switch (code) {
    case CURLE_COULDNT_CONNECT: return "Could not connect to the server: " + detail;
    case CURLE_COULDNT_RESOLVE_HOST: return "The server's name could not be resolved: " + detail;
    case CURLE_OPERATION_TIMEDOUT: return "The server did not answer in time: " + detail;
    case CURLE_LOGIN_DENIED: return "The server refused the login: " + detail;
    case CURLE_PEER_FAILED_VERIFICATION:
      return "The server's certificate is not trusted (to trust it, add its CA to " + net::TrustFilePath() +
             "): " + detail;
    // Connection::Open has put the trust file's own error text into the buffer for this code, so
    // it stands without a prefix.
    case CURLE_SSL_CACERT_BADFILE: return detail;
    case CURLE_SSL_CONNECT_ERROR: return "The secure connection could not be made: " + detail;
    case CURLE_USE_SSL_FAILED: return "The server does not offer a secure connection: " + detail;
    case CURLE_ABORTED_BY_CALLBACK: return "Aborted by the user.";
    default: return detail;
  }
}

namespace {
std::string Base64(const std::string& s) {
  // Four characters per started group of three bytes, plus the NUL that EVP_EncodeBlock writes: 5
  // bytes give 4 * 2 + 1 = 9, and the resize below cuts that to 8.
  std::string out(4 * ((s.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(s.data()), static_cast<int>(s.size()));
  out.resize(n > 0 ? n : 0);
  return out;
}
void ReplaceAll(std::string& text, const std::string& what) {
  if (what.size() < 2) return;
  size_t pos = 0;
  while ((pos = text.find(what, pos)) != std::string::npos) {
    text.replace(pos, what.size(), "*****");
    // Steps over the five stars just written; otherwise a secret made of stars would match its own
    // replacement forever.
    pos += 5;
  }
}
}  // namespace

// Each secret is blanked both as it stands and in Base64, the form in which SMTP and POP3 logins
// carry it.
std::string Scrub(std::string text, const std::vector<std::string>& secrets) {
  for (const std::string& s : secrets) {
    if (s.empty()) continue;
    ReplaceAll(text, s);
    ReplaceAll(text, Base64(s));
  }
  return text;
}

// After a failure the handles are closed, but err, log and the open result stay filled, so the
// caller can still describe what happened.
bool Connection::Open(const std::string& url, long connectTimeoutSec, const std::function<void(CURL*)>& setup,
                      const std::function<bool()>& tick) {
  Close();
  log.Clear();
  err[0] = 0;
  openAborted_ = false;
  if (!handles_.Open()) {
    openResult_ = CURLE_FAILED_INIT;
    return false;
  }
  CURL* easy = handles_.easy();
  SetCommonOptions(easy, &log, err, &trust_, connectTimeoutSec, connectTimeoutSec);
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_CONNECT_ONLY, 1L);
  // Runs after the common options, so the caller's settings win where both set the same one.
  if (setup) setup(easy);
  bool aborted = false;
  // The handle stays in the multi handle afterwards: the connection lives in its cache.
  openResult_ = RunTransfer(handles_.multi(), easy, &log, AbortMode::Remove, tick, aborted, /*keep=*/true);
  openAborted_ = aborted;
  if (openResult_ == CURLE_SSL_CACERT_BADFILE && !trust_.error.empty())
    std::snprintf(err, sizeof err, "%s", trust_.error.c_str());  // instead of libcurl's word for it
  if (openResult_ != CURLE_OK) {
    Close();
    return false;
  }
  curl_socket_t fd = CURL_SOCKET_BAD;
  if (curl_easy_getinfo(easy, CURLINFO_ACTIVESOCKET, &fd) != CURLE_OK || fd == CURL_SOCKET_BAD) {
    // The transfer itself succeeded here, so the result is replaced; otherwise a failed Open would
    // report CURLE_OK.
    openResult_ = CURLE_COULDNT_CONNECT;
    Close();
    return false;
  }
  fd_ = fd;
  return true;
}

namespace {
// Waits for the socket (events) until the deadline, a tenth of a second at a time.
Io WaitFor(curl_socket_t fd, short events, std::chrono::steady_clock::time_point deadline,
           const std::function<bool()>& tick) {
  while (true) {
    if (tick && tick()) return Io::Aborted;
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return Io::Timeout;
    // The cast cuts fractions, so 1 is added: with 0.4 ms left poll waits 1 ms instead of spinning
    // with 0, and with 250 ms left it waits 100.
    long ms = std::clamp<long>(
        static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count()) + 1, 1, 100);
    pollfd p{fd, events, 0};
    int r = ::poll(&p, 1, static_cast<int>(ms));
    // poll also returns above 0 for a hang-up or a socket error; the caller's next send or receive
    // then reports it.
    if (r > 0) return Io::Ok;
    if (r < 0 && errno != EINTR) return Io::Error;
  }
}
}  // namespace

// Sends all the bytes or fails; after a failure part of them may already have gone out. Deadline
// and tick are consulted only when the socket takes no more.
Io Connection::Send(std::string_view bytes, std::chrono::steady_clock::time_point deadline,
                    const std::function<bool()>& tick) {
  if (!IsOpen()) return Io::Closed;
  while (!bytes.empty()) {
    size_t sent = 0;
    CURLcode rc = curl_easy_send(handles_.easy(), bytes.data(), bytes.size(), &sent);
    if (rc == CURLE_AGAIN) {
      Io w = WaitFor(fd_, POLLOUT, deadline, tick);
      if (w != Io::Ok) return w;
      continue;
    }
    if (rc != CURLE_OK) return rc == CURLE_SEND_ERROR ? Io::Closed : Io::Error;
    bytes.remove_prefix(sent);
  }
  return Io::Ok;
}

// Takes what has already arrived without waiting; nothing there is Ok with buf unchanged. On
// Closed or Error, buf may still have gained bytes from an earlier round.
Io Connection::RecvNow(std::string& buf) {
  if (!IsOpen()) return Io::Closed;
  char chunk[65536];
  while (true) {
    size_t got = 0;
    CURLcode rc = curl_easy_recv(handles_.easy(), chunk, sizeof chunk, &got);
    if (rc == CURLE_AGAIN) return Io::Ok;
    if (rc != CURLE_OK) return rc == CURLE_RECV_ERROR ? Io::Closed : Io::Error;
    if (got == 0) return Io::Closed;
    buf.append(chunk, got);
    // Only a completely filled chunk of 65536 bytes leads to another read.
    if (got < sizeof chunk) return Io::Ok;
  }
}

// Returns as soon as some bytes were appended, which may be less than a line, so callers repeat it
// until they have what they need.
Io Connection::Recv(std::string& buf, std::chrono::steady_clock::time_point deadline,
                    const std::function<bool()>& tick) {
  if (!IsOpen()) return Io::Closed;
  char chunk[65536];
  while (true) {
    // Reading first: TLS may hold decrypted bytes that the socket no longer shows.
    size_t got = 0;
    CURLcode rc = curl_easy_recv(handles_.easy(), chunk, sizeof chunk, &got);
    if (rc == CURLE_OK) {
      if (got == 0) return Io::Closed;
      buf.append(chunk, got);
      return Io::Ok;
    }
    if (rc != CURLE_AGAIN) return rc == CURLE_RECV_ERROR ? Io::Closed : Io::Error;
    Io w = WaitFor(fd_, POLLIN, deadline, tick);
    if (w != Io::Ok) return w;
  }
}

void Connection::Close() {
  // The socket belongs to libcurl, so it is shut down here but not closed. After this, nothing
  // that libcurl does while cleaning up can reach the server.
  if (fd_ != CURL_SOCKET_BAD) ::shutdown(fd_, SHUT_RDWR);
  fd_ = CURL_SOCKET_BAD;
  handles_.Close();
}

std::string IoText(Io io) {
  switch (io) {
    case Io::Closed: return "the server closed the connection";
    case Io::Timeout: return "The server did not answer in time.";
    case Io::Aborted: return "Aborted by the user.";
    default: return "the connection failed";
  }
}

}  // namespace vt::transport
