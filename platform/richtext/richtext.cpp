/*
 * Converts between RTF text and a Document, a flat list of formatted runs in UTF-8. Read sends
 * input without the RTF signature to PlainDocument and the rest through Reader; when parsing
 * fails, the whole input is taken as plain text instead. Write goes the other way, and FromPlain
 * chains PlainDocument and Write. All of them share one convention: a paragraph break is a run of
 * its own whose text is exactly "\n". Reader and Write also agree on the closing paragraph mark,
 * which Write adds and Read drops.
 */
#include "platform/richtext/richtext.h"

#include <cstring>

#include "base/text.h"

namespace vt::richtext {

namespace {

// Windows-1252 characters 0x80 to 0x9F (0 where the code page has none).
constexpr uint16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// A character of the document as UTF-8; NUL, surrogates and values past Unicode become
// the replacement character.
void AppendChar(std::string& out, uint32_t cp) {
  if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
  AppendUtf8(out, cp);
}

// Outside 0x80 to 0x9F the code page matches Unicode, so 0xE9 is U+00E9. In that range the table
// decides: 0x93 gives U+201C, and the gap 0x81 gives U+FFFD.
uint32_t Cp1252(unsigned char b) {
  if (b >= 0x80 && b <= 0x9F) {
    uint16_t c = kCp1252High[b - 0x80];
    return c ? c : 0xFFFD;
  }
  return b;
}

// Decodes one UTF-8 character at s[i]; a byte that does not start a valid sequence is
// taken as Windows-1252. Advances i past what was read.
uint32_t NextChar(const std::string& s, std::size_t& i) {
  const auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) {
    ++i;
    return b;
  }
  // The lead byte's high bits give the sequence length; 0 marks a stray continuation byte or an
  // impossible lead.
  int len = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
  if (len == 0 || i + len > s.size()) {
    ++i;
    return Cp1252(b);
  }
  // The shift leaves the lead byte's payload bits: 5, 4 or 3 for lengths 2, 3 and 4. E2 80 94
  // starts as 2, becomes 0x80, then 0x2014.
  uint32_t cp = b & (0x7F >> len);
  for (int k = 1; k < len; ++k) {
    const auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) {
      // Only the lead byte is used up, so the bytes after it are decoded afresh and no valid
      // character among them is lost.
      ++i;
      return Cp1252(b);
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  // The smallest value that needs this length; anything below is an overlong form, such as C0 80
  // for NUL, and is refused.
  const uint32_t minimum = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return Cp1252(b);
  }
  i += static_cast<std::size_t>(len);
  return cp;
}

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Copied to the stack at "{" and restored at "}", so changes made in a group end with it. Nested
// groups inherit skip, and nothing but the closing brace of the group that set it turns it off.
struct GroupState {
  bool bold = false, italic = false, underline = false;
  bool skip = false;  // a destination whose text is not part of the document
  int uc = 1;         // fallback characters after a \u escape
};

// One pass over one input: pendingSkip_ and high_ are not reset by Parse, so each document needs a
// new Reader. The input is held by reference and must outlive it.
class Reader {
 public:
  explicit Reader(const std::string& in) : in_(in) {}

  // False means broken structure, such as unbalanced braces or a bad hex escape; doc may then
  // already hold some runs, which Read throws away.
  bool Parse(Document& doc) {
    std::vector<GroupState> stack;
    GroupState st;
    bool started = false;
    bool groupStart = false;  // the last thing read was "{"
    std::size_t i = 0;
    while (i < in_.size()) {
      const char c = in_[i];
      if (c == '{') {
        if (started && stack.empty()) return false;  // text after the closing brace
        stack.push_back(st);
        started = true;
        groupStart = true;
        ++i;
        continue;
      }
      if (c == '}') {
        if (stack.empty()) return false;
        st = stack.back();
        stack.pop_back();
        groupStart = false;
        pendingSkip_ = 0;
        ++i;
        if (stack.empty()) {
          // Only white space and NULs may follow the document.
          for (; i < in_.size(); ++i)
            if (in_[i] != ' ' && in_[i] != '\r' && in_[i] != '\n' && in_[i] != '\t' && in_[i] != '\0') return false;
          break;
        }
        continue;
      }
      if (!started) return false;
      if (c == '\\') {
        if (i + 1 >= in_.size()) return false;
        const char d = in_[i + 1];
        if (IsAlpha(d)) {
          std::size_t j = i + 1;
          while (j < in_.size() && IsAlpha(in_[j]) && j - i <= 32) ++j;
          std::string word = in_.substr(i + 1, j - i - 1);
          bool hasParam = false;
          bool negative = false;
          long param = 0;
          // A minus belongs to the number only when a digit follows; otherwise it stays in the
          // input as text.
          if (j < in_.size() && in_[j] == '-' && j + 1 < in_.size() && IsDigit(in_[j + 1])) {
            negative = true;
            ++j;
          }
          int digits = 0;
          while (j < in_.size() && IsDigit(in_[j])) {
            // Further digits are read past but not counted, which bounds param on overlong
            // numbers.
            if (digits < 10) param = param * 10 + (in_[j] - '0');
            ++digits;
            ++j;
          }
          hasParam = digits > 0;
          if (negative) param = -param;
          // One blank after a control word is its delimiter, not text; a second blank is kept.
          if (j < in_.size() && in_[j] == ' ') ++j;
          i = j;
          Word(doc, st, word, hasParam, param, groupStart);
          groupStart = false;
          continue;
        }
        groupStart = false;
        if (d == '\'') {
          if (i + 3 >= in_.size()) return false;
          // Two hex digits name one Windows-1252 byte: \'93 gives 9 * 16 + 3 = 0x93, a left double
          // quote.
          const int h = HexValue(in_[i + 2]), l = HexValue(in_[i + 3]);
          if (h < 0 || l < 0) return false;
          i += 4;
          if (Skipping()) continue;
          Emit(doc, st, Cp1252(static_cast<unsigned char>(h * 16 + l)));
          continue;
        }
        i += 2;
        if (d == '*') {
          // Marks a destination that readers may ignore if they don't know it; here its group is
          // dropped whatever word follows.
          st.skip = true;
          continue;
        }
        if (Skipping() && d != '\\' && d != '{' && d != '}') continue;
        if (d == '\\' || d == '{' || d == '}') {
          if (Skipping()) continue;
          Emit(doc, st, static_cast<unsigned char>(d));
        } else if (d == '~') {
          Emit(doc, st, 0xA0);
        } else if (d == '_') {
          Emit(doc, st, 0x2011);
        } else if (d == '\r' || d == '\n') {
          Break(doc, st);
        }
        // other control symbols (\-, \|, \:) carry no text
        continue;
      }
      groupStart = false;
      // Raw line ends only lay out the RTF source; paragraphs come from \par, \line or an escaped
      // line end. They don't use up a fallback character either.
      if (c == '\r' || c == '\n' || c == '\0') {
        ++i;
        continue;
      }
      if (Skipping()) {
        // Reads a whole character, so a fallback of several UTF-8 bytes counts as one.
        NextChar(in_, i);
        continue;
      }
      Emit(doc, st, NextChar(in_, i));
    }
    if (!started || !stack.empty()) return false;
    FlushSurrogate(doc, st);
    return true;
  }

 private:
  // A pending fallback character of a \u escape is consumed instead of shown.
  bool Skipping() {
    if (pendingSkip_ > 0) {
      --pendingSkip_;
      return true;
    }
    return false;
  }

  void Word(Document& doc, GroupState& st, const std::string& w, bool hasParam, long p, bool groupStart) {
    pendingSkip_ = 0;
    // A toggle without a number switches on and 0 switches off: \b and \b1 start bold, \b0 ends
    // it.
    const bool on = !hasParam || p != 0;
    if (w == "b") {
      st.bold = on;
    } else if (w == "i") {
      st.italic = on;
    } else if (w == "ul") {
      st.underline = on;
    } else if (w == "ulnone") {
      st.underline = false;
    } else if (w == "plain") {
      st.bold = st.italic = st.underline = false;
    } else if (w == "uc") {
      st.uc = hasParam && p >= 0 && p < 10 ? static_cast<int>(p) : 1;
    } else if (w == "u" && hasParam) {
      if (!st.skip) {
        // The number is a signed 16-bit value, so units from 0x8000 up arrive negative: -10179 +
        // 65536 = 55357, which is 0xD83D.
        long v = p < 0 ? p + 65536 : p;
        if (v >= 0 && v <= 0xFFFF) Unicode(doc, st, static_cast<uint32_t>(v));
      }
      // Set even when the text is being skipped or the value was out of range, so the fallback
      // never shows up in place of the character.
      pendingSkip_ = st.uc;
    } else if (w == "par" || w == "line") {
      Break(doc, st);
    } else if (w == "tab") {
      Emit(doc, st, '\t');
    } else if (w == "emdash") {
      Emit(doc, st, 0x2014);
    } else if (w == "endash") {
      Emit(doc, st, 0x2013);
    } else if (w == "bullet") {
      Emit(doc, st, 0x2022);
    } else if (w == "lquote") {
      Emit(doc, st, 0x2018);
    } else if (w == "rquote") {
      Emit(doc, st, 0x2019);
    } else if (w == "ldblquote") {
      Emit(doc, st, 0x201C);
    } else if (w == "rdblquote") {
      // These words open a destination only directly after "{"; elsewhere they change nothing.
      Emit(doc, st, 0x201D);
    } else if (groupStart && (w == "fonttbl" || w == "colortbl" || w == "stylesheet" || w == "info" || w == "pict" ||
                              w == "header" || w == "footer" || w == "headerl" || w == "headerr" || w == "footerl" ||
                              w == "footerr" || w == "object" || w == "listtable" || w == "listoverridetable" ||
                              w == "rsidtbl" || w == "generator" || w == "themedata" || w == "latentstyles" ||
                              w == "xmlnstbl" || w == "filetbl" || w == "revtbl" || w == "field" || w == "fldinst")) {
      st.skip = true;
    }
    // every other word changes nothing the document keeps
  }

  void Unicode(Document& doc, GroupState& st, uint32_t v) {
    if (v >= 0xD800 && v <= 0xDBFF) {
      // A second high half means the first never got its partner, so that one becomes U+FFFD
      // before the new one is held back.
      FlushSurrogate(doc, st);
      high_ = v;
      return;
    }
    if (v >= 0xDC00 && v <= 0xDFFF && high_) {
      // Each half carries 10 bits: 0xD83D and 0xDE00 give 0x10000 + (0x3D << 10) + 0x200 =
      // U+1F600.
      uint32_t cp = 0x10000 + ((high_ - 0xD800) << 10) + (v - 0xDC00);
      high_ = 0;
      Emit(doc, st, cp);
      return;
    }
    Emit(doc, st, v);
  }

  void FlushSurrogate(Document& doc, GroupState& st) {
    if (!high_) return;
    // Cleared before Emit, which would otherwise see the pending half and add a second U+FFFD.
    high_ = 0;
    Emit(doc, st, 0xFFFD);
  }

  void Break(Document& doc, GroupState& st) {
    if (st.skip) return;
    FlushSurrogate(doc, st);
    Run r;
    r.text = "\n";
    doc.runs.push_back(r);
  }

  void Emit(Document& doc, GroupState& st, uint32_t cp) {
    if (st.skip) return;
    // A line feed or carriage return that came as an escape ends the paragraph.
    if (cp == '\n' || cp == '\r') {
      if (cp == '\n') Break(doc, st);
      return;
    }
    if (high_) {
      high_ = 0;
      Emit(doc, st, 0xFFFD);
    }
    // Text joins the last run while the formatting is the same. A break run is never extended,
    // since its text must stay exactly "\n".
    if (doc.runs.empty() || doc.runs.back().text == "\n" || doc.runs.back().bold != st.bold ||
        doc.runs.back().italic != st.italic || doc.runs.back().underline != st.underline) {
      Run r;
      r.bold = st.bold;
      r.italic = st.italic;
      r.underline = st.underline;
      doc.runs.push_back(r);
    }
    AppendChar(doc.runs.back().text, cp);
  }

  const std::string& in_;
  int pendingSkip_ = 0;
  // The high surrogate waiting for its low half; 0 means none, as 0 is no surrogate.
  uint32_t high_ = 0;
};

Document PlainDocument(const std::string& text) {
  Document doc;
  std::string line;
  auto flush = [&] {
    if (line.empty()) return;
    Run r;
    r.text = line;
    doc.runs.push_back(r);
    line.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      // CRLF is one break: "a\r\nb" gives the runs "a", "\n" and "b".
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      flush();
      Run r;
      r.text = "\n";
      doc.runs.push_back(r);
      continue;
    }
    if (c != '\0') line.push_back(c);  // a NUL is no character of a text
  }
  flush();
  return doc;
}

}  // namespace

std::string Document::PlainText() const {
  std::string out;
  for (const Run& r : runs) out += r.text;
  return out;
}

bool LooksRich(const std::string& input) { return input.compare(0, 5, "{\\rtf") == 0; }

Document Read(const std::string& input) {
  if (!LooksRich(input)) return PlainDocument(input);
  Document doc;
  Reader reader(input);
  if (reader.Parse(doc)) {
    // A trailing paragraph mark ends the last paragraph; it is not an empty one.
    if (!doc.runs.empty() && doc.runs.back().text == "\n") doc.runs.pop_back();
    return doc;
  }
  // Starts over from the raw input, markup included, so nothing is lost; parsed tells the caller
  // that the RTF could not be read.
  Document plain = PlainDocument(input);
  plain.parsed = false;
  return plain;
}

std::string Write(const Document& doc) {
  std::string out =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Microsoft Sans "
      "Serif;}}\\viewkind4\\uc1\\pard\\f0\\fs17 ";
  // The formatting in force in the output. Words are written only on a change, and break runs
  // leave it alone, so bold text over two paragraphs gets a single \b.
  bool b = false, it = false, u = false;
  for (const Run& r : doc.runs) {
    if (r.text.empty()) continue;
    if (r.text != "\n") {
      std::string words;
      if (r.bold != b) words += r.bold ? "\\b" : "\\b0";
      if (r.italic != it) words += r.italic ? "\\i" : "\\i0";
      if (r.underline != u) words += r.underline ? "\\ul" : "\\ulnone";
      if (!words.empty()) out += words + " ";
      b = r.bold;
      it = r.italic;
      u = r.underline;
    }
    std::size_t i = 0;
    while (i < r.text.size()) {
      const char c = r.text[i];
      if (c == '\n') {
        // The line feed ends the control word, so letters that follow are not read as part of it,
        // and the reader drops it as layout.
        out += "\\par\n";
        ++i;
      } else if (c == '\t') {
        out += "\\tab ";
        ++i;
      } else if (c == '\\' || c == '{' || c == '}') {
        out.push_back('\\');
        out.push_back(c);
        ++i;
      } else if (static_cast<unsigned char>(c) < 0x80) {
        if (c != '\r' && c != '\0') out.push_back(c);
        ++i;
      } else {
        uint32_t cp = NextChar(r.text, i);
        auto unit = [&](uint32_t v) {
          out += "\\u" + std::to_string(static_cast<int16_t>(static_cast<uint16_t>(v))) + "?";
        };
        if (cp >= 0x10000) {
          cp -= 0x10000;
          unit(0xD800 + (cp >> 10));
          unit(0xDC00 + (cp & 0x3FF));
        } else {
          unit(cp);
        }
      }
    }
  }
  // The last paragraph ends with its mark, as in other writers' files; the reader drops
  // that one mark again.
  bool any = false;
  for (const Run& r : doc.runs) any = any || !r.text.empty();
  if (any) out += "\\par\n";
  out += "}";
  return out;
}

std::string FromPlain(const std::string& text) { return Write(PlainDocument(text)); }

}  // namespace vt::richtext
