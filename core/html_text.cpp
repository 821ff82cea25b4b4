#include "core/html_text.h"

#include <algorithm>
#include <cstring>

#include "base/globals.h"
#include "base/text.h"
#include "core/html_safety.h"

namespace {

using vt::FindNoCase;

constexpr std::size_t npos = std::string::npos;

enum class Scan { Word, Link };

bool IsDelimiter(char c, Scan scan) {
  switch (c) {
    case ')':
    case '>':
    case ']':
    case ' ':
    case '\r':
    case '\n':
    case '<':
    case '(':
    case '[': return true;
    case ',':
    case ';': return scan == Scan::Word;
    default: return false;
  }
}

// Character at a 1-based position, '\0' outside the text.
char At(std::string_view text, int64_t pos) {
  if (pos < 1 || pos > static_cast<int64_t>(text.size())) return '\0';
  return text[static_cast<std::size_t>(pos - 1)];
}

bool MatchesAt(std::string_view text, int64_t pos, std::string_view what) {
  if (pos < 1) return false;
  auto i = static_cast<std::size_t>(pos - 1);
  return i + what.size() <= text.size() && text.compare(i, what.size(), what) == 0;
}

// A delimiter made of several characters starting at the position: "&nbsp" (also as
// "&nbsp;", the form this program writes) always; in
// text that was HTML-escaped by TextToHTML also the escapes of "<" and ">" (and, for
// words, of '"', which no address holds outside quotes).
bool MarkerAt(std::string_view text, int64_t pos, Scan scan, bool escaped) {
  if (At(text, pos) != '&') return false;
  if (MatchesAt(text, pos, "&nbsp")) return true;
  if (!escaped) return false;
  if (MatchesAt(text, pos, "&lt;") || MatchesAt(text, pos, "&gt;")) return true;
  return scan == Scan::Word && MatchesAt(text, pos, "&quot;");
}

// In escaped text, the escapes of "&" and "'": characters of a word (an address such as
// o'neil@x.test holds them), whose ";" ends no word. The length of the one that ends at
// the position, 0 when none does.
int64_t WordEscapeEndingAt(std::string_view text, int64_t pos) {
  for (std::string_view e : {std::string_view("&amp;"), std::string_view("&#39;")}) {
    const auto n = static_cast<int64_t>(e.size());
    if (pos >= n && MatchesAt(text, pos - n + 1, e)) return n;
  }
  return 0;
}

// First position of the word holding p. `low` is where a link of the page ends, when the
// word lies after one: the walk stops there as at a delimiter. Without it the walk ends at
// the text's first character, which always belongs to the word.
int32_t StartOf(std::string_view text, int32_t p, int64_t low = 1, bool escaped = false) {
  if (p < 1) return -1;
  for (int64_t i = p; i >= 1; --i) {
    if (i == 1) return 1;
    if (escaped && At(text, i) == ';') {
      if (const int64_t n = WordEscapeEndingAt(text, i); n > 0 && i - n + 1 >= low) {
        i -= n - 1;  // on the escape's "&", which the loop steps past
        if (i == low) return static_cast<int32_t>(low);
        continue;
      }
    }
    if (IsDelimiter(At(text, i), Scan::Word)) return static_cast<int32_t>(i + 1);
    if (MatchesAt(text, i, "&nbsp;")) return static_cast<int32_t>(i + 6);
    if (MatchesAt(text, i, "&nbsp")) return static_cast<int32_t>(i + 5);
    if (i == low) return static_cast<int32_t>(low);
  }
  return -1;
}

// Last position of the word or address holding p. `stop` is where the next link of the page
// starts (0: none): it ends the word as a delimiter does. Without it the text's last
// character always belongs to the word.
int32_t EndOf(std::string_view text, int32_t p, Scan scan, bool escaped, int64_t stop = 0) {
  const auto n = static_cast<int64_t>(text.size());
  if (p < 1 || p > n) return -1;
  for (int64_t i = p; i <= n; ++i) {
    if (i == n && stop == 0) return static_cast<int32_t>(n);
    if (escaped && scan == Scan::Word && At(text, i) == '&' &&
        (MatchesAt(text, i, "&amp;") || MatchesAt(text, i, "&#39;"))) {
      i += 4;  // on the escape's ";", which belongs to the word
      if (i >= n && stop == 0) return static_cast<int32_t>(n);
      continue;
    }
    if (i == stop || IsDelimiter(At(text, i), scan) || MarkerAt(text, i, scan, escaped)) {
      if (At(text, i - 1) == '.') return static_cast<int32_t>(i - 2);
      return static_cast<int32_t>(i - 1);
    }
  }
  return -1;
}

std::string WordAt(std::string_view text, int32_t p) {
  int32_t s = StartOf(text, p);
  int32_t e = EndOf(text, p, Scan::Word, false);
  if (s == -1 || e == -1 || e < s) return "";
  return std::string(text.substr(static_cast<std::size_t>(s - 1), static_cast<std::size_t>(e - s + 1)));
}

enum class Case { Kept, Ignored };

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to, Case match = Case::Kept) {
  std::string out;
  if (from.empty()) return std::string(text);
  std::size_t i = 0;
  while (true) {
    std::size_t j = match == Case::Kept ? text.find(from, i) : FindNoCase(text, from, i);
    if (j == npos) break;
    out.append(text.substr(i, j - i));
    out.append(to);
    i = j + from.size();
  }
  out.append(text.substr(i));
  return out;
}

// Plain text as HTML text, in one pass into a buffer of the exact size (counted first):
// "&", "<", ">", '"' and "'" escaped; runs of spaces: a run of n >= 2 spaces becomes n
// "&nbsp;", except that the last space of a run whose length leaves 1 when divided by 30
// stays a space; line breaks: every CR LF pair, then every remaining CR, then every
// remaining LF becomes "<br>". (Escaping first and then marking spaces and breaks gives
// the same, as none of the three makes characters that another one changes.)
std::string PlainAsHtml(std::string_view text) {
  auto walk = [&](auto&& put) {
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
      const char c = text[i];
      switch (c) {
        case '&':
          put("&amp;", 5);
          ++i;
          continue;
        case '<':
          put("&lt;", 4);
          ++i;
          continue;
        case '>':
          put("&gt;", 4);
          ++i;
          continue;
        case '"':
          put("&quot;", 6);
          ++i;
          continue;
        case '\'':
          put("&#39;", 5);
          ++i;
          continue;
        case '\r':
          put("<br>", 4);
          i += (i + 1 < n && text[i + 1] == '\n') ? 2 : 1;
          continue;
        case '\n':
          put("<br>", 4);
          ++i;
          continue;
        case ' ': {
          std::size_t j = i;
          while (j < n && text[j] == ' ') ++j;
          const std::size_t run = j - i;
          if (run == 1) {
            put(" ", 1);
          } else {
            const std::size_t marks = run % 30 == 1 ? run - 1 : run;
            for (std::size_t k = 0; k < marks; ++k) put("&nbsp;", 6);
            if (marks < run) put(" ", 1);
          }
          i = j;
          continue;
        }
        default: {
          // A stretch of characters that stay as they are.
          std::size_t j = i + 1;
          while (j < n) {
            const char d = text[j];
            if (d == '&' || d == '<' || d == '>' || d == '"' || d == '\'' || d == '\r' || d == '\n' || d == ' ') break;
            ++j;
          }
          put(text.data() + i, j - i);
          i = j;
        }
      }
    }
  };
  std::size_t size = 0;
  walk([&](const char*, std::size_t len) { size += len; });
  std::string out(size, '\0');
  char* to = out.data();
  walk([&](const char* from, std::size_t len) {
    std::memcpy(to, from, len);
    to += len;
  });
  return out;
}

bool EndsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Length of a web address found in escaped text without what closes the sentence around
// it: full stops, commas, semicolons, colons, "!" and "?", closing quotes, and closing
// brackets (an opening one ends an address, so one at its end is never its own). The
// scheme itself always stays.
std::size_t WebAddressLength(std::string_view a, std::size_t scheme) {
  static constexpr std::string_view kQuotes[] = {"&quot;", "&#39;", "\xE2\x80\x9D", "\xE2\x80\x99", "\xC2\xBB"};
  std::size_t n = a.size();
  while (n > scheme) {
    const std::string_view s = a.substr(0, n);
    std::size_t cut = 0;
    for (std::string_view q : kQuotes)
      if (EndsWith(s, q)) cut = q.size();
    if (cut == 0 && !EndsWith(s, "&amp;")) {
      switch (s.back()) {
        case '.':
        case ',':
        case ';':
        case ':':
        case '!':
        case '?':
        case ')':
        case ']': cut = 1; break;
        default: break;
      }
    }
    if (cut == 0 || n - cut < scheme) break;
    n -= cut;
  }
  return n;
}

// Typographic quotation marks (UTF-8): none of them is part of a mail address.
constexpr std::string_view kTypographicQuotes[] = {
    "\xE2\x80\x9C", "\xE2\x80\x9D", "\xE2\x80\x98", "\xE2\x80\x99", "\xE2\x80\x9E",  // “ ” ‘ ’ „
    "\xE2\x80\x9A", "\xE2\x80\xB9", "\xE2\x80\xBA", "\xC2\xAB",     "\xC2\xBB",      // ‚ ‹ › « »
};

// Length of the typographic quotation mark at i, 0 when there is none.
std::size_t TypographicQuoteAt(std::string_view word, std::size_t i) {
  for (std::string_view q : kTypographicQuotes)
    if (word.compare(i, q.size(), q) == 0) return q.size();
  return 0;
}

// Length of what stands before the mail address in a word whose "@" is at `at`: opening
// brackets, quotation marks and every other character an address cannot begin with (one
// begins with a letter, a digit, a byte of another script or one of !#$%&'*+-/=?^_`{|}~).
// It is `at` itself when nothing is left before the "@".
std::size_t MailAddressLead(std::string_view word, std::size_t at) {
  static constexpr std::string_view kMarks = "!#$%&'*+-/=?^_`{|}~";
  std::size_t n = 0;
  while (n < at) {
    if (const std::size_t quote = TypographicQuoteAt(word, n); quote > 0) {
      n += quote;
      continue;
    }
    if (word.compare(n, 5, "&#39;") == 0) {  // an apostrophe before an address quotes it
      n += 5;
      continue;
    }
    const auto c = static_cast<unsigned char>(word[n]);
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (letter || c >= 0x80 || kMarks.find(static_cast<char>(c)) != npos) break;
    ++n;
  }
  return n;
}

// Length of the mail address in a word whose "@" is at `at`: it ends with its domain (letters,
// digits, "-", "_", "." and the bytes of other scripts, up to a quotation mark), less a final
// "." or "-"; 0 when no domain follows the "@".
std::size_t MailAddressLength(std::string_view word, std::size_t at) {
  std::size_t n = at + 1;
  while (n < word.size()) {
    const auto c = static_cast<unsigned char>(word[n]);
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!(letter || c == '-' || c == '_' || c == '.' || c >= 0x80) || TypographicQuoteAt(word, n) > 0) break;
    ++n;
  }
  while (n > at + 1 && (word[n - 1] == '.' || word[n - 1] == '-')) --n;
  return n == at + 1 ? 0 : n;
}

// The next place at or after a position where something is found; searched again only
// once the position has gone past the place found last, so a text is searched once.
class NextPlace {
 public:
  template <typename Find>
  std::size_t From(std::size_t pos, Find find) {
    if (!searched_ || (at_ != npos && at_ < pos)) {
      at_ = find(pos);
      searched_ = true;
    }
    return at_;
  }

 private:
  std::size_t at_ = npos;
  bool searched_ = false;
};

// The links of a page made from plain text, found in one walk over the escaped text, in
// the order of the text. They are those that three passes over the page would make, each
// pass reading the page as the previous one left it: web addresses from "http:", then from
// "https:" (any case), then mail addresses, none inside an earlier link, each without the
// punctuation after it (WebAddressLength, MailAddressLength) and a mail address without
// what stands before it in its word (MailAddressLead). A link already
// made ends the words and addresses before it as a delimiter does (its "<"), and the words
// after it start after it (its ">"), so each link is found from the escaped text and the
// places of the web links on either side of it.
class LinkFinder {
 public:
  struct Link {
    std::size_t start = 0;  // 0-based, the end is exclusive
    std::size_t end = 0;
    bool mail = false;
  };

  explicit LinkFinder(std::string_view text) : text_(text) {}

  // The next link; false when there is none.
  bool Next(Link& link) {
    if (!webFound_) FindWeb();
    // Mail addresses before the next web link.
    while (true) {
      const std::size_t q0 = at_.From(from_, [&](std::size_t pos) { return text_.find('@', pos); });
      if (q0 == npos || q0 >= web_.start) break;
      const auto q = static_cast<int32_t>(q0 + 1);
      const int64_t stop = web_.start == npos ? 0 : static_cast<int64_t>(web_.start) + 1;
      // A word starts after the link before it, as after the ">" of its markup.
      const int32_t s = StartOf(text_, q, static_cast<int64_t>(std::max(webEnd_, mailEnd_)) + 1, true);
      const int32_t e = EndOf(text_, q, Scan::Word, true, stop);
      if (s < 1 || e < s) {
        from_ = q0 + 1;
        continue;
      }
      const auto s0 = static_cast<std::size_t>(s - 1);
      const std::string_view word = text_.substr(s0, static_cast<std::size_t>(e) - s0);
      const std::size_t lead = MailAddressLead(word, q0 - s0), length = MailAddressLength(word, q0 - s0);
      const std::string_view m = length > lead ? word.substr(lead, length - lead) : std::string_view();
      if (word.find('.') == npos || vt::ContainsNoCase(word, "http:") || vt::ContainsNoCase(word, "https:") ||
          lead == q0 - s0 || m.find('@') == npos || m.find('.') == npos) {
        // Every other "@" of this word has the same word: go on after it.
        from_ = std::max(q0 + 1, static_cast<std::size_t>(e));
        continue;
      }
      link = {s0 + lead, s0 + length, true};
      mailEnd_ = link.end;
      // What follows the address in its word (":" and on) holds no second one.
      from_ = static_cast<std::size_t>(e);
      return true;
    }
    if (web_.start == npos) return false;
    link = web_;
    from_ = webEnd_ = web_.end;
    webFound_ = false;
    return true;
  }

 private:
  // The next web link from from_ on: an "https:" address before the next "http:" one ends
  // where that one starts.
  void FindWeb() {
    const std::size_t plain = plain_.From(from_, [&](std::size_t pos) { return vt::FindNoCase(text_, "http:", pos); });
    const std::size_t secure = secure_.From(from_,
                                            [&](std::size_t pos) { return vt::FindNoCase(text_, "https:", pos); });
    const std::size_t start = std::min(plain, secure);
    web_ = {start, start, false};
    if (start != npos) {
      const int64_t stop = start == secure && plain != npos ? static_cast<int64_t>(plain) + 1 : 0;
      const auto end = static_cast<std::size_t>(EndOf(text_, static_cast<int32_t>(start + 1), Scan::Link, true, stop));
      const std::size_t scheme = start == plain ? 5 : 6;
      web_.end = start + WebAddressLength(text_.substr(start, end - start), scheme);
    }
    webFound_ = true;
  }

  std::string_view text_;
  std::size_t from_ = 0;     // where the search goes on
  std::size_t webEnd_ = 0;   // end of the last web link
  std::size_t mailEnd_ = 0;  // end of the last mail link
  NextPlace plain_, secure_, at_;
  Link web_;
  bool webFound_ = false;
};

// The escaped text with its links, inside the page wrapper, in a buffer of the exact size.
// A link's escaped text is also its address in the link's attribute: escaped for HTML, so
// that every reader of the page takes the address as the text wrote it ("&amp;" is "&").
// The attribute is in double quotes: the window's HTML view reads character references
// only there, and would take a single-quoted "&amp;" as it stands.
std::string PageWithLinks(std::string_view text) {
  static constexpr std::string_view kHead = "<BODY><font SIZE='2'><font face='Courier New'>", kTail = "</font></BODY>";
  static constexpr std::string_view kWeb = "<a href=\"", kMail = "<a href=\"mailto:", kMiddle = "\">", kClose = "</a>";
  std::vector<LinkFinder::Link> links;
  std::size_t size = kHead.size() + text.size() + kTail.size();
  LinkFinder finder(text);
  for (LinkFinder::Link link; finder.Next(link);) {
    links.push_back(link);
    size += (link.mail ? kMail : kWeb).size() + kMiddle.size() + kClose.size() + (link.end - link.start);
  }
  std::string page;
  page.reserve(size);
  page.append(kHead);
  std::size_t copied = 0;
  for (const auto& link : links) {
    const std::string_view a = text.substr(link.start, link.end - link.start);
    page.append(text.substr(copied, link.start - copied)).append(link.mail ? kMail : kWeb);
    page.append(a).append(kMiddle).append(a).append(kClose);
    copied = link.end;
  }
  page.append(text.substr(copied)).append(kTail);
  return page;
}

}  // namespace

namespace modTools {

int32_t WordStart(std::string_view text, int32_t position) { return StartOf(text, position); }

int32_t WordEnd(std::string_view text, int32_t position) { return EndOf(text, position, Scan::Word, false); }

int32_t LinkEnd(std::string_view text, int32_t position) { return EndOf(text, position, Scan::Link, false); }

std::string GetWord(std::string_view text, int32_t position) { return WordAt(text, position); }

}  // namespace modTools

namespace modText {

std::string TextToHTML(std::string_view plain) { return PageWithLinks(PlainAsHtml(plain)); }

std::string RemoveSoftBreaks(std::string_view text) { return ReplaceAll(text, "=\r\n", ""); }

std::string HTMLToText(std::string_view html) {
  if (html.empty()) return "";
  std::string t = RemoveSoftBreaks(html);
  t = ReplaceAll(t, "\r\n", "");
  t = ReplaceAll(t, "\r", "");
  t = ReplaceAll(t, "\n", "");
  t = ReplaceAll(t, "</P>", "\r\n", Case::Ignored);
  std::string out;
  out.reserve(t.size());
  bool copying = true;
  for (char c : t) {
    if (c == '<') {
      copying = false;
    } else if (c == '>') {
      copying = true;
    } else if (copying) {
      out += c;
    }
  }
  return vt::TrimSpaces(out);
}

int32_t CountText(std::string_view text, std::string_view search) {
  if (search.empty() || search.size() > text.size()) return 0;
  int32_t count = 0;
  for (std::size_t i = 0; i + search.size() <= text.size(); ++i)
    if (vt::EqualsNoCase(text.substr(i, search.size()), search)) ++count;
  return count;
}

std::string RemoveElement(std::string_view html, std::string_view element) {
  // Each element removed may join the text before and after it into a new opening tag, so
  // the search goes on a little before the place of the removal. The text is kept in one
  // buffer as the part before a gap (already searched) and the part after it, so that no
  // removal moves the rest of the text.
  std::string t(html);
  const std::string open = "<" + std::string(element);
  const std::string close = "</" + std::string(element);
  std::size_t w = 0;  // end of the part before the gap
  std::size_t r = 0;  // start of the part after it
  while (true) {
    const std::string_view after = std::string_view(t).substr(r);
    std::size_t a = FindNoCase(after, open);
    if (a == npos) break;
    std::size_t b = FindNoCase(after, close, a + 1);
    if (b == npos) break;
    std::size_t c = after.find('>', b + 1);
    if (c == npos) break;
    // What lies before the element joins the part before the gap; the element goes.
    std::memmove(t.data() + w, t.data() + r, a);
    w += a;
    r += c + 1;
    // The last characters before the gap may begin an opening tag with what follows it.
    const std::size_t keep = std::min(w, open.size() - 1);
    std::memmove(t.data() + r - keep, t.data() + w - keep, keep);
    w -= keep;
    r -= keep;
  }
  t.erase(w, r - w);
  return t;
}

std::string AddThousands(std::string_view text) {
  const std::string t = vt::TrimSpaces(text);
  std::string out;
  out.reserve(t.size() + t.size() / 3);
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (i > 0 && (t.size() - i) % 3 == 0) out += ',';
    out += t[i];
  }
  return out;
}

std::vector<TextStyleRun> RichTextRuns(std::string_view text) {
  std::vector<TextStyleRun> runs;
  constexpr int32_t kBlue = 0xFF0000;
  // Web addresses: "http:" only, ended as words end. A further "http:" inside a styled
  // address would style a part of it again: the search goes on after the address.
  std::size_t from = 0;
  while (true) {
    std::size_t p0 = FindNoCase(text, "http:", from);
    if (p0 == npos) break;
    auto p = static_cast<int32_t>(p0 + 1);
    int32_t e = modTools::WordEnd(text, p);
    if (e >= p) runs.push_back({p, e - p + 1, false, true, kBlue});
    from = std::max(p0 + 1, static_cast<std::size_t>(std::max(e, 0)));
  }
  // Mail addresses; two "@" in a row end the scan. Every "@" of one word gives the same
  // word, so a word is looked at once (its other "@" are only checked for a pair).
  from = 0;
  while (true) {
    std::size_t q0 = text.find('@', from);
    if (q0 == npos || q0 == from) break;
    auto q = static_cast<int32_t>(q0 + 1);
    int32_t s = modTools::WordStart(text, q);
    int32_t e = modTools::WordEnd(text, q);
    if (s >= 1 && e >= s) {
      std::string_view word = text.substr(static_cast<std::size_t>(s - 1), static_cast<std::size_t>(e - s + 1));
      if (word.find('.') != npos) runs.push_back({s, e - s + 1, false, true, kBlue});
    }
    // The other "@" of the word, as the search would meet them one by one.
    std::size_t next = q0 + 1;
    bool pair = false;
    while (next < static_cast<std::size_t>(std::max(e, 0))) {
      std::size_t r = text.find('@', next);
      if (r == npos || r >= static_cast<std::size_t>(e)) break;
      if (r == next) {
        pair = true;
        break;
      }
      next = r + 1;
    }
    if (pair) break;
    from = next;
  }
  for (const char* label : {"From:", "Sent:", "To:", "CC:", "BCC:", "Subject:", "Attachments:"}) {
    std::size_t p0 = FindNoCase(text, label);
    if (p0 != npos)
      runs.push_back({static_cast<int32_t>(p0 + 1), static_cast<int32_t>(std::strlen(label)), true, false, 0});
  }
  return runs;
}

void FormatRichText(RichTextTarget& box, const std::string& text) {
  box.SetPlainText(text);
  for (const auto& run : RichTextRuns(text)) box.ApplyStyle(run);
  box.ResetSelection();
}

}  // namespace modText

namespace modApplication {

std::string MakeSafeHTML(std::string_view html, int16_t blockLinks) { return MakeSafeHTML(html, blockLinks, nullptr); }

std::string MakeSafeHTML(std::string_view html, int16_t blockLinks,
                         const std::function<bool(std::string_view src)>& pictureShown) {
  vt::SanitizeOptions options;
  options.policy = vt::LoadPolicy::LocalFiles;
  options.blockLinks = blockLinks == 1;
  options.pictureShown = pictureShown;
  return vt::SanitizeHtml(html, options);
}

}  // namespace modApplication
