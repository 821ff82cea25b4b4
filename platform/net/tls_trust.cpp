#include "platform/net/tls_trust.h"

#include <openssl/pem.h>
#include <openssl/ssl.h>

#include "base/paths.h"
#include "platform/certs/openssl_handles.h"

namespace vt::net {

std::string TrustFilePath() { return vt::ConfigFolder() + "trusted-servers.pem"; }

namespace {

// Adds the certificates of the trust file to the verification store of this TLS context,
// beside the system CAs libcurl already loaded.
CURLcode AddTrustFile(CURL*, void* sslctx, void*) {
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslctx));
  if (!store) return CURLE_OK;
  ossl::BioPtr bio(BIO_new_file(TrustFilePath().c_str(), "r"));
  if (!bio) return CURLE_OK;
  int added = 0;
  while (ossl::X509Ptr cert{PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)})
    if (X509_STORE_add_cert(store, cert.get()) == 1) added++;
  if (added) X509_STORE_set_flags(store, X509_V_FLAG_PARTIAL_CHAIN);
  return CURLE_OK;
}

}  // namespace

void VerifyWithTrustFile(CURL* easy) {
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, AddTrustFile);
}

}  // namespace vt::net
