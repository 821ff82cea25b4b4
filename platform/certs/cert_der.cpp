#include "platform/certs/cert_der.h"

#include <cstdint>

#include <openssl/pem.h>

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

namespace {

// The value of each Base64 character; -1 for white space, -2 for anything else.
struct Base64Table {
  signed char value[256];
  constexpr Base64Table() : value() {
    for (int c = 0; c < 256; ++c) value[c] = -2;
    for (int c = 'A'; c <= 'Z'; ++c) value[c] = static_cast<signed char>(c - 'A');
    for (int c = 'a'; c <= 'z'; ++c) value[c] = static_cast<signed char>(c - 'a' + 26);
    for (int c = '0'; c <= '9'; ++c) value[c] = static_cast<signed char>(c - '0' + 52);
    value[static_cast<unsigned char>('+')] = 62;
    value[static_cast<unsigned char>('/')] = 63;
    for (char c : {' ', '\t', '\r', '\n'}) value[static_cast<unsigned char>(c)] = -1;
  }
};
constexpr Base64Table kBase64;

// Decodes the Base64 body of a PEM block (lines, white space between them, "=" padding at
// its end); false when it holds anything else.
bool DecodeBase64(std::string_view body, std::string& out) {
  out.resize(body.size() * 3 / 4 + 3);
  std::size_t n = 0;
  uint32_t bits = 0;
  int count = 0, padding = 0;
  for (unsigned char c : body) {
    if (c == '=') {
      ++padding;
      continue;
    }
    const int v = kBase64.value[c];
    if (v == -1) continue;
    if (v < 0 || padding > 0) return false;  // nothing but white space after the padding
    bits = (bits << 6) | static_cast<uint32_t>(v);
    if (++count == 4) {
      out[n++] = static_cast<char>(bits >> 16);
      out[n++] = static_cast<char>(bits >> 8);
      out[n++] = static_cast<char>(bits);
      bits = 0;
      count = 0;
    }
  }
  if (count == 1 || (count > 0 && count + padding != 4) || (count == 0 && padding > 0)) return false;
  if (count == 2) out[n++] = static_cast<char>(bits >> 4);
  if (count == 3) {
    out[n++] = static_cast<char>(bits >> 10);
    out[n++] = static_cast<char>(bits >> 2);
  }
  out.resize(n);
  return true;
}

}  // namespace

std::vector<std::string> PemCertificates(std::string_view text) {
  std::vector<std::string> out;
  constexpr std::string_view kBegin = "-----BEGIN ", kDashes = "-----";
  std::size_t at = 0;
  while ((at = text.find(kBegin, at)) != std::string_view::npos) {
    // A marker counts only at the start of a line.
    if (at > 0 && text[at - 1] != '\n' && text[at - 1] != '\r') {
      at += kBegin.size();
      continue;
    }
    const std::size_t labelAt = at + kBegin.size();
    const std::size_t labelEnd = text.find(kDashes, labelAt);
    const std::size_t lineEnd = text.find('\n', labelAt);
    if (labelEnd == std::string_view::npos || (lineEnd != std::string_view::npos && labelEnd > lineEnd)) break;
    const std::string_view label = text.substr(labelAt, labelEnd - labelAt);
    const std::string end = "-----END " + std::string(label) + "-----";
    const std::size_t bodyAt = labelEnd + kDashes.size();
    const std::size_t endAt = text.find(end, bodyAt);
    if (endAt == std::string_view::npos) break;
    at = endAt + end.size();
    if (label != PEM_STRING_X509 && label != PEM_STRING_X509_OLD) continue;
    const std::string_view body = text.substr(bodyAt, endAt - bodyAt);
    if (body.find(':') != std::string_view::npos) continue;  // header lines: an encrypted block
    std::string der;
    if (!DecodeBase64(body, der)) break;
    if (!der.empty()) out.push_back(std::move(der));
  }
  return out;
}

}  // namespace vt::certder
