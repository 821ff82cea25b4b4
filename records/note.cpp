/*
 * Turns notebook notes and their web links into store records and back, and makes the texts the
 * notebook list shows and sorts by. Encode writes a version, a count and then each note; Decode
 * takes them in the same order and hands the file's version to each note, which skips the fields
 * that version lacks. Notes read from disk go through the same Add as new ones, so duplicate keys
 * are refused and listeners are told in both cases. Decode looks accounts up in gAccounts, which
 * must be filled first.
 */
#include "records/note.h"

#include <cctype>

#include "base/dates.h"
#include "base/globals.h"
#include "base/text.h"
#include "records/globals.h"
#include "records/record_text.h"
#include "records/window_settings.h"

namespace vt {

// The name goes before the address, the reverse of the declaration; clsSites::ReadProperties
// relies on this order.
void clsSite::WriteProperties(StoreWriter& w) const {
  w.IStr(SiteName);
  w.IStr(SiteAddress);
}

void clsSites::WriteProperties(StoreWriter& w) const {
  w.Integer(1);
  w.Long(count());
  for (const auto& s : All()) s->WriteProperties(w);
}

void clsSites::ReadProperties(StoreReader& r) {
  auto head = ReadBlockHead(r);  // the block version is not checked
  if (!head) return;
  // No upper limit on the count; the reader stops at the end of the file.
  ReadRecords(r, head->count, [&] {
    auto s = std::make_shared<clsSite>();
    s->SiteName = r.IStr();
    s->SiteAddress = r.IStr();
    // A link cut short by the end of the data is dropped, not added half filled.
    if (!r.Failed()) Add(s);
  });
}

// Fields carry no tags, so this order is the file format. A new field needs a higher kVersion and
// a matching version test in ReadProperties.
void clsNote::WriteProperties(StoreWriter& w) const {
  w.LStr(NoteKey);
  w.Integer(NoteState);
  w.Long(NoteWidth);
  w.Long(NoteHeight);
  w.LStr(NoteAccount);
  w.LStr(NoteFolder);
  w.LStr(NoteType);
  w.LStr(NoteSubject);
  w.LStr(NoteText);
  w.Colour(NoteBackColor);
  w.LStr(NoteURL);
  w.Flag(NoteFavorite);
  w.Flag(NoteFlag);
  w.Flag(NoteDone);
  w.Integer(NotePriority);
  w.Date(NoteDate);
  w.Flag(NoteHasDate);
  w.Flag(NoteHasTime);
  w.LStr(NoteTimeString);
  w.Long(NoteLead);
  w.Long(NoteDuration);
  w.Date(NoteNextAlarm);
  w.Integer(NoteToDo);
  w.Integer(NoteOpenURL);
  w.Integer(NoteRepeat);
  w.Integer(NoteWarning);
  w.Integer(NoteStatus);
  NoteSites.WriteProperties(w);
}

// Each test on v keeps the reader in step with files that lack the field, which then keeps its
// default. A version 14 record, for example, has NoteDone but no NoteBackColor, NoteNextAlarm or
// links.
void clsNote::ReadProperties(StoreReader& r, int16_t v) {
  NoteKey = r.LStr();
  NoteState = r.Integer();
  NoteWidth = r.Long();
  NoteHeight = r.Long();
  NoteAccount = r.LStr();
  NoteFolder = r.LStr();
  NoteType = r.LStr();
  NoteSubject = r.LStr();
  NoteText = r.LStr();
  if (v >= 15) NoteBackColor = r.Colour();
  NoteURL = r.LStr();
  NoteFavorite = r.Flag();
  NoteFlag = r.Flag();
  if (v >= 14) NoteDone = r.Flag();
  NotePriority = r.Integer();
  NoteDate = r.Date();
  NoteHasDate = r.Flag();
  NoteHasTime = r.Flag();
  // Add replaces this value later, but it must still be read to reach the fields behind it.
  NoteTimeString = r.LStr();
  NoteLead = r.Long();
  NoteDuration = r.Long();
  if (v >= 16) NoteNextAlarm = r.Date();
  NoteToDo = r.Integer();
  NoteOpenURL = r.Integer();
  NoteRepeat = r.Integer();
  NoteWarning = r.Integer();
  NoteStatus = r.Integer();
  if (v >= 17) NoteSites.ReadProperties(r);
}

std::string clsNote::GetDates() const {
  if (NoteHasDate != 1) return "";
  DateParts p;
  if (!DecodeDate(NoteDate, p)) return "Error";
  std::string s = modApplication::ShortDate(NoteDate);
  // Without a time the duration counts days: 2 days from the 3rd shows the 3rd "..." the 5th. With
  // a time it counts minutes and GetTimes shows it. The 64-bit product matters from 24,856 days
  // on, where the seconds pass the 32-bit range.
  if (NoteDuration > 0 && NoteHasTime != 1) {
    OleDate end = AddSeconds(NoteDate, static_cast<int64_t>(NoteDuration) * 86400);
    if (!DecodeDate(end, p)) return "Error";
    s += "..." + modApplication::ShortDate(end);
  }
  return s;
}

std::string clsNote::GetTimes() const {
  if (NoteHasTime != 1) return "";
  DateParts p;
  if (!DecodeDate(NoteDate, p)) return "Error";
  std::string s = modApplication::ClockTime(NoteDate);
  if (NoteDuration > 0) {
    // The minute plus the duration is a 16-bit number.
    int64_t minutes = static_cast<int64_t>(p.minute) + NoteDuration;
    // The hour is not part of this limit: at minute 30 a duration of 32737 still fits and 32738
    // gives "Error".
    if (minutes > 32767) return "Error";
    // The end wraps at midnight. From 23:30 with 90 minutes, minutes is 120 and secs is 90000,
    // which leaves 3600, so the end shows as one o'clock.
    int64_t secs = (static_cast<int64_t>(p.hour) * 60 + minutes) * 60 + p.second;
    s += "..." + modApplication::ClockTime(AddSeconds(0, secs % 86400));
  }
  return s;
}

// Ranks are single digits so that they compare correctly as text: critical (4) becomes 1, low (1)
// becomes 4, no priority becomes 9 and comes last. An unknown priority gets 0 and comes before
// critical.
void clsNote::GetPriorityRank(int16_t& rank) const {
  switch (NotePriority) {
    case 4: rank = 1; break;
    case 3: rank = 2; break;
    case 2: rank = 3; break;
    case 1: rank = 4; break;
    case 0: rank = 9; break;
    default: rank = 0; break;
  }
}

std::string clsNote::GetSortString() const {
  // The keys are compared as text, so a leading "0" puts flagged notes, notes with text or dated
  // notes ahead of the others. In column 4 the rank decides only between notes with equal sort
  // dates, and the subject only after that.
  switch (windowSettings().NotebookSortColumn()) {
    case 1: return (NoteFlag == 1 ? "0" : "1") + NoteSubject;
    case 2: return (RichTextToPlain(NoteText).empty() ? "1" : "0") + NoteSubject;
    case 3: return Fixed64(NoteSubject);
    case 4: {
      int16_t rank = 0;
      GetPriorityRank(rank);
      return (NoteHasDate == 1 ? "0" : "1") + modApplication::GetSortDate(NoteDate, NoteHasDate, NoteHasTime) +
             std::to_string(rank) + NoteSubject;
    }
    default: return "";
  }
}

bool clsNotes::Add(std::shared_ptr<clsNote> note) {
  if (!note || mItems.Exists(note->NoteKey)) return false;
  // Set only after the key check, so a refused duplicate keeps its old value. Fourteen nines sort
  // no earlier than any other text of fourteen digits.
  note->NoteTimeString = note->NoteHasDate == 1 ? modApplication::GetDateStamp(note->NoteDate) : "99999999999999";
  if (!mItems.Add(note, note->NoteKey)) return false;
  // Told after filing, so a listener can already find the note by its key.
  events.NotifyAdded(*note);
  return true;
}

void clsNotes::Remove(const std::string& key) {
  auto note = mItems.Item(key);
  if (!note) return;
  // Listeners hear of it while the note is still filed. The pointer held here also keeps the note
  // alive through the removal, even when key refers to its own NoteKey.
  events.NotifyRemoving(*note);
  mItems.Remove(key);
}

void clsNotes::Changed(const std::string& key) const {
  if (auto note = mItems.Item(key)) events.NotifyChanged(*note);
}

void clsNotes::Encode(StoreWriter& w) const {
  w.Integer(kVersion);
  w.Long(count());
  mItems.ForEach([&](const std::shared_ptr<clsNote>& n) { n->WriteProperties(w); });
}

bool clsNotes::WriteProperties() const { return WriteStore(*this, gDataPath + "Notes.dat"); }

void clsNotes::Decode(StoreReader& r) {
  // Version 12 and older is too old to read: the notebook starts empty and the file is kept
  // aside.
  auto head = ReadStoreHead(*this, r, 13);
  if (!head) return;
  mItems.Reserve(RecordsToReserve(r, head->count));
  ReadRecords(r, head->count, [&] {
    auto note = std::make_shared<clsNote>();
    note->ReadProperties(r, head->version);
    if (r.Failed()) return;
    // The whole record has been read by now, so leaving the note out does not disturb the next
    // one.
    if (gAccounts.FindIndex(note->NoteAccount) == -1) return Losses.Mailbox();
    if (!Add(note)) ReadOK = 0;  // a second note with a key already read is left out
  });
  if (r.Failed()) ReadOK = 0;
  CheckStoreEnd(*this, r);
}

void clsNotes::ReadProperties() { ReadStore(*this, gDataPath + "Notes.dat"); }

// Drops control words, control symbols and the groups that hold no text (font and
// colour tables, style sheets, info, pictures and "\*" destinations).
std::string RichTextToPlain(const std::string& rtf) {
  // Text without the rich text opening counts as plain and is only trimmed.
  if (rtf.compare(0, 5, "{\\rtf") != 0) return TrimWhite(rtf);
  std::string out;
  int depth = 0;
  int skipDepth = -1;  // depth at which a skipped group started
  for (std::size_t i = 0; i < rtf.size(); ++i) {
    char c = rtf[i];
    if (c == '{') {
      ++depth;
      continue;
    }
    if (c == '}') {
      // Tested before depth goes down, because skipDepth is the depth inside the skipped group. In
      // "{\rtf1{\fonttbl{\f0 Arial;}}Hi}" skipping starts at depth 2, the inner brace closes depth
      // 3 without effect, the next one ends the skipping, and "Hi" is kept.
      if (depth == skipDepth) skipDepth = -1;
      --depth;
      continue;
    }
    if (c == '\\') {
      if (i + 1 >= rtf.size()) break;
      char d = rtf[i + 1];
      if (d == '\\' || d == '{' || d == '}') {
        if (skipDepth < 0) out.push_back(d);
        ++i;
        continue;
      }
      if (d == '*') {
        if (skipDepth < 0) skipDepth = depth;
        ++i;
        continue;
      }
      if (d == '\'') {  // \'hh: one character of the code page
        // The code page is not decoded; a question mark keeps the place of the character.
        if (skipDepth < 0 && i + 3 < rtf.size()) out.push_back('?');
        i += 3;
        continue;
      }
      // A control word is its letters, an optional number and one blank that belongs to it: "\fs24
      // Big" leaves "Big". Taking the full run of letters keeps "\pard" from passing for "\par".
      std::size_t j = i + 1;
      while (j < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[j]))) ++j;
      std::string word = rtf.substr(i + 1, j - i - 1);
      if (j < rtf.size() && (rtf[j] == '-' || std::isdigit(static_cast<unsigned char>(rtf[j])))) {
        ++j;
        while (j < rtf.size() && std::isdigit(static_cast<unsigned char>(rtf[j]))) ++j;
      }
      if (j < rtf.size() && rtf[j] == ' ') ++j;
      i = j - 1;
      if (word.empty()) continue;  // other control symbols
      // Only the outermost skipped group is noted; a nested one would otherwise end the skipping
      // too early.
      if (skipDepth < 0 && (word == "fonttbl" || word == "colortbl" || word == "stylesheet" || word == "info" ||
                            word == "pict" || word == "header" || word == "footer")) {
        skipDepth = depth;
        continue;
      }
      if (skipDepth < 0 && (word == "par" || word == "line" || word == "tab"))
        out.push_back(word == "tab" ? '\t' : '\n');
      continue;
    }
    // Raw line breaks in rich text are mere layout; line ends come from \par and \line.
    if (c == '\r' || c == '\n') continue;
    if (skipDepth < 0) out.push_back(c);
  }
  return TrimWhite(out);
}

}  // namespace vt
