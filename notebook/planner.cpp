/*
 * Reads the planner's data file into plain records and turns its items into notes, folders, sites
 * and contacts of one mailbox. PDReader keeps the position and the first error, and the records'
 * ReadProperties methods pull their fields from it in file order, with the file's version deciding
 * which fields are there. PlannerDistribute then passes the items one by one to a Distribution,
 * which holds the folder lookup and the tree's sorting for the whole run. PlannerImport joins the
 * two halves: reading has to end without an error before the first note is made, since nothing
 * here takes a half-done distribution back.
 */
#include "notebook/planner.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unordered_map>

#include "base/file_system.h"
#include "base/globals.h"
#include "base/keys.h"
#include "base/paths.h"
#include "base/text.h"
#include "core/ready_hold.h"
#include "models/main_window.h"
#include "platform/shell/dialogs.h"
#include "records/account.h"
#include "records/contact.h"
#include "records/folder.h"
#include "records/globals.h"
#include "records/note.h"
#include "records/store_file.h"

namespace vt {

namespace {
// Both texts reach the user unchanged: PlannerImport shows the reader's error in its message box.
constexpr const char* kPastEnd = "Input past end of file";
constexpr const char* kBadLength = "Bad record length";
// Stands in for the background of items before version 75 and styles before version 79, whose
// records have no such field.
constexpr int32_t kWhite = 0xFFFFFF;
}  // namespace

// ---------------------------------------------------------------- reader

bool PDReader::Need(std::size_t n) {
  // The first error stays, because a failed reader returns before it can set another. The request
  // is compared with the bytes left, not as pos_ + n, so a huge n cannot overflow; pos_ never
  // passes the size, so the subtraction cannot wrap. With 10 bytes and pos_ at 8, a request for 4
  // fails as 2 < 4, and pos_ stays at 8.
  if (Failed()) return false;
  if (data_.size() - pos_ < n) {
    error_ = kPastEnd;
    return false;
  }
  return true;
}

// Signed: the bytes FF FF give -1. A failed read gives 0, which a caller using it as a count takes
// as an empty list.
int16_t PDReader::Integer() {
  if (!Need(2)) return 0;
  const auto u = LoadLE16(data_.data() + pos_);
  pos_ += 2;
  return static_cast<int16_t>(u);
}

int32_t PDReader::Long() {
  if (!Need(4)) return 0;
  const auto u = LoadLE32(data_.data() + pos_);
  pos_ += 4;
  return static_cast<int32_t>(u);
}

OleDate PDReader::Date() {
  if (!Need(8)) return 0;
  const double d = LoadLEDouble(data_.data() + pos_);
  pos_ += 8;
  return d;
}

std::string PDReader::Text(int64_t n) {
  if (Failed()) return "";
  // A negative length has to be caught before the cast to size_t, which would turn -1 into the
  // largest value and report the wrong error.
  if (n < 0) {
    error_ = kBadLength;
    return "";
  }
  // The length is checked against the bytes that are left before anything is taken.
  if (!Need(static_cast<std::size_t>(n))) return "";
  // The decoded text can differ in length from the stored bytes, so the position moves on by n and
  // not by s.size().
  std::string s = DecodeStoredText(data_.substr(pos_, static_cast<std::size_t>(n)));
  pos_ += static_cast<std::size_t>(n);
  return s;
}

std::string PDReader::IStr() {
  // The 16-bit length is signed, so a text holds at most 32767 bytes. A stored 40000 arrives as
  // -25536 and ends the reading with the bad length error.
  int16_t n = Integer();
  return Text(n);
}

std::string PDReader::LStr() {
  int32_t n = Long();
  return Text(n);
}

// ---------------------------------------------------------------- records

void clsPDItem::ReadProperties(PDReader& r, int16_t v, OleDate importTime) {
  // The order of the reads below is the file format. A read whose result is dropped still has to
  // stay, since it moves the position past a field that is not kept; leaving one out, or changing
  // a version check, would shift each field after it. A failure needs no check between the fields
  // because later reads return neutral values at once.
  if (v >= 19) {
    ItemKey = r.IStr();
    ItemDate = r.Date();
  } else {
    ItemDate = importTime;
  }
  if (v >= 21) ItemShared = r.Integer();
  if (v >= 22) r.IStr();
  r.IStr();
  Visible = r.Integer();
  subject = r.IStr();
  RichString = r.LStr();
  Project = r.IStr();
  priority = r.IStr();
  r.IStr();
  Done = r.Integer();
  if (v >= 91) xProperties = r.Integer();
  HasDate = r.Integer();
  hasTime = r.Integer();
  DateStart = r.Date();
  RepeatType = r.IStr();
  if (v >= 2) xDuration = r.Integer();
  xReminder = r.IStr();
  NextAlarm = r.Date();
  RichBackground = v >= 75 ? r.Long() : kWhite;
  r.IStr();
  WebURL = r.IStr();
  ActiveItem = r.Integer();
  WebUsername = r.IStr();
  WebPassword = r.IStr();
  WebTabs = r.Integer();
  if (v >= 107) Popups = r.Integer();
  ContactEmailHome = r.IStr();
  if (v >= 6) r.Integer();
  if (v >= 16) r.Integer();
  if (v >= 7) {
    QuickLinkIndex = r.Integer();
    r.Integer();
  }
  if (v >= 8) r.Integer();
  ContactPhoneFax = r.IStr();
  ContactPhoneHome = r.IStr();
  ContactName = r.IStr();
  if (v >= 11) {
    ContactStreet = r.IStr();
    ContactCity = r.IStr();
    ContactState = r.IStr();
    ContactZip = r.IStr();
    ContactPhoneWork = r.IStr();
    ContactPhoneAlt = r.IStr();
    ContactPhoneCell = r.IStr();
    ContactPhonePager = r.IStr();
    ContactEmailWork = r.IStr();
    ContactEmailAlt = r.IStr();
  }
  ItemTabSelected = r.Integer();
  r.Integer();
  windowState = r.Integer();
  // A negative or zero count skips the loop, as does the 0 of a failed read.
  int16_t m = r.Integer();
  // Each record stops at the first failure: a count is never trusted beyond the file.
  for (int16_t i = 0; i < m && !r.Failed(); ++i) {
    auto link = std::make_shared<clsPDURL>();
    link->name = r.IStr();
    link->URL = r.IStr();
    // A link that broke off halfway is left out.
    if (!r.Failed()) colURLs.Add(link);
  }
  // Distribution::Item makes nothing of these contacts, but they have to be read because the next
  // item starts right behind them.
  if (v >= 95) {
    int16_t k = r.Integer();
    for (int16_t i = 0; i < k && !r.Failed(); ++i) {
      auto c = std::make_shared<clsPDContact>();
      c->name = r.IStr();
      c->phoneH = r.IStr();
      c->fax = r.IStr();
      c->cell = r.IStr();
      c->pager = r.IStr();
      c->emailH = r.IStr();
      if (!r.Failed()) colContacts.Add(c);
    }
  }
  // Older files use other words for the priority. They are replaced here so that PlannerPriority
  // needs to know just the newer ones: "Pending" becomes "Task" and so ends as 2, while "Letter"
  // becomes "Document" and ends as 0.
  if (v < 66) {
    static const char* kOld[][2] = {{"Active", "Warning"},
                                    {"Pending", "Task"},
                                    {"Proposed", "Question"},
                                    {"Letter", "Document"},
                                    {"Note", "Information"}};
    for (const auto& p : kOld)
      if (priority == p[0]) {
        priority = p[1];
        break;
      }
  }
}

void clsPDItems::ReadProperties(PDReader& r, int16_t v, OleDate importTime,
                                const std::function<void(int32_t, int32_t)>& progress) {
  // The count is not used to reserve memory, so a false one does no harm: if the file claims 1000
  // items but holds 3, the fourth fails, is not added and ends the loop.
  int32_t n = r.Long();
  for (int32_t i = 1; i <= n && !r.Failed(); ++i) {
    if (progress) progress(i, n);
    auto item = std::make_shared<clsPDItem>();
    item->ReadProperties(r, v, importTime);
    if (!r.Failed()) Add(item);
  }
}

void clsPDStyle::ReadProperties(PDReader& r, int16_t v) {
  name = r.IStr();
  Font = r.IStr();
  Size = r.Integer();
  Color = r.Long();
  LeftIndent = r.Long();
  RightIndent = r.Long();
  HangingIndent = r.Long();
  Offset = r.Long();
  Justification = r.Integer();
  Background = v >= 79 ? r.Long() : kWhite;
  Bold = r.Integer() != 0;
  Italic = r.Integer() != 0;
  Underline = r.Integer() != 0;
  StrikeThrough = r.Integer() != 0;
  Bullet = r.Integer() != 0;
  // Thirteen numbers follow, one for each listed field, and the order of this list is their order
  // in the file. Background has none.
  for (int16_t* f : {&fFont, &fSize, &fColor, &fLeftIndent, &fRightIndent, &fHangingIndent, &fOffset, &fJustification,
                     &fBold, &fItalic, &fUnderline, &fStrikeThrough, &fBullet})
    *f = r.Integer();
}

void clsPDStyles::ReadProperties(PDReader& r, int16_t v) {
  int32_t n = r.Long();
  for (int32_t i = 1; i <= n && !r.Failed(); ++i) {
    auto s = std::make_shared<clsPDStyle>();
    s->ReadProperties(r, v);
    if (!r.Failed()) Add(s);
  }
}

PlannerData ReadPlannerData(std::string_view bytes, OleDate importTime,
                            const std::function<void(int32_t, int32_t)>& itemProgress) {
  PlannerData d;
  PDReader r(bytes);
  // A file of fewer than two bytes fails here.
  d.version = r.Integer();
  if (r.Failed()) {
    d.error = r.Error();
    return d;
  }
  const int16_t v = d.version;
  // No error is set, so the caller has to look at the version to tell this case from a planner
  // without items.
  if (v < 1) return d;
  if (v >= 83) r.Date();
  r.IStr();
  if (v >= 80) r.Integer();
  d.items.ReadProperties(r, v, importTime, itemProgress);
  if (r.Failed()) {
    d.error = r.Error();
    return d;
  }
  // Set before the later blocks are read, so that damage further on can be told from damage in the
  // items.
  d.itemsComplete = true;
  // This block is not kept; it is read to bring the position to the styles. Before version 28 an
  // entry has five texts, later it has two, and one more number follows the list. The inner loop
  // needs no failure check, as reads after a failure return at once.
  if (v < 28) {
    int32_t n = r.Long();
    for (int32_t i = 0; i < n && !r.Failed(); ++i)
      for (int k = 0; k < 5; ++k) r.IStr();
  } else {
    int32_t n = r.Long();
    for (int32_t i = 0; i < n && !r.Failed(); ++i) {
      r.IStr();
      r.IStr();
    }
    r.Long();
  }
  if (v >= 38) r.IStr();
  if (v >= 39) {
    r.Integer();
    r.IStr();
  }
  d.styles.ReadProperties(r, v);
  // Empty when the styles were read too. After a failure there, d still holds the items, so a
  // caller must check the error and not the item count. Bytes behind the styles are not looked at.
  d.error = r.Error();
  return d;
}

std::string PlannerDataPath() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // An empty variable counts as unset. HomeFolder() is joined without a slash, so it has to end in
  // one.
  std::string base = xdg && *xdg ? std::string(xdg) : HomeFolder() + ".local/share";
  if (base.back() != '/') base += '/';
  return base + "Plandeck/PlandeckData.pdx";
}

// The comparison is exact, including case. Other texts, such as "Document", "Information" or an
// empty one, give 0.
int16_t PlannerPriority(const std::string& text) {
  if (text == "Critical") return 4;
  if (text == "Warning") return 3;
  if (text == "Task") return 2;
  if (text == "Question") return 1;
  return 0;
}

// ---------------------------------------------------------------- distribution

namespace {

// The mailbox the items go into: its folders by name (any case; the first of equal names),
// taken once, and its contacts' addresses looked up in the contacts' table, so that each item
// costs the same however many projects came before.
class Distribution {
 public:
  Distribution(FolderTree& tree, const std::string& account)
      : tree_(tree), account_(account), sortHeld_(tree.HoldSort(true)) {
    // emplace leaves an existing entry alone, which is what makes the first of equal names win.
    gFolders.mItems.ForEach([&](const std::shared_ptr<clsFolder>& f) {
      if (f->FolderAccount == account_) folders_.emplace(ToLowerAscii(f->folderName), f->folderKey);
    });
  }
  // The tree is sorted once, when the import made folders.
  ~Distribution() {
    // What HoldSort returned at the start is handed back, so a hold set by a caller survives the
    // import.
    tree_.HoldSort(sortHeld_);
    if (madeFolders_) tree_.Sort();
  }
  void Item(const clsPDItem& item);

 private:
  void AddContact(const clsNote& note, const std::string& email, const std::string& name);
  FolderTree& tree_;
  std::string account_;
  std::unordered_map<std::string, std::string> folders_;  // name in small letters -> key
  bool sortHeld_;
  bool madeFolders_ = false;
};

void Distribution::AddContact(const clsNote& note, const std::string& email, const std::string& name) {
  // A new contact goes into gContacts at once, so an address that comes up again, in a later item
  // or as the same item's home address, is found here and keeps the first contact's name.
  if (email.empty() || gContacts.HasAddress(email, account_)) return;
  auto c = std::make_shared<clsContact>();
  c->SetContactKey(modApplication::NewKey());
  c->ContactAccountKey = note.NoteAccount;
  c->ContactFolder = note.NoteFolder;
  c->SetContactEmail(email);
  c->SetContactName(name);
  gContacts.Add(c);
}

void Distribution::Item(const clsPDItem& item) {
  auto note = std::make_shared<clsNote>();
  note->NoteAccount = account_;
  auto found = folders_.find(ToLowerAscii(item.Project));
  if (found != folders_.end()) {
    note->NoteFolder = found->second;
  } else {
    auto f = std::make_shared<clsFolder>();
    f->FolderAccount = account_;
    f->folderKey = modApplication::NewKey();
    f->folderName = item.Project;
    gFolders.Add(f);
    note->NoteFolder = f->folderKey;
    // Later items of the project must find this folder. After "Work", an item of "WORK" lands in
    // the same folder, which keeps the spelling "Work".
    folders_.emplace(ToLowerAscii(item.Project), f->folderKey);
    madeFolders_ = true;
  }
  note->NoteKey = modApplication::NewKey();
  note->NoteSubject = item.subject;
  note->NoteText = item.RichString;
  note->NoteBackColor = item.RichBackground;
  note->NoteURL = item.WebURL;
  note->NoteHasDate = item.HasDate;
  note->NoteHasTime = item.hasTime;
  note->NoteDate = item.DateStart;
  note->NoteDuration = item.xDuration;
  note->NoteNextAlarm = item.NextAlarm;
  note->NoteDone = item.Done;
  note->NoteFlag = item.ActiveItem;
  note->NotePriority = PlannerPriority(item.priority);
  for (const auto& link : item.colURLs.All()) {
    auto site = std::make_shared<clsSite>();
    site->SiteName = link->name;
    site->SiteAddress = link->URL;
    note->NoteSites.Add(site);
  }
  gNotes.Add(note);

  // The suffix tells two contacts of one item apart: with both addresses "Ann" gives "Ann (w)" and
  // "Ann (h)", with a single address just "Ann". An item without a contact name lends its subject.
  const bool both = !item.ContactEmailWork.empty() && !item.ContactEmailHome.empty();
  const std::string name = item.ContactName.empty() ? item.subject : item.ContactName;
  AddContact(*note, item.ContactEmailWork, both ? name + " (w)" : name);
  AddContact(*note, item.ContactEmailHome, both ? name + " (h)" : name);
}

}  // namespace

void PlannerDistribute(FolderTree& tree, const clsPDItems& items, const std::string& accountKey,
                       const std::function<void(int32_t)>& progress) {
  // Its destructor sorts the tree, so this object has to live until the last item is done.
  Distribution into(tree, accountKey);
  int32_t i = 0;
  for (const auto& item : items.All()) {
    ++i;
    if (progress) progress(i);
    into.Item(*item);
  }
}

void PlannerImport(MainWindow& w, const PlannerProgress& progress, const std::string& pathIn) {
  if (gReady != 1) return;
  // Lives until the function ends, so gReady is given back on each of the returns below.
  ReadyHold hold;
  const std::string path = pathIn.empty() ? PlannerDataPath() : pathIn;
  // With an error code the check does not throw; a path that cannot be examined counts as missing.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    dialogs().MsgBox("Plandeck is not installed on your computer.", MsgButtons::OK, MsgIcon::Critical,
                     "Plandeck not found");
    return;
  }
  if (dialogs().MsgBox("Plandeck items will be imported into your default account. If a corresponding folder does "
                       "not exist, it will be created. Do you wish to continue?",
                       MsgButtons::YesNo, MsgIcon::Exclamation, "Import Plandeck") != MsgResult::Yes)
    return;
  const std::string account = gAccounts.FindDefaultAccount();
  if (account.empty()) {
    dialogs().MsgBox("There is no default mailbox to import the Plandeck items into.", MsgButtons::OK,
                     MsgIcon::Critical, "Import Plandeck");
    return;
  }
  std::string bytes;
  if (!modTools::ReadAllBytes(path, bytes)) {
    dialogs().MsgBox("The Plandeck data file could not be read.", MsgButtons::OK, MsgIcon::Critical, "Error");
    return;
  }
  // The window opens with the first item because the number of items is not known before. A file
  // without items opens none, hence the flag for closing it.
  bool open = false;
  PlannerData data = ReadPlannerData(bytes, Now(), [&](int32_t i, int32_t n) {
    if (!open) {
      if (progress.open) progress.open("Import Plandeck", "Reading Plandeck items, please wait...", n);
      open = true;
    }
    if (progress.value) progress.value(i);
  });
  if (open && progress.close) progress.close();
  bytes.clear();
  if (!data.error.empty()) {
    // A damaged file imports nothing, whichever part of it is damaged.
    dialogs().MsgBox(data.error, MsgButtons::OK, MsgIcon::Critical, "Error");
    return;
  }
  // Ends without a message, as such a version is not an error to the reader.
  if (data.version < 1) return;
  // Emptied before the first note is added; InboxRedraw follows once the notes are in.
  w.notebookList.rows.Clear();
  const int32_t n = data.items.count();
  if (progress.open) progress.open("Import Plandeck", "Distributing imported items, please wait...", n);
  {
    // The braces end both RefillOnce objects before the progress window closes and the redraw
    // begins.
    RefillOnce notes(w.notebookList);
    RefillOnce contacts(w.contactList);
    PlannerDistribute(w.folderTree, data.items, account, [&](int32_t i) {
      if (progress.value) progress.value(i);
    });
  }
  if (progress.close) progress.close();
  w.InboxRedraw();
  if (progress.beep) progress.beep();
}

}  // namespace vt
