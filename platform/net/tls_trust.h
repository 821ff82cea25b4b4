// TLS verification for every libcurl transfer of ours (HTTPS, POP3S, SMTPS, STARTTLS): the
// server's certificate and name are checked against the system CAs plus the certificates of
// the user's trust file.
#pragma once
#include <curl/curl.h>

#include <string>

namespace vt::net {

// The user's trust file: ConfigFolder() + "trusted-servers.pem" (PEM certificates of CAs or
// servers the user chose to trust).
std::string TrustFilePath();

// Turns on peer and host name verification for easy and adds the trust file's certificates
// to each TLS context it makes; a server certificate listed there is trusted on its own
// (partial chain).
void VerifyWithTrustFile(CURL* easy);

}  // namespace vt::net
