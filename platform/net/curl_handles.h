// Owning holders for libcurl handles: each is cleaned up with libcurl's own function when it
// goes out of scope, on every way out of a function.
#pragma once
#include <curl/curl.h>

#include <memory>

namespace vt::net {

struct EasyCleanup {
  void operator()(CURL* e) const {
    if (e) curl_easy_cleanup(e);
  }
};
using EasyPtr = std::unique_ptr<CURL, EasyCleanup>;

struct MultiCleanup {
  void operator()(CURLM* m) const {
    if (m) curl_multi_cleanup(m);
  }
};
using MultiPtr = std::unique_ptr<CURLM, MultiCleanup>;

struct SlistFree {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using SlistPtr = std::unique_ptr<curl_slist, SlistFree>;

// One easy handle run through a multi handle of its own, so that a timer or a progress tick
// on the caller's thread can stop it at once. Close() takes the easy handle out of the multi
// handle before both are cleaned up, as libcurl asks; the destructor closes.
class MultiEasy {
 public:
  MultiEasy() = default;
  ~MultiEasy() { Close(); }
  MultiEasy(const MultiEasy&) = delete;
  MultiEasy& operator=(const MultiEasy&) = delete;

  // Fresh handles (the old ones closed first); false, and nothing open, when libcurl
  // cannot make them.
  bool Open() {
    Close();
    multi_.reset(curl_multi_init());
    easy_.reset(curl_easy_init());
    if (multi_ && easy_) return true;
    Close();
    return false;
  }
  void Close() {
    if (multi_ && easy_) curl_multi_remove_handle(multi_.get(), easy_.get());
    easy_.reset();
    multi_.reset();
  }
  CURLM* multi() const { return multi_.get(); }
  CURL* easy() const { return easy_.get(); }

 private:
  MultiPtr multi_;
  EasyPtr easy_;
};

}  // namespace vt::net
