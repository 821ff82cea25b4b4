#include "core/html_safety.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <vector>

#include "base/globals.h"
#include "base/text.h"
#include "records/record_text.h"

namespace vt {
namespace {

constexpr std::size_t npos = std::string::npos;

bool IsNameChar(char c) {
  auto u = static_cast<unsigned char>(c);
  return std::isalnum(u) || c == '-' || c == ':' || c == '_';
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

bool OneOf(std::string_view lowerName, std::initializer_list<std::string_view> names) {
  for (auto n : names)
    if (lowerName == n) return true;
  return false;
}

// Elements cut out with everything up to their closing tag.
bool IsRemovedElement(std::string_view n) {
  return OneOf(n, {"script", "iframe", "frame", "frameset", "object", "embed", "applet", "noembed", "noframes",
                   "noscript", "xml", "template", "svg", "math"});
}
// Tags dropped alone.
bool IsDroppedTag(std::string_view n) { return OneOf(n, {"meta", "link", "base", "param"}); }

bool IsLoadAttribute(std::string_view n) {
  return OneOf(n, {"src", "background", "lowsrc", "dynsrc", "srcset", "poster", "data", "codebase", "archive",
                   "classid", "xlink:href"});
}
bool IsLinkAttribute(std::string_view n) {
  return OneOf(n, {"href", "action", "formaction", "cite", "longdesc", "usemap", "ping", "profile"});
}

// Reads a value as a browser reads its URL: character references decoded, white space and
// control characters dropped, lower case; one character at a time, so that finding the
// scheme reads only as far as the scheme.
class UrlReader {
 public:
  explicit UrlReader(std::string_view v) : v_(v) {}

  // The next character; false at the end.
  bool Next(char& out) {
    while (i_ < v_.size()) {
      const auto u = static_cast<unsigned char>(Decode());
      if (u <= 0x20 || u == 0x7F) continue;
      out = static_cast<char>(std::tolower(u));
      return true;
    }
    return false;
  }

 private:
  // The character at i_, a character reference decoded; i_ goes past it.
  char Decode() {
    const std::string_view v = v_;
    std::size_t i = i_;
    const char c = v[i];
    if (c == '&') {
      if (i + 1 < v.size() && v[i + 1] == '#') {
        std::size_t j = i + 2;
        bool hex = j < v.size() && (v[j] == 'x' || v[j] == 'X');
        if (hex) ++j;
        uint32_t code = 0;
        std::size_t start = j;
        while (j < v.size() && (hex ? std::isxdigit(static_cast<unsigned char>(v[j]))
                                    : std::isdigit(static_cast<unsigned char>(v[j])))) {
          if (code < 0x110000)
            code = code * (hex ? 16 : 10) +
                   static_cast<uint32_t>(std::isdigit(static_cast<unsigned char>(v[j]))
                                             ? v[j] - '0'
                                             : (std::tolower(static_cast<unsigned char>(v[j])) - 'a' + 10));
          ++j;
        }
        if (j > start) {
          if (j < v.size() && v[j] == ';') ++j;
          i_ = j;
          return code < 0x80 ? static_cast<char>(code) : '?';
        }
      }
      static const std::pair<std::string_view, char> named[] = {
          {"&colon;", ':'}, {"&tab;", '\t'}, {"&newline;", '\n'}, {"&amp;", '&'}, {"&sol;", '/'}};
      for (const auto& [ent, ch] : named) {
        if (vt::StartsWithNoCase(v.substr(i), ent)) {
          i_ = i + ent.size();
          return ch;
        }
      }
    }
    i_ = i + 1;
    return c;
  }

  std::string_view v_;
  std::size_t i_ = 0;
};

std::string NormaliseUrl(std::string_view v) {
  std::string out;
  UrlReader reader(v);
  for (char c; reader.Next(c);) out += c;
  return out;
}

// The scheme of the value read as a URL ("" for none), e.g. "http" for "http://x".
std::string SchemeOf(std::string_view value) {
  std::string scheme;
  UrlReader reader(value);
  for (char c; reader.Next(c);) {
    if (c == ':') return scheme;
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.')) return "";
    scheme += c;
  }
  return "";
}

bool IsScriptScheme(const std::string& scheme) {
  return OneOf(scheme, {"javascript", "vbscript", "livescript", "mocha", "data", "file", "jar", "view-source"});
}

// A web address ("http:" or "https:", however written) made to point nowhere: its scheme
// becomes "blocked". False when the value is no web address.
bool BlockWebAddress(std::string_view v, std::string& blocked) {
  const std::string scheme = SchemeOf(v);
  if (scheme != "http" && scheme != "https") return false;
  std::size_t lead = 0;
  while (lead < v.size() && static_cast<unsigned char>(v[lead]) <= 0x20) ++lead;
  if (vt::StartsWithNoCase(v.substr(lead), scheme + ":")) {
    blocked.assign(v.substr(0, lead)).append("blocked:").append(v.substr(lead + scheme.size() + 1));
  } else {
    // Written with character references or blanks inside: the decoded form, blocked.
    blocked = "blocked:" + NormaliseUrl(v).substr(scheme.size() + 1);
  }
  return true;
}

bool LinkAllowed(std::string_view value) { return !IsScriptScheme(SchemeOf(value)); }

bool LoadAllowed(std::string_view value, const SanitizeOptions& options) {
  std::string v = NormaliseUrl(value);
  if (v.empty()) return true;
  std::string scheme = SchemeOf(value);
  if (scheme == "cid") return true;
  if (options.policy == LoadPolicy::OwnAttachmentsOnly) {
    if (!options.ownFiles || !IsOwnAttachmentPath(value)) return false;
    const std::string_view path = vt::StartsWithNoCase(value, "file://") ? value.substr(7) : value;
    return std::find(options.ownFiles->begin(), options.ownFiles->end(), path) != options.ownFiles->end();
  }
  if (v.rfind("//", 0) == 0 || v.rfind("\\\\", 0) == 0) return false;  // network, no scheme
  // A Windows drive letter reads as a one-letter scheme.
  return scheme.empty() || scheme.size() == 1;
}

// CSS that loads something, runs something, or hides it behind escapes or comments.
bool CssIsRisky(std::string_view css) {
  std::string c = vt::ToLowerAscii(css);
  return c.find("url(") != npos || c.find("@import") != npos || c.find("expression") != npos ||
         c.find("behavior") != npos || c.find("binding") != npos || c.find("javascript") != npos ||
         c.find('\\') != npos || c.find("/*") != npos || c.find("image-set") != npos || c.find("&#") != npos;
}

// An attribute as written; the views point into the page.
struct Attribute {
  std::string_view name;
  std::string_view value;
  bool hasValue = false;
};

struct Tag {
  bool closing = false;
  std::string_view name;  // as written
  std::vector<Attribute> attrs;
  bool selfClosing = false;
  bool attrsDropped = false;  // more attributes than kMaxAttributes
  std::size_t end = 0;        // index just after ">"
};

constexpr std::size_t kMaxAttributes = 256;

enum class Parsed { Tag, NoTag, Unterminated };

// Parses the tag that starts at html[i] == '<' into tag, which comes in empty but for the
// room its attribute list keeps from an earlier tag. NoTag when no tag name follows the
// "<"; Unterminated when the text ends inside the tag.
Parsed ParseTag(std::string_view html, std::size_t i, Tag& tag) {
  tag.closing = tag.selfClosing = tag.attrsDropped = false;
  tag.attrs.clear();
  std::size_t n = html.size();
  std::size_t j = i + 1;
  if (j < n && html[j] == '/') {
    tag.closing = true;
    ++j;
  }
  if (j >= n || !std::isalpha(static_cast<unsigned char>(html[j]))) return Parsed::NoTag;
  std::size_t s = j;
  while (j < n && IsNameChar(html[j])) ++j;
  tag.name = html.substr(s, j - s);
  while (true) {
    while (j < n && (IsSpace(html[j]) || html[j] == '/')) {
      if (html[j] == '/') tag.selfClosing = true;
      ++j;
    }
    if (j >= n) return Parsed::Unterminated;
    if (html[j] == '>') {
      tag.end = j + 1;
      return Parsed::Tag;
    }
    tag.selfClosing = false;
    Attribute a;
    std::size_t as = j;
    while (j < n && !IsSpace(html[j]) && html[j] != '/' && html[j] != '>' && (html[j] != '=' || j == as)) ++j;
    a.name = html.substr(as, j - as);
    std::size_t k = j;
    while (k < n && IsSpace(html[k])) ++k;
    if (k < n && html[k] == '=') {
      ++k;
      while (k < n && IsSpace(html[k])) ++k;
      if (k >= n) return Parsed::Unterminated;
      a.hasValue = true;
      if (html[k] == '"' || html[k] == '\'') {
        char q = html[k];
        std::size_t e = html.find(q, k + 1);
        if (e == npos) return Parsed::Unterminated;
        a.value = html.substr(k + 1, e - k - 1);
        j = e + 1;
      } else {
        std::size_t e = k;
        while (e < n && !IsSpace(html[e]) && html[e] != '>') ++e;
        a.value = html.substr(k, e - k);
        j = e;
      }
    }
    // A tag with more attributes than any page needs keeps only the first ones (the rest
    // are dropped, as if unsafe), so that hostile markup cannot grow without end here.
    if (tag.attrs.size() < kMaxAttributes) {
      tag.attrs.push_back(a);
    } else {
      tag.attrsDropped = true;
    }
  }
}

// The value inside double quotes, appended to out.
void AppendQuoted(std::string& out, std::string_view v) {
  out += '"';
  for (std::size_t i = 0; i < v.size();) {
    const std::size_t j = v.find_first_of("\"<>", i);
    out.append(v.substr(i, j == npos ? npos : j - i));
    if (j == npos) break;
    out += v[j] == '"' ? std::string_view("&quot;") : v[j] == '<' ? std::string_view("&lt;") : std::string_view("&gt;");
    i = j + 1;
  }
  out += '"';
}

// End (index after ">") of the first closing tag of the element from `from` on; npos when none.
// Searches only forward in one text, so a name once missing stays missing.
class ClosingTags {
 public:
  explicit ClosingTags(std::string_view html) : html_(html) {}
  std::size_t Find(const std::string& lowerName, std::size_t from) {
    for (const auto& m : missing_)
      if (m == lowerName) return npos;
    std::size_t e = Search(lowerName, from);
    if (e == npos) missing_.push_back(lowerName);
    return e;
  }
  // Start of that closing tag.
  std::size_t Start(const std::string& lowerName, std::size_t from) {
    std::size_t e = Find(lowerName, from);
    return e == npos ? npos : lastStart_;
  }

 private:
  std::size_t Search(const std::string& lowerName, std::size_t from);
  std::string_view html_;
  std::vector<std::string> missing_;
  std::size_t lastStart_ = 0;
};

std::size_t ClosingTags::Search(const std::string& lowerName, std::size_t from) {
  std::string_view html = html_;
  std::string pattern = "</" + lowerName;
  std::size_t p = from;
  while (true) {
    p = vt::FindNoCase(html, pattern, p);
    if (p == npos) return npos;
    std::size_t after = p + pattern.size();
    if (after >= html.size() || !IsNameChar(html[after])) {
      lastStart_ = p;
      std::size_t gt = html.find('>', after);
      return gt == npos ? html.size() : gt + 1;
    }
    p = after;
  }
}

}  // namespace

bool IsOwnAttachmentPath(std::string_view path) {
  std::string p(path);
  if (vt::StartsWithNoCase(p, "file://")) p = p.substr(7);
  std::string root = gDataPath + "Attachments/";
  if (gDataPath.empty() || p.size() <= root.size() || p.compare(0, root.size(), root) != 0) return false;
  std::string rest = p.substr(root.size());
  if (rest.find("..") != npos || rest.find('\\') != npos || rest.find('%') != npos || rest.find('&') != npos)
    return false;
  for (char c : rest)
    if (static_cast<unsigned char>(c) < 0x20) return false;
  return true;
}

std::string SanitizeHtml(std::string_view html, LoadPolicy policy) {
  SanitizeOptions options;
  options.policy = policy;
  return SanitizeHtml(html, options);
}

namespace {
// The frame of a picture that is not shown, appended to out.
void AppendPictureFrame(std::string& out, std::string_view altText) {
  out.append(
      "<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\" style=\"border-style: solid; border-color: "
      "#a0a0a0\"><tr><td><span style=\"color: #505050; font-size: small\">");
  for (std::size_t i = 0; i < altText.size();) {
    const std::size_t j = altText.find_first_of("&<>\"\r\n\t", i);
    out.append(altText.substr(i, j == npos ? npos : j - i));
    if (j == npos) break;
    switch (altText[j]) {
      case '&': out.append("&amp;"); break;
      case '<': out.append("&lt;"); break;
      case '>': out.append("&gt;"); break;
      case '"': out.append("&quot;"); break;
      default: out += ' ';  // line breaks and tabs
    }
    i = j + 1;
  }
  out.append("</span></td></tr></table>");
}

// Room for `more` bytes. A page that outgrows its room (many pictures become frames) gets
// room for what the rest will likely take at the rate the page has grown so far, so that
// it is copied once rather than at every doubling.
void MakeRoom(std::string& out, std::size_t more, std::size_t read, std::size_t total) {
  const std::size_t need = out.size() + more;
  if (need <= out.capacity()) return;
  const double rate = static_cast<double>(need) / static_cast<double>(std::max<std::size_t>(read, 1));
  out.reserve(std::max(need, static_cast<std::size_t>(rate * static_cast<double>(total)) + 4096));
}

// A local file that the program saved into the Attachments/ of a data folder that has been
// copied or restored to another path since: the page still names it at the old place.
// True with its path (or address) in the data folder in use.
bool PlacedHere(std::string_view value, std::string& placed) {
  const bool url = vt::StartsWithNoCase(value, "file://");
  const std::string_view path = url ? value.substr(7) : value;
  if (path.find("/Attachments/") == std::string_view::npos) return false;
  std::string here = vt::AttachmentHere(path);
  if (here == path) return false;
  placed = url ? "file://" + here : std::move(here);
  return true;
}
}  // namespace

std::string PictureFrame(std::string_view altText) {
  std::string out;
  AppendPictureFrame(out, altText);
  return out;
}

std::string SanitizeHtml(std::string_view html, const SanitizeOptions& options) {
  std::string out;
  // Room for what the page usually grows to (pictures become frames), so that a large page
  // is not copied again and again as it grows; pages of memory are only taken as written.
  out.reserve(html.size() * 2 + 256);
  ClosingTags closings(html);
  Tag tag;
  // The attributes a changed tag keeps; blocked web addresses stand in for their values.
  struct Kept {
    const Attribute* attribute;
    int blocked;  // index into blockedValues, -1 for the value as written
  };
  std::vector<Kept> kept;
  std::vector<std::string> blockedValues;
  std::size_t i = 0;
  const std::size_t n = html.size();
  while (i < n) {
    if (html[i] != '<') {
      const std::size_t next = html.find('<', i);
      out.append(html.substr(i, next == npos ? npos : next - i));
      i = next == npos ? n : next;
      continue;
    }
    if (html.compare(i, 4, "<!--") == 0) {
      std::size_t e = html.find("-->", i + 4);
      i = e == npos ? n : e + 3;
      continue;
    }
    if (i + 1 < n && (html[i + 1] == '!' || html[i + 1] == '?')) {
      std::size_t e = html.find('>', i);
      if (vt::StartsWithNoCase(html.substr(i), "<!doctype") && e != npos &&
          html.substr(i, e - i).find('<', 1) == npos) {
        out.append(html.substr(i, e + 1 - i));
      }
      i = e == npos ? n : e + 1;
      continue;
    }
    if (i + 1 == n || !(std::isalpha(static_cast<unsigned char>(html[i + 1])) || html[i + 1] == '/')) {
      out.append("&lt;");  // no tag name follows
      ++i;
      continue;
    }
    Parsed parsed = ParseTag(html, i, tag);
    if (parsed == Parsed::NoTag) {
      out.append("&lt;");
      ++i;
      continue;
    }
    if (parsed == Parsed::Unterminated) {
      // The text ends inside a tag: the rest is shown as text, never read as markup.
      for (; i < n; ++i) {
        if (html[i] == '<') {
          out.append("&lt;");
        } else {
          out += html[i];
        }
      }
      break;
    }
    std::string lower = vt::ToLowerAscii(tag.name);
    if (IsRemovedElement(lower)) {
      i = tag.end;
      if (!tag.closing && !tag.selfClosing) {
        std::size_t e = closings.Find(lower, i);
        if (e != npos) i = e;
      }
      continue;
    }
    if (IsDroppedTag(lower)) {
      i = tag.end;
      continue;
    }
    if (lower == "style" && !tag.closing) {
      std::size_t contentEnd = closings.Start("style", tag.end);
      std::size_t e = contentEnd == npos ? npos : closings.Find("style", tag.end);
      if (contentEnd == npos) contentEnd = n;
      std::string_view css = html.substr(tag.end, contentEnd - tag.end);
      if (CssIsRisky(css) || css.find('<') != npos) {
        i = e == npos ? n : e;
        continue;
      }
    }
    if (tag.closing) {
      out.append("</").append(tag.name).append(">");
      i = tag.end;
      continue;
    }
    bool changed = tag.attrsDropped;
    kept.clear();
    std::size_t blocks = 0;
    const bool picture = lower == "img" && options.pictureShown;
    const Attribute* src = nullptr;
    int srcPlaced = -1;  // index into blockedValues of a picture's source placed here
    std::string_view alt;
    for (const auto& a : tag.attrs) {
      std::string an = vt::ToLowerAscii(a.name);
      if (picture && an == "alt") alt = a.value;
      const bool loads = IsLoadAttribute(an), links = IsLinkAttribute(an);
      if (blockedValues.size() <= blocks) blockedValues.resize(blocks + 1);
      // A picture of the program's own, named where the data folder was before it moved.
      const bool placed = loads && PlacedHere(a.value, blockedValues[blocks]);
      const std::string_view value = placed ? std::string_view(blockedValues[blocks]) : std::string_view(a.value);
      bool drop = an.rfind("on", 0) == 0 || an.find_first_of("<\"'`") != npos;
      if (!drop && an == "style") drop = CssIsRisky(a.value);
      if (!drop && loads) drop = !LoadAllowed(value, options);
      if (!drop && links) drop = !LinkAllowed(a.value);
      if (!drop && a.value.find_first_of("<>") != npos) changed = true;
      if (drop) {
        changed = true;
        continue;
      }
      kept.push_back({&a, -1});
      if (placed) {
        kept.back().blocked = static_cast<int>(blocks++);
        changed = true;
      } else if (options.blockLinks && (loads || links)) {
        if (BlockWebAddress(a.value, blockedValues[blocks])) {
          kept.back().blocked = static_cast<int>(blocks++);
          changed = true;
        }
      }
      if (picture && an == "src") {
        src = &a;
        srcPlaced = placed ? kept.back().blocked : -1;
      }
    }
    if (picture && (!src || !options.pictureShown(srcPlaced < 0 ? std::string_view(src->value)
                                                                : std::string_view(blockedValues[srcPlaced])))) {
      // A picture that will not be shown: its alt text in a small frame, never a broken
      // picture at the size the page asked for.
      const std::string altText = TrimWhite(alt);
      if (!altText.empty()) {
        MakeRoom(out, altText.size() * 6 + 256, tag.end, n);
        AppendPictureFrame(out, altText);
      }
      i = tag.end;
      continue;
    }
    if (!changed) {
      out.append(html.substr(i, tag.end - i));
    } else {
      out.append("<").append(tag.name);
      for (const Kept& k : kept) {
        out.append(" ").append(k.attribute->name);
        if (!k.attribute->hasValue) continue;
        out.append("=");
        AppendQuoted(out, k.blocked < 0 ? k.attribute->value : std::string_view(blockedValues[k.blocked]));
      }
      out.append(tag.selfClosing ? " />" : ">");
    }
    i = tag.end;
  }
  return out;
}

namespace {
// The page with each tag's attributes passed through decide(attribute, lower-case name,
// value): false leaves the attribute out; true keeps it, with value when decide filled it
// in (left empty, the value as written). A tag whose attributes all stay as written is
// copied as it stands.
template <class Decide>
std::string RewriteAttributes(std::string_view html, Decide decide) {
  std::string out;
  out.reserve(html.size());
  Tag tag;
  std::vector<std::string> values;
  std::vector<signed char> kept;  // per attribute: 0 out, 1 as written, 2 its new value
  std::size_t i = 0;
  const std::size_t n = html.size();
  while (i < n) {
    const std::size_t lt = html.find('<', i);
    out.append(html.substr(i, lt == npos ? npos : lt - i));
    if (lt == npos) break;
    i = lt;
    if (ParseTag(html, i, tag) != Parsed::Tag || tag.closing) {
      out += html[i++];
      continue;
    }
    values.resize(std::max(values.size(), tag.attrs.size()));
    kept.assign(tag.attrs.size(), 1);
    bool changed = false;
    for (std::size_t k = 0; k < tag.attrs.size(); ++k) {
      values[k].clear();
      if (!decide(tag.attrs[k], vt::ToLowerAscii(tag.attrs[k].name), values[k])) {
        kept[k] = 0;
      } else if (!values[k].empty()) {
        kept[k] = 2;
      }
      changed = changed || kept[k] != 1;
    }
    if (!changed) {
      out.append(html.substr(i, tag.end - i));
    } else {
      out.append("<").append(tag.name);
      for (std::size_t k = 0; k < tag.attrs.size(); ++k) {
        const Attribute& a = tag.attrs[k];
        if (kept[k] == 0) continue;
        out.append(" ").append(a.name);
        if (!a.hasValue) continue;
        out.append("=");
        AppendQuoted(out, kept[k] == 2 ? std::string_view(values[k]) : std::string_view(a.value));
      }
      out.append(tag.selfClosing ? " />" : ">");
    }
    i = tag.end;
  }
  return out;
}
}  // namespace

std::string DropUnsafeAddresses(std::string_view html) {
  return RewriteAttributes(html, [](const Attribute& a, const std::string& an, std::string&) {
    if (an.rfind("on", 0) == 0) return false;
    const std::string scheme = SchemeOf(a.value);
    if (IsLinkAttribute(an)) return !IsScriptScheme(scheme);
    if (IsLoadAttribute(an)) return !IsScriptScheme(scheme) || (scheme == "file" && IsOwnAttachmentPath(a.value));
    return true;
  });
}

std::string PlaceOwnPicturesHere(std::string_view html) {
  return RewriteAttributes(html, [](const Attribute& a, const std::string& an, std::string& value) {
    if (IsLoadAttribute(an) && !PlacedHere(a.value, value)) value.clear();
    return true;
  });
}

}  // namespace vt
