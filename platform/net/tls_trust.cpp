#include "platform/net/tls_trust.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "base/file_system.h"
#include "base/paths.h"
#include "platform/certs/openssl_handles.h"
#include "platform/certs/trust_files.h"

namespace vt::net {

std::string TrustFilePath() { return vt::ConfigFolder() + "trusted-servers.pem"; }

namespace {

// The certificates of the trust file; false (why, for the user) when it is there but cannot
// be read. No file is no certificate.
bool ReadTrustFile(std::vector<ossl::X509Ptr>& out, std::string& why) {
  const std::string path = TrustFilePath();
  struct stat st {};
  const bool seen = ::lstat(path.c_str(), &st) == 0;
  if (!seen && errno == ENOENT) return true;
  const int statErr = errno;
  std::string bytes;
  if (modTools::ReadOwnFile(path, bytes, kMaxTrustFileBytes, modTools::ProgramEnding())) {
    out = certfiles::PemCertificates(bytes);
    return true;
  }
  const int err = errno;
  std::string reason;
  if (!seen)
    reason = std::strerror(statErr);
  else if (S_ISLNK(st.st_mode))
    reason = "it is a link, which is not followed here";
  else if (S_ISFIFO(st.st_mode))
    reason = "it is not a file but a pipe";
  else if (S_ISDIR(st.st_mode))
    reason = "it is not a file but a folder";
  else if (!S_ISREG(st.st_mode))
    reason = "it is not a file but a device";
  else if (st.st_uid != ::geteuid())
    reason = "it belongs to another user";
  else if (static_cast<std::uint64_t>(st.st_size) > kMaxTrustFileBytes)
    reason = "it is larger than " + std::to_string(kMaxTrustFileBytes >> 20) + " MB";
  else if (err == ECANCELED)
    reason = "the program is ending";
  else
    reason = std::strerror(err ? err : EIO);
  why = "The trust file " + path + " cannot be read: " + reason + ".";
  return false;
}

// Gives the verification store of this TLS context the system's CAs and the trust file's
// certificates; libcurl loaded none itself.
CURLcode AddTrust(CURL*, void* sslctx, void* data) {
  auto* read = static_cast<TrustRead*>(data);
  std::vector<ossl::X509Ptr> trusted;
  std::string why;
  if (!ReadTrustFile(trusted, why)) {
    if (read) read->error = why;
    return CURLE_SSL_CACERT_BADFILE;
  }
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslctx));
  if (!store) return CURLE_SSL_CACERT_BADFILE;
  (void)certfiles::AddSystemCas(store);
  int added = 0;
  for (const ossl::X509Ptr& cert : trusted)
    if (X509_STORE_add_cert(store, cert.get()) == 1) added++;
  if (added) X509_STORE_set_flags(store, X509_V_FLAG_PARTIAL_CHAIN);
  ERR_clear_error();
  return CURLE_OK;
}

}  // namespace

void VerifyWithTrustFile(CURL* easy, TrustRead* read) {
  if (read) read->error.clear();
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  // No CA file or folder of libcurl's own: the certificates come from AddTrust.
  curl_easy_setopt(easy, CURLOPT_CAINFO, static_cast<char*>(nullptr));  // raw open: none, turns libcurl's own off
  curl_easy_setopt(easy, CURLOPT_CAPATH, static_cast<char*>(nullptr));  // raw open: none, turns libcurl's own off
  curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, AddTrust);
  curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, read);
}

}  // namespace vt::net
