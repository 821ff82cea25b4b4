// The XML form of message and bundle files (described in mail_message.h), with pugixml.
#include <pugixml.hpp>

#include "core/base/text.h"
#include "platform/mail/mail_internal.h"

namespace vt {

using namespace mailimpl;

namespace {

// Text that XML 1.0 carries as it is: valid UTF-8 without control characters other than
// tab, CR and LF.
bool XmlSafe(std::string_view s) {
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 && c != '\t' && c != '\r' && c != '\n') return false;
  }
  return IsValidUtf8(s);
}

void PutText(pugi::xml_node parent, const char* name, std::string_view value) {
  pugi::xml_node n = parent.append_child(name);
  if (XmlSafe(value)) {
    if (!value.empty()) n.text().set(value.data(), value.size());
  } else {
    n.append_attribute("encoding") = "base64";
    std::string b = Base64Encode(value);
    n.text().set(b.data(), b.size());
  }
}

void PutIfAny(pugi::xml_node parent, const char* name, std::string_view value) {
  if (!value.empty()) PutText(parent, name, value);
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
        !Text(n.child("content-disposition"), p.disposition) || !Text(n.child("content-id"), p.contentId))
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
  static void Write(const MailMessage& m, pugi::xml_node e) {
    e.append_attribute("version") = 1;
    pugi::xml_node header = e.append_child("header");
    for (const auto& h : m.Headers()) {
      pugi::xml_node f = header.append_child("field");
      PutText(f, "name", h.name);
      PutText(f, "value", h.value);
    }
    // The raw subject again, where scans look for it; never base64, so raw 8-bit text is
    // shown as Windows-1252 here (the header list above keeps the bytes).
    std::string subject = m.RawHeaderValue("Subject");
    if (!IsValidUtf8(subject)) subject = Cp1252ToUtf8(subject);
    std::string clean;
    for (char c : subject)
      if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') clean.push_back(c);
    e.append_child("subject").text().set(clean.data(), clean.size());
    pugi::xml_node sec = e.append_child("security");
    sec.append_attribute("signedOnReceipt") = m.SignedOnReceipt();
    sec.append_attribute("signaturesValid") = m.SignaturesValidFlag();
    sec.append_attribute("encryptedOnReceipt") = m.EncryptedOnReceipt();
    sec.append_attribute("decrypted") = m.DecryptedFlag();
    sec.append_attribute("signOnSend") = m.SignOnSend();
    sec.append_attribute("encryptOnSend") = m.EncryptOnSend();
    PutIfAny(sec, "signer", m.SignerText());
    PutIfAny(sec, "encrypter", m.EncrypterText());
    auto body = [&](const char* name, const MailMessage::Body& b) {
      if (b.text.empty() && b.contentType.empty()) return;
      pugi::xml_node n = e.append_child(name);
      PutText(n, "content-type", b.contentType);
      PutIfAny(n, "content-transfer-encoding", b.transferEncoding);
      PutText(n, "text", b.text);
    };
    body("plain", m.PlainBody());
    body("html", m.HtmlBody());
    auto parts = [&](const char* name, const std::vector<MailPart>& ps) {
      if (ps.empty()) return;
      pugi::xml_node list = e.append_child(name);
      for (const auto& p : ps) {
        pugi::xml_node n = list.append_child("part");
        PutText(n, "name", p.name);
        PutIfAny(n, "content-type", p.contentType);
        PutIfAny(n, "content-transfer-encoding", p.transferEncoding);
        PutIfAny(n, "content-disposition", p.disposition);
        PutIfAny(n, "content-id", p.contentId);
        std::string b = Base64Encode(p.Bytes());
        n.append_child("data").text().set(b.data(), b.size());
      }
    };
    parts("attachments", m.Attachments());
    parts("related", m.RelatedParts());
    if (!m.AttachedMessages().empty()) {
      pugi::xml_node list = e.append_child("messages");
      for (const auto& sub : m.AttachedMessages()) Write(sub, list.append_child("email"));
    }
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
struct StringWriter : pugi::xml_writer {
  std::string out;
  void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};
std::string Save(const pugi::xml_document& doc) {
  StringWriter w;
  doc.save(w, "  ", pugi::format_indent, pugi::encoding_utf8);
  return std::move(w.out);
}
}  // namespace

std::string MailCodec::MessageToXml(const MailMessage& m) {
  pugi::xml_document doc;
  MailXml::Write(m, doc.append_child("email"));
  return Save(doc);
}

std::string MailCodec::BundleToXml(const std::vector<MailMessage>& ms) {
  pugi::xml_document doc;
  pugi::xml_node b = doc.append_child("bundle");
  b.append_attribute("version") = 1;
  for (const auto& m : ms) MailXml::Write(m, b.append_child("email"));
  return Save(doc);
}

bool MailCodec::XmlToMessages(std::string_view xml, std::vector<MailMessage>& out, std::string& error) {
  out.clear();
  pugi::xml_document doc;
  // No line-end normalisation: bodies keep their CR LF.
  unsigned opts = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_ws_pcdata_single;
  pugi::xml_parse_result res = doc.load_buffer(xml.data(), xml.size(), opts, pugi::encoding_utf8);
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
  error = rootName.empty() ? "the file holds no XML element" : "not a message or bundle file (root <" + std::string(rootName) + ">)";
  return false;
}

}  // namespace vt
