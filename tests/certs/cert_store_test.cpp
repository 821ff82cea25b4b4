// The certificate stores: imports of every file kind, where and how they are kept, the
// lookups by address and the details the windows show.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>

#include "base/atomic_write.h"
#include "base/file_system.h"
#include "platform/certs/cert_store.h"
#include "platform/certs/mail_trust.h"
#include "platform/certs/openssl_handles.h"
#include "platform/certs/store_files.h"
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

// A store file over the stores' bound (sparse: 2 GB of nothing) is refused unread, the
// store says why, and nothing is added to it: writing the one new certificate would lose
// whatever the file holds. The program's end ends a store's read between its pieces.
TEST_F(CertStoreTest, AStoreOverItsBoundIsNeitherReadNorWrittenOver) {
  CertStore before(CertStoreKind::CurrentUser);
  ASSERT_EQ(before.ImportFile(certs_.Path("alice.pem")), 1);
  const std::string path = certfiles::StorePath(CertStoreKind::CurrentUser);
  ASSERT_EQ(::truncate(path.c_str(), off_t{2} << 30), 0);
  CertStore store(CertStoreKind::CurrentUser);
  EXPECT_EQ(store.CertCount(), 0);
  EXPECT_NE(store.ErrorLogText().find("The certificate store " + path + " cannot be read: it is larger than 256 MB."),
            std::string::npos)
      << store.ErrorLogText();
  EXPECT_EQ(store.ImportFile(certs_.Path("bob.pem")), 0);
  EXPECT_EQ(std::filesystem::file_size(path), std::uintmax_t{2} << 30);

  std::string bytes;
  std::atomic<bool> ending{true};
  ASSERT_EQ(::truncate(path.c_str(), off_t{8} << 20), 0);
  EXPECT_FALSE(modTools::ReadOwnFile(path, bytes, kMaxCertificateStoreBytes, &ending));
  EXPECT_EQ(errno, ECANCELED);
  ending = false;
  EXPECT_TRUE(modTools::ReadOwnFile(path, bytes, kMaxCertificateStoreBytes, &ending));
  EXPECT_EQ(bytes.size(), std::size_t{8} << 20);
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

// What OpenSSL itself reads of a certificate it parsed whole, field by field.
CertificateInfo AsOpenSslReadsIt(X509* x) {
  auto text = [](X509_NAME* name, int nid) -> std::string {
    const int i = X509_NAME_get_index_by_NID(name, nid, -1);
    if (i < 0) return "";
    unsigned char* utf8 = nullptr;
    const int n = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, i)));
    ossl::Buffer<unsigned char> owned(utf8);
    return n < 0 ? "" : std::string(reinterpret_cast<char*>(utf8), static_cast<std::size_t>(n));
  };
  auto when = [](const ASN1_TIME* t) -> std::time_t {
    struct tm tmv = {};
    return ASN1_TIME_to_tm(t, &tmv) == 1 ? timegm(&tmv) : 0;
  };
  CertificateInfo c;
  X509_NAME* s = X509_get_subject_name(x);
  X509_NAME* i = X509_get_issuer_name(x);
  c.SubjectCommonName = text(s, NID_commonName);
  c.SubjectEmailAddress = text(s, NID_pkcs9_emailAddress);
  if (c.SubjectEmailAddress.empty()) {
    ossl::GeneralNamesPtr names(
        static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(x, NID_subject_alt_name, nullptr, nullptr)));
    for (int k = 0; names && k < sk_GENERAL_NAME_num(names.get()) && c.SubjectEmailAddress.empty(); ++k) {
      GENERAL_NAME* g = sk_GENERAL_NAME_value(names.get(), k);
      if (g->type == GEN_EMAIL)
        c.SubjectEmailAddress.assign(reinterpret_cast<const char*>(ASN1_STRING_get0_data(g->d.rfc822Name)),
                                     static_cast<std::size_t>(ASN1_STRING_length(g->d.rfc822Name)));
    }
  }
  c.SubjectOrgUnit = text(s, NID_organizationalUnitName);
  c.SubjectOrgName = text(s, NID_organizationName);
  c.SubjectLocality = text(s, NID_localityName);
  c.SubjectState = text(s, NID_stateOrProvinceName);
  c.SubjectCountry = text(s, NID_countryName);
  c.IssuerCommonName = text(i, NID_commonName);
  c.IssuerEmailAddress = text(i, NID_pkcs9_emailAddress);
  c.IssuerOrgUnit = text(i, NID_organizationalUnitName);
  c.IssuerOrgName = text(i, NID_organizationName);
  c.IssuerLocality = text(i, NID_localityName);
  c.IssuerState = text(i, NID_stateOrProvinceName);
  c.IssuerCountry = text(i, NID_countryName);
  ossl::BignumPtr bn(ASN1_INTEGER_to_BN(X509_get0_serialNumber(x), nullptr));
  ossl::Buffer<char> hex(BN_bn2hex(bn.get()));
  c.SerialNumberText = hex.get();
  c.ValidFromDate = when(X509_get0_notBefore(x));
  c.ValidToDate = when(X509_get0_notAfter(x));
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  X509_digest(x, EVP_sha1(), md, &n);
  for (unsigned int k = 0; k < n; ++k) {
    static const char* digits = "0123456789ABCDEF";
    c.Thumbprint += digits[md[k] >> 4];
    c.Thumbprint += digits[md[k] & 15];
  }
  ossl::BioPtr pem = ossl::MemWriter();
  PEM_write_bio_X509(pem.get(), x);
  c.Pem = ossl::MemText(pem.get());
  std::time_t now = std::time(nullptr);
  c.ProblemFlag = X509_cmp_time(X509_get0_notBefore(x), &now) > 0 || X509_cmp_time(X509_get0_notAfter(x), &now) < 0 ? 1
                                                                                                                    : 0;
  const int key = EVP_PKEY_get_base_id(X509_get0_pubkey(x));
  bool usable = key == EVP_PKEY_RSA || key == EVP_PKEY_EC;
  const uint32_t ku = X509_get_key_usage(x);
  if (ku != UINT32_MAX && !(ku & (KU_KEY_ENCIPHERMENT | KU_KEY_AGREEMENT))) usable = false;
  if ((X509_get_extension_flags(x) & EXFLAG_XKUSAGE) && !(X509_get_extended_key_usage(x) & (XKU_SMIME | XKU_ANYEKU)))
    usable = false;
  c.EncryptionUsable = usable ? 1 : 0;
  return c;
}

// The store reads each certificate from its DER fields without OpenSSL parsing it whole (so
// that thousands are listed in moments): what it finds is what OpenSSL reads of the same
// certificate, for names in every text kind OpenSSL converts (UTF-8, Latin-1, BMP, several
// values in one RDN), mail addresses in the subject or only the subjectAltName, serial numbers
// of every sign and length, both kinds of time, expired and future certificates, and the key
// kinds and usages that allow encryption or not.
TEST_F(CertStoreTest, EachCertificateReadsAsOpenSslReadsIt) {
  ossl::EvpPkeyPtr ec(EVP_EC_gen("P-256")), rsa(EVP_RSA_gen(2048)), ed(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
  ASSERT_TRUE(ec && rsa && ed);
  using Edit = std::function<void(X509*, X509V3_CTX*)>;
  auto extension = [](X509* x, X509V3_CTX* ctx, int nid, const char* value) {
    ossl::Owned<X509_EXTENSION, X509_EXTENSION_free> e(X509V3_EXT_conf_nid(nullptr, ctx, nid, value));
    ASSERT_TRUE(e);
    X509_add_ext(x, e.get(), -1);
  };
  auto entry = [](X509_NAME* name, int nid, int type, const std::string& bytes, int set = 0) {
    X509_NAME_add_entry_by_NID(name, nid, type, reinterpret_cast<const unsigned char*>(bytes.data()),
                               static_cast<int>(bytes.size()), -1, set);
  };
  auto make = [&](EVP_PKEY* key, long serial, long from, long to, const Edit& edit) {
    ossl::X509Ptr x(X509_new());
    X509_set_version(x.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x.get()), serial);
    X509_gmtime_adj(X509_getm_notBefore(x.get()), from);
    X509_gmtime_adj(X509_getm_notAfter(x.get()), to);
    X509_set_pubkey(x.get(), key);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, x.get(), x.get(), nullptr, nullptr, 0);
    edit(x.get(), &ctx);
    X509_sign(x.get(), key, EVP_PKEY_get_base_id(key) == EVP_PKEY_ED25519 ? nullptr : EVP_sha256());
    return x;
  };
  const long day = 86400;
  std::vector<ossl::X509Ptr> certs;
  // Latin-1, UTF-8 and BMP names, a multi-valued RDN, every field of the details.
  certs.push_back(make(rsa.get(), 7, -day, 30 * day, [&](X509* x, X509V3_CTX*) {
    X509_NAME* s = X509_get_subject_name(x);
    entry(s, NID_countryName, V_ASN1_PRINTABLESTRING, "DE");
    entry(s, NID_stateOrProvinceName, V_ASN1_UTF8STRING, "Baden-W\xc3\xbcrttemberg");
    entry(s, NID_localityName, V_ASN1_T61STRING, "K\xf6ln");
    entry(s, NID_organizationName, V_ASN1_BMPSTRING, std::string("\x00\x4a\x00\xf6\x04\x11", 6));
    entry(s, NID_organizationalUnitName, V_ASN1_UTF8STRING, "Post");
    entry(s, NID_commonName, V_ASN1_UTF8STRING,
          "J\xc3\xb6rg \xc3\x87"
          "elik");
    entry(s, NID_pkcs9_emailAddress, V_ASN1_IA5STRING, "jorg@example.test", -1);  // in the name's RDN
    X509_NAME* i = X509_get_issuer_name(x);
    entry(i, NID_commonName, V_ASN1_UTF8STRING, "Issuing CA");
    entry(i, NID_organizationName, V_ASN1_PRINTABLESTRING, "CA Org");
    entry(i, NID_pkcs9_emailAddress, V_ASN1_IA5STRING, "ca@example.test");
  }));
  // An address only in the subjectAltName; an encryption certificate by its usages.
  certs.push_back(make(ec.get(), 0x80, -day, 3650L * day, [&](X509* x, X509V3_CTX* ctx) {
    entry(X509_get_subject_name(x), NID_commonName, V_ASN1_UTF8STRING, "Alt Only");
    X509_set_issuer_name(x, X509_get_subject_name(x));
    extension(x, ctx, NID_subject_alt_name, "DNS:host.example.test,email:alt@example.test");
    extension(x, ctx, NID_key_usage, "digitalSignature,keyAgreement");
    extension(x, ctx, NID_ext_key_usage, "emailProtection");
  }));
  // Signing only; a time past 2049 (GeneralizedTime); a serial of many bytes.
  certs.push_back(make(ec.get(), LONG_MAX, -day, 40L * 365 * day, [&](X509* x, X509V3_CTX* ctx) {
    entry(X509_get_subject_name(x), NID_commonName, V_ASN1_UTF8STRING, "Signer");
    X509_set_issuer_name(x, X509_get_subject_name(x));
    extension(x, ctx, NID_key_usage, "digitalSignature");
  }));
  // Another purpose than mail; any purpose; a negative serial; expired; not yet valid.
  certs.push_back(make(rsa.get(), -5, -30 * day, -day, [&](X509* x, X509V3_CTX* ctx) {
    entry(X509_get_subject_name(x), NID_commonName, V_ASN1_PRINTABLESTRING, "Expired Server");
    X509_set_issuer_name(x, X509_get_subject_name(x));
    extension(x, ctx, NID_ext_key_usage, "serverAuth");
  }));
  certs.push_back(make(rsa.get(), 0, day, 30 * day, [&](X509* x, X509V3_CTX* ctx) {
    entry(X509_get_subject_name(x), NID_commonName, V_ASN1_UTF8STRING, "Future");
    X509_set_issuer_name(x, X509_get_subject_name(x));
    extension(x, ctx, NID_ext_key_usage, "anyExtendedKeyUsage");
  }));
  // The key usage given twice, which OpenSSL reads as allowing nothing; a key of a kind
  // mail is not encrypted to; a value of a text kind OpenSSL does not convert.
  certs.push_back(make(rsa.get(), 9, -day, day, [&](X509* x, X509V3_CTX* ctx) {
    entry(X509_get_subject_name(x), NID_commonName, V_ASN1_UTF8STRING, "Twice");
    X509_set_issuer_name(x, X509_get_subject_name(x));
    extension(x, ctx, NID_key_usage, "keyEncipherment");
    extension(x, ctx, NID_key_usage, "keyEncipherment");
  }));
  certs.push_back(make(ed.get(), 10, -day, day, [&](X509* x, X509V3_CTX*) {
    entry(X509_get_subject_name(x), NID_commonName, V_ASN1_UTF8STRING, "Edwards");
    entry(X509_get_subject_name(x), NID_organizationName, V_ASN1_OCTET_STRING, "octets");
    X509_set_issuer_name(x, X509_get_subject_name(x));
  }));
  std::string pem;
  for (const ossl::X509Ptr& x : certs) {
    ASSERT_TRUE(x);
    pem += AsOpenSslReadsIt(x.get()).Pem;
  }
  const std::string file = work_.path() + "/diverse.pem";
  ASSERT_TRUE(modTools::AtomicWriteFile(file, pem));
  CertStore user(CertStoreKind::CurrentUser);
  ASSERT_EQ(user.ImportFile(file), static_cast<int>(certs.size())) << user.ErrorLogText();
  for (const CertStore& store : {user, CertStore(CertStoreKind::CurrentUser)}) {  // as imported; as read again
    ASSERT_EQ(store.CertCount(), static_cast<int>(certs.size()));
    for (std::size_t k = 0; k < certs.size(); ++k) {
      const CertificateInfo want = AsOpenSslReadsIt(certs[k].get());
      const CertificateInfo got = store.CertAt(static_cast<int>(k));
      SCOPED_TRACE(want.SubjectCommonName);
      const std::pair<const std::string&, const std::string&> texts[] = {
          {got.SubjectCommonName, want.SubjectCommonName},
          {got.SubjectEmailAddress, want.SubjectEmailAddress},
          {got.SubjectOrgUnit, want.SubjectOrgUnit},
          {got.SubjectOrgName, want.SubjectOrgName},
          {got.SubjectLocality, want.SubjectLocality},
          {got.SubjectState, want.SubjectState},
          {got.SubjectCountry, want.SubjectCountry},
          {got.IssuerCommonName, want.IssuerCommonName},
          {got.IssuerEmailAddress, want.IssuerEmailAddress},
          {got.IssuerOrgUnit, want.IssuerOrgUnit},
          {got.IssuerOrgName, want.IssuerOrgName},
          {got.IssuerLocality, want.IssuerLocality},
          {got.IssuerState, want.IssuerState},
          {got.IssuerCountry, want.IssuerCountry},
          {got.SerialNumberText, want.SerialNumberText},
          {got.Thumbprint, want.Thumbprint},
          {got.Pem, want.Pem}};
      for (const auto& [g, w] : texts) EXPECT_EQ(g, w);
      EXPECT_EQ(got.ValidFromDate, want.ValidFromDate);
      EXPECT_EQ(got.ValidToDate, want.ValidToDate);
      EXPECT_EQ(got.ProblemFlag, want.ProblemFlag);
      EXPECT_EQ(got.EncryptionUsable, want.EncryptionUsable);
    }
  }
}

// A link at the name of the certificate folder's lock file, dangling or to a file of the
// user: an import used to create (or open) the file the link leads to. The link goes and
// the lock is a file of its own; what the link led to is not made or touched.
TEST_F(CertStoreTest, ALinkAtTheLockNameIsNeverFollowed) {
  namespace fs = std::filesystem;
  const std::string lock = CertStore::FolderPath() + ".lock";
  fs::create_directories(CertStore::FolderPath());
  const std::string kept = work_.path() + "/notes.txt";
  ASSERT_TRUE(modTools::AtomicWriteFile(kept, "The user's own notes.\n"));
  const std::string nowhere = work_.path() + "/made-through-the-link";
  for (const std::string& target : {nowhere, kept}) {
    SCOPED_TRACE(target);
    fs::remove(lock);
    fs::create_symlink(target, lock);
    CertStore user(CertStoreKind::CurrentUser);
    EXPECT_EQ(user.ImportFile(certs_.Path("alice.pem")), 1) << user.ErrorLogText();
    EXPECT_EQ(fs::symlink_status(lock).type(), fs::file_type::regular);
    EXPECT_FALSE(fs::exists(nowhere));
    std::string bytes;
    EXPECT_TRUE(modTools::ReadAllBytes(kept, bytes));
    EXPECT_EQ(bytes, "The user's own notes.\n");
  }
}

// A store file rewritten in place at the same size, its modification time put back, as a
// tool may leave it: the kept trust store of the receive check used to go by the file's
// device, inode, size and modification time, and trusted the removed certificate until the
// next change. The very next check reads the file again.
TEST_F(CertStoreTest, AStoreRewrittenInPlaceIsReadAgainByTheVeryNextCheck) {
  CertStore user(CertStoreKind::CurrentUser);
  ASSERT_EQ(user.ImportFile(certs_.Path("alice.pem")), 1);
  ASSERT_EQ(user.ImportFile(certs_.Path("bob.pem")), 1);
  auto trusted = [&](const std::string& name) {
    std::string pem;
    EXPECT_TRUE(modTools::ReadAllBytes(certs_.Path(name + ".pem"), pem));
    ossl::X509Ptr cert(PEM_read_bio_X509(ossl::MemReader(pem).get(), nullptr, nullptr, nullptr));
    ossl::X509StorePtr store = MailTrustStore();
    ossl::Owned<X509_STORE_CTX, X509_STORE_CTX_free> ctx(X509_STORE_CTX_new());
    if (!cert || !store || !ctx || X509_STORE_CTX_init(ctx.get(), store.get(), cert.get(), nullptr) != 1) return false;
    return X509_verify_cert(ctx.get()) == 1;
  };
  EXPECT_TRUE(trusted("alice"));
  EXPECT_TRUE(trusted("bob"));

  // Alice's certificate made no certificate (its text all "A"), byte for byte in place.
  const std::string path = certfiles::StorePath(CertStoreKind::CurrentUser);
  const std::string alice = user.CertAt(0).Pem;
  ASSERT_NE(alice.find("BEGIN"), std::string::npos);
  std::string text;
  ASSERT_TRUE(modTools::ReadAllBytes(path, text));
  const std::size_t at = text.find(alice);
  ASSERT_NE(at, std::string::npos);
  for (std::size_t i = at + 28; i < at + alice.size() - 26; ++i)
    if (text[i] != '\n') text[i] = 'A';
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
  ::close(fd);
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  ASSERT_EQ(after.st_ino, before.st_ino);
  ASSERT_EQ(after.st_size, before.st_size);
  ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

  EXPECT_FALSE(trusted("alice")) << "removed from the store";
  EXPECT_TRUE(trusted("bob"));
}

// A file to import over the bound is refused unread, the error naming its size and the
// bound; an import asked to stop before its read reads nothing (its progress never moves).
TEST_F(CertStoreTest, AnImportReadsWithinItsBoundAndNotPastAStop) {
  const std::string big = work_.path() + "/big.pem";
  ASSERT_TRUE(modTools::AtomicWriteFile(big, ""));
  std::filesystem::resize_file(big, 3ull << 30);  // sparse: 3 GB that take no room
  const std::string told = "The file " + big + " is 3,072 MB; certificate files of up to 32 MB are imported.";
  CertStore user(CertStoreKind::CurrentUser);
  EXPECT_EQ(user.ImportFile(big), 0);
  EXPECT_NE(user.ErrorLogText().find(told), std::string::npos) << user.ErrorLogText();
  CertStore pfx(CertStoreKind::CurrentUser);
  EXPECT_EQ(pfx.ImportPfx(big, "pfxpass"), 0);
  EXPECT_NE(pfx.ErrorLogText().find(told), std::string::npos) << pfx.ErrorLogText();
  CertificateInfo info;
  std::string why;
  EXPECT_FALSE(ReadCertificateFile(big, info, why));
  EXPECT_EQ(why, told);
  // At the bound it is read.
  std::string many;
  ASSERT_TRUE(modTools::ReadAllBytes(certs_.Path("alice.pem"), many));
  const std::string one = many;
  while (many.size() + one.size() <= kMaxCertificateFileBytes) many += one;
  const std::string full = work_.path() + "/full.pem";
  ASSERT_TRUE(modTools::AtomicWriteFile(full, many));
  EXPECT_TRUE(ReadCertificateFile(full, info, why)) << why;

  std::atomic<bool> stop{true};
  int moved = 0;
  ImportSteps steps;
  steps.stop = &stop;
  steps.progress = [&](int, int) { ++moved; };
  CertStore again(CertStoreKind::CurrentUser);
  EXPECT_EQ(again.ImportFile(full, steps), 0);
  EXPECT_EQ(moved, 0) << "the file was read and parsed";
  EXPECT_NE(again.ErrorLogText().find("The import of " + full + " was stopped; nothing was added."), std::string::npos)
      << again.ErrorLogText();
  EXPECT_FALSE(ReadCertificateFile(full, info, why, &stop));
  EXPECT_EQ(CertStore(CertStoreKind::CurrentUser).CertCount(), 0);
}

}  // namespace
}  // namespace vt::test
