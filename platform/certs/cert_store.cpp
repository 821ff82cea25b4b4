#include "platform/certs/cert_store.h"

#include <fcntl.h>
#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>
#include <openssl/provider.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <unordered_set>

#include "base/atomic_write.h"
#include "base/file_system.h"
#include "base/paths.h"
#include "platform/certs/cert_der.h"
#include "platform/certs/openssl_handles.h"
#include "platform/certs/store_files.h"

namespace vt {

namespace {

using ossl::X509Ptr;

// A file of the stores' folder: never through a link, never waiting on a pipe, of at most
// `limit` bytes, and ended by the program's end (ok false, errno EFBIG or ECANCELED: the
// file is there but was not read).
std::string ReadAll(const std::string& path, bool& ok, std::size_t limit = kMaxCertificateStoreBytes) {
  std::string bytes;
  ok = modTools::ReadOwnFile(path, bytes, limit, modTools::ProgramEnding());
  return bytes;
}

// Why a file of the stores' folder that ReadAll did not read (errno as it left it) was not.
std::string WhyUnread(const std::string& path, std::size_t limit = kMaxCertificateStoreBytes) {
  const int err = errno;
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > limit)
    return "it is larger than " + std::to_string(limit >> 20) + " MB";
  if (err == ECANCELED) return "the program is ending";
  return std::strerror(err ? err : EIO);
}

// A file the user chose to import, never waited on, of at most kMaxCertificateFileBytes, read
// in pieces until stop is set; "" with why set when it cannot be read.
std::string ReadChosen(const std::string& path, std::string& why, const std::atomic<bool>* stop = nullptr) {
  std::string bytes;
  switch (modTools::ReadChosenFile(path, bytes, kMaxCertificateFileBytes, stop)) {
    case modTools::ChosenRead::Read: why.clear(); return bytes;
    case modTools::ChosenRead::NotAFile:
      why = "The file " + path + " cannot be read. " + modTools::kNotAFileText;
      return "";
    case modTools::ChosenRead::TooLarge: {
      struct stat st {};
      const std::uint64_t size = ::stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
      why = "The file " + path + " is " +
            modTools::FormatThousands(static_cast<int64_t>((size + (1u << 20) - 1) >> 20)) +
            " MB; certificate files of up to " + std::to_string(kMaxCertificateFileBytes >> 20) + " MB are imported.";
      return "";
    }
    case modTools::ChosenRead::Stopped: why = "The import of " + path + " was stopped; nothing was added."; return "";
    default: why = "The file " + path + " cannot be read."; return "";
  }
}

std::string OpenSslError() {
  unsigned long e = ERR_get_error();
  ERR_clear_error();
  if (!e) return "";
  char buf[256];
  ERR_error_string_n(e, buf, sizeof buf);
  return buf;
}

std::string Hex(const unsigned char* p, size_t n) {
  static const char* d = "0123456789ABCDEF";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += d[p[i] >> 4];
    s += d[p[i] & 15];
  }
  return s;
}

// Every certificate in bytes: PEM (any number), DER, or PKCS #7 in PEM or DER; of PEM
// text no more than `most`. `each` hears the count after every PEM certificate and ends the
// read by returning false.
std::vector<X509Ptr> ParseCerts(const std::string& bytes, std::size_t most = SIZE_MAX,
                                const std::function<bool(std::size_t)>& each = nullptr) {
  std::vector<X509Ptr> out;
  {
    ossl::BioPtr b = ossl::MemReader(bytes);
    while (out.size() < most) {
      X509* x = PEM_read_bio_X509(b.get(), nullptr, nullptr, nullptr);
      if (!x) break;
      out.emplace_back(x);
      if (each && !each(out.size())) {
        ERR_clear_error();
        return out;
      }
    }
  }
  if (out.empty()) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
    X509* x = d2i_X509(nullptr, &p, static_cast<long>(bytes.size()));
    if (x) out.emplace_back(x);
  }
  if (out.empty()) {
    ossl::Pkcs7Ptr p7(PEM_read_bio_PKCS7(ossl::MemReader(bytes).get(), nullptr, nullptr, nullptr));
    if (!p7) {
      const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
      p7.reset(d2i_PKCS7(nullptr, &p, static_cast<long>(bytes.size())));
    }
    if (p7) {
      STACK_OF(X509)* certs = nullptr;
      int nid = OBJ_obj2nid(p7->type);
      if (nid == NID_pkcs7_signed && p7->d.sign)
        certs = p7->d.sign->cert;
      else if (nid == NID_pkcs7_signedAndEnveloped && p7->d.signed_and_enveloped)
        certs = p7->d.signed_and_enveloped->cert;
      for (int i = 0; certs && i < sk_X509_num(certs); ++i) {
        X509* x = sk_X509_value(certs, i);
        X509_up_ref(x);
        out.emplace_back(x);
      }
    }
  }
  ERR_clear_error();
  return out;
}

std::string ToPem(X509* x) {
  ossl::BioPtr b = ossl::MemWriter();
  PEM_write_bio_X509(b.get(), x);
  return ossl::MemText(b.get());
}

// SHA-1 of bytes in upper-case hex, with the digest fetched once for the program's life.
std::string Sha1Hex(std::string_view bytes) {
  static EVP_MD* const sha1 = EVP_MD_fetch(nullptr, "SHA1", nullptr);
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (!sha1 || EVP_Digest(bytes.data(), bytes.size(), md, &n, sha1, nullptr) != 1) {
    ERR_clear_error();
    return "";
  }
  return Hex(md, n);
}

std::string Thumbprint(X509* x) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  X509_digest(x, EVP_sha1(), md, &n);
  return Hex(md, n);
}

std::time_t AsnTime(const ASN1_TIME* t) {
  struct tm tmv = {};
  if (!t || ASN1_TIME_to_tm(t, &tmv) != 1) return 0;
  return timegm(&tmv);
}

using TimePtr = ossl::Owned<ASN1_TIME, ASN1_TIME_free>;

// One element of a certificate's bytes decoded as what it is; null when it is not that.
template <class T, T* (*Decode)(T**, const unsigned char**, long)>
T* DecodeElement(std::string_view element) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(element.data());
  return Decode(nullptr, &p, static_cast<long>(element.size()));
}

// The first mail address of a subjectAltName's value; "" when it has none.
std::string AltNameEmail(std::string_view value) {
  ossl::GeneralNamesPtr names(DecodeElement<GENERAL_NAMES, d2i_GENERAL_NAMES>(value));
  for (int i = 0; names && i < sk_GENERAL_NAME_num(names.get()); ++i) {
    GENERAL_NAME* g = sk_GENERAL_NAME_value(names.get(), i);
    if (g->type == GEN_EMAIL)
      return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(g->d.rfc822Name)),
                         static_cast<size_t>(ASN1_STRING_length(g->d.rfc822Name)));
  }
  return "";
}

std::string KeyPath(const std::string& thumb) { return CertStore::FolderPath() + "keys/" + thumb + ".pem"; }

// Whether mail can be encrypted to the certificate's owner: an RSA or EC key, a key usage
// (when present) allowing key transport or agreement, and an extended key usage (when
// present) naming e-mail protection. A certificate whose usages cannot be read (or are
// given twice) allows nothing, as OpenSSL's own reading of them has it.
bool EncryptionUsable(const certder::Fields& f) {
  const std::string_view key = certder::AlgorithmOid(f.keyAlgorithm);
  if (key != certder::oid::kRsaEncryption && key != certder::oid::kEcPublicKey) return false;
  if (f.extensions.empty()) return true;
  certder::ExtensionFound usage, extended;
  if (!certder::FindExtension(f.extensions, certder::oid::kKeyUsage, usage) ||
      !certder::FindExtension(f.extensions, certder::oid::kExtendedKeyUsage, extended) || usage.count > 1 ||
      extended.count > 1)
    return false;
  if (usage.count == 1) {
    ossl::Owned<ASN1_BIT_STRING, ASN1_BIT_STRING_free> bits(
        DecodeElement<ASN1_BIT_STRING, d2i_ASN1_BIT_STRING>(usage.value));
    if (!bits) return false;
    uint32_t allowed = bits->length > 0 ? bits->data[0] : 0;
    if (bits->length > 1) allowed |= static_cast<uint32_t>(bits->data[1]) << 8;
    if (!(allowed & (KU_KEY_ENCIPHERMENT | KU_KEY_AGREEMENT))) return false;
  }
  if (extended.count == 1) {
    ossl::Owned<EXTENDED_KEY_USAGE, EXTENDED_KEY_USAGE_free> purposes(
        DecodeElement<EXTENDED_KEY_USAGE, d2i_EXTENDED_KEY_USAGE>(extended.value));
    if (!purposes) return false;
    bool mail = false;
    for (int i = 0; i < sk_ASN1_OBJECT_num(purposes.get()); ++i) {
      const int purpose = OBJ_obj2nid(sk_ASN1_OBJECT_value(purposes.get(), i));
      mail = mail || purpose == NID_email_protect || purpose == NID_anyExtendedKeyUsage;
    }
    if (!mail) return false;
  }
  return true;
}

// An INTEGER element's value in upper-case hex as BN_bn2hex writes it: each byte from the
// first that is not zero, "0" for zero, a "-" before a negative one.
std::string SerialHex(std::string_view element) {
  const auto* p = reinterpret_cast<const unsigned char*>(element.data());
  const std::size_t header = element.size() > 1 && !(p[1] & 0x80) ? 2 : 0;
  if (header == 0 || (element.size() > 2 && (p[2] & 0x80))) {  // a long length or a negative number
    ossl::Owned<ASN1_INTEGER, ASN1_INTEGER_free> serial(DecodeElement<ASN1_INTEGER, d2i_ASN1_INTEGER>(element));
    ossl::BignumPtr bn(serial ? ASN1_INTEGER_to_BN(serial.get(), nullptr) : nullptr);
    ossl::Buffer<char> hex(bn ? BN_bn2hex(bn.get()) : nullptr);
    return hex ? hex.get() : "";
  }
  std::size_t at = header;
  while (at < element.size() && p[at] == 0) ++at;
  const std::string hex = Hex(p + at, element.size() - at);
  return hex.empty() ? "0" : hex;
}

// Describes a certificate from its DER bytes, reading each field it needs and never the
// public key (see cert_der.h); false when the bytes are not a certificate. keys: the
// thumbprints whose private key the store keeps, when the caller listed them.
bool DescribeDer(std::string_view bytes, CertificateInfo& info, const std::unordered_set<std::string>* keys = nullptr) {
  certder::Fields f;
  certder::NameTexts subject, issuer;
  if (!certder::Split(bytes, f) || !certder::ReadName(f.subject, subject) || !certder::ReadName(f.issuer, issuer))
    return false;
  TimePtr notBefore(DecodeElement<ASN1_TIME, d2i_ASN1_TIME>(f.notBefore));
  TimePtr notAfter(DecodeElement<ASN1_TIME, d2i_ASN1_TIME>(f.notAfter));
  if (!notBefore || !notAfter) {
    ERR_clear_error();
    return false;
  }
  const std::string_view der = f.whole;
  const auto* derBytes = reinterpret_cast<const unsigned char*>(der.data());
  info.SubjectCommonName = std::move(subject.commonName);
  info.SubjectEmailAddress = std::move(subject.emailAddress);
  certder::ExtensionFound altName;
  if (info.SubjectEmailAddress.empty() && !f.extensions.empty() &&
      certder::FindExtension(f.extensions, certder::oid::kSubjectAltName, altName) && altName.count == 1)
    info.SubjectEmailAddress = AltNameEmail(altName.value);
  info.SubjectOrgUnit = std::move(subject.orgUnit);
  info.SubjectOrgName = std::move(subject.orgName);
  info.SubjectLocality = std::move(subject.locality);
  info.SubjectState = std::move(subject.state);
  info.SubjectCountry = std::move(subject.country);
  info.IssuerCommonName = std::move(issuer.commonName);
  info.IssuerEmailAddress = std::move(issuer.emailAddress);
  info.IssuerOrgUnit = std::move(issuer.orgUnit);
  info.IssuerOrgName = std::move(issuer.orgName);
  info.IssuerLocality = std::move(issuer.locality);
  info.IssuerState = std::move(issuer.state);
  info.IssuerCountry = std::move(issuer.country);
  info.SerialNumberText = SerialHex(f.serial);
  info.ValidFromDate = AsnTime(notBefore.get());
  info.ValidToDate = AsnTime(notAfter.get());
  info.Thumbprint = Sha1Hex(der);
  // Base64 in one line, and in the lines of 64 characters that PEM has.
  std::string b64(4 * ((der.size() + 2) / 3) + 1, '\0');
  int m = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()), derBytes, static_cast<int>(der.size()));
  b64.resize(m > 0 ? m : 0);
  info.Pem = "-----BEGIN CERTIFICATE-----\n";
  info.Pem.reserve(b64.size() + b64.size() / 64 + 60);
  for (std::size_t at = 0; at < b64.size(); at += 64) info.Pem.append(b64, at, 64).push_back('\n');
  info.Pem += "-----END CERTIFICATE-----\n";
  info.EncodedBase64 = std::move(b64);
  std::time_t now = std::time(nullptr);
  if (info.ValidFromDate != 0 && info.ValidToDate != 0)
    info.ProblemFlag = info.ValidFromDate > now || info.ValidToDate <= now ? 1 : 0;
  else
    info.ProblemFlag = (X509_cmp_time(notBefore.get(), &now) > 0 || X509_cmp_time(notAfter.get(), &now) < 0) ? 1 : 0;
  info.EncryptionUsable = EncryptionUsable(f) ? 1 : 0;
  if (keys) {
    info.PrivateKeyFlag = keys->count(info.Thumbprint) ? 1 : 0;
  } else {
    struct stat st;
    info.PrivateKeyFlag = stat(KeyPath(info.Thumbprint).c_str(), &st) == 0 ? 1 : 0;
  }
  ERR_clear_error();
  return true;
}

// The thumbprints of the private keys the stores keep (one file each in keys/).
std::unordered_set<std::string> KeyThumbprints() {
  std::unordered_set<std::string> out;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(CertStore::FolderPath() + "keys", ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".pem") == 0) out.insert(name.substr(0, name.size() - 4));
  }
  return out;
}

// Describes a certificate OpenSSL has read, by its DER form as the store keeps it.
void Describe(X509* x, CertificateInfo& info) {
  unsigned char* der = nullptr;
  const int n = i2d_X509(x, &der);
  ossl::Buffer<unsigned char> owned(der);
  if (n <= 0 || !DescribeDer(std::string_view(reinterpret_cast<const char*>(der), static_cast<std::size_t>(n)), info))
    info = CertificateInfo{};
  ERR_clear_error();
}

std::string StoreFile(CertStoreKind k) {
  return CertStore::FolderPath() + (k == CertStoreKind::CurrentUser ? "user-certs.pem" : "machine-certs.pem");
}

bool EnsureStoreFolders() {
  std::string f = CertStore::FolderPath();
  if (!EnsureFolder(f) || !EnsureFolder(f + "keys")) return false;
  chmod(f.c_str(), 0700);
  chmod((f + "keys").c_str(), 0700);
  return true;
}

// The certificate folder's lock, held for the length of one change of a store. Waiting for
// it is bounded: a holder that never lets go makes the change fail instead of hanging.
class StoreLock {
 public:
  StoreLock() {
    if (!EnsureStoreFolders()) return;
    // Never through a link: one at the name goes, and the lock file is made anew.
    fd_ = modTools::OpenOwnFileToWrite(CertStore::FolderPath() + ".lock", O_RDWR | O_CREAT);
    if (fd_ < 0) return;
    for (int tries = 0; tries < 500; ++tries) {
      if (flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        held_ = true;
        return;
      }
      if (errno != EWOULDBLOCK && errno != EINTR) break;
      usleep(10000);
    }
  }
  ~StoreLock() {
    if (fd_ >= 0) close(fd_);
  }
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;
  explicit operator bool() const { return held_; }

 private:
  int fd_ = -1;
  bool held_ = false;
};

bool EqualNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Older PKCS #12 files use algorithms (RC2, 3DES) of OpenSSL's legacy provider: loaded at
// the first such file (with the default provider, which a provider loaded by hand no longer
// brings in by itself) and unloaded at exit, before OpenSSL's own clean-up.
void LoadLegacyProviders() {
  struct Providers {
    OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    OSSL_PROVIDER* fallback = OSSL_PROVIDER_load(nullptr, "default");
    ~Providers() {
      if (fallback) OSSL_PROVIDER_unload(fallback);
      if (legacy) OSSL_PROVIDER_unload(legacy);
    }
  };
  static const Providers providers;
  ERR_clear_error();
}

// An iteration count as OpenSSL runs it (none or less than one is one round); one that
// does not fit 64 bits is beyond every bound.
long long Rounds(const ASN1_INTEGER* count) {
  if (!count) return 1;
  int64_t n = 0;
  if (ASN1_INTEGER_get_int64(&n, count) != 1) return LLONG_MAX;
  return n < 1 ? 1 : n;
}

// The rounds of key derivation a password-based algorithm asks for (PKCS #12 and PKCS #5
// v1 schemes, PBES2 with PBKDF2); -1 when its parameters cannot be read or it derives its
// key some other way.
long long PbeRounds(const X509_ALGOR* alg) {
  if (!alg) return -1;
  const ASN1_OBJECT* obj = nullptr;
  int type = 0;
  const void* value = nullptr;
  X509_ALGOR_get0(&obj, &type, &value, alg);
  if (type != V_ASN1_SEQUENCE || !value) return -1;
  const auto* sequence = static_cast<const ASN1_STRING*>(value);
  if (OBJ_obj2nid(obj) == NID_pbes2) {
    ossl::Owned<PBE2PARAM, PBE2PARAM_free> pbes2(
        static_cast<PBE2PARAM*>(ASN1_item_unpack(sequence, ASN1_ITEM_rptr(PBE2PARAM))));
    if (!pbes2 || !pbes2->keyfunc || OBJ_obj2nid(pbes2->keyfunc->algorithm) != NID_id_pbkdf2) return -1;
    ossl::Owned<PBKDF2PARAM, PBKDF2PARAM_free> pbkdf2(
        static_cast<PBKDF2PARAM*>(ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBKDF2PARAM), pbes2->keyfunc->parameter)));
    return pbkdf2 ? Rounds(pbkdf2->iter) : -1;
  }
  ossl::Owned<PBEPARAM, PBEPARAM_free> pbe(
      static_cast<PBEPARAM*>(ASN1_item_unpack(sequence, ASN1_ITEM_rptr(PBEPARAM))));
  return pbe ? Rounds(pbe->iter) : -1;
}

struct SafeBagsFree {
  void operator()(STACK_OF(PKCS12_SAFEBAG) * s) const { sk_PKCS12_SAFEBAG_pop_free(s, PKCS12_SAFEBAG_free); }
};
using SafeBagsPtr = std::unique_ptr<STACK_OF(PKCS12_SAFEBAG), SafeBagsFree>;
struct AuthSafesFree {
  void operator()(STACK_OF(PKCS7) * s) const { sk_PKCS7_pop_free(s, PKCS7_free); }
};
using AuthSafesPtr = std::unique_ptr<STACK_OF(PKCS7), AuthSafesFree>;

// The rounds of key derivation a PKCS #12 file would make the import run, each count read
// before any round of it runs: its integrity check, its encrypted parts and the protected
// keys in every part (those inside an encrypted part once that part, its own count checked,
// is decrypted). False, with why, when one count or their sum is beyond the bounds or cannot
// be read.
class PfxRounds {
 public:
  explicit PfxRounds(const std::string& password) : password_(password) {}

  bool Check(const PKCS12* p12) {
    if (PKCS12_mac_present(p12)) {
      const ASN1_INTEGER* iter = nullptr;
      PKCS12_get0_mac(nullptr, nullptr, nullptr, &iter, p12);
      if (!Take(Rounds(iter), "integrity check")) return false;
    }
    AuthSafesPtr parts(PKCS12_unpack_authsafes(p12));
    ERR_clear_error();
    // Unreadable parts: the import fails on them the same way, before any round.
    for (int i = 0; parts && i < sk_PKCS7_num(parts.get()); ++i) {
      PKCS7* part = sk_PKCS7_value(parts.get(), i);
      const int nid = OBJ_obj2nid(part->type);
      if (nid == NID_pkcs7_data) {
        SafeBagsPtr bags(PKCS12_unpack_p7data(part));
        if (bags && !CheckBags(bags.get(), 0)) return false;
      } else if (nid == NID_pkcs7_encrypted && part->d.encrypted && part->d.encrypted->enc_data) {
        if (!Take(PbeRounds(part->d.encrypted->enc_data->algorithm), "encrypted part")) return false;
        SafeBagsPtr bags = Decrypt(part);
        if (bags && !CheckBags(bags.get(), 0)) return false;
      }
      ERR_clear_error();
    }
    return true;
  }
  const std::string& why() const { return why_; }

 private:
  bool Take(long long rounds, const std::string& what) {
    if (rounds < 0) {
      why_ = "its " + what + " uses a key derivation that cannot be read";
      return false;
    }
    if (rounds > kMaxPfxIterations) {
      why_ = "its " + what + " asks for " + std::to_string(rounds) +
             " rounds of key derivation, far more than certificate programs write (at most " +
             std::to_string(kMaxPfxIterations) + " are run)";
      return false;
    }
    all_ += rounds;
    if (all_ > kMaxPfxIterationsInAll) {
      why_ = "it asks for more than " + std::to_string(kMaxPfxIterationsInAll) + " rounds of key derivation in all";
      return false;
    }
    return true;
  }
  bool CheckBags(const STACK_OF(PKCS12_SAFEBAG) * bags, int depth) {
    for (int i = 0; i < sk_PKCS12_SAFEBAG_num(bags); ++i) {
      const PKCS12_SAFEBAG* bag = sk_PKCS12_SAFEBAG_value(bags, i);
      const int nid = PKCS12_SAFEBAG_get_nid(bag);
      if (nid == NID_pkcs8ShroudedKeyBag) {
        const X509_ALGOR* alg = nullptr;
        X509_SIG_get0(PKCS12_SAFEBAG_get0_pkcs8(bag), &alg, nullptr);
        if (!Take(PbeRounds(alg), "protected key")) return false;
      } else if (nid == NID_safeContentsBag && depth < 8) {
        if (const STACK_OF(PKCS12_SAFEBAG)* inner = PKCS12_SAFEBAG_get0_safes(bag))
          if (!CheckBags(inner, depth + 1)) return false;
      }
    }
    return true;
  }
  // The bags of an encrypted part, as the import would read them: an empty password is
  // also tried as none, and the legacy algorithms are loaded when needed.
  SafeBagsPtr Decrypt(PKCS7* part) {
    for (int round = 0; round < 2; ++round) {
      if (round == 1) LoadLegacyProviders();
      SafeBagsPtr bags(PKCS12_unpack_p7encdata(part, password_.c_str(), -1));
      if (!bags && password_.empty()) bags.reset(PKCS12_unpack_p7encdata(part, nullptr, 0));
      ERR_clear_error();
      if (bags) return bags;
    }
    return nullptr;
  }
  const std::string& password_;
  long long all_ = 0;
  std::string why_;
};

// Scans user store then machine store; pred decides.
template <class Pred>
bool Scan(Pred pred, CertificateInfo& out) {
  for (CertStoreKind k : {CertStoreKind::CurrentUser, CertStoreKind::LocalMachine}) {
    CertStore store(k);
    for (int i = 0; i < store.CertCount(); ++i) {
      CertificateInfo c = store.CertAt(i);
      if (pred(c)) {
        out = c;
        return true;
      }
    }
  }
  return false;
}

}  // namespace

std::string CertStore::FolderPath() { return ConfigFolder() + "certificates/"; }

namespace certfiles {
std::string StorePath(CertStoreKind kind) { return StoreFile(kind); }
std::string KeyPath(const std::string& thumbprint) { return vt::KeyPath(thumbprint); }
std::string KeysFolder() { return CertStore::FolderPath() + "keys"; }
std::unordered_set<std::string> KeyThumbprints() { return vt::KeyThumbprints(); }
std::string Sha1Hex(std::string_view bytes) { return vt::Sha1Hex(bytes); }
}  // namespace certfiles

CertStore::CertStore(CertStoreKind kind) : kind_(kind) { Reload(); }

void CertStore::Reload() {
  certs_.clear();
  bool ok = false;
  std::string text = ReadAll(StoreFile(kind_), ok);
  // Too large, or the read ended by the program's end: the file is kept as it is.
  unread_ = !ok && (errno == EFBIG || errno == ECANCELED);
  if (unread_)
    Log("The certificate store " + StoreFile(kind_) + " cannot be read: " + WhyUnread(StoreFile(kind_)) + ".");
  if (!ok) return;  // no store yet: empty
  // The store writes PEM: each certificate is described from its bytes, without OpenSSL
  // reading it whole (see cert_der.h). Any other form is read the slow way.
  std::vector<std::string> ders = certder::PemCertificates(text);
  if (ders.empty()) {
    for (X509Ptr& x : ParseCerts(text)) {
      certs_.emplace_back();
      Describe(x.get(), certs_.back());
    }
    return;
  }
  const std::unordered_set<std::string> keys = KeyThumbprints();
  certs_.reserve(ders.size());
  for (const std::string& der : ders) {
    certs_.emplace_back();
    if (!DescribeDer(der, certs_.back(), &keys)) certs_.pop_back();
  }
}

int CertStore::IndexOf(const std::string& thumbprint) const {
  if (thumbprint.empty()) return -1;
  for (std::size_t i = 0; i < certs_.size(); ++i)
    if (certs_[i].Thumbprint == thumbprint) return static_cast<int>(i);
  return -1;
}

void CertStore::Log(const std::string& line) {
  if (!errorLog_.empty()) errorLog_ += "\r\n";
  errorLog_ += line;
}

CertificateInfo CertStore::CertAt(int index) const {
  CertificateInfo info;
  if (index < 0 || index >= CertCount()) return info;
  info = certs_[static_cast<size_t>(index)];
  return info;
}

bool CertStore::Save() {
  if (!EnsureStoreFolders()) {
    Log("The certificate folder " + FolderPath() + " cannot be created.");
    return false;
  }
  // A store that was not read is never written over with what this one holds.
  if (unread_) return false;
  std::string all;
  for (const CertificateInfo& c : certs_) all += c.Pem;
  if (all.size() > kMaxCertificateStoreBytes) {
    Log("The certificate store " + StoreFile(kind_) + " would be larger than " +
        std::to_string(kMaxCertificateStoreBytes >> 20) + " MB; it is left as it was.");
    return false;
  }
  if (!modTools::AtomicWriteFile(StoreFile(kind_), all)) {
    Log("The certificate store " + StoreFile(kind_) + " cannot be written.");
    return false;
  }
  return true;
}

int CertStore::AddCert(const std::string& certBytes) {
  std::vector<X509Ptr> xs = ParseCerts(certBytes);
  if (xs.empty()) {
    Log("The data is not a certificate.");
    return 0;
  }
  StoreLock lock;
  if (!lock) {
    Log("The certificate store " + StoreFile(kind_) + " is in use.");
    return 0;
  }
  Reload();
  CertificateInfo info;
  Describe(xs[0].get(), info);
  return AddLocked(std::move(info));
}

int CertStore::AddLocked(CertificateInfo info) {
  if (IndexOf(info.Thumbprint) != -1) return 1;
  certs_.push_back(std::move(info));
  if (!Save()) {
    certs_.pop_back();
    return 0;
  }
  return 1;
}

int CertStore::AddCertWithKey(const std::string& certPem, const std::string& keyPem) {
  std::vector<X509Ptr> xs = ParseCerts(certPem);
  if (xs.empty()) {
    Log("The data is not a certificate.");
    return 0;
  }
  ossl::EvpPkeyPtr key(PEM_read_bio_PrivateKey(ossl::MemReader(keyPem).get(), nullptr, nullptr, nullptr));
  if (!key || X509_check_private_key(xs[0].get(), key.get()) != 1) {
    Log("The private key does not belong to the certificate.");
    ERR_clear_error();
    return 0;
  }
  // Stored as unencrypted PKCS #8 in a file only the user can read.
  ossl::BioPtr out = ossl::MemWriter();
  PEM_write_bio_PKCS8PrivateKey(out.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  std::string pk = ossl::MemText(out.get());
  out.reset();
  key.reset();
  if (!EnsureStoreFolders() || !modTools::AtomicWriteFile(KeyPath(Thumbprint(xs[0].get())), pk)) {
    Log("The private key cannot be stored.");
    return 0;
  }
  return AddCert(certPem);
}

int CertStore::RemoveCert(int index) {
  if (index < 0 || index >= CertCount()) {
    Log("No certificate at index " + std::to_string(index) + ".");
    return 0;
  }
  // A copy: the removal reads the list again.
  const std::string thumbprint = certs_[static_cast<size_t>(index)].Thumbprint;
  return RemoveThumbprint(thumbprint);
}

int CertStore::RemoveThumbprint(const std::string& thumbprint) {
  StoreLock lock;
  if (!lock) {
    Log("The certificate store " + StoreFile(kind_) + " is in use.");
    return 0;
  }
  Reload();
  const int index = IndexOf(thumbprint);
  if (index < 0) {
    Log("The certificate is no longer in the store.");
    return 0;
  }
  CertificateInfo removed = certs_[static_cast<size_t>(index)];
  certs_.erase(certs_.begin() + index);
  if (!Save()) {
    certs_.insert(certs_.begin() + index, std::move(removed));
    return 0;
  }
  // The key goes when no store holds the certificate any more.
  if (CertStore(kind_ == CertStoreKind::CurrentUser ? CertStoreKind::LocalMachine : CertStoreKind::CurrentUser)
          .IndexOf(thumbprint) == -1)
    unlink(KeyPath(thumbprint).c_str());
  return 1;
}

int CertStore::ImportFile(const std::string& path, const ImportSteps& steps) {
  std::string why;
  std::string bytes = ReadChosen(path, why, steps.stop);
  if (!why.empty()) {
    Log(why);
    return 0;
  }
  // Reading the certificates is the long step: the first half of the way for PEM text.
  const std::string begin = "-----BEGIN CERTIFICATE-----";
  int expected = 0;
  for (std::size_t at = bytes.find(begin); at != std::string::npos; at = bytes.find(begin, at + begin.size()))
    ++expected;
  std::vector<X509Ptr> xs = ParseCerts(bytes, SIZE_MAX, [&](std::size_t n) {
    if (steps.progress && expected > 0) steps.progress(std::min(static_cast<int>(n), expected), 2 * expected);
    return !steps.Stopped();
  });
  bytes.clear();
  if (steps.Stopped()) {
    Log("The import of " + path + " was stopped; nothing was added.");
    return 0;
  }
  if (xs.empty()) {
    Log("The file " + path + " holds no certificate.");
    return 0;
  }
  StoreLock lock;
  if (!lock) {
    Log("The certificate store " + StoreFile(kind_) + " is in use.");
    return 0;
  }
  // The store is read once, the file's certificates join it by thumbprint, and it is
  // written once.
  Reload();
  std::unordered_set<std::string> held;
  for (const CertificateInfo& c : certs_) held.insert(c.Thumbprint);
  const int total = static_cast<int>(xs.size());
  for (int i = 0; i < total; ++i) {
    if (steps.Stopped()) {
      Log("The import of " + path + " was stopped; nothing was added.");
      Reload();
      return 0;
    }
    X509* x = xs[static_cast<std::size_t>(i)].get();
    if (held.insert(Thumbprint(x)).second) {
      certs_.emplace_back();
      Describe(x, certs_.back());
    }
    if (steps.progress) {
      if (expected > 0)
        steps.progress(expected + static_cast<int>(static_cast<long long>(i + 1) * expected / total), 2 * expected);
      else
        steps.progress(i + 1, total);
    }
  }
  if (!steps.Commit()) {
    Log("The import of " + path + " was stopped; nothing was added.");
    Reload();
    return 0;
  }
  if (!Save()) {
    Reload();
    return 0;
  }
  return total;
}

int CertStore::ImportPfx(const std::string& path, const std::string& password, const ImportSteps& steps) {
  std::string why;
  std::string bytes = ReadChosen(path, why, steps.stop);
  if (!why.empty()) {
    Log(why);
    return 0;
  }
  ossl::EvpPkeyPtr key;
  X509Ptr cert;
  ossl::X509ListPtr chain;
  ossl::Pkcs12Ptr p12;
  {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
    p12.reset(d2i_PKCS12(nullptr, &p, static_cast<long>(bytes.size())));
  }
  if (p12) {
    // The counts of key derivation are read before any round of it runs.
    PfxRounds rounds(password);
    if (!rounds.Check(p12.get())) {
      Log("The file " + path + " is refused: " + rounds.why() + ".");
      ERR_clear_error();
      return 0;
    }
  }
  auto parse = [&]() {
    if (!p12) return false;
    EVP_PKEY* k = nullptr;
    X509* c = nullptr;
    STACK_OF(X509)* ch = nullptr;
    bool r = PKCS12_parse(p12.get(), password.c_str(), &k, &c, &ch) == 1;
    key.reset(k);
    cert.reset(c);
    chain.reset(ch);
    return r;
  };
  if (!parse()) {
    LoadLegacyProviders();
    if (!parse()) {
      std::string why = OpenSslError();
      Log("The file " + path + " cannot be opened (wrong password or not a PFX file)" +
          (why.empty() ? "." : ": " + why));
      return 0;
    }
  }
  if (!steps.Commit()) {
    Log("The import of " + path + " was stopped; nothing was added.");
    return 0;
  }
  int result = 0;
  if (cert && key) {
    std::string keyPem;
    {
      ossl::BioPtr kb = ossl::MemWriter();
      PEM_write_bio_PrivateKey(kb.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
      keyPem = ossl::MemText(kb.get());
    }
    result = AddCertWithKey(ToPem(cert.get()), keyPem);
    OPENSSL_cleanse(keyPem.data(), keyPem.size());
  } else {
    Log("The file " + path + " holds no certificate with a private key.");
  }
  if (result == 1 && chain && sk_X509_num(chain.get()) > 0) {
    // The chain is only a help for building signatures: without the lock it is left out.
    if (StoreLock lock; lock) {
      bool have = false;
      std::string all = ReadAll(FolderPath() + "chain-certs.pem", have);
      // A chain file there but not read is never written over.
      if (have || (errno != EFBIG && errno != ECANCELED)) {
        for (int i = 0; i < sk_X509_num(chain.get()); ++i) {
          std::string pem = ToPem(sk_X509_value(chain.get(), i));
          if (all.find(pem) == std::string::npos) all += pem;
        }
        if (all.size() <= kMaxCertificateStoreBytes)
          (void)modTools::AtomicWriteFile(FolderPath() + "chain-certs.pem", all);
      }
    }
  }
  ERR_clear_error();
  return result;
}

bool DescribeCertificate(const std::string& certBytes, CertificateInfo& out) {
  std::vector<X509Ptr> xs = ParseCerts(certBytes, 1);
  if (xs.empty()) return false;
  out = CertificateInfo{};
  Describe(xs[0].get(), out);
  return true;
}

bool ReadCertificateFile(const std::string& path, CertificateInfo& out, std::string& error,
                         const std::atomic<bool>* stop) {
  std::string bytes = ReadChosen(path, error, stop);
  if (!error.empty()) return false;
  if (!DescribeCertificate(bytes, out)) {
    error = "The file " + path + " holds no certificate in a known form (DER, PEM or PKCS #7).";
    return false;
  }
  return true;
}

bool FindEncryptionCertificate(const std::string& email, CertificateInfo& out) {
  return Scan(
      [&](const CertificateInfo& c) {
        return c.SubjectEmailAddress == email && c.ProblemFlag == 0 && c.EncryptionUsable == 1;
      },
      out);
}

bool FindSigningCertificate(const std::string& email, CertificateInfo& out) {
  return Scan([&](const CertificateInfo& c) { return c.SubjectEmailAddress == email && c.ProblemFlag == 0; }, out);
}

bool FindSigningKey(const std::string& email, std::string& certPem, std::string& keyPem) {
  CertificateInfo c;
  if (!Scan(
          [&](const CertificateInfo& i) {
            return EqualNoCase(i.SubjectEmailAddress, email) && i.ProblemFlag == 0 && i.PrivateKeyFlag == 1;
          },
          c))
    return false;
  bool ok = false;
  keyPem = ReadAll(KeyPath(c.Thumbprint), ok, kMaxKeyFileBytes);
  certPem = c.Pem;
  return ok;
}

bool FindEncryptionCertPem(const std::string& email, std::string& certPem) {
  CertificateInfo c;
  if (!Scan(
          [&](const CertificateInfo& i) {
            return EqualNoCase(i.SubjectEmailAddress, email) && i.ProblemFlag == 0 && i.EncryptionUsable == 1;
          },
          c))
    return false;
  certPem = c.Pem;
  return true;
}

std::vector<std::string> ChainCertificates() {
  bool ok = false;
  std::string all = ReadAll(CertStore::FolderPath() + "chain-certs.pem", ok);
  std::vector<std::string> out;
  for (X509Ptr& x : ParseCerts(all)) out.push_back(ToPem(x.get()));
  return out;
}

}  // namespace vt
