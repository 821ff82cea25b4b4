// Taking over the data of the Plandeck planner: its data file, the records that hold it
// while it is read, and the distribution of its items into notes, folders, sites and
// contacts of the default mailbox.
//
// The data file is read strictly in sequence; every length is checked against what the
// file still holds before anything is taken, so a damaged file is reported and a huge
// length claim never allocates more than the file's own size.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/oledate.h"

namespace vt {

class FolderTree;
class MainWindow;

// Reads the planner's binary fields; the first failure stops all later reads, which
// then give neutral values. Texts are single-byte (read as UTF-8 when valid, else as
// Windows-1252).
class PDReader {
 public:
  explicit PDReader(std::string_view data) : data_(data) {}
  int16_t Integer();
  int32_t Long();
  OleDate Date();
  std::string IStr();  // 16-bit length and bytes
  std::string LStr();  // 32-bit length and bytes
  bool Failed() const { return !error_.empty(); }
  // The description of the first failure ("" while none).
  const std::string& Error() const { return error_; }
  std::size_t Remaining() const { return data_.size() - pos_; }
  std::size_t Position() const { return pos_; }

 private:
  bool Need(std::size_t n);
  std::string Text(int64_t n);
  std::string_view data_;
  std::size_t pos_ = 0;
  std::string error_;
};

// Ordered list without keys: Add, Item by 1-based index, count.
template <class T>
class PDList {
 public:
  void Add(std::shared_ptr<T> item) { items_.push_back(std::move(item)); }
  std::shared_ptr<T> Item(int32_t index) const {
    return index >= 1 && index <= count() ? items_[static_cast<std::size_t>(index - 1)] : nullptr;
  }
  int32_t count() const { return static_cast<int32_t>(items_.size()); }
  const std::vector<std::shared_ptr<T>>& All() const { return items_; }

 private:
  std::vector<std::shared_ptr<T>> items_;
};

class clsPDURL {
 public:
  std::string URL;
  std::string name;
};
class clsPDURLs : public PDList<clsPDURL> {};

class clsPDContact {
 public:
  std::string name, phoneH, fax, cell, pager, emailH;
};
class clsPDContacts : public PDList<clsPDContact> {};

class clsPDItem {
 public:
  std::string ItemKey;
  OleDate ItemDate = 0;
  int16_t ItemShared = 0;
  int16_t Visible = 0;
  std::string subject;
  std::string RichString;
  std::string Project;
  std::string priority;
  int16_t Done = 0;
  int16_t xProperties = 0;
  int16_t HasDate = 0;
  int16_t hasTime = 0;
  OleDate DateStart = 0;
  std::string RepeatType;
  int16_t xDuration = 0;
  std::string xReminder;
  OleDate NextAlarm = 0;
  int32_t RichBackground = 0xFFFFFF;
  std::string WebURL;
  int16_t ActiveItem = 0;
  std::string WebUsername;
  std::string WebPassword;
  int16_t WebTabs = 0;
  int16_t Popups = 0;
  std::string ContactEmailHome;
  int16_t QuickLinkIndex = 0;
  std::string ContactPhoneFax, ContactPhoneHome, ContactName;
  std::string ContactStreet, ContactCity, ContactState, ContactZip;
  std::string ContactPhoneWork, ContactPhoneAlt, ContactPhoneCell, ContactPhonePager;
  std::string ContactEmailWork, ContactEmailAlt;
  int16_t ItemTabSelected = 0;
  int16_t windowState = 0;
  clsPDURLs colURLs;
  clsPDContacts colContacts;
  int16_t TempFlag = 0;
  int16_t calSelected = 0;

  // One item record of a file of version v; importTime is the date of items of files
  // older than version 19.
  void ReadProperties(PDReader& r, int16_t v, OleDate importTime);
};

class clsPDItems : public PDList<clsPDItem> {
 public:
  // The items block. progress(i, n) is called before item i of n is read.
  void ReadProperties(PDReader& r, int16_t v, OleDate importTime,
                      const std::function<void(int32_t, int32_t)>& progress = {});
};

class clsPDStyle {
 public:
  std::string name, Font;
  int16_t Size = 0;
  int32_t Color = 0, LeftIndent = 0, RightIndent = 0, HangingIndent = 0, Offset = 0;
  int16_t Justification = 0;
  int32_t Background = 0xFFFFFF;
  bool Bold = false, Italic = false, Underline = false, StrikeThrough = false, Bullet = false;
  int16_t fFont = 0, fSize = 0, fColor = 0, fLeftIndent = 0, fRightIndent = 0, fHangingIndent = 0, fOffset = 0,
          fJustification = 0, fBold = 0, fItalic = 0, fUnderline = 0, fStrikeThrough = 0, fBullet = 0;
  void ReadProperties(PDReader& r, int16_t v);
};

class clsPDStyles : public PDList<clsPDStyle> {
 public:
  void ReadProperties(PDReader& r, int16_t v);
};

// The whole data file.
struct PlannerData {
  int16_t version = 0;
  clsPDItems items;
  clsPDStyles styles;
  // "" when the file was read to its end; else the description of the failure.
  std::string error;
  // True when the items block was read whole (a failure came later, or none).
  bool itemsComplete = false;
};

// Reads a data file's bytes. A version below 1 gives no items and no error.
// itemProgress(i, n) is called before item i of the n items is read.
PlannerData ReadPlannerData(std::string_view bytes, OleDate importTime,
                            const std::function<void(int32_t, int32_t)>& itemProgress = {});

// $XDG_DATA_HOME/Plandeck/PlandeckData.pdx (default ~/.local/share/Plandeck/).
std::string PlannerDataPath();

// The priority of a note from an item's priority text.
int16_t PlannerPriority(const std::string& text);

// Makes the items notes (and folders and contacts) of the mailbox, in file order (the
// tree sorted once at the end when folders were made);
// progress(i) is called before item i.
void PlannerDistribute(FolderTree& tree, const clsPDItems& items, const std::string& accountKey,
                       const std::function<void(int32_t)>& progress = {});

// The progress window of the import, supplied by the window layer (each may be empty).
struct PlannerProgress {
  std::function<void(const std::string& caption, const std::string& label, int32_t maximum)> open;
  std::function<void(int32_t value)> value;
  std::function<void()> close;
  std::function<void()> beep;
};

// The File > Import > "Plandeck..." command: checks, asks, reads the whole file, and
// distributes the items only when the file was read without a failure. A missing file,
// a refusal, a damaged file and a missing default mailbox import nothing. The message
// boxes go through the Dialogs service. Nothing happens unless gReady is 1; gReady is 1
// again afterwards.
void PlannerImport(MainWindow& window, const PlannerProgress& progress = {}, const std::string& path = "");

}  // namespace vt
