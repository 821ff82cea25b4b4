// The files trust is taken from, read by our own helpers and handed to OpenSSL as bytes:
// OpenSSL never opens a file by name for us (a pipe in a file's place would hold its reader
// for good). What tells that such a file changed (FileStamp), the certificates of PEM text,
// and the system's CAs, read once and kept while their file is unchanged.
#pragma once
#include <openssl/x509_vfy.h>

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
// is less than two seconds before now; a reader that kept what it read under such a stamp
// compares the content again at its next check.
bool MayHideChange(const FileStamp& stamp);

// What a reader keeps of bytes to tell later whether they changed: their SHA-256 digest, or
// the bytes themselves when no digest can be made.
std::string ContentDigest(std::string_view bytes);

// The certificates of PEM text, in order; what is no certificate is passed over.
std::vector<ossl::X509Ptr> PemCertificates(std::string_view pem);

// The system's CA file as OpenSSL's default paths name it ($SSL_CERT_FILE, else the
// built-in name).
std::string SystemCaFile();

// The system's CAs: the certificates of SystemCaFile(), read through modTools (a regular
// file of at most 64 MB, never waited on) and kept while its stamp stays the same, or while
// its content does (by its digest) where the stamp may hide a change. Empty when the file
// cannot be read. Shared by every thread.
std::shared_ptr<const std::vector<ossl::X509Ptr>> SystemCas();

// Adds the system's CAs to store; their number.
int AddSystemCas(X509_STORE* store);

}  // namespace vt::certfiles
