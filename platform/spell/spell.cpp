/*
 * Finds an installed dictionary for the user's locale, checks UTF-8 words against it and steps a
 * caller through the unknown words of a text. Dictionary converts words to the encoding its
 * Hunspell object uses and also keeps a UTF-8 set of added words, which it consults first. Words
 * cuts a text into byte spans; SpellSession::Next runs those spans through Dictionary::Check from
 * pos_ on and stops at an unknown word. An answer such as Change or Ignore then moves pos_ past
 * that word and clears word_, so Next has to succeed before an answer has any effect.
 */
#include "platform/spell/spell.h"

#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>
#include <hunspell/hunspell.hxx>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "base/file_system.h"

namespace vt::spell {

namespace {

// The largest list of added words read: far more than anyone adds.
constexpr std::size_t kMaxPersonalFileBytes = 16u << 20;

bool FileThere(const std::string& path) {
  // stat follows links, so a dictionary installed as a link to a regular file counts, while a
  // folder of that name does not.
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool Installed(const std::string& base) { return FileThere(base + ".aff") && FileThere(base + ".dic"); }

// Converts between two encodings; false when a character has no place in the target.
bool Convert(const std::string& text, const std::string& from, const std::string& to, std::string& out) {
  // Equal names skip iconv altogether, so the bytes are copied without being checked.
  if (from == to) {
    out = text;
    return true;
  }
  iconv_t cd = ::iconv_open(to.c_str(), from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  out.clear();
  // iconv takes a pointer to non-const input and moves it along, so it works on a copy.
  std::string in = text;
  char* src = in.data();
  std::size_t left = in.size();
  char buffer[256];
  bool ok = true;
  while (left > 0) {
    char* dst = buffer;
    std::size_t room = sizeof buffer;
    std::size_t r = ::iconv(cd, &src, &left, &dst, &room);
    // Appended before the error test: when the 256-byte buffer fills up, iconv reports E2BIG with
    // valid output already in it, and the loop goes on from src with an empty buffer. Other
    // errors, such as a character missing in the target or a sequence cut off at the end, stop the
    // loop and leave the part converted so far in out.
    out.append(buffer, dst - buffer);
    if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
      ok = false;
      break;
    }
  }
  ::iconv_close(cd);
  return ok;
}

// The code point at i (advancing i); a malformed or cut-off sequence counts as one
// replacement character per byte.
char32_t NextCodePoint(const std::string& s, std::size_t& i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) {
    ++i;
    return c;
  }
  // Number of bytes that follow the lead byte; -1 marks a continuation byte standing where a lead
  // byte should be.
  const int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
  if (extra < 0 || i + extra >= s.size()) {
    ++i;
    return 0xFFFD;
  }
  // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or three
  // more bytes. For C3 A9, 0xC3 gives 3, and (3 << 6) | 0x29 is 0xE9.
  char32_t cp = c & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    const unsigned char b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  i += extra + 1;
  return cp;
}

bool IsApostrophe(char32_t c) { return c == U'\'' || c == U'\u2019'; }
// Beyond ASCII this excludes ranges rather than listing letters, so whatever is not named here
// counts as part of a word, including the 0xFFFD that NextCodePoint returns for malformed bytes.
bool IsWordChar(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  if (c >= 0xA0 && c <= 0xBF) return false;  // Latin-1 signs
  // The multiplication and division signs, which sit among the Latin-1 letters.
  if (c == 0xD7 || c == 0xF7) return false;
  if (c >= 0x2000 && c <= 0x2BFF) return false;  // punctuation, symbols, arrows
  if (c >= 0x3000 && c <= 0x303F) return false;
  return true;
}

// Folds only ASCII capitals of the text, so word itself must be given in lower case.
bool StartsWithNoCase(const std::string& s, std::size_t at, const char* word) {
  for (std::size_t k = 0; word[k]; ++k) {
    if (at + k >= s.size()) return false;
    char a = s[at + k];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (a != word[k]) return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> DictionaryFolders() {
  std::vector<std::string> out;
  if (const char* extra = std::getenv("VELTRANE_DICT_PATH")) {
    std::string list = extra;
    std::size_t start = 0;
    // The last entry sets start to size + 1, which ends the loop. Empty entries are dropped:
    // "a::b" gives "a" and "b".
    while (start <= list.size()) {
      std::size_t end = list.find(':', start);
      if (end == std::string::npos) end = list.size();
      if (end > start) out.push_back(list.substr(start, end - start));
      start = end + 1;
    }
  }
  out.push_back("/usr/share/hunspell");
  out.push_back("/usr/share/myspell/dicts");
  return out;
}

std::string UserLocale() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(name);
    // A variable set to nothing counts as unset, and the next one is tried.
    if (v && *v) return v;
  }
  return "";
}

std::string FindDictionary(const std::string& locale, const std::vector<std::string>& folders) {
  // "de_DE.UTF-8@euro" -> "de_DE"; "de" stays.
  std::string name = locale.substr(0, locale.find_first_of(".@"));
  std::string language = name.substr(0, name.find('_'));
  // "C.UTF-8" has become "C" by now and goes straight to the en_US fallback, as does a language
  // that is not all lower-case letters.
  const bool usable = !language.empty() && language != "C" && language != "POSIX" &&
                      std::all_of(language.begin(), language.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  if (usable) {
    if (name.find('_') != std::string::npos)
      for (const auto& f : folders)
        if (Installed(f + "/" + name)) return f + "/" + name;
    for (const auto& f : folders) {
      if (Installed(f + "/" + language)) return f + "/" + language;
    }
    // The first installed country of that language, in a fixed order.
    for (const auto& f : folders) {
      // The folder weighs more than the country: an earlier folder with de_AT wins over a later
      // one with de_DE, but within one folder DE comes before AT.
      for (const char* country : {"US", "GB", "DE", "FR", "ES", "IT", "NL", "AT", "CH", "BE", "CA",
                                  "AU", "PT", "BR", "SE", "DK", "NO", "FI", "PL", "CZ", "RU"})
        if (Installed(f + "/" + language + "_" + country)) return f + "/" + language + "_" + country;
    }
  }
  for (const auto& f : folders)
    if (Installed(f + "/en_US")) return f + "/en_US";
  return "";
}

// ---------------------------------------------------------------- dictionary

struct Dictionary::Impl {
  // Null when no dictionary could be opened; Ok() tests just this.
  std::unique_ptr<Hunspell> hunspell;
  std::string encoding;
  std::set<std::string> added;  // UTF-8, also the words the dictionary cannot encode
};

Dictionary::Dictionary() : Dictionary(FindDictionary(UserLocale(), DictionaryFolders())) {}

Dictionary::Dictionary(const std::string& basePath, const std::string& personalFile) : impl_(new Impl) {
  if (!basePath.empty() && Installed(basePath)) {
    // Both files are opened by our own helper (a regular file, never waited on) and handed
    // to Hunspell as the descriptors' names in /proc: what it opens is what was checked.
    const int aff = modTools::OpenFileToRead(basePath + ".aff");
    // Not tried when the first open failed, so dic >= 0 below means that both descriptors are
    // open.
    const int dic = aff < 0 ? -1 : modTools::OpenFileToRead(basePath + ".dic");
    if (dic >= 0) {
      const std::string affName = "/proc/self/fd/" + std::to_string(aff);
      const std::string dicName = "/proc/self/fd/" + std::to_string(dic);
      impl_->hunspell = std::make_unique<Hunspell>(affName.c_str(), dicName.c_str());  // raw open: our descriptors
      impl_->encoding = impl_->hunspell->get_dict_encoding();
      if (impl_->encoding.empty()) impl_->encoding = "ISO8859-1";
      path_ = basePath;
    }
    // Hunspell loads both files in its constructor, so the descriptors are no longer needed.
    // Tested one by one because the first may be open when the second failed.
    if (aff >= 0) ::close(aff);
    if (dic >= 0) ::close(dic);
  }
  // Comes last because it feeds the stored words to Hunspell, which needs the object and its
  // encoding in place.
  SetPersonalFile(personalFile);
}

Dictionary::~Dictionary() = default;

bool Dictionary::Ok() const { return impl_->hunspell != nullptr; }

// Words already added stay when the path changes; the set only grows. An empty path just stops
// later additions from being written.
void Dictionary::SetPersonalFile(const std::string& path) {
  personal_ = path;
  if (path.empty()) return;
  // The user's added words: never through a link, never waiting on a pipe.
  std::string text;
  // A file that cannot be read counts as an empty list.
  if (!modTools::ReadOwnFile(path, text, kMaxPersonalFileBytes)) text.clear();
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.size() > 100) continue;
    impl_->added.insert(line);
    std::string encoded;
    if (Ok() && Convert(line, "UTF-8", impl_->encoding, encoded)) impl_->hunspell->add(encoded);
  }
}

bool Dictionary::Check(const std::string& word) const {
  if (word.empty()) return true;
  // Asked before Hunspell, since an added word may have no form in the dictionary's encoding and
  // would fail the conversion below.
  if (impl_->added.count(word)) return true;
  if (!Ok()) return true;  // without a dictionary nothing is reported
  std::string encoded;
  if (!Convert(word, "UTF-8", impl_->encoding, encoded)) return false;
  return impl_->hunspell->spell(encoded);
}

std::vector<std::string> Dictionary::Suggest(const std::string& word) const {
  std::vector<std::string> out;
  std::string encoded;
  if (!Ok() || !Convert(word, "UTF-8", impl_->encoding, encoded)) return out;
  for (const std::string& s : impl_->hunspell->suggest(encoded)) {
    std::string utf8;
    // A suggestion that does not convert back to UTF-8 is left out.
    if (Convert(s, impl_->encoding, "UTF-8", utf8)) out.push_back(utf8);
  }
  return out;
}

void Dictionary::Add(const std::string& word) {
  // The personal file holds one word a line, so a line break inside a word would split it when
  // read again.
  if (word.empty() || word.find_first_of("\r\n") != std::string::npos) return;
  // A word already in the set ends here, so it is not appended to the file a second time.
  if (!impl_->added.insert(word).second) return;
  std::string encoded;
  if (Ok() && Convert(word, "UTF-8", impl_->encoding, encoded)) impl_->hunspell->add(encoded);
  if (personal_.empty()) return;
  // Never through a link: one in the file's place goes, and the file is made anew.
  const int fd = modTools::OpenOwnFileToWrite(personal_, O_WRONLY | O_CREAT | O_APPEND);
  // The word still counts as known for this object, though it was not stored.
  if (fd < 0) return;
  (void)modTools::WriteAllBytes(fd, word + '\n');
  ::close(fd);
}

// ---------------------------------------------------------------- words

std::vector<WordSpan> Words(const std::string& text, bool markup) {
  std::vector<WordSpan> out;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (markup && c == '<') {
      // Elements whose content is no text are skipped whole.
      for (const char* skip : {"<style", "<script", "<head"}) {
        if (StartsWithNoCase(text, i, skip)) {
          // skip + 1 drops the "<", so "<style" looks for "</style". Without a closing tag i stays
          // put and just the opening tag is skipped.
          std::string close = std::string("</") + (skip + 1);
          std::size_t e = i;
          bool found = false;
          while ((e = text.find("</", e + 1)) != std::string::npos) {
            if (StartsWithNoCase(text, e, close.c_str())) {
              found = true;
              break;
            }
          }
          if (found) i = e;
          break;
        }
      }
      std::size_t g = text.find('>', i);
      i = g == std::string::npos ? text.size() : g + 1;
      continue;
    }
    if (markup && c == '&') {
      std::size_t semi = text.find(';', i);
      // The limit keeps a plain "&" from swallowing text up to some distant semicolon; such an "&"
      // is then passed over as a non-word character.
      if (semi != std::string::npos && semi - i <= 10) {
        i = semi + 1;
        continue;
      }
    }
    std::size_t start = i;
    std::size_t j = i;
    char32_t cp = NextCodePoint(text, j);
    if (!IsWordChar(cp)) {
      i = j;
      continue;
    }
    // The word runs on over word characters and single apostrophes between them.
    std::size_t end = j;
    // Set once the run holds something other than an ASCII digit: "3rd" is reported, "2024" is
    // not.
    bool letters = !(cp >= '0' && cp <= '9');
    while (end < text.size()) {
      std::size_t k = end;
      char32_t next = NextCodePoint(text, k);
      if (IsWordChar(next)) {
        if (!(next >= '0' && next <= '9')) letters = true;
        end = k;
        continue;
      }
      if (IsApostrophe(next) && k < text.size()) {
        std::size_t m = k;
        // Looks one character past the apostrophe: "don't" stays one word of 5 bytes, while the
        // closing mark of "dogs'" is left out.
        if (IsWordChar(NextCodePoint(text, m))) {
          end = k;
          continue;
        }
      }
      break;
    }
    if (letters) out.push_back({start, end - start});
    i = end;
  }
  return out;
}

// ---------------------------------------------------------------- session

SpellSession::SpellSession(Dictionary& dictionary, std::string text, bool markup)
    : dict_(dictionary), text_(std::move(text)), markup_(markup) {}

// pos_ does not move when an unknown word is found, so calling again without an answer returns the
// same word.
bool SpellSession::Next() {
  while (true) {
    // Cut from the start each time, because a walk beginning at pos_ could not tell whether it
    // stands inside markup.
    std::vector<WordSpan> words = Words(text_, markup_);
    bool changedHere = false;
    for (const WordSpan& w : words) {
      if (w.offset < pos_) continue;
      std::string word = text_.substr(w.offset, w.length);
      // The comparison is exact, so a change-all for "teh" leaves "Teh" to be asked about.
      auto all = std::find_if(changeAll_.begin(), changeAll_.end(), [&](const auto& p) { return p.first == word; });
      if (all != changeAll_.end()) {
        text_.replace(w.offset, w.length, all->second);
        changed_ = true;
        // Continues after the replacement, which is not checked itself; a replacement containing
        // the old word therefore cannot loop forever.
        pos_ = w.offset + all->second.size();
        changedHere = true;
        break;  // the offsets after it moved: walk again
      }
      if (ignored_.count(word) || dict_.Check(word)) continue;
      word_ = word;
      span_ = w;
      return true;
    }
    if (!changedHere) break;
  }
  // With word_ empty, the answers and Suggestions do nothing after the end.
  word_.clear();
  span_ = {text_.size(), 0};
  pos_ = text_.size();
  return false;
}

std::vector<std::string> SpellSession::Suggestions() const {
  return word_.empty() ? std::vector<std::string>{} : dict_.Suggest(word_);
}

void SpellSession::Change(const std::string& replacement) {
  if (word_.empty()) return;
  text_.replace(span_.offset, span_.length, replacement);
  changed_ = changed_ || replacement != word_;
  // In "see teh cat" the span is offset 4, length 3; replacing it with "those" sets pos_ to 9,
  // right behind the new word.
  pos_ = span_.offset + replacement.size();
  word_.clear();
}

void SpellSession::ChangeAll(const std::string& replacement) {
  if (word_.empty()) return;
  // Stored before Change, which clears word_; IgnoreAll and Add use word_ ahead of Ignore for the
  // same reason.
  changeAll_.emplace_back(word_, replacement);
  Change(replacement);
}

void SpellSession::Ignore() {
  if (word_.empty()) return;
  pos_ = span_.offset + span_.length;
  word_.clear();
}

void SpellSession::IgnoreAll() {
  if (word_.empty()) return;
  ignored_.insert(word_);
  Ignore();
}

// The word goes into the Dictionary the session refers to, so other sessions on that object accept
// it as well.
void SpellSession::Add() {
  if (word_.empty()) return;
  dict_.Add(word_);
  Ignore();
}

}  // namespace vt::spell
