// The e-mail object's fields, parts and files.
#include "platform/mail/mail_message.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>

#include "base/atomic_write.h"
#include "base/file_names.h"
#include "base/file_system.h"
#include "base/text.h"
#include "platform/mail/mail_internal.h"

namespace vt {

using namespace mailimpl;

namespace {
// Bytes() returns a reference, so a part with no content needs an object that outlives the call;
// this one stands in for all such parts.
const std::string kEmpty;

// Guard of the index-based accessors: a negative index, or one at or past n, gives the caller's
// empty result instead of an access outside the vector.
bool InRange(int32_t i, std::size_t n) { return i >= 0 && static_cast<std::size_t>(i) < n; }

// Adds a slash only where one is missing: "out" and "out/" with "a.txt" both give "out/a.txt". An
// empty folder gives the bare name, which is relative to the current directory.
std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

}  // namespace

// Tests existence, then kind, then size, so that the reason names the first thing wrong. stat
// follows symbolic links, so a link to a regular file is accepted.
bool mailimpl::ReadWholeFile(const std::string& path, std::size_t limit, std::string& out, std::string& error) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    error = "File not found: " + path;
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error = "Not a file: " + path;
    return false;
  }
  // A file of exactly `limit` bytes still passes. The limit is handed to the read as well, since
  // the file may have grown after stat looked at it.
  if (static_cast<uint64_t>(st.st_size) > limit) {
    error = "File too large: " + path;
    return false;
  }
  if (!modTools::ReadAllBytes(path, out, limit)) {
    error = "Cannot read file: " + path;
    return false;
  }
  return true;
}

// A part without data reads as empty, so callers need no null test. The reference is good only
// while something still holds the part's data.
const std::string& MailPart::Bytes() const { return data ? *data : kEmpty; }

// The name only has to begin with the prefix, in any letter case; the bare prefix counts as well.
bool IsOwnField(std::string_view name) {
  return name.size() >= kOwnFieldPrefix.size() && EqualsNoCase(name.substr(0, kOwnFieldPrefix.size()), kOwnFieldPrefix);
}

MailMessage::MailMessage() = default;
MailMessage::~MailMessage() = default;
MailMessage::MailMessage(const MailMessage&) = default;
MailMessage& MailMessage::operator=(const MailMessage&) = default;
// The moves are noexcept so that a std::vector of messages moves its elements when it grows;
// without that it would copy them, because the type can be copied.
MailMessage::MailMessage(MailMessage&&) noexcept = default;
MailMessage& MailMessage::operator=(MailMessage&&) noexcept = default;

// Compares the contents, not the pointers to them, so a part with no data equals one holding an
// empty string. zipDepth is not compared.
bool operator==(const MailPart& a, const MailPart& b) {
  return a.name == b.name && a.contentType == b.contentType && a.transferEncoding == b.transferEncoding &&
         a.disposition == b.disposition && a.contentId == b.contentId && a.contentLocation == b.contentLocation &&
         a.Bytes() == b.Bytes();
}

// The pending name in fromNameOnly_, the last error and the count of unpacked bytes are not
// compared: they are working state beside the content. A new field that is part of the content has
// to be added here.
bool MailMessage::operator==(const MailMessage& o) const {
  return headers_ == o.headers_ && plain_ == o.plain_ && html_ == o.html_ && attachments_ == o.attachments_ &&
         related_ == o.related_ && messages_ == o.messages_ && sec_ == o.sec_;
}

// --- MIME and files ------------------------------------------------------------------------

std::optional<MailMessage> MailMessage::FromMime(std::string_view bytes, std::string* error) {
  // The reason is written only on failure, and only when the caller passed a place for it.
  MailMessage m;
  std::string err;
  if (!MailCodec::ParseMime(bytes, m, err)) {
    if (error) *error = err;
    return std::nullopt;
  }
  return m;
}

std::string MailMessage::ToMime(bool includeBcc) const { return MailCodec::BuildMime(*this, includeBcc, false); }

// The saved message keeps its Bcc recipients, unlike the MHT form below, which leaves them out.
// Success clears lastError_, so a text left there never belongs to an earlier save.
int MailMessage::SaveEmlFile(const std::string& path) const {
  if (!modTools::AtomicWriteFile(path, ToMime(true))) {
    lastError_ = "Cannot write file: " + path;
    return 0;
  }
  lastError_.clear();
  return 1;
}

int MailMessage::SaveMhtFile(const std::string& path) const {
  if (!modTools::AtomicWriteFile(path, MailCodec::BuildMime(*this, false, true))) {
    lastError_ = "Cannot write file: " + path;
    return 0;
  }
  lastError_.clear();
  return 1;
}

// Parses into a separate message and moves it over this one only at the end. A file that cannot be
// read or parsed therefore changes nothing here but lastError_.
int MailMessage::LoadEmlFile(const std::string& path) {
  std::string bytes, err;
  if (!ReadWholeFile(path, MaxMessageBytes, bytes, err)) {
    lastError_ = err;
    return 0;
  }
  MailMessage m;
  if (!MailCodec::ParseMime(bytes, m, err)) {
    lastError_ = err;
    return 0;
  }
  *this = std::move(m);
  // Cleared after the move, not before, because the assignment brings in the other object's
  // lastError_ too.
  lastError_.clear();
  return 1;
}

std::string MailMessage::ToXml() const { return MailCodec::MessageToXml(*this); }
std::string MailMessage::ToXmlOutline() const { return MailCodec::MessageXmlOutline(*this); }

std::optional<MailMessage> MailMessage::FromXml(std::string_view xml, std::string* error) {
  std::vector<MailMessage> ms;
  std::string err;
  if (!MailCodec::XmlToMessages(xml, ms, err)) {
    if (error) *error = err;
    return std::nullopt;
  }
  // Stricter than ReadXmlFile: a bundle of two or more is refused here, while ReadXmlFile takes
  // the first message and drops the others.
  if (ms.size() != 1) {
    if (error) *error = ms.empty() ? "The file holds no message." : "The file holds more than one message.";
    return std::nullopt;
  }
  return std::move(ms[0]);
}

// A null gate means that the write cannot be stopped. A stop and a failed write both give 0 with
// the same error text, so a caller that must tell them apart has to look at the gate itself.
int MailMessage::WriteXmlFile(const std::string& path, modTools::StopGate* gate) const {
  // A large message streams to its file instead of being built as one text first.
  bool ok;
  // The limit is 8 MiB (8 << 20 = 8,388,608) of estimated text; an estimate of exactly that still
  // takes the path that builds the text in memory.
  if (MailCodec::XmlSizeEstimate(*this) > (8u << 20)) {
    modTools::AtomicFileWriter file(path);
    // Commit runs only after the whole text was taken, so a stop or a failed write part of the way
    // through never puts a partial file in place.
    ok = MailCodec::WriteMessageXml(*this,
                                    [&](std::string_view bytes) {
                                      // The gate is looked at before each piece, so a stop takes
                                      // effect at the next piece, about a megabyte on, rather than
                                      // at the end of the file. Returning false makes
                                      // WriteMessageXml give up.
                                      return !(gate && gate->stop.load()) && file.Write(bytes);
                                    }) &&
         file.Commit(gate);
  } else {
    ok = !(gate && gate->stop.load()) && modTools::AtomicWriteFile(path, ToXml(), false, gate);
  }
  if (!ok) {
    lastError_ = "Cannot write file: " + path;
    return 0;
  }
  lastError_.clear();
  return 1;
}

int MailMessage::ReadXmlFile(const std::string& path) {
  std::string bytes, err;
  // The limit is 1 GiB (1024 << 20 = 1,073,741,824 bytes), which still fits the 32-bit unsigned
  // arithmetic used here.
  if (!ReadWholeFile(path, 1024u << 20, bytes, err)) {
    lastError_ = err;
    return 0;
  }
  std::vector<MailMessage> ms;
  // The parser works in `bytes` itself, which spares a second copy of a file that may be very
  // large. The buffer no longer holds the file's text afterwards and must not be used again.
  if (!MailCodec::XmlToMessagesInPlace(bytes, ms, err)) {
    lastError_ = path + ": " + err;
    return 0;
  }
  if (ms.empty()) {
    lastError_ = path + ": the file holds no message";
    return 0;
  }
  *this = std::move(ms[0]);
  lastError_.clear();
  return 1;
}

// --- header fields -------------------------------------------------------------------------

std::string MailMessage::HeaderNameAt(int32_t i) const { return InRange(i, headers_.size()) ? headers_[i].name : ""; }

// Gives the first field of that name, still encoded. A missing field and a field with an empty
// value both give "", so this cannot be used to test whether a field is there.
std::string MailMessage::RawHeaderValue(std::string_view name) const {
  for (const auto& h : headers_)
    if (EqualsNoCase(h.name, name)) return h.value;
  return {};
}

std::string MailMessage::HeaderValue(std::string_view name) const { return DecodeHeaderText(RawHeaderValue(name)); }

namespace {
// A line break inside a value would end the field in the written header and start another, so each
// CR and each LF becomes a blank: "a\r\nb" gives "a", two blanks, "b". Trimming comes last so that
// blanks made from breaks at the ends go too.
std::string CleanValue(std::string_view v) {
  std::string out(v);
  for (char& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  return TrimWhite(out);
}
// Accepts bytes 33 to 126 except the colon, which ends the name in a header line. Blanks, control
// characters and 8-bit bytes are refused, and so is an empty name.
bool ValidFieldName(std::string_view n) {
  if (n.empty()) return false;
  for (char c : n) {
    auto u = static_cast<unsigned char>(c);
    if (u <= 32 || u >= 127 || c == ':') return false;
  }
  return true;
}
// Leaves at most one field of the name. An empty value removes them all, a new name goes to the
// end, and an existing one keeps its place: with fields of the name at positions 1 and 4, position
// 1 takes the value and 4 is erased. The value must already be cleaned and encoded.
void SetRaw(std::vector<MailMessage::Header>& hs, std::string_view name, std::string value) {
  auto it = std::find_if(hs.begin(), hs.end(), [&](const auto& h) { return EqualsNoCase(h.name, name); });
  if (value.empty()) {
    hs.erase(std::remove_if(hs.begin(), hs.end(), [&](const auto& h) { return EqualsNoCase(h.name, name); }), hs.end());
    return;
  }
  if (it == hs.end()) {
    hs.push_back({std::string(name), std::move(value)});
    return;
  }
  it->value = std::move(value);
  auto first = it - hs.begin();
  // The search starts one past the field just set; starting at the beginning would erase that one
  // as well.
  hs.erase(std::remove_if(hs.begin() + first + 1, hs.end(), [&](const auto& h) { return EqualsNoCase(h.name, name); }),
           hs.end());
}
}  // namespace

// A name that cannot stand in a header is ignored without any report. An empty value removes the
// field.
void MailMessage::SetHeaderField(std::string_view name, std::string_view value) {
  if (!ValidFieldName(name)) return;
  // FromDisplayName and FromEmailAddress look at fromNameOnly_ before the field, so a name left
  // there would hide the new value.
  if (EqualsNoCase(name, "from")) fromNameOnly_.clear();
  std::string v = CleanValue(value);
  SetRaw(headers_, name, v.empty() ? std::string() : EncodeHeaderText(v));
}

std::string MailMessage::SubjectText() const { return HeaderValue("Subject"); }
void MailMessage::SetSubjectText(std::string_view utf8) {
  // An empty subject keeps its field: a letter without a subject still has one.
  std::string v = CleanValue(utf8);
  // SetRaw removes a field that is given an empty value, so a placeholder goes in first. That
  // leaves exactly one Subject field, and the loop below then gives it the real value, which may
  // be empty.
  SetRaw(headers_, "Subject", "x");
  for (auto& h : headers_)
    if (EqualsNoCase(h.name, "subject")) h.value = v.empty() ? std::string() : EncodeHeaderText(v);
}

void MailMessage::SetBodyText(std::string_view utf8) {
  plain_.text = DecodeText(utf8);
  // A content type that is already set stays; the default goes only to a body that has none.
  if (plain_.contentType.empty()) plain_.contentType = "text/plain; charset=utf-8";
}
void MailMessage::ComposeHtmlBody(std::string_view html) { ReplaceHtmlBody(html); }
void MailMessage::ReplaceHtmlBody(std::string_view html) {
  html_.text = DecodeText(html);
  // Empty text resets the whole body, content type included, so the next text set here starts
  // again with the default type.
  if (html_.text.empty()) {
    html_ = Body{};
    return;
  }
  if (html_.contentType.empty()) html_.contentType = "text/html; charset=utf-8";
}

// --- addresses -----------------------------------------------------------------------------

std::string MailMessage::FromEmailAddress() const {
  if (!fromNameOnly_.empty()) return {};  // the field holds only a name so far
  auto l = ParseAddressList(RawHeaderValue("From"));
  return l.empty() ? std::string() : l[0].addr;
}
std::string MailMessage::FromDisplayName() const {
  // While only a name is known, the From field holds that bare name, which is no mailbox to parse;
  // the pending name is returned just as it was set.
  if (!fromNameOnly_.empty()) return fromNameOnly_;
  const std::string raw = RawHeaderValue("From");
  auto l = ParseAddressList(raw);
  // With no mailbox in the field, a sender such as "MAILER-DAEMON <>" still gives its name.
  return l.empty() ? NameOfNullAddress(raw) : l[0].name;
}
std::string MailMessage::FromLine() const { return HeaderValue("From"); }
void MailMessage::SetFromEmailAddress(std::string_view addr) {
  std::string a = CleanValue(addr);
  // The name has to be read before fromNameOnly_ is cleared, as it may be held only there. Setting
  // the name "Sales" and then an address thus ends in one mailbox with both.
  std::string name = FromDisplayName();
  fromNameOnly_.clear();
  if (a.empty()) {
    // Without an address only the name is left to show.
    fromNameOnly_ = name;
    // With neither address nor name the value is empty, and SetRaw removes the field.
    SetRaw(headers_, "From", name.empty() ? std::string() : EncodeHeaderText(name));
    return;
  }
  SetRaw(headers_, "From", FormatAddress(name, a));
}
void MailMessage::SetFromDisplayName(std::string_view name) {
  std::string n = CleanValue(name);
  // Read before fromNameOnly_ is cleared: a pending name makes FromEmailAddress give "". Once it
  // is cleared, the bare name in the field would be parsed as if it were an address list.
  std::string addr = FromEmailAddress();
  fromNameOnly_.clear();
  if (addr.empty()) {
    fromNameOnly_ = n;
    SetRaw(headers_, "From", n.empty() ? std::string() : EncodeHeaderText(n));
    return;
  }
  SetRaw(headers_, "From", FormatAddress(n, addr));
}
void MailMessage::SetFromLine(std::string_view line) {
  std::string v = CleanValue(line);
  fromNameOnly_.clear();
  auto l = ParseAddressList(v);
  // Exactly one mailbox with an address is written in the normal form. Any other line, such as a
  // list or plain words, is kept as encoded text, and an empty line removes the field.
  if (l.size() == 1 && !l[0].addr.empty())
    SetRaw(headers_, "From", FormatAddress(l[0].name, l[0].addr));
  else
    SetRaw(headers_, "From", v.empty() ? std::string() : EncodeHeaderText(v));
}
std::string MailMessage::ReplyToAddress() const {
  auto l = ParseAddressList(RawHeaderValue("Reply-To"));
  return l.empty() ? std::string() : l[0].addr;
}
void MailMessage::SetReplyToAddress(std::string_view addr) {
  std::string a = CleanValue(addr);
  SetRaw(headers_, "Reply-To", a.empty() ? std::string() : FormatAddress("", a));
}

OleDate MailMessage::MessageDate() const { return ParseDate(RawHeaderValue("Date")); }
void MailMessage::SetMessageDate(OleDate localDate) { SetRaw(headers_, "Date", FormatDate(localDate)); }

namespace {
// Reads only the first field of the name, as CountOf and AddressesOf do, so counts and indexes
// agree. The list is parsed anew on each call; to walk a long list, take AddressesOf's result,
// which parses it once.
template <typename F>
std::string AtIndex(const std::vector<MailMessage::Header>& hs, const char* field, int32_t i, F pick) {
  for (const auto& h : hs)
    if (EqualsNoCase(h.name, field)) {
      auto l = ParseAddressList(h.value);
      return InRange(i, l.size()) ? pick(l[i]) : std::string();
    }
  return {};
}
int32_t CountOf(const std::vector<MailMessage::Header>& hs, const char* field) {
  for (const auto& h : hs)
    if (EqualsNoCase(h.name, field)) return static_cast<int32_t>(ParseAddressList(h.value).size());
  return 0;
}
std::vector<std::string> AddressesOf(const std::vector<MailMessage::Header>& hs, const char* field) {
  std::vector<std::string> out;
  for (const auto& h : hs)
    if (EqualsNoCase(h.name, field)) {
      std::vector<Address> l = ParseAddressList(h.value);
      out.reserve(l.size());
      for (Address& a : l) out.push_back(std::move(a.addr));
      break;
    }
  return out;
}
const auto kAddr = [](const Address& a) { return a.addr; };
const auto kName = [](const Address& a) { return a.name; };
}  // namespace

int32_t MailMessage::ToCount() const { return CountOf(headers_, "To"); }
std::string MailMessage::ToAddressAt(int32_t i) const { return AtIndex(headers_, "To", i, kAddr); }
std::string MailMessage::ToNameAt(int32_t i) const { return AtIndex(headers_, "To", i, kName); }
int32_t MailMessage::CcCount() const { return CountOf(headers_, "Cc"); }
std::string MailMessage::CcAddressAt(int32_t i) const { return AtIndex(headers_, "Cc", i, kAddr); }
std::string MailMessage::CcNameAt(int32_t i) const { return AtIndex(headers_, "Cc", i, kName); }
int32_t MailMessage::BccCount() const { return CountOf(headers_, "Bcc"); }
std::string MailMessage::BccAddressAt(int32_t i) const { return AtIndex(headers_, "Bcc", i, kAddr); }
std::string MailMessage::BccNameAt(int32_t i) const { return AtIndex(headers_, "Bcc", i, kName); }
std::vector<std::string> MailMessage::ToAddresses() const { return AddressesOf(headers_, "To"); }
std::vector<std::string> MailMessage::CcAddresses() const { return AddressesOf(headers_, "Cc"); }
std::vector<std::string> MailMessage::BccAddresses() const { return AddressesOf(headers_, "Bcc"); }

// Adds to the field instead of replacing it, whatever its name says. A recipient without an
// address is ignored even when it has a name.
void MailMessage::SetAddressList(std::string_view field, std::string_view name, std::string_view addr) {
  std::string a = CleanValue(addr);
  if (a.empty()) return;
  std::string one = FormatAddress(CleanValue(name), a);
  for (auto& h : headers_)
    if (EqualsNoCase(h.name, field)) {
      // Goes to the first field of the name, the one the readers above look at. An empty field
      // takes the mailbox alone, so that the list does not begin with a comma.
      h.value = h.value.empty() ? one : h.value + ", " + one;
      return;
    }
  headers_.push_back({std::string(field), one});
}
void MailMessage::AddToRecipient(std::string_view name, std::string_view addr) { SetAddressList("To", name, addr); }
void MailMessage::AddCcRecipient(std::string_view name, std::string_view addr) { SetAddressList("Cc", name, addr); }
void MailMessage::AddBccRecipient(std::string_view name, std::string_view addr) { SetAddressList("Bcc", name, addr); }

// --- parts ---------------------------------------------------------------------------------

namespace {
// The part's name as a bare file name. An attached message is a message file whatever its
// sender called it, so it opens in the message window.
std::string PartFileName(const MailPart& p) {
  // Only the type itself counts, without parameters and in lower case: "Message/RFC822; name=x"
  // gives "message/rfc822". With no semicolon, find gives npos and substr takes the whole text.
  const std::string type = ToLowerAscii(TrimWhite(std::string_view(p.contentType).substr(0, p.contentType.find(';'))));
  const bool message = type == "message/rfc822" || type == "message/global";
  const std::string name = modTools::SafeFileName(p.name);
  // An attached message named "notes.txt" becomes "notes.txt.eml". The longer name goes through
  // SafeFileName again because it is no longer the name that was cleaned above.
  return message && modTools::GetExtension(name) != "eml" ? modTools::SafeFileName(name + ".eml") : name;
}
}  // namespace

std::string MailMessage::AttachmentNameAt(int32_t i) const {
  return InRange(i, attachments_.size()) ? PartFileName(attachments_[i]) : "";
}
std::string MailMessage::AttachmentDataAt(int32_t i) const {
  return InRange(i, attachments_.size()) ? attachments_[i].Bytes() : "";
}
std::string MailMessage::AttachmentContentTypeAt(int32_t i) const {
  return InRange(i, attachments_.size()) ? attachments_[i].contentType : "";
}

namespace {
// The file is named by PartFileName, not by the raw name in the mail. `err` is the caller's
// lastError_, so success clears it here.
int SavePart(const MailPart& p, const std::string& folder, std::string& err) {
  std::string path = JoinPath(folder, PartFileName(p));
  if (!modTools::AtomicWriteFile(path, p.Bytes())) {
    err = "Cannot write file: " + path;
    return 0;
  }
  err.clear();
  return 1;
}
// Builds a part from decoded bytes. For the name "a.pdf" and no type given, the content type
// becomes application/pdf; name="a.pdf". "base64" is only a label on the part: `data` keeps the
// bytes as they are.
MailPart PartFromBytes(std::string_view name, std::string data, std::string_view contentType, const char* disposition) {
  MailPart p;
  p.name = DecodeText(name);
  std::string type = contentType.empty() ? GuessContentType(p.name) : std::string(contentType);
  p.contentType = type + "; name=\"" + p.name + "\"";
  p.transferEncoding = "base64";
  p.disposition = std::string(disposition) + "; filename=\"" + p.name + "\"";
  // The content is constant behind a shared pointer, so copies of a part can share one buffer and
  // none of them can change it for the others.
  p.data = std::make_shared<const std::string>(std::move(data));
  return p;
}
}  // namespace

int MailMessage::SaveAttachmentAt(int32_t i, const std::string& folder) const {
  if (!InRange(i, attachments_.size())) {
    lastError_ = "No attachment at index " + std::to_string(i);
    return 0;
  }
  return SavePart(attachments_[i], folder, lastError_);
}

// The file is read before the list is touched, so a failure adds nothing. When no name is given,
// or nothing is left of it after cleaning, the file's own name is used.
int MailMessage::AttachFile(const std::string& path, const std::string& name) {
  std::string bytes, err;
  if (!ReadWholeFile(path, MaxMessageBytes, bytes, err)) {
    lastError_ = err;
    return 0;
  }
  const std::string shown = name.empty() ? std::string() : modTools::SafeFileName(name);
  attachments_.push_back(
      PartFromBytes(shown.empty() ? modTools::GetFileName(path) : shown, std::move(bytes), {}, "attachment"));
  lastError_.clear();
  return 1;
}

// The name is not made into a file name here; PartFileName does that when the name is read back or
// the part is saved.
void MailMessage::AddAttachment(std::string_view name, std::string data, std::string_view contentType) {
  attachments_.push_back(PartFromBytes(name, std::move(data), contentType, "attachment"));
}

void MailMessage::RemoveAttachmentAt(int32_t i) {
  // The attachments after it move down by one, so a caller that removes several should go from the
  // highest index to the lowest. An index out of range does nothing.
  if (InRange(i, attachments_.size())) attachments_.erase(attachments_.begin() + i);
}
void MailMessage::RemoveAllAttachments() { attachments_.clear(); }

std::string MailMessage::RelatedContentIdAt(int32_t i) const {
  return InRange(i, related_.size()) ? related_[i].contentId : "";
}
std::string MailMessage::RelatedContentLocationAt(int32_t i) const {
  return InRange(i, related_.size()) ? related_[i].contentLocation : "";
}
std::string MailMessage::RelatedFileNameAt(int32_t i) const {
  return InRange(i, related_.size()) ? PartFileName(related_[i]) : "";
}
std::string MailMessage::RelatedDataAt(int32_t i) const {
  return InRange(i, related_.size()) ? related_[i].Bytes() : "";
}
int MailMessage::SaveRelatedAt(int32_t i, const std::string& folder) const {
  if (!InRange(i, related_.size())) {
    lastError_ = "No related part at index " + std::to_string(i);
    return 0;
  }
  return SavePart(related_[i], folder, lastError_);
}

// Returns the new part's content id, by which an HTML body can refer to it ("cid:" and the id). An
// empty result means failure, with the reason in lastError_.
std::string MailMessage::EmbedRelatedFile(const std::string& path) {
  std::string bytes, err;
  if (path.empty() || !ReadWholeFile(path, MaxMessageBytes, bytes, err)) {
    lastError_ = path.empty() ? "No file named" : err;
    return {};
  }
  MailPart p = PartFromBytes(modTools::GetFileName(path), std::move(bytes), {}, "inline");
  p.contentId = NewContentId();
  related_.push_back(std::move(p));
  lastError_.clear();
  return related_.back().contentId;
}

// Gives a copy: changes to the result do not reach the message held here.
MailMessage MailMessage::AttachedMessageAt(int32_t i) const {
  return InRange(i, messages_.size()) ? messages_[i] : MailMessage();
}
void MailMessage::AddAttachedMessage(MailMessage m) { messages_.push_back(std::move(m)); }

// --- zips ----------------------------------------------------------------------------------

UnzipResult MailMessage::ExtractZippedAttachments(const ZipBudget& budget) {
  // One call opens one level. An archive found inside another is added as an ordinary attachment
  // with its depth raised, and only another call opens it. The worst outcome wins: OverBudget over
  // Damaged, Damaged over Extracted, Extracted over NothingToDo; Damaged can thus come back
  // although other archives were unpacked.
  UnzipResult result = UnzipResult::NothingToDo;
  // The list is rebuilt in order: each attachment is either moved across as it is or replaced, in
  // its place, by the entries of its archive. An archive with no entries therefore disappears.
  std::vector<MailPart> out;
  out.reserve(attachments_.size());
  for (auto& a : attachments_) {
    // The extension alone decides; an archive under another name is passed over, whatever its
    // content type.
    if (!EqualsNoCase(modTools::GetExtension(a.name), "zip")) {
      out.push_back(std::move(a));
      continue;
    }
    // With a maxDepth of 2, an archive at depth 1 is opened (1 + 1 = 2) and its entries get depth
    // 2; an archive among those is kept closed (3 > 2).
    if (a.zipDepth + 1 > budget.maxDepth) {
      lastError_ = "Zip archives nested too deep: " + a.name;
      result = UnzipResult::OverBudget;
      out.push_back(std::move(a));
      continue;
    }
    std::vector<ZipEntry> entries;
    // unzippedBytes_ belongs to the message, not to this call, so what it holds carries over from
    // one archive, and one call, to the next.
    ZipResult r = ReadZip(a.Bytes(), budget, unzippedBytes_, entries);
    if (r == ZipResult::OverBudget) {
      lastError_ = "Zip archive over the unpacking budget: " + a.name;
      result = UnzipResult::OverBudget;
      out.push_back(std::move(a));
      continue;
    }
    if (r != ZipResult::Ok) {
      lastError_ = "Damaged zip archive: " + a.name;
      // An OverBudget from an earlier archive stays; only the two milder results are replaced.
      if (result == UnzipResult::NothingToDo || result == UnzipResult::Extracted) result = UnzipResult::Damaged;
      out.push_back(std::move(a));
      continue;
    }
    for (auto& e : entries) {
      MailPart p = PartFromBytes(modTools::SafeFileName(e.name), std::move(e.data), {}, "attachment");
      p.zipDepth = a.zipDepth + 1;
      out.push_back(std::move(p));
    }
    if (result == UnzipResult::NothingToDo) result = UnzipResult::Extracted;
  }
  attachments_ = std::move(out);
  return result;
}

// With no attachments this succeeds and makes no archive. On failure the attachments stay as they
// were, since they are cleared only once the archive is built.
int MailMessage::ZipAttachmentsAs(std::string_view zipName) {
  if (attachments_.empty()) return 1;
  std::vector<ZipEntry> entries;
  for (const auto& a : attachments_) {
    std::string name = modTools::SafeFileName(a.name);
    // Equal names would overwrite each other when unpacked: number the later ones.
    std::string base = name;
    // Three files called "a.txt" become "a.txt", "a(2).txt" and "a(3).txt". Each try starts from
    // `base`, so the numbers do not pile up, and it is checked against all names so far, which
    // also catches a file that was really called "a(2).txt".
    for (int n = 2; std::any_of(entries.begin(), entries.end(), [&](const ZipEntry& e) { return e.name == name; }); ++n)
      name = modTools::GetBaseName(base) + "(" + std::to_string(n) + ")" +
             (modTools::GetExtension(base).empty() ? "" : "." + modTools::GetExtension(base));
    entries.push_back({name, a.Bytes()});
  }
  std::string zip;
  if (!WriteZip(entries, zip)) {
    lastError_ = "Cannot build the zip archive";
    return 0;
  }
  attachments_.clear();
  // The type is given outright, so it does not depend on the name. ExtractZippedAttachments goes
  // by the extension, though, and opens this part again only when zipName ends in ".zip".
  attachments_.push_back(
      PartFromBytes(modTools::SafeFileName(zipName), std::move(zip), "application/zip", "attachment"));
  return 1;
}

// --- small helpers -------------------------------------------------------------------------

namespace mailimpl {

namespace {
// The position of a character is its 6-bit value; Base64Ranks builds the decoding table from this
// same string.
constexpr char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

std::string Base64Encode(std::string_view in) {
  std::string out;
  Base64Append(in, out);
  return out;
}

void Base64Append(std::string_view in, std::string& out) {
  // Four characters for each three bytes begun: 5 bytes need (5 + 2) / 3 * 4 = 8.
  out.reserve(out.size() + (in.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // The cast keeps bytes of 0x80 and above from being sign-extended and spilling into their
  // neighbours when shifted.
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(in[k]); };
  for (; i + 3 <= in.size(); i += 3) {
    // Three bytes make 24 bits, cut into four values of 6: "Man" is 0x4D616E and gives "TWFu". The
    // top value needs no mask, as nothing lies above bit 23.
    uint32_t v = (b(i) << 16) | (b(i + 1) << 8) | b(i + 2);
    out.push_back(kB64[v >> 18]);
    out.push_back(kB64[(v >> 12) & 63]);
    out.push_back(kB64[(v >> 6) & 63]);
    out.push_back(kB64[v & 63]);
  }
  // One or two bytes are left over, filled up with zero bits and "=": "M" gives "TQ==" and "Ma"
  // gives "TWE=".
  if (i < in.size()) {
    uint32_t v = b(i) << 16;
    if (i + 1 < in.size()) v |= b(i + 1) << 8;
    out.push_back(kB64[v >> 18]);
    out.push_back(kB64[(v >> 12) & 63]);
    out.push_back(i + 1 < in.size() ? kB64[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
}

namespace {
// The value of each alphabet character; -2 white space, -3 the padding, -1 anything else.
const std::array<int8_t, 256>& Base64Ranks() {
  // Built on the first call and shared from then on; the language makes this initialisation
  // thread-safe.
  static const std::array<int8_t, 256> table = [] {
    std::array<int8_t, 256> t{};
    t.fill(-1);
    for (int k = 0; k < 64; ++k) t[static_cast<unsigned char>(kB64[k])] = static_cast<int8_t>(k);
    t[static_cast<unsigned char>(' ')] = t[static_cast<unsigned char>('\t')] = -2;
    t[static_cast<unsigned char>('\r')] = t[static_cast<unsigned char>('\n')] = -2;
    t[static_cast<unsigned char>('=')] = -3;
    return t;
  }();
  return table;
}
}  // namespace

// Appends to `out`. acc_ and bits_ carry an unfinished group from one piece to the next, so the
// text may be cut anywhere. Once the padding was seen, later pieces are ignored.
void Base64Lenient::Feed(std::string_view text, std::string& out) {
  if (ended_) return;
  const auto& table = Base64Ranks();
  const std::size_t start = out.size();
  // Room for the most this piece can give, trimmed at the end. Up to 6 bits may be waiting from
  // before: with 7 more characters that is 48 bits, or 6 bytes, just what 7 / 4 * 3 + 3 allows.
  out.resize(start + text.size() / 4 * 3 + 3);
  char* o = out.data() + start;
  for (char ch : text) {
    const int v = table[static_cast<unsigned char>(ch)];
    if (v >= 0) {
      // Older bits are shifted out at the top and do no harm, since only the lowest bits_ bits
      // still count. For "TWFu" a byte comes out after the second, third and fourth character.
      acc_ = (acc_ << 6) | static_cast<uint32_t>(v);
      bits_ += 6;
      if (bits_ >= 8) {
        bits_ -= 8;
        *o++ = static_cast<char>((acc_ >> bits_) & 0xFF);
      }
    } else if (v == -3) {
      ended_ = true;  // the padding ends the data; the leftover bits of its group carry no byte
      break;
    }
  }
  out.resize(static_cast<std::size_t>(o - out.data()));
}

namespace {
// The longest uuencoded line that counts: the length character and 21 groups of four for its
// 63 bytes at most.
constexpr std::size_t kUuLineChars = 1 + 21 * 4;
}  // namespace

void UuLenient::Feed(std::string_view text, std::string& out) {
  while (!text.empty() && state_ != State::kDone) {
    const std::size_t eol = text.find('\n');
    const std::string_view piece = text.substr(0, eol);
    // Characters past the longest useful line are dropped but still read up to the line break, so
    // line_ stays small however long a line is.
    if (line_.size() < kUuLineChars) line_.append(piece.substr(0, kUuLineChars - line_.size()));
    // The line is not complete yet: its start waits in line_ for the next piece, or for Finish
    // when there is none.
    if (eol == std::string_view::npos) return;
    Line(out);
    text.remove_prefix(eol + 1);
  }
}

void UuLenient::Finish(std::string& out) {
  if (!line_.empty() && state_ != State::kDone) Line(out);
}

// Handles one complete line according to the state: before "begin " it is skipped, afterwards it
// is decoded, and an empty line, "end" or a zero length stops the decoding for good. line_ is
// emptied on every path, ready for the next line.
void UuLenient::Line(std::string& out) {
  std::string_view line = line_;
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (state_ == State::kBefore) {
    if (line.substr(0, 6) == "begin ") state_ = State::kIn;
  } else if (line.empty() || line == "end") {
    state_ = State::kDone;
  } else {
    auto value = [&](std::size_t i) {
      // Both the blank (0x20) and the backquote (0x60) give 0, and so does a position past the
      // end, which is how a line that lost its trailing blanks is filled up.
      return i < line.size() ? (static_cast<unsigned char>(line[i]) - 0x20) & 0x3F : 0;
    };
    const std::size_t length = static_cast<std::size_t>(value(0));
    if (length == 0) state_ = State::kDone;
    // Four characters give three bytes: in "#0V%T" the "#" says 3 bytes, and the values 16, 54, 5
    // and 52 give 67, 97 and 116, that is "Cat". The last group is cut to the stated length, so a
    // length of 4 takes one byte from the second group.
    for (std::size_t done = 0, at = 1; done < length; done += 3, at += 4) {
      const unsigned a = value(at), b = value(at + 1), c = value(at + 2), d = value(at + 3);
      const char bytes[3] = {static_cast<char>(a << 2 | b >> 4), static_cast<char>((b & 0x0F) << 4 | c >> 2),
                             static_cast<char>((c & 0x03) << 6 | d)};
      out.append(bytes, std::min<std::size_t>(3, length - done));
    }
  }
  line_.clear();
}

// The strict counterpart of Base64Lenient: it replaces the contents of `out` instead of appending.
// The text may end without padding, and the number of "=" is not checked. After false, `out` holds
// unfinished data that must not be used.
bool Base64Decode(std::string_view text, std::string& out) {
  const auto& table = Base64Ranks();
  out.resize(text.size() / 4 * 3 + 3);
  char* o = out.data();
  uint32_t acc = 0;
  int bits = 0;
  bool pad = false;
  for (char ch : text) {
    int v = table[static_cast<unsigned char>(ch)];
    if (v >= 0) {
      // Only white space and further padding may follow a "=".
      if (pad) return false;
      acc = (acc << 6) | static_cast<uint32_t>(v);
      bits += 6;
      if (bits >= 8) {
        bits -= 8;
        *o++ = static_cast<char>((acc >> bits) & 0xFF);
      }
    } else if (v == -3) {
      pad = true;
    } else if (v != -2) {
      return false;
    }
  }
  out.resize(static_cast<std::size_t>(o - out.data()));
  return true;
}

namespace {
struct TypeExt {
  const char* ext;
  const char* type;
};
// The order matters where a type has several extensions, because ExtensionForType takes the first
// match: image/jpeg gives ".jpg", text/html ".htm" and message/rfc822 ".eml". A further extension
// for a known type belongs after the preferred one.
constexpr TypeExt kTypes[] = {
    {"jpg", "image/jpeg"},         {"jpeg", "image/jpeg"},     {"gif", "image/gif"},         {"png", "image/png"},
    {"bmp", "image/bmp"},          {"webp", "image/webp"},     {"svg", "image/svg+xml"},     {"ico", "image/x-icon"},
    {"tif", "image/tiff"},         {"tiff", "image/tiff"},     {"txt", "text/plain"},        {"htm", "text/html"},
    {"html", "text/html"},         {"css", "text/css"},        {"csv", "text/csv"},          {"xml", "text/xml"},
    {"eml", "message/rfc822"},     {"pdf", "application/pdf"}, {"zip", "application/zip"},   {"gz", "application/gzip"},
    {"doc", "application/msword"}, {"rtf", "application/rtf"}, {"wav", "audio/wav"},         {"mp3", "audio/mpeg"},
    {"ics", "text/calendar"},      {"vcf", "text/vcard"},      {"json", "application/json"}, {"mht", "message/rfc822"},
};
}  // namespace

// A name with no extension, or with one not in the table, gets the general binary type.
std::string GuessContentType(std::string_view fileName) {
  std::string ext = ToLowerAscii(modTools::GetExtension(fileName));
  for (const auto& t : kTypes)
    if (ext == t.ext) return t.type;
  return "application/octet-stream";
}

std::string ExtensionForType(std::string_view contentType) {
  std::string t = ToLowerAscii(contentType);
  auto semi = t.find(';');
  // Parameters are cut off before the comparison: "Text/HTML; charset=utf-8" is looked up as
  // "text/html".
  if (semi != std::string::npos) t = TrimWhite(t.substr(0, semi));
  for (const auto& e : kTypes)
    if (t == e.type) return std::string(".") + e.ext;
  return ".dat";
}

}  // namespace mailimpl
}  // namespace vt
