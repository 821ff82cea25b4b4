// The fields of a certificate found in its DER bytes by walking their frame, without
// decoding the public key. OpenSSL 3.0 decodes the key of every certificate it reads whole,
// at a cost of a few hundred microseconds each, which a store of thousands of certificates
// cannot afford at every read; what the lists and the lookups by name need lies in the
// other fields. A certificate of which something is used in earnest (a signature checked,
// a letter encrypted) is read whole by OpenSSL then.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vt::certder {

// Each view is one whole element (tag, length and content) inside the certificate's bytes.
struct Fields {
  std::string_view whole;         // the certificate itself
  std::string_view serial;        // INTEGER
  std::string_view issuer;        // Name
  std::string_view notBefore;     // Time
  std::string_view notAfter;      // Time
  std::string_view subject;       // Name
  std::string_view signature;     // the AlgorithmIdentifier of the issuer's signature (in the signed part)
  std::string_view keyAlgorithm;  // the public key's AlgorithmIdentifier
  std::string_view publicKey;     // the subjectPublicKey's bits (without the unused-bits count); "" when malformed
  std::string_view extensions;    // the Extensions SEQUENCE; empty when the certificate has none
};

// False when the bytes do not begin with a certificate of that frame (definite lengths,
// as DER has them).
bool Split(std::string_view der, Fields& out);

// The text attributes of a Name that the certificate details show: the first value of each
// as UTF-8, converted as OpenSSL converts it ("" when absent, or when its value is no text
// or not valid in its kind).
struct NameTexts {
  std::string commonName, emailAddress, orgUnit, orgName, locality, state, country;
};
// False when the bytes are not a Name.
bool ReadName(std::string_view name, NameTexts& out);

// An extension of an Extensions SEQUENCE by the content bytes of its identifier: how often it
// is there, and the content of its value (the last one's). False when the list is malformed.
struct ExtensionFound {
  int count = 0;
  std::string_view value;
};
bool FindExtension(std::string_view extensions, std::string_view oid, ExtensionFound& out);

// The content bytes of the identifier of an AlgorithmIdentifier; "" when it has none.
std::string_view AlgorithmOid(std::string_view algorithm);

// Identifiers by their content bytes.
namespace oid {
inline constexpr std::string_view kCommonName{"\x55\x04\x03", 3}, kOrgUnit{"\x55\x04\x0b", 3},
    kOrgName{"\x55\x04\x0a", 3}, kLocality{"\x55\x04\x07", 3}, kState{"\x55\x04\x08", 3}, kCountry{"\x55\x04\x06", 3},
    kEmailAddress{"\x2a\x86\x48\x86\xf7\x0d\x01\x09\x01", 9}, kSubjectAltName{"\x55\x1d\x11", 3},
    kKeyUsage{"\x55\x1d\x0f", 3}, kExtendedKeyUsage{"\x55\x1d\x25", 3},
    kRsaEncryption{"\x2a\x86\x48\x86\xf7\x0d\x01\x01\x01", 9}, kEcPublicKey{"\x2a\x86\x48\xce\x3d\x02\x01", 7};
}  // namespace oid

// The DER bytes of every certificate of PEM text ("CERTIFICATE" blocks, and the older
// "X509 CERTIFICATE"), in order; other blocks and the text around them are passed over, and
// reading ends at a block whose Base64 is broken.
std::vector<std::string> PemCertificates(std::string_view text);

}  // namespace vt::certder
