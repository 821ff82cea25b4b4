// Feeds arbitrary bytes to the readers of the certificate stores' files: the bytes become the
// user's store file, once as they are and once more as the Base64 of one PEM certificate
// block, so that the DER walk of every field (cert_der.h) meets them whatever they are. The
// store, the receive check's trust store and its key pairs are read from that file: nothing
// may crash, and every certificate the store lists has its thumbprint and PEM form.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/atomic_write.h"
#include "platform/certs/cert_store.h"
#include "platform/certs/mail_trust.h"

namespace {

std::string Base64Lines(const std::string& in) {
  static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < in.size(); i += 3) {
    uint32_t v = static_cast<unsigned char>(in[i]) << 16;
    if (i + 1 < in.size()) v |= static_cast<unsigned char>(in[i + 1]) << 8;
    if (i + 2 < in.size()) v |= static_cast<unsigned char>(in[i + 2]);
    out += digits[(v >> 18) & 63];
    out += digits[(v >> 12) & 63];
    out += i + 1 < in.size() ? digits[(v >> 6) & 63] : '=';
    out += i + 2 < in.size() ? digits[v & 63] : '=';
    if (i % 48 == 45) out += '\n';
  }
  return out + "\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A config folder of this run's own, removed at its end.
  static const struct Config {
    std::string dir = std::filesystem::temp_directory_path().string() + "/veltrane-fuzz-certs-" +
                      std::to_string(::getpid());
    Config() {
      std::filesystem::create_directories(dir + "/Veltrane/certificates/keys");
      setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    }
    ~Config() {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    }
  } config;
  const std::string in(reinterpret_cast<const char*>(data), size);
  const std::string file = in + "\n-----BEGIN CERTIFICATE-----\n" + Base64Lines(in) + "-----END CERTIFICATE-----\n";
  if (!modTools::AtomicWriteFile(config.dir + "/Veltrane/certificates/user-certs.pem", file)) std::abort();
  vt::CertStore store(vt::CertStoreKind::CurrentUser);
  for (int i = 0; i < store.CertCount(); ++i) {
    const vt::CertificateInfo c = store.CertAt(i);
    if (c.Thumbprint.size() != 40 || c.Pem.rfind("-----BEGIN CERTIFICATE-----\n", 0) != 0) std::abort();
  }
  (void)vt::MailTrustStore();
  (void)vt::AllKeyPairs();
  return 0;
}
