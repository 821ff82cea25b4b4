#include "platform/certs/mail_trust.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>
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

using Cas = std::shared_ptr<const std::vector<ossl::X509Ptr>>;

// The files the stores are read from, followed by certfiles::ReadUnlessKept: both store
// files and the keys folder (adding or removing a key file changes it). The system's CA
// file is followed by certfiles::SystemCas under the same rule: its list is another when it
// changed.
constexpr std::size_t kWatched = 3;

std::array<std::string, kWatched> WatchedPaths() {
  return {certfiles::StorePath(CertStoreKind::CurrentUser), certfiles::StorePath(CertStoreKind::LocalMachine),
          certfiles::KeysFolder()};
}

void ReadStoreFile(const std::string& path, std::string& bytes) {
  // Read as the stores read them: a pipe or a device in the place is never waited on, a file
  // over the stores' bound is refused unread (and told), and the program's end ends the read.
  if (!modTools::ReadAllBytes(path, bytes, kMaxCertificateStoreBytes, modTools::ProgramEnding())) bytes.clear();
}

// The keys folder's content: the thumbprints of its key files, sorted, one a line.
void ReadKeyNames(const std::string&, std::string& bytes) {
  const std::unordered_set<std::string> keys = certfiles::KeyThumbprints();
  std::vector<std::string> names(keys.begin(), keys.end());
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) bytes += name + '\n';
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

// The kinds of key a signature is checked with, by the identifiers of the signature's and
// the key's algorithms: a key of one kind cannot have made a signature of another.
enum class KeyKind : unsigned char { Any, Rsa, Ec };
constexpr std::string_view kRsaFamily{"\x2a\x86\x48\x86\xf7\x0d\x01\x01", 8},  // 1.2.840.113549.1.1
    kRsaPss{"\x2a\x86\x48\x86\xf7\x0d\x01\x01\x0a", 9},                        // 1.2.840.113549.1.1.10
    kEcdsaSignatures{"\x2a\x86\x48\xce\x3d\x04", 6};                           // 1.2.840.10045.4

KeyKind KindOfKey(std::string_view algorithm) {
  const std::string_view oid = certder::AlgorithmOid(algorithm);
  if (oid == certder::oid::kRsaEncryption || oid == kRsaPss) return KeyKind::Rsa;
  if (oid == certder::oid::kEcPublicKey) return KeyKind::Ec;
  return KeyKind::Any;
}

KeyKind KindOfSignature(std::string_view algorithm) {
  const std::string_view oid = certder::AlgorithmOid(algorithm);
  if (oid.size() == kRsaFamily.size() + 1 && oid.substr(0, kRsaFamily.size()) == kRsaFamily) return KeyKind::Rsa;
  if (oid.size() == kEcdsaSignatures.size() + 1 && oid.substr(0, kEcdsaSignatures.size()) == kEcdsaSignatures)
    return KeyKind::Ec;
  return KeyKind::Any;
}

bool CouldSign(KeyKind key, KeyKind signature) {
  return key == KeyKind::Any || signature == KeyKind::Any || key == signature;
}

// The digest of bytes by md (fetched once: never freed); "" when none can be made.
std::string Digest(const EVP_MD* md, std::string_view bytes) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (!md || EVP_Digest(bytes.data(), bytes.size(), out, &n, md, nullptr) != 1) {
    ERR_clear_error();
    return {};
  }
  return std::string(reinterpret_cast<const char*>(out), n);
}
const EVP_MD* Sha1() {
  static EVP_MD* const md = EVP_MD_fetch(nullptr, "SHA1", nullptr);
  return md;
}
const EVP_MD* Sha256() {
  static EVP_MD* const md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  return md;
}

using KeyHash = std::array<unsigned char, 20>;

// A certificate of the stores as the issuer lookup sees it, from its DER fields.
struct Candidate {
  unsigned long name = 0;     // the hash of its subject name
  std::string_view keyId;     // its subject key identifier, as it names it ("" when none)
  std::string_view ownKeyId;  // the identifier its own key gives ("" when its keyId is another)
  KeyHash key{};              // SHA-1 of its public key: the certificates of one key share it
  KeyKind kind = KeyKind::Any;
  std::size_t index = 0;  // into ders
};

// Every certificate of both stores once, the current user's first, found by the hash of
// its subject name with its key identifier, with the identifier its key gives, and by its
// thumbprint; and those whose private key is kept.
struct StoreCertificates {
  std::vector<std::string> ders;
  // Sorted by (name, keyId, index): the certificates of one name and key identifier in the
  // stores' order.
  std::vector<Candidate> byKeyId;
  // Positions in byKeyId sorted by (name, ownKeyId, index), of those with an ownKeyId.
  std::vector<std::size_t> byOwnKeyId;
  // The key identifiers the usual methods make of each key (kept here: ownKeyId views them).
  std::vector<std::string> madeKeyIds;
  std::unordered_map<std::string, std::size_t> byThumbprint;
  std::vector<std::pair<std::size_t, std::string>> withKey;  // (index into ders, thumbprint)
};

unsigned long NameHash(const X509_NAME* name, bool& ok) {
  int done = 0;
  const unsigned long hash = X509_NAME_hash_ex(name, nullptr, nullptr, &done);
  ok = done == 1;
  return hash;
}

// The key identifier a certificate's own key gives, where it names one made by a usual
// method (the SHA-1 of the key's bits, its last 60 bits under the type 0100, or the first
// 160 bits of its SHA-256), or names none (then the SHA-1, as an issuer's identifier is made
// for a certificate it issues); "" when it names another. Such an identifier is the key's
// own: a certificate of another key cannot give it.
std::string OwnKeyId(std::string_view keyId, std::string_view publicKey, const std::string& sha1) {
  if (publicKey.empty() || sha1.size() != 20) return {};
  if (keyId.empty() || keyId == sha1) return sha1;
  if (keyId.size() == 8) {
    std::string shortId = sha1.substr(12);
    shortId[0] = static_cast<char>(0x40 | (shortId[0] & 0x0f));
    return keyId == shortId ? shortId : std::string();
  }
  if (keyId.size() == 20 && Digest(Sha256(), publicKey).substr(0, 20) == keyId) return std::string(keyId);
  return {};
}

// One pass over the bytes of the store files: each certificate's subject name is read from
// its DER fields, never the whole certificate. keyNames: the keys folder's thumbprints, one
// a line.
std::shared_ptr<StoreCertificates> ReadStores(const std::string& user, const std::string& machine,
                                              const std::string& keyNames) {
  auto out = std::make_shared<StoreCertificates>();
  std::unordered_set<std::string> keys;
  for (std::size_t at = 0, end; at < keyNames.size(); at = end + 1) {
    end = keyNames.find('\n', at);
    if (end == std::string::npos) end = keyNames.size();
    keys.insert(keyNames.substr(at, end - at));
  }
  std::vector<unsigned long> names;
  for (const std::string* text : {&user, &machine}) {
    std::vector<std::string> ders = certder::PemCertificates(*text);
    out->ders.reserve(out->ders.size() + ders.size());
    names.reserve(out->ders.size() + ders.size());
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
      names.push_back(hash);
      if (keys.count(thumbprint)) out->withKey.emplace_back(index, std::move(thumbprint));
    }
  }
  // The index, once the certificates' bytes stay where they are.
  out->byKeyId.reserve(out->ders.size());
  out->madeKeyIds.reserve(out->ders.size());
  for (std::size_t i = 0; i < out->ders.size(); ++i) {
    certder::Fields f;
    if (!certder::Split(out->ders[i], f)) continue;
    Candidate c;
    c.name = names[i];
    c.keyId = KeyIdentifier(f.extensions, kSubjectKeyId, false);
    c.kind = KindOfKey(f.keyAlgorithm);
    c.index = i;
    const std::string sha1 = Digest(Sha1(), f.publicKey);
    if (sha1.size() == c.key.size()) std::copy(sha1.begin(), sha1.end(), c.key.begin());
    out->madeKeyIds.push_back(OwnKeyId(c.keyId, f.publicKey, sha1));
    c.ownKeyId = out->madeKeyIds.back();  // reserved: the strings do not move
    out->byKeyId.push_back(c);
  }
  std::sort(out->byKeyId.begin(), out->byKeyId.end(), [](const Candidate& a, const Candidate& b) {
    return std::tie(a.name, a.keyId, a.index) < std::tie(b.name, b.keyId, b.index);
  });
  for (std::size_t i = 0; i < out->byKeyId.size(); ++i)
    if (!out->byKeyId[i].ownKeyId.empty()) out->byOwnKeyId.push_back(i);
  std::sort(out->byOwnKeyId.begin(), out->byOwnKeyId.end(), [&](std::size_t a, std::size_t b) {
    const Candidate &x = out->byKeyId[a], &y = out->byKeyId[b];
    return std::tie(x.name, x.ownKeyId, x.index) < std::tie(y.name, y.ownKeyId, y.index);
  });
  ERR_clear_error();
  return out;
}

// The stores' certificates are never added to the trust store itself: OpenSSL adds one at a
// time, sorting its list again at each, so that the certificates of one name (a file of
// thousands of look-alikes, imported once) cost the square of their count. The trust store
// holds the system's CAs and asks these two, which read whole only the certificates a check
// can use:
//   - the issuer of a certificate: for one that issues itself, only its very copy (the
//     chain's builder refuses any other certificate of its name); for another, the first of
//     the system's CAs and then of the stores whose signature on it checks out and that is
//     valid now (else the first whose signature checks out, and the verifier says it
//     expired). Among the stores' certificates of the issuer's name, those whose own key
//     gives the key identifier the certificate names for its issuer come first; then the
//     others that name that identifier, then those that name none (all of the name when the
//     certificate names none). A key is tried once (the certificates of a key that did not
//     sign are passed over unread), a key of a kind that cannot have made the signature not
//     at all; the lookup ends once more than kMostKeys keys did not sign, or kMostRead
//     certificates were read whole;
//   - the certificates of a name: its copy of the certificate checked (the verifier asks
//     only to find that one exactly, to trust a certificate of the stores itself).
// So a check reads a bounded number of certificates however many share a name, and
// look-alikes of an issuer with another key never hide one whose key gives its identifier.
using Holder = std::shared_ptr<const StoreCertificates>;
constexpr int kMostKeys = 64, kMostRead = 4096;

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

std::string DerOf(X509* x) {
  unsigned char* bytes = nullptr;
  const int n = i2d_X509(x, &bytes);
  std::string der;
  if (n > 0) der.assign(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(n));
  OPENSSL_free(bytes);
  return der;
}

// The stores' copy of x (the same bytes), read whole; null when they hold none.
X509Ptr CopyInStores(const StoreCertificates& certs, X509* x) {
  const std::string der = DerOf(x);
  if (der.empty()) return nullptr;
  auto it = certs.byThumbprint.find(certfiles::Sha1Hex(der));
  if (it == certs.byThumbprint.end() || certs.ders[it->second] != der) return nullptr;
  return ReadWhole(der);
}

bool ValidNow(X509* x) {
  return X509_cmp_current_time(X509_get0_notBefore(x)) < 0 && X509_cmp_current_time(X509_get0_notAfter(x)) > 0;
}

// Whether issuer could have issued x and its key made x's signature.
bool Issued(X509* issuer, X509* x) {
  if (X509_check_issued(issuer, x) != X509_V_OK) return false;
  EVP_PKEY* key = X509_get0_pubkey(issuer);
  return key && X509_verify(x, key) == 1;
}

// What an issuer lookup found so far: the answer (one valid now), or the first issuer whose
// signature checks out but is not valid now.
struct Found {
  X509Ptr answer, expired;
  // Takes c, whose signature on the certificate checked out; true once answered.
  bool Take(X509Ptr c) {
    if (ValidNow(c.get())) {
      answer = std::move(c);
      return true;
    }
    if (!expired) expired = std::move(c);
    return false;
  }
};

// The stores' issuer of x (see above); true once found.answer holds it.
bool IssuerOfStores(const StoreCertificates& certs, X509* x, Found& found) {
  bool ok = false;
  const unsigned long name = NameHash(X509_get_issuer_name(x), ok);
  if (!ok) return false;
  // The key identifier x names for its issuer and the kind of its signature, from its bytes.
  const std::string xder = DerOf(x);
  certder::Fields xf;
  const bool split = !xder.empty() && certder::Split(xder, xf);
  const std::string_view wanted = split ? KeyIdentifier(xf.extensions, kAuthorityKeyId, true) : std::string_view();
  const KeyKind kind = split ? KindOfSignature(xf.signature) : KeyKind::Any;

  std::vector<KeyHash> failed;  // keys whose signature did not check out
  const KeyHash* signer = nullptr;
  int read = 0;
  // 1: answered; 0: go on; -1: the bound is reached.
  auto consider = [&](const Candidate& c) {
    if (!CouldSign(c.kind, kind) || std::find(failed.begin(), failed.end(), c.key) != failed.end()) return 0;
    if (read++ >= kMostRead) return -1;
    X509Ptr whole = ReadWhole(certs.ders[c.index]);
    if (!whole || X509_check_issued(whole.get(), x) != X509_V_OK) return 0;
    if (!signer || *signer != c.key) {
      EVP_PKEY* key = X509_get0_pubkey(whole.get());
      if (!key || X509_verify(x, key) != 1) {
        failed.push_back(c.key);
        return static_cast<int>(failed.size()) > kMostKeys ? -1 : 0;
      }
      signer = &c.key;
    }
    return found.Take(std::move(whole)) ? 1 : 0;
  };
  const auto& all = certs.byKeyId;
  auto keyIdRange = [&](std::string_view keyId) {
    auto lo = std::lower_bound(all.begin(), all.end(), std::make_pair(name, keyId), [](const Candidate& c, auto key) {
      return std::tie(c.name, c.keyId) < std::tie(key.first, key.second);
    });
    auto hi = lo;
    while (hi != all.end() && hi->name == name && hi->keyId == keyId) ++hi;
    return std::make_pair(lo, hi);
  };
  if (wanted.empty()) {
    // All of the name, by key identifier.
    auto lo = std::lower_bound(all.begin(), all.end(), name,
                               [](const Candidate& c, unsigned long n) { return c.name < n; });
    for (auto it = lo; it != all.end() && it->name == name; ++it)
      if (const int r = consider(*it); r != 0) return r > 0;
    return false;
  }
  // Those whose own key gives the identifier x names.
  const auto& own = certs.byOwnKeyId;
  auto lo = std::lower_bound(own.begin(), own.end(), std::make_pair(name, wanted), [&](std::size_t i, auto key) {
    return std::tie(all[i].name, all[i].ownKeyId) < std::tie(key.first, key.second);
  });
  for (auto it = lo; it != own.end() && all[*it].name == name && all[*it].ownKeyId == wanted; ++it)
    if (const int r = consider(all[*it]); r != 0) return r > 0;
  // Then the others that name it, and those that name none.
  for (std::string_view keyId : {wanted, std::string_view()}) {
    const auto [from, to] = keyIdRange(keyId);
    for (auto it = from; it != to; ++it) {
      if (it->ownKeyId == wanted) continue;  // tried above
      if (const int r = consider(*it); r != 0) return r > 0;
    }
  }
  return false;
}

int IssuerInStores(X509** issuer, X509_STORE_CTX* ctx, X509* x) {
  *issuer = nullptr;
  const StoreCertificates* certs = CertificatesOf(ctx);
  if (X509_self_signed(x, 0) == 1) {
    // The system's copy first, as the trust store holds it; then the stores'.
    const int system = X509_STORE_CTX_get1_issuer(issuer, ctx, x);
    if (system != 0 || !certs) return system;
    ERR_clear_error();
    X509Ptr copy = CopyInStores(*certs, x);
    ERR_clear_error();
    if (!copy) return 0;
    *issuer = copy.release();
    return 1;
  }
  // The system's CAs of the issuer's name first. One that did not sign x, or is not valid
  // now, leaves the stores asked: an expired copy in the system's file, or a CA of the same
  // name and another key, never hides the user's.
  Found found;
  if (STACK_OF(X509)* system = X509_STORE_CTX_get1_certs(ctx, X509_get_issuer_name(x))) {
    for (int i = 0; i < sk_X509_num(system) && !found.answer; ++i) {
      X509* c = sk_X509_value(system, i);
      if (!Issued(c, x) || X509_up_ref(c) != 1) continue;
      found.Take(X509Ptr(c));
    }
    sk_X509_pop_free(system, X509_free);
  }
  ERR_clear_error();
  if (!found.answer && certs) IssuerOfStores(*certs, x, found);
  ERR_clear_error();
  X509Ptr& answer = found.answer ? found.answer : found.expired;
  if (!answer) return 0;
  *issuer = answer.release();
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

// The system's CAs (added at once) and the stores' certificates (looked up as above).
ossl::X509StorePtr BuildStore(const Holder& certs, const Cas& cas) {
  ossl::X509StorePtr store(X509_STORE_new());
  if (!store) return store;
  for (const ossl::X509Ptr& cert : *cas) (void)X509_STORE_add_cert(store.get(), cert.get());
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
  std::array<certfiles::KeptReading, kWatched> files;  // what was known of each when read
  Cas cas;                                             // the system's CAs the store holds
  Holder certs;
  ossl::X509StorePtr store;
};

Kept& kept() {
  static Kept* const k = new Kept;
  return *k;
}

// The reading of the stores as their files are now, and its trust store; the caller holds
// the mutex. Each file is followed by certfiles::ReadUnlessKept: a change reaches the very
// next check, also one that a coarse file time hides (a rewrite of the same size within the
// second the file was read in), as what was known when it was read decides.
void Refresh(Kept& k) {
  const std::array<std::string, kWatched> paths = WatchedPaths();
  const std::array<void (*)(const std::string&, std::string&), kWatched> readers = {ReadStoreFile, ReadStoreFile,
                                                                                    ReadKeyNames};
  std::array<certfiles::KeptReading, kWatched> files = k.files;
  std::array<std::string, kWatched> bytes;
  std::array<certfiles::FileRead, kWatched> got{};
  bool changed = !k.certs || !k.store;
  for (std::size_t i = 0; i < kWatched; ++i) {
    got[i] = certfiles::ReadUnlessKept(paths[i], files[i], readers[i], bytes[i]);
    if (got[i] == certfiles::FileRead::NewBytes) changed = true;
  }
  Cas cas = certfiles::SystemCas();
  if (cas != k.cas) changed = true;
  if (!changed) {
    k.files = std::move(files);
    return;
  }
  // A file not read now is read for the new reading, under a stamp of its own.
  for (std::size_t i = 0; i < kWatched; ++i) {
    if (got[i] != certfiles::FileRead::Kept) continue;
    files[i] = {};
    (void)certfiles::ReadUnlessKept(paths[i], files[i], readers[i], bytes[i]);
  }
  Holder certs = ReadStores(bytes[0], bytes[1], bytes[2]);
  ossl::X509StorePtr store = BuildStore(certs, cas);
  if (!store) return;
  k.files = std::move(files);
  k.cas = std::move(cas);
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
    if (!modTools::ReadAllBytes(certfiles::KeyPath(thumbprint), key, kMaxKeyFileBytes, modTools::ProgramEnding()))
      continue;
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
