// The data folder's maintenance: Clean Up Database (message files no record names are
// deleted) and Rebuild Index (received-message files no record names become mails again).
// Headless; the main window asks the questions and shows the progress window.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vt {

class clsMail;

struct MaintenanceProgress {
  std::function<void(const std::string& label, int32_t maximum)> Show;
  std::function<void(int32_t value)> Step;
  std::function<void()> Hide;
};

// The files of the data folder whose names match "<prefix>*.xml" (letter case ignored),
// sorted.
std::vector<std::string> MessageFiles(const std::string& prefix);

// Deletes every Mail*.xml and Letter*.xml file of the data folder that no record of gMails
// or gLetters names, and empties Cleanup of its .xml files. Indexed files are never moved
// or rewritten, so none can be lost. Returns the number of files deleted.
int32_t DatabaseCleanup();

// The same work for a caller that serves its window in between: each Step() takes the next
// record's file name, on the caller's thread; then the files are listed and deleted on a
// thread of the run's own, which reads no record, while each Step() waits a moment for it;
// false once the work is done. A run ended early (destroyed) stops the thread after the
// file it is at.
class DatabaseCleanupRun {
 public:
  DatabaseCleanupRun();
  ~DatabaseCleanupRun();
  bool Step();
  int32_t deleted() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Makes a read mail of every Mail*.xml file that no record of gMails names and that reads
// as a message: its mailbox is the first whose address occurs in "original-recipient",
// then "to", "delivered-to", "cc", "bcc", else the default mailbox (without one the file is
// skipped); `fileMail` files it into its folder (the folder filters). Returns the number of
// mails recovered.
int32_t RebuildIndex(const std::function<void(clsMail&)>& fileMail, const MaintenanceProgress& progress = {});

// The same work a file at a time, for a caller that serves its window in between: each
// ListStep() looks at the next entry of the data folder, false once the list of files is
// made (List() makes it at once); then each Step() takes the next file, false once none is
// left.
class IndexRebuild {
 public:
  explicit IndexRebuild(std::function<void(clsMail&)> fileMail);
  ~IndexRebuild();
  bool ListStep();
  void List();
  bool Step();
  int32_t files() const { return static_cast<int32_t>(files_.size()); }
  int32_t done() const { return static_cast<int32_t>(next_); }
  int32_t recovered() const { return recovered_; }

 private:
  struct Listing;
  std::function<void(clsMail&)> fileMail_;
  std::unique_ptr<Listing> listing_;
  std::vector<std::string> files_;
  std::size_t next_ = 0;
  int32_t recovered_ = 0;
};

}  // namespace vt
