// Notebook items (notes, to-do items, dated items) and their store file Notes.dat.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "base/oledate.h"
#include "records/collection_events.h"
#include "records/store_file.h"

namespace vt {

// One web link of a note.
class clsSite {
 public:
  std::string SiteAddress;
  std::string SiteName;
  void WriteProperties(StoreWriter& w) const;
};

// A note's links: block version 1, count, then each link (IStr name, IStr address).
class clsSites : public NestedList<clsSite> {
 public:
  void WriteProperties(StoreWriter& w) const;
  // Reads one Sites block; a count of 0 or less holds nothing more.
  void ReadProperties(StoreReader& r);
};

class clsNote {
 public:
  std::string NoteKey;
  std::string NoteAccount;
  std::string NoteFolder;
  std::string NoteType;
  int16_t NoteFavorite = 0;
  std::string NoteSubject;
  int16_t NoteDone = 0;
  std::string NoteText;  // rich text
  int32_t NoteBackColor = 0;
  std::string NoteURL;
  int16_t NoteOpenURL = 0;
  int16_t NoteToDo = 0;
  int16_t NoteRepeat = 0;
  int16_t NoteStatus = 0;
  int16_t NotePriority = 0;  // 0 none, 1 low, 2 medium, 3 high, 4 critical
  int16_t NoteFlag = 0;
  std::string NoteTimeString;
  int16_t NoteWarning = 0;
  int32_t NoteLead = 0;
  OleDate NoteDate = 0;
  int16_t NoteHasDate = 0;
  int16_t NoteHasTime = 0;
  int32_t NoteDuration = 0;  // days (date only) or minutes (with a time)
  OleDate NoteNextAlarm = 0;
  int32_t NoteHeight = 0;
  int32_t NoteWidth = 0;
  int16_t NoteState = 0;
  clsSites NoteSites;

  // The 27 stored fields, then the Sites block.
  void WriteProperties(StoreWriter& w) const;
  // Reads one record of a file of version v (13 or more).
  void ReadProperties(StoreReader& r, int16_t v);
  // Date and time texts of the notebook list; "Error" on a failure.
  std::string GetDates() const;
  std::string GetTimes() const;
  std::string GetSortString() const;

 private:
  void GetPriorityRank(int16_t& rank) const;
};

class clsNotes {
 public:
  static constexpr int16_t kVersion = 17;
  KeyedList<clsNote> mItems;
  int16_t ReadOK = 0;
  LoadLosses Losses;  // records the last read left out
  // Told of every note added, changed and removed (the notebook list follows them).
  CollectionEvents<clsNote> events;

  // Sets NoteTimeString, files the note under NoteKey (false when the key is taken) and
  // tells the listeners.
  bool Add(std::shared_ptr<clsNote> note);
  std::shared_ptr<clsNote> Item(int32_t position) const { return mItems.Item(position); }
  // Tells the listeners, then drops the note (nothing when the key is not filed).
  void Remove(const std::string& key);
  // Tells the listeners that the filed note with that key changed its fields (nothing
  // when the key is not filed).
  void Changed(const std::string& key) const;
  int32_t FindIndex(const std::string& key) const { return mItems.IndexOf(key); }
  int32_t count() const { return mItems.count(); }
  void Clear() { mItems.Clear(); }
  // Notes.dat of the data folder. False when the file could not be written.
  [[nodiscard]] bool WriteProperties() const;
  void ReadProperties();
  // The same on bytes in memory.
  void Encode(StoreWriter& w) const;
  void Decode(StoreReader& r);
};

// The plain text of the notes' rich text (formatting dropped).
std::string RichTextToPlain(const std::string& rtf);

}  // namespace vt
