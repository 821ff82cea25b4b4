// The certificate stores: imports of every file kind, where and how they are kept, the
// lookups by address and the details the windows show.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <ctime>

#include "platform/certs/cert_store.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_certs.h"

namespace vt::test {
namespace {

class CertStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_CONFIG_HOME", config_.path().c_str(), 1);
    setenv("VELTRANE_DATA", data_.path().c_str(), 1);
    ASSERT_TRUE(certs_.ok());
    ASSERT_TRUE(certs_.Make("alice", "alice@example.test"));
    ASSERT_TRUE(certs_.Make("bob", "bob@example.test"));
    ASSERT_TRUE(certs_.Make("signer", "signer@example.test", "digitalSignature"));
  }
  void TearDown() override {
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("VELTRANE_DATA");
  }
  static int Mode(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
  }

  TempDir config_, data_, work_;
  TestCerts certs_{work_.path()};
};

TEST_F(CertStoreTest, ImportsEveryFileKindAndKeepsKeysPrivateInTheConfigFolder) {
  CertStore user(CertStoreKind::CurrentUser);
  EXPECT_EQ(user.CertCount(), 0);
  EXPECT_EQ(user.ImportFile(certs_.Path("bob.der")), 1);
  EXPECT_EQ(user.ImportFile(certs_.Path("signer.p7b")), 1);
  EXPECT_EQ(user.ImportFile(certs_.Path("alice.pem")), 1);
  EXPECT_EQ(user.ImportFile(certs_.Path("alice.key")), 0) << "a key is no certificate";
  EXPECT_NE(user.ErrorLogText().find("no certificate"), std::string::npos);
  EXPECT_EQ(user.ImportPfx(certs_.Path("alice.pfx"), "wrong"), 0);
  EXPECT_NE(user.ErrorLogText().find("wrong password"), std::string::npos) << user.ErrorLogText();
  EXPECT_EQ(user.ImportPfx(certs_.Path("alice.pfx"), "pfxpass"), 1) << user.ErrorLogText();
  EXPECT_EQ(user.CertCount(), 3) << "the .pfx certificate was already there";

  CertStore reread(CertStoreKind::CurrentUser);
  ASSERT_EQ(reread.CertCount(), 3);
  EXPECT_EQ(reread.CertAt(0).SubjectEmailAddress, "bob@example.test");
  EXPECT_EQ(reread.CertAt(1).SubjectEmailAddress, "signer@example.test");
  CertificateInfo alice = reread.CertAt(2);
  EXPECT_EQ(alice.PrivateKeyFlag, 1);
  EXPECT_EQ(reread.CertAt(0).PrivateKeyFlag, 0);
  EXPECT_TRUE(reread.CertAt(3).Empty());

  std::string folder = CertStore::FolderPath();
  EXPECT_EQ(folder, config_.path() + "/Veltrane/certificates/");
  EXPECT_EQ(Mode(folder), 0700);
  EXPECT_EQ(Mode(folder + "keys"), 0700);
  EXPECT_EQ(Mode(folder + "keys/" + alice.Thumbprint + ".pem"), 0600);
  EXPECT_EQ(RunShell("grep -rl 'PRIVATE KEY' '" + data_.path() + "'"), 1) << "no key in the data folder";

  // Older .pfx files need the legacy algorithms.
  CertStore machine(CertStoreKind::LocalMachine);
  EXPECT_EQ(machine.ImportPfx(certs_.Path("bob-legacy.pfx"), "pfxpass"), 1) << machine.ErrorLogText();
  EXPECT_EQ(CertStore(CertStoreKind::LocalMachine).CertAt(0).PrivateKeyFlag, 1);

  // Removing the only holder of a key removes the key.
  EXPECT_EQ(reread.RemoveCert(2), 1);
  EXPECT_EQ(Mode(folder + "keys/" + alice.Thumbprint + ".pem"), -1);
  EXPECT_EQ(CertStore(CertStoreKind::CurrentUser).CertCount(), 2);
  EXPECT_EQ(reread.RemoveCert(7), 0);
}

TEST_F(CertStoreTest, LookupsByExactAddressUserStoreFirst) {
  CertStore machine(CertStoreKind::LocalMachine);
  ASSERT_EQ(machine.ImportFile(certs_.Path("alice.pem")), 1);
  ASSERT_EQ(machine.ImportFile(certs_.Path("signer.pem")), 1);
  CertificateInfo found;
  ASSERT_TRUE(FindEncryptionCertificate("alice@example.test", found));
  EXPECT_EQ(found.PrivateKeyFlag, 0);
  EXPECT_FALSE(FindEncryptionCertificate("Alice@example.test", found)) << "letter case counts";
  EXPECT_FALSE(FindEncryptionCertificate("", found));

  // Signing only: found for signing, never for encryption.
  EXPECT_TRUE(FindSigningCertificate("signer@example.test", found));
  EXPECT_EQ(found.EncryptionUsable, 0);
  EXPECT_FALSE(FindEncryptionCertificate("signer@example.test", found));

  // The current user's store wins.
  CertStore user(CertStoreKind::CurrentUser);
  ASSERT_EQ(user.ImportPfx(certs_.Path("alice.pfx"), "pfxpass"), 1);
  ASSERT_TRUE(FindEncryptionCertificate("alice@example.test", found));
  EXPECT_EQ(found.PrivateKeyFlag, 1);
  std::string certPem, keyPem;
  EXPECT_TRUE(FindSigningKey("ALICE@example.test", certPem, keyPem));
  EXPECT_NE(keyPem.find("PRIVATE KEY"), std::string::npos);
  EXPECT_FALSE(FindSigningKey("bob@example.test", certPem, keyPem));
}

TEST_F(CertStoreTest, DetailsForTheWindows) {
  CertificateInfo c;
  std::string error;
  ASSERT_TRUE(ReadCertificateFile(certs_.Path("alice.der"), c, error)) << error;
  EXPECT_EQ(c.SubjectCommonName, "alice Example");
  EXPECT_EQ(c.SubjectEmailAddress, "alice@example.test");
  EXPECT_EQ(c.IssuerCommonName, "Mail Test CA");
  EXPECT_EQ(c.ProblemFlag, 0);
  EXPECT_EQ(c.EncryptionUsable, 1);
  EXPECT_EQ(c.Thumbprint.size(), 40u);
  EXPECT_FALSE(c.SerialNumberText.empty());
  std::time_t now = std::time(nullptr);
  EXPECT_LE(c.ValidFromDate, now);
  EXPECT_GT(c.ValidToDate, now + 29 * 86400);
  EXPECT_LT(c.ValidToDate, now + 31 * 86400);
  EXPECT_NE(c.Pem.find(c.EncodedBase64.substr(0, 60)), std::string::npos);
  ASSERT_EQ(RunShell("openssl x509 -in '" + certs_.Path("alice.pem") + "' -noout -serial | grep -qi '" +
                     c.SerialNumberText + "'"),
            0);
  EXPECT_FALSE(ReadCertificateFile(certs_.Path("alice.key"), c, error));
  EXPECT_FALSE(ReadCertificateFile(certs_.Path("missing.cer"), c, error));
  EXPECT_NE(error.find("cannot be read"), std::string::npos);
}

}  // namespace
}  // namespace vt::test
