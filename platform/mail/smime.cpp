#include "platform/mail/smime.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <memory>

#include "platform/certs/cert_store.h"
#include "platform/mail/transport_mime.h"

namespace vt {

namespace {

std::string OpenSslError() {
  std::string all;
  while (unsigned long e = ERR_get_error()) {
    char buf[256];
    ERR_error_string_n(e, buf, sizeof buf);
    if (!all.empty()) all += "; ";
    all += buf;
  }
  return all;
}

std::string BioText(BIO* b) {
  char* data = nullptr;
  long n = BIO_get_mem_data(b, &data);
  return n > 0 ? std::string(data, static_cast<size_t>(n)) : std::string();
}

BIO* MemBuf(const std::string& s) { return BIO_new_mem_buf(s.data(), static_cast<int>(s.size())); }

X509* ReadCert(const std::string& pem) {
  BIO* b = MemBuf(pem);
  X509* x = PEM_read_bio_X509(b, nullptr, nullptr, nullptr);
  BIO_free(b);
  return x;
}

EVP_PKEY* ReadKey(const std::string& pem) {
  BIO* b = MemBuf(pem);
  EVP_PKEY* k = PEM_read_bio_PrivateKey(b, nullptr, nullptr, nullptr);
  BIO_free(b);
  return k;
}

bool IsContentField(const std::string& line) {
  std::string l = mailwire::Lower(line.substr(0, 16));
  return l.rfind("content-", 0) == 0 || l.rfind("mime-version", 0) == 0;
}

// Splits a message into its own header fields (From, To, Subject ...) and its MIME entity
// (the Content-* fields and the body). MIME-Version is dropped from both.
void SplitEntity(const std::string& msg, std::string& outer, std::string& entity) {
  mailwire::HeaderSplit hs = mailwire::SplitHeader(msg);
  std::string contentHeaders;
  outer.clear();
  for (auto [start, end] : mailwire::FieldSpans(msg, hs)) {
    std::string field = msg.substr(start, end - start);
    bool isMimeVersion = mailwire::Lower(field.substr(0, 12)) == "mime-version";
    if (IsContentField(field)) {
      if (!isMimeVersion) contentHeaders += field;
    } else {
      outer += field;
    }
  }
  entity = mailwire::ToCrlf(contentHeaders) + "\r\n" + msg.substr(hs.bodyStart);
  outer = mailwire::ToCrlf(outer);
}

std::string Describe(X509* x) {
  CertificateInfo info;
  BIO* b = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(b, x);
  std::string pem = BioText(b);
  BIO_free(b);
  if (!DescribeCertificate(pem, info)) return "";
  if (!info.SubjectCommonName.empty() && !info.SubjectEmailAddress.empty())
    return info.SubjectCommonName + " <" + info.SubjectEmailAddress + ">";
  return info.SubjectEmailAddress.empty() ? info.SubjectCommonName : info.SubjectEmailAddress;
}

// The store signatures are checked against: the system's CAs and every certificate the
// user keeps in the certificate stores.
X509_STORE* TrustStore() {
  X509_STORE* store = X509_STORE_new();
  X509_STORE_set_default_paths(store);
  for (const std::string& pem : AllStoreCertificates()) {
    if (X509* x = ReadCert(pem)) {
      X509_STORE_add_cert(store, x);
      X509_free(x);
    }
  }
  X509_STORE_set_flags(store, X509_V_FLAG_PARTIAL_CHAIN);
  ERR_clear_error();
  return store;
}

std::string Rewrap(const std::string& outer, const std::string& innerEntity) {
  return outer + "MIME-Version: 1.0\r\n" + innerEntity;
}

}  // namespace

bool SmimeSign(const std::string& message, const std::string& certPem, const std::string& keyPem,
               const std::vector<std::string>& chainPems, std::string& out, std::string& error) {
  std::string outer, entity;
  SplitEntity(mailwire::ToCrlf(message), outer, entity);
  X509* cert = ReadCert(certPem);
  EVP_PKEY* key = ReadKey(keyPem);
  STACK_OF(X509)* chain = sk_X509_new_null();
  for (const std::string& c : chainPems)
    if (X509* x = ReadCert(c)) sk_X509_push(chain, x);
  bool ok = false;
  if (cert && key) {
    const int flags = CMS_DETACHED | CMS_STREAM | CMS_BINARY;
    BIO* data = MemBuf(entity);
    CMS_ContentInfo* cms = CMS_sign(cert, key, chain, data, flags);
    if (cms) {
      BIO* o = BIO_new(BIO_s_mem());
      // With CMS_STREAM the signature is computed while the same data BIO is written out.
      if (SMIME_write_CMS(o, cms, data, flags | CMS_CRLFEOL) == 1) {
        out = outer + BioText(o);
        ok = true;
      }
      BIO_free(o);
      CMS_ContentInfo_free(cms);
    }
    BIO_free(data);
    if (!ok) error = "S/MIME: signing failed: " + OpenSslError();
  } else {
    error = "S/MIME: the signing certificate or its private key cannot be read.";
  }
  if (cert) X509_free(cert);
  if (key) EVP_PKEY_free(key);
  sk_X509_pop_free(chain, X509_free);
  ERR_clear_error();
  return ok;
}

bool SmimeEncrypt(const std::string& message, const std::vector<std::string>& recipientCertPems, std::string& out,
                  std::string& error) {
  std::string outer, entity;
  SplitEntity(mailwire::ToCrlf(message), outer, entity);
  STACK_OF(X509)* certs = sk_X509_new_null();
  for (const std::string& c : recipientCertPems)
    if (X509* x = ReadCert(c)) sk_X509_push(certs, x);
  bool ok = false;
  if (sk_X509_num(certs) > 0) {
    BIO* data = MemBuf(entity);
    CMS_ContentInfo* cms = CMS_encrypt(certs, data, EVP_aes_256_cbc(), CMS_BINARY);
    if (cms) {
      BIO* o = BIO_new(BIO_s_mem());
      if (SMIME_write_CMS(o, cms, nullptr, CMS_BINARY | CMS_CRLFEOL) == 1) {
        out = outer + BioText(o);
        ok = true;
      }
      BIO_free(o);
      CMS_ContentInfo_free(cms);
    }
    BIO_free(data);
    if (!ok) error = "S/MIME: encryption failed: " + OpenSslError();
  } else {
    error = "S/MIME: no recipient certificate can be read.";
  }
  sk_X509_pop_free(certs, X509_free);
  ERR_clear_error();
  return ok;
}

bool SmimeProtect(const std::string& message, bool sign, bool encrypt, const std::string& signerAddress,
                  const std::vector<std::string>& recipientAddresses, std::string& out, std::string& error) {
  std::string current = mailwire::ToCrlf(message);
  std::string signerCert, signerKey;
  bool haveSigner = FindSigningKey(signerAddress, signerCert, signerKey);
  if (sign) {
    if (!haveSigner) {
      error = "S/MIME: no certificate with a private key for signing as " + signerAddress + " is in the certificate stores.";
      return false;
    }
    std::string signedMsg;
    if (!SmimeSign(current, signerCert, signerKey, ChainCertificates(), signedMsg, error)) return false;
    current = signedMsg;
  }
  if (encrypt) {
    std::vector<std::string> pems;
    std::string missing;
    for (const std::string& r : recipientAddresses) {
      std::string pem;
      if (FindEncryptionCertPem(r, pem)) pems.push_back(pem);
      else missing += (missing.empty() ? "" : ", ") + r;
    }
    if (!missing.empty()) {
      error = "S/MIME: no certificate for encrypting to " + missing + " is in the certificate stores.";
      return false;
    }
    std::string own;
    if (FindEncryptionCertPem(signerAddress, own)) pems.push_back(own);
    else if (haveSigner) pems.push_back(signerCert);
    std::string enc;
    if (!SmimeEncrypt(current, pems, enc, error)) return false;
    current = enc;
  }
  out = current;
  return true;
}

std::string SmimeProcessIncoming(const std::string& message, SmimeReceiveResult& r) {
  r = SmimeReceiveResult{};
  std::string msg = message;
  bool anyInvalid = false;
  for (int depth = 0; depth < 4; ++depth) {
    std::string ct = mailwire::Lower(mailwire::HeaderValue(msg, "Content-Type"));
    bool multipartSigned = ct.rfind("multipart/signed", 0) == 0 && ct.find("pkcs7-signature") != std::string::npos;
    bool pkcs7 = ct.rfind("application/pkcs7-mime", 0) == 0 || ct.rfind("application/x-pkcs7-mime", 0) == 0;
    if (!multipartSigned && !pkcs7) break;
    BIO* in = MemBuf(msg);
    BIO* bcont = nullptr;
    CMS_ContentInfo* cms = SMIME_read_CMS(in, &bcont);
    BIO_free(in);
    if (!cms) {
      if (bcont) BIO_free(bcont);
      ERR_clear_error();
      if (multipartSigned) {  // signed, but the signature cannot be read
        r.SignedOnReceipt = 1;
        anyInvalid = true;
      } else {
        r.EncryptedOnReceipt = 1;
      }
      break;
    }
    std::string outer, ignored;
    SplitEntity(msg, outer, ignored);
    int type = OBJ_obj2nid(CMS_get0_type(cms));
    bool next = false;
    if (type == NID_pkcs7_signed) {
      r.SignedOnReceipt = 1;
      X509_STORE* store = TrustStore();
      // The signed part of a multipart/signed message, read whole before it is checked.
      std::string content;
      bool detached = bcont != nullptr;
      if (detached) {
        char buf[16384];
        int n;
        while ((n = BIO_read(bcont, buf, sizeof buf)) > 0) content.append(buf, static_cast<size_t>(n));
      }
      BIO* data = detached ? MemBuf(content) : nullptr;
      BIO* o = BIO_new(BIO_s_mem());
      int ok = CMS_verify(cms, nullptr, store, data, o, CMS_BINARY);
      if (ok != 1) anyInvalid = true;
      STACK_OF(X509)* signers = CMS_get0_signers(cms);
      if (signers && sk_X509_num(signers) > 0 && r.SignerText.empty()) r.SignerText = Describe(sk_X509_value(signers, 0));
      if (signers) sk_X509_free(signers);
      std::string inner = detached ? content : BioText(o);
      if (data) BIO_free(data);
      BIO_free(o);
      X509_STORE_free(store);
      if (!inner.empty()) {
        msg = Rewrap(outer, mailwire::ToCrlf(inner));
        next = true;
      }
    } else if (type == NID_pkcs7_enveloped) {
      r.EncryptedOnReceipt = 1;
      for (auto& [certPem, keyPem] : AllKeyPairs()) {
        X509* cert = ReadCert(certPem);
        EVP_PKEY* key = ReadKey(keyPem);
        BIO* o = BIO_new(BIO_s_mem());
        bool done = cert && key && CMS_decrypt(cms, key, cert, nullptr, o, CMS_BINARY) == 1;
        if (done) {
          r.DecryptedFlag = 1;
          r.EncrypterText = Describe(cert);
          msg = Rewrap(outer, mailwire::ToCrlf(BioText(o)));
          next = true;
        }
        BIO_free(o);
        if (cert) X509_free(cert);
        if (key) EVP_PKEY_free(key);
        ERR_clear_error();
        if (done) break;
      }
    }
    CMS_ContentInfo_free(cms);
    if (bcont) BIO_free(bcont);
    ERR_clear_error();
    if (!next) break;
  }
  r.SignaturesValidFlag = (r.SignedOnReceipt && !anyInvalid) ? 1 : 0;
  return msg;
}

}  // namespace vt
