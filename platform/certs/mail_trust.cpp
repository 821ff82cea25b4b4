#include "platform/certs/mail_trust.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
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
  return certfiles::ContentDigest(bytes);
}

// Every certificate of both stores once, the current user's first, found by the hash of
// its subject name and by its thumbprint; and those whose private key is kept.
struct StoreCertificates {
  std::vector<std::string> ders;
  // (hash, index into ders), sorted: the certificates of one name in the stores' order.
  std::vector<std::pair<unsigned long, std::size_t>> bySubject;
  std::unordered_map<std::string, std::size_t> byThumbprint;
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
  for (CertStoreKind kind : {CertStoreKind::CurrentUser, CertStoreKind::LocalMachine}) {
    std::string text;
    if (!modTools::ReadAllBytes(certfiles::StorePath(kind), text)) continue;
    std::vector<std::string> ders = certder::PemCertificates(text);
    text.clear();
    out->ders.reserve(out->ders.size() + ders.size());
    out->bySubject.reserve(out->ders.size() + ders.size());
    out->byThumbprint.reserve(out->ders.size() + ders.size());
    for (std::string& der : ders) {
      certder::Fields f;
      if (!certder::Split(der, f)) continue;
      const unsigned char* p = reinterpret_cast<const unsigned char*>(f.subject.data());
      NamePtr subject(d2i_X509_NAME(nullptr, &p, static_cast<long>(f.subject.size())));
      bool ok = false;
      const unsigned long hash = subject ? NameHash(subject.get(), ok) : 0;
      std::string thumbprint = certfiles::Sha1Hex(f.whole);
      const std::size_t index = out->ders.size();
      if (!ok || thumbprint.empty() || !out->byThumbprint.emplace(thumbprint, index).second) continue;
      der.resize(f.whole.size());
      out->ders.push_back(std::move(der));
      out->bySubject.emplace_back(hash, index);
      if (keys.count(thumbprint)) out->withKey.emplace_back(index, std::move(thumbprint));
    }
  }
  std::sort(out->bySubject.begin(), out->bySubject.end());
  ERR_clear_error();
  return out;
}

// The stores' certificates are never added to the trust store itself: OpenSSL adds one at a
// time, sorting its list again at each, so that the certificates of one name (a file of
// thousands of look-alikes, imported once) cost the square of their count. The trust store
// holds the system's CAs and asks these two, which read whole only the certificates a check
// can use:
//   - the issuer of a certificate: for one that issues itself, only its very copy in the
//     stores (the chain's builder refuses any other certificate of its name); for another,
//     the first of at most kMostCandidates certificates of its issuer's name that issued it
//     (its signature checked; valid now if one is), of the first kMostLooked of that name
//     (those whose key identifier differs from the one it names are passed over unread);
//   - the certificates of a name: its copy of the certificate checked (the verifier asks
//     only to find that one exactly, to trust a certificate of the stores itself).
// So a check reads a bounded number of certificates however many share a name.
using Holder = std::shared_ptr<const StoreCertificates>;
constexpr int kMostCandidates = 64, kMostLooked = 4096;

void FreeHolder(void*, void* ptr, CRYPTO_EX_DATA*, int, long, void*) { delete static_cast<Holder*>(ptr); }

int HolderIndex() {
  static const int index = X509_STORE_get_ex_new_index(0, nullptr, nullptr, nullptr, FreeHolder);
  return index;
}

const StoreCertificates* CertificatesOf(X509_STORE_CTX* ctx) {
  X509_STORE* store = X509_STORE_CTX_get0_store(ctx);
  const auto* holder = store ? static_cast<const Holder*>(X509_STORE_get_ex_data(store, HolderIndex())) : nullptr;
  return holder && *holder ? holder->get() : nullptr;
}

X509Ptr ReadWhole(const std::string& der) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
  return X509Ptr(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
}

// The stores' copy of x (the same bytes), read whole; null when they hold none.
X509Ptr CopyInStores(const StoreCertificates& certs, X509* x) {
  unsigned char* bytes = nullptr;
  const int n = i2d_X509(x, &bytes);
  if (n <= 0) return nullptr;
  const std::string der(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(n));
  OPENSSL_free(bytes);
  const std::string thumbprint = certfiles::Sha1Hex(der);
  auto it = certs.byThumbprint.find(thumbprint);
  if (it == certs.byThumbprint.end() || certs.ders[it->second] != der) return nullptr;
  return ReadWhole(der);
}

// The key identifier an extension list names under oid (the subject's key identifier, or the
// key identifier of an authority key identifier); "" when there is none.
std::string_view KeyIdentifier(std::string_view extensions, std::string_view oid, bool authority) {
  certder::ExtensionFound found;
  if (extensions.empty() || !certder::FindExtension(extensions, oid, found) || found.count != 1) return {};
  std::string_view v = found.value;
  // OCTET STRING (subject) or SEQUENCE { [0] keyIdentifier ... } (authority), short or long
  // definite lengths.
  auto enter = [](std::string_view& in, unsigned char tag) {
    if (in.size() < 2 || static_cast<unsigned char>(in[0]) != tag) return false;
    std::size_t len = static_cast<unsigned char>(in[1]), head = 2;
    if (len & 0x80) {
      const std::size_t bytes = len & 0x7f;
      if (bytes == 0 || bytes > 3 || in.size() < 2 + bytes) return false;
      len = 0;
      for (std::size_t i = 0; i < bytes; ++i) len = (len << 8) | static_cast<unsigned char>(in[2 + i]);
      head += bytes;
    }
    if (in.size() - head < len) return false;
    in = in.substr(head, len);
    return true;
  };
  if (authority) {
    if (!enter(v, 0x30) || !enter(v, 0x80)) return {};
  } else if (!enter(v, 0x04)) {
    return {};
  }
  return v;
}

constexpr std::string_view kSubjectKeyId{"\x55\x1d\x0e", 3}, kAuthorityKeyId{"\x55\x1d\x23", 3};

bool ValidNow(X509* x) {
  return X509_cmp_current_time(X509_get0_notBefore(x)) < 0 && X509_cmp_current_time(X509_get0_notAfter(x)) > 0;
}

int IssuerInStores(X509** issuer, X509_STORE_CTX* ctx, X509* x) {
  *issuer = nullptr;
  // The system's CAs first, as the trust store holds them.
  const int system = X509_STORE_CTX_get1_issuer(issuer, ctx, x);
  if (system != 0) return system;
  ERR_clear_error();
  const StoreCertificates* certs = CertificatesOf(ctx);
  if (!certs) return 0;
  if (X509_self_signed(x, 0) == 1) {
    X509Ptr copy = CopyInStores(*certs, x);
    ERR_clear_error();
    if (!copy) return 0;
    *issuer = copy.release();
    return 1;
  }
  bool ok = false;
  const unsigned long hash = NameHash(X509_get_issuer_name(x), ok);
  if (!ok) return 0;
  // The key identifier x names for its issuer, read from its own bytes.
  std::string xder;
  {
    unsigned char* bytes = nullptr;
    const int n = i2d_X509(x, &bytes);
    if (n > 0) xder.assign(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(n));
    OPENSSL_free(bytes);
  }
  certder::Fields xf;
  const std::string_view wanted = !xder.empty() && certder::Split(xder, xf)
                                      ? KeyIdentifier(xf.extensions, kAuthorityKeyId, true)
                                      : std::string_view();
  X509Ptr expired;
  int looked = 0, read = 0;
  const auto from = std::lower_bound(certs->bySubject.begin(), certs->bySubject.end(),
                                     std::make_pair(hash, std::size_t{0}));
  const auto to = certs->bySubject.end();
  for (auto it = from; it != to && it->first == hash && read < kMostCandidates && looked < kMostLooked;
       ++it, ++looked) {
    const std::string& der = certs->ders[it->second];
    if (!wanted.empty()) {
      certder::Fields f;
      if (!certder::Split(der, f)) continue;
      const std::string_view own = KeyIdentifier(f.extensions, kSubjectKeyId, false);
      if (!own.empty() && own != wanted) continue;
    }
    ++read;
    X509Ptr c = ReadWhole(der);
    if (!c || X509_check_issued(c.get(), x) != X509_V_OK) continue;
    EVP_PKEY* key = X509_get0_pubkey(c.get());
    if (!key || X509_verify(x, key) != 1) continue;
    if (ValidNow(c.get())) {
      ERR_clear_error();
      *issuer = c.release();
      return 1;
    }
    if (!expired) expired = std::move(c);  // the verifier then says it expired
  }
  ERR_clear_error();
  if (!expired) return 0;
  *issuer = expired.release();
  return 1;
}

STACK_OF(X509) * CertificatesNamed(X509_STORE_CTX* ctx, const X509_NAME* name) {
  STACK_OF(X509)* out = X509_STORE_CTX_get1_certs(ctx, name);  // the system's CAs
  ERR_clear_error();
  const StoreCertificates* certs = CertificatesOf(ctx);
  X509* checked = X509_STORE_CTX_get0_cert(ctx);
  if (!certs || !checked || X509_NAME_cmp(X509_get_subject_name(checked), name) != 0) return out;
  X509Ptr copy = CopyInStores(*certs, checked);
  ERR_clear_error();
  if (!copy) return out;
  if (!out) out = sk_X509_new_null();
  if (out && sk_X509_push(out, copy.get()) > 0) copy.release();
  return out;
}

// The system's CAs (read at once) and the stores' certificates (looked up as above).
ossl::X509StorePtr BuildStore(const Holder& certs) {
  ossl::X509StorePtr store(X509_STORE_new());
  if (!store) return store;
  (void)certfiles::AddSystemCas(store.get());
  X509_STORE_set_flags(store.get(), X509_V_FLAG_PARTIAL_CHAIN);
  auto* holder = new Holder(certs);
  if (HolderIndex() < 0 || X509_STORE_set_ex_data(store.get(), HolderIndex(), holder) != 1) {
    delete holder;
  } else {
    X509_STORE_set_get_issuer(store.get(), IssuerInStores);
    X509_STORE_set_lookup_certs(store.get(), CertificatesNamed);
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
