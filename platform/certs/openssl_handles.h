// Owning holders for OpenSSL objects: each frees its object with OpenSSL's own function
// when it goes out of scope, on every way out of a function. Only the layers that link
// OpenSSL include this header (certificates, S/MIME, stored-password protection and the
// TLS trust of the transports).
#pragma once
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/cms.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <memory>
#include <string>
#include <string_view>

namespace vt::ossl {

// Frees with the library function Free (one of OpenSSL's TYPE_free functions).
template <auto Free>
struct FreeWith {
  template <class T>
  void operator()(T* p) const {
    if (p) Free(p);
  }
};

template <class T, auto Free>
using Owned = std::unique_ptr<T, FreeWith<Free>>;

using BioPtr = Owned<BIO, BIO_free>;
using X509Ptr = Owned<X509, X509_free>;
using EvpPkeyPtr = Owned<EVP_PKEY, EVP_PKEY_free>;
using CmsPtr = Owned<CMS_ContentInfo, CMS_ContentInfo_free>;
using X509StorePtr = Owned<X509_STORE, X509_STORE_free>;
using Pkcs7Ptr = Owned<PKCS7, PKCS7_free>;
using Pkcs12Ptr = Owned<PKCS12, PKCS12_free>;
using GeneralNamesPtr = Owned<GENERAL_NAMES, GENERAL_NAMES_free>;
using BignumPtr = Owned<BIGNUM, BN_free>;
using CipherCtxPtr = Owned<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>;

// A list of certificates that owns them (sk_X509_pop_free).
struct X509ListFree {
  void operator()(STACK_OF(X509) * s) const { sk_X509_pop_free(s, X509_free); }
};
using X509ListPtr = std::unique_ptr<STACK_OF(X509), X509ListFree>;

// A list whose certificates belong to someone else (CMS_get0_signers): only the list is freed.
struct X509ViewListFree {
  void operator()(STACK_OF(X509) * s) const { sk_X509_free(s); }
};
using X509ViewListPtr = std::unique_ptr<STACK_OF(X509), X509ViewListFree>;

// Memory OpenSSL allocated for the caller (BN_bn2hex, i2d_X509, ASN1_STRING_to_UTF8 ...).
struct OpenSslFree {
  void operator()(void* p) const { OPENSSL_free(p); }
};
template <class T>
using Buffer = std::unique_ptr<T, OpenSslFree>;

// A read-only memory BIO over bytes that must outlive it.
inline BioPtr MemReader(std::string_view bytes) {
  return BioPtr(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
}

// An empty memory BIO to write into.
inline BioPtr MemWriter() { return BioPtr(BIO_new(BIO_s_mem())); }

// What a memory BIO holds.
inline std::string MemText(BIO* b) {
  char* data = nullptr;
  long n = b ? BIO_get_mem_data(b, &data) : 0;
  return n > 0 ? std::string(data, static_cast<std::size_t>(n)) : std::string();
}

}  // namespace vt::ossl
