// One HTTP(S) GET that runs without blocking its caller: Start() begins it, Poll() moves it on
// in short steps (call it from a timer) until it reports done. TLS is verified against the
// system CAs plus the user's trust file ConfigFolder() + "trusted-servers.pem".
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace vt::http {

class HttpGet {
 public:
  enum class State { Idle, Running, Done, Failed };
  HttpGet();
  ~HttpGet();
  HttpGet(const HttpGet&) = delete;
  HttpGet& operator=(const HttpGet&) = delete;

  // Begins the request; the whole transfer gives up after timeoutSec seconds. A request
  // still running is cancelled first. False (state Failed, Error() set) when it could not
  // start.
  [[nodiscard]] bool Start(const std::string& url, long timeoutSec);
  // Does what can be done now without waiting; returns the state afterwards.
  State Poll();
  // Stops a running request (state Failed, "Cancelled").
  void Cancel();
  State state() const { return state_; }
  // The page when Done (any status below 400); the failure's description when Failed.
  const std::string& Body() const { return body_; }
  const std::string& Error() const { return error_; }
  long Status() const { return status_; }

  // Polls until done or the deadline of the request, sleeping a little between steps.
  State Wait();

  // Most bytes kept from one page; a larger page fails.
  static constexpr std::size_t kMaxBytes = 4u << 20;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  State state_ = State::Idle;
  std::string body_;
  std::string error_;
  long status_ = 0;
  friend struct Impl;
};

}  // namespace vt::http
