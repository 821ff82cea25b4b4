// The certificate lookups of the main window: whether an e-mail address has a certificate
// to encrypt to or to sign with, and the description text of a certificate. Every call
// opens and scans the stores anew (the current user's store first, then the machine-wide
// one; within a store the lowest index wins); nothing is cached.
#pragma once
#include <cstdint>
#include <string>

#include "platform/certs/cert_store.h"

namespace vt {

// 1 when a certificate's subject address equals the address exactly (letter case counts,
// no trimming), it has no problem and it can be used to encrypt to its owner; else 0.
int16_t CertEncryption(const std::string& address);
// 1 when a certificate's subject address equals the address exactly and it has no
// problem; whether it could encrypt is not looked at. Else 0.
int16_t CertSigning(const std::string& address);
// CertGetText of the first certificate that passes the encryption test; "" when none.
std::string CertGetInfo(const std::string& address);
// The description: serial number, validity, the subject's and the issuer's seven fields,
// every line ended by CR LF. "" for an empty certificate.
std::string CertGetText(const CertificateInfo& certificate);

}  // namespace vt
