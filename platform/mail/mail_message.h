// The e-mail object of the mail component: one message in memory, read from and written to
// MIME (RFC 5322 / 2045-2049), the message XML file and the bundle XML file.
//
// A MailMessage is a plain value: copying it gives an independent message (attachment bytes
// are shared read-only between copies, so copies stay cheap). Nothing here throws; failures
// give "", 0, false or an empty optional, and LastErrorReport() says why.
//
// Texts are UTF-8. Header field names ignore ASCII case. Indexes are 0-based; an index out of
// range gives "" / 0 / false.
//
// ---------------------------------------------------------------------------------------------
// XML form of a message file (Mail<key>.xml, Letter<key>.xml, Spam<key>.xml ...)
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <email version="1">
//     <header>                                   every top-level header field, in order
//       <field><name>Subject</name><value>=?UTF-8?B?...?=</value></field>
//       ...
//     </header>
//     <subject>=?UTF-8?B?...?=</subject>           the raw Subject value again (for scans)
//     <security signedOnReceipt="0" signaturesValid="0" encryptedOnReceipt="0" decrypted="0"
//               signOnSend="0" encryptOnSend="0">
//       <signer>...</signer><encrypter>...</encrypter>
//     </security>
//     <plain>                                     the plain body, absent when there is none
//       <content-type>text/plain; charset=utf-8</content-type>
//       <content-transfer-encoding>quoted-printable</content-transfer-encoding>
//       <text>decoded body text</text>
//     </plain>
//     <html> ...same children as plain... </html>
//     <attachments>
//       <part>
//         <name>report.pdf</name>
//         <content-type>application/pdf; name="report.pdf"</content-type>
//         <content-transfer-encoding>base64</content-transfer-encoding>
//         <content-disposition>attachment; filename="report.pdf"</content-disposition>
//         <content-id>...</content-id>              (only when the part had one)
//         <content-location>...</content-location>  (only when the part had one)
//         <data>base64 of the decoded bytes</data>
//       </part>
//     </attachments>
//     <related> <part> ...as above, with <content-id>... </part> </related>
//     <messages> <email> ...an attached message, same form... </email> </messages>
//   </email>
//
// Header values are kept raw (encoded words as they came, folding removed). The
// content-type, content-transfer-encoding and content-disposition elements hold the part's
// header values as received (or as built). Any text element whose bytes are not valid UTF-8
// or not representable in XML 1.0 carries encoding="base64" and holds the base64 of the
// bytes instead. CR LF inside texts is kept (readers must not normalise line ends).
//
// A bundle file (incoming<key>.xml, outgoing<key>.xml, sendresults<key>.xml) is
//   <?xml version="1.0" encoding="UTF-8"?>
//   <bundle version="1"> <email>...</email> <email>...</email> </bundle>
// with the messages in order. A message file read as a bundle is a bundle of one.
// ---------------------------------------------------------------------------------------------
#pragma once
#include <atomic>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/atomic_write.h"
#include "base/oledate.h"
#include "platform/zip/zip_archive.h"

namespace vt {

// The programs' own header fields ("CKX-My..."): what the client and the transfer program
// record of a message for each other (a letter's key and send options; the receive check's
// results, which the transfer program writes after its own check). They never go on the wire,
// and a message read from MIME bytes never has them: whatever its sender wrote under these
// names is dropped as the header is read (a nested message's too), so only a message file
// that one of the programs wrote carries them.
inline constexpr std::string_view kOwnFieldPrefix = "CKX-My";
// True for a field name of kOwnFieldPrefix (letter case ignored).
bool IsOwnField(std::string_view name);
// The receive check's field that names the signer's address that is the sender's (From's,
// or Sender's when From names several mailboxes); absent when no signer's address is.
inline constexpr std::string_view kSignerAddressField = "CKX-MySignerAddress";

// One attachment or related part. Data is the decoded content.
struct MailPart {
  std::string name;                         // file name as the message gives it (UTF-8)
  std::string contentType;                  // raw Content-Type value
  std::string transferEncoding;             // raw Content-Transfer-Encoding value
  std::string disposition;                  // raw Content-Disposition value
  std::string contentId;                    // without the angle brackets
  std::string contentLocation;              // Content-Location (RFC 2557), as received
  std::shared_ptr<const std::string> data;  // never null once built
  int zipDepth = 0;                         // in memory only: levels of zip it came out of

  const std::string& Bytes() const;
};
// Same name, header values, content id and bytes.
bool operator==(const MailPart& a, const MailPart& b);

// What ExtractZippedAttachments did.
enum class UnzipResult {
  NothingToDo,  // no zip attachment
  Extracted,    // every zip attachment was replaced by its files
  OverBudget,   // a zip went past the budget (bytes, entries or depth): treat as banned
  Damaged,      // a zip could not be read; it stays as it was
};

class MailMessage {
 public:
  MailMessage();
  ~MailMessage();
  MailMessage(const MailMessage&);
  MailMessage& operator=(const MailMessage&);
  MailMessage(MailMessage&&) noexcept;
  MailMessage& operator=(MailMessage&&) noexcept;

  // --- MIME -------------------------------------------------------------------------------
  // Parses RFC 5322 bytes (CRLF or LF). Anything at all parses to some message; nothing only
  // when the input is larger than MaxMessageBytes.
  static std::optional<MailMessage> FromMime(std::string_view bytes, std::string* error = nullptr);
  // The message in MIME form with CRLF line ends. Date and Message-ID are added when absent.
  // includeBcc false leaves the Bcc field out (the form that goes on the wire).
  std::string ToMime(bool includeBcc = true) const;
  static constexpr std::size_t MaxMessageBytes = 256u << 20;

  // --- files (1 on success, 0 on failure; LastErrorReport says why) -------------------------
  // A stop of the gate answered before the file is put in place (during the final flush
  // too) leaves the earlier file (and no partial one).
  [[nodiscard]] int WriteXmlFile(const std::string& path, modTools::StopGate* gate = nullptr) const;
  [[nodiscard]] int ReadXmlFile(const std::string& path);
  [[nodiscard]] int SaveEmlFile(const std::string& path) const;
  [[nodiscard]] int LoadEmlFile(const std::string& path);
  // A web archive (multipart/related, text/html root, parts with Content-Location).
  [[nodiscard]] int SaveMhtFile(const std::string& path) const;
  std::string ToXml() const;  // the XML text of a message file
  // The same text without the bodies' texts and the parts' bytes (every tag and every other
  // text as ToXml gives them): what a search for markup finds in it, it finds at the same
  // place in ToXml, since element texts never hold a '<'.
  std::string ToXmlOutline() const;
  static std::optional<MailMessage> FromXml(std::string_view xml, std::string* error = nullptr);
  const std::string& LastErrorReport() const { return lastError_; }

  // --- fields -------------------------------------------------------------------------------
  std::string SubjectText() const;
  void SetSubjectText(std::string_view utf8);
  const std::string& BodyText() const { return plain_.text; }
  void SetBodyText(std::string_view utf8);
  const std::string& HtmlBodyText() const { return html_.text; }
  // Both set the HTML body (empty removes it).
  void ComposeHtmlBody(std::string_view html);
  void ReplaceHtmlBody(std::string_view html);

  std::string FromEmailAddress() const;
  std::string FromDisplayName() const;
  std::string FromLine() const;  // decoded whole From value: "Name <addr>"
  void SetFromEmailAddress(std::string_view addr);
  void SetFromDisplayName(std::string_view name);
  void SetFromLine(std::string_view line);
  std::string ReplyToAddress() const;
  void SetReplyToAddress(std::string_view addr);
  // The message's own date (Date field) as a local date; 0 when absent or unreadable.
  OleDate MessageDate() const;
  void SetMessageDate(OleDate localDate);

  int32_t ToCount() const;
  std::string ToAddressAt(int32_t i) const;
  std::string ToNameAt(int32_t i) const;
  int32_t CcCount() const;
  std::string CcAddressAt(int32_t i) const;
  std::string CcNameAt(int32_t i) const;
  int32_t BccCount() const;
  std::string BccAddressAt(int32_t i) const;
  std::string BccNameAt(int32_t i) const;
  // A list's addresses in the message's order, its field read once (an ...At call reads the
  // whole field again: a walk over a long list goes through these).
  std::vector<std::string> ToAddresses() const;
  std::vector<std::string> CcAddresses() const;
  std::vector<std::string> BccAddresses() const;
  void AddToRecipient(std::string_view name, std::string_view addr);
  void AddCcRecipient(std::string_view name, std::string_view addr);
  void AddBccRecipient(std::string_view name, std::string_view addr);

  // Header fields in message order. HeaderValue gives the first field of that name,
  // unfolded and decoded to UTF-8; "" when absent. RawHeaderValue keeps encoded words.
  int32_t HeaderCount() const { return static_cast<int32_t>(headers_.size()); }
  std::string HeaderNameAt(int32_t i) const;
  std::string HeaderValue(std::string_view name) const;
  std::string RawHeaderValue(std::string_view name) const;
  // Replaces the first field of that name (and drops later ones) or appends it; an empty
  // value removes every field of that name. Non-ASCII values are stored as encoded words;
  // CR and LF in the value become spaces (no field can be smuggled in).
  void SetHeaderField(std::string_view name, std::string_view value);

  // --- parts --------------------------------------------------------------------------------
  int32_t AttachmentCount() const { return static_cast<int32_t>(attachments_.size()); }
  // The attachment's name reduced to a bare file name (safe for the file system).
  std::string AttachmentNameAt(int32_t i) const;
  std::string AttachmentDataAt(int32_t i) const;  // the decoded bytes
  std::string AttachmentContentTypeAt(int32_t i) const;
  // Writes the attachment into the folder under its (reduced) name; 1 on success.
  int SaveAttachmentAt(int32_t i, const std::string& folder) const;
  // Adds the file as an attachment, named name (reduced to a bare file name) or, when that
  // is empty, the file's own name; 1 on success, 0 when it cannot be read.
  int AttachFile(const std::string& path, const std::string& name = "");
  // Adds bytes as an attachment under a name.
  void AddAttachment(std::string_view name, std::string data, std::string_view contentType = {});
  void RemoveAttachmentAt(int32_t i);
  void RemoveAllAttachments();

  int32_t RelatedCount() const { return static_cast<int32_t>(related_.size()); }
  std::string RelatedContentIdAt(int32_t i) const;
  // The address by which the HTML names the part (Content-Location), "" when none.
  std::string RelatedContentLocationAt(int32_t i) const;
  std::string RelatedFileNameAt(int32_t i) const;  // reduced to a bare file name
  std::string RelatedDataAt(int32_t i) const;
  int SaveRelatedAt(int32_t i, const std::string& folder) const;
  // Adds the file as a related part; its content id, "" when nothing was embedded.
  std::string EmbedRelatedFile(const std::string& path);

  int32_t AttachedMessageCount() const { return static_cast<int32_t>(messages_.size()); }
  // A copy of the attached message; an empty message when out of range.
  MailMessage AttachedMessageAt(int32_t i) const;
  void AddAttachedMessage(MailMessage m);

  MailMessage CopyMessage() const { return *this; }

  // Replaces every attachment whose name ends in ".zip" (any case) by the files in it.
  // The budget counts the bytes unpacked over the life of this message, the entries of
  // one archive, and how many zips deep an attachment came from.
  UnzipResult ExtractZippedAttachments(const ZipBudget& budget = ZipBudget{});
  // Replaces all attachments by one zip of that name; 1 on success (also with none).
  int ZipAttachmentsAs(std::string_view zipName);

  // --- S/MIME state (set by the transfer side; kept in the XML form) -------------------------
  int SignedOnReceipt() const { return sec_.signedOnReceipt; }
  int SignaturesValidFlag() const { return sec_.signaturesValid; }
  const std::string& SignerText() const { return sec_.signer; }
  int EncryptedOnReceipt() const { return sec_.encryptedOnReceipt; }
  int DecryptedFlag() const { return sec_.decrypted; }
  const std::string& EncrypterText() const { return sec_.encrypter; }
  int SignOnSend() const { return sec_.signOnSend; }
  int EncryptOnSend() const { return sec_.encryptOnSend; }
  void SetSignedOnReceipt(int v) { sec_.signedOnReceipt = v; }
  void SetSignaturesValidFlag(int v) { sec_.signaturesValid = v; }
  void SetSignerText(std::string s) { sec_.signer = std::move(s); }
  void SetEncryptedOnReceipt(int v) { sec_.encryptedOnReceipt = v; }
  void SetDecryptedFlag(int v) { sec_.decrypted = v; }
  void SetEncrypterText(std::string s) { sec_.encrypter = std::move(s); }
  void SetSignOnSend(int v) { sec_.signOnSend = v; }
  void SetEncryptOnSend(int v) { sec_.encryptOnSend = v; }

  // --- raw model (for the bundle reader, tests and the transfer side) -----------------------
  struct Header {
    std::string name;
    std::string value;  // raw, unfolded
    bool operator==(const Header&) const = default;
  };
  struct Body {
    std::string text;              // UTF-8
    std::string contentType;       // raw, as received or built
    std::string transferEncoding;  // raw
    bool operator==(const Body&) const = default;
  };
  struct Security {
    int signedOnReceipt = 0, signaturesValid = 0, encryptedOnReceipt = 0, decrypted = 0;
    int signOnSend = 0, encryptOnSend = 0;
    std::string signer, encrypter;
    bool operator==(const Security&) const = default;
  };
  const std::vector<Header>& Headers() const { return headers_; }
  const std::vector<MailPart>& Attachments() const { return attachments_; }
  const std::vector<MailPart>& RelatedParts() const { return related_; }
  const std::vector<MailMessage>& AttachedMessages() const { return messages_; }
  const Body& PlainBody() const { return plain_; }
  const Body& HtmlBody() const { return html_; }

  // Same headers, bodies, parts (by bytes), attached messages and S/MIME state.
  bool operator==(const MailMessage& o) const;

  // Limits applied while parsing hostile input.
  static constexpr std::size_t MaxHeaderFields = 2000;
  static constexpr std::size_t MaxHeaderValueBytes = 256u << 10;
  static constexpr std::size_t MaxParts = 10000;
  static constexpr int MaxNesting = 40;

 private:
  friend struct MailCodec;  // GMime and XML conversion (mail_*.cpp)
  friend struct MailXml;
  std::vector<Header> headers_;
  Body plain_, html_;
  std::vector<MailPart> attachments_;
  std::vector<MailPart> related_;
  std::vector<MailMessage> messages_;
  Security sec_;
  uint64_t unzippedBytes_ = 0;     // in memory only
  std::string fromNameOnly_;       // a sender name set before any address (in memory only)
  mutable std::string lastError_;  // in memory only

  void SetAddressList(std::string_view field, std::string_view name, std::string_view addr);
};

}  // namespace vt
