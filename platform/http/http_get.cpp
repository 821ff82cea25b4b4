#include "platform/http/http_get.h"

#include <curl/curl.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <chrono>

#include "base/paths.h"

namespace vt::http {

std::string TrustFilePath() { return vt::ConfigFolder() + "trusted-servers.pem"; }

namespace {

struct GlobalInit {
  GlobalInit() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

// Adds the user's trusted certificates beside the system CAs libcurl loaded; a server
// certificate listed there is trusted on its own (partial chain).
CURLcode SslCtxCb(CURL*, void* sslctx, void*) {
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslctx));
  if (!store) return CURLE_OK;
  BIO* bio = BIO_new_file(TrustFilePath().c_str(), "r");
  if (!bio) return CURLE_OK;
  int added = 0;
  while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
    if (X509_STORE_add_cert(store, cert) == 1) added++;
    X509_free(cert);
  }
  BIO_free(bio);
  if (added) X509_STORE_set_flags(store, X509_V_FLAG_PARTIAL_CHAIN);
  return CURLE_OK;
}

}  // namespace

struct HttpGet::Impl {
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  char errbuf[CURL_ERROR_SIZE] = {};
  std::string data;
  bool tooBig = false;
  std::chrono::steady_clock::time_point deadline;

  static size_t WriteCb(char* p, size_t size, size_t n, void* user) {
    auto* self = static_cast<Impl*>(user);
    if (self->data.size() + size * n > kMaxBytes) {
      self->tooBig = true;
      return 0;
    }
    self->data.append(p, size * n);
    return size * n;
  }
  void Close() {
    if (multi && easy) curl_multi_remove_handle(multi, easy);
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
    easy = nullptr;
    multi = nullptr;
  }
  ~Impl() { Close(); }
};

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
  impl_->multi = curl_multi_init();
  impl_->easy = curl_easy_init();
  if (!impl_->multi || !impl_->easy) {
    impl_->Close();
    state_ = State::Failed;
    error_ = "Could not start the request";
    return false;
  }
  CURL* e = impl_->easy;
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, Impl::WriteCb);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, impl_.get());
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, impl_->errbuf);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, SslCtxCb);
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  if (timeoutSec > 0) {
    curl_easy_setopt(e, CURLOPT_TIMEOUT, timeoutSec);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, timeoutSec);
  }
  impl_->deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSec > 0 ? timeoutSec + 2 : 300);
  if (curl_multi_add_handle(impl_->multi, e) != CURLM_OK) {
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
  curl_multi_perform(impl_->multi, &running);
  int left = 0;
  while (CURLMsg* m = curl_multi_info_read(impl_->multi, &left)) {
    if (m->msg != CURLMSG_DONE) continue;
    CURLcode rc = m->data.result;
    curl_easy_getinfo(impl_->easy, CURLINFO_RESPONSE_CODE, &status_);
    if (rc != CURLE_OK) {
      state_ = State::Failed;
      if (impl_->tooBig)
        error_ = "The page is too large";
      else
        error_ = impl_->errbuf[0] ? impl_->errbuf : curl_easy_strerror(rc);
    } else if (status_ >= 400) {
      state_ = State::Failed;
      error_ = "HTTP error " + std::to_string(status_);
    } else {
      state_ = State::Done;
      body_ = std::move(impl_->data);
    }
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
    if (impl_->multi) curl_multi_poll(impl_->multi, nullptr, 0, 50, &n);
  }
  return state_;
}

}  // namespace vt::http
