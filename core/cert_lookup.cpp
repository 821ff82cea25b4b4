/*
 * Answers certificate questions about an address by running a store search and reducing its
 * outcome to a flag or a text. CertGetInfo passes the certificate it finds to CertGetText, which
 * only formats what it is given and searches no store.
 */
#include "core/cert_lookup.h"

#include <exception>

#include "base/oledate.h"
#include "core/print_page.h"

namespace vt {

int16_t CertEncryption(const std::string& address) {
  // A search that throws a std::exception counts as no match, so callers cannot tell a failed
  // lookup from an absent certificate.
  try {
    CertificateInfo found;
    return FindEncryptionCertificate(address, found) ? 1 : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

int16_t CertSigning(const std::string& address) {
  try {
    CertificateInfo found;
    return FindSigningCertificate(address, found) ? 1 : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

std::string CertGetInfo(const std::string& address) {
  try {
    CertificateInfo found;
    if (!FindEncryptionCertificate(address, found)) return "";
    return CertGetText(found);
  } catch (const std::exception&) {
    return "";
  }
}

std::string CertGetText(const CertificateInfo& c) {
  if (c.Empty()) return "";
  const std::string nl = "\r\n";
  // Subject and issuer share this layout. An empty field still prints its label, so a block is
  // eight lines: the heading and seven fields.
  auto party = [&](const char* heading, const std::string& name, const std::string& email, const std::string& unit,
                   const std::string& org, const std::string& locality, const std::string& state,
                   const std::string& country) {
    std::string s = std::string(heading) + nl;
    s += "    Name: " + name + nl;
    s += "    Email: " + email + nl;
    s += "    Organizational Unit: " + unit + nl;
    s += "    Organization: " + org + nl;
    s += "    Locality: " + locality + nl;
    s += "    State: " + state + nl;
    s += "    Country: " + country + nl;
    return s;
  };
  // The second line end leaves a blank line before the validity dates.
  std::string t = "Serial Number:" + c.SerialNumberText + nl + nl;
  t += "Valid From: " + modApplication::GeneralDate(FromTimeT(c.ValidFromDate)) + " to " +
       modApplication::GeneralDate(FromTimeT(c.ValidToDate)) + nl;
  t += nl;
  t += party("Contact:", c.SubjectCommonName, c.SubjectEmailAddress, c.SubjectOrgUnit, c.SubjectOrgName,
             c.SubjectLocality, c.SubjectState, c.SubjectCountry);
  t += nl;
  t += party("Issuer:", c.IssuerCommonName, c.IssuerEmailAddress, c.IssuerOrgUnit, c.IssuerOrgName, c.IssuerLocality,
             c.IssuerState, c.IssuerCountry);
  return t;
}

}  // namespace vt
