/*
 * Finds where a raw message's header ends, cuts the header into fields, looks them up or removes
 * them by name, and normalises line ends. Field access runs through SplitHeader, then FieldSpans,
 * then ForEachField, which hands name and value to HeaderValue and RemoveHeader. Spans are byte
 * offsets, so they hold only while the message is unchanged.
 */
#include "platform/mail/transport_mime.h"

#include <cctype>

namespace vt::mailwire {

std::string Lower(std::string s) {
  // std::tolower is undefined for negative values other than EOF, hence the step through unsigned
  // char.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

HeaderSplit SplitHeader(const std::string& msg) {
  HeaderSplit r;
  size_t pos = 0;
  while (pos < msg.size()) {
    size_t eol = msg.find('\n', pos);
    size_t lineEnd = (eol == std::string::npos) ? msg.size() : eol + 1;
    size_t contentLen = lineEnd - pos;
    // LF and then CR come off, so a CRLF line can count as blank too. In "A: b\r\n\r\nhi" the
    // second line starts at 6 and shrinks to nothing: headerEnd is 6, bodyStart 8.
    if (eol != std::string::npos) contentLen--;
    if (contentLen > 0 && msg[pos + contentLen - 1] == '\r') contentLen--;
    if (contentLen == 0) {  // the blank line
      r.headerEnd = pos;
      r.bodyStart = lineEnd;
      return r;
    }
    pos = lineEnd;
  }
  r.headerEnd = msg.size();
  r.bodyStart = msg.size();
  return r;
}

std::vector<FieldSpan> FieldSpans(const std::string& msg, const HeaderSplit& hs) {
  std::vector<FieldSpan> spans;
  size_t pos = 0;
  while (pos < hs.headerEnd) {
    size_t end = pos;
    // Runs once before testing, so a continuation line at the very top still gets a span and pos
    // moves on.
    do {
      size_t eol = msg.find('\n', end);
      end = (eol == std::string::npos || eol >= hs.headerEnd) ? hs.headerEnd : eol + 1;
    } while (end < hs.headerEnd && (msg[end] == ' ' || msg[end] == '\t'));
    spans.push_back({pos, end});
    pos = end;
  }
  return spans;
}

namespace {

// Calls fn(nameStart, fieldEnd, name, unfoldedValue) for every field of the header block.
template <class Fn>
void ForEachField(const std::string& msg, Fn fn) {
  for (auto [start, end] : FieldSpans(msg, SplitHeader(msg))) {
    std::string raw = msg.substr(start, end - start);
    size_t colon = raw.find(':');
    if (colon != std::string::npos) {
      std::string name = raw.substr(0, colon);
      while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
      std::string value;
      for (size_t i = colon + 1; i < raw.size(); ++i) {
        char c = raw[i];
        // Only the line end goes; the blank opening a continuation line stays, so "a\r\n b"
        // unfolds to "a b".
        if (c == '\r' || c == '\n') continue;
        value += c;
      }
      size_t b = value.find_first_not_of(" \t");
      size_t e = value.find_last_not_of(" \t");
      value = (b == std::string::npos) ? "" : value.substr(b, e - b + 1);
      fn(start, end, name, value);
    }
  }
}

}  // namespace

std::string HeaderValue(const std::string& msg, const std::string& name) {
  std::string want = Lower(name), found;
  bool have = false;
  ForEachField(msg, [&](size_t, size_t, const std::string& n, const std::string& v) {
    // The walk cannot stop early; have keeps the first match even when its value is empty.
    if (!have && Lower(n) == want) {
      found = v;
      have = true;
    }
  });
  return found;
}

std::string RemoveHeader(const std::string& msg, const std::string& name) {
  std::string want = Lower(name);
  std::vector<std::pair<size_t, size_t>> cuts;
  ForEachField(msg, [&](size_t s, size_t e, const std::string& n, const std::string&) {
    if (Lower(n) == want) cuts.emplace_back(s, e);
  });
  if (cuts.empty()) return msg;
  std::string out;
  size_t pos = 0;
  // The cuts ascend without overlap, as FieldSpans made them, so copying the gaps between them is
  // enough.
  for (auto& [s, e] : cuts) {
    out.append(msg, pos, s - pos);
    pos = e;
  }
  out.append(msg, pos, std::string::npos);
  return out;
}

std::string ToCrlf(const std::string& s) {
  std::string out;
  out.reserve(s.size() + s.size() / 40);
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '\r') {
      out += "\r\n";
      // Takes the LF of a CRLF pair along, or the pair would become two line ends.
      if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace vt::mailwire
