#include "core/maintenance.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <memory>
#include <set>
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

namespace vt {

namespace fs = std::filesystem;

namespace {
// The name of the entry when it is a regular file "<want>*.xml" (want in lower case, the
// name in any case); "" otherwise.
std::string MessageFileName(const fs::directory_entry& e, const std::string& want) {
  std::error_code sec;
  if (!fs::is_regular_file(e.symlink_status(sec))) return "";
  std::string name = e.path().filename().string();
  const std::string lower = ToLowerAscii(name);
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

struct DatabaseCleanupRun::State {
  enum class Phase { Mails, Letters, Cleanup, Listing, Deleting, Done } phase = Phase::Mails;
  int32_t record = 0;
  std::set<std::string> indexed;
  fs::directory_iterator at;
  std::error_code ec;
  // The message files found: the received mails' first, then the letters', each sorted.
  std::vector<std::string> mails, letters, files;
  std::size_t next = 0;
};

DatabaseCleanupRun::DatabaseCleanupRun() : state_(std::make_unique<State>()) {}
DatabaseCleanupRun::~DatabaseCleanupRun() = default;

bool DatabaseCleanupRun::Step() {
  State& s = *state_;
  using Phase = State::Phase;
  switch (s.phase) {
    case Phase::Mails:
      if (++s.record > gMails.count()) {
        s.phase = Phase::Letters;
        s.record = 0;
      } else if (auto m = gMails.Item(s.record)) {
        s.indexed.insert(m->MailFile);
      }
      return true;
    case Phase::Letters:
      if (++s.record > gLetters.count()) {
        s.phase = Phase::Cleanup;
      } else if (auto l = gLetters.Item(s.record)) {
        s.indexed.insert(l->LetterFile);
      }
      return true;
    case Phase::Cleanup:
      modTools::DeleteFiles(gDataPath + "Cleanup/*.xml");
      s.at = fs::directory_iterator(gDataPath, s.ec);
      s.phase = Phase::Listing;
      return true;
    case Phase::Listing:
      if (s.ec) s.at = fs::directory_iterator();
      if (s.at == fs::directory_iterator()) {
        std::sort(s.mails.begin(), s.mails.end());
        std::sort(s.letters.begin(), s.letters.end());
        s.files = std::move(s.mails);
        s.files.insert(s.files.end(), std::make_move_iterator(s.letters.begin()),
                       std::make_move_iterator(s.letters.end()));
        s.letters.clear();
        s.phase = Phase::Deleting;
        return true;
      }
      if (std::string name = MessageFileName(*s.at, "mail"); !name.empty())
        s.mails.push_back(std::move(name));
      else if (std::string letter = MessageFileName(*s.at, "letter"); !letter.empty())
        s.letters.push_back(std::move(letter));
      s.at.increment(s.ec);
      return true;
    case Phase::Deleting:
      if (s.next >= s.files.size()) {
        s.phase = Phase::Done;
        return false;
      }
      if (const std::string& name = s.files[s.next++];
          !s.indexed.count(name) && modTools::DeleteFileLiteral(gDataPath + name))
        ++deleted_;
      return s.next < s.files.size();
    case Phase::Done: break;
  }
  return false;
}

int32_t DatabaseCleanup() {
  DatabaseCleanupRun run;
  while (run.Step()) {
  }
  return run.deleted();
}

namespace {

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
IndexRebuild::~IndexRebuild() = default;

bool IndexRebuild::ListStep() {
  if (!listing_) {
    listing_ = std::make_unique<Listing>();
    listing_->at = fs::directory_iterator(gDataPath, listing_->ec);
    files_.clear();
    next_ = 0;
  } else if (listing_->at != fs::directory_iterator()) {
    listing_->at.increment(listing_->ec);
  }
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
  const std::string& name = files_[next_++];
  if (gMails.FindIndex(name) != -1 || modTools::FileExists(gDataPath + name) != 1) return next_ < files_.size();
  MailMessage m;
  if (m.ReadXmlFile(gDataPath + name) != 1) return next_ < files_.size();
  const std::string account = MailboxFor(m);
  if (account.empty()) return next_ < files_.size();
  auto mail = std::make_shared<clsMail>();
  mail->MailFile = name;
  const std::string priority = m.HeaderValue("x-priority");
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
    if (progress.Step) progress.Step(rebuild.done() + 1);
    more = rebuild.Step();
  }
  if (progress.Hide) progress.Hide();
  return rebuild.recovered();
}

}  // namespace vt
