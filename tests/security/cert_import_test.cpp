// Certificate files that would hold the window: PKCS #12 files asking for endless key
// derivation, a PEM file of thousands of certificates, and a stop signal while an import
// runs. Through the certificates window offscreen; the files are made here with OpenSSL.
#include <gtest/gtest.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <signal.h>
#include <stdlib.h>

#include <sys/stat.h>

#include <QApplication>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <climits>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <thread>

#include "base/globals.h"
#include "core/prefs.h"
#include "models/main_window.h"
#include "platform/certs/cert_store.h"
#include "platform/certs/openssl_handles.h"
#include "platform/shell/dialogs.h"
#include "platform/widgets/picture_button.h"
#include "records/globals.h"
#include "tests/support/late_writer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/time_limits.h"
#include "ui/dialogs/frm_certificates.h"
#include "ui/dialogs/frm_progress.h"
#include "ui/dialogs/work_progress.h"
#include "ui/frame/frm_main.h"

namespace vt::test {
namespace {

ossl::EvpPkeyPtr NewKey() { return ossl::EvpPkeyPtr(EVP_EC_gen("P-256")); }

// A self-signed mail certificate of key.
ossl::X509Ptr NewCert(EVP_PKEY* key, int serial) {
  ossl::X509Ptr x(X509_new());
  X509_set_version(x.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x.get()), serial);
  X509_gmtime_adj(X509_getm_notBefore(x.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(x.get()), 30L * 86400);
  X509_NAME* name = X509_get_subject_name(x.get());
  const std::string cn = "Person " + std::to_string(serial), mail = "person" + std::to_string(serial) + "@example.test";
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "emailAddress", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(mail.c_str()),
                             -1, -1, 0);
  X509_set_issuer_name(x.get(), name);
  X509_set_pubkey(x.get(), key);
  X509_sign(x.get(), key, EVP_sha256());
  return x;
}

// Writes the rounds into a password-based algorithm's parameters without running them.
void SetRounds(X509_ALGOR* alg, int64_t rounds) {
  if (OBJ_obj2nid(alg->algorithm) == NID_pbes2) {
    ossl::Owned<PBE2PARAM, PBE2PARAM_free> pbes2(
        static_cast<PBE2PARAM*>(ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBE2PARAM), alg->parameter)));
    ossl::Owned<PBKDF2PARAM, PBKDF2PARAM_free> kdf(
        static_cast<PBKDF2PARAM*>(ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBKDF2PARAM), pbes2->keyfunc->parameter)));
    ASN1_INTEGER_set_int64(kdf->iter, rounds);
    ASN1_TYPE_pack_sequence(ASN1_ITEM_rptr(PBKDF2PARAM), kdf.get(), &pbes2->keyfunc->parameter);
    ASN1_TYPE_pack_sequence(ASN1_ITEM_rptr(PBE2PARAM), pbes2.get(), &alg->parameter);
  } else {
    ossl::Owned<PBEPARAM, PBEPARAM_free> pbe(
        static_cast<PBEPARAM*>(ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBEPARAM), alg->parameter)));
    ASN1_INTEGER_set_int64(pbe->iter, rounds);
    ASN1_TYPE_pack_sequence(ASN1_ITEM_rptr(PBEPARAM), pbe.get(), &alg->parameter);
  }
}

// Where a crafted PKCS #12 file asks for its rounds.
enum class Rounds { Mac, EncryptedPart, Key, KeyInEncryptedPart, None };

// A PKCS #12 file (password "pfxpass") of key and cert: the certificate in an encrypted part,
// the key shrouded in a plain part (or an encrypted one), 2048 rounds everywhere but at
// `where`, which asks for `rounds`.
std::string CraftPfx(EVP_PKEY* key, X509* cert, Rounds where, int64_t rounds) {
  const char* pass = "pfxpass";
  STACK_OF(PKCS12_SAFEBAG)* keyBags = nullptr;
  STACK_OF(PKCS12_SAFEBAG)* certBags = nullptr;
  PKCS12_SAFEBAG* keyBag = PKCS12_add_key(&keyBags, key, 0, 2048, NID_aes_256_cbc, pass);
  PKCS12_add_cert(&certBags, cert);
  if (where == Rounds::Key || where == Rounds::KeyInEncryptedPart) {
    X509_ALGOR* alg = nullptr;
    X509_SIG_getm(const_cast<X509_SIG*>(PKCS12_SAFEBAG_get0_pkcs8(keyBag)), &alg, nullptr);
    SetRounds(alg, rounds);
  }
  PKCS7* certPart = PKCS12_pack_p7encdata(NID_aes_256_cbc, pass, -1, nullptr, 0, 2048, certBags);
  if (where == Rounds::EncryptedPart) SetRounds(certPart->d.encrypted->enc_data->algorithm, rounds);
  PKCS7* keyPart = where == Rounds::KeyInEncryptedPart
                       ? PKCS12_pack_p7encdata(NID_aes_256_cbc, pass, -1, nullptr, 0, 2048, keyBags)
                       : PKCS12_pack_p7data(keyBags);
  STACK_OF(PKCS7)* parts = sk_PKCS7_new_null();
  sk_PKCS7_push(parts, certPart);
  sk_PKCS7_push(parts, keyPart);
  ossl::Pkcs12Ptr p12(PKCS12_add_safes(parts, 0));
  PKCS12_set_mac(p12.get(), pass, -1, nullptr, 0, 2048, nullptr);
  if (where == Rounds::Mac) {
    const ASN1_INTEGER* iter = nullptr;
    PKCS12_get0_mac(nullptr, nullptr, nullptr, &iter, p12.get());
    ASN1_INTEGER_set_int64(const_cast<ASN1_INTEGER*>(iter), rounds);
  }
  sk_PKCS7_pop_free(parts, PKCS7_free);
  sk_PKCS12_SAFEBAG_pop_free(keyBags, PKCS12_SAFEBAG_free);
  sk_PKCS12_SAFEBAG_pop_free(certBags, PKCS12_SAFEBAG_free);
  unsigned char* der = nullptr;
  const int n = i2d_PKCS12(p12.get(), &der);
  ossl::Buffer<unsigned char> owned(der);
  return n > 0 ? std::string(reinterpret_cast<char*>(der), static_cast<std::size_t>(n)) : std::string();
}

void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

class CertImport : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_CONFIG_HOME", (dir_.path() + "/config").c_str(), 1);
    ResetGlobals();
    ResetPrefsGlobals();
    window_ = std::make_unique<MainWindow>();
    SetMainWindow(window_.get());
    SetDialogs(nullptr);
    gDataPath = dir_.path() + "/data/";
    std::filesystem::create_directories(gDataPath);
    gReady = 1;
    key_ = NewKey();
    ASSERT_TRUE(key_);
  }
  void TearDown() override {
    SetDialogs(nullptr);
    SetMainWindow(nullptr);
    ResetGlobals();
    ResetPrefsGlobals();
    unsetenv("XDG_CONFIG_HOME");
  }
  static ScriptedDialogs& boxes() { return *scriptedDialogs(); }
  // Chooses the file in the window's Import, answering the password (for a .pfx).
  static void Import(ui::frmCertificates& w, const std::string& path) {
    boxes().paths.push_back(path);
    boxes().inputs.push_back(std::string("pfxpass"));
    boxes().answers.push_back(static_cast<int32_t>(MsgResult::No));
    w.cmdImportOther()->click();
  }
  TempDir dir_;
  std::unique_ptr<MainWindow> window_;
  ossl::EvpPkeyPtr key_;
};

// Counts far beyond what exporters write are refused, named in the message, before any round
// runs (an import that ran them would hold the test for many minutes); the same file with
// ordinary counts imports.
TEST_F(CertImport, PfxAskingForEndlessKeyDerivationIsRefusedUnrun) {
  ossl::X509Ptr cert = NewCert(key_.get(), 1);
  ui::frmCertificates w;
  struct Case {
    const char* name;
    Rounds where;
    int64_t rounds;
    const char* says;
  };
  const Case cases[] = {
      {"mac", Rounds::Mac, INT_MAX, "its integrity check asks for 2147483647 rounds"},
      {"part", Rounds::EncryptedPart, INT_MAX, "its encrypted part asks for 2147483647 rounds"},
      {"key", Rounds::Key, INT_MAX, "its protected key asks for 2147483647 rounds"},
      {"inner-key", Rounds::KeyInEncryptedPart, INT_MAX, "its protected key asks for 2147483647 rounds"},
      {"huge", Rounds::Mac, INT64_MAX, "its integrity check asks for 9223372036854775807 rounds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = CraftPfx(key_.get(), cert.get(), c.where, c.rounds);
    const std::string path = dir_.path() + "/" + c.name + ".pfx";
    WriteFile(path, bytes);
    boxes().requests.clear();
    Import(w, path);
    ASSERT_FALSE(boxes().requests.empty());
    const DialogRequest& box = boxes().requests.back();
    EXPECT_EQ(box.title, "Import Error");
    EXPECT_EQ(box.icon, MsgIcon::Critical);
    EXPECT_NE(box.text.find("is refused"), std::string::npos) << box.text;
    EXPECT_NE(box.text.find(c.says), std::string::npos) << box.text;
    EXPECT_EQ(CertStore(CertStoreKind::CurrentUser).CertCount(), 0);
    EXPECT_EQ(w.rows().count(), 0);
  }
  // The same file with ordinary counts: the certificate with its key.
  const std::string plain = dir_.path() + "/plain.pfx";
  WriteFile(plain, CraftPfx(key_.get(), cert.get(), Rounds::None, 0));
  boxes().requests.clear();
  Import(w, plain);
  ASSERT_EQ(w.rows().count(), 1);
  EXPECT_EQ(w.rows().Item(1)->SmallIcon, "key");
  w.close();
}

// A PEM file of 3,000 certificates (one of them twice) is stored in one pass, each once,
// and every one is listed.
TEST_F(CertImport, ThousandsOfCertificatesFromOnePemFile) {
  constexpr int kCount = 3000;
  ossl::BioPtr pem = ossl::MemWriter();
  ossl::X509Ptr first = NewCert(key_.get(), 1);
  PEM_write_bio_X509(pem.get(), first.get());
  for (int i = 2; i <= kCount; ++i) PEM_write_bio_X509(pem.get(), NewCert(key_.get(), i).get());
  PEM_write_bio_X509(pem.get(), first.get());
  const std::string path = dir_.path() + "/many.pem";
  WriteFile(path, ossl::MemText(pem.get()));
  ui::frmCertificates w;
  boxes().paths.push_back(path);
  w.cmdImportOther()->click();
  for (const DialogRequest& r : boxes().requests) EXPECT_EQ(r.kind, DialogRequest::OpenFile) << r.text;
  EXPECT_EQ(CertStore(CertStoreKind::CurrentUser).CertCount(), kCount);
  ASSERT_EQ(w.rows().count(), kCount);
  EXPECT_EQ(w.rows().Item(1)->ColumnText(2), "Person 1");
  EXPECT_EQ(w.rows().Item(kCount)->ColumnText(2), "Person 999") << "sorted by name";
  w.close();
}

// A stop signal while an import runs: the window's thread serves events meanwhile (the
// signal is raised from a timer once the progress window is up), the import stops having
// added nothing, and the exit runs once, after the command returned.
TEST_F(CertImport, StopSignalDuringAnImportExitsInOrder) {
  // A PEM file of 3,000 certificates: an import of a second or so.
  ossl::BioPtr pem = ossl::MemWriter();
  for (int i = 1; i <= 3000; ++i) PEM_write_bio_X509(pem.get(), NewCert(key_.get(), i).get());
  const std::string path = dir_.path() + "/slow.pem";
  WriteFile(path, ossl::MemText(pem.get()));
  ui::InstallExitSignals();
  QEventLoop application;  // stands for the client's main loop
  int exits = 0, exitsWhenImportReturned = -1;
  bool raised = false;
  ui::SetExitHandler([&] {
    ++exits;
    application.quit();
  });
  ui::frmCertificates w;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* progress = qobject_cast<ui::frmProgress*>(QApplication::activeModalWidget());
    if (!raised && progress && progress->isVisible()) {
      raised = true;
      ::raise(SIGTERM);
    }
  });
  watch.start(10);
  QTimer::singleShot(0, [&] {
    boxes().requests.clear();
    Import(w, path);
    exitsWhenImportReturned = exits;
  });
  QTimer::singleShot(kHangLimit, &application, &QEventLoop::quit);
  application.exec();
  watch.stop();
  ui::SetExitHandler(nullptr);
  EXPECT_TRUE(raised) << "the progress window was up while the window served its timers";
  EXPECT_EQ(exitsWhenImportReturned, 0) << "the exit waits until the import's command is done";
  EXPECT_EQ(exits, 1);
  EXPECT_EQ(CertStore(CertStoreKind::CurrentUser).CertCount(), 0) << "a stopped import adds nothing";
  for (const DialogRequest& r : boxes().requests) EXPECT_EQ(r.kind, DialogRequest::OpenFile) << r.text;
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  w.close();
}

// The import ends just as its progress window is closed: Escape comes once the store holds
// the certificates, before the window's next look at the work. The import is done, not
// stopped: the window lists what it added and tells of no failure. (It used to be told
// stopped, having added them all, and the user imported again.)
TEST_F(CertImport, AnImportThatEndedAsItsWindowClosedIsDone) {
  ossl::BioPtr pem = ossl::MemWriter();
  for (int i = 1; i <= 3000; ++i) PEM_write_bio_X509(pem.get(), NewCert(key_.get(), i).get());
  const std::string path = dir_.path() + "/many.pem";
  WriteFile(path, ossl::MemText(pem.get()));
  const std::string storeFile = CertStore::FolderPath() + "user-certs.pem";
  ui::frmCertificates w;
  bool closed = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* progress = qobject_cast<ui::frmProgress*>(QApplication::activeModalWidget());
    if (!progress || !progress->isVisible()) return;
    watch.stop();
    // The window's thread waits here, so no tick of the window sees the work end first.
    const auto until = std::chrono::steady_clock::now() + kHangLimit;
    while (!std::filesystem::exists(storeFile) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    closed = true;
    QTest::keyClick(progress, Qt::Key_Escape);
  });
  watch.start(5);
  boxes().requests.clear();
  boxes().paths.push_back(path);
  w.cmdImportOther()->click();
  watch.stop();
  EXPECT_TRUE(closed) << "the progress window showed";
  for (const DialogRequest& r : boxes().requests) EXPECT_EQ(r.kind, DialogRequest::OpenFile) << r.text;
  EXPECT_EQ(CertStore(CertStoreKind::CurrentUser).CertCount(), 3000);
  EXPECT_EQ(w.rows().count(), 3000) << "the window lists what the import added";
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  w.close();
}

// Stops the import in the way named ("Escape" or "stop signal") once its progress window
// shows, from a timer of the window's thread.
class StopWhenShown {
 public:
  explicit StopWhenShown(std::string how) : how_(std::move(how)) {
    QObject::connect(&watch_, &QTimer::timeout, [this] {
      auto* progress = qobject_cast<ui::frmProgress*>(QApplication::activeModalWidget());
      if (!progress || !progress->isVisible()) return;
      watch_.stop();
      shown_ = true;
      if (how_ == "Escape")
        QTest::keyClick(progress, Qt::Key_Escape);
      else
        ::raise(SIGTERM);
    });
    watch_.start(10);
  }
  bool Shown() const { return shown_; }

 private:
  std::string how_;
  QTimer watch_;
  bool shown_ = false;
};

// A pipe chosen in Import is refused at once, with a message, and never waited on: the
// import used to wait in the pipe's open for a writer, and Escape or a stop signal then froze
// the window until one came. A writer comes here only after a generous while.
TEST_F(CertImport, APipeIsRefusedAtOnceWhateverStopsTheImport) {
  const std::string pipe = dir_.path() + "/pipe.cer";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  ui::InstallExitSignals();
  ui::frmCertificates w;
  for (const char* how : {"Escape", "stop signal"}) {
    SCOPED_TRACE(how);
    ui::SetExitHandler([] {});
    StopWhenShown stop(how);
    boxes().requests.clear();
    bool writerCame = false;
    {
      LateWriter writer(pipe, std::chrono::seconds(GenerousSeconds(5)));
      Import(w, pipe);
      writerCame = writer.Came();
    }
    ui::SetExitHandler(nullptr);
    EXPECT_FALSE(writerCame) << "the import waited on the pipe";
    ASSERT_FALSE(boxes().requests.empty());
    EXPECT_EQ(boxes().requests.back().title, "Error Loading Certificate");
    EXPECT_EQ(boxes().requests.back().text, "The file " + pipe +
                                                " cannot be read. It is not a file but a pipe, a device or a folder, "
                                                "so it is not read.");
    EXPECT_EQ(CertStore(CertStoreKind::CurrentUser).CertCount(), 0);
  }
  w.close();
}

// A file over the import's bound (3 GB, sparse) is refused unread, in a box naming its size
// and the bound, whatever its kind: the import used to read it whole (3.2 GB resident) before
// telling it held no certificate, and a stopped import read on.
TEST_F(CertImport, AFileOverTheBoundIsRefusedUnreadNamingItsSize) {
  ui::frmCertificates w;
  for (const char* name : {"/big.pem", "/big.pfx"}) {
    SCOPED_TRACE(name);
    const std::string path = dir_.path() + name;
    WriteFile(path, "");
    std::filesystem::resize_file(path, 3ull << 30);
    boxes().requests.clear();
    Import(w, path);
    ASSERT_FALSE(boxes().requests.empty());
    EXPECT_EQ(boxes().requests.back().text,
              "The file " + path + " is 3,072 MB; certificate files of up to 32 MB are imported.");
    EXPECT_EQ(CertStore(CertStoreKind::CurrentUser).CertCount(), 0);
  }
  w.close();
}

// Work stuck where no stop reaches it (a read that never answers): Escape and a stop signal
// end the wait for it all the same. The work is left to end on its own, its result dropped,
// and the window's thread goes on.
TEST_F(CertImport, WorkThatCannotBeStoppedIsNeverWaitedFor) {
  ui::InstallExitSignals();
  for (const char* how : {"Escape", "stop signal"}) {
    SCOPED_TRACE(how);
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    auto ended = std::make_shared<std::atomic<bool>>(false);
    ui::SetExitHandler([] {});
    StopWhenShown stop(how);
    const std::optional<int> result =
        ui::RunAwayFromWindow<int>(nullptr, "Importing...", "Reading...", [fd = ends[0], ended](ui::WorkProgress&) {
          char c;
          const ssize_t n = ::read(fd, &c, 1);  // no stop reaches this read
          ended->store(true);
          return static_cast<int>(n);
        });
    ui::SetExitHandler(nullptr);
    EXPECT_TRUE(stop.Shown());
    EXPECT_FALSE(result.has_value()) << "a stopped work gives no result";
    EXPECT_FALSE(ended->load()) << "the call returned while the work was still stuck";
    ::close(ends[1]);  // lets the work end
    const auto deadline = std::chrono::steady_clock::now() + kHangLimit;
    while (!ended->load() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(ended->load()) << "the work ended once its read answered";
    ::close(ends[0]);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  }
}

}  // namespace
}  // namespace vt::test
