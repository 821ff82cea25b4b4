// What the checks of received mail take from the certificate stores: the store signatures
// are checked against. It comes from one reading of the stores, kept for as long as both
// store files, the keys folder and the system's CA file are unchanged as
// certfiles::ReadUnlessKept tells (their stamps, and their content where a stamp taken at the
// read could hide a change), and made in time linear in their size: each certificate is
// indexed by its subject name with its key identifier and with the identifier its own key
// gives, and by its thumbprint, from its DER fields (cert_der.h), and a check reads whole only
// the few it can use (the very certificate it checks, the issuers that may have signed it: a
// bounded number however many share a name, each key tried once). So checking a signature
// costs about the same with a handful of certificates as with tens of thousands, also when
// thousands of them share one name; and look-alikes of an issuer under another key never
// hide it.
#pragma once
#include "platform/certs/openssl_handles.h"

namespace vt {

// The store signatures are checked against: the system's CAs and every certificate of the
// two stores; a certificate of the stores is trusted itself (partial chains count). Shared
// by every check and thread; the caller holds its own reference. Null only when OpenSSL
// cannot make one.
ossl::X509StorePtr MailTrustStore();

}  // namespace vt
