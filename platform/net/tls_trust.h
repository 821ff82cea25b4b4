// TLS verification for every libcurl transfer of ours (HTTPS, POP3S, SMTPS, STARTTLS): the
// server's certificate and name are checked against the system CAs plus the certificates of
// the user's trust file. libcurl opens no file for it: both are read by our own helpers and
// handed to each TLS context as certificates.
#pragma once
#include <curl/curl.h>

#include <cstddef>
#include <string>

namespace vt::net {

// The user's trust file: ConfigFolder() + "trusted-servers.pem" (PEM certificates of CAs or
// servers the user chose to trust).
std::string TrustFilePath();

// The largest trust file read.
inline constexpr std::size_t kMaxTrustFileBytes = 16u << 20;

// Why the trust file cannot be read, for the user ("" when it can, or is not there): it is
// read never through a link (the config folder is one the programs write in), never waiting
// on a pipe or a device, and only as a regular file of this user of at most
// kMaxTrustFileBytes.
struct TrustRead {
  std::string error;
};

// Turns on peer and host name verification for easy and gives each TLS context it makes the
// system's CAs and the trust file's certificates; a server certificate listed there is
// trusted on its own (partial chain). A trust file that cannot be read fails the connection
// (CURLE_SSL_CACERT_BADFILE) and read->error says why; read must outlive the transfer.
void VerifyWithTrustFile(CURL* easy, TrustRead* read);

}  // namespace vt::net
