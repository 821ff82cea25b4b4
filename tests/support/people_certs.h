// Alice's and Bob's mail certificates for the loopback servers' domain, made by TestCerts
// and imported with their keys into the user's certificate store: letters between the two
// mailboxes can then be signed by the one and decrypted by the other.
#pragma once
#include <string>

#include "platform/certs/cert_store.h"
#include "tests/support/test_certs.h"

namespace vt::test {

// False when a certificate could not be made or imported.
inline bool ImportPeopleCertificates(TestCerts& certs, const std::string& domain) {
  if (!certs.ok()) return false;
  CertStore user(CertStoreKind::CurrentUser);
  for (const char* name : {"alice", "bob"}) {
    if (!certs.Make(name, std::string(name) + "@" + domain)) return false;
    if (user.ImportPfx(certs.Path(std::string(name) + ".pfx"), "pfxpass") != 1) return false;
  }
  return true;
}

}  // namespace vt::test
