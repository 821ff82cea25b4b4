/*
 * Cuts DER bytes into tag-length-value elements and picks out the parts of a certificate that
 * callers ask for. Take does the cutting: it removes one element from the front of a view, and
 * Split, ReadName, FindExtension and AlgorithmOid are chains of such calls. Split comes first,
 * since its fields are the input of the other three. Its results, like those of FindExtension and
 * AlgorithmOid, point into the caller's bytes, which must outlive them, while ReadName copies its
 * text into strings. PemCertificates works apart from these and turns PEM text into owned DER
 * strings fit for Split.
 */
#include "platform/certs/cert_der.h"

#include <cstdint>

#include <openssl/pem.h>

namespace vt::certder {

namespace {

// Both views share the input's memory: whole starts at the tag byte, content after the length
// bytes.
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
  // Long form: the low seven bits say how many length bytes follow. With 82 01 0a after the tag,
  // count is 2, length becomes 0x010a = 266 and the content starts at offset 4.
  if (length & 0x80) {
    const std::size_t count = length & 0x7f;
    if (count == 0 || count > 4 || in.size() < at + count) return false;  // indefinite or absurd
    length = 0;
    for (std::size_t i = 0; i < count; ++i) length = (length << 8) | byte(at++);
  }
  // at is no larger than in.size() here, so the subtraction cannot wrap, whereas at + length could
  // where size_t has 32 bits.
  if (in.size() - at < length) return false;
  e.tag = tag;
  e.whole = in.substr(0, at + length);
  e.content = in.substr(at, length);
  // Reached only on success; a failed Take leaves both `in` and e untouched.
  in.remove_prefix(at + length);
  return true;
}

constexpr unsigned char kSequence = 0x30, kInteger = 0x02, kBitString = 0x03, kUtcTime = 0x17, kGeneralizedTime = 0x18;

bool IsTime(const Element& e) { return e.tag == kUtcTime || e.tag == kGeneralizedTime; }

}  // namespace

// The fields have a fixed order, so each Take relies on the one before it. After a false return
// some fields may already be set, so out is meaningful only on true. Bytes behind the certificate
// are not an error.
bool Split(std::string_view der, Fields& out) {
  out = Fields{};
  Element certificate, tbs, e;
  if (!Take(der, certificate) || certificate.tag != kSequence) return false;
  std::string_view body = certificate.content;
  if (!Take(body, tbs) || tbs.tag != kSequence) return false;
  std::string_view t = tbs.content;
  if (!Take(t, e)) return false;
  // Without a version, e already holds the serial number; with one, the next element replaces it.
  if (e.tag == 0xa0 && !Take(t, e)) return false;  // the version, when given
  if (e.tag != kInteger) return false;
  out.serial = e.whole;
  if (!Take(t, e) || e.tag != kSequence) return false;  // the signature algorithm
  out.signature = e.whole;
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
  Element bits;
  // An unreadable key does not fail the certificate; publicKey just stays empty. The emptiness
  // test must come first, because substr(1) throws on an empty view.
  if (Take(key, bits) && bits.tag == kBitString && !bits.content.empty()) out.publicKey = bits.content.substr(1);
  while (!t.empty()) {
    if (!Take(t, e)) return false;
    if (e.tag == 0xa3) {  // [3] EXPLICIT Extensions
      // The explicit tag wraps a complete SEQUENCE. That inner element is stored with its header,
      // because FindExtension takes the header off itself.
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

// Callers pass only Latin-1 bytes or values that IsCodePoint accepted, so four bytes suffice. For
// example 0xe9 gives 0xc0 | 3 = c3, then 0x80 | 0x29 = a9.
void PutUtf8(uint32_t c, std::string& out) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xc0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xe0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
  } else {
    out.push_back(static_cast<char>(0xf0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
  }
}

bool IsCodePoint(uint32_t c) { return c < 0x110000 && (c < 0xd800 || c > 0xdfff); }

// True when bytes are UTF-8 without overlong forms, surrogates or code points past U+10FFFF.
bool ValidUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The lead byte's high bits give the sequence length; 0 marks a stray continuation byte or a
    // lead byte of f8 and above.
    const std::size_t n = b < 0x80 ? 1 : (b & 0xe0) == 0xc0 ? 2 : (b & 0xf0) == 0xe0 ? 3 : (b & 0xf8) == 0xf0 ? 4 : 0;
    if (n == 0 || s.size() - i < n) return false;
    // The mask keeps the lead byte's payload: 0x1f for two bytes, 0x0f for three, 0x07 for four.
    uint32_t c = n == 1 ? b : b & (0x7f >> n);
    for (std::size_t k = 1; k < n; ++k) {
      const auto t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xc0) != 0x80) return false;
      c = (c << 6) | (t & 0x3f);
    }
    static constexpr uint32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
    // kLeast is the smallest value that needs n bytes: c0 80 decodes to 0, below 0x80, and is
    // refused as overlong.
    if (c < kLeast[n] || !IsCodePoint(c)) return false;
    i += n;
  }
  return true;
}

// An attribute's value as UTF-8, as OpenSSL's conversion has it: UTF8String checked;
// one byte a character (Latin-1) for the numeric, printable, T61, IA5, time and visible
// strings; two for BMPString, four for UniversalString. False for any other kind.
bool ValueText(const Element& e, std::string& out) {
  out.clear();
  if (e.tag >= 0x1f) return false;  // not a primitive of the universal class
  const std::string_view v = e.content;
  switch (e.tag) {
    case 0x0c:
      if (!ValidUtf8(v)) return false;
      out.assign(v);
      return true;
    case 0x12:
    case 0x13:
    case 0x14:
    case 0x16:
    case 0x17:
    case 0x18:
    case 0x1a:
      // The unsigned type matters: a signed char holding e9 would widen to 0xffffffe9 instead of
      // 0xe9.
      for (unsigned char c : v) PutUtf8(c, out);
      return true;
    case 0x1e:
    case 0x1c: {
      const std::size_t width = e.tag == 0x1e ? 2 : 4;
      if (v.size() % width) return false;
      for (std::size_t i = 0; i < v.size(); i += width) {
        uint32_t c = 0;
        for (std::size_t k = 0; k < width; ++k) c = (c << 8) | static_cast<unsigned char>(v[i + k]);
        // Surrogates are refused, not joined into pairs. Text converted before the bad character
        // stays in out, so the caller has to clear it.
        if (!IsCodePoint(c)) return false;
        PutUtf8(c, out);
      }
      return true;
    }
    default: return false;
  }
}

// The value of each Base64 character; -1 for white space, -2 for anything else.
struct Base64Table {
  signed char value[256];
  constexpr Base64Table() : value() {
    // The fill goes first, so that the later loops overwrite only the characters they know.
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
  // Four characters make three bytes; the extra 3 covers rounding, so the indexed writes below
  // stay inside the string until it is cut to n.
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
    // Four characters of six bits fill three bytes: "TWFu" has the values 19, 22, 5, 46, which
    // join to 0x4d616e, "Man".
    if (++count == 4) {
      out[n++] = static_cast<char>(bits >> 16);
      out[n++] = static_cast<char>(bits >> 8);
      out[n++] = static_cast<char>(bits);
      bits = 0;
      count = 0;
    }
  }
  // A single left-over character carries only six bits, less than a byte. Two need "==" and three
  // need "=", and padding after a full group is refused.
  if (count == 1 || (count > 0 && count + padding != 4) || (count == 0 && padding > 0)) return false;
  // Two characters hold 12 bits, of which the low four are filler: "TQ==" gives 0x4d0, shifted to
  // 0x4d, "M". Three hold 18 bits, with two of filler.
  if (count == 2) out[n++] = static_cast<char>(bits >> 4);
  if (count == 3) {
    out[n++] = static_cast<char>(bits >> 10);
    out[n++] = static_cast<char>(bits >> 2);
  }
  out.resize(n);
  return true;
}

}  // namespace

// A Name is a SEQUENCE of SETs, each holding SEQUENCEs of an identifier and a value. Attributes of
// types not wanted are skipped, but their frame must still be sound or the whole Name is refused.
bool ReadName(std::string_view name, NameTexts& out) {
  out = NameTexts{};
  Element sequence;
  if (!Take(name, sequence) || sequence.tag != kSequence) return false;
  struct Wanted {
    std::string_view oid;
    std::string* text;
    bool seen = false;
  } wanted[] = {{oid::kCommonName, &out.commonName}, {oid::kEmailAddress, &out.emailAddress},
                {oid::kOrgUnit, &out.orgUnit},       {oid::kOrgName, &out.orgName},
                {oid::kLocality, &out.locality},     {oid::kState, &out.state},
                {oid::kCountry, &out.country}};
  std::string_view rdns = sequence.content;
  while (!rdns.empty()) {
    Element rdn;
    if (!Take(rdns, rdn) || rdn.tag != 0x31 || rdn.content.empty()) return false;
    std::string_view attributes = rdn.content;
    while (!attributes.empty()) {
      Element attribute, type, value;
      if (!Take(attributes, attribute) || attribute.tag != kSequence) return false;
      std::string_view a = attribute.content;
      if (!Take(a, type) || type.tag != 0x06 || !Take(a, value) || !a.empty()) return false;
      for (Wanted& w : wanted) {
        if (w.seen || type.content != w.oid) continue;
        w.seen = true;  // the first value counts, readable or not
        // ValueText can fail with part of the text already written, so the field is emptied again.
        if (!ValueText(value, *w.text)) w.text->clear();
      }
    }
  }
  return true;
}

// True means only that the list is well formed; an extension that is absent gives count 0. An
// empty view returns false, so callers test for a certificate without extensions first.
bool FindExtension(std::string_view extensions, std::string_view id, ExtensionFound& out) {
  out = ExtensionFound{};
  Element list;
  if (!Take(extensions, list) || list.tag != kSequence) return false;
  std::string_view all = list.content;
  while (!all.empty()) {
    Element extension, type, e;
    if (!Take(all, extension) || extension.tag != kSequence) return false;
    std::string_view x = extension.content;
    if (!Take(x, type) || type.tag != 0x06 || !Take(x, e)) return false;
    if (e.tag == 0x01 && !Take(x, e)) return false;  // critical
    if (e.tag != 0x04 || !x.empty()) return false;
    if (type.content == id) {
      // The walk goes on after a match, so that callers can tell a repeated extension by its count
      // and the rest of the list is checked too.
      ++out.count;
      out.value = e.content;
    }
  }
  return true;
}

// Gives the identifier without tag and length, the form in which the oid constants are written, so
// the two compare directly.
std::string_view AlgorithmOid(std::string_view algorithm) {
  Element sequence, type;
  if (!Take(algorithm, sequence) || sequence.tag != kSequence) return {};
  std::string_view inner = sequence.content;
  if (!Take(inner, type) || type.tag != 0x06) return {};
  return type.content;
}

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
    // The label must close on its own line; otherwise scanning ends and the certificates found so
    // far are returned.
    if (labelEnd == std::string_view::npos || (lineEnd != std::string_view::npos && labelEnd > lineEnd)) break;
    const std::string_view label = text.substr(labelAt, labelEnd - labelAt);
    const std::string end = "-----END " + std::string(label) + "-----";
    const std::size_t bodyAt = labelEnd + kDashes.size();
    const std::size_t endAt = text.find(end, bodyAt);
    if (endAt == std::string_view::npos) break;
    // Moved past the block before any of the skips below; otherwise the next search would find the
    // same marker again and never finish.
    at = endAt + end.size();
    if (label != PEM_STRING_X509 && label != PEM_STRING_X509_OLD) continue;
    const std::string_view body = text.substr(bodyAt, endAt - bodyAt);
    // A colon is no Base64 character, so without this test the decoder would fail and end the scan
    // instead of passing over one block.
    if (body.find(':') != std::string_view::npos) continue;  // header lines: an encrypted block
    std::string der;
    if (!DecodeBase64(body, der)) break;
    if (!der.empty()) out.push_back(std::move(der));
  }
  return out;
}

}  // namespace vt::certder
