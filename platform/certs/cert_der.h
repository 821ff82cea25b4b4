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
  std::string_view keyAlgorithm;  // the public key's AlgorithmIdentifier
  std::string_view extensions;    // the Extensions SEQUENCE; empty when the certificate has none
};

// False when the bytes do not begin with a certificate of that frame (definite lengths,
// as DER has them).
bool Split(std::string_view der, Fields& out);

// The DER bytes of every certificate of PEM text ("CERTIFICATE" blocks, and the older
// "X509 CERTIFICATE"), in order; other blocks and the text around them are passed over, and
// reading ends at a block whose Base64 is broken.
std::vector<std::string> PemCertificates(std::string_view text);

}  // namespace vt::certder
