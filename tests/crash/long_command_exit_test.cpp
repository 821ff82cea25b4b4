// The client told to end while one of its long commands runs, as a process of its own
// (crash_command_runner: the client's window and exit as its main() wires them) on a store of
// many mails with their message files, every hundredth unread and asking for a receipt. The
// stop signal comes at two points of each command, chosen by how far the command got (its
// first records, half of them). The client ends; then the stores are read back here as the
// next start reads them, and the real client is started on them once more.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/file_system.h"
#include "base/globals.h"
#include "core/startup.h"
#include "records/globals.h"
#include "tests/support/many_mails_store.h"
#include "tests/support/programs.h"
#include "tests/support/temp_dir.h"
#include "tests/support/time_limits.h"

namespace vt::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The size the stop was seen to go wrong at, for the commands it was seen with; smaller for
// the others, whose slices end the same way. Smaller again in the sanitizer build.
constexpr long kMany = kSlowdown == 1 ? 30000 : 3000;
constexpr long kSome = kSlowdown == 1 ? 5000 : 1500;

std::string Text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The runner's status: how far the command got, whether it returned, and what follows.
struct Status {
  int done = -1;
  bool ended = false;
  std::string rest;
};
Status ReadStatus(const std::string& path) {
  Status s;
  std::istringstream in(Text(path));
  int ended = 0;
  if (!(in >> s.done >> ended)) return {};
  s.ended = ended == 1;
  std::getline(in, s.rest, '\0');
  return s;
}

// The stores as the next start reads them: what the read left out or found wrong, and the
// counts the checks compare.
struct Stores {
  std::vector<std::string> faults;
  int mails = 0, owed = 0, receipts = 0;
  int makeable = 0;  // receipts owed by mails whose message file is there to make them from
};
Stores ReadStores(const std::string& data) {
  ResetGlobals();
  gDataPath = data;
  Stores s;
  gAccounts.ReadProperties();
  gFolders.ReadProperties();
  gContacts.ReadProperties();
  gGroups.ReadProperties();
  gMails.ReadProperties();
  gLetters.ReadProperties();
  gNotes.ReadProperties();
  const auto lost = [&](const char* store, int ok, const LoadLosses& losses) {
    if (ok != 1 || losses.records != 0)
      s.faults.push_back(std::string(store) + ": read " + (ok == 1 ? "whole" : "damaged") + ", " +
                         std::to_string(losses.records) + " records left out" +
                         (losses.missingMailbox ? " (a mailbox is gone)" : "") +
                         (losses.missingFolder ? " (a folder is gone)" : ""));
  };
  lost("Folders.dat", gFolders.ReadOK, gFolders.Losses);
  lost("Contacts.dat", gContacts.ReadOK, gContacts.Losses);
  lost("Groups.dat", gGroups.ReadOK, gGroups.Losses);
  lost("Mails.dat", gMails.ReadOK, gMails.Losses);
  lost("Letters.dat", gLetters.ReadOK, gLetters.Losses);
  lost("Notes.dat", gNotes.ReadOK, gNotes.Losses);
  int withoutFile = 0;
  gMails.mItems.ForEach([&](const std::shared_ptr<clsMail>& m) {
    ++s.mails;
    const bool owes = m->MailReceipt == 1 && m->MailRead != 1;
    if (owes) ++s.owed;
    if (!fs::exists(data + m->MailFile))
      ++withoutFile;
    else if (owes)
      ++s.makeable;
  });
  if (withoutFile > 0) s.faults.push_back(std::to_string(withoutFile) + " mails listed without their files");
  std::set<std::string> letters;
  withoutFile = 0;
  gLetters.mItems.ForEach([&](const std::shared_ptr<clsLetter>& l) {
    letters.insert(l->LetterFile);
    // The preview of the row shown first reads its mail, whose receipt goes as "Read:".
    if (l->LetterSubject.rfind("Deleted: ", 0) == 0 || l->LetterSubject.rfind("Read: ", 0) == 0) ++s.receipts;
    if (!fs::exists(data + l->LetterFile)) ++withoutFile;
  });
  if (withoutFile > 0) s.faults.push_back(std::to_string(withoutFile) + " letters listed without their files");
  int unlisted = 0;
  for (const auto& e : fs::directory_iterator(data)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("Letter", 0) == 0 && name.ends_with(".xml") && !letters.count(name)) ++unlisted;
    if (name.find(".unread-") != std::string::npos) s.faults.push_back(name + " was kept aside as damaged");
  }
  if (unlisted > 0) s.faults.push_back(std::to_string(unlisted) + " letter files that no record lists");
  ResetGlobals();
  return s;
}

struct Command {
  const char* name;
  long mails;
  long total() const {  // how far the whole command gets (records, mails or files)
    return std::string(name) == "rebuild" || std::string(name) == "cleanup" ? mails / 10 : mails;
  }
};
void PrintTo(const Command& c, std::ostream* os) { *os << c.name; }

class LongCommandExit : public ::testing::TestWithParam<Command> {};

// SIGTERM just after the command's first records and half way: the command stops at its next
// slice (or had ended), and only then is the exit's save made. Every listed mail has its
// file, no letter file is left unlisted, no record names a mailbox or folder that is gone,
// every receipt owed for a deleted mail was made or is still owed, and the next start finds
// no damaged store. A rebuild cut short does not report that it is complete.
TEST_P(LongCommandExit, AStopSignalEndsTheCommandAtASliceAndTheSavedStoresAreWhole) {
  const Command& c = GetParam();
  const std::string command = c.name;
  for (const long point : {1L, c.total() / 2}) {
    SCOPED_TRACE(command + ", the signal after " + std::to_string(point) + " of " + std::to_string(c.total()));
    TempDir home;
    const std::string data = home.path() + "/data/", status = home.path() + "/status",
                      log = home.path() + "/dialogs.log";
    fs::create_directories(data);
    WriteManyMailsStore(command, data, c.mails, 100);
    const Stores before = ReadStores(data);
    ASSERT_THAT(before.faults, ::testing::IsEmpty());
    Status last;
    {
      Program runner(VELTRANE_COMMAND_RUNNER, home.path(), {command, status});
      ASSERT_TRUE(WaitFor(
          [&] {
            const Status s = ReadStatus(status);
            return s.ended || s.done >= point;
          },
          Generous(600s)))
          << "the command began";
      runner.Signal(SIGTERM);
      // A hang guard only: the client ends within seconds.
      EXPECT_EQ(runner.Wait(Generous(600s)), 0) << "the client ended on SIGTERM";
      last = ReadStatus(status);
    }
    EXPECT_TRUE(last.ended) << "the command returned before the client ended";
    const Stores after = ReadStores(data);
    EXPECT_THAT(after.faults, ::testing::IsEmpty());
    // A deleted mailbox takes its receipt letters with it.
    if (command != "deletemailbox") {
      EXPECT_EQ(after.owed + after.receipts, before.owed + before.receipts);
    }
    if (command == "rebuild") {
      const bool whole = after.mails - before.mails == c.total();
      EXPECT_EQ(Text(log).find("Reindexing Complete") != std::string::npos, whole) << Text(log);
    }
    // The next start of the real client on these stores.
    fs::remove(log);
    Program client(VELTRANE_CLIENT_PROGRAM, home.path());
    ASSERT_TRUE(WaitFor([&] { return fs::exists(data + "Temp/server.tmp"); }, kHangLimit))
        << "the client became ready; " << Text(log);
    client.Signal(SIGTERM);
    EXPECT_EQ(client.Wait(kHangLimit), 0);
    EXPECT_EQ(Text(log).find("Damaged data files"), std::string::npos) << Text(log);
    EXPECT_THAT(ReadStores(data).faults, ::testing::IsEmpty()) << "after the next start";
  }
}

INSTANTIATE_TEST_SUITE_P(Commands, LongCommandExit,
                         ::testing::Values(Command{"deletefolder", kMany}, Command{"deletemailbox", kMany},
                                           Command{"trashrows", kMany}, Command{"trash", kSome},
                                           Command{"receipts", kSome}, Command{"rebuild", kSome},
                                           Command{"organize", kSome}, Command{"cleanup", kSome}),
                         [](const ::testing::TestParamInfo<Command>& info) { return std::string(info.param.name); });

class DeleteKill : public ::testing::TestWithParam<Command> {};

// SIGKILL half way through a delete of many mails, every hundredth owing a receipt, then a
// start of the real client on the stores the kill left: every receipt owed before was made
// (its letter listed) or is still owed by a mail listed with its message file, no mail is
// listed without its file (its row would show an empty preview), and no letter file is left
// that no record names.
TEST_P(DeleteKill, AKillHalfWayLosesNoReceiptAndListsNoMailWithoutItsFile) {
  const Command& c = GetParam();
  const std::string command = c.name;
  TempDir home;
  const std::string data = home.path() + "/data/", status = home.path() + "/status", log = home.path() + "/dialogs.log";
  fs::create_directories(data);
  WriteManyMailsStore(command, data, c.mails, 100);
  const Stores before = ReadStores(data);
  ASSERT_THAT(before.faults, ::testing::IsEmpty());
  ASSERT_EQ(before.owed, c.mails / 100);
  {
    Program runner(VELTRANE_COMMAND_RUNNER, home.path(), {command, status});
    ASSERT_TRUE(WaitFor(
        [&] {
          const Status s = ReadStatus(status);
          return s.ended || s.done >= c.mails / 2;
        },
        Generous(600s)))
        << "the command began";
    runner.Signal(SIGKILL);
    runner.Wait(vt::test::kHangLimit);
    ASSERT_FALSE(ReadStatus(status).ended) << "the kill came while the command ran";
  }
  // The transfer program the killed client started ends first, as the next start makes it end
  // (its run flag deleted), so that the start is seen up by its own.
  modTools::DeleteFileLiteral(data + kServerFlag);
  ASSERT_TRUE(WaitFor([&] { return !IsLocked(data + kServerLock); }, vt::test::kHangLimit));
  fs::remove(log);
  Program client(VELTRANE_CLIENT_PROGRAM, home.path());
  ASSERT_TRUE(
      WaitFor([&] { return fs::exists(data + kServerFlag) && IsLocked(data + kServerLock); }, vt::test::kHangLimit))
      << "the client became ready; " << Text(log);
  client.Signal(SIGTERM);
  EXPECT_EQ(client.Wait(vt::test::kHangLimit), 0);
  EXPECT_TRUE(WaitFor([&] { return !IsLocked(data + kServerLock); }, vt::test::kHangLimit));
  EXPECT_EQ(Text(log).find("Damaged data files"), std::string::npos) << Text(log);
  const Stores after = ReadStores(data);
  EXPECT_THAT(after.faults, ::testing::IsEmpty());
  EXPECT_EQ(after.makeable + after.receipts, before.owed)
      << after.receipts << " made, " << after.makeable << " still to make";
}

// Delete Folder and Empty Trash, at the size the loss was seen with.
INSTANTIATE_TEST_SUITE_P(Commands, DeleteKill,
                         ::testing::Values(Command{"deletefolder", kMany}, Command{"trash", kMany}),
                         [](const ::testing::TestParamInfo<Command>& info) { return std::string(info.param.name); });

// A display of its own for the client (Xvfb; the number it chose comes through a pipe) with
// a window manager on it; both ended by their process ids.
class Desktop {
 public:
  explicit Desktop(const std::string& home) : ready_(home + "/wm-ready") {
    int fds[2];
    if (::pipe(fds) != 0) return;
    display_ = ::fork();
    if (display_ == 0) {
      ::dup2(fds[1], 3);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "1366x768x24",
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    std::string number;
    char c = 0;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (number.empty()) return;
    name_ = ":" + number;
    manager_ = ::fork();
    if (manager_ == 0) {
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::setenv("DISPLAY", name_.c_str(), 1);
      ::setenv("HOME", home.c_str(), 1);
      const std::string start = "touch '" + ready_ + "'";
      ::execlp("openbox", "openbox", "--sm-disable", "--startup", start.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~Desktop() {
    for (pid_t pid : {manager_, display_}) {
      if (pid <= 0) continue;
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  }
  const std::string& name() const { return name_; }
  bool ready() const { return fs::exists(ready_); }

 private:
  pid_t display_ = -1, manager_ = -1;
  std::string name_, ready_;
};

// A data folder and a display of its own with a window manager on it, for the runner. Start()
// skips the test when a tool is missing and fails it when the display does not come up.
class DesktopHome {
 public:
  void Start() {
    for (const char* tool : {"Xvfb", "openbox", "xdotool"})
      if (::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << tool << " is missing: run scripts/setup-deps.sh";
    desktop_.emplace(home_.path());
    ASSERT_FALSE(desktop_->name().empty()) << "Xvfb did not start";
    ASSERT_TRUE(WaitFor([&] { return desktop_->ready(); }, kHangLimit)) << "the window manager started";
    fs::create_directories(data());
  }
  std::string path() const { return home_.path(); }
  std::string data() const { return home_.path() + "/data/"; }
  std::string status() const { return home_.path() + "/status"; }
  const Desktop& desktop() const { return *desktop_; }
  std::vector<std::string> display() const { return {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + desktop_->name()}; }

 private:
  TempDir home_;
  std::optional<Desktop> desktop_;
};

// A click on "Drafts" in the folder tree while Delete Folder takes a folder of many mails out
// of the tree (the node below it moves up a row when it ends) is dropped, as a modal window
// drops it: the tree never selects "Drafts" while the command runs, and the selection the
// command left is the one that stays.
TEST(LongCommandInput, AClickDuringDeleteFolderDoesNotChangeTheSelectionAfterwards) {
  DesktopHome home;
  home.Start();
  if (::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure()) return;
  const std::string data = home.data(), status = home.status();
  WriteManyMailsStore("deletefolder", data, kSlowdown == 1 ? 30000 : 10000);
  Program runner(VELTRANE_COMMAND_RUNNER, home.path(), {"deletefolder", status, "click"}, home.display());
  Status s;
  ASSERT_TRUE(WaitFor(
      [&] {
        s = ReadStatus(status);
        return s.ended || s.done >= 100 || !runner.Running();
      },
      Generous(600s)))
      << "the command began";
  ASSERT_TRUE(runner.Running()) << "the runner ended before the command began (its message is above)";
  int x = 0, y = 0;
  ASSERT_EQ(std::sscanf(s.rest.c_str(), " at %d %d", &x, &y), 2) << s.rest;
  ASSERT_EQ(::system(("DISPLAY=" + home.desktop().name() + " xdotool mousemove --sync " + std::to_string(x) + " " +
                      std::to_string(y) + " click 1 >/dev/null 2>&1")
                         .c_str()),
            0);
  ASSERT_FALSE(ReadStatus(status).ended) << "the click came while the command ran";
  EXPECT_EQ(runner.Wait(Generous(600s)), 0);
  const Status last = ReadStatus(status);
  const std::size_t selected = last.rest.find("selected "), after = last.rest.find("\nafter ");
  ASSERT_TRUE(selected != std::string::npos && after != std::string::npos) << last.rest;
  const std::string left = last.rest.substr(selected + 9, after - selected - 9);
  std::string now = last.rest.substr(after + 7);
  now = now.substr(0, now.find('\n'));
  EXPECT_EQ(now, left) << "the selection the command left stays";
  EXPECT_NE(now, "Drafts");
  // The command selects a node at its end: a click that got through while it ran shows only
  // in what the tree had selected meanwhile.
  const std::size_t during = last.rest.find("\nduring");
  ASSERT_NE(during, std::string::npos) << last.rest;
  const std::string seen = last.rest.substr(during + 8, last.rest.find('\n', during + 1) - during - 8);
  EXPECT_EQ(seen.find("[Drafts]"), std::string::npos) << "selected while the command ran:" << seen;
}

// Alt+F4 on the progress window of Empty Trash, which has no Stop, under a window manager:
// the window stays and the trash is emptied to its end (the close once stopped the command
// half way without a word).
TEST(LongCommandInput, AltF4OnEmptyTrashsProgressWindowLeavesTheTrashEmptied) {
  DesktopHome home;
  home.Start();
  if (::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure()) return;
  const std::string data = home.data(), status = home.status();
  const long mails = kSlowdown == 1 ? 30000 : 10000;
  WriteManyMailsStore("trash", data, mails, 100);
  const Stores before = ReadStores(data);
  Program runner(VELTRANE_COMMAND_RUNNER, home.path(), {"trash", status, "end"}, home.display());
  ASSERT_TRUE(WaitFor(
      [&] {
        const Status s = ReadStatus(status);
        return s.ended || s.done >= 100;
      },
      Generous(600s)))
      << "the command began";
  ASSERT_EQ(::system(("DISPLAY=" + home.desktop().name() +
                      " xdotool search --sync --name 'Emptying trash' windowactivate --sync key alt+F4 "
                      ">/dev/null 2>&1")
                         .c_str()),
            0);
  ASSERT_FALSE(ReadStatus(status).ended) << "Alt+F4 came while the command ran";
  EXPECT_EQ(runner.Wait(Generous(600s)), 0);
  EXPECT_EQ(ReadStatus(status).done, mails) << "every mail of the trash went";
  const Stores after = ReadStores(data);
  EXPECT_THAT(after.faults, ::testing::IsEmpty());
  EXPECT_EQ(after.mails, 0);
  EXPECT_EQ(after.owed + after.receipts, before.owed + before.receipts);
}

}  // namespace
}  // namespace vt::test
