// Test certificates made at test time with the openssl command: a CA and one mail
// certificate per person (CN, e-mail address, usages), each also as .pfx, .p7b and DER.
#pragma once
#include <string>

#include "tests/support/mail_servers.h"

namespace vt::test {

class TestCerts {
 public:
  // Makes the CA in folder (which must exist).
  explicit TestCerts(std::string folder) : dir_(std::move(folder)) {
    ok_ = RunShell("cd '" + dir_ +
                   "' && openssl req -x509 -newkey rsa:2048 -nodes -days 30 "
                   "-subj '/CN=Mail Test CA' -addext basicConstraints=critical,CA:TRUE "
                   "-addext keyUsage=critical,keyCertSign,cRLSign -keyout ca.key -out ca.pem") == 0;
  }
  bool ok() const { return ok_; }
  const std::string& dir() const { return dir_; }

  // name.pem, name.key, name.der, name.p7b, name.pfx (password "pfxpass") and
  // name-legacy.pfx (RC2/3DES, as older systems write them). keyUsage as openssl writes it.
  bool Make(const std::string& name, const std::string& email,
            const std::string& keyUsage = "digitalSignature,keyEncipherment") {
    Options o;
    o.keyUsage = keyUsage;
    return MakeWith(name, email, o);
  }

  struct Options {
    std::string keyUsage = "digitalSignature,keyEncipherment";
    std::string extendedKeyUsage = "emailProtection";
    int days = 30;               // -1: expired a day ago
    bool emailInSubject = true;  // false: the address only in the subjectAltName
    std::string subjectExtra;    // more subject fields, e.g. "/O=Org/C=US"
  };
  bool MakeWith(const std::string& name, const std::string& email, const Options& o) {
    std::string ext = "subjectAltName=email:" + email + "\\nkeyUsage=" + o.keyUsage +
                      "\\nextendedKeyUsage=" + o.extendedKeyUsage + "\\n";
    std::string subject = "/CN=" + name + " Example" + (o.emailInSubject ? "/emailAddress=" + email : "") +
                          o.subjectExtra;
    std::string cmd = "cd '" + dir_ + "' && printf '" + ext + "' > " + name + ".ext" +
                      " && openssl req -newkey rsa:2048 -nodes -subj '" + subject + "' -keyout " + name + ".key -out " +
                      name + ".csr" + " && openssl x509 -req -in " + name +
                      ".csr -CA ca.pem -CAkey ca.key -CAcreateserial -days " + std::to_string(o.days) + " -extfile " +
                      name + ".ext -out " + name + ".pem" + " && openssl x509 -in " + name + ".pem -outform DER -out " +
                      name + ".der" + " && openssl crl2pkcs7 -nocrl -certfile " + name + ".pem -out " + name + ".p7b" +
                      " && openssl pkcs12 -export -in " + name + ".pem -inkey " + name + ".key -certfile ca.pem " +
                      "-passout pass:pfxpass -out " + name + ".pfx" + " && openssl pkcs12 -export -legacy -in " + name +
                      ".pem -inkey " + name + ".key -passout pass:pfxpass -out " + name + "-legacy.pfx";
    return RunShell(cmd) == 0;
  }
  std::string Path(const std::string& file) const { return dir_ + "/" + file; }

 private:
  std::string dir_;
  bool ok_ = false;
};

}  // namespace vt::test
