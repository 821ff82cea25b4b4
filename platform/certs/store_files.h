// Where the certificate stores keep their files, for the parts of this library that read
// them beside CertStore.
#pragma once
#include <string>
#include <unordered_set>

#include "platform/certs/cert_store.h"

namespace vt::certfiles {

// The PEM file of a store.
std::string StorePath(CertStoreKind kind);
// The file of the private key of the certificate with that thumbprint.
std::string KeyPath(const std::string& thumbprint);
// The folder of the private keys.
std::string KeysFolder();
// The thumbprints whose private key is kept (one file each in the keys folder).
std::unordered_set<std::string> KeyThumbprints();
// SHA-1 of bytes in upper-case hex (a certificate's thumbprint from its DER bytes).
std::string Sha1Hex(std::string_view bytes);

}  // namespace vt::certfiles
