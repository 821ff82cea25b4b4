// The XML form of message and bundle files (described in mail_message.h), with pugixml.
#include <pugixml.hpp>

#include <algorithm>
#include <functional>

#include "base/text.h"
#include "platform/mail/mail_internal.h"

namespace vt {

using namespace mailimpl;

namespace {

// How the writer treats each byte of a text: copied, written as an entity, a control
// character XML 1.0 cannot carry, or a byte of a multi-byte character (the text must then
// be valid UTF-8).
enum ByteKind : unsigned char { kPlain, kEntity, kControl, kHigh };
struct ByteKinds {
  ByteKind kind[256];
  constexpr ByteKinds() : kind() {
    for (int c = 0; c < 256; ++c)
      kind[c] = c >= 0x80 ? kHigh : (c < 0x20 && c != '\t' && c != '\r' && c != '\n') ? kControl : kPlain;
    kind[static_cast<unsigned char>('&')] = kind[static_cast<unsigned char>('<')] =
        kind[static_cast<unsigned char>('>')] = kind[static_cast<unsigned char>('\r')] = kEntity;
  }
};
constexpr ByteKinds kByteKinds;

const char* Entity(char c) {
  switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    default: return "&#13;";  // CR: survives readers that normalise line ends
  }
}

// The XML is written by hand: one pass into one buffer, attachment bytes encoded straight
// into it. pugixml reads it.
// With a sink, the text built so far goes to it whenever it passes a megabyte, so that a
// message of any size is written without being held twice.
struct Out {
  std::string s;
  std::function<bool(std::string_view)> sink;
  bool failed = false;
  bool outline = false;  // the bodies' texts and the parts' bytes are left out
  static constexpr std::size_t kPiece = 1u << 20;

  void Spill() {
    if (!sink || s.size() < kPiece) return;
    if (!failed && !sink(s)) failed = true;
    s.clear();
  }
  bool Finish() {
    if (sink && !s.empty() && !failed && !sink(s)) failed = true;
    s.clear();
    return !failed;
  }

  // Appends the text escaped; false (and nothing appended) when XML 1.0 cannot carry it as
  // it is: a control character other than tab, CR and LF, or bytes that are not UTF-8.
  // With a sink, a text long enough to be passed on in pieces is judged whole first (a
  // piece passed on cannot be taken back).
  bool Escaped(std::string_view v) {
    if (!sink || s.size() + v.size() < kPiece) return Append(v, false);
    if (!Carried(v)) return false;
    while (!v.empty()) {
      const std::string_view piece = v.substr(0, kPiece);
      v.remove_prefix(piece.size());
      Append(piece, true);
      Spill();
    }
    return true;
  }
  // True when XML 1.0 carries the text as it is.
  static bool Carried(std::string_view v) {
    bool high = false;
    for (char c : v) {
      const ByteKind k = kByteKinds.kind[static_cast<unsigned char>(c)];
      if (k == kControl) return false;
      if (k == kHigh) high = true;
    }
    return !high || IsValidUtf8(v);
  }
  // checked: the text is known to be carried as it is (a piece may then end inside a
  // character).
  bool Append(std::string_view v, bool checked) {
    const std::size_t mark = s.size();
    bool high = false;
    std::size_t run = 0;  // runs of plain characters are copied whole
    for (std::size_t i = 0; i < v.size(); ++i) {
      const ByteKind k = kByteKinds.kind[static_cast<unsigned char>(v[i])];
      if (k == kPlain) continue;
      if (k == kHigh) {
        high = true;
        continue;
      }
      if (k == kControl && !checked) {
        s.resize(mark);
        return false;
      }
      s.append(v.data() + run, i - run);
      s += Entity(v[i]);
      run = i + 1;
    }
    s.append(v.data() + run, v.size() - run);
    if (high && !checked && !IsValidUtf8(v)) {
      s.resize(mark);
      return false;
    }
    return true;
  }
  void Indent(int depth) { s.append(static_cast<std::size_t>(depth) * 2, ' '); }
  // <name>text</name> on its own line; base64 with encoding="base64" when the text cannot
  // be carried as it is.
  void Text(int depth, const char* name, std::string_view value) {
    Indent(depth);
    s += '<';
    s += name;
    s += '>';
    if (!Escaped(value)) {
      s.pop_back();
      s += " encoding=\"base64\">";
      AppendBase64(value);
    }
    s += "</";
    s += name;
    s += ">\n";
  }
  void TextIfAny(int depth, const char* name, std::string_view value) {
    if (!value.empty()) Text(depth, name, value);
  }
  void Open(int depth, const char* name) {
    Indent(depth);
    s += '<';
    s += name;
    s += ">\n";
  }
  void Close(int depth, const char* name) {
    Indent(depth);
    s += "</";
    s += name;
    s += ">\n";
  }
  void AppendBase64(std::string_view bytes) {
    if (!sink) return Base64Append(bytes, s);
    // Whole groups of three bytes a piece: the text is the same as in one go.
    while (!bytes.empty()) {
      const std::string_view piece = bytes.substr(0, kPiece / 4 * 3);
      bytes.remove_prefix(piece.size());
      Base64Append(piece, s);
      Spill();
    }
  }
};

std::size_t EstimateXml(const MailMessage& m) {
  std::size_t n = 1024 + m.PlainBody().text.size() * 11 / 10 + m.HtmlBody().text.size() * 11 / 10;
  for (const auto& h : m.Headers()) n += h.name.size() + h.value.size() + 64;
  for (const auto& p : m.Attachments()) n += p.Bytes().size() / 3 * 4 + 512;
  for (const auto& p : m.RelatedParts()) n += p.Bytes().size() / 3 * 4 + 512;
  for (const auto& sub : m.AttachedMessages()) n += EstimateXml(sub);
  return n;
}

struct Reader {
  std::string error;

  bool Text(pugi::xml_node n, std::string& out) {
    out.clear();
    if (!n) return true;
    const char* t = n.text().get();
    if (std::string_view(n.attribute("encoding").value()) == "base64") {
      if (!Base64Decode(t, out)) {
        error = std::string("invalid base64 in <") + n.name() + "> at offset " + std::to_string(n.offset_debug());
        return false;
      }
      return true;
    }
    out = t;
    return true;
  }

  bool ReadBody(pugi::xml_node n, MailMessage::Body& b) {
    if (!n) return true;
    return Text(n.child("text"), b.text) && Text(n.child("content-type"), b.contentType) &&
           Text(n.child("content-transfer-encoding"), b.transferEncoding);
  }

  bool ReadPart(pugi::xml_node n, MailPart& p) {
    std::string data;
    if (!Text(n.child("name"), p.name) || !Text(n.child("content-type"), p.contentType) ||
        !Text(n.child("content-transfer-encoding"), p.transferEncoding) ||
        !Text(n.child("content-disposition"), p.disposition) || !Text(n.child("content-id"), p.contentId) ||
        !Text(n.child("content-location"), p.contentLocation))
      return false;
    if (!Base64Decode(n.child("data").text().get(), data)) {
      error = "invalid base64 in <data> at offset " + std::to_string(n.offset_debug());
      return false;
    }
    p.data = std::make_shared<const std::string>(std::move(data));
    return true;
  }
};

int Flag(pugi::xml_node n, const char* name) { return n.attribute(name).as_int(0); }

}  // namespace

struct MailXml {
  static void Write(const MailMessage& m, Out& o, int d) {
    o.Indent(d);
    o.s += "<email version=\"1\">\n";
    o.Open(d + 1, "header");
    for (const auto& h : m.Headers()) {
      o.Indent(d + 2);
      o.s += "<field>\n";
      o.Text(d + 3, "name", h.name);
      o.Text(d + 3, "value", h.value);
      o.Indent(d + 2);
      o.s += "</field>\n";
    }
    o.Close(d + 1, "header");
    // The raw subject again, where scans look for it; never base64, so raw 8-bit text is
    // shown here as DecodeText reads it (the header list above keeps the bytes).
    const std::string subject = DecodeText(m.RawHeaderValue("Subject"));
    std::string clean;
    for (char c : subject)
      if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') clean.push_back(c);
    o.Indent(d + 1);
    o.s += "<subject>";
    o.Escaped(clean);  // valid UTF-8 without control characters: always carried as it is
    o.s += "</subject>\n";
    o.Indent(d + 1);
    o.s += "<security signedOnReceipt=\"" + std::to_string(m.SignedOnReceipt()) + "\" signaturesValid=\"" +
           std::to_string(m.SignaturesValidFlag()) + "\" encryptedOnReceipt=\"" +
           std::to_string(m.EncryptedOnReceipt()) + "\" decrypted=\"" + std::to_string(m.DecryptedFlag()) +
           "\" signOnSend=\"" + std::to_string(m.SignOnSend()) + "\" encryptOnSend=\"" +
           std::to_string(m.EncryptOnSend()) + "\">\n";
    o.TextIfAny(d + 2, "signer", m.SignerText());
    o.TextIfAny(d + 2, "encrypter", m.EncrypterText());
    o.Close(d + 1, "security");
    auto body = [&](const char* name, const MailMessage::Body& b) {
      if (b.text.empty() && b.contentType.empty()) return;
      o.Open(d + 1, name);
      o.Text(d + 2, "content-type", b.contentType);
      o.TextIfAny(d + 2, "content-transfer-encoding", b.transferEncoding);
      o.Text(d + 2, "text", o.outline ? std::string_view() : std::string_view(b.text));
      o.Close(d + 1, name);
    };
    body("plain", m.PlainBody());
    body("html", m.HtmlBody());
    auto parts = [&](const char* name, const std::vector<MailPart>& ps) {
      if (ps.empty()) return;
      o.Open(d + 1, name);
      for (const auto& p : ps) {
        o.Open(d + 2, "part");
        o.Text(d + 3, "name", p.name);
        o.TextIfAny(d + 3, "content-type", p.contentType);
        o.TextIfAny(d + 3, "content-transfer-encoding", p.transferEncoding);
        o.TextIfAny(d + 3, "content-disposition", p.disposition);
        o.TextIfAny(d + 3, "content-id", p.contentId);
        o.TextIfAny(d + 3, "content-location", p.contentLocation);
        o.Indent(d + 3);
        o.s += "<data>";
        if (!o.outline) o.AppendBase64(p.Bytes());
        o.s += "</data>\n";
        o.Close(d + 2, "part");
      }
      o.Close(d + 1, name);
    };
    parts("attachments", m.Attachments());
    parts("related", m.RelatedParts());
    if (!m.AttachedMessages().empty()) {
      o.Open(d + 1, "messages");
      for (const auto& sub : m.AttachedMessages()) Write(sub, o, d + 2);
      o.Close(d + 1, "messages");
    }
    o.Close(d, "email");
  }

  static bool Read(pugi::xml_node e, MailMessage& m, Reader& r, int depth) {
    if (depth > MailMessage::MaxNesting) {
      r.error = "attached messages nested too deep";
      return false;
    }
    for (pugi::xml_node f : e.child("header").children("field")) {
      MailMessage::Header h;
      if (!r.Text(f.child("name"), h.name) || !r.Text(f.child("value"), h.value)) return false;
      if (h.name.empty()) continue;
      m.headers_.push_back(std::move(h));
    }
    pugi::xml_node sec = e.child("security");
    m.sec_.signedOnReceipt = Flag(sec, "signedOnReceipt");
    m.sec_.signaturesValid = Flag(sec, "signaturesValid");
    m.sec_.encryptedOnReceipt = Flag(sec, "encryptedOnReceipt");
    m.sec_.decrypted = Flag(sec, "decrypted");
    m.sec_.signOnSend = Flag(sec, "signOnSend");
    m.sec_.encryptOnSend = Flag(sec, "encryptOnSend");
    if (!r.Text(sec.child("signer"), m.sec_.signer) || !r.Text(sec.child("encrypter"), m.sec_.encrypter)) return false;
    if (!r.ReadBody(e.child("plain"), m.plain_) || !r.ReadBody(e.child("html"), m.html_)) return false;
    for (pugi::xml_node p : e.child("attachments").children("part")) {
      MailPart part;
      if (!r.ReadPart(p, part)) return false;
      m.attachments_.push_back(std::move(part));
    }
    for (pugi::xml_node p : e.child("related").children("part")) {
      MailPart part;
      if (!r.ReadPart(p, part)) return false;
      m.related_.push_back(std::move(part));
    }
    for (pugi::xml_node sub : e.child("messages").children("email")) {
      MailMessage s;
      if (!Read(sub, s, r, depth + 1)) return false;
      m.messages_.push_back(std::move(s));
    }
    return true;
  }
};

namespace {
constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
}

std::string MailCodec::MessageToXml(const MailMessage& m) {
  Out o;
  o.s.reserve(EstimateXml(m));
  o.s += kDeclaration;
  MailXml::Write(m, o, 0);
  return std::move(o.s);
}

std::string MailCodec::MessageXmlOutline(const MailMessage& m) {
  Out o;
  o.outline = true;
  o.s += kDeclaration;
  MailXml::Write(m, o, 0);
  return std::move(o.s);
}

bool MailCodec::WriteMessageXml(const MailMessage& m, const std::function<bool(std::string_view)>& sink) {
  Out o;
  o.sink = sink;
  o.s.reserve(Out::kPiece + (Out::kPiece >> 2));
  o.s += kDeclaration;
  MailXml::Write(m, o, 0);
  return o.Finish();
}

std::size_t MailCodec::XmlSizeEstimate(const MailMessage& m) { return EstimateXml(m); }

std::string MailCodec::BundleHead() { return std::string(kDeclaration) + "<bundle version=\"1\">\n"; }
std::string MailCodec::BundleTail() { return "</bundle>\n"; }
bool MailCodec::WriteBundleEntry(const MailMessage& m, const std::function<bool(std::string_view)>& sink) {
  Out o;
  o.sink = sink;
  o.s.reserve(std::min(EstimateXml(m), Out::kPiece + (Out::kPiece >> 2)));
  MailXml::Write(m, o, 1);
  return o.Finish();
}

std::string MailCodec::BundleToXml(const std::vector<MailMessage>& ms) {
  Out o;
  std::size_t n = 256;
  for (const auto& m : ms) n += EstimateXml(m);
  o.s.reserve(n);
  o.s += kDeclaration;
  o.s += "<bundle version=\"1\">\n";
  for (const auto& m : ms) MailXml::Write(m, o, 1);
  o.s += "</bundle>\n";
  return std::move(o.s);
}

namespace {
// No line-end normalisation: bodies keep a CR LF that was written raw.
constexpr unsigned kParseOptions = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_ws_pcdata_single;
bool FromDocument(pugi::xml_document& doc, const pugi::xml_parse_result& res, std::vector<MailMessage>& out,
                  std::string& error);
}  // namespace

bool MailCodec::XmlToMessages(std::string_view xml, std::vector<MailMessage>& out, std::string& error) {
  pugi::xml_document doc;
  pugi::xml_parse_result res = doc.load_buffer(xml.data(), xml.size(), kParseOptions, pugi::encoding_utf8);
  return FromDocument(doc, res, out, error);
}

bool MailCodec::XmlToMessagesInPlace(std::string& xml, std::vector<MailMessage>& out, std::string& error) {
  pugi::xml_document doc;
  pugi::xml_parse_result res = doc.load_buffer_inplace(xml.data(), xml.size(), kParseOptions, pugi::encoding_utf8);
  return FromDocument(doc, res, out, error);
}

namespace {
bool FromDocument(pugi::xml_document& doc, const pugi::xml_parse_result& res, std::vector<MailMessage>& out,
                  std::string& error) {
  out.clear();
  if (!res) {
    error = std::string("not a well-formed XML file (") + res.description() + " at offset " +
            std::to_string(res.offset) + ")";
    return false;
  }
  pugi::xml_node root = doc.document_element();
  std::string_view rootName = root.name();
  Reader r;
  if (rootName == "email") {
    MailMessage m;
    if (!MailXml::Read(root, m, r, 0)) {
      error = r.error;
      return false;
    }
    out.push_back(std::move(m));
    return true;
  }
  if (rootName == "bundle") {
    for (pugi::xml_node e : root.children("email")) {
      MailMessage m;
      if (!MailXml::Read(e, m, r, 0)) {
        error = r.error;
        out.clear();
        return false;
      }
      out.push_back(std::move(m));
    }
    return true;
  }
  error = rootName.empty() ? "the file holds no XML element"
                           : "not a message or bundle file (root <" + std::string(rootName) + ">)";
  return false;
}

}  // namespace

}  // namespace vt
