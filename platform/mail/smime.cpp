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
#include "platform/certs/openssl_handles.h"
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

using ossl::BioPtr;
using ossl::CmsPtr;
using ossl::EvpPkeyPtr;
using ossl::MemReader;
using ossl::MemText;
using ossl::MemWriter;
using ossl::X509Ptr;

X509Ptr ReadCert(const std::string& pem) {
  return X509Ptr(PEM_read_bio_X509(MemReader(pem).get(), nullptr, nullptr, nullptr));
}

EvpPkeyPtr ReadKey(const std::string& pem) {
  return EvpPkeyPtr(PEM_read_bio_PrivateKey(MemReader(pem).get(), nullptr, nullptr, nullptr));
}

// The certificates of pems that can be read, in a list that owns them.
ossl::X509ListPtr ReadCerts(const std::vector<std::string>& pems) {
  ossl::X509ListPtr list(sk_X509_new_null());
  for (const std::string& pem : pems)
    if (X509Ptr x = ReadCert(pem); x && list && sk_X509_push(list.get(), x.get()) > 0) x.release();
  return list;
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
  BioPtr b = MemWriter();
  PEM_write_bio_X509(b.get(), x);
  if (!DescribeCertificate(MemText(b.get()), info)) return "";
  if (!info.SubjectCommonName.empty() && !info.SubjectEmailAddress.empty())
    return info.SubjectCommonName + " <" + info.SubjectEmailAddress + ">";
  return info.SubjectEmailAddress.empty() ? info.SubjectCommonName : info.SubjectEmailAddress;
}

// The store signatures are checked against: the system's CAs and every certificate the
// user keeps in the certificate stores.
ossl::X509StorePtr TrustStore() {
  ossl::X509StorePtr store(X509_STORE_new());
  if (!store) return store;
  X509_STORE_set_default_paths(store.get());
  for (const std::string& pem : AllStoreCertificates())
    if (X509Ptr x = ReadCert(pem)) X509_STORE_add_cert(store.get(), x.get());
  X509_STORE_set_flags(store.get(), X509_V_FLAG_PARTIAL_CHAIN);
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
  X509Ptr cert = ReadCert(certPem);
  EvpPkeyPtr key = ReadKey(keyPem);
  ossl::X509ListPtr chain = ReadCerts(chainPems);
  bool ok = false;
  if (cert && key) {
    const int flags = CMS_DETACHED | CMS_STREAM | CMS_BINARY;
    BioPtr data = MemReader(entity);
    CmsPtr cms(CMS_sign(cert.get(), key.get(), chain.get(), data.get(), flags));
    if (cms) {
      BioPtr o = MemWriter();
      // With CMS_STREAM the signature is computed while the same data BIO is written out.
      if (SMIME_write_CMS(o.get(), cms.get(), data.get(), flags | CMS_CRLFEOL) == 1) {
        out = outer + MemText(o.get());
        ok = true;
      }
    }
    if (!ok) error = "S/MIME: signing failed: " + OpenSslError();
  } else {
    error = "S/MIME: the signing certificate or its private key cannot be read.";
  }
  ERR_clear_error();
  return ok;
}

bool SmimeEncrypt(const std::string& message, const std::vector<std::string>& recipientCertPems, std::string& out,
                  std::string& error) {
  std::string outer, entity;
  SplitEntity(mailwire::ToCrlf(message), outer, entity);
  ossl::X509ListPtr certs = ReadCerts(recipientCertPems);
  bool ok = false;
  if (certs && sk_X509_num(certs.get()) > 0) {
    BioPtr data = MemReader(entity);
    CmsPtr cms(CMS_encrypt(certs.get(), data.get(), EVP_aes_256_cbc(), CMS_BINARY));
    if (cms) {
      BioPtr o = MemWriter();
      if (SMIME_write_CMS(o.get(), cms.get(), nullptr, CMS_BINARY | CMS_CRLFEOL) == 1) {
        out = outer + MemText(o.get());
        ok = true;
      }
    }
    if (!ok) error = "S/MIME: encryption failed: " + OpenSslError();
  } else {
    error = "S/MIME: no recipient certificate can be read.";
  }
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
      error = "S/MIME: no certificate with a private key for signing as " + signerAddress +
              " is in the certificate stores.";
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
      if (FindEncryptionCertPem(r, pem))
        pems.push_back(pem);
      else
        missing += (missing.empty() ? "" : ", ") + r;
    }
    if (!missing.empty()) {
      error = "S/MIME: no certificate for encrypting to " + missing + " is in the certificate stores.";
      return false;
    }
    std::string own;
    if (FindEncryptionCertPem(signerAddress, own))
      pems.push_back(own);
    else if (haveSigner)
      pems.push_back(signerCert);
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
    BioPtr bcont;  // the signed content of a multipart/signed message
    BIO* rawContent = nullptr;
    CmsPtr cms(SMIME_read_CMS(MemReader(msg).get(), &rawContent));
    bcont.reset(rawContent);
    if (!cms) {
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
    int type = OBJ_obj2nid(CMS_get0_type(cms.get()));
    bool next = false;
    if (type == NID_pkcs7_signed) {
      r.SignedOnReceipt = 1;
      ossl::X509StorePtr store = TrustStore();
      // The signed part of a multipart/signed message, read whole before it is checked.
      std::string content;
      bool detached = bcont != nullptr;
      if (detached) {
        char buf[16384];
        int n;
        while ((n = BIO_read(bcont.get(), buf, sizeof buf)) > 0) content.append(buf, static_cast<size_t>(n));
      }
      BioPtr data = detached ? MemReader(content) : nullptr;
      BioPtr o = MemWriter();
      int ok = CMS_verify(cms.get(), nullptr, store.get(), data.get(), o.get(), CMS_BINARY);
      if (ok != 1) anyInvalid = true;
      ossl::X509ViewListPtr signers(CMS_get0_signers(cms.get()));
      if (signers && sk_X509_num(signers.get()) > 0 && r.SignerText.empty())
        r.SignerText = Describe(sk_X509_value(signers.get(), 0));
      std::string inner = detached ? content : MemText(o.get());
      if (!inner.empty()) {
        msg = Rewrap(outer, mailwire::ToCrlf(inner));
        next = true;
      }
    } else if (type == NID_pkcs7_enveloped) {
      r.EncryptedOnReceipt = 1;
      for (auto& [certPem, keyPem] : AllKeyPairs()) {
        X509Ptr cert = ReadCert(certPem);
        EvpPkeyPtr key = ReadKey(keyPem);
        BioPtr o = MemWriter();
        bool done = cert && key && CMS_decrypt(cms.get(), key.get(), cert.get(), nullptr, o.get(), CMS_BINARY) == 1;
        if (done) {
          r.DecryptedFlag = 1;
          r.EncrypterText = Describe(cert.get());
          msg = Rewrap(outer, mailwire::ToCrlf(MemText(o.get())));
          next = true;
        }
        ERR_clear_error();
        if (done) break;
      }
    }
    ERR_clear_error();
    if (!next) break;
  }
  r.SignaturesValidFlag = (r.SignedOnReceipt && !anyInvalid) ? 1 : 0;
  return msg;
}

}  // namespace vt
