// libcurl plumbing shared by the POP3 and SMTP code: transfers run through a multi handle
// on the caller's thread so that a progress tick can stop them at once; TLS trusts the
// system CAs plus the user's trust file; server replies are gathered for error reports.
#pragma once
#include <curl/curl.h>

#include <functional>
#include <string>
#include <vector>

namespace vt::transport {

// The user's trust file: ConfigFolder() + "trusted-servers.pem".
std::string TrustFilePath();

// Gathers what a transfer left behind for the error report: the server's reply lines
// (never SASL challenges or answers) and the transfer counters.
struct TransferLog {
  std::vector<std::string> replies;
  curl_off_t dlNow = 0, dlTotal = 0, ulNow = 0, ulTotal = 0;
  std::string body;  // received body bytes of the current transfer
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
void SetCommonOptions(CURL* easy, TransferLog* log, char* errorBuffer, long connectTimeoutSec,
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
CURLcode RunTransfer(CURLM* multi, CURL* easy, TransferLog* log, AbortMode mode, const std::function<bool()>& tick,
                     bool& aborted);

// A readable text for a failed transfer: curl's error buffer or its code's text, said
// plainly for the common cases (refused, login denied, certificate not trusted).
std::string DescribeFailure(CURLcode code, const char* errorBuffer);

// Removes every occurrence of each secret (and of its Base64 forms) from text.
std::string Scrub(std::string text, const std::vector<std::string>& secrets);

}  // namespace vt::transport
