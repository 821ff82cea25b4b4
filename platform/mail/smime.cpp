/*
 * Signs, encrypts and opens S/MIME mail through OpenSSL's CMS functions, working on whole messages
 * held as strings. Outgoing, a message is split into its own header fields and its MIME entity;
 * only the entity is signed or encrypted, and the fields go back in front in clear. Signing comes
 * before encryption, so the signature ends up inside the envelope. Incoming, a loop takes off one
 * layer per pass, puts the inner entity under the same header fields and gathers its findings in
 * the result. OpenSSL's per-thread error queue is shared by these steps, so error text has to be
 * taken before the queue is cleared.
 */
#include "platform/mail/smime.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <memory>

#include "base/text.h"
#include "platform/certs/cert_store.h"
#include "platform/certs/mail_trust.h"
#include "platform/certs/openssl_handles.h"
#include "platform/mail/mail_internal.h"
#include "platform/mail/transport_mime.h"

namespace vt {

namespace {

// Empties the error queue, oldest entry first, into one text joined by "; ". A second call, or one
// after ERR_clear_error, gives "".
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

// Null when the PEM text cannot be read; the reason then stays in the error queue until a caller
// takes or clears it. The temporary reader lives to the end of the full expression, so the BIO
// outlasts the read.
X509Ptr ReadCert(const std::string& pem) {
  return X509Ptr(PEM_read_bio_X509(MemReader(pem).get(), nullptr, nullptr, nullptr));
}

EvpPkeyPtr ReadKey(const std::string& pem) {
  return EvpPkeyPtr(PEM_read_bio_PrivateKey(MemReader(pem).get(), nullptr, nullptr, nullptr));
}

// The certificates of pems that can be read, in a list that owns them.
ossl::X509ListPtr ReadCerts(const std::vector<std::string>& pems) {
  ossl::X509ListPtr list(sk_X509_new_null());
  // sk_X509_push returns 0 on failure, so ownership passes to the list only after a successful
  // push; otherwise x still frees its certificate. Unreadable entries are skipped.
  for (const std::string& pem : pems)
    if (X509Ptr x = ReadCert(pem); x && list && sk_X509_push(list.get(), x.get()) > 0) x.release();
  return list;
}

bool IsContentField(const std::string& line) {
  // Sixteen characters are enough for both prefixes (8 and 12 long) and spare lower-casing a long
  // field.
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
      // MIME-Version counts as a content field so that it stays out of outer, and is then skipped
      // here too. Rewrap and SMIME_write_CMS each write their own, so a kept one would appear
      // twice.
      if (!isMimeVersion) contentHeaders += field;
    } else {
      outer += field;
    }
  }
  // Only the header fields are converted here; the body is copied as it stands, so a caller that
  // signs or encrypts the entity must pass a message already in CRLF form. "Subject: a",
  // "Content-Type: text/plain" and a body give outer the Subject line, and entity the Content-Type
  // line, an empty line and the body.
  entity = mailwire::ToCrlf(contentHeaders) + "\r\n" + msg.substr(hs.bodyStart);
  outer = mailwire::ToCrlf(outer);
}

// What the certificate store's reader tells of a certificate; false when it reads none.
bool InfoOf(X509* x, CertificateInfo& info) {
  // DescribeCertificate takes PEM text, so the certificate is written out as PEM first.
  BioPtr b = MemWriter();
  PEM_write_bio_X509(b.get(), x);
  return DescribeCertificate(MemText(b.get()), info);
}

// "Name <address>", or whichever of the two there is.
std::string NameWithAddress(const std::string& name, const std::string& address) {
  if (!name.empty() && !address.empty()) return name + " <" + address + ">";
  return address.empty() ? name : address;
}

std::string Describe(X509* x) {
  CertificateInfo info;
  if (!InfoOf(x, info)) return "";
  return NameWithAddress(info.SubjectCommonName, info.SubjectEmailAddress);
}

// The mail addresses a certificate is issued to: its subjectAltName rfc822Names, or the
// subject's emailAddress when it has none.
std::vector<std::string> CertificateAddresses(X509* x) {
  std::vector<std::string> out;
  ossl::GeneralNamesPtr names(static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(x, NID_subject_alt_name, nullptr, nullptr)));
  // Names is null when the certificate has no such extension, which the loop condition covers.
  // Other kinds of name, such as DNS names, are passed over.
  for (int i = 0; names && i < sk_GENERAL_NAME_num(names.get()); ++i) {
    GENERAL_NAME* g = sk_GENERAL_NAME_value(names.get(), i);
    if (g->type == GEN_EMAIL)
      out.emplace_back(reinterpret_cast<const char*>(ASN1_STRING_get0_data(g->d.rfc822Name)),
                       static_cast<size_t>(ASN1_STRING_length(g->d.rfc822Name)));
  }
  if (!out.empty()) return out;
  X509_NAME* subject = X509_get_subject_name(x);
  // The search starts after the index given, so -1 begins at the first entry and passing i back
  // finds the next; a negative result ends it. Several emailAddress entries are all collected.
  for (int i = X509_NAME_get_index_by_NID(subject, NID_pkcs9_emailAddress, -1); i >= 0;
       i = X509_NAME_get_index_by_NID(subject, NID_pkcs9_emailAddress, i)) {
    ASN1_STRING* s = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, i));
    out.emplace_back(reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)),
                     static_cast<size_t>(ASN1_STRING_length(s)));
  }
  ERR_clear_error();
  return out;
}

// The address a signature must be made for: the one in From, or in Sender when From names
// several mailboxes; "" when there is none.
std::string SenderAddress(const std::string& msg) {
  std::vector<mailimpl::Address> from = mailimpl::ParseAddressList(mailwire::HeaderValue(msg, "From"));
  if (from.size() > 1) from = mailimpl::ParseAddressList(mailwire::HeaderValue(msg, "Sender"));
  // Anything but exactly one mailbox gives "", and AddressFor then matches nothing, so the
  // signature cannot count as the sender's.
  return from.size() == 1 ? from[0].addr : std::string();
}

// The certificate's address that equals the sender's (case aside); "" when none does.
std::string AddressFor(const std::vector<std::string>& addresses, const std::string& sender) {
  // Without this test an empty address in a certificate would equal a missing sender.
  if (sender.empty()) return "";
  for (const std::string& a : addresses)
    if (EqualsNoCase(a, sender)) return a;
  return "";
}

// The signer as "Name <address>": the certificate's common name and its address that is the
// sender's. For a certificate issued to another address, its first address, and a note of
// what it is for.
std::string SignerText(X509* x, const std::string& sender) {
  CertificateInfo info;
  (void)InfoOf(x, info);
  const std::vector<std::string> addresses = CertificateAddresses(x);
  const std::string matched = AddressFor(addresses, sender);
  // With common name Ann, certificate address B and sender A, the result is "Ann <B> (the
  // certificate is for B, not for the sender A)"; when B is the sender it is just "Ann <B>".
  const std::string shown = !matched.empty() ? matched : addresses.empty() ? std::string() : addresses[0];
  std::string text = NameWithAddress(info.SubjectCommonName, shown);
  if (!matched.empty()) return text;
  std::string all;
  for (const std::string& a : addresses) all += (all.empty() ? "" : ", ") + a;
  text += text.empty() ? "(" : " (";
  text += all.empty() ? "the certificate names no mail address" : "the certificate is for " + all;
  text += sender.empty() ? "; the message names no single sender)" : ", not for the sender " + sender + ")";
  return text;
}

// Needs outer free of Content-* and MIME-Version fields, as SplitEntity leaves it, and an inner
// entity that brings its own content fields and empty line.
std::string Rewrap(const std::string& outer, const std::string& innerEntity) {
  return outer + "MIME-Version: 1.0\r\n" + innerEntity;
}

}  // namespace

// Makes a detached signature: the entity stays readable as the first part of a multipart/signed
// message. Out is written only on success.
bool SmimeSign(const std::string& message, const std::string& certPem, const std::string& keyPem,
               const std::vector<std::string>& chainPems, std::string& out, std::string& error) {
  std::string outer, entity;
  // The line ends are settled before the split because CMS_BINARY makes OpenSSL sign the bytes as
  // given; a later change of line ends would break the signature.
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
    // The entity is encrypted once with AES-256, and that content key is wrapped for each
    // certificate, so any one of the matching private keys opens it. Without CMS_STREAM the data
    // is consumed here, which is why the write below gets no data BIO.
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
  // Looked up even when only encrypting, because the signing certificate can stand in below for
  // the sender's own encryption certificate.
  bool haveSigner = FindSigningKey(signerAddress, signerCert, signerKey);
  if (sign) {
    if (!haveSigner) {
      error = "S/MIME: no certificate with a private key for signing as " + signerAddress +
              " is in the certificate stores.";
      return false;
    }
    std::string signedMsg;
    if (!SmimeSign(current, signerCert, signerKey, ChainCertificates(), signedMsg, error)) return false;
    // SmimeEncrypt now sees the multipart/signed field as part of the entity, so the whole signed
    // structure goes into the envelope.
    current = signedMsg;
  }
  if (encrypt) {
    std::vector<std::string> pems;
    std::string missing;
    // Goes through all recipients before failing, so one error names everyone without a
    // certificate; nothing is encrypted for only some of them.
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
    // The sender is added as a recipient so that the sender can open the stored copy. With neither
    // certificate found, the message is encrypted to the others alone.
    std::string own;
    if (FindEncryptionCertPem(signerAddress, own))
      pems.push_back(own);
    else if (haveSigner)
      pems.push_back(signerCert);
    std::string enc;
    if (!SmimeEncrypt(current, pems, enc, error)) return false;
    current = enc;
  }
  // Reached only when every requested step succeeded; a failure leaves out as the caller passed
  // it.
  out = current;
  return true;
}

// Returns the message with the layers it could open removed, or unchanged when there are none. A
// bad signature does not withhold the content; it only shows in the result.
std::string SmimeProcessIncoming(const std::string& message, SmimeReceiveResult& r) {
  r = SmimeReceiveResult{};
  std::string msg = message;
  // Kept across all passes: one failed signature in any layer makes the final flag 0.
  bool anyInvalid = false;
  // A signature counts for the message only when its certificate is issued to the sender.
  const std::string sender = SenderAddress(message);
  // A message signed and then encrypted takes two passes, and the third stops at the plain content
  // type. The bound keeps nested layers from going on without end; a fifth layer is returned still
  // wrapped.
  for (int depth = 0; depth < 4; ++depth) {
    std::string ct = mailwire::Lower(mailwire::HeaderValue(msg, "Content-Type"));
    // The second test keeps out multipart/signed messages of other kinds, such as PGP, and also
    // accepts the "x-pkcs7-signature" spelling.
    bool multipartSigned = ct.rfind("multipart/signed", 0) == 0 && ct.find("pkcs7-signature") != std::string::npos;
    bool pkcs7 = ct.rfind("application/pkcs7-mime", 0) == 0 || ct.rfind("application/x-pkcs7-mime", 0) == 0;
    if (!multipartSigned && !pkcs7) break;
    BioPtr bcont;  // the signed content of a multipart/signed message
    BIO* rawContent = nullptr;
    CmsPtr cms(SMIME_read_CMS(MemReader(msg).get(), &rawContent));
    // SMIME_read_CMS hands over a content BIO only for multipart/signed; the handle takes
    // ownership of it, and being null later means the content is inside the CMS structure.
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
      // The system's CAs and the certificate stores, kept between messages (mail_trust.h).
      ossl::X509StorePtr store = MailTrustStore();
      // The signed part of a multipart/signed message, read whole before it is checked.
      std::string content;
      bool detached = bcont != nullptr;
      // Read into memory because the bytes are needed twice: for the check and as the inner
      // message.
      if (detached) {
        char buf[16384];
        int n;
        while ((n = BIO_read(bcont.get(), buf, sizeof buf)) > 0) content.append(buf, static_cast<size_t>(n));
      }
      BioPtr data = detached ? MemReader(content) : nullptr;
      BioPtr o = MemWriter();
      // Checks both the signature over the content and the signer's chain against the store. For
      // embedded content, o receives the signed data.
      int ok = CMS_verify(cms.get(), nullptr, store.get(), data.get(), o.get(), CMS_BINARY);
      if (ok != 1) anyInvalid = true;
      // The list is ours to free but the certificates belong to cms, hence the view type. It comes
      // after CMS_verify, which ties the signers to their certificates.
      ossl::X509ViewListPtr signers(CMS_get0_signers(cms.get()));
      const int signerCount = signers ? sk_X509_num(signers.get()) : 0;
      // The signer named: the first whose certificate is the sender's, else the first.
      X509* named = signerCount > 0 ? sk_X509_value(signers.get(), 0) : nullptr;
      bool senders = false;
      for (int i = 0; i < signerCount && !senders; ++i) {
        X509* x = sk_X509_value(signers.get(), i);
        if (!AddressFor(CertificateAddresses(x), sender).empty()) {
          named = x;
          senders = true;
        }
      }
      // A signature that verifies but belongs to someone else, or has no signer at all, counts as
      // invalid too.
      if (!senders) anyInvalid = true;
      // The outermost signed layer that names a signer wins; inner layers do not overwrite it.
      if (named && r.SignerText.empty()) {
        r.SignerText = SignerText(named, sender);
        if (senders) r.SignerAddress = AddressFor(CertificateAddresses(named), sender);
      }
      std::string inner = detached ? content : MemText(o.get());
      if (!inner.empty()) {
        msg = Rewrap(outer, mailwire::ToCrlf(inner));
        next = true;
      }
    } else if (type == NID_pkcs7_enveloped) {
      r.EncryptedOnReceipt = 1;
      // Tries every stored key pair until one opens the envelope. An unreadable certificate or key
      // is passed over, and with none fitting, next stays false and the message stays wrapped.
      for (auto& [certPem, keyPem] : AllKeyPairs()) {
        X509Ptr cert = ReadCert(certPem);
        EvpPkeyPtr key = ReadKey(keyPem);
        BioPtr o = MemWriter();
        bool done = cert && key && CMS_decrypt(cms.get(), key.get(), cert.get(), nullptr, o.get(), CMS_BINARY) == 1;
        if (done) {
          r.DecryptedFlag = 1;
          // Describes the certificate whose key opened the envelope, not whoever made it.
          r.EncrypterText = Describe(cert.get());
          msg = Rewrap(outer, mailwire::ToCrlf(MemText(o.get())));
          next = true;
        }
        // A failed attempt leaves errors queued, which must not leak into the next attempt or a
        // later error text.
        ERR_clear_error();
        if (done) break;
      }
    }
    ERR_clear_error();
    // No progress was made, so another pass would meet the same layer again.
    if (!next) break;
  }
  // An unsigned message gives 0 as well, so this flag has to be read together with
  // SignedOnReceipt.
  r.SignaturesValidFlag = (r.SignedOnReceipt && !anyInvalid) ? 1 : 0;
  return msg;
}

}  // namespace vt
