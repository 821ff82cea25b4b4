// The certificate stores of the program: the current user's and the machine-wide store,
// both kept under ConfigFolder() + "certificates/" (never in the data folder, so backups
// carry no private keys). Certificates are PEM files in order; private keys are files of
// mode 0600 in a folder of mode 0700. Lookups search the current user's store first, then
// the machine-wide one, and within a store the lowest index wins.
//
// Several holders of one store (two certificates windows, another client on the same
// config folder) never undo each other's changes: every change reads the store file again
// under a lock of the certificate folder, changes that, and writes it back.
#pragma once
#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "base/atomic_write.h"

namespace vt {

// Everything the windows and the lookups read of one certificate.
struct CertificateInfo {
  std::string SubjectCommonName, SubjectEmailAddress, SubjectOrgUnit, SubjectOrgName, SubjectLocality, SubjectState,
      SubjectCountry;
  std::string IssuerCommonName, IssuerEmailAddress, IssuerOrgUnit, IssuerOrgName, IssuerLocality, IssuerState,
      IssuerCountry;
  std::string SerialNumberText;  // upper-case hex, no separators
  std::time_t ValidFromDate = 0, ValidToDate = 0;
  std::string Thumbprint;     // SHA-1 of the DER form, upper-case hex
  std::string EncodedBase64;  // the DER form in Base64, one line
  std::string Pem;            // the certificate in PEM form
  int PrivateKeyFlag = 0;     // 1: the store holds its private key
  int ProblemFlag = 0;        // 0: no problem (readable, within its validity period)
  int EncryptionUsable = 0;   // 1: its key and usages allow encrypting mail to its owner
  bool Empty() const { return Pem.empty(); }
};

enum class CertStoreKind { CurrentUser, LocalMachine };

// The largest file an import reads (some 20,000 certificates in PEM); a larger one is refused
// unread, the error naming its size and this bound.
constexpr std::uint64_t kMaxCertificateFileBytes = 32u << 20;
// The largest store file (user-certs.pem, machine-certs.pem, chain-certs.pem) either program
// reads, room for the certificates of eight of the largest imports; a store that would grow
// past it is not written, and a larger file at the name is refused unread (the store is then
// neither shown nor written over). A private key's file is far smaller.
constexpr std::size_t kMaxCertificateStoreBytes = std::size_t{256} << 20;
constexpr std::size_t kMaxKeyFileBytes = std::size_t{1} << 20;

// What a long import tells of its way and how it is asked to stop; any may be left out.
// A stopped import adds nothing: the store is written only once `gate` granted the commit.
struct ImportSteps {
  std::function<void(int done, int total)> progress;  // called from the importing thread
  const std::atomic<bool>* stop = nullptr;
  modTools::StopGate* gate = nullptr;
  bool Stopped() const { return stop && stop->load(); }
  bool Commit() const { return gate ? gate->Commit() : !Stopped(); }
};

// A password-protected PKCS #12 file asks for this many rounds of key derivation at most
// in any one count (its MAC, an encrypted part, a protected key), and for this many in all.
// Exporters write a few thousand, some a few hundred thousand; a file beyond these bounds
// is refused before any round runs.
constexpr long long kMaxPfxIterations = 2'000'000;
constexpr long long kMaxPfxIterationsInAll = 10'000'000;

class CertStore {
 public:
  // Opens the store and reads its list (an unreadable store is empty; ErrorLogText says why).
  explicit CertStore(CertStoreKind kind);

  int CertCount() const { return static_cast<int>(certs_.size()); }
  // The certificate at a 0-based index; an empty info outside the list.
  CertificateInfo CertAt(int index) const;
  // The index of the certificate with this thumbprint (as CertificateInfo gives it); -1.
  int IndexOf(const std::string& thumbprint) const;
  // Adds a certificate (PEM or DER bytes of one certificate); a certificate already in the
  // store is not added twice. 1 on success, 0 on failure.
  int AddCert(const std::string& certBytes);
  // Adds a certificate together with its private key (PEM). 1 on success.
  int AddCertWithKey(const std::string& certPem, const std::string& keyPem);
  // Removes the certificate at that index of the list as this object last read it (and its
  // key when no store uses it any more). 1 on success.
  int RemoveCert(int index);
  // Removes the certificate of that thumbprint from the store as it is now; 0 (and a line
  // in the error log) when the store no longer holds it.
  int RemoveThumbprint(const std::string& thumbprint);
  // Imports a .cer/.crt/.pem (DER or PEM, one or more certificates) or .p7b file (PKCS #7,
  // DER or PEM): the number of its certificates the store now holds, 0 on failure or when
  // stopped. The store is read and written once, however many certificates the file has.
  int ImportFile(const std::string& path, const ImportSteps& steps = {});
  // Imports a .pfx/.p12 file: its certificate with the private key, and its chain
  // certificates for building signatures. 1 on success, 0 on failure (wrong password, more
  // rounds of key derivation than kMaxPfxIterations ...) or when stopped.
  int ImportPfx(const std::string& path, const std::string& password, const ImportSteps& steps = {});
  // Failures of the last operations, one per line.
  const std::string& ErrorLogText() const { return errorLog_; }

  // The folder of the stores, with a trailing "/".
  static std::string FolderPath();

 private:
  [[nodiscard]] bool Save();
  // Reads the store file again (the caller holds the folder's lock).
  void Reload();
  // Adds one described certificate while the lock is held.
  int AddLocked(CertificateInfo info);
  void Log(const std::string& line);
  CertStoreKind kind_;
  std::vector<CertificateInfo> certs_;  // in order, each described once as read
  bool unread_ = false;                 // the file is there but was not read: never written over
  std::string errorLog_;
};

// Reads one certificate file (.cer/.pem: DER or PEM; the first certificate of a .p7b) of at
// most kMaxCertificateFileBytes, in pieces until stop is set.
// True on success; error says why not.
[[nodiscard]] bool ReadCertificateFile(const std::string& path, CertificateInfo& out, std::string& error,
                                       const std::atomic<bool>* stop = nullptr);
// Describes a certificate given as PEM or DER bytes; false when they are not one.
bool DescribeCertificate(const std::string& certBytes, CertificateInfo& out);

// Lookups by e-mail address; the address must equal the certificate's subject address
// exactly (letter case counts). Encryption: no problem and EncryptionUsable 1. Signing:
// no problem. False when none passes.
bool FindEncryptionCertificate(const std::string& email, CertificateInfo& out);
bool FindSigningCertificate(const std::string& email, CertificateInfo& out);

// For the mail layer: a certificate of the address that has its private key, no problem,
// found as above but comparing the address without regard to letter case.
bool FindSigningKey(const std::string& email, std::string& certPem, std::string& keyPem);
// Certificates to encrypt to that address (letter case ignored), as FindEncryptionCertificate.
bool FindEncryptionCertPem(const std::string& email, std::string& certPem);
// Every certificate with a private key, both stores, the current user's first:
// (certificate PEM, key PEM). The certificates come from the reading of the stores that
// mail_trust.h keeps; the keys are read at each call.
std::vector<std::pair<std::string, std::string>> AllKeyPairs();
// Chain certificates that came with imported .pfx files (PEM).
std::vector<std::string> ChainCertificates();

}  // namespace vt
