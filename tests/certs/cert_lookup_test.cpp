// The lookups of a contact's certificate by address and the description text of a
// certificate, against certificates made by openssl: own CA, mail certificates with the
// address in the subject or only in the subjectAltName, an expired one, one for signing
// only and one without e-mail protection in its extended key usage.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>

#include "core/cert_lookup.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_certs.h"

namespace vt::test {
namespace {

// Checks what the address lookups and the description text give for certificates imported into
// throwaway stores. The fixture points the store folders at fresh temporary directories, and each
// test makes its certificates and imports them before it looks anything up. The lookups take only
// an address, so an import made through one store object has to reach them through the stored
// files. For the text test, one helper runs the openssl command and the other turns the dates it
// prints into the form the description uses.
std::string Output(const std::string& cmd) {
  std::string out;
  // Only standard output is collected. A command that cannot be started gives an empty string.
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// "Dec 14 17:46:56 2026 GMT" as the general date form in UTC: "12/14/26 05:46:56 PM".
std::string GeneralFromOpenSsl(const std::string& text) {
  std::tm tm{};
  // A space in the format matches any run of blanks, so a day padded as "Dec  4" parses too; the
  // trailing "GMT" is left unread. The "?" for unreadable text makes the later comparison fail
  // visibly.
  if (!strptime(text.c_str(), "%b %d %H:%M:%S %Y", &tm)) return "?";
  char buf[64];
  // A time of exactly midnight is left out, giving just "12/14/26".
  if (tm.tm_hour == 0 && tm.tm_min == 0 && tm.tm_sec == 0) {
    std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", tm.tm_mon + 1, tm.tm_mday, tm.tm_year % 100);
  } else {
    // Hours 0 and 12 both show as 12, told apart by AM and PM: 00:30:00 is 12:30:00 AM, and hour
    // 17 is 05 PM.
    int h12 = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
    std::snprintf(buf, sizeof buf, "%02d/%02d/%02d %02d:%02d:%02d %s", tm.tm_mon + 1, tm.tm_mday, tm.tm_year % 100, h12,
                  tm.tm_min, tm.tm_sec, tm.tm_hour < 12 ? "AM" : "PM");
  }
  return buf;
}

class CertLookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_CONFIG_HOME", config_.path().c_str(), 1);
    setenv("VELTRANE_DATA", data_.path().c_str(), 1);
    // openssl prints GMT, so local time has to be UTC for the expected dates to agree; tzset makes
    // the C library take up the change.
    setenv("TZ", "UTC", 1);
    tzset();
    ASSERT_TRUE(certs_.ok());
  }
  // The environment belongs to the whole process, so later tests would otherwise see these folders
  // and this time zone.
  void TearDown() override {
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("VELTRANE_DATA");
    unsetenv("TZ");
    tzset();
  }
  // Order matters: members are built as declared, and certs_ needs the path of work_ in its
  // initializer.
  TempDir config_, data_, work_;
  TestCerts certs_{work_.path()};
};

TEST_F(CertLookupTest, EncryptionSigningAndInfoByExactAddressUserStoreFirst) {
  TestCerts::Options sanOnly;
  sanOnly.emailInSubject = false;
  TestCerts::Options expired;
  // A negative lifetime puts the end of validity before now.
  expired.days = -1;
  TestCerts::Options noMailUsage;
  noMailUsage.extendedKeyUsage = "serverAuth";
  ASSERT_TRUE(certs_.MakeWith("alice", "alice@example.test", sanOnly));
  ASSERT_TRUE(certs_.MakeWith("old", "old@example.test", expired));
  ASSERT_TRUE(certs_.MakeWith("tls", "tls@example.test", noMailUsage));
  ASSERT_TRUE(certs_.Make("signer", "signer@example.test", "digitalSignature"));
  ASSERT_TRUE(certs_.Make("both-user", "both@example.test"));
  ASSERT_TRUE(certs_.Make("both-machine", "both@example.test"));
  ASSERT_TRUE(certs_.Make("mach", "mach@example.test"));

  CertStore user(CertStoreKind::CurrentUser), machine(CertStoreKind::LocalMachine);
  for (const char* f : {"alice.der", "old.pem", "tls.pem", "signer.p7b", "both-user.pem"})
    ASSERT_EQ(user.ImportFile(certs_.Path(f)), 1) << f << user.ErrorLogText();
  for (const char* f : {"both-machine.pem", "mach.pem"})
    ASSERT_EQ(machine.ImportFile(certs_.Path(f)), 1) << f << machine.ErrorLogText();
  // Index 1 is old.pem, the second import above. This shows it was stored and is expired, so its
  // empty lookups below are not due to a missing certificate.
  EXPECT_EQ(CertStore(CertStoreKind::CurrentUser).CertAt(1).ProblemFlag, 1) << "the expired one has a problem";

  struct Case {
    const char* address;
    int encryption, signing;
    const char* infoName;  // "" for no certificate
  };
  // Info is expected exactly where encryption is 1: the signing-only rows have a certificate but
  // give no text.
  const Case cases[] = {
      {"alice@example.test", 1, 1, "alice Example"},     // address only in the subjectAltName
      {"Alice@example.test", 0, 0, ""},                  // letter case counts
      {" alice@example.test", 0, 0, ""},                 // no trimming
      {"old@example.test", 0, 0, ""},                    // expired: never chosen
      {"tls@example.test", 0, 1, ""},                    // no e-mail protection: signing only
      {"signer@example.test", 0, 1, ""},                 // no key encipherment: signing only
      {"both@example.test", 1, 1, "both-user Example"},  // the current user's store wins
      {"mach@example.test", 1, 1, "mach Example"},       // found in the machine-wide store
      {"", 0, 0, ""},
      {"nobody@example.test", 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(CertEncryption(c.address), c.encryption);
    EXPECT_EQ(CertSigning(c.address), c.signing);
    std::string info = CertGetInfo(c.address);
    if (*c.infoName) {
      // Matching from the indent to the line end compares the whole name, which tells both-user
      // from both-machine at the same address.
      EXPECT_NE(info.find(std::string("    Name: ") + c.infoName + "\r\n"), std::string::npos) << info;
    } else {
      EXPECT_EQ(info, "");
    }
  }
}

TEST_F(CertLookupTest, DescriptionTextByteForByte) {
  TestCerts::Options full;
  // These fill every contact field, while the issuer has only a name, so the text is checked with
  // filled and with empty values.
  full.subjectExtra = "/OU=Mail Room/O=Example Org/L=Springfield/ST=Oregon/C=US";
  ASSERT_TRUE(certs_.MakeWith("full", "full@example.test", full));
  CertStore user(CertStoreKind::CurrentUser);
  ASSERT_EQ(user.ImportFile(certs_.Path("full.pem")), 1);

  const std::string pem = "'" + certs_.Path("full.pem") + "'";
  std::string serial = Output("openssl x509 -in " + pem + " -noout -serial");
  ASSERT_EQ(serial.rfind("serial=", 0), 0u);
  serial = serial.substr(7);
  // Skips "notBefore=" (10 characters) and, below, "notAfter=" (9).
  std::string from = GeneralFromOpenSsl(Output("openssl x509 -in " + pem + " -noout -startdate").substr(10));
  std::string to = GeneralFromOpenSsl(Output("openssl x509 -in " + pem + " -noout -enddate").substr(9));

  // Lines end in CRLF, and a label without a value keeps its trailing space.
  const std::string expected = "Serial Number:" + serial +
                               "\r\n"
                               "\r\n"
                               "Valid From: " +
                               from + " to " + to +
                               "\r\n"
                               "\r\n"
                               "Contact:\r\n"
                               "    Name: full Example\r\n"
                               "    Email: full@example.test\r\n"
                               "    Organizational Unit: Mail Room\r\n"
                               "    Organization: Example Org\r\n"
                               "    Locality: Springfield\r\n"
                               "    State: Oregon\r\n"
                               "    Country: US\r\n"
                               "\r\n"
                               "Issuer:\r\n"
                               "    Name: Mail Test CA\r\n"
                               "    Email: \r\n"
                               "    Organizational Unit: \r\n"
                               "    Organization: \r\n"
                               "    Locality: \r\n"
                               "    State: \r\n"
                               "    Country: \r\n";
  EXPECT_EQ(CertGetText(CertStore(CertStoreKind::CurrentUser).CertAt(0)), expected);
  EXPECT_EQ(CertGetInfo("full@example.test"), expected);
  // A record with no certificate gives no text at all, not a list of empty labels.
  EXPECT_EQ(CertGetText(CertificateInfo{}), "");
}

}  // namespace
}  // namespace vt::test
