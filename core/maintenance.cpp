/*
 * Finds message files of the data folder that the records do not name, and either deletes them or
 * turns them back into mails. Both jobs advance in small steps that a caller's loop drives.
 * Cleanup gathers file names from gMails and gLetters on the caller's thread, then hands the
 * sorted list to a worker thread that touches the disk alone; the two sides share State, with
 * atomics for the stop request and the count. The rebuild completes its file list first, then
 * takes one file per step and adds a record when the file reads as a message and a mailbox is
 * found.
 */
#include "core/maintenance.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "base/dates.h"
#include "base/file_system.h"
#include "base/globals.h"
#include "base/text.h"
#include "platform/mail/mail_message.h"
#include "records/account.h"
#include "records/globals.h"
#include "records/letter.h"
#include "records/mail.h"
#include "records/record_text.h"

namespace vt {

namespace fs = std::filesystem;

namespace {
// The name of the entry when it is a regular file "<want>*.xml" (want in lower case, the
// name in any case); "" otherwise.
std::string MessageFileName(const fs::directory_entry& e, const std::string& want) {
  // symlink_status does not follow links, so a symbolic link named like a message is not taken for
  // one. A failed query gives a status that is not a regular file, which ends in "" as well.
  std::error_code sec;
  if (!fs::is_regular_file(e.symlink_status(sec))) return "";
  std::string name = e.path().filename().string();
  const std::string lower = ToLowerAscii(name);
  // The size test keeps the prefix and the extension from overlapping and keeps size() - 4 from
  // wrapping below zero. With "mail" the shortest match is "mail.xml", 8 characters.
  if (lower.size() >= want.size() + 4 && lower.rfind(want, 0) == 0 && lower.compare(lower.size() - 4, 4, ".xml") == 0)
    return name;
  return "";
}
}  // namespace

std::vector<std::string> MessageFiles(const std::string& prefix) {
  std::vector<std::string> out;
  const std::string want = ToLowerAscii(prefix);
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(gDataPath, ec))
    if (std::string name = MessageFileName(e, want); !name.empty()) out.push_back(std::move(name));
  std::sort(out.begin(), out.end());
  return out;
}

namespace {
// Empties Cleanup of its .xml files, then deletes every Mail*.xml (in name order), then every
// Letter*.xml file of the data folder that `indexed` (sorted) does not name, until `stop`.
// Reads no record: safe on any thread. Counts the files deleted in `deleted`.
void DeleteUnindexedFiles(const std::string& dataPath, const std::vector<std::string>& indexed,
                          const std::atomic<bool>& stop, std::atomic<int32_t>& deleted) {
  modTools::DeleteFiles(dataPath + "Cleanup/*.xml");
  std::vector<std::string> mails, letters;
  std::error_code ec;
  // Names are collected before anything is deleted, so the folder does not change under the
  // iterator. A listing that fails part way ends the loop, and the names found so far are still
  // handled.
  for (fs::directory_iterator at(dataPath, ec), end; !ec && at != end && !stop.load(); at.increment(ec)) {
    if (std::string name = MessageFileName(*at, "mail"); !name.empty())
      mails.push_back(std::move(name));
    else if (std::string letter = MessageFileName(*at, "letter"); !letter.empty())
      letters.push_back(std::move(letter));
  }
  std::sort(mails.begin(), mails.end());
  std::sort(letters.begin(), letters.end());
  for (const auto* files : {&mails, &letters})
    for (const std::string& name : *files) {
      if (stop.load()) return;
      // binary_search relies on the same string order that Step() sorted `indexed` with. A file
      // counts once its deletion is reported as successful.
      if (!std::binary_search(indexed.begin(), indexed.end(), name) && modTools::DeleteFileLiteral(dataPath + name))
        deleted.fetch_add(1);
    }
}
}  // namespace

// `record` is the 1-based number of the record last looked at and starts again for the letters.
// Once `files` is valid the worker reads `indexed` without a lock, so the list must not change
// from then on.
struct DatabaseCleanupRun::State {
  bool letters = false, done = false;
  int32_t record = 0;
  std::vector<std::string> indexed;
  std::atomic<bool> stop{false};
  std::atomic<int32_t> deleted{0};
  std::future<void> files;
};

DatabaseCleanupRun::DatabaseCleanupRun() : state_(std::make_unique<State>()) {}

// The worker holds references into State, so State may not be freed before the thread ends.
// Setting `stop` first keeps the wait down to the file in hand.
DatabaseCleanupRun::~DatabaseCleanupRun() {
  state_->stop.store(true);
  if (state_->files.valid()) state_->files.wait();
}

int32_t DatabaseCleanupRun::deleted() const { return state_->deleted.load(); }

// The phases follow from the state: mail records, letter records, start of the worker, then
// polling while `files` is valid. The call that starts the worker still returns true.
bool DatabaseCleanupRun::Step() {
  State& s = *state_;
  if (s.done) return false;
  if (s.files.valid()) {
    // The short wait keeps a caller that loops on Step() from spinning at full speed.
    if (s.files.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready) return true;
    // `done` is set before get(), which passes on an exception of the worker and leaves the future
    // invalid. Without that order the next Step() would fall through to the letters and start a
    // second worker.
    s.done = true;
    s.files.get();
    return false;
  }
  if (!s.letters) {
    // With 3 mails, calls one to three read records 1 to 3; the fourth finds 4 > 3 and goes
    // straight on to the first letter. A record that yields no object uses up its step without
    // adding a name.
    if (++s.record <= gMails.count()) {
      if (auto m = gMails.Item(s.record)) s.indexed.push_back(m->MailFile);
      return true;
    }
    s.letters = true;
    s.record = 0;
  }
  if (++s.record <= gLetters.count()) {
    if (auto l = gLetters.Item(s.record)) s.indexed.push_back(l->LetterFile);
    return true;
  }
  // Files that wait for the save are still named by the saved stores: they go with that save.
  for (std::string& name : DataFilesAfterSave()) s.indexed.push_back(std::move(name));
  std::sort(s.indexed.begin(), s.indexed.end());
  // The folder path is copied into the task, so the worker does not read the global. State is
  // captured by reference, which the destructor's wait makes possible.
  s.files = std::async(std::launch::async,
                       [&s, data = gDataPath] { DeleteUnindexedFiles(data, s.indexed, s.stop, s.deleted); });
  return true;
}

int32_t DatabaseCleanup() {
  DatabaseCleanupRun run;
  while (run.Step()) {
  }
  return run.deleted();
}

namespace {

// The header order outranks the mailbox order: a match in "to" wins over one in "cc", whichever
// mailbox comes first. The address is looked for inside the header's text, so a display name or
// brackets around it do not matter.
std::string MailboxFor(const MailMessage& m) {
  for (const char* header : {"original-recipient", "to", "delivered-to", "cc", "bcc"}) {
    const std::string value = ToLowerAscii(m.HeaderValue(header));
    if (value.empty()) continue;
    for (int32_t i = 1; i <= gAccounts.count(); ++i) {
      auto a = gAccounts.Item(i);
      if (a && !a->AccountEmail.empty() && value.find(ToLowerAscii(a->AccountEmail)) != std::string::npos)
        return a->AccountKey;
    }
  }
  return gAccounts.FindDefaultAccount();
}

}  // namespace

struct IndexRebuild::Listing {
  fs::directory_iterator at;
  std::error_code ec;
};

IndexRebuild::IndexRebuild(std::function<void(clsMail&)> fileMail) : fileMail_(std::move(fileMail)) {}
// Defined here because destroying the unique_ptr needs the complete Listing type, which the header
// only declares.
IndexRebuild::~IndexRebuild() = default;

// The first call opens the folder and examines its first entry; later calls advance by one. A call
// after the false result would start a new listing and clear the files and the position.
bool IndexRebuild::ListStep() {
  if (!listing_) {
    listing_ = std::make_unique<Listing>();
    listing_->at = fs::directory_iterator(gDataPath, listing_->ec);
    files_.clear();
    next_ = 0;
  } else if (listing_->at != fs::directory_iterator()) {
    listing_->at.increment(listing_->ec);
  }
  // An error is turned into the end position, so a folder that cannot be read finishes the normal
  // way, with the names found until then.
  if (listing_->ec) listing_->at = fs::directory_iterator();
  if (listing_->at == fs::directory_iterator()) {
    std::sort(files_.begin(), files_.end());
    listing_.reset();
    return false;
  }
  if (std::string name = MessageFileName(*listing_->at, "mail"); !name.empty()) files_.push_back(std::move(name));
  return true;
}

void IndexRebuild::List() {
  while (ListStep()) {
  }
}

bool IndexRebuild::Step() {
  if (next_ >= files_.size()) return false;
  // The position moves on before any check, so a skipped file counts as done and is not tried
  // again.
  const std::string& name = files_[next_++];
  // The file of a mail deleted since the last save is no mail to recover: it goes at the next.
  if (gMails.FindIndex(name) != -1 || WaitsForSave(name) || modTools::FileExists(gDataPath + name) != 1)
    return next_ < files_.size();
  MailMessage m;
  if (m.ReadXmlFile(gDataPath + name) != 1) return next_ < files_.size();
  const std::string account = MailboxFor(m);
  if (account.empty()) return next_ < files_.size();
  auto mail = std::make_shared<clsMail>();
  mail->MailFile = name;
  const std::string priority = m.HeaderValue("x-priority");
  // A "1" or "2" anywhere in the value is enough, so "1 (Highest)" gives priority 1, while "3"
  // leaves the decision to the importance header.
  mail->MailPriority = priority.find_first_of("12") != std::string::npos ||
                               ToLowerAscii(m.HeaderValue("importance")).find("high") != std::string::npos
                           ? 1
                           : 0;
  mail->MailAccount = account;
  mail->MailFolder = account;
  mail->SetMailFieldsFrom(m);
  const OleDate date = modApplication::ParseDate(m.HeaderValue("received"), m.MessageDate());
  mail->MailDateSent = date;
  mail->MailDateReceived = date;
  // The filters run before the mail is in gMails. MailRead is set after them, so the mail ends up
  // read whatever they did to that field.
  if (fileMail_) fileMail_(*mail);
  mail->MailRead = 1;
  if (gMails.Add(mail)) ++recovered_;
  return next_ < files_.size();
}

int32_t RebuildIndex(const std::function<void(clsMail&)>& fileMail, const MaintenanceProgress& progress) {
  if (progress.Show) progress.Show("Building list of files...", 2);
  IndexRebuild rebuild(fileMail);
  rebuild.List();
  if (progress.Show) progress.Show("Rebuilding index...", rebuild.files());
  for (bool more = rebuild.files() > 0; more;) {
    // The number is reported before the file is handled: with 3 files the window sees 1, 2 and 3.
    if (progress.Step) progress.Step(rebuild.done() + 1);
    more = rebuild.Step();
  }
  if (progress.Hide) progress.Hide();
  return rebuild.recovered();
}

}  // namespace vt
