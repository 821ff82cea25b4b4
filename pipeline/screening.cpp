/*
 * Decides whether a received message is to be quarantined, and writes the quarantine entry.
 * Attachment names are tested first as they stand and then with zips unpacked on a copy. The text
 * tests work on the XML form or on plain text and return 1 for suspicious. The keyword test runs
 * from SpamKeywordsCheck through the look-alike variants down to a single scan, and stops at the
 * first form of the text that gives a hit. The overloads without a list share gSpamKeywordList,
 * which SpamKeywordsLoad must have filled, and gSpamKeywordHits.
 */
#include "pipeline/screening.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/atomic_write.h"
#include "base/case_fold.h"
#include "base/dates.h"
#include "base/fields.h"
#include "base/file_names.h"
#include "base/globals.h"
#include "base/keys.h"
#include "base/text.h"
#include "core/html_text.h"
#include "core/prefs.h"
#include "core/safe_extensions.h"
#include "records/globals.h"
#include "records/record_text.h"

std::vector<std::string> gSpamKeywordList;
// The scans only append to this text, so the hits of an earlier message stay in it until it is
// emptied.
std::string gSpamKeywordHits;

namespace vt {

void SpamKeywordsLoad() {
  gSpamKeywordList.clear();
  int32_t n = modTools::FieldCount(gSpamKeywords, ",");
  for (int32_t i = 1; i <= n; ++i) {
    std::string entry = modTools::GetField(gSpamKeywords, i, ",");
    // An empty entry would be found in every text.
    if (!entry.empty()) gSpamKeywordList.push_back(entry);
  }
}

namespace {
// What the attachments' types hold: one of the banned list (searched as one text), and the
// types that run a program here, as the list of those names them, each once.
struct BannedTypes {
  bool listed = false;
  std::vector<std::string_view> runnable;
  // The user's list is tested first, and a type found there is not noted as runnable as well.
  void Note(const std::string& banned, const std::string& name) {
    const std::string ext = modTools::GetExtension(name);
    if (!TrimSpaces(banned).empty() && ContainsNoCase(banned, ext)) {
      listed = true;
      return;
    }
    for (std::string_view type : kRunnableExtensions)
      if (EqualsNoCase(type, ext) && std::find(runnable.begin(), runnable.end(), type) == runnable.end())
        runnable.push_back(type);
  }
  bool Any() const { return listed || !runnable.empty(); }
};
void NoteAll(BannedTypes& found, const std::string& banned, const MailMessage& m) {
  for (int32_t i = 0; i < m.AttachmentCount(); ++i) found.Note(banned, m.AttachmentNameAt(i));
}
}  // namespace

int16_t SpamVirusCheck(const MailMessage& message) { return SpamVirusCheck(message, gBannedExtensions); }

int16_t SpamVirusCheck(const MailMessage& message, const std::string& banned) {
  return SpamVirusReason(message, banned).empty() ? 0 : 1;
}

// Unpacking is the costly step, so it is left out when a name already matches the banned list. The
// second round of names may meet the same runnable types again; Note keeps each of them once.
std::string SpamVirusReason(const MailMessage& message, const std::string& banned) {
  if (message.AttachmentCount() == 0) return "";
  BannedTypes found;
  NoteAll(found, banned, message);
  if (!found.listed) {
    MailMessage copy = message.CopyMessage();
    // A zip past the budget gives the general reason at once, even when runnable types were
    // already noted.
    if (MailUnzipAttachments(copy) == UnzipResult::OverBudget) return kBannedAttachmentsReason;
    NoteAll(found, banned, copy);
  }
  if (!found.Any()) return "";
  if (found.listed) return kBannedAttachmentsReason;
  std::string reason = "Attachments that run programs on this system (";
  for (std::size_t i = 0; i < found.runnable.size(); ++i) reason.append(i ? ", ." : ".").append(found.runnable[i]);
  return reason + ")";
}

// Each pass opens one level of zips: a zip inside a zip turns up as an attachment after the first
// pass and is opened by the second. The loop ends when a pass extracts nothing or leaves no zip
// behind.
UnzipResult MailUnzipAttachments(MailMessage& message) {
  UnzipResult last = UnzipResult::NothingToDo;
  for (int pass = 1; pass <= 20; ++pass) {
    UnzipResult r = message.ExtractZippedAttachments(ZipBudget{});
    if (r == UnzipResult::OverBudget) return r;
    // Keeps the result of an earlier pass when a later one finds nothing to do, so a message that
    // was unpacked is still reported as such.
    if (r != UnzipResult::NothingToDo) last = r;
    if (r != UnzipResult::Extracted) break;
    bool zipLeft = false;
    for (int32_t i = 0; i < message.AttachmentCount(); ++i)
      if (modTools::GetExtension(message.AttachmentNameAt(i)) == "zip") zipLeft = true;
    if (!zipLeft) break;
    // A zip still there after the last pass lies deeper than we open.
    if (pass == 20) return UnzipResult::OverBudget;
  }
  return last;
}

// The log entry is added last, once the file has its quarantine name. A failed rename or write
// returns "" and leaves gSpamLogs unchanged.
std::string SpamLogAdd(const std::string& accountKey, const MailMessage& message, const std::string& reason,
                       int16_t spamLevel, const std::string& written) {
  auto e = std::make_shared<clsSpamlog>();
  e->SpamAccount = accountKey;
  OleDate now = Now();
  e->SpamDate = modApplication::ShortDate(now) + " " + modApplication::ClockTime(now);
  e->SpamFrom = message.FromEmailAddress();
  auto a = gAccounts.Item(accountKey);
  e->SpamTo = a ? a->AccountEmail : "";
  std::string subject = message.SubjectText();
  // The cut keeps the subject within 255 characters: one of 253 becomes its first 252 and three
  // dots, one of 252 stays whole.
  e->SpamSubject = CharCount(subject) <= 252 ? subject : LeftChars(subject, 252) + "...";
  // Reasons may be joined with "; " before each, so the first separator is dropped: "; a; b" is
  // stored as "a; b".
  e->SpamReason = (reason.size() > 2 && reason.compare(0, 2, "; ") == 0) ? reason.substr(2) : reason;
  e->SpamLevel = spamLevel;
  e->SpamXMLFile = "Spam" + modApplication::NewKey() + ".xml";
  if (!written.empty()) {
    // The message's file is on disk already: it only takes its quarantine name (the
    // rename reaches the disk with the calling thread's batch, or at once).
    const std::string target = gDataPath + e->SpamXMLFile;
    if (::rename((gDataPath + written).c_str(), target.c_str()) != 0) return "";
    // With a batch open on this thread the flush is left to its commit; without one, the rename is
    // committed here.
    if (auto* batch = modTools::SyncBatch::Current()) {
      batch->Add(target);
    } else {
      modTools::SyncBatch own;
      own.Add(target);
      (void)own.Commit();  // renamed either way: the entry names it
    }
  } else if (message.WriteXmlFile(gDataPath + e->SpamXMLFile) != 1) {
    return "";
  }
  gSpamLogs.Add(e);
  return e->SpamXMLFile;
}

}  // namespace vt

namespace modText {

namespace {
// The text of the first subject element; false when there is none or it is not closed.
bool SubjectElement(std::string_view x, std::size_t& s, std::size_t& e) {
  // s is the position of the opening tag itself, not of the text after it; the callers allow for
  // its 9 characters.
  s = vt::FindNoCase(x, "<subject>");
  if (s == std::string_view::npos) return false;
  e = vt::FindNoCase(x, "</subject>", s);
  return e != std::string_view::npos;
}
}  // namespace

int16_t SpamSubjectCharsetCheckXml(std::string_view x) {
  std::size_t s, e;
  if (!SubjectElement(x, s, e)) return 0;
  // "=?" opens an encoded word in a mail header (RFC 2047), so a subject that starts with it is
  // still in its encoded form.
  return x.substr(s + 9, e - (s + 9)).substr(0, 2) == "=?" ? 1 : 0;
}

int16_t SpamSubjectSizeCheckXml(std::string_view x) {
  std::size_t s, e;
  if (!SubjectElement(x, s, e)) return 0;
  // The length includes the 9 bytes of the opening tag, so the test answers 1 from 247 bytes of
  // subject text on (247 + 9 = 256).
  return e - s >= 256 ? 1 : 0;
}

// Looks at the first base64 encoding header and the first disposition after it. Base64 content
// declared as an attachment or image is normal and gives 0; with no disposition, an unclosed one
// or another kind, such as inline text, the result is 1.
int16_t SpamBase64CheckXml(std::string_view x) {
  std::size_t b = vt::FindNoCase(x, "<content-transfer-encoding>base64");
  if (b == std::string_view::npos) return 0;
  std::size_t d = vt::FindNoCase(x, "<content-disposition", b);
  if (d == std::string_view::npos) return 1;
  std::size_t e = vt::FindNoCase(x, "</content-disposition", d);
  if (e == std::string_view::npos || e <= d) return 1;
  std::string_view disp = x.substr(d, e - d);
  if (vt::ContainsNoCase(disp, "attachment") || vt::ContainsNoCase(disp, "image")) return 0;
  return 1;
}

int16_t SpamSubjectCharsetCheck(const vt::MailMessage& m) { return SpamSubjectCharsetCheckXml(m.ToXml()); }
int16_t SpamSubjectSizeCheck(const vt::MailMessage& m) { return SpamSubjectSizeCheckXml(m.ToXml()); }
int16_t SpamBase64Check(const vt::MailMessage& m) { return SpamBase64CheckXml(m.ToXml()); }

int16_t SpamExtendedAsciiCheck(std::string_view text) {
  // Every character outside 7-bit ASCII is one byte of 128 or more in UTF-8 (looked for
  // eight bytes at a time).
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t w;
    // memcpy reads the eight bytes without needing an aligned address. The mask tests the top bit
    // of every byte, so byte order does not matter.
    std::memcpy(&w, text.data() + i, 8);
    if (w & 0x8080808080808080ULL) return 1;
  }
  for (; i < text.size(); ++i)
    if (static_cast<unsigned char>(text[i]) >= 128) return 1;
  return 0;
}

// Finds plain letters written as decimal character references. "&#65;" gives v2 = 65 and a hit;
// "&#104;" gives v2 = 10 and v3 = 104, also a hit; "&#38;" gives 38 and none.
int16_t SpamEncodedAsciiCheck(std::string_view text) {
  std::size_t p = 0;
  while ((p = text.find("&#", p)) != std::string_view::npos) {
    p += 2;
    // A number whose leading digits spell 65..90 or 97..122 (two or three digits).
    int v2 = -1, v3 = -1;
    if (p + 1 < text.size() && isdigit(static_cast<unsigned char>(text[p])) &&
        isdigit(static_cast<unsigned char>(text[p + 1]))) {
      v2 = (text[p] - '0') * 10 + (text[p + 1] - '0');
      if (p + 2 < text.size() && isdigit(static_cast<unsigned char>(text[p + 2]))) v3 = v2 * 10 + (text[p + 2] - '0');
    }
    if ((v2 >= 65 && v2 <= 90) || (v2 >= 97 && v2 <= 99) || (v3 >= 100 && v3 <= 122)) return 1;
  }
  return 0;
}

// Drops line breaks, spaces and ASCII punctuation, so that a word broken up by them reads whole
// again: "c.h-e a p" becomes "cheap". Digits, letters and bytes of 128 or more are kept.
std::string SpamStripText(std::string_view text) {
  std::string t = RemoveSoftBreaks(text);
  std::string out;
  out.reserve(t.size());
  for (unsigned char c : t) {
    if (c == '\r' || c == '\n') continue;
    if ((c >= 32 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126)) continue;
    out.push_back(static_cast<char>(c));
  }
  return out;
}

}  // namespace modText

namespace modSpamTools {

namespace {
std::string ReplaceAll(const std::string& t, char from, char to) {
  std::string s = t;
  for (char& c : s)
    if (c == from) c = to;
  return s;
}
// Makes one pass per letter and turns each pair into a single lower-case letter. Pairs are taken
// from the left and not folded again, so "cheeap" becomes "cheap" but "cheeeap" becomes "cheeap".
std::string FoldDoubles(const std::string& t) {
  std::string s = t;
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
      char a = static_cast<char>(tolower(static_cast<unsigned char>(s[i])));
      if (a == letter && i + 1 < s.size() && tolower(static_cast<unsigned char>(s[i + 1])) == letter) {
        out.push_back(letter);
        ++i;
      } else {
        out.push_back(s[i]);
      }
    }
    s = std::move(out);
  }
  return s;
}
}  // namespace

int32_t SpamKeywordsScan(const std::string& text) { return SpamKeywordsScan(text, gSpamKeywordList, gSpamKeywordHits); }

// Goes through the whole list even after a hit, so that hits names every keyword found. The result
// is the position of the last listed keyword that was found, not the earliest in the text. It
// counts from 1, which keeps a hit at the very start apart from 0 for none.
int32_t SpamKeywordsScan(const std::string& text, const std::vector<std::string>& list, std::string& hits) {
  int32_t result = 0;
  // Folded once here and searched for every keyword.
  const vt::CaseFoldedText folded(text);
  for (const std::string& k : list) {
    std::size_t p = folded.Find(k);
    if (p == std::string::npos) continue;
    hits += ", " + k;
    result = static_cast<int32_t>(p) + 1;
  }
  return result;
}

int32_t SpamKeywordsVariants(const std::string& t) {
  return SpamKeywordsVariants(t, gSpamKeywordList, gSpamKeywordHits);
}

// Tries the text as it is, then one swap at a time, then with doubled letters folded. Each swap
// starts again from t, so swaps do not add up: "c1ick" is tried as "cIick", then as "cLick", which
// finds "click". Returning at the first hit keeps the same keyword from being added again by a
// later variant.
int32_t SpamKeywordsVariants(const std::string& t, const std::vector<std::string>& list, std::string& hits) {
  if (list.empty()) return 0;
  static const char kSwaps[][2] = {{'1', 'I'}, {'1', 'L'}, {'l', 'i'}, {'L', 'i'}, {'i', 'l'}, {'I', 'l'},
                                   {'v', 'U'}, {'V', 'U'}, {'u', 'V'}, {'U', 'V'}, {'6', 'G'}, {'@', 'A'},
                                   {'!', 'I'}, {'!', 'L'}, {'|', 'I'}, {'|', 'L'}};
  if (int32_t r = SpamKeywordsScan(t, list, hits); r > 0) return r;
  for (const auto& sw : kSwaps) {
    if (t.find(sw[0]) == std::string::npos) continue;  // the variant equals t, already scanned
    if (int32_t r = SpamKeywordsScan(ReplaceAll(t, sw[0], sw[1]), list, hits); r > 0) return r;
  }
  return SpamKeywordsScan(FoldDoubles(t), list, hits);
}

int32_t SpamKeywordsCheck(std::string_view text) { return SpamKeywordsCheck(text, gSpamKeywordList, gSpamKeywordHits); }

// Line breaks become single spaces, so a keyword of two words is found across a line end: "free",
// CR LF, "offer" is searched as "free offer".
int32_t SpamKeywordsCheck(std::string_view text, const std::vector<std::string>& list, std::string& hits) {
  // No keyword finds anything: the text is not prepared at all.
  if (text.empty() || list.empty()) return 0;
  std::string t = modText::RemoveSoftBreaks(text);
  std::string prepared;
  prepared.reserve(t.size());
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n') {
      prepared.push_back(' ');
      ++i;
    } else if (t[i] == '\r' || t[i] == '\n') {
      prepared.push_back(' ');
    } else {
      prepared.push_back(t[i]);
    }
  }
  if (int32_t r = SpamKeywordsVariants(prepared, list, hits); r > 0) return r;
  // Only when the spaced text gave nothing. The stripped text holds no spaces, so keywords of
  // several words can match only in the step above.
  return SpamKeywordsVariants(modText::SpamStripText(prepared), list, hits);
}

}  // namespace modSpamTools
