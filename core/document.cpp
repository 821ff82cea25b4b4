#include "core/document.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "base/atomic_write.h"
#include "base/file_system.h"
#include "base/globals.h"
#include "base/oledate.h"
#include "core/hooks.h"
#include "core/mailboxes.h"
#include "core/maintenance.h"
#include "core/prefs.h"
#include "core/ready_hold.h"
#include "core/startup.h"
#include "models/main_window.h"
#include "platform/shell/dialogs.h"
#include "records/globals.h"
#include "records/record_text.h"
#include "records/store_file.h"

namespace vt {

namespace {

// One store file and its collection, in load and save order.
struct Store {
  const char* file;
  std::function<void()> read;
  std::function<bool()> write;
  std::function<int16_t()> readOK;
  // Records the last read left out; nothing for the stores that hang on no other.
  std::function<LoadLosses()> losses;
  // What the store would write, in a form that is the same exactly when the file would be
  // (see SaveMark); nothing when that cannot be had (the store is then written). For the large
  // stores a count of edits and changes: every stored field of their records counts its edits.
  std::function<std::optional<std::string>()> state;
  // state is the file's bytes themselves (a small store); else version is the store's layout.
  bool bytes = false;
  int16_t version = 0;
  // For a store that keeps its own mark (Accounts.dat, written only on change by the
  // hand-off's tick too): its write when changed, once the load or a write made it know its file.
  std::function<bool()> writeIfChanged = nullptr;
};

// A small store's file as it would be written now.
template <class C>
std::optional<std::string> Encoded(const C& collection) {
  StoreWriter w;
  collection.Encode(w);
  return w.Data();
}

// A large store's state: its records' edit count and its list's stamp (records added,
// removed, filed anew). Every stored field of its records counts its edits.
std::string Counts(uint64_t edits, uint64_t changes) { return std::to_string(edits) + "/" + std::to_string(changes); }

std::string gSelectedKey;
// Stores whose unreadable file could not be kept aside: they are not written in this run,
// so the file that failed to read stays as it is.
std::set<std::string> gHeldBack;
// A file kept aside at the last load: copied, or moved when it was no regular file.
struct Aside {
  std::string file;
  std::string copy;  // "" when the copy or the move failed
  bool moved = false;
};
// The files kept aside at the last load, for the one message that tells the user.
std::vector<Aside> gKeptAside;
bool gPrefsDefaults = false;  // Prefs.dat was damaged: the settings started with their defaults
bool gPrefsPartial = false;   // Prefs.dat did not read whole: the rest of the settings are defaults

// Which file a store file is: a file replaced or removed by anyone but the save no longer
// holds what the save last put there.
struct FileStamp {
  uint64_t device = 0, inode = 0, size = 0;
  int64_t modified = 0;  // ns
  bool operator==(const FileStamp&) const = default;
};

std::optional<FileStamp> StampOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return FileStamp{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                   static_cast<uint64_t>(st.st_size),
                   static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// A store file known to hold its collection as it is, as long as the collection's state is
// still this one and the file still that one: the save then leaves it as it is. A store
// without a mark is written at the next save; a write that fails leaves it without one.
struct SaveMark {
  std::string state;
  FileStamp file;
};
std::map<std::string, SaveMark> gMarks;  // by file name
// The state of each large store right after its read, with the file it read; InitDocument
// makes marks of them once the load turned out whole.
std::map<std::string, SaveMark> gAfterRead;

// The files whose last write failed, and those of them the user has been told of; a file is
// told of again when it fails after a write of it succeeded.
std::set<std::string> gSaveFailed, gSaveTold;

// The layout version in a store file's head; -1 when it cannot be read.
int16_t FileVersion(const std::string& path) {
  const int fd = modTools::OpenFileToRead(path);
  if (fd < 0) return -1;
  std::string bytes;
  modTools::ReadUpTo(fd, 2, bytes);
  ::close(fd);
  if (bytes.size() < 2) return -1;
  return static_cast<int16_t>(LoadLE16(bytes.data()));
}

// Written in this order. Letters.dat before Mails.dat: a kill between the two writes finds the
// receipt letters that removed mails made listed, beside those mails still listed as owing
// them (a receipt may go twice, none is lost).
const std::vector<Store>& Stores() {
  static const std::vector<Store> stores = {
      {"Accounts.dat", [] { gAccounts.ReadProperties(); }, [] { return gAccounts.WriteProperties(); },
       [] { return gAccounts.ReadOK; }, nullptr, nullptr, false, clsAccounts::kVersion,
       [] { return gAccounts.WritePropertiesIfChanged(); }},
      {"Folders.dat", [] { gSelectedKey = gFolders.ReadProperties(); }, [] { return gFolders.WriteProperties(); },
       [] { return gFolders.ReadOK; }, [] { return gFolders.Losses; }, [] { return Encoded(gFolders); }, true},
      {"Contacts.dat", [] { gContacts.ReadProperties(); }, [] { return gContacts.WriteProperties(); },
       [] { return gContacts.ReadOK; }, [] { return gContacts.Losses; },
       []() -> std::optional<std::string> { return Counts(EditCount<ContactEdits>(), gContacts.mItems.Changes()); },
       false, clsContacts::kVersion},
      {"Groups.dat", [] { gGroups.ReadProperties(); }, [] { return gGroups.WriteProperties(); },
       [] { return gGroups.ReadOK; }, [] { return gGroups.Losses; }, [] { return Encoded(gGroups); }, true},
      {"Letters.dat", [] { gLetters.ReadProperties(); }, [] { return gLetters.WriteProperties(); },
       [] { return gLetters.ReadOK; }, [] { return gLetters.Losses; },
       []() -> std::optional<std::string> { return Counts(EditCount<LetterEdits>(), gLetters.mItems.Changes()); },
       false, clsLetters::kVersion},
      {"Mails.dat", [] { gMails.ReadProperties(); }, [] { return gMails.WriteProperties(); },
       [] { return gMails.ReadOK; }, [] { return gMails.Losses; },
       []() -> std::optional<std::string> { return Counts(EditCount<MailEdits>(), gMails.mItems.Changes()); }, false,
       clsMails::kVersion},
      {"Notes.dat", [] { gNotes.ReadProperties(); }, [] { return gNotes.WriteProperties(); },
       [] { return gNotes.ReadOK; }, [] { return gNotes.Losses; }, [] { return Encoded(gNotes); }, true},
      {"SpamLog.dat", [] { gSpamLogs.ReadProperties(); }, [] { return gSpamLogs.WriteProperties(); },
       [] { return gSpamLogs.ReadOK; }, [] { return gSpamLogs.Losses; }, [] { return Encoded(gSpamLogs); }, true},
  };
  return stores;
}

bool Exists(const std::string& name) { return modTools::FileExists(gDataPath + name) == 1; }

bool KeptAside(const std::string& file) {
  for (const auto& kept : gKeptAside)
    if (kept.file == file) return true;
  return false;
}

// The name of the n-th copy of a data file kept aside now.
std::string AsideName(const std::string& fileName, int n) {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  std::string base = gDataPath + fileName + ".unread-" + stamp;
  return n == 0 ? base : base + "-" + std::to_string(n);
}

// A file is copied aside (once a load) before anything can write over it; when even that
// fails, it is not written in this run.
void KeepAsideOnce(const std::string& file) {
  if (KeptAside(file)) return;
  std::string copy = KeepAside(file);
  if (copy.empty()) gHeldBack.insert(file);
  gKeptAside.push_back(Aside{file, std::move(copy)});
}

// Moves what stands in a data file's place aside (never over an existing name). Returns the
// new path, "" when it could not be moved.
std::string MoveAside(const std::string& fileName) {
  const std::string from = gDataPath + fileName;
  for (int n = 0; n < 100; ++n) {
    const std::string to = AsideName(fileName, n);
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return to;
    if (errno != EEXIST) return "";
  }
  return "";
}

// Prefs.dat and the store files are read only when each is a regular file itself: a link (to
// a file elsewhere, to a device), a folder or a pipe in its place is moved aside as it is
// (nothing is deleted, nothing behind a link is touched) and the store starts empty. When it
// cannot be moved, the store is not written in this run.
void SetAsideOddFiles() {
  std::vector<std::string> files = {kPrefsFile};
  for (const auto& s : Stores()) files.push_back(s.file);
  for (const auto& file : files) {
    struct stat st {};
    if (::lstat((gDataPath + file).c_str(), &st) != 0 || S_ISREG(st.st_mode)) continue;
    std::string moved = MoveAside(file);
    if (moved.empty()) gHeldBack.insert(file);
    if (file == kPrefsFile) gPrefsDefaults = true;
    gKeptAside.push_back(Aside{file, std::move(moved), true});
  }
}

// A store that did not read whole, or that left records out, is kept aside: the next save
// writes only what was loaded. Records that name a mailbox or folder the other store does
// not hold mean that store may be the damaged one: it is kept aside too, as it was.
void GuardRead(const Store& s) {
  if (!Exists(s.file)) return;
  if (s.readOK() == 0) KeepAsideOnce(s.file);
  if (!s.losses) return;
  const LoadLosses lost = s.losses();
  if (lost.records == 0) return;
  if (lost.missingMailbox) KeepAsideOnce("Accounts.dat");
  if (lost.missingFolder) KeepAsideOnce("Folders.dat");
  KeepAsideOnce(s.file);
}

// A Prefs.dat whose version no program ever wrote is damaged: it is kept aside and the
// settings start with their defaults (the version of a later program ends the start-up
// before this, StartupBegin).
void GuardPrefs() {
  if (KeptAside(kPrefsFile) || CheckPrefsVersion() != PrefsVersion::Damaged) return;
  KeepAsideOnce(kPrefsFile);
  gPrefsDefaults = true;
  if (!gHeldBack.count(kPrefsFile)) modTools::DeleteFileLiteral(gDataPath + kPrefsFile);
}

struct RegisterReset {
  RegisterReset() {
    RegisterGlobalReset([] {
      gSelectedKey.clear();
      gHeldBack.clear();
      gKeptAside.clear();
      gPrefsDefaults = false;
      gPrefsPartial = false;
      gMarks.clear();
      gAfterRead.clear();
    });
  }
} gRegisterReset;

// Reads one store at load (through `read` when given), noting what a large one then held.
void LoadStore(const Store& s, const std::function<void()>& read = nullptr) {
  if (read)
    read();
  else
    s.read();
  if (s.bytes || s.writeIfChanged) return;
  auto stamp = StampOf(gDataPath + s.file);
  auto state = s.state();
  if (stamp && state) gAfterRead[s.file] = SaveMark{std::move(*state), *stamp};
}

// The file as it is now is what a small store compares its bytes with.
void MarkBytesRead(const std::string& file) {
  const std::string path = gDataPath + file;
  const auto before = StampOf(path);
  std::string bytes;
  if (!before || !modTools::ReadAllBytes(path, bytes, modTools::kMaxTextFileBytes)) return;
  if (StampOf(path) == before) gMarks[file] = SaveMark{std::move(bytes), *before};
}

// After a load: which store files hold what was loaded. A large store's file does when it
// read whole, with nothing left out, in this version's layout (an older one is written anew
// as the first save always did), under preferences of this version, and was not kept aside;
// a small store's file is compared by its bytes.
void MarkLoaded() {
  for (const auto& s : Stores()) {
    if (s.bytes) {
      MarkBytesRead(s.file);
      continue;
    }
    const std::string path = gDataPath + s.file;
    const bool whole = s.readOK() == 1 && (!s.losses || s.losses().records == 0) && !KeptAside(s.file) &&
                       gPrefsOld != 1 && FileVersion(path) == s.version;
    if (!whole) continue;
    if (s.writeIfChanged) {
      gMarks[s.file] = SaveMark{};
    } else if (auto read = gAfterRead.find(s.file); read != gAfterRead.end() && StampOf(path) == read->second.file) {
      gMarks[s.file] = read->second;
    }
  }
  gAfterRead.clear();
  if (!gPrefsDefaults) MarkBytesRead(kPrefsFile);
}

// Writes the store unless its mark says the file already holds it. False when a write failed
// (the store is then written at the next save).
bool SaveStore(const Store& s) {
  const std::string path = gDataPath + s.file;
  auto mark = gMarks.find(s.file);
  if (s.writeIfChanged && mark != gMarks.end()) return s.writeIfChanged();
  // Taken before the write: an edit made while it runs moves it on and is written next time.
  std::optional<std::string> now = s.state ? s.state() : std::nullopt;
  if (now && mark != gMarks.end() && mark->second.state == *now && StampOf(path) == mark->second.file) return true;
  if (mark != gMarks.end()) gMarks.erase(mark);
  if (!s.write()) return false;
  if (s.writeIfChanged) {
    gMarks[s.file] = SaveMark{};
  } else if (now) {
    if (auto stamp = StampOf(path)) gMarks[s.file] = SaveMark{std::move(*now), *stamp};
  }
  return true;
}

}  // namespace

std::string KeepAside(const std::string& fileName) {
  // Copied a piece at a time: a store is read by mapping and may be far larger than any file
  // read whole.
  const int in = modTools::OpenFileToRead(gDataPath + fileName);
  if (in < 0) return "";
  modTools::AtomicFileWriter out(AsideName(fileName, 0));
  std::string piece;
  bool ok = true;
  while (ok) {
    errno = 0;
    modTools::ReadUpTo(in, 1u << 20, piece);
    if (piece.empty()) {
      ok = errno == 0;
      break;
    }
    ok = out.Write(piece);
  }
  ::close(in);
  if (!ok || !out.Finish()) return "";
  for (int n = 0; n < 100; ++n) {
    std::string path = AsideName(fileName, n);
    if (out.PlaceIfAbsentAt(path)) return path;
    if (errno != EEXIST) return "";
  }
  return "";
}

void MessageIDsWrite() {
  std::string text;
  auto all = gMails.mItems.All();
  for (auto it = all.rbegin(); it != all.rend(); ++it)
    if (*it && !(*it)->MailMessageID().empty()) text += (*it)->MailMessageID() + "\r\n";
  // A failed write keeps the earlier list; the next save writes it again.
  (void)modTools::AtomicWriteFile(gDataPath + "messageids.txt", text);
}

void FoldersSelectKey(MainWindow& w, const std::string& key) { w.folderTree.SelectKey(key); }

void InitDocument(MainWindow& w, const BesideWindow& beside) {
  gLastBackup = Now();
  gLastUpdate = Now();
  gNewsVersion = 27;
  w.SizeLeft = 2000;
  w.SizeRight = 2000;
  w.SizeFavorites = 2000;
  w.SizePreview = 2500;
  w.SizeFiles = 2000;

  // The records of the last load are let go with the mails store's read when that runs away
  // from the window's thread: at large counts, freeing them and closing the store file their
  // bodies are read from (gone after a restore) takes long.
  // The lists are moved whole, touching no record: over a large store even a reference taken
  // to each record here held the window's thread for about half a second.
  struct Before {
    KeyedList<clsMail> mails;
    KeyedList<clsLetter> letters;
  };
  auto before = std::make_shared<Before>();
  if (beside) {
    before->mails = std::move(gMails.mItems);
    before->letters = std::move(gLetters.mItems);
  }
  gMails.Clear();
  gLetters.Clear();
  ForgetFilesAfterSave();
  gContacts.Clear();
  gGroups.Clear();
  gFolders.Clear();
  gAccounts.Clear();
  gSpamLogs.Clear();
  gStyles.Clear();
  gNotes.Clear();
  gReceipts.Clear();
  gSelectedKey.clear();
  gHeldBack.clear();
  gKeptAside.clear();
  gPrefsDefaults = false;
  gPrefsPartial = false;
  gMarks.clear();
  gSaveFailed.clear();
  gSaveTold.clear();
  gAfterRead.clear();

  gSecurityLevel = 3;
  gBannedExtensions = kDefaultBannedExtensions;
  gSafeExtensions.clear();

  w.folderTree.nodes.Clear();
  w.messageList.rows.Clear();
  w.contactList.rows.Clear();
  w.favoriteList.rows.Clear();

  // The message list starts sorted by date and time.
  w.messageList.ResetSortMarks();

  const auto& stores = Stores();
  SetAsideOddFiles();
  GuardPrefs();
  // A mailbox store that was no regular file was there all the same: not a first start.
  if (Exists("Accounts.dat") || KeptAside("Accounts.dat")) {
    if (!gPrefsDefaults && !PrefsLoad(w)) {
      // Read as far as it goes; the copy keeps the settings the save would write over.
      KeepAsideOnce(kPrefsFile);
      gPrefsPartial = true;
    }
    LoadStore(stores[0]);
    if (gAccounts.count() == 0) AccountCreateDefault();
    for (std::size_t i = 1; i < stores.size(); ++i) {
      if (!beside || std::string_view(stores[i].file) != "Mails.dat") {
        LoadStore(stores[i]);
        continue;
      }
      // Read into a collection of its own, which the window's thread does not see meanwhile.
      LoadStore(stores[i], [&] {
        clsMails read;
        beside([&] {
          before.reset();
          read.ReadProperties();
        });
        gMails.TakeRead(std::move(read));
      });
    }
    // Nothing was written yet: the copies hold the files as they were found.
    for (const auto& s : stores) GuardRead(s);
  } else {
    // A first start reads nothing. Store files without a mailbox store cannot be read
    // (their records belong to mailboxes that are gone), but they are kept aside rather
    // than lost to the first save.
    for (std::size_t i = 1; i < stores.size(); ++i)
      if (Exists(stores[i].file)) KeepAsideOnce(stores[i].file);
    AccountCreateDefault();
    gFirstStart = 1;
  }

  if (!Exists("messageids.txt")) MessageIDsWrite();
  w.mnuFileDefaultChecked = IsDefaultClient() == -1;

  // The subjects' alphabetical places are made beside the rest of the start, off the
  // window's thread, for the first sort by subject (or of mails received in one second).
  w.messageList.PlaceSubjectsAhead();
  w.folderTree.ExpandFromRecords();
  FoldersSelectKey(w, gSelectedKey);
  MarkLoaded();
}

namespace {
std::vector<void (*)()>& SavedHooks() { return logicHooks().storesSaved; }

void NoteSaved(const std::string& file, bool saved) {
  if (saved)
    gSaveFailed.erase(file);
  else
    gSaveFailed.insert(file);
}

// Tells the user once of files that could not be written, so that a store that cannot be saved
// is not kept in memory alone unnoticed all session.
void ReportFailedSaves() {
  std::erase_if(gSaveTold, [](const std::string& file) { return !gSaveFailed.count(file); });
  std::string files;
  for (const auto& file : gSaveFailed)
    if (gSaveTold.insert(file).second) files += "\r\n" + file;
  if (files.empty()) return;
  dialogs().MsgBox("These files of your data folder (" + gDataPath + ") could not be written:\r\n" + files +
                       "\r\n\r\nThe program tries again at every save. Until a save succeeds, what changed in them "
                       "since they were last written is held only by the running program. Check that the data "
                       "folder has room and that you may write to it.",
                   MsgButtons::OK, MsgIcon::Exclamation, "Data not saved");
}
}  // namespace

void OnStoresSaved(void (*fn)()) { SavedHooks().push_back(fn); }

void SaveDocument(MainWindow& w) {
  if (SaveDocumentLeavingFiles(w)) DeleteFilesAfterSave();
}

bool SaveDocumentLeavingFiles(MainWindow& w) {
  w.folderTree.CollapsedToRecords();
  // Prefs.dat holds no mail: a failed write keeps the earlier file until the next save.
  if (!gHeldBack.count(kPrefsFile)) {
    Store prefs{};
    prefs.file = kPrefsFile;
    prefs.write = [&w] { return PrefsSave(w); };
    prefs.state = [&w]() -> std::optional<std::string> { return PrefsEncode(w); };
    prefs.bytes = true;
    NoteSaved(kPrefsFile, SaveStore(prefs));
  }
  bool whole = true;
  for (const auto& s : Stores()) {
    if (gHeldBack.count(s.file)) {
      whole = false;
    } else {
      const bool saved = SaveStore(s);
      NoteSaved(s.file, saved);
      whole = whole && saved;
    }
  }
  if (whole) {
    MarkFilesSaved();
    for (auto fn : SavedHooks()) fn();
  }
  return whole;
}

std::string DamagedFilesText() {
  if (gKeptAside.empty()) return "";
  std::string text =
      "Some of your data could not be read. What could not be read is left out, and each file below was copied "
      "(or moved, when it was not a file), as it was, before anything was written over it. The copies are in your "
      "data folder, " +
      gDataPath + "\r\n";
  for (const auto& [file, copy, moved] : gKeptAside) {
    text += "\r\n" + file + ": ";
    if (moved)
      text += copy.empty() ? "it is not a file and could not be moved, so it is left as it is and not written until "
                             "the next start"
                           : "it is not a file, so it was moved to " + copy.substr(copy.rfind('/') + 1);
    else
      text += copy.empty() ? "it could not be copied, so it is left as it is and not written until the next start"
                           : "copied to " + copy.substr(copy.rfind('/') + 1);
  }
  if (gPrefsDefaults) text += "\r\n\r\nYour settings start with their defaults.";
  if (gPrefsPartial) text += "\r\n\r\nThe settings that could not be read start with their defaults.";
  return text;
}

void ReportDamagedFiles() {
  const std::string text = DamagedFilesText();
  gKeptAside.clear();
  if (!text.empty()) dialogs().MsgBox(text, MsgButtons::OK, MsgIcon::Exclamation, "Damaged data files");
}

int32_t RemoveUnnamedLetterFiles() {
  const std::string file = "Letters.dat";
  if (!Exists(file) || KeptAside(file) || gHeldBack.count(file) || gLetters.ReadOK != 1 || gLetters.Losses.records != 0)
    return 0;
  std::set<std::string> named;
  for (int32_t i = 1; i <= gLetters.count(); ++i)
    if (auto l = gLetters.Item(i)) named.insert(l->LetterFile);
  int32_t deleted = 0;
  for (const std::string& name : MessageFiles("Letter"))
    if (!named.count(name) && modTools::DeleteFileLiteral(gDataPath + name)) ++deleted;
  return deleted;
}

std::optional<StoreBytes> LettersToSave() {
  const std::string file = "Letters.dat", path = gDataPath + file;
  if (gHeldBack.count(file)) return std::nullopt;
  for (const Store& s : Stores()) {
    if (s.file != file) continue;
    std::optional<std::string> now = s.state();
    auto mark = gMarks.find(file);
    if (now && mark != gMarks.end() && mark->second.state == *now && StampOf(path) == mark->second.file)
      return std::nullopt;
    return StoreBytes{path, *Encoded(gLetters), now.value_or("")};
  }
  return std::nullopt;
}

void LettersSaved(const StoreBytes& saved) {
  const std::string file = "Letters.dat";
  gSaveFailed.erase(file);
  if (saved.state.empty() || saved.path != gDataPath + file) return;
  if (auto stamp = StampOf(saved.path)) gMarks[file] = SaveMark{saved.state, *stamp};
}

void SaveTimerTick(MainWindow& w) {
  if (gReady != 1 || gNumWindows != 0) return;
  ReadyHold hold;
  SaveDocument(w);
  ReportFailedSaves();
}

}  // namespace vt
