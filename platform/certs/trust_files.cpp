#include "platform/certs/trust_files.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "base/file_system.h"

namespace vt::certfiles {

bool MayHideChange(const FileStamp& stamp) {
  if (!stamp.present) return false;
  struct timespec now {};
  if (::clock_gettime(CLOCK_REALTIME, &now) != 0) return true;
  // Two seconds: a whole second of a coarse file system, and one for the step of its clock.
  return static_cast<long long>(now.tv_sec) - stamp.changed < 2;
}

std::string ContentDigest(std::string_view bytes) {
  static EVP_MD* const sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (!sha256 || EVP_Digest(bytes.data(), bytes.size(), md, &n, sha256, nullptr) != 1) {
    ERR_clear_error();
    return std::string(bytes);
  }
  return std::string(reinterpret_cast<const char*>(md), n);
}

FileRead ReadUnlessKept(const std::string& path, KeptReading& kept,
                        const std::function<void(const std::string& path, std::string& bytes)>& read,
                        std::string& bytes) {
  const FileStamp stamp = StampOf(path);
  // Decided now, before the read: a write after this moment either changes the stamp or is
  // looked for in the content at the next call.
  const bool mayHideChange = MayHideChange(stamp);
  if (kept.read && stamp == kept.stamp && !kept.mayHideChange) return FileRead::Kept;
  bytes.clear();
  read(path, bytes);
  // The digest only where it is compared: at the next call while this stamp may hide a
  // change, or now against one kept (a store of tens of thousands of certificates is tens of
  // megabytes).
  const bool compare = kept.read && !kept.digest.empty();
  std::string digest = mayHideChange || compare ? ContentDigest(bytes) : std::string();
  const bool same = compare && digest == kept.digest;
  kept.read = true;
  kept.stamp = stamp;
  kept.mayHideChange = mayHideChange;
  kept.digest = std::move(digest);
  return same ? FileRead::SameBytes : FileRead::NewBytes;
}

std::vector<ossl::X509Ptr> PemCertificates(std::string_view pem) {
  std::vector<ossl::X509Ptr> out;
  ossl::BioPtr bio = ossl::MemReader(pem);
  if (!bio) return out;
  while (ossl::X509Ptr cert{PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)}) out.push_back(std::move(cert));
  ERR_clear_error();
  return out;
}

std::string SystemCaFile() {
  const char* env = std::getenv(X509_get_default_cert_file_env());
  return env && *env ? env : X509_get_default_cert_file();
}

namespace {

// Far more than any system's list of authorities.
constexpr std::size_t kMaxSystemCaBytes = 64u << 20;

using Cas = std::shared_ptr<const std::vector<ossl::X509Ptr>>;

// The system's CAs as last read, and what was known of their file then.
struct KeptCas {
  std::mutex mutex;
  KeptReading file;
  Cas cas;
};

KeptCas& kept() {
  static KeptCas* const k = new KeptCas;  // never freed: a check may run until the program ends
  return *k;
}

// The system's file (a link to it is followed, as the system sets it up): never waited on,
// whatever stands at the name.
void ReadSystemFile(const std::string& path, std::string& bytes) {
  if (!modTools::ReadAllBytes(path, bytes, kMaxSystemCaBytes, modTools::ProgramEnding())) bytes.clear();
}

}  // namespace

std::shared_ptr<const std::vector<ossl::X509Ptr>> SystemCas() {
  KeptCas& k = kept();
  std::lock_guard<std::mutex> lock(k.mutex);
  std::string bytes;
  if (ReadUnlessKept(SystemCaFile(), k.file, ReadSystemFile, bytes) == FileRead::NewBytes || !k.cas)
    k.cas = std::make_shared<const std::vector<ossl::X509Ptr>>(PemCertificates(bytes));
  return k.cas;
}

int AddSystemCas(X509_STORE* store) {
  int added = 0;
  if (!store) return added;
  const Cas cas = SystemCas();
  for (const ossl::X509Ptr& cert : *cas)
    if (X509_STORE_add_cert(store, cert.get()) == 1) added++;
  ERR_clear_error();
  return added;
}

}  // namespace vt::certfiles
