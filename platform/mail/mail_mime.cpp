// MIME parsing and building with GMime 3. The only file of the layer that sees GMime besides
// the transport files.
#include <gmime/gmime.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <random>

#include "base/dates.h"
#include "base/file_names.h"
#include "base/text.h"
#include "platform/mail/mail_internal.h"
#include "platform/mail/part_references.h"

namespace vt {
namespace mailimpl {

namespace {

std::once_flag gInitOnce;
GMimeParserOptions* gOptions = nullptr;
GMimeFormatOptions* gFormat = nullptr;

struct GFree {
  void operator()(void* p) const { g_free(p); }
};
using GStr = std::unique_ptr<char, GFree>;
struct GUnref {
  void operator()(void* p) const {
    if (p) g_object_unref(p);
  }
};
template <typename T>
using GPtr = std::unique_ptr<T, GUnref>;

}  // namespace

void EnsureGMime() {
  std::call_once(gInitOnce, [] {
    g_mime_init();
    gOptions = g_mime_parser_options_new();
    static const char* fallback[] = {"UTF-8", "windows-1252", nullptr};
    g_mime_parser_options_set_fallback_charsets(gOptions, fallback);
    g_mime_parser_options_set_address_compliance_mode(gOptions, GMIME_RFC_COMPLIANCE_LOOSE);
    g_mime_parser_options_set_parameter_compliance_mode(gOptions, GMIME_RFC_COMPLIANCE_LOOSE);
    g_mime_parser_options_set_rfc2047_compliance_mode(gOptions, GMIME_RFC_COMPLIANCE_LOOSE);
    gFormat = g_mime_format_options_new();
    g_mime_format_options_set_newline_format(gFormat, GMIME_NEWLINE_FORMAT_DOS);
  });
}

std::string Unfold(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (c == '\r' || c == '\n') continue;  // folding: the blank that follows stays
    out.push_back(c == '\t' ? ' ' : c);
  }
  return TrimWhite(out);
}

namespace {

struct EncodedWord {
  std::size_t begin = 0, end = 0;  // the word's bytes in the text, "=?" to "?="
  std::string charset;             // without an RFC 2231 language
  std::string bytes;               // the decoded payload
};

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The encoded word that starts at text[at] ("=?"), if it is one that can be decoded.
bool ReadEncodedWord(std::string_view text, std::size_t at, EncodedWord& w) {
  std::size_t q1 = text.find('?', at + 2);
  if (q1 == std::string_view::npos || q1 == at + 2 || q1 + 3 >= text.size() || text[q1 + 2] != '?') return false;
  std::string_view charset = text.substr(at + 2, q1 - at - 2);
  for (char c : charset)
    if (static_cast<unsigned char>(c) <= ' ' || c == '=' || c == '"') return false;
  const char enc = text[q1 + 1];
  std::size_t close = text.find("?=", q1 + 3);
  if (close == std::string_view::npos) return false;
  std::string_view payload = text.substr(q1 + 3, close - q1 - 3);
  for (char c : payload)
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') return false;
  w.begin = at;
  w.end = close + 2;
  w.charset.assign(charset.substr(0, charset.find('*')));
  w.bytes.clear();
  if (enc == 'B' || enc == 'b') {
    std::string trimmed(payload);
    while (!trimmed.empty() && trimmed.back() == '=') trimmed.pop_back();
    // Padding inside the payload (two words glued together by a mailer) is dropped too.
    trimmed.erase(std::remove(trimmed.begin(), trimmed.end(), '='), trimmed.end());
    while (trimmed.size() % 4 != 0) trimmed.push_back('=');
    return Base64Decode(trimmed, w.bytes);
  }
  if (enc == 'Q' || enc == 'q') {
    for (std::size_t i = 0; i < payload.size(); ++i) {
      char c = payload[i];
      if (c == '_') {
        w.bytes.push_back(' ');
      } else if (c == '=' && i + 2 < payload.size() && HexValue(payload[i + 1]) >= 0 && HexValue(payload[i + 2]) >= 0) {
        w.bytes.push_back(static_cast<char>(HexValue(payload[i + 1]) * 16 + HexValue(payload[i + 2])));
        i += 2;
      } else {
        w.bytes.push_back(c);
      }
    }
    return true;
  }
  return false;
}

std::vector<EncodedWord> FindEncodedWords(std::string_view text) {
  std::vector<EncodedWord> words;
  for (std::size_t at = text.find("=?"); at != std::string_view::npos;) {
    EncodedWord w;
    if (ReadEncodedWord(text, at, w)) {
      words.push_back(std::move(w));
      at = text.find("=?", words.back().end);
    } else {
      at = text.find("=?", at + 2);
    }
  }
  return words;
}

bool OnlyBlanks(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

// The encoded words of a text, adjacent words of one charset (only blanks between them) as
// one word of all their bytes, so that a character a mailer split between two words is read
// whole, as mainstream readers do.
std::vector<EncodedWord> FindWordRuns(std::string_view text) {
  std::vector<EncodedWord> runs;
  for (EncodedWord& w : FindEncodedWords(text)) {
    if (!runs.empty() && EqualsNoCase(runs.back().charset, w.charset) &&
        OnlyBlanks(text.substr(runs.back().end, w.begin - runs.back().end))) {
      runs.back().bytes += w.bytes;
      runs.back().end = w.end;
    } else {
      runs.push_back(std::move(w));
    }
  }
  return runs;
}

}  // namespace

void ShowNuls(std::string& text) {
  std::size_t at = text.find('\0');
  if (at == std::string::npos) return;
  std::string out;
  out.reserve(text.size() + 8);
  std::size_t copied = 0;
  for (; at != std::string::npos; at = text.find('\0', at + 1)) {
    out.append(text, copied, at - copied);
    out += "\xEF\xBF\xBD";
    copied = at + 1;
  }
  out.append(text, copied, std::string::npos);
  text = std::move(out);
}

std::string JoinEncodedWords(std::string_view text) {
  if (text.find("=?") == std::string_view::npos) return std::string(text);
  std::string out;
  std::size_t copied = 0;
  for (EncodedWord& w : FindWordRuns(text)) {
    // Every word is read here, by the one reading of text in a charset, and handed on as
    // UTF-8 (the MIME parser would read a word that does not convert as Windows-1252
    // throughout, make each bad byte a "?", cut the text at a NUL, and show vendor
    // characters as their escapes).
    out.append(text.substr(copied, w.begin - copied));
    out += "=?UTF-8?B?" + Base64Encode(DecodeMailText(std::move(w.bytes), w.charset)) + "?=";
    copied = w.end;
  }
  out.append(text.substr(copied));
  return out;
}

// Unstructured text (a subject): the blanks between two encoded words are dropped, adjacent
// words of one charset are converted together, and anything that is no well-formed encoded
// word is kept as the text it is.
std::string DecodeHeaderText(std::string_view raw) {
  if (raw.empty()) return {};
  if (raw.find("=?") == std::string_view::npos) return DecodeText(raw);
  EnsureGMime();
  std::string out;
  std::size_t copied = 0;
  bool first = true;
  for (EncodedWord& w : FindWordRuns(raw)) {
    std::string_view gap = raw.substr(copied, w.begin - copied);
    if (first || !OnlyBlanks(gap)) out += DecodeText(gap);
    out += DecodeMailText(std::move(w.bytes), w.charset);
    copied = w.end;
    first = false;
  }
  out += DecodeText(raw.substr(copied));
  return out;
}

std::string EncodeHeaderText(std::string_view utf8) {
  std::string in(utf8);
  bool ascii = std::all_of(in.begin(), in.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  // Plain ASCII text that could be mistaken for an encoded word is encoded too.
  if (ascii && in.find("=?") == std::string::npos) return in;
  EnsureGMime();
  in = DecodeText(std::move(in));
  GStr enc(g_mime_utils_header_encode_text(gFormat, in.c_str(), "UTF-8"));
  return enc ? Unfold(enc.get()) : in;
}

namespace {
void CollectAddresses(InternetAddressList* list, std::vector<Address>& out, int depth) {
  if (!list || depth > 4) return;
  int n = internet_address_list_length(list);
  for (int i = 0; i < n && out.size() < 10000; ++i) {
    InternetAddress* ia = internet_address_list_get_address(list, i);
    if (INTERNET_ADDRESS_IS_MAILBOX(ia)) {
      Address a;
      const char* name = internet_address_get_name(ia);
      const char* addr = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(ia));
      a.name = name ? name : "";
      a.addr = addr ? addr : "";
      a.name = DecodeText(std::move(a.name));
      a.addr = DecodeText(std::move(a.addr));
      out.push_back(std::move(a));
    } else if (INTERNET_ADDRESS_IS_GROUP(ia)) {
      CollectAddresses(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(ia)), out, depth + 1);
    }
  }
}
}  // namespace

namespace {
// A word of an element that is a bare address: unquoted, with text on both sides of its
// last "@".
bool BareAddressWord(const std::string& word) {
  const std::size_t at = word.rfind('@');
  return word.front() != '"' && at != std::string::npos && at > 0 && at + 1 < word.size();
}

// Real mail writes a sender as a name followed by a bare address ("Big Bug bb@bug.com"),
// or a list of bare addresses cut only by blanks ("tim@a.test concierge@a.test"), neither of
// which an address parser takes. A word with "@" is never part of a name: in every element of
// the list (cut at commas outside quotes, brackets and comments) that holds no "<", comment
// or group and ends with an address word, each address word ends an entry of its own, the
// words before it since the previous one being its name ("Big Bug <bb@bug.com>",
// "tim@a.test, concierge@a.test"). Other elements stay as written.
std::string BracketBareAddresses(const std::string& list) {
  std::vector<std::string> elements(1);
  int angle = 0, paren = 0;
  bool quoted = false;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const char c = list[i];
    if (quoted) {
      if (c == '\\' && i + 1 < list.size()) {
        elements.back() += c;
        elements.back() += list[++i];
        continue;
      }
      if (c == '"') quoted = false;
    } else if (c == '"') {
      quoted = true;
    } else if (c == '<') {
      ++angle;
    } else if (c == '>') {
      angle = std::max(angle - 1, 0);
    } else if (c == '(') {
      ++paren;
    } else if (c == ')') {
      paren = std::max(paren - 1, 0);
    } else if (c == ',' && angle == 0 && paren == 0) {
      elements.emplace_back();
      continue;
    }
    elements.back() += c;
  }
  std::string out;
  for (std::size_t k = 0; k < elements.size(); ++k) {
    std::string e = elements[k];
    const std::string t = TrimWhite(e);
    // The words: cut at blanks outside quotes.
    std::vector<std::string> words(1);
    bool inQuote = false;
    for (char c : t) {
      if (c == '"') inQuote = !inQuote;
      if (!inQuote && (c == ' ' || c == '\t')) {
        if (!words.back().empty()) words.emplace_back();
        continue;
      }
      words.back() += c;
    }
    if (words.size() > 1 && t.find_first_of("<>():;") == std::string::npos && BareAddressWord(words.back())) {
      std::string entries, name;
      bool bare = true;
      for (const std::string& w : words) {
        if (BareAddressWord(w)) {
          entries += (entries.empty() ? " " : ", ") + (name.empty() ? w : name + " <" + w + ">");
          name.clear();
        } else if (w.front() != '"' && w.find('@') != std::string::npos) {
          bare = false;  // an "@" at a word's edge: no address, and no name either
          break;
        } else {
          name += (name.empty() ? "" : " ") + w;
        }
      }
      if (bare) e = entries;
    }
    if (k > 0) out += ',';
    out += e;
  }
  return out;
}
}  // namespace

std::vector<Address> ParseAddressList(std::string_view raw) {
  std::vector<Address> out;
  // Raw 8-bit text is read here, by the one rule for text of no known charset: the address
  // parser would read a name that is not UTF-8 as Windows-1252 throughout, and drop an
  // address that is not.
  std::string in = BracketBareAddresses(JoinEncodedWords(DecodeText(Unfold(raw))));
  if (in.empty()) return out;
  EnsureGMime();
  GPtr<InternetAddressList> list(internet_address_list_parse(gOptions, in.c_str()));
  CollectAddresses(list.get(), out, 0);
  return out;
}

std::string NameOfNullAddress(std::string_view raw) {
  std::string v = Unfold(raw);
  if (v.size() < 3 || v.compare(v.size() - 2, 2, "<>") != 0) return {};
  v.resize(v.size() - 2);
  if (TrimWhite(v).empty() || v.find_first_of("<>") != std::string::npos) return {};
  // Read with a stand-in address, so that quotes, encoded words and comments are read as in
  // any other mailbox.
  const std::vector<Address> l = ParseAddressList(v + "<null@null.invalid>");
  return l.size() == 1 ? l[0].name : std::string();
}

std::string FormatAddress(std::string_view name, std::string_view addr) {
  EnsureGMime();
  const std::string n = DecodeText(name), a = DecodeText(addr);
  GPtr<InternetAddress> ia(internet_address_mailbox_new(n.empty() ? nullptr : n.c_str(), a.c_str()));
  GStr s(internet_address_to_string(ia.get(), gFormat, TRUE));
  return s ? Unfold(s.get()) : a;
}

OleDate ParseDate(std::string_view raw) {
  const std::string in = DateTextWithoutComments(Unfold(raw));
  if (in.empty()) return 0;
  EnsureGMime();
  GDateTime* dt = g_mime_utils_header_decode_date(in.c_str());
  if (!dt) return 0;
  GDateTime* local = g_date_time_to_local(dt);
  g_date_time_unref(dt);
  if (!local) return 0;
  OleDate d = 0;
  if (!MakeDate(g_date_time_get_year(local), g_date_time_get_month(local), g_date_time_get_day_of_month(local),
                g_date_time_get_hour(local), g_date_time_get_minute(local), g_date_time_get_second(local), d))
    d = 0;
  g_date_time_unref(local);
  return d;
}

std::string FormatDate(OleDate localDate) {
  DateParts p;
  if (!DecodeDate(localDate, p)) return {};
  EnsureGMime();
  GTimeZone* tz = g_time_zone_new_local();
  GDateTime* dt = g_date_time_new(tz, p.year, p.month, p.day, p.hour, p.minute, p.second);
  g_time_zone_unref(tz);
  if (!dt) return {};
  GStr s(g_mime_utils_header_format_date(dt));
  g_date_time_unref(dt);
  return s ? std::string(s.get()) : std::string();
}

std::string NewContentId() {
  static std::mutex mu;
  static std::mt19937_64 rng{std::random_device{}()};
  uint64_t a, b;
  {
    std::lock_guard<std::mutex> lock(mu);
    a = rng();
    b = rng();
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "%016llx.%08llx@veltrane", static_cast<unsigned long long>(a),
                static_cast<unsigned long long>(b & 0xffffffffull));
  return buf;
}

std::string NewMessageId() { return NewContentId(); }

}  // namespace mailimpl

using namespace mailimpl;

namespace {

std::string RawHeader(GMimeObject* obj, const char* name) {
  GMimeHeaderList* list = g_mime_object_get_header_list(obj);
  if (!list) return {};
  GMimeHeader* h = g_mime_header_list_get_header(list, name);
  if (!h) return {};
  const char* raw = g_mime_header_get_raw_value(h);
  return raw ? Unfold(raw) : std::string();
}

std::string StreamBytes(GMimeStream* s) {
  GByteArray* arr = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(s));
  return arr ? std::string(reinterpret_cast<const char*>(arr->data), arr->len) : std::string();
}

}  // namespace
}  // namespace vt

// A write-only GMime stream that appends to a std::string: a part's content is decoded
// straight into the text that keeps it, with no buffer in between (a large part would
// otherwise be held twice or three times over while it is decoded).
extern "C" {
struct VtStringStream {
  GMimeStream parent;
  std::string* out;
};
struct VtStringStreamClass {
  GMimeStreamClass parent_class;
};
G_DEFINE_TYPE(VtStringStream, vt_string_stream, GMIME_TYPE_STREAM)
static ssize_t vt_string_stream_write(GMimeStream* stream, const char* buf, size_t len) {
  reinterpret_cast<VtStringStream*>(stream)->out->append(buf, len);
  return static_cast<ssize_t>(len);
}
static int vt_string_stream_flush(GMimeStream*) { return 0; }
static void vt_string_stream_class_init(VtStringStreamClass* klass) {
  GMimeStreamClass* sc = GMIME_STREAM_CLASS(klass);
  sc->write = vt_string_stream_write;
  sc->flush = vt_string_stream_flush;
}
static void vt_string_stream_init(VtStringStream* self) { self->out = nullptr; }
}

namespace vt {
namespace {

// The decoded content of a leaf part.
std::string PartBytes(GMimePart* part) {
  GMimeDataWrapper* w = g_mime_part_get_content(part);
  if (!w) return {};
  std::string out;
  GMimeStream* content = g_mime_data_wrapper_get_stream(w);
  gint64 length = content ? g_mime_stream_length(content) : -1;
  if (length > 0) out.reserve(static_cast<std::size_t>(length));  // decoding never grows it
  if (content && g_mime_data_wrapper_get_encoding(w) == GMIME_CONTENT_ENCODING_BASE64) {
    // Our own decoder: a last group without its padding keeps its bytes.
    Base64Lenient decoder;
    char buf[65536];
    g_mime_stream_reset(content);
    for (ssize_t n; (n = g_mime_stream_read(content, buf, sizeof buf)) > 0;)
      decoder.Feed(std::string_view(buf, static_cast<std::size_t>(n)), out);
    g_mime_stream_reset(content);
    return out;
  }
  if (content && g_mime_data_wrapper_get_encoding(w) == GMIME_CONTENT_ENCODING_UUENCODE) {
    // Our own decoder too: lines that lost their trailing blanks keep their bytes.
    UuLenient decoder;
    char buf[65536];
    g_mime_stream_reset(content);
    for (ssize_t n; (n = g_mime_stream_read(content, buf, sizeof buf)) > 0;)
      decoder.Feed(std::string_view(buf, static_cast<std::size_t>(n)), out);
    decoder.Finish(out);
    g_mime_stream_reset(content);
    return out;
  }
  GPtr<GMimeStream> sink(GMIME_STREAM(g_object_new(vt_string_stream_get_type(), nullptr)));
  reinterpret_cast<VtStringStream*>(sink.get())->out = &out;
  g_mime_stream_construct(sink.get(), 0, -1);
  g_mime_data_wrapper_write_to_stream(w, sink.get());
  return out;
}

// A quoted name whose closing quote is missing keeps no quote.
std::string WithoutStrayQuotes(std::string name) {
  if (!name.empty() && name.front() == '"' && name.find('"', 1) == std::string::npos) name.erase(0, 1);
  if (!name.empty() && name.back() == '"' && name.find('"') == name.size() - 1) name.pop_back();
  return name;
}

// A header's parameters of the extended form (RFC 2231: name*=charset'language'%XX..., or
// a value continued over sections name*0*=..., name*1*=..., name*2="...") each given again as
// one value name*=UTF-8''%XX... of its text as DecodeMailText reads it: the sections' bytes
// joined first, so that a character split between two is read whole (the MIME parser would
// read a value that does not convert as Windows-1252 throughout, and end it at a NUL). Other
// parameters, and a value whose first section names no charset, stay as written.
std::string ExtendedValuesAsUtf8(const std::string& text) {
  struct Segment {
    std::string_view raw;  // as written, without the ";" before it
    std::string name;      // lower case, without its sections; "" for no parameter
    int section = -1;      // -1 for none
    bool extended = false;
    std::string value;      // without its quotes
    std::string rewritten;  // what is written instead, where it is read here
    bool drop = false;      // a later section of a value read here
  };
  std::vector<Segment> segments;
  bool quoted = false;
  for (std::size_t i = 0, begin = 0; i <= text.size(); ++i) {
    if (i < text.size()) {
      if (quoted && text[i] == '\\') {
        ++i;
        continue;
      }
      if (text[i] == '"') quoted = !quoted;
      if (quoted || text[i] != ';') continue;
    }
    Segment seg;
    seg.raw = std::string_view(text).substr(begin, i - begin);
    begin = i + 1;
    const std::size_t eq = seg.raw.find('=');
    std::string_view name = eq == std::string_view::npos ? std::string_view() : seg.raw.substr(0, eq);
    const std::size_t star = name.find('*');
    if (star != std::string_view::npos) {
      std::string attr = TrimWhite(name);
      seg.extended = !attr.empty() && attr.back() == '*';
      if (seg.extended) attr.pop_back();
      const std::size_t mark = attr.find('*');
      const std::string number = mark == std::string::npos ? std::string() : attr.substr(mark + 1);
      if (mark != std::string::npos &&
          (number.empty() || number.size() > 3 ||
           !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))) {
        segments.push_back(std::move(seg));
        continue;
      }
      seg.section = number.empty() ? -1 : std::stoi(number);
      seg.name = ToLowerAscii(TrimWhite(attr.substr(0, mark)));
      std::string value = TrimWhite(seg.raw.substr(eq + 1));
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        std::string unquoted;
        for (std::size_t k = 1; k + 1 < value.size(); ++k) {
          if (value[k] == '\\' && k + 2 < value.size()) ++k;
          unquoted.push_back(value[k]);
        }
        value = std::move(unquoted);
      }
      seg.value = std::move(value);
    }
    segments.push_back(std::move(seg));
  }
  bool changed = false;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    Segment& first = segments[i];
    if (first.name.empty() || first.section > 0) continue;
    // The sections of this name, in their order; the first names the charset.
    std::vector<Segment*> parts{&first};
    if (first.section == 0)
      for (Segment& later : segments)
        if (later.name == first.name && later.section > 0) parts.push_back(&later);
    std::stable_sort(parts.begin(), parts.end(),
                     [](const Segment* a, const Segment* b) { return a->section < b->section; });
    const std::size_t q1 = first.value.find('\''), q2 = q1 == std::string::npos ? q1 : first.value.find('\'', q1 + 1);
    if (!first.extended || q2 == std::string::npos) continue;
    const std::string charset = first.value.substr(0, q1);
    std::string bytes;
    for (const Segment* s : parts) {
      const std::string_view v = s == &first ? std::string_view(first.value).substr(q2 + 1)
                                             : std::string_view(s->value);
      bytes += s->extended ? PercentDecode(v) : std::string(v);
    }
    std::string encoded = " " + first.name + "*=UTF-8''";
    for (char c : DecodeMailText(std::move(bytes), charset)) {
      if (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_') {
        encoded.push_back(c);
      } else {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
        encoded += hex;
      }
    }
    first.rewritten = std::move(encoded);
    for (std::size_t k = 1; k < parts.size(); ++k) parts[k]->drop = true;
    changed = true;
  }
  if (!changed) return text;
  std::string out;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (segments[i].drop) continue;
    if (!out.empty() || i > 0) out += ';';
    out += segments[i].rewritten.empty() ? segments[i].raw : std::string_view(segments[i].rewritten);
  }
  return out;
}

// The part's file name: "filename" of its disposition, else "name" of its type. Where the
// name is made of several encoded words they are joined before decoding (GMime would decode
// each word alone and lose a character split between two).
std::string FileNameOf(GMimeObject* obj, const std::string& rawDisposition, const std::string& rawType) {
  std::string name;
  // Raw 8-bit text is read by the one rule for text of no known charset before the fields are
  // parsed (the MIME parser would read it as Windows-1252 throughout), and text in a charset
  // (encoded words, extended values) by the one reading of such text.
  auto ours = [](const std::string& raw) {
    return raw.find("=?") != std::string::npos || raw.find("*=") != std::string::npos || !IsValidUtf8(raw);
  };
  if (!GMIME_IS_PART(obj) || ours(rawDisposition) || ours(rawType)) {
    std::string d = ExtendedValuesAsUtf8(JoinEncodedWords(DecodeText(rawDisposition))),
                t = ExtendedValuesAsUtf8(JoinEncodedWords(DecodeText(rawType)));
    if (!d.empty()) {
      GPtr<GMimeContentDisposition> cd(g_mime_content_disposition_parse(gOptions, d.c_str()));
      const char* v = cd ? g_mime_content_disposition_get_parameter(cd.get(), "filename") : nullptr;
      if (v) name = v;
    }
    if (name.empty() && !t.empty()) {
      GPtr<GMimeContentType> ct(g_mime_content_type_parse(gOptions, t.c_str()));
      const char* v = ct ? g_mime_content_type_get_parameter(ct.get(), "name") : nullptr;
      if (v) name = v;
    }
  }
  if (name.empty() && GMIME_IS_PART(obj)) {
    const char* fn = g_mime_part_get_filename(GMIME_PART(obj));
    if (fn) name = fn;
  }
  return WithoutStrayQuotes(TrimWhite(DecodeText(std::move(name))));
}

// The file name a Content-Location gives ("images/Photo25.jpg", "http://host/a/b.png?s=1"):
// its last path component, without a query or fragment, its escapes decoded as a browser
// saves such a file ("My%20Report.pdf": "My Report.pdf"); "" for a content id or a location
// that ends in a folder.
std::string LocationFileName(const std::string& location) {
  std::string loc = WithoutStrayQuotes(TrimWhite(location));
  if (loc.size() >= 2 && loc.front() == '"' && loc.back() == '"') loc = loc.substr(1, loc.size() - 2);
  if (StartsWithNoCase(loc, "cid:")) return {};
  loc = loc.substr(0, loc.find_first_of("?#"));
  return DecodeText(TrimWhite(PercentDecode(modTools::GetFileName(loc))));
}

// The charset an HTML document names for itself in a <meta> tag ("<meta charset=...>" or
// "<meta http-equiv=Content-Type content='text/html; charset=...'>"), looked for in its
// head; "" when none.
std::string MetaCharset(const std::string& html) {
  const std::string_view head = std::string_view(html).substr(0, 16384);
  for (std::size_t m = FindNoCase(head, "<meta"); m != std::string_view::npos; m = FindNoCase(head, "<meta", m + 5)) {
    const std::size_t end = head.find('>', m);
    const std::string_view tag = head.substr(m, end == std::string_view::npos ? std::string_view::npos : end - m);
    const std::size_t c = FindNoCase(tag, "charset");
    if (c == std::string_view::npos) continue;
    std::size_t i = c + 7;
    while (i < tag.size() && (tag[i] == ' ' || tag[i] == '\t')) ++i;
    if (i >= tag.size() || tag[i] != '=') continue;
    ++i;
    while (i < tag.size() && (tag[i] == ' ' || tag[i] == '\t' || tag[i] == '"' || tag[i] == '\'')) ++i;
    std::size_t j = i;
    while (j < tag.size() && (std::isalnum(static_cast<unsigned char>(tag[j])) || tag[j] == '-' || tag[j] == '_' ||
                              tag[j] == '.' || tag[j] == ':'))
      ++j;
    if (j > i) return std::string(tag.substr(i, j - i));
  }
  return {};
}

// True when the line starts a header block: a field ("Name:", a name of printable ASCII
// without blanks, blanks before the colon allowed) or a mailbox file's "From " line.
bool FieldLine(std::string_view line) {
  if (line.substr(0, 5) == "From ") return true;
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return false;
  std::string_view name = line.substr(0, colon);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u > 32 && u < 127;
  });
}

// The lines of text before the first field of an attached message's content ("The original
// message follows."), line breaks included; "" when it starts with a field. `fields` tells
// whether a field follows them before an empty line or the end: else the content is no message.
std::string_view TextBeforeFields(std::string_view content, bool& fields) {
  std::size_t pos = 0;
  fields = false;
  while (pos < content.size()) {
    const std::size_t eol = content.find('\n', pos);
    std::string_view line = content.substr(pos, eol == std::string_view::npos ? std::string_view::npos : eol - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) break;
    if (FieldLine(line)) {
      fields = true;
      break;
    }
    pos = eol == std::string_view::npos ? content.size() : eol + 1;
  }
  return content.substr(0, pos);
}

// True when what follows "--" and the boundary at the start of a line makes the line a
// delimiter (RFC 2046): "--" or nothing, then only blanks to the line's end. A line that
// only begins with the delimiter ("--b1x" for "b1") is text.
bool DelimiterLineRest(std::string_view rest) {
  if (rest.substr(0, 2) == "--") rest.remove_prefix(2);
  const std::size_t eol = rest.find('\n');
  for (char c : rest.substr(0, eol))
    if (c != ' ' && c != '\t' && c != '\r') return false;
  return true;
}

struct Walker {
  std::size_t parts = 0;
  MailMessage::Body& plain;
  MailMessage::Body& html;
  std::vector<MailPart>& attachments;
  std::vector<MailPart>& related;
  std::vector<MailMessage>& messages;
  MailRawSource raw;     // the bytes the parser read, where known
  std::string boundary;  // that of the nearest multipart around the part walked

  // The bytes of a part's content as they stand in the message (between the empty line after
  // its header block and the next boundary of the multipart around it); empty where not known
  // (the part has no header fields, or was read again from a copy).
  std::string_view RawContent(GMimeObject* obj) const {
    GMimeHeaderList* list = g_mime_object_get_header_list(obj);
    const int n = list ? g_mime_header_list_get_count(list) : 0;
    if (raw.bytes.empty() || n == 0) return {};
    gint64 last = 0;
    for (int i = 0; i < n; ++i)
      last = std::max(last, g_mime_header_get_offset(g_mime_header_list_get_header_at(list, i)));
    const std::string_view bytes = raw.bytes;
    const long long at = last >= raw.from ? last + raw.shift : last;
    if (at < 0 || static_cast<std::size_t>(at) >= bytes.size()) return {};
    // The empty line that ends the part's header block.
    std::size_t start = std::string_view::npos;
    for (std::size_t pos = static_cast<std::size_t>(at); pos < bytes.size();) {
      const std::size_t eol = bytes.find('\n', pos);
      if (eol == std::string_view::npos) return {};
      pos = eol + 1;
      if (pos < bytes.size() && bytes[pos] == '\n') {
        start = pos + 1;
        break;
      }
      if (pos + 1 < bytes.size() && bytes[pos] == '\r' && bytes[pos + 1] == '\n') {
        start = pos + 2;
        break;
      }
    }
    if (start == std::string_view::npos) return {};
    std::size_t end = bytes.size();
    if (!boundary.empty()) {
      const std::string line = "--" + boundary;
      for (std::size_t b = bytes.find(line, start); b != std::string_view::npos; b = bytes.find(line, b + 1))
        if ((b == start || bytes[b - 1] == '\n') && DelimiterLineRest(bytes.substr(b + line.size()))) {
          end = b;
          // The line break before the boundary is the boundary's.
          if (end > start && bytes[end - 1] == '\n') --end;
          if (end > start && bytes[end - 1] == '\r') --end;
          break;
        }
    }
    return bytes.substr(start, end - start);
  }

  // The page's "cid:" references, found once for all the parts it may name (for the page as
  // it is now: it is read once, and a part may come before it).
  std::optional<ContentIdIndex> pageIds;
  std::size_t pageIdsSize = 0;

  bool PageNames(const MailPart& p) {
    if (!pageIds || pageIdsSize != html.text.size()) {
      pageIds.emplace(html.text);
      pageIdsSize = html.text.size();
    }
    return HtmlNamesPart(*pageIds, html.text, p);
  }

  MailPart MakePart(GMimeObject* obj, std::string data) {
    MailPart p;
    p.contentType = RawHeader(obj, "Content-Type");
    p.transferEncoding = RawHeader(obj, "Content-Transfer-Encoding");
    p.disposition = RawHeader(obj, "Content-Disposition");
    const char* cid = g_mime_object_get_content_id(obj);
    if (cid) p.contentId = cid;
    p.contentLocation = RawHeader(obj, "Content-Location");
    p.name = FileNameOf(obj, p.disposition, p.contentType);
    if (p.name.empty()) p.name = LocationFileName(p.contentLocation);
    // A name without a stem (".dat") would be a hidden file, and one such name would serve
    // many parts: it is named like an unnamed part, keeping its extension.
    const std::string bare = TrimWhite(modTools::GetFileName(p.name));
    const std::size_t stem = bare.find_first_not_of('.');
    const bool noStem = !bare.empty() && bare[0] == '.' &&
                        (stem == std::string::npos || bare.find('.', stem) == std::string::npos);
    if (p.name.empty() || noStem) {
      GMimeContentType* ct = g_mime_object_get_content_type(obj);
      GStr mime(ct ? g_mime_content_type_get_mime_type(ct) : nullptr);
      p.name = (p.contentId.empty() ? "part" + std::to_string(parts) : std::string("related") + std::to_string(parts)) +
               (noStem && stem != std::string::npos ? "." + bare.substr(stem)
                                                    : ExtensionForType(mime ? mime.get() : ""));
    }
    p.data = std::make_shared<const std::string>(std::move(data));
    return p;
  }

  static bool IsType(GMimeObject* obj, const char* type, const char* sub) {
    GMimeContentType* ct = g_mime_object_get_content_type(obj);
    return ct && g_mime_content_type_is_type(ct, type, sub);
  }

  void Leaf(GMimeObject* obj, bool resource) {
    GMimePart* part = GMIME_PART(obj);
    const char* disp = g_mime_object_get_disposition(obj);
    bool attachment = disp && g_ascii_strcasecmp(disp, "attachment") == 0;
    const char* fn = g_mime_part_get_filename(part);
    bool hasName = fn && *fn;
    bool textPlain = IsType(obj, "text", "plain");
    bool textHtml = IsType(obj, "text", "html");
    if (!attachment && !hasName && (textPlain || textHtml) && !resource) {
      MailMessage::Body& b = textPlain ? plain : html;
      if (b.contentType.empty() && b.text.empty()) {
        GMimeContentType* ct = g_mime_object_get_content_type(obj);
        const char* cs = ct ? g_mime_content_type_get_parameter(ct, "charset") : nullptr;
        std::string bytes = PartBytes(part);
        // The part's charset from its header, else (HTML) the document's own <meta>, else
        // UTF-8 where the bytes are, else Windows-1252.
        std::string meta = (!cs || !*cs) && textHtml ? MetaCharset(bytes) : std::string();
        b.text = DecodeMailText(std::move(bytes), meta.empty() ? NullToEmpty(cs) : meta);
        b.contentType = RawHeader(obj, "Content-Type");
        if (b.contentType.empty()) b.contentType = textPlain ? "text/plain" : "text/html";
        b.transferEncoding = RawHeader(obj, "Content-Transfer-Encoding");
        return;
      }
    }
    MailPart p = MakePart(obj, PartBytes(part));
    // A part that the page names is one of its pictures whatever its disposition says; one
    // that it does not name would be shown nowhere, so it is listed.
    if (resource && PageNames(p))
      related.push_back(std::move(p));
    else
      attachments.push_back(std::move(p));
  }

  // The root of a multipart/related (RFC 2387): the part its "start" parameter names by
  // content id, else the first part of its "type", else the first part.
  static int RelatedRoot(GMimeObject* obj, GMimeMultipart* mp, int n) {
    GMimeContentType* ct = g_mime_object_get_content_type(obj);
    std::string start = ct ? TrimWhite(NullToEmpty(g_mime_content_type_get_parameter(ct, "start"))) : "";
    if (start.size() >= 2 && start.front() == '<' && start.back() == '>') start = start.substr(1, start.size() - 2);
    const std::string type = ct ? TrimWhite(NullToEmpty(g_mime_content_type_get_parameter(ct, "type"))) : "";
    if (!start.empty())
      for (int i = 0; i < n; ++i)
        if (start == NullToEmpty(g_mime_object_get_content_id(g_mime_multipart_get_part(mp, i)))) return i;
    if (!type.empty())
      for (int i = 0; i < n; ++i) {
        GMimeContentType* pt = g_mime_object_get_content_type(g_mime_multipart_get_part(mp, i));
        GStr mime(pt ? g_mime_content_type_get_mime_type(pt) : nullptr);
        if (mime && EqualsNoCase(mime.get(), type)) return i;
      }
    return 0;
  }
  static std::string NullToEmpty(const char* s) { return s ? s : ""; }

  // True when the attached message is S/MIME as the receive check reads it: a
  // multipart/signed with a PKCS #7 signature, or PKCS #7 content.
  static bool SignedOrEncrypted(GMimeObject* obj) {
    GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(obj));
    GMimeObject* body = inner ? g_mime_message_get_mime_part(inner) : nullptr;
    if (!body) return false;
    if (IsType(body, "application", "pkcs7-mime") || IsType(body, "application", "x-pkcs7-mime")) return true;
    if (!IsType(body, "multipart", "signed")) return false;
    GMimeContentType* ct = g_mime_object_get_content_type(body);
    const std::string protocol = ToLowerAscii(
        NullToEmpty(ct ? g_mime_content_type_get_parameter(ct, "protocol") : nullptr));
    return protocol.find("pkcs7-signature") != std::string::npos;
  }

  // A part whose header has two Content-Type fields that differ is read by the first, as
  // RFC 2045 readers do (the MIME parser takes the last: a multipart/alternative followed by
  // "text/plain" would show the whole raw MIME as text). Its header block with the later
  // fields left out and its content are parsed again; null when the part has no such fields.
  static GPtr<GMimeObject> ByFirstContentType(GMimeObject* obj) {
    GMimeHeaderList* list = g_mime_object_get_header_list(obj);
    const int n = list ? g_mime_header_list_get_count(list) : 0;
    int types = 0;
    std::string first;
    bool differ = false;
    for (int i = 0; i < n; ++i) {
      GMimeHeader* h = g_mime_header_list_get_header_at(list, i);
      if (g_ascii_strcasecmp(NullToEmpty(g_mime_header_get_name(h)).c_str(), "Content-Type") != 0) continue;
      const std::string v = TrimWhite(Unfold(NullToEmpty(g_mime_header_get_raw_value(h))));
      if (types++ == 0)
        first = v;
      else
        differ = differ || v != first;
    }
    if (!differ) return {};
    std::string block;
    bool typed = false;
    for (int i = 0; i < n; ++i) {
      GMimeHeader* h = g_mime_header_list_get_header_at(list, i);
      const std::string name = NullToEmpty(g_mime_header_get_name(h));
      if (EqualsNoCase(name, "Content-Type")) {
        if (typed) continue;
        typed = true;
      }
      std::string raw = NullToEmpty(g_mime_header_get_raw_value(h));
      if (raw.empty() || raw.back() != '\n') raw += "\r\n";
      block += name + ":" + raw;
    }
    block += "\r\n";
    GPtr<GMimeStream> bytes(g_mime_stream_mem_new());
    g_mime_stream_write(bytes.get(), block.data(), block.size());
    g_mime_object_write_content_to_stream(obj, gFormat, bytes.get());
    g_mime_stream_reset(bytes.get());
    GPtr<GMimeParser> parser(g_mime_parser_new_with_stream(bytes.get()));
    return GPtr<GMimeObject>(g_mime_parser_construct_part(parser.get(), gOptions));
  }

  // resource: inside a multipart/related but not its root, where parts are the pictures and
  // other files the root refers to.
  void Walk(GMimeObject* obj, int depth, bool resource) {
    if (!obj || depth > MailMessage::MaxNesting || ++parts > MailMessage::MaxParts) return;
    if (GPtr<GMimeObject> reread = ByFirstContentType(obj)) {
      // The part read again has one Content-Type field: it is not read a third time. Its
      // offsets are those of the copy.
      const MailRawSource saved = raw;
      raw = {};
      Walk(reread.get(), depth + 1, resource);
      raw = saved;
      return;
    }
    if (GMIME_IS_MULTIPART(obj)) {
      GMimeMultipart* mp = GMIME_MULTIPART(obj);
      int n = g_mime_multipart_get_count(mp);
      const std::string around = boundary;
      const char* own = g_mime_multipart_get_boundary(mp);
      if (own && *own) boundary = own;
      bool signedPart = IsType(obj, "multipart", "signed");
      if (IsType(obj, "multipart", "related") && n > 0) {
        // The root first: the parts after it are its resources when it names them.
        const int root = RelatedRoot(obj, mp, n);
        Walk(g_mime_multipart_get_part(mp, root), depth + 1, false);
        for (int i = 0; i < n; ++i)
          if (i != root) Walk(g_mime_multipart_get_part(mp, i), depth + 1, true);
      } else {
        for (int i = 0; i < n; ++i) {
          GMimeObject* child = g_mime_multipart_get_part(mp, i);
          // An S/MIME signature is the receive check's business. One of another kind (PGP),
          // which nothing here checks, is kept as the attachment it is, for the user to
          // check with a tool of their own.
          if (signedPart && i > 0 &&
              (IsType(child, "application", "pkcs7-signature") || IsType(child, "application", "x-pkcs7-signature")))
            continue;
          Walk(child, depth + 1, resource);
        }
      }
      boundary = around;
      if (n == 0 && plain.text.empty() && plain.contentType.empty()) {
        // No boundary was found: the text is all in the preamble; keep it as the body.
        const char* pro = g_mime_multipart_get_prologue(mp);
        if (pro && *pro) {
          plain.text = DecodeMailText(pro, {});
          plain.contentType = "text/plain";
        }
      }
      return;
    }
    if (GMIME_IS_MESSAGE_PART(obj) &&
        (!FileNameOf(obj, RawHeader(obj, "Content-Disposition"), RawHeader(obj, "Content-Type")).empty() ||
         SignedOrEncrypted(obj))) {
      // An attached message that its sender named is an attachment under that name (the
      // reader sees it as the sender listed it); its bytes are the message. So is a signed
      // or encrypted one: its signature and encryption can only be checked on its own bytes,
      // when it is opened.
      GPtr<GMimeStream> mem(g_mime_stream_mem_new());
      g_mime_object_write_content_to_stream(obj, gFormat, mem.get());
      attachments.push_back(MakePart(obj, StreamBytes(mem.get())));
      return;
    }
    if (GMIME_IS_MESSAGE_PART(obj) && depth + 1 < MailMessage::MaxNesting) {
      GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(obj));
      if (!inner) return;
      // What the parser leaves out of a content that is no message (only text, as delivery
      // reports carry "[original message goes here]"), or of lines of text before its fields,
      // is read from the message's bytes.
      const std::string encoding = ToLowerAscii(TrimWhite(RawHeader(obj, "Content-Transfer-Encoding")));
      const std::string_view content = encoding.empty() || encoding == "7bit" || encoding == "8bit" ||
                                               encoding == "binary"
                                           ? RawContent(obj)
                                           : std::string_view();
      bool fields = false;
      const std::string_view lead = TextBeforeFields(content, fields);
      if (!fields && !TrimWhite(content).empty()) {
        // No fields: the text is kept as a text attachment (an attached message would get
        // the date and id of the moment it is saved).
        MailPart p = MakePart(obj, std::string(content));
        p.name = "part" + std::to_string(parts) + ".txt";
        p.contentType = "text/plain";
        attachments.push_back(std::move(p));
        return;
      }
      MailMessage sub;
      FillMessage(inner, sub, depth + 1, raw, boundary);
      if (!TrimWhite(lead).empty()) {
        // The text is kept with the message, before its own text.
        const std::string eol = lead.size() >= 2 && lead.substr(lead.size() - 2) == "\r\n" ? "\r\n" : "\n";
        std::string text = DecodeMailText(std::string(lead), {});
        if (text.back() != '\n') text += eol;
        const std::string& own = sub.PlainBody().text;
        sub.SetBodyText(own.empty() ? text : text + eol + own);
      }
      messages.push_back(std::move(sub));
      return;
    }
    if (GMIME_IS_PART(obj)) {
      Leaf(obj, resource);
      return;
    }
    if (GMIME_IS_MESSAGE_PART(obj)) return;  // nested past the limit: hostile, dropped
    // message/partial and others: kept as an attachment of their bytes.
    GPtr<GMimeStream> mem(g_mime_stream_mem_new());
    g_mime_object_write_content_to_stream(obj, gFormat, mem.get());
    attachments.push_back(MakePart(obj, StreamBytes(mem.get())));
  }

  static void FillMessage(GMimeMessage* msg, MailMessage& out, int depth, const MailRawSource& raw,
                          const std::string& boundary);
};

}  // namespace

void MailCodec::FillFromGMime(void* gmimeMessage, MailMessage& out, int depth, const MailRawSource& raw,
                              const std::string& boundary) {
  {
    GMimeMessage* msg = static_cast<GMimeMessage*>(gmimeMessage);
    GMimeHeaderList* list = g_mime_object_get_header_list(GMIME_OBJECT(msg));
    int n = list ? g_mime_header_list_get_count(list) : 0;
    for (int i = 0; i < n && out.headers_.size() < MailMessage::MaxHeaderFields; ++i) {
      GMimeHeader* h = g_mime_header_list_get_header_at(list, i);
      const char* name = g_mime_header_get_name(h);
      const char* raw = g_mime_header_get_raw_value(h);
      if (!name || !*name || IsOwnField(name)) continue;  // the programs' own fields: never from outside
      std::string v = raw ? Unfold(raw) : std::string();
      if (v.size() > MailMessage::MaxHeaderValueBytes) v = CutToBytes(v, MailMessage::MaxHeaderValueBytes);
      out.headers_.push_back({name, std::move(v)});
    }
    if (depth > MailMessage::MaxNesting) return;
    Walker w{0, out.plain_, out.html_, out.attachments_, out.related_, out.messages_, raw, boundary, {}, 0};
    w.Walk(g_mime_message_get_mime_part(msg), depth, false);
    // Pictures that the HTML shows by content id but that came outside a multipart/related
    // (some mailers put them straight into multipart/mixed) are related parts too.
    if (!out.html_.text.empty()) {
      std::vector<MailPart> keep;
      for (auto& a : out.attachments_) {
        bool shown = !a.contentId.empty() && !StartsWithNoCase(TrimWhite(a.disposition), "attachment") &&
                     ContainsNoCase(out.html_.text, "cid:" + a.contentId);
        (shown ? out.related_ : keep).push_back(std::move(a));
      }
      out.attachments_ = std::move(keep);
    }
  }
}

void Walker::FillMessage(GMimeMessage* msg, MailMessage& out, int depth, const MailRawSource& raw,
                         const std::string& boundary) {
  MailCodec::FillFromGMime(msg, out, depth, raw, boundary);
}

namespace {

// Where a message's header block ends when no empty line ends it: at the first line that is
// neither a field nor a folded continuation. A line with a colon counts as a field (a
// malformed name is passed over, as the MIME parser does), unless it starts a boundary
// ("--"); so does a first line "From " of a mailbox file. A line of blanks (or a run of them)
// is folding, obsolete but allowed, where the next line that is not blank is a field, a
// continuation or the empty line; before anything else (a boundary, text, the end of the
// bytes) it ends the block as an empty line would. The block is the bytes before `end`; the
// body starts at `resume` (after the lines of blanks, else at the line that ended the block).
// A block ended by an empty line, or by the end of the bytes, gives end = npos.
struct HeaderBlockEnd {
  std::size_t end = std::string_view::npos;
  std::size_t resume = std::string_view::npos;
};
HeaderBlockEnd FindHeaderBlockEnd(std::string_view bytes) {
  std::size_t blanksAt = std::string_view::npos;  // the first of the lines of blanks just passed
  for (std::size_t pos = 0; pos < bytes.size();) {
    const std::size_t eol = bytes.find('\n', pos);
    const std::size_t next = eol == std::string_view::npos ? bytes.size() : eol + 1;
    std::string_view line = bytes.substr(pos, next - pos);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.empty()) return {};
    if (line.find_first_not_of(" \t") == std::string_view::npos) {
      if (blanksAt == std::string_view::npos) blanksAt = pos;
      pos = next;
      continue;
    }
    const bool folded = line[0] == ' ' || line[0] == '\t';
    const bool field = line.find(':') != std::string_view::npos && line.substr(0, 2) != "--";
    const bool mailboxFrom = pos == 0 && line.substr(0, 5) == "From ";
    if (!folded && !field && !mailboxFrom) return {blanksAt == std::string_view::npos ? pos : blanksAt, pos};
    blanksAt = std::string_view::npos;
    pos = next;
  }
  if (blanksAt != std::string_view::npos) return {blanksAt, bytes.size()};
  return {};
}

}  // namespace

bool MailCodec::ParseMime(std::string_view bytes, MailMessage& out, std::string& error) {
  EnsureGMime();
  if (bytes.size() > MailMessage::MaxMessageBytes) {
    error = "The message is larger than " + std::to_string(MailMessage::MaxMessageBytes >> 20) + " MB.";
    return false;
  }
  // The parser reads the caller's bytes in place (no copy of the message, which may be
  // large): a memory stream over them that never owns or frees them, and parts that refer
  // to that stream instead of holding copies of their content. Everything is read out of
  // the message tree before this returns.
  GByteArray view{};
  view.data = reinterpret_cast<guint8*>(const_cast<char*>(bytes.data()));
  view.len = static_cast<guint>(bytes.size());
  GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_byte_array(&view));
  g_mime_stream_mem_set_owner(GMIME_STREAM_MEM(stream.get()), FALSE);
  MailRawSource raw{bytes, 0, 0};
  // A header block that no empty line ends gets one where it ends (the parser would read on
  // into the body, taking the first part's fields for the message's): the parser reads the
  // block, the empty line and the body one after the other, still in place.
  if (const HeaderBlockEnd h = FindHeaderBlockEnd(bytes); h.end != std::string_view::npos) {
    const bool crlf = h.end >= 2 && bytes[h.end - 2] == '\r';
    GPtr<GMimeStream> cat(g_mime_stream_cat_new());
    GPtr<GMimeStream> block(g_mime_stream_substream(stream.get(), 0, static_cast<gint64>(h.end)));
    GPtr<GMimeStream> empty(g_mime_stream_mem_new_with_buffer(crlf ? "\r\n" : "\n", crlf ? 2 : 1));
    GPtr<GMimeStream> body(
        g_mime_stream_substream(stream.get(), static_cast<gint64>(h.resume), static_cast<gint64>(bytes.size())));
    g_mime_stream_cat_add_source(GMIME_STREAM_CAT(cat.get()), block.get());
    g_mime_stream_cat_add_source(GMIME_STREAM_CAT(cat.get()), empty.get());
    g_mime_stream_cat_add_source(GMIME_STREAM_CAT(cat.get()), body.get());
    stream = std::move(cat);
    const long long added = crlf ? 2 : 1;
    raw.from = static_cast<long long>(h.end) + added;
    raw.shift = static_cast<long long>(h.resume - h.end) - added;
  }
  GPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
  g_mime_parser_set_format(parser.get(), GMIME_FORMAT_MESSAGE);
  g_mime_parser_set_persist_stream(parser.get(), TRUE);
  GPtr<GMimeMessage> msg(g_mime_parser_construct_message(parser.get(), gOptions));
  out = MailMessage();
  if (!msg) {
    // Not even a header block: keep the bytes as the plain body so nothing is lost.
    out.plain_.text = DecodeMailText(std::string(bytes), {});
    out.plain_.contentType = "text/plain";
    return true;
  }
  FillFromGMime(msg.get(), out, 0, raw);
  return true;
}

// The header fields of a header block, read as the MIME parser reads them (the block ends
// where ParseMime ends it; a line with a colon but a malformed name is passed over; a block
// that begins with a folded line has no fields), without
// building a message tree: for the header list of a mailbox, of which only a few fields
// are ever read.
void MailCodec::ParseHeaderBlock(std::string_view bytes, MailMessage& out) {
  out = MailMessage();
  if (const HeaderBlockEnd h = FindHeaderBlockEnd(bytes); h.end != std::string_view::npos)
    bytes = bytes.substr(0, h.end);
  if (!bytes.empty() && (bytes[0] == ' ' || bytes[0] == '\t')) return;
  std::string name, value;
  bool open = false;
  auto flush = [&] {
    if (open && out.headers_.size() < MailMessage::MaxHeaderFields && !IsOwnField(name)) {
      std::string v = Unfold(value);
      if (v.size() > MailMessage::MaxHeaderValueBytes) v = CutToBytes(v, MailMessage::MaxHeaderValueBytes);
      out.headers_.push_back({name, std::move(v)});
    }
    open = false;
  };
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t eol = bytes.find('\n', pos);
    std::size_t end = eol == std::string_view::npos ? bytes.size() : eol;
    std::string_view line = bytes.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) break;  // the end of the header block
    if (line[0] == ' ' || line[0] == '\t') {
      if (open) {
        value += "\r\n";
        value += line;
      }
      continue;
    }
    flush();
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view n = line.substr(0, colon);
    while (!n.empty() && (n.back() == ' ' || n.back() == '\t')) n.remove_suffix(1);
    if (n.empty() || std::any_of(n.begin(), n.end(), [](char c) {
          auto u = static_cast<unsigned char>(c);
          return u <= 32 || u >= 127;
        }))
      continue;
    name.assign(n);
    value.assign(line.substr(colon + 1));
    open = true;
  }
  flush();
}

bool mailimpl::ParseWithGMimeOnly(std::string_view bytes) {
  EnsureGMime();
  GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
  GPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
  GPtr<GMimeMessage> msg(g_mime_parser_construct_message(parser.get(), gOptions));
  return msg != nullptr;
}

// ---------------------------------------------------------------------------------------------
// Building

namespace {

bool WellFormedName(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name) {
    auto u = static_cast<unsigned char>(c);
    if (u <= 32 || u >= 127 || c == ':') return false;
  }
  return true;
}

bool IsContentHeader(const std::string& name) {
  return StartsWithNoCase(name, "content-") || EqualsNoCase(name, "mime-version");
}

GPtr<GMimeObject> TextPart(const MailMessage::Body& b, const char* subtype) {
  GMimeTextPart* tp = g_mime_text_part_new_with_subtype(subtype);
  g_mime_text_part_set_text(tp, b.text.c_str());
  GMimePart* part = GMIME_PART(tp);
  // UTF-8 text as quoted-printable or base64, whichever is smaller; 7-bit stays 7-bit.
  g_mime_part_set_content_encoding(part, g_mime_part_get_best_content_encoding(part, GMIME_ENCODING_CONSTRAINT_7BIT));
  return GPtr<GMimeObject>(GMIME_OBJECT(tp));
}

GPtr<GMimeObject> BinaryPart(const MailPart& p, const char* disposition) {
  std::string type = p.contentType;
  GPtr<GMimeContentType> ct(type.empty() ? nullptr : g_mime_content_type_parse(gOptions, type.c_str()));
  std::string mime;
  if (ct) {
    GStr s(g_mime_content_type_get_mime_type(ct.get()));
    if (s) mime = s.get();
  }
  if (mime.empty() || StartsWithNoCase(mime, "multipart/") || mime.find('/') == std::string::npos)
    mime = GuessContentType(p.name);
  auto slash = mime.find('/');
  GMimePart* part = g_mime_part_new_with_type(mime.substr(0, slash).c_str(), mime.substr(slash + 1).c_str());
  GMimeObject* obj = GMIME_OBJECT(part);
  g_mime_object_set_disposition(obj, disposition);
  const std::string name = DecodeText(p.name);
  if (!name.empty()) g_mime_part_set_filename(part, name.c_str());
  if (!p.contentId.empty()) g_mime_object_set_content_id(obj, p.contentId.c_str());
  const std::string& d = p.Bytes();
  GPtr<GMimeStream> mem(g_mime_stream_mem_new_with_buffer(d.data(), d.size()));
  GPtr<GMimeDataWrapper> w(g_mime_data_wrapper_new_with_stream(mem.get(), GMIME_CONTENT_ENCODING_DEFAULT));
  g_mime_part_set_content(part, w.get());
  g_mime_part_set_content_encoding(part, GMIME_CONTENT_ENCODING_BASE64);
  return GPtr<GMimeObject>(obj);
}

void FoldInto(std::string& out, const std::string& name, const std::string& value) {
  // Folds at blanks so that lines stay near 78 characters; a value without blanks stays long.
  std::string line = name + ": ";
  std::size_t col = line.size();
  out += line;
  std::size_t i = 0;
  while (i < value.size()) {
    std::size_t sp = value.find(' ', i + 1);
    std::size_t end = sp == std::string::npos ? value.size() : sp;
    std::size_t len = end - i;
    if (col + len > 78 && col > name.size() + 2 && value[i] == ' ') {
      out += "\r\n";
      col = 0;
    }
    out.append(value, i, len);
    col += len;
    i = end;
  }
  out += "\r\n";
}

}  // namespace

struct MailBuild {
  // The multipart takes its own reference to the part.
  static void Add(GMimeMultipart* into, const GPtr<GMimeObject>& part) { g_mime_multipart_add(into, part.get()); }

  static GPtr<GMimeObject> Body(const MailMessage& m, bool forMht) {
    bool hasPlain = !m.PlainBody().text.empty() || m.PlainBody().contentType.size();
    bool hasHtml = !m.HtmlBody().text.empty();
    GPtr<GMimeObject> text;
    if (forMht) {
      MailMessage::Body b = m.HtmlBody();
      if (!hasHtml) {
        std::string esc = "<html><body><pre>";
        for (char c : m.BodyText()) {
          if (c == '<')
            esc += "&lt;";
          else if (c == '>')
            esc += "&gt;";
          else if (c == '&')
            esc += "&amp;";
          else
            esc.push_back(c);
        }
        esc += "</pre></body></html>";
        b.text = esc;
      }
      text = TextPart(b, "html");
    } else if (hasPlain && hasHtml) {
      GPtr<GMimeMultipart> alt(g_mime_multipart_new_with_subtype("alternative"));
      Add(alt.get(), TextPart(m.PlainBody(), "plain"));
      Add(alt.get(), TextPart(m.HtmlBody(), "html"));
      text.reset(GMIME_OBJECT(alt.release()));
    } else if (hasHtml) {
      text = TextPart(m.HtmlBody(), "html");
    } else {
      text = TextPart(m.PlainBody(), "plain");
    }
    if (!m.RelatedParts().empty()) {
      GPtr<GMimeMultipart> rel(g_mime_multipart_new_with_subtype("related"));
      g_mime_object_set_content_type_parameter(GMIME_OBJECT(rel.get()), "type",
                                               GMIME_IS_MULTIPART(text.get()) ? "multipart/alternative" : "text/html");
      Add(rel.get(), text);
      for (const MailPart& p : m.RelatedParts()) {
        GPtr<GMimeObject> o = BinaryPart(p, "inline");
        if (forMht) g_mime_object_set_header(o.get(), "Content-Location", ("cid:" + p.contentId).c_str(), nullptr);
        Add(rel.get(), o);
      }
      text.reset(GMIME_OBJECT(rel.release()));
    }
    if (forMht || (m.Attachments().empty() && m.AttachedMessages().empty())) return text;
    GPtr<GMimeMultipart> mixed(g_mime_multipart_new_with_subtype("mixed"));
    Add(mixed.get(), text);
    for (const MailPart& p : m.Attachments()) Add(mixed.get(), BinaryPart(p, "attachment"));
    for (const MailMessage& sub : m.AttachedMessages()) {
      std::string bytes = MailCodec::BuildMime(sub, true, false);
      GPtr<GMimeStream> s(g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
      GPtr<GMimeParser> parser(g_mime_parser_new_with_stream(s.get()));
      GPtr<GMimeMessage> inner(g_mime_parser_construct_message(parser.get(), gOptions));
      if (!inner) continue;
      Add(mixed.get(), GPtr<GMimeObject>(GMIME_OBJECT(g_mime_message_part_new_with_message("rfc822", inner.get()))));
    }
    return GPtr<GMimeObject>(GMIME_OBJECT(mixed.release()));
  }
};

std::string MailCodec::BuildMime(const MailMessage& m, bool includeBcc, bool forMht) {
  EnsureGMime();
  std::string out;
  bool hasDate = false, hasId = false;
  for (const auto& h : m.Headers()) {
    // Only well-formed fields go out, whatever a message file held.
    if (!WellFormedName(h.name) || IsContentHeader(h.name)) continue;
    if (!includeBcc && EqualsNoCase(h.name, "bcc")) continue;
    if (EqualsNoCase(h.name, "date")) hasDate = true;
    if (EqualsNoCase(h.name, "message-id")) hasId = true;
    FoldInto(out, h.name, Unfold(h.value));
  }
  if (!hasDate) FoldInto(out, "Date", FormatDate(Now()));
  if (!hasId && !forMht) FoldInto(out, "Message-ID", "<" + NewMessageId() + ">");
  out += "MIME-Version: 1.0\r\n";
  GPtr<GMimeObject> body = MailBuild::Body(m, forMht);
  GPtr<GMimeStream> mem(g_mime_stream_mem_new());
  g_mime_object_write_to_stream(body.get(), gFormat, mem.get());
  out += StreamBytes(mem.get());
  return out;
}

}  // namespace vt
