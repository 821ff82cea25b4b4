// libcurl plumbing shared by the POP3 and SMTP code: transfers run through a multi handle
// on the caller's thread so that a progress tick can stop them at once; TLS trusts the
// system CAs plus the user's trust file; server replies are gathered for error reports.
#pragma once
#include <curl/curl.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/curl_handles.h"
#include "platform/net/tls_trust.h"

namespace vt::transport {

// Gathers what a transfer left behind for the error report: the server's reply lines
// (never SASL challenges or answers) and the transfer counters.
struct TransferLog {
  std::vector<std::string> replies;
  curl_off_t dlNow = 0, dlTotal = 0, ulNow = 0, ulTotal = 0;
  std::string body;             // received body bytes of the current transfer
  bool abortRequested = false;  // makes the progress (and upload) callbacks stop the transfer
  void Clear() {
    abortRequested = false;
    replies.clear();
    body.clear();
    dlNow = dlTotal = ulNow = ulTotal = 0;
  }
};

// Sets the options every transfer of ours shares on a fresh or reset easy handle:
// callbacks into log, TLS verification with the trust file, time-outs in seconds.
void SetCommonOptions(CURL* easy, TransferLog* log, char* errorBuffer, net::TrustRead* trust, long connectTimeoutSec,
                      long responseTimeoutSec);

// How a transfer is stopped when tick() asks for it.
enum class AbortMode {
  // The transfer is taken out of the multi handle: libcurl closes the connection as a
  // premature end, sending nothing more (POP3: no QUIT, so no deletion is done).
  Remove,
  // The progress and upload callbacks fail the transfer (SMTP: removing an upload would
  // make libcurl end the DATA properly and deliver a truncated letter).
  Callback,
};

// Runs one transfer of easy through multi. tick() is called on this thread about every
// 100 ms and whenever data moved; returning true aborts the transfer. aborted tells whether
// that happened.
// keep: a finished transfer stays in the multi handle (a CONNECT_ONLY connection lives in
// its cache).
CURLcode RunTransfer(CURLM* multi, CURL* easy, TransferLog* log, AbortMode mode, const std::function<bool()>& tick,
                     bool& aborted, bool keep = false);

// A readable text for a failed transfer: curl's error buffer or its code's text, said
// plainly for the common cases (refused, login denied, certificate not trusted).
std::string DescribeFailure(CURLcode code, const char* errorBuffer);

// Removes every occurrence of each secret (and of its Base64 forms) from text.
std::string Scrub(std::string text, const std::vector<std::string>& secrets);

// How a wait on the connection ended.
enum class Io { Ok, Closed, Timeout, Aborted, Error };
// What a failed wait tells the user, for the logs of both protocols.
std::string IoText(Io io);

// One connection that libcurl opens, secures and logs into (CURLOPT_CONNECT_ONLY: greeting,
// STLS/STARTTLS or implicit TLS with the certificate checks of SetCommonOptions, and the
// login), after which our own code speaks the protocol through curl_easy_send and
// curl_easy_recv. Every wait polls the socket with a short tick and asks tick() whether to
// stop, so nothing waits longer than a tenth of a second unasked. Close() shuts the socket
// down before libcurl cleans up, so that the goodbye libcurl would send never reaches the
// server: a session ends with QUIT only when our code sends it.
class Connection {
 public:
  Connection() = default;
  ~Connection() { Close(); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Connects to url; setup() sets the options of the handle beyond the common ones (login,
  // TLS use). True when libcurl finished its connect phase.
  [[nodiscard]] bool Open(const std::string& url, long connectTimeoutSec, const std::function<void(CURL*)>& setup,
                          const std::function<bool()>& tick);
  // Sends every byte; Ok, or why not.
  Io Send(std::string_view bytes, std::chrono::steady_clock::time_point deadline, const std::function<bool()>& tick);
  // Appends at least one received byte to buf (Ok), or says why not: Closed (the peer
  // ended), Timeout (nothing before the deadline), Aborted (tick() asked), Error.
  Io Recv(std::string& buf, std::chrono::steady_clock::time_point deadline, const std::function<bool()>& tick);
  // Appends what has arrived already without waiting; Ok also when nothing had.
  Io RecvNow(std::string& buf);
  void Close();
  bool IsOpen() const { return handles_.easy() != nullptr && fd_ != CURL_SOCKET_BAD; }

  CURLcode OpenResult() const { return openResult_; }
  bool OpenAborted() const { return openAborted_; }
  TransferLog log;  // the replies libcurl saw in its connect phase
  char err[CURL_ERROR_SIZE] = {};

 private:
  net::MultiEasy handles_;
  curl_socket_t fd_ = CURL_SOCKET_BAD;
  CURLcode openResult_ = CURLE_OK;
  bool openAborted_ = false;
  net::TrustRead trust_;  // why the trust file could not be read, for the failed connect
};

}  // namespace vt::transport
