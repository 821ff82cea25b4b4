// The whole store: loading every store file at start-up (and after a restore), saving
// every one at exit, before a backup and once a minute while the client is idle.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "core/beside_window.h"

namespace vt {

class MainWindow;

// Defaults, fresh collections, cleared panes, then Prefs.dat and every store file in
// order; on a first start (no Accounts.dat) the mailbox "My Mailbox" instead. Only regular
// files are read: a link, folder or pipe in a data file's place is moved aside first (named
// in the message of DamagedFilesText) and its store starts empty.
// Writes messageids.txt when missing and restores the tree's expansion and selection.
// With `beside` (a reload while the client runs), the records of the last load are let go and
// the mails store read through it, away from the window's thread; the panes are cleared
// before, and the mails taken in after, on this thread.
void InitDocument(MainWindow& window, const BesideWindow& beside = nullptr);
// Tree expansion into the records, then Prefs.dat and every store file in order. A file
// is written only when its store changed since the file was last written or read whole
// here, or the file is no longer the one then (replaced or removed by another writer); a
// store whose write failed is written at the next save.
// A store whose file could not be read whole at the last load, or that left records out
// (their mailbox or folder missing, as when the store they hang on is damaged), was kept
// aside first with that other store (see KeepAside), so a save never costs the user the
// records that failed to load; so was a Prefs.dat that did not read whole.
// Once every store was written whole, the files of the records deleted for good since go
// (DeleteFilesAfterSave, records/record_text.h).
void SaveDocument(MainWindow& window);
// The same save, leaving those files for the caller to delete in its slices
// (DeleteSomeSavedFiles); true when every store was written whole.
bool SaveDocumentLeavingFiles(MainWindow& window);
// Registers a function that SaveDocument calls after every store file was written whole
// (none held back, none failed); the intake deletes the bundles it kept until then.
void OnStoresSaved(void (*fn)());
// The periodic save (every 60000 ms): only while gReady is 1 and no editing window is open.
void SaveTimerTick(MainWindow& window);
// The letters store saved at once when a letter was queued or kept as a draft, so that a
// crash before the next periodic save loses neither; in halves, so that the window's thread
// only takes the bytes: LettersToSave gives them (nothing when the file already holds the
// store as it is, or the store is not written in this run), any thread writes them to the
// path (modTools::AtomicWriteFile), and LettersSaved notes a write that succeeded, so that the
// next save leaves that file alone while the letters stay as they were.
// At the start: deletes the letter files (Letter*.xml) that no letter record names, left by a
// client that ended before its letters store was saved (as Clean Up Database does), but only
// over a letters store that was read whole; mail files are left for Rebuild Index. Returns
// the number of files deleted.
int32_t RemoveUnnamedLetterFiles();
struct StoreBytes {
  std::string path, bytes, state;
};
std::optional<StoreBytes> LettersToSave();
void LettersSaved(const StoreBytes& saved);
// Selects the tree node with that key; an empty or unknown key selects the first node.
void FoldersSelectKey(MainWindow& window, const std::string& key);
// Rewrites messageids.txt from the Message-IDs of the received mails, the last mail first.
void MessageIDsWrite();

// The message for the files the last load kept aside (each with its copy), "" when none.
std::string DamagedFilesText();
// Shows that message once, when there is one (at start and after a restore).
void ReportDamagedFiles();

// Copies a data file that did not load whole (a store, or Prefs.dat) to
// "<name>.unread-<date>-<time>[-n]" beside it (never over an existing file). Returns the
// copy's path, "" when the copy failed.
[[nodiscard]] std::string KeepAside(const std::string& fileName);

}  // namespace vt
