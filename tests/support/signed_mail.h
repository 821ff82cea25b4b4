// Signed mail and a user's certificate store of any size, made with OpenSSL for the tests and
// benchmarks of the receive check: a CA, a signer whose certificate it issued (the address
// in its subjectAltName), and as many other people's certificates as asked for, written as
// the certificate store writes its file. Elliptic-curve keys, so that tens of thousands of
// certificates are made in seconds.
#pragma once
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "base/atomic_write.h"
#include "platform/certs/openssl_handles.h"
#include "platform/mail/smime.h"

namespace vt::test {

class SignedMail {
 public:
  // signer: the signer's address (its certificate's subjectAltName). keyIds: the CA names its
  // subject key identifier (the SHA-1 of its key) and the signer's certificate names it as
  // its authority's, as most CAs make them.
  explicit SignedMail(const std::string& signer, bool keyIds = false)
      : caKey_(EVP_EC_gen("P-256")), signerKey_(EVP_EC_gen("P-256")), othersKey_(EVP_EC_gen("P-256")) {
    if (!caKey_ || !signerKey_ || !othersKey_) return;
    ca_ = Make(caKey_.get(), caKey_.get(), nullptr, "Signed Mail Test CA", "", 1, keyIds);
    signer_ = Make(signerKey_.get(), caKey_.get(), ca_.get(), "Signer Example", signer, 2, keyIds);
    self_ = Make(signerKey_.get(), signerKey_.get(), nullptr, "Signer Example", signer, 4);
    signer_email_ = signer;
  }
  bool ok() const { return ca_ && signer_ && self_; }
  std::string CaPem() const { return Pem(ca_.get()); }
  std::string SignerPem() const { return Pem(signer_.get()); }

  // The user's store of count certificates in configHome (XDG_CONFIG_HOME): the CA, the
  // signer, and count - 2 others (self-signed, each its own name), as the store keeps them;
  // without the CA and the signer when trusted is false (count - 2 certificates then).
  bool WriteUserStore(const std::string& configHome, int count, bool trusted = true) const {
    const std::string folder = configHome + "/Veltrane/certificates";
    std::error_code ec;
    std::filesystem::create_directories(folder + "/keys", ec);
    chmod(folder.c_str(), 0700);
    std::string out = trusted ? CaPem() + SignerPem() : std::string();
    // One certificate object signed anew for each person: its key is encoded once.
    ossl::X509Ptr other = Make(othersKey_.get(), othersKey_.get(), nullptr, "Person 0", "", 3);
    for (int i = 1; other && i <= count - 2; ++i) {
      ASN1_INTEGER_set(X509_get_serialNumber(other.get()), 1000 + i);
      ossl::Owned<X509_NAME, X509_NAME_free> name(X509_NAME_new());
      const std::string cn = "Person " + std::to_string(i);
      const std::string mail = "person" + std::to_string(i) + "@example.test";
      X509_NAME_add_entry_by_txt(name.get(), "CN", MBSTRING_UTF8, Bytes(cn), -1, -1, 0);
      X509_NAME_add_entry_by_txt(name.get(), "emailAddress", MBSTRING_UTF8, Bytes(mail), -1, -1, 0);
      X509_set_subject_name(other.get(), name.get());
      X509_set_issuer_name(other.get(), name.get());
      if (X509_sign(other.get(), othersKey_.get(), EVP_sha256()) <= 0) return false;
      out += Pem(other.get());
    }
    return modTools::AtomicWriteFile(folder + "/user-certs.pem", out);
  }

  // The user's store in configHome as one hostile file can make it: the CA, the signer, and
  // count look-alikes of the signer after them (its subject name and address, each issuing
  // itself under another key and serial); with selfSigned, look-alikes of a signer that
  // issues itself (SelfSigned*), whose own certificate stands last.
  bool WriteLookAlikeStore(const std::string& configHome, int count, bool selfSigned = false) const {
    const std::string folder = configHome + "/Veltrane/certificates";
    std::error_code ec;
    std::filesystem::create_directories(folder + "/keys", ec);
    chmod(folder.c_str(), 0700);
    X509* model = selfSigned ? self_.get() : signer_.get();
    std::string out = selfSigned ? std::string() : CaPem() + SignerPem();
    ossl::X509Ptr other = Make(othersKey_.get(), othersKey_.get(), nullptr, "Signer Example", signer_email_, 3);
    if (!other || !model) return false;
    X509_set_subject_name(other.get(), X509_get_subject_name(model));
    X509_set_issuer_name(other.get(), X509_get_subject_name(model));
    for (int i = 1; i <= count; ++i) {
      ASN1_INTEGER_set(X509_get_serialNumber(other.get()), 5000 + i);
      if (X509_sign(other.get(), othersKey_.get(), EVP_sha256()) <= 0) return false;
      out += Pem(other.get());
    }
    if (selfSigned) out += Pem(self_.get());
    return modTools::AtomicWriteFile(folder + "/user-certs.pem", out);
  }

  // count look-alikes of the CA, one after the other: certificates that issue themselves under
  // the CA's name, each with a key of its own and the CA's key usage, and with the CA's subject
  // key identifier when it has one and keyId is true (else none).
  std::string CaLookAlikesPem(int count, bool keyId) const {
    std::string out;
    const int at = X509_get_ext_by_NID(ca_.get(), NID_subject_key_identifier, -1);
    for (int i = 0; i < count; ++i) {
      ossl::EvpPkeyPtr key(EVP_EC_gen("P-256"));
      ossl::X509Ptr x = key ? Make(key.get(), key.get(), nullptr, "Signed Mail Test CA", "", 1) : nullptr;
      if (!x) return {};
      ASN1_INTEGER_set(X509_get_serialNumber(x.get()), 100 + i);
      if (keyId && at >= 0) X509_add_ext(x.get(), X509_get_ext(ca_.get(), at), -1);
      if (X509_sign(x.get(), key.get(), EVP_sha256()) <= 0) return {};
      out += Pem(x.get());
    }
    return out;
  }
  // The CA's certificate with its dates moved into the past (expired a day ago), signed anew.
  std::string ExpiredCaPem() const {
    ossl::X509Ptr x(X509_dup(ca_.get()));
    if (!x) return {};
    X509_gmtime_adj(X509_getm_notBefore(x.get()), -60L * 86400);
    X509_gmtime_adj(X509_getm_notAfter(x.get()), -86400);
    return X509_sign(x.get(), caKey_.get(), EVP_sha256()) > 0 ? Pem(x.get()) : std::string();
  }
  // A CA of the CA's name with another key (no key identifier).
  std::string OtherKeyCaPem() const {
    ossl::X509Ptr x = Make(othersKey_.get(), othersKey_.get(), nullptr, "Signed Mail Test CA", "", 1);
    return x ? Pem(x.get()) : std::string();
  }
  // The user's and the machine's stores in configHome, as given (PEM text).
  static bool WriteStores(const std::string& configHome, const std::string& user, const std::string& machine) {
    const std::string folder = configHome + "/Veltrane/certificates";
    std::error_code ec;
    std::filesystem::create_directories(folder + "/keys", ec);
    chmod(folder.c_str(), 0700);
    return modTools::AtomicWriteFile(folder + "/user-certs.pem", user) &&
           modTools::AtomicWriteFile(folder + "/machine-certs.pem", machine);
  }

  // The same signer's key in a certificate that issues itself (same subject name and address).
  std::string SelfSignedPem() const { return Pem(self_.get()); }
  std::string SelfSignedSign(const std::string& message) const {
    std::string out, error;
    ossl::BioPtr key = ossl::MemWriter();
    PEM_write_bio_PrivateKey(key.get(), signerKey_.get(), nullptr, nullptr, 0, nullptr, nullptr);
    return SmimeSign(message, SelfSignedPem(), ossl::MemText(key.get()), {}, out, error) ? out : std::string();
  }

  // The signer's private key kept in configHome's store as an import of it leaves it (so that
  // mail encrypted to the signer is decrypted).
  bool WriteSignerKey(const std::string& configHome) const {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (X509_digest(signer_.get(), EVP_sha1(), md, &n) != 1) return false;
    std::string thumbprint;
    for (unsigned int i = 0; i < n; ++i) {
      static const char* hex = "0123456789ABCDEF";
      thumbprint += hex[md[i] >> 4];
      thumbprint += hex[md[i] & 15];
    }
    ossl::BioPtr key = ossl::MemWriter();
    PEM_write_bio_PKCS8PrivateKey(key.get(), signerKey_.get(), nullptr, nullptr, 0, nullptr, nullptr);
    const std::string path = configHome + "/Veltrane/certificates/keys/" + thumbprint + ".pem";
    return modTools::AtomicWriteFile(path, ossl::MemText(key.get())) && chmod(path.c_str(), 0600) == 0;
  }

  // The message (CRLF lines, its own header fields and a text/plain body) signed by the
  // signer, as a multipart/signed message.
  std::string Sign(const std::string& message) const {
    std::string out, error;
    ossl::BioPtr key = ossl::MemWriter();
    PEM_write_bio_PrivateKey(key.get(), signerKey_.get(), nullptr, nullptr, 0, nullptr, nullptr);
    return SmimeSign(message, SignerPem(), ossl::MemText(key.get()), {}, out, error) ? out : std::string();
  }

 private:
  static const unsigned char* Bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.c_str()); }
  static std::string Pem(X509* x) {
    ossl::BioPtr b = ossl::MemWriter();
    if (x) PEM_write_bio_X509(b.get(), x);
    return ossl::MemText(b.get());
  }
  // A certificate of key, issued by issuerKey (issuer: its certificate, null for one that
  // issues itself); a CA's when email is empty and it issues itself with serial 1. keyIds: a
  // CA's names its subject key identifier, another its issuer's.
  static ossl::X509Ptr Make(EVP_PKEY* key, EVP_PKEY* issuerKey, X509* issuer, const std::string& cn,
                            const std::string& email, long serial, bool keyIds = false) {
    ossl::X509Ptr x(X509_new());
    X509_set_version(x.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x.get()), serial);
    X509_gmtime_adj(X509_getm_notBefore(x.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x.get()), 30L * 86400);
    X509_NAME* name = X509_get_subject_name(x.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, Bytes(cn), -1, -1, 0);
    X509_set_issuer_name(x.get(), issuer ? X509_get_subject_name(issuer) : name);
    X509_set_pubkey(x.get(), key);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer ? issuer : x.get(), x.get(), nullptr, nullptr, 0);
    auto add = [&](int nid, const std::string& value) {
      ossl::Owned<X509_EXTENSION, X509_EXTENSION_free> e(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str()));
      if (e) X509_add_ext(x.get(), e.get(), -1);
    };
    const bool ca = email.empty() && serial == 1;
    if (ca) {
      add(NID_basic_constraints, "critical,CA:TRUE");
      add(NID_key_usage, "critical,keyCertSign,cRLSign");
      if (keyIds) add(NID_subject_key_identifier, "hash");
    } else if (!email.empty()) {
      add(NID_subject_alt_name, "email:" + email);
      add(NID_key_usage, "digitalSignature,keyEncipherment");
      add(NID_ext_key_usage, "emailProtection");
    }
    if (keyIds && issuer) add(NID_authority_key_identifier, "keyid:always");
    if (X509_sign(x.get(), issuerKey, EVP_sha256()) <= 0) return nullptr;
    return x;
  }

  ossl::EvpPkeyPtr caKey_, signerKey_, othersKey_;
  ossl::X509Ptr ca_, signer_, self_;
  std::string signer_email_;
};

}  // namespace vt::test
