// Small header-level helpers on raw RFC 5322 bytes, used by the transport and S/MIME code.
// They never decode: values come back as they stand on the wire (unfolded).
#pragma once
#include <string>
#include <vector>

namespace vt::mailwire {

// Position where the body starts (after the blank line) and length of the header block
// including its last line end. A message without a blank line is all header.
struct HeaderSplit {
  size_t headerEnd = 0;  // bytes of the header block (up to and including its last CRLF/LF)
  size_t bodyStart = 0;  // first byte of the body
};
HeaderSplit SplitHeader(const std::string& msg);

// One field of the header block as it stands in the message: its first line and every
// continuation line (one that starts with a blank or a tab), line ends included.
struct FieldSpan {
  size_t start = 0;
  size_t end = 0;  // one past the field's last line end
};
// The fields of msg's header block (split by SplitHeader) in order; a line without a colon
// is a span of its own as well, so the spans cover the whole block.
std::vector<FieldSpan> FieldSpans(const std::string& msg, const HeaderSplit& hs);

// Unfolded value of the first field of that name (case-insensitive), "" when absent.
std::string HeaderValue(const std::string& msg, const std::string& name);
// The message without any field of that name (continuation lines included).
std::string RemoveHeader(const std::string& msg, const std::string& name);
// Bare LF and bare CR become CRLF.
std::string ToCrlf(const std::string& s);
// The ASCII lower-case form.
std::string Lower(std::string s);

}  // namespace vt::mailwire
