// The files trust is taken from, read by our own helpers and handed to OpenSSL as bytes:
// OpenSSL never opens a file by name for us (a pipe in a file's place would hold its reader
// for good). What tells that such a file changed (FileStamp), the certificates of PEM text,
// and the system's CAs, read once and kept while their file is unchanged.
#pragma once
#include <openssl/x509_vfy.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_stamp.h"
#include "platform/certs/openssl_handles.h"

namespace vt::certfiles {

// What tells that a file changed (FileStamp, StampOf: base/file_stamp.h).
using vt::FileStamp;
using vt::StampOf;

// Whether a write could still leave the stamp as it is: a file system keeps its times to a
// clock tick or a whole second, so a rewrite at the same size within the same tick (or
// second) as the stamp's change time leaves every field equal. True while the change time
// is less than two seconds before now; asked as the stamp is taken (ReadUnlessKept).
bool MayHideChange(const FileStamp& stamp);

// What a reader keeps of bytes to tell later whether they changed: their SHA-256 digest, or
// the bytes themselves when no digest can be made.
std::string ContentDigest(std::string_view bytes);

// What a reader keeps of a trust file it read, to tell later whether the file changed: the
// stamp taken just before the read, whether a write could then still leave that stamp
// equal (decided from the clock at that moment, never at a later check), and the digest of
// the very bytes it read (made where it can be compared: when that stamp may hide a change,
// or a digest was kept before).
struct KeptReading {
  bool read = false;  // false until the file was read once
  FileStamp stamp;
  bool mayHideChange = true;
  std::string digest;  // "" when not made
};

// The one rule every trust file is followed by (the stores, the keys folder, the system's
// CA file). The file is read again (read(path, bytes)) unless its stamp is the one kept and
// that stamp could not hide a change when it was taken; a file read again counts as changed
// unless its bytes' digest is the one kept. kept then holds this reading.
enum class FileRead {
  Kept,       // not read: unchanged since kept
  SameBytes,  // read again (bytes filled): the bytes kept
  NewBytes,   // read (bytes filled): other bytes, or the first reading
};
FileRead ReadUnlessKept(const std::string& path, KeptReading& kept,
                        const std::function<void(const std::string& path, std::string& bytes)>& read,
                        std::string& bytes);

// The certificates of PEM text, in order; what is no certificate is passed over.
std::vector<ossl::X509Ptr> PemCertificates(std::string_view pem);

// The system's CA file as OpenSSL's default paths name it ($SSL_CERT_FILE, else the
// built-in name).
std::string SystemCaFile();

// The system's CAs: the certificates of SystemCaFile(), read through modTools (a regular
// file of at most 64 MB, never waited on) and kept while ReadUnlessKept finds the file
// unchanged: the same list (the same pointer) until its bytes change. Empty when the file
// cannot be read. Shared by every thread.
std::shared_ptr<const std::vector<ossl::X509Ptr>> SystemCas();

// Adds the system's CAs to store; their number.
int AddSystemCas(X509_STORE* store);

}  // namespace vt::certfiles
