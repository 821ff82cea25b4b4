// Spelling with Hunspell: the dictionary of the user's language (from LC_ALL, LC_MESSAGES
// or LANG) when one is installed, else en_US; words the user added are kept one a line in
// a personal word file. A SpellSession walks one text (plain, or HTML whose markup and
// character references it leaves alone) from one unknown word to the next, and the caller
// answers each with change, change all, ignore, ignore all or add; the text it ends with is
// the corrected text.
#pragma once
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace vt::spell {

// The folders searched for dictionaries: $VELTRANE_DICT_PATH (":"-separated) first, then
// /usr/share/hunspell and /usr/share/myspell/dicts.
std::vector<std::string> DictionaryFolders();
// The base path (without ".aff"/".dic") of the dictionary for a locale text such as
// "de_DE.UTF-8", "fr" or "C": the exact language and country, else the first installed
// one of the language, else en_US; "" when not even en_US is installed.
std::string FindDictionary(const std::string& locale, const std::vector<std::string>& folders);
// The user's locale text: LC_ALL, then LC_MESSAGES, then LANG; "" when none is set.
std::string UserLocale();

class Dictionary {
 public:
  // The dictionary for the user's locale (FindDictionary over DictionaryFolders()).
  Dictionary();
  // A dictionary by its base path; personalFile "" keeps added words for this object only.
  explicit Dictionary(const std::string& basePath, const std::string& personalFile = "");
  ~Dictionary();
  Dictionary(const Dictionary&) = delete;
  Dictionary& operator=(const Dictionary&) = delete;

  bool Ok() const;
  // The base path that was opened ("" when none).
  const std::string& Path() const { return path_; }
  // Where added words go (read when it is set); "" for none.
  void SetPersonalFile(const std::string& path);

  // UTF-8 words. A word the dictionary cannot hold in its own encoding counts as unknown.
  bool Check(const std::string& word) const;
  std::vector<std::string> Suggest(const std::string& word) const;
  // Adds a word to the dictionary and to the personal file.
  void Add(const std::string& word);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string path_;
  std::string personal_;
};

// One word of a text: byte offset and length (UTF-8).
struct WordSpan {
  std::size_t offset = 0;
  std::size_t length = 0;
};
// The words of the text from offset on, in order. A word is a run of letters and digits,
// with "'" and "’" inside it; runs of digits alone are no words. With markup true,
// everything between "<" and ">" and every character reference ("&...;") is skipped.
std::vector<WordSpan> Words(const std::string& text, bool markup);

class SpellSession {
 public:
  SpellSession(Dictionary& dictionary, std::string text, bool markup);

  // Moves to the next unknown word; false when the text holds none any more.
  bool Next();
  // The current unknown word and where it stands in Text().
  const std::string& Word() const { return word_; }
  WordSpan Span() const { return span_; }
  std::vector<std::string> Suggestions() const;

  // Answers to the current word; each moves on with the next Next().
  void Change(const std::string& replacement);
  void ChangeAll(const std::string& replacement);
  void Ignore();
  void IgnoreAll();
  void Add();

  const std::string& Text() const { return text_; }
  bool Changed() const { return changed_; }

 private:
  Dictionary& dict_;
  std::string text_;
  bool markup_;
  std::size_t pos_ = 0;
  std::string word_;
  WordSpan span_;
  std::set<std::string> ignored_;
  std::vector<std::pair<std::string, std::string>> changeAll_;
  bool changed_ = false;
};

}  // namespace vt::spell
