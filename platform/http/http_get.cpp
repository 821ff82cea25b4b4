/*
 * Runs one web request at a time on a libcurl multi handle, driven by the caller's thread. Start
 * resets the previous result and attaches a new transfer; Poll then advances it, and the write
 * callback gathers the page in a private buffer. The page reaches the caller only on success, and
 * the handles are closed as soon as the request ends. Wait is the blocking form, looping over
 * Poll.
 */
#include "platform/http/http_get.h"

#include <curl/curl.h>

#include <chrono>

#include "platform/net/curl_handles.h"
#include "platform/net/tls_trust.h"

namespace vt::http {

namespace {

struct GlobalInit {
  GlobalInit() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

}  // namespace

struct HttpGet::Impl {
  net::MultiEasy handles;
  char errbuf[CURL_ERROR_SIZE] = {};
  std::string data;
  bool tooBig = false;
  net::TrustRead trust;  // why the trust file could not be read
  std::chrono::steady_clock::time_point deadline;

  // Returning fewer bytes than offered makes libcurl abort the transfer with a write error; tooBig
  // lets Poll tell this from other failures. A page of exactly 4194304 bytes still passes, one
  // byte more fails.
  static size_t WriteCb(char* p, size_t size, size_t n, void* user) {
    auto* self = static_cast<Impl*>(user);
    if (self->data.size() + size * n > kMaxBytes) {
      self->tooBig = true;
      return 0;
    }
    self->data.append(p, size * n);
    return size * n;
  }
  void Close() { handles.Close(); }
  ~Impl() { Close(); }  // before the buffers the handles write into go
};

// The function-local static runs the global set-up once, at the first construction, so before
// Start can open a handle.
HttpGet::HttpGet() : impl_(std::make_unique<Impl>()) { static GlobalInit init; }
HttpGet::~HttpGet() = default;

bool HttpGet::Start(const std::string& url, long timeoutSec) {
  impl_->Close();
  impl_->data.clear();
  impl_->tooBig = false;
  impl_->errbuf[0] = 0;
  body_.clear();
  error_.clear();
  status_ = 0;
  if (url.rfind("https://", 0) != 0 && url.rfind("http://", 0) != 0) {
    state_ = State::Failed;
    error_ = "Not a web address";
    return false;
  }
  if (!impl_->handles.Open()) {
    state_ = State::Failed;
    error_ = "Could not start the request";
    return false;
  }
  CURL* e = impl_->handles.easy();
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, Impl::WriteCb);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, impl_.get());
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, impl_->errbuf);
  net::VerifyWithTrustFile(e, &impl_->trust);
  // A redirect is not followed: a 302 ends as Done, with that response's own body.
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  if (timeoutSec > 0) {
    curl_easy_setopt(e, CURLOPT_TIMEOUT, timeoutSec);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, timeoutSec);
  }
  // A timeoutSec of 30 gives a deadline of 32 s, so libcurl's own limit fires first; 0 or less
  // gives 300 s.
  impl_->deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSec > 0 ? timeoutSec + 2 : 300);
  if (curl_multi_add_handle(impl_->handles.multi(), e) != CURLM_OK) {
    impl_->Close();
    state_ = State::Failed;
    error_ = "Could not start the request";
    return false;
  }
  state_ = State::Running;
  return true;
}

HttpGet::State HttpGet::Poll() {
  if (state_ != State::Running) return state_;
  int running = 0;
  curl_multi_perform(impl_->handles.multi(), &running);
  int left = 0;
  while (CURLMsg* m = curl_multi_info_read(impl_->handles.multi(), &left)) {
    if (m->msg != CURLMSG_DONE) continue;
    CURLcode rc = m->data.result;
    curl_easy_getinfo(impl_->handles.easy(), CURLINFO_RESPONSE_CODE, &status_);
    if (rc != CURLE_OK) {
      state_ = State::Failed;
      // The size check comes first because libcurl reports that abort only as a write error.
      if (impl_->tooBig)
        error_ = "The page is too large";
      else if (rc == CURLE_SSL_CACERT_BADFILE && !impl_->trust.error.empty())
        error_ = impl_->trust.error;
      else
        error_ = impl_->errbuf[0] ? impl_->errbuf : curl_easy_strerror(rc);
    } else if (status_ >= 400) {
      state_ = State::Failed;
      error_ = "HTTP error " + std::to_string(status_);
    } else {
      state_ = State::Done;
      body_ = std::move(impl_->data);
    }
    // Closing must wait until here: the status and the result are read from the handles above.
    impl_->Close();
    return state_;
  }
  // libcurl enforces the time-out; this is the net under it.
  if (std::chrono::steady_clock::now() > impl_->deadline) {
    impl_->Close();
    state_ = State::Failed;
    error_ = "Timed out";
  }
  return state_;
}

void HttpGet::Cancel() {
  if (state_ != State::Running) return;
  impl_->Close();
  state_ = State::Failed;
  error_ = "Cancelled";
}

HttpGet::State HttpGet::Wait() {
  while (Poll() == State::Running) {
    int n = 0;
    // Returns early on socket activity, otherwise after at most 50 ms, so Poll regularly rechecks
    // the deadline.
    if (CURLM* multi = impl_->handles.multi()) curl_multi_poll(multi, nullptr, 0, 50, &n);
  }
  return state_;
}

}  // namespace vt::http
