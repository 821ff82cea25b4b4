#include "platform/certs/cert_der.h"

#include <openssl/err.h>
#include <openssl/pem.h>

#include "platform/certs/openssl_handles.h"

namespace vt::certder {

namespace {

struct Element {
  unsigned char tag = 0;
  std::string_view whole, content;
};

// Takes the element at the start of `in` off it; false when none is there whole.
bool Take(std::string_view& in, Element& e) {
  if (in.size() < 2) return false;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(in[i]); };
  const unsigned char tag = byte(0);
  if ((tag & 0x1f) == 0x1f) return false;  // no element of a certificate's frame has a long tag
  std::size_t at = 2, length = byte(1);
  if (length & 0x80) {
    const std::size_t count = length & 0x7f;
    if (count == 0 || count > 4 || in.size() < at + count) return false;  // indefinite or absurd
    length = 0;
    for (std::size_t i = 0; i < count; ++i) length = (length << 8) | byte(at++);
  }
  if (in.size() - at < length) return false;
  e.tag = tag;
  e.whole = in.substr(0, at + length);
  e.content = in.substr(at, length);
  in.remove_prefix(at + length);
  return true;
}

constexpr unsigned char kSequence = 0x30, kInteger = 0x02, kUtcTime = 0x17, kGeneralizedTime = 0x18;

bool IsTime(const Element& e) { return e.tag == kUtcTime || e.tag == kGeneralizedTime; }

}  // namespace

bool Split(std::string_view der, Fields& out) {
  out = Fields{};
  Element certificate, tbs, e;
  if (!Take(der, certificate) || certificate.tag != kSequence) return false;
  std::string_view body = certificate.content;
  if (!Take(body, tbs) || tbs.tag != kSequence) return false;
  std::string_view t = tbs.content;
  if (!Take(t, e)) return false;
  if (e.tag == 0xa0 && !Take(t, e)) return false;  // the version, when given
  if (e.tag != kInteger) return false;
  out.serial = e.whole;
  if (!Take(t, e) || e.tag != kSequence) return false;  // the signature algorithm
  if (!Take(t, e) || e.tag != kSequence) return false;
  out.issuer = e.whole;
  if (!Take(t, e) || e.tag != kSequence) return false;
  std::string_view validity = e.content;
  Element from, to;
  if (!Take(validity, from) || !IsTime(from) || !Take(validity, to) || !IsTime(to)) return false;
  out.notBefore = from.whole;
  out.notAfter = to.whole;
  if (!Take(t, e) || e.tag != kSequence) return false;
  out.subject = e.whole;
  if (!Take(t, e) || e.tag != kSequence) return false;
  std::string_view key = e.content;
  Element algorithm;
  if (!Take(key, algorithm) || algorithm.tag != kSequence) return false;
  out.keyAlgorithm = algorithm.whole;
  while (!t.empty()) {
    if (!Take(t, e)) return false;
    if (e.tag == 0xa3) {  // [3] EXPLICIT Extensions
      std::string_view inner = e.content;
      Element list;
      if (!Take(inner, list) || list.tag != kSequence) return false;
      out.extensions = list.whole;
    } else if (e.tag != 0x81 && e.tag != 0x82 && e.tag != 0xa1 && e.tag != 0xa2) {  // the unique ids
      return false;
    }
  }
  out.whole = certificate.whole;
  return true;
}

std::vector<std::string> PemCertificates(std::string_view text) {
  std::vector<std::string> out;
  ossl::BioPtr in = ossl::MemReader(text);
  for (;;) {
    char* name = nullptr;
    char* header = nullptr;
    unsigned char* data = nullptr;
    long length = 0;
    if (!in || PEM_read_bio(in.get(), &name, &header, &data, &length) != 1) break;
    ossl::Buffer<char> ownedName(name), ownedHeader(header);
    ossl::Buffer<unsigned char> ownedData(data);
    const std::string_view kind = name ? name : "";
    if ((kind == PEM_STRING_X509 || kind == PEM_STRING_X509_OLD) && length > 0)
      out.emplace_back(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
  }
  ERR_clear_error();  // the end of the text reads as "no start line"
  return out;
}

}  // namespace vt::certder
