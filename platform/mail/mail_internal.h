// Helpers shared by the files of the mail layer. Nothing here names GMime or pugixml, so the
// model code stays free of both; the GMime side lives in mail_mime.cpp, the XML side in
// mail_xml.cpp.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/oledate.h"
#include "platform/mail/mail_message.h"

namespace vt {

// Where the parser's offsets lie in the bytes it read: an offset at or past `from` is
// `shift` bytes further on in them (the empty line ParseMime adds after a header block that
// none ends). Empty bytes: not known.
struct MailRawSource {
  std::string_view bytes;
  long long from = 0, shift = 0;
};

struct MailCodec {
  // MIME
  static bool ParseMime(std::string_view bytes, MailMessage& out, std::string& error);
  // Only the header fields of a header block (no parts, no message tree).
  static void ParseHeaderBlock(std::string_view bytes, MailMessage& out);
  // Fills the message from a parsed GMimeMessage (passed untyped to keep GMime out of here);
  // `boundary` is that of the multipart around it, where there is one.
  static void FillFromGMime(void* gmimeMessage, MailMessage& out, int depth, const MailRawSource& raw = {},
                            const std::string& boundary = {});
  static std::string BuildMime(const MailMessage& m, bool includeBcc, bool forMht);
  // XML (pugixml nodes are passed as opaque pointers to keep pugixml out of this header)
  static std::string MessageToXml(const MailMessage& m);
  static std::string MessageXmlOutline(const MailMessage& m);
  // The same text handed to the sink a megabyte at a time; false once the sink failed.
  static bool WriteMessageXml(const MailMessage& m, const std::function<bool(std::string_view)>& sink);
  // About how long the XML text of the message is.
  static std::size_t XmlSizeEstimate(const MailMessage& m);
  static std::string BundleToXml(const std::vector<MailMessage>& ms);
  // The pieces of a bundle file written message by message: head, one entry per message
  // (handed to the sink a megabyte at a time, as WriteMessageXml does), tail.
  static std::string BundleHead();
  static bool WriteBundleEntry(const MailMessage& m, const std::function<bool(std::string_view)>& sink);
  static std::string BundleTail();
  // Reads <email> or <bundle>; a message file gives one message.
  static bool XmlToMessages(std::string_view xml, std::vector<MailMessage>& out, std::string& error);
  // The same, parsing in the caller's buffer (which it changes) instead of a copy.
  static bool XmlToMessagesInPlace(std::string& xml, std::vector<MailMessage>& out, std::string& error);
};

namespace mailimpl {

// Initialises GMime once for the process (thread-safe).
void EnsureGMime();

// The bytes of a regular file of at most `limit` bytes; else false with the reason.
bool ReadWholeFile(const std::string& path, std::size_t limit, std::string& out, std::string& error);

// Header text: RFC 2047 encoded words (any charset) and raw 8-bit bytes (as DecodeText
// reads them) to UTF-8.
std::string DecodeHeaderText(std::string_view raw);
// The encoded words of a text, each given again as one UTF-8 word of its text as
// DecodeMailText reads it in its charset: adjacent words of one charset (only blanks between
// them) are read as one, so that a character that a mailer split between two words is
// decoded whole, as mainstream readers do; a word that cannot be decoded is left as it is.
std::string JoinEncodedWords(std::string_view text);
// Each NUL of a decoded text as U+FFFD, as readers show it (the text goes on after it).
void ShowNuls(std::string& text);
// Text that came with mail as UTF-8, in the charset it declares ("" for none): the one reading
// of bodies, encoded words, names, parameter values and attached messages. A label is read
// through the superset its senders write (Shift_JIS as Windows-932, EUC-KR as Windows-949,
// ISO-8859-1 as Windows-1252 ...); each sequence that reads as no character, or is cut at the
// end, is one U+FFFD and the text goes on after it; a NUL is U+FFFD too. Text of no charset,
// UTF-8, US-ASCII or a charset the system does not know is read as DecodeText reads it, and
// so is 8-bit text labelled ISO-2022-JP without one of its escapes. The converter writes
// into the text it returns, grown as needed: each byte is converted once.
std::string DecodeMailText(std::string bytes, std::string_view charset);
// ISO-2022-JP with its common supersets (the vendors' rows of JIS X 0208, JIS X 0212,
// katakana by escape or shift); a byte or escape that reads as no character is one U+FFFD
// (DecodeMailText reads the text of that label with it).
std::string Iso2022JpToUtf8(std::string_view bytes);
// UTF-8 to a header value: ASCII stays, anything else becomes encoded words.
std::string EncodeHeaderText(std::string_view utf8);

struct Address {
  std::string name;  // decoded
  std::string addr;
};
// Every mailbox of an address list (group members flattened).
std::vector<Address> ParseAddressList(std::string_view raw);
// The name of a mailbox whose address is the null one ("MAILER-DAEMON <>", as bounces are
// sent), read as any name is; "" for any other text.
std::string NameOfNullAddress(std::string_view raw);
// One mailbox as a header value, encoded where needed.
std::string FormatAddress(std::string_view name, std::string_view addr);

OleDate ParseDate(std::string_view raw);
std::string FormatDate(OleDate localDate);

std::string Base64Encode(std::string_view bytes);
void Base64Append(std::string_view bytes, std::string& out);
// Skips whitespace; false on any other character outside the alphabet.
bool Base64Decode(std::string_view text, std::string& out);
// The lenient decoding of a part's content, fed piece by piece: characters outside the
// alphabet are skipped, a last group without its padding still gives the bytes its characters
// carry ("AAAAAA" is 4 bytes), and the padding "=" ends the data: whatever follows it in the
// part (text after a line that only looks like the boundary) is no part of the file.
class Base64Lenient {
 public:
  void Feed(std::string_view text, std::string& out);

 private:
  uint32_t acc_ = 0;
  int bits_ = 0;
  bool ended_ = false;
};

// The decoding of a uuencoded part's content, fed piece by piece: the lines after its
// "begin" line up to a line of no length or "end". A line shorter than its length character
// says (mail relays strip trailing blanks, and in uuencode a blank is six zero bits) is read
// as if padded with blanks; characters past that length are passed over.
class UuLenient {
 public:
  void Feed(std::string_view text, std::string& out);
  // The last line, when the content does not end with a line break.
  void Finish(std::string& out);

 private:
  void Line(std::string& out);
  std::string line_;  // the line so far: at most the characters that count
  enum class State { kBefore, kIn, kDone } state_ = State::kBefore;
};

std::string GuessContentType(std::string_view fileName);
std::string ExtensionForType(std::string_view contentType);
std::string NewContentId();
std::string NewMessageId();

// Only GMime's own parse of the bytes into its message tree, for the benchmark's baseline.
bool ParseWithGMimeOnly(std::string_view bytes);

// Removes folding (CR/LF followed by blanks) and blanks at both ends.
std::string Unfold(std::string_view raw);

}  // namespace mailimpl
}  // namespace vt
