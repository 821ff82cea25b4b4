#include "platform/certs/mail_trust.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <sys/stat.h>

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/file_system.h"
#include "platform/certs/cert_der.h"
#include "platform/certs/cert_store.h"
#include "platform/certs/store_files.h"
#include "platform/certs/trust_files.h"

namespace vt {

namespace {

using ossl::X509Ptr;
using NamePtr = ossl::Owned<X509_NAME, X509_NAME_free>;

using certfiles::FileStamp;

// What is looked at to know whether the stores changed: both store files, the keys folder
// (adding or removing a key file changes it) and the system's CA file.
constexpr std::size_t kWatched = 4;
using Stamps = std::array<FileStamp, kWatched>;

std::array<std::string, kWatched> WatchedPaths() {
  return {certfiles::StorePath(CertStoreKind::CurrentUser), certfiles::StorePath(CertStoreKind::LocalMachine),
          certfiles::KeysFolder(), certfiles::SystemCaFile()};
}

Stamps StampsOf(const std::array<std::string, kWatched>& paths) {
  Stamps out;
  for (std::size_t i = 0; i < kWatched; ++i) out[i] = certfiles::StampOf(paths[i]);
  return out;
}

// What a watched file holds (a folder: the names in it), as a digest: compared when a stamp
// is equal but may hide a change.
std::string ContentOf(const std::string& path) {
  std::string bytes;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    for (const std::string& name : certfiles::KeyThumbprints()) bytes += name + '\n';
  } else {
    // Read as the stores read them: a pipe or a device in the place is never waited on.
    (void)modTools::ReadAllBytes(path, bytes);
  }
  static EVP_MD* const sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (!sha256 || EVP_Digest(bytes.data(), bytes.size(), md, &n, sha256, nullptr) != 1) {
    ERR_clear_error();
    return bytes;  // the bytes themselves
  }
  return std::string(reinterpret_cast<const char*>(md), n);
}

// Every certificate of both stores once, the current user's first, found by the hash of
// its subject name; and those whose private key is kept.
struct StoreCertificates {
  std::vector<std::string> ders;
  std::unordered_multimap<unsigned long, std::size_t> bySubject;
  std::vector<std::pair<std::size_t, std::string>> withKey;  // (index into ders, thumbprint)
};

unsigned long NameHash(const X509_NAME* name, bool& ok) {
  int done = 0;
  const unsigned long hash = X509_NAME_hash_ex(name, nullptr, nullptr, &done);
  ok = done == 1;
  return hash;
}

// One pass over the store files: each certificate's subject name is read from its DER
// fields, never the whole certificate.
std::shared_ptr<StoreCertificates> ReadStores() {
  auto out = std::make_shared<StoreCertificates>();
  const std::unordered_set<std::string> keys = certfiles::KeyThumbprints();
  std::unordered_set<std::string> seen;
  for (CertStoreKind kind : {CertStoreKind::CurrentUser, CertStoreKind::LocalMachine}) {
    std::string text;
    if (!modTools::ReadAllBytes(certfiles::StorePath(kind), text)) continue;
    std::vector<std::string> ders = certder::PemCertificates(text);
    text.clear();
    out->ders.reserve(out->ders.size() + ders.size());
    out->bySubject.reserve(out->ders.size() + ders.size());
    seen.reserve(out->ders.size() + ders.size());
    for (std::string& der : ders) {
      certder::Fields f;
      if (!certder::Split(der, f)) continue;
      const unsigned char* p = reinterpret_cast<const unsigned char*>(f.subject.data());
      NamePtr subject(d2i_X509_NAME(nullptr, &p, static_cast<long>(f.subject.size())));
      bool ok = false;
      const unsigned long hash = subject ? NameHash(subject.get(), ok) : 0;
      std::string thumbprint = certfiles::Sha1Hex(f.whole);
      if (!ok || thumbprint.empty() || !seen.insert(thumbprint).second) continue;
      der.resize(f.whole.size());
      const std::size_t index = out->ders.size();
      out->ders.push_back(std::move(der));
      out->bySubject.emplace(hash, index);
      if (keys.count(thumbprint)) out->withKey.emplace_back(index, std::move(thumbprint));
    }
  }
  ERR_clear_error();
  return out;
}

// The lookup a trust store asks when it holds no certificate of a subject name: the store
// certificates of that name are read whole and added to the store (which then finds them
// itself), and one of them is handed back as OpenSSL's lookups must.
using Holder = std::shared_ptr<const StoreCertificates>;

int BySubject(X509_LOOKUP* lookup, X509_LOOKUP_TYPE type, const X509_NAME* name, X509_OBJECT* ret) {
  const auto* holder = static_cast<const Holder*>(X509_LOOKUP_get_method_data(lookup));
  X509_STORE* store = X509_LOOKUP_get_store(lookup);
  if (type != X509_LU_X509 || !name || !ret || !holder || !*holder || !store) return 0;
  const StoreCertificates& certs = **holder;
  bool ok = false;
  const unsigned long hash = NameHash(name, ok);
  bool added = false;
  auto [from, to] = certs.bySubject.equal_range(hash);
  for (auto it = ok ? from : to; it != to; ++it) {
    const std::string& der = certs.ders[it->second];
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
    X509Ptr x(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
    if (x && X509_NAME_cmp(X509_get_subject_name(x.get()), name) == 0 && X509_STORE_add_cert(store, x.get()) == 1)
      added = true;
  }
  ERR_clear_error();
  if (!added) return 0;
  // The object handed back is the store's own (another check may have added the same
  // certificate at the same time). Setting it takes a reference and the caller takes one
  // more, so the one of setting is given back, as OpenSSL's lookups are told to do.
  X509* found = nullptr;
  if (X509_STORE_lock(store) != 1) return 0;
  if (X509_OBJECT* own = X509_OBJECT_retrieve_by_subject(X509_STORE_get0_objects(store), X509_LU_X509, name))
    found = X509_OBJECT_get0_X509(own);
  const bool set = found && X509_OBJECT_set1_X509(ret, found) == 1;
  X509_STORE_unlock(store);
  if (!set) return 0;
  X509_free(found);
  return 1;
}

void FreeHolder(X509_LOOKUP* lookup) { delete static_cast<Holder*>(X509_LOOKUP_get_method_data(lookup)); }

X509_LOOKUP_METHOD* StoresBySubject() {
  static X509_LOOKUP_METHOD* const method = [] {
    X509_LOOKUP_METHOD* m = X509_LOOKUP_meth_new("Veltrane certificate stores");
    if (m) {
      X509_LOOKUP_meth_set_get_by_subject(m, BySubject);
      X509_LOOKUP_meth_set_free(m, FreeHolder);
    }
    return m;
  }();
  return method;
}

// The system's CAs (read at once) and the stores' certificates (looked up by name).
ossl::X509StorePtr BuildStore(const Holder& certs) {
  ossl::X509StorePtr store(X509_STORE_new());
  if (!store) return store;
  (void)certfiles::AddSystemCas(store.get());
  X509_STORE_set_flags(store.get(), X509_V_FLAG_PARTIAL_CHAIN);
  X509_LOOKUP_METHOD* method = StoresBySubject();
  if (X509_LOOKUP* lookup = method ? X509_STORE_add_lookup(store.get(), method) : nullptr) {
    auto* holder = new Holder(certs);
    if (X509_LOOKUP_set_method_data(lookup, holder) != 1) delete holder;
  }
  ERR_clear_error();
  return store;
}

// The kept reading of the stores and its trust store; never freed (a program may check
// mail until it ends).
struct Kept {
  std::mutex mutex;
  Stamps stamps;
  // For each watched file whose stamp may hide a change, the digest of what it held when
  // it was read ("" for the others).
  std::array<std::string, kWatched> contents;
  Holder certs;
  ossl::X509StorePtr store;
};

Kept& kept() {
  static Kept* const k = new Kept;
  return *k;
}

// The reading of the stores as their files are now, and its trust store; the caller holds
// the mutex. The stamps are taken before the files are read, so a change while they are
// read is read again at the next call. A stamp that may hide a change (a write within the
// clock tick or second of the last one) has the file's content kept as a digest, which the
// next call compares: any change reaches the very next check.
void Refresh(Kept& k) {
  const std::array<std::string, kWatched> paths = WatchedPaths();
  Stamps now = StampsOf(paths);
  std::array<std::string, kWatched> contents;
  bool same = k.certs && k.store && now == k.stamps;
  for (std::size_t i = 0; i < kWatched; ++i) {
    if (!certfiles::MayHideChange(now[i])) continue;
    contents[i] = ContentOf(paths[i]);
    if (same && contents[i] != k.contents[i] && !k.contents[i].empty()) same = false;
    if (same && k.contents[i].empty()) same = false;  // not kept when read: read again
  }
  if (same) {
    k.contents = std::move(contents);
    return;
  }
  Holder certs = ReadStores();
  ossl::X509StorePtr store = BuildStore(certs);
  if (!store) return;
  k.stamps = now;
  k.contents = std::move(contents);
  k.certs = std::move(certs);
  k.store = std::move(store);
}

}  // namespace

ossl::X509StorePtr MailTrustStore() {
  Kept& k = kept();
  std::lock_guard<std::mutex> lock(k.mutex);
  Refresh(k);
  if (!k.store || X509_STORE_up_ref(k.store.get()) != 1) return nullptr;
  return ossl::X509StorePtr(k.store.get());
}

std::vector<std::pair<std::string, std::string>> AllKeyPairs() {
  Holder certs;
  {
    Kept& k = kept();
    std::lock_guard<std::mutex> lock(k.mutex);
    Refresh(k);
    certs = k.certs;
  }
  std::vector<std::pair<std::string, std::string>> out;
  if (!certs) return out;
  for (const auto& [index, thumbprint] : certs->withKey) {
    std::string key;
    if (!modTools::ReadAllBytes(certfiles::KeyPath(thumbprint), key)) continue;
    const std::string& der = certs->ders[index];
    ossl::BioPtr pem = ossl::MemWriter();
    PEM_write_bio(pem.get(), PEM_STRING_X509, "", reinterpret_cast<const unsigned char*>(der.data()),
                  static_cast<long>(der.size()));
    out.emplace_back(ossl::MemText(pem.get()), std::move(key));
  }
  ERR_clear_error();
  return out;
}

}  // namespace vt
