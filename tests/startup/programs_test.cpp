// Runs the real programs against a temporary data folder (offscreen).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "base/atomic_write.h"
#include "base/file_system.h"
#include "base/globals.h"
#include "core/document.h"
#include "core/prefs.h"
#include "core/startup.h"
#include "models/main_window.h"
#include "platform/mail/mail_bundle.h"
#include "platform/mail/mail_message.h"
#include "records/folder.h"
#include "records/globals.h"
#include "records/mail.h"
#include "records/spamlog.h"
#include "tests/support/new_data_folder.h"
#include "tests/support/programs.h"
#include "tests/support/stall_log_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/time_limits.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using vt::test::kHangLimit;
using vt::test::Program;
using vt::test::WaitFor;

std::string Bytes(const std::string& path) {
  std::string s;
  (void)modTools::ReadAllBytes(path, s);
  return s;
}

// Every file and folder below root with its contents (folders as "<dir>").
std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); ++it) {
    std::string rel = fs::relative(it->path(), root).string();
    out[rel] = it->is_directory() ? "<dir>" : Bytes(it->path().string());
  }
  return out;
}

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> v;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) v.push_back(e.path().filename().string());
  std::sort(v.begin(), v.end());
  return v;
}

// Files the running programs write into Temp on their own timers: the page of the preview
// pane as the client's window first draws, and the transfer program's status line at its
// polls (from 15 to 30 seconds after it started). Whether they come before or after the
// transfer program has taken its lock, or a second start was handed over, is up to the
// machine's load.
bool TimerFile(const fs::path& p) {
  const std::string name = p.filename().string();
  return p.parent_path().filename() == "Temp" &&
         (name.starts_with("preview") || name == "message.dat" || name == "progressPercent.dat");
}

// The name a running program writes a file under before it renames it into place
// (".0123456789abcdef.part"): a write in flight.
bool InFlight(const fs::path& p) {
  static const std::regex part(R"(\.[0-9a-f]{16}\.part)");
  return std::regex_match(p.filename().string(), part);
}

// What start-up left in Temp, besides the files of the programs' timers, read once no write of
// the running programs is in flight there (a half-written file that stays is listed).
std::vector<std::string> TempNames(const std::string& folder) {
  std::vector<std::string> v;
  (void)WaitFor(
      [&] {
        v = Names(folder + "Temp");
        return std::none_of(v.begin(), v.end(), [](const std::string& name) { return InFlight(name); });
      },
      kHangLimit);
  std::erase_if(v, [](const std::string& name) { return TimerFile("Temp/" + name); });
  return v;
}

// Snapshot of a data folder that running programs write to, besides the files of their
// timers, taken once no write is in flight there.
std::map<std::string, std::string> SettledSnapshot(const std::string& root) {
  std::map<std::string, std::string> out;
  (void)WaitFor(
      [&] {
        out = Snapshot(root);
        return std::none_of(out.begin(), out.end(), [](const auto& entry) { return InFlight(entry.first); });
      },
      kHangLimit);
  std::erase_if(out, [](const auto& entry) { return TimerFile(entry.first); });
  return out;
}

class Programs : public ::testing::Test {
 protected:
  std::string home() const { return dir.path(); }
  std::string data() const { return dir.path() + "/data/"; }
  Program Client() { return Program(VELTRANE_CLIENT_PROGRAM, home()); }
  Program Server() { return Program(VELTRANE_SERVER_PROGRAM, home()); }
  // Of the data folder `folder` (data() when not given).
  bool ServerRunning(const std::string& folder = "") const {
    return vt::IsLocked((folder.empty() ? data() : folder) + vt::kServerLock);
  }
  // Start-up has finished once the run flag is there and the transfer program holds its lock.
  bool Started(const std::string& folder = "") const {
    return fs::exists((folder.empty() ? data() : folder) + "Temp/server.tmp") && ServerRunning(folder);
  }
  std::string DialogLog() const { return Bytes(home() + "/dialogs.log"); }

  // What every orderly exit leaves: the transfer program ended, no run flag, Temp empty.
  void ExpectOrderlyExit(Program& client, std::string folder = "") {
    if (folder.empty()) folder = data();
    EXPECT_EQ(client.Wait(kHangLimit), 0);
    EXPECT_TRUE(WaitFor([&] { return !ServerRunning(folder); }, vt::test::kSoon)) << "the transfer program ends";
    EXPECT_FALSE(fs::exists(folder + "Temp/server.tmp"));
    EXPECT_EQ(Names(folder + "Temp"), std::vector<std::string>{"Unzip"});
    EXPECT_TRUE(Names(folder + "Temp/Unzip").empty());
  }

  vt::test::TempDir dir;
};

TEST_F(Programs, FirstStartRunsTheServerAndSavesEverythingAtExit) {
  Program client = Client();
  ASSERT_TRUE(WaitFor([&] { return Started(); }, kHangLimit)) << DialogLog();

  // Right after start-up Temp holds the run flag alone, besides Unzip.
  EXPECT_EQ(TempNames(data()), (std::vector<std::string>{"Unzip", "server.tmp"}));
  EXPECT_EQ(Bytes(data() + "Temp/server.tmp"), std::string("\x01\x00", 2));
  for (const char* sub : {"Cleanup", "Attachments", "Temp/Unzip"}) EXPECT_TRUE(fs::is_directory(data() + sub)) << sub;

  // A second client on the same folder asks the first one to show its window, ends at once
  // and changes nothing else.
  ASSERT_TRUE(WaitFor([&] { return fs::exists(data() + "Accounts.dat"); }, kHangLimit));
  const auto before = SettledSnapshot(data());
  {
    Program second = Client();
    EXPECT_EQ(second.Wait(kHangLimit), 0);
  }
  EXPECT_TRUE(WaitFor([&] { return fs::is_empty(data() + "Temp/HandOver"); }, kHangLimit)) << "the request was taken";
  auto after = SettledSnapshot(data());
  after.erase("Temp/HandOver");
  EXPECT_EQ(after, before);
  EXPECT_TRUE(client.Running());
  EXPECT_TRUE(DialogLog().empty()) << DialogLog();

  client.Signal(SIGTERM);
  ExpectOrderlyExit(client);

  // Every store with its current version, the preferences, and the message-id log.
  const std::pair<const char*, int16_t> versions[] = {
      {"Accounts.dat", 28}, {"Folders.dat", 14}, {"Contacts.dat", 15}, {"Groups.dat", 1},
      {"Mails.dat", 11},    {"Letters.dat", 14}, {"Notes.dat", 17},    {"SpamLog.dat", 4},
  };
  for (const auto& [file, version] : versions) {
    std::string b = Bytes(data() + file);
    ASSERT_GE(b.size(), 6u) << file;
    EXPECT_EQ(static_cast<unsigned char>(b[0]) | static_cast<unsigned char>(b[1]) << 8, version) << file;
  }
  EXPECT_EQ(Bytes(data() + "Prefs.dat").substr(0, 4), std::string("\x4b\0\0\0", 4));
  EXPECT_TRUE(fs::exists(data() + "messageids.txt"));
  EXPECT_EQ(Bytes(data() + "messageids.txt"), "");

  // One mailbox "My Mailbox" with its Sent, Trash and Drafts folders.
  vt::ResetGlobals();
  gDataPath = data();
  gAccounts.ReadProperties();
  gFolders.ReadProperties();
  ASSERT_EQ(gAccounts.count(), 1);
  EXPECT_EQ(gAccounts.Item(1)->AccountName, "My Mailbox");
  std::vector<std::string> folders;
  for (int32_t i = 1; i <= gFolders.count(); ++i) {
    EXPECT_EQ(gFolders.Item(i)->FolderAccount, gAccounts.Item(1)->AccountKey);
    folders.push_back(gFolders.Item(i)->folderName);
  }
  std::sort(folders.begin(), folders.end());
  EXPECT_EQ(folders, (std::vector<std::string>{"Drafts", "Sent", "Trash"}));
  vt::ResetGlobals();
}

// Folders the user made before the first start become private to the user, and the message
// files of windows open when the client died are gone.
TEST_F(Programs, StartMakesItsFoldersPrivateAndRemovesLeftMessages) {
  const std::string config = home() + "/config/Veltrane";
  for (const std::string& folder : {data(), config}) {
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
  }
  ASSERT_TRUE(modTools::AtomicWriteFile(data() + "TempXML12345x.xml", "<x/>"));
  ASSERT_TRUE(modTools::AtomicWriteFile(data() + "TempXML", "not a message file"));
  Program client = Client();
  ASSERT_TRUE(WaitFor([&] { return Started(); }, kHangLimit)) << DialogLog();
  for (const std::string& folder : {data(), config})
    EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all) << folder;
  EXPECT_FALSE(fs::exists(data() + "TempXML12345x.xml"));
  EXPECT_TRUE(fs::exists(data() + "TempXML"));
  client.Signal(SIGTERM);
  ExpectOrderlyExit(client);
}

TEST_F(Programs, InterruptRunsTheSameExit) {
  // A data folder of an older version, with leftovers of an earlier run in Temp.
  fs::create_directories(data() + "Temp/Unzip");
  ASSERT_TRUE(modTools::AtomicWriteFile(data() + "Prefs.dat", std::string("\x4a\0\0\0", 4)));
  ASSERT_TRUE(modTools::AtomicWriteFile(data() + "Temp/Mailto.dat", "x"));
  ASSERT_TRUE(modTools::AtomicWriteFile(data() + "Temp/Unzip/a.txt", "x"));
  Program client = Client();
  ASSERT_TRUE(WaitFor([&] { return Started(); }, kHangLimit)) << DialogLog();
  EXPECT_EQ(TempNames(data()), (std::vector<std::string>{"Unzip", "server.tmp"}));
  EXPECT_TRUE(Names(data() + "Temp/Unzip").empty());

  client.Signal(SIGINT);
  ExpectOrderlyExit(client);
  EXPECT_EQ(Bytes(data() + "Prefs.dat").substr(0, 4), std::string("\x4b\0\0\0", 4)) << "saved at exit";
}

// The transfer program runs in a session of its own and holds none of the client's
// descriptors: a client that dies leaves it running, and its data folder free for the next
// client; it ends once its run flag goes.
TEST_F(Programs, TheTransferProgramOutlivesAClientThatDies) {
  Program client = Client();
  ASSERT_TRUE(WaitFor([&] { return Started(); }, kHangLimit)) << DialogLog();
  // The lock file holds the holder's process id.
  const std::string lock = Bytes(data() + vt::kServerLock);
  ASSERT_FALSE(lock.empty());
  const pid_t server = static_cast<pid_t>(std::atol(lock.c_str()));
  ASSERT_GT(server, 0);
  EXPECT_EQ(::getsid(server), server) << "signals to the client's group or terminal miss it";
  EXPECT_NE(::getsid(server), ::getsid(client.pid()));

  client.Signal(SIGKILL);
  (void)client.Wait(kHangLimit);
  ASSERT_FALSE(client.Running());
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(::kill(server, 0), 0);
  EXPECT_TRUE(ServerRunning()) << "still running";
  EXPECT_FALSE(vt::IsLocked(data())) << "the client's folder lock went with the client";

  fs::remove(data() + "Temp/server.tmp");
  EXPECT_TRUE(WaitFor([&] { return !ServerRunning(); }, vt::test::kSoon)) << "ends without its run flag";
}

TEST_F(Programs, NewerDataIsRefusedAndLeftAlone) {
  fs::create_directories(data() + "Temp");
  std::string prefs(
      "\x4c\0\0\0"
      "rest of a newer file",
      24);
  ASSERT_TRUE(modTools::AtomicWriteFile(data() + "Prefs.dat", prefs));
  ASSERT_TRUE(modTools::AtomicWriteFile(data() + "Accounts.dat", std::string("\x63\0\0\0\0\0", 6)));
  ASSERT_TRUE(modTools::AtomicWriteFile(data() + "Temp/server.tmp", std::string("\x01\x00", 2)));
  auto before = Snapshot(data());

  Program client = Client();
  EXPECT_EQ(client.Wait(kHangLimit), 0);
  EXPECT_EQ(DialogLog(),
            "MsgBox\tIncompatible version\tThe version of Veltrane you are using is incompatible with your "
            "data.\r\n\r\nPlease upgrade to the newest version of Veltrane.\n");
  EXPECT_EQ(Snapshot(data()), before);
  EXPECT_FALSE(ServerRunning());
}

TEST_F(Programs, StopSignalBehindTheBoxAtStartEndsWithoutWriting) {
  fs::create_directories(data() + "Temp");
  std::string prefs(
      "\x4c\0\0\0"
      "rest of a newer file",
      24);
  ASSERT_TRUE(modTools::AtomicWriteFile(data() + "Prefs.dat", prefs));
  ASSERT_TRUE(modTools::AtomicWriteFile(data() + "Accounts.dat", std::string("\x63\0\0\0\0\0", 6)));
  const auto before = Snapshot(data());

  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    fs::remove(home() + "/dialogs.log");
    // The box is shown for real (and logged as it opens); it waits for an answer.
    Program client(VELTRANE_CLIENT_PROGRAM, home(), {}, {"VELTRANE_DIALOG_SHOW=1"});
    ASSERT_TRUE(WaitFor([&] { return DialogLog().find("Incompatible version") != std::string::npos; }, kHangLimit));
    EXPECT_TRUE(client.Running()) << "the box waits for the user";
    client.Signal(sig);
    EXPECT_EQ(client.Wait(kHangLimit), 0) << "the signal ends the client behind its box";
    EXPECT_EQ(Snapshot(data()), before) << "nothing was written";
  }
}

// A client with nothing to do writes none of its stores: ticks that find the state as it was
// leave the files alone (their inodes and modification times: every store is written to a
// new file renamed into place; a hard link keeps the old inode from being reused).
TEST_F(Programs, IdleClientLeavesItsStoresAlone) {
  {
    Program first = Client();
    ASSERT_TRUE(WaitFor([&] { return Started(); }, kHangLimit)) << DialogLog();
    first.Signal(SIGTERM);
    ExpectOrderlyExit(first);
  }
  Program client = Client();
  ASSERT_TRUE(WaitFor([&] { return Started(); }, kHangLimit)) << DialogLog();
  const std::string held = home() + "/held/";
  fs::create_directories(held);
  std::vector<std::string> files;
  for (const auto& [name, bytes] : SettledSnapshot(data()))
    if (name.find('/') == std::string::npos && bytes != "<dir>") files.push_back(name);
  ASSERT_GE(files.size(), 9u) << "the stores, the preferences and the message-id log";
  for (const std::string& f : files) fs::create_hard_link(data() + f, held + f);
  // Every timer of the client ticks at least once (the longest but the save's: 5 s).
  std::this_thread::sleep_for(5500ms);
  EXPECT_TRUE(client.Running());
  for (const std::string& f : files) {
    struct stat now {
    }, then{};
    ASSERT_EQ(::stat((held + f).c_str(), &then), 0) << f;
    EXPECT_TRUE(::stat((data() + f).c_str(), &now) == 0 && now.st_ino == then.st_ino &&
                now.st_mtim.tv_sec == then.st_mtim.tv_sec && now.st_mtim.tv_nsec == then.st_mtim.tv_nsec)
        << f << " was written";
  }
  client.Signal(SIGTERM);
  ExpectOrderlyExit(client);
}

// A folder of the program that is a link to another place (or not a folder at all) is moved
// aside as the client starts, and nothing where it leads is emptied, at start or at exit; the
// transfer program does not run on such a folder.
TEST_F(Programs, FoldersThatLeadElsewhereAreMovedAsideAndWhatTheyLeadToStays) {
  const std::string outside = home() + "/thesis/";
  fs::create_directories(outside);
  // Also files named as the programs' own control files are: they are the user's there.
  for (const char* f : {"thesis.txt", "notes.dat", "ResultsA1.dat", "poll.dat", "server.tmp"})
    ASSERT_TRUE(modTools::AtomicWriteFile(outside + f, std::string("the user's ") + f));
  const auto theirs = Snapshot(outside);
  struct Case {
    const char* what;
    std::vector<std::string> links;  // folders of the program made links to `outside`
    const char* file;                // one made an ordinary file
  };
  const Case cases[] = {
      {"Temp", {"Temp"}, "Attachments"},
      {"Temp/Unzip and Cleanup", {"Temp/Unzip", "Cleanup"}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(data());
    fs::create_directories(data());
    if (c.links.front() != "Temp") fs::create_directories(data() + "Temp");
    for (const std::string& link : c.links) fs::create_directory_symlink(outside, data() + link);
    if (c.file) {
      ASSERT_TRUE(modTools::AtomicWriteFile(data() + c.file, "a file"));
    }
    fs::remove(home() + "/dialogs.log");
    if (c.links.front() == "Temp") {
      SCOPED_TRACE("the transfer program alone");
      Program server = Server();
      EXPECT_EQ(server.Wait(kHangLimit), 1);
    }
    Program client = Client();
    ASSERT_TRUE(WaitFor([&] { return Started(); }, kHangLimit)) << DialogLog();
    client.Signal(SIGTERM);
    ExpectOrderlyExit(client);
    EXPECT_EQ(Snapshot(outside), theirs);
    for (const std::string& link : c.links) {
      EXPECT_TRUE(fs::is_directory(fs::symlink_status(data() + link))) << link << " is a folder of its own";
      std::string moved = link;
      std::replace(moved.begin(), moved.end(), '/', '-');
      bool aside = false;
      for (const std::string& name : Names(data()))
        aside = aside || (name.rfind(moved + ".moved-", 0) == 0 && fs::is_symlink(data() + name));
      EXPECT_TRUE(aside) << link << " moved aside";
    }
    EXPECT_NE(DialogLog().find("MsgBox\tData folder\t"), std::string::npos) << DialogLog();
  }
}

// A pipe or a link at the name of the transfer program's lock file: the client's check of
// the lock neither waits on the pipe nor reads through the link. What stands there is moved
// aside and named in a box, the transfer program starts, and a stop signal ends the client
// in order. What the link leads to keeps its bytes.
TEST_F(Programs, APipeOrALinkAtTheLockNameIsMovedAsideAndTheStartGoesOn) {
  const std::string outside = home() + "/notes.txt";
  const std::string kept = "The user's own notes, not ours.\n";
  ASSERT_TRUE(modTools::AtomicWriteFile(outside, kept));
  for (const char* what : {"pipe", "link"}) {
    SCOPED_TRACE(what);
    fs::remove_all(data());
    fs::create_directories(data());
    fs::remove(home() + "/dialogs.log");
    const std::string lock = data() + vt::kServerLock;
    if (std::string(what) == "pipe")
      ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0);
    else
      fs::create_symlink(outside, lock);
    Program client = Client();
    ASSERT_TRUE(WaitFor([&] { return Started(); }, kHangLimit)) << DialogLog();
    client.Signal(SIGTERM);
    ExpectOrderlyExit(client);
    std::string aside;
    for (const std::string& name : Names(data()))
      if (name.rfind(std::string(vt::kServerLock) + ".moved-", 0) == 0) aside = name;
    ASSERT_FALSE(aside.empty()) << "moved aside";
    const auto type = fs::symlink_status(data() + aside).type();
    EXPECT_EQ(type, std::string(what) == "pipe" ? fs::file_type::fifo : fs::file_type::symlink);
    EXPECT_NE(DialogLog().find(std::string(vt::kServerLock) + ": moved aside to " + aside), std::string::npos)
        << DialogLog();
    EXPECT_EQ(Bytes(outside), kept);
  }
}

// Half-written files of writes cut short are removed as the client starts, by their exact
// name, and not while a transfer program runs on the folder (it may be writing one).
TEST_F(Programs, LeftoversOfCutWritesGoAtStartWhileNoTransferProgramRuns) {
  const std::vector<std::string> leftovers = {".0123456789abcdef.part", "Temp/.00000000000000aa.part",
                                              "Attachments/.ffffffffffffffff.part", "Cleanup/.1234567812345678.part"};
  const std::vector<std::string> others = {".0123456789abcdef.part.txt", "x.0123456789abcdef.part",
                                           ".0123456789ABCDEF.part", ".0123.part",
                                           "Temp/HandOver/.0123456789abcdef.part"};
  for (const std::string& f : leftovers) {
    fs::create_directories(fs::path(data() + f).parent_path());
    ASSERT_TRUE(modTools::AtomicWriteFile(data() + f, "half"));
  }
  for (const std::string& f : others) {
    fs::create_directories(fs::path(data() + f).parent_path());
    ASSERT_TRUE(modTools::AtomicWriteFile(data() + f, "not ours"));
  }
  {
    SCOPED_TRACE("a transfer program runs on the folder");
    vt::InstanceLock server;
    ASSERT_TRUE(server.LockFile(data() + vt::kServerLock));
    Program client = Client();
    ASSERT_TRUE(WaitFor([&] { return fs::exists(data() + "Temp/server.tmp"); }, kHangLimit)) << DialogLog();
    for (const std::string& f : leftovers) EXPECT_TRUE(fs::exists(data() + f)) << f;
    client.Signal(SIGTERM);
    EXPECT_EQ(client.Wait(kHangLimit), 0);
  }
  Program client = Client();
  ASSERT_TRUE(WaitFor([&] { return Started(); }, kHangLimit)) << DialogLog();
  for (const std::string& f : leftovers) EXPECT_FALSE(fs::exists(data() + f)) << f;
  for (const std::string& f : others) EXPECT_TRUE(fs::exists(data() + f)) << f;
  client.Signal(SIGTERM);
  EXPECT_EQ(client.Wait(kHangLimit), 0);
}

// The file of a letter whose record never reached the letters store (the client ended
// first) goes at the next start, as Clean Up Database deletes it; a letter file a record
// names and a mail file (Rebuild Index takes those in) stay. Over a letters store that did
// not read whole (kept aside) no letter file goes.
TEST_F(Programs, LetterFilesNoRecordNamesGoAtStartOverAWholeLettersStore) {
  for (const bool whole : {true, false}) {
    SCOPED_TRACE(whole ? "the letters store reads whole" : "the letters store is damaged");
    fs::remove_all(data());
    {
      Program client = Client();
      ASSERT_TRUE(WaitFor([&] { return Started(); }, kHangLimit)) << DialogLog();
      client.Signal(SIGTERM);
      ASSERT_EQ(client.Wait(kHangLimit), 0) << DialogLog();
    }
    // One letter in the store, written by the store code as the client writes it.
    vt::ResetGlobals();
    vt::ResetPrefsGlobals();
    vt::SetMainWindow(nullptr);
    gDataPath = data();
    vt::InitDocument(vt::frmMain());
    auto letter = std::make_shared<vt::clsLetter>();
    letter->LetterFile = "Letter1kept.xml";
    letter->LetterAccount = gAccounts.Item(1)->AccountKey;
    letter->LetterStatus = vt::kLetterQueued;
    ASSERT_TRUE(gLetters.Add(letter));
    vt::SaveDocument(vt::frmMain());
    vt::ResetGlobals();
    if (!whole) {
      const std::string bytes = Bytes(data() + "Letters.dat");
      ASSERT_TRUE(modTools::AtomicWriteFile(data() + "Letters.dat", bytes.substr(0, bytes.size() - 3)));
    }
    for (const char* f : {"Letter1kept.xml", "Letter2lost.xml", "Mail3unindexed.xml"})
      ASSERT_TRUE(modTools::AtomicWriteFile(data() + f, "<message/>"));
    Program client = Client();
    ASSERT_TRUE(WaitFor([&] { return Started(); }, kHangLimit)) << DialogLog();
    EXPECT_TRUE(fs::exists(data() + "Letter1kept.xml"));
    EXPECT_EQ(fs::exists(data() + "Letter2lost.xml"), !whole);
    EXPECT_TRUE(fs::exists(data() + "Mail3unindexed.xml"));
    client.Signal(SIGTERM);
    EXPECT_EQ(client.Wait(kHangLimit), 0);
  }
}

// CPU time the process used so far (user and system), in clock ticks.
long CpuTicks(pid_t pid) {
  std::string stat = Bytes("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream in(stat.substr(close + 2));
  std::string field;
  long utime = 0, stime = 0;
  // Fields 3 to 13 come before utime (14) and stime (15).
  for (int i = 3; i <= 13; ++i) in >> field;
  in >> utime >> stime;
  return utime + stime;
}

// The data folder on a 20 MB disk of its own (a tmpfs; the tests run as root in CI): a
// bundle of 120 messages of 100 KB fills it while the client takes it in. The user is told
// once that the disk is full, the client waits without working, and once the disk has room
// every message reaches the store once.
TEST_F(Programs, FullDiskIntakeWaitsForRoomAndTellsOnce) {
  if (::geteuid() != 0) GTEST_SKIP() << "a full disk needs root to mount a small tmpfs";
  fs::create_directories(data());
  if (::mount("tmpfs", data().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=20m,mode=0700") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(errno);
  struct Unmount {
    std::string folder;
    ~Unmount() { ::umount2(folder.c_str(), MNT_DETACH); }
  } unmount{data()};
  {
    Program first = Client();
    ASSERT_TRUE(WaitFor([&] { return Started(); }, kHangLimit)) << DialogLog();
    first.Signal(SIGTERM);
    ExpectOrderlyExit(first);
  }
  vt::ResetGlobals();
  gDataPath = data();
  gAccounts.ReadProperties();
  ASSERT_EQ(gAccounts.count(), 1);
  const std::string bundle = data() + "incoming" + gAccounts.Item(1)->AccountKey + ".xml";
  vt::ResetGlobals();
  {
    std::string pad;
    while (pad.size() < 100 * 1024) pad += "A line of a long message that fills the disk.\r\n";
    vt::MailBundleWriter writer(bundle + ".tmp");
    for (int i = 0; i < 120; ++i) {
      auto m = vt::MailMessage::FromMime("From: s@x.test\r\nTo: me@x.test\r\nSubject: full " + std::to_string(i) +
                                         "\r\nMessage-ID: <full-" + std::to_string(i) + "@x.test>\r\n\r\n" + pad);
      ASSERT_TRUE(m);
      ASSERT_TRUE(writer.Add(*m));
    }
    ASSERT_TRUE(writer.Commit(true));
  }
  Program client = Client();
  ASSERT_TRUE(WaitFor([&] { return Started(); }, kHangLimit)) << DialogLog();
  fs::rename(bundle + ".tmp", bundle);
  const std::string told = "MsgBox\tData folder full\t";
  ASSERT_TRUE(WaitFor([&] { return DialogLog().find(told) != std::string::npos; }, kHangLimit)) << DialogLog();
  // Waiting for room costs next to nothing: at most a tenth of a core.
  const long before = CpuTicks(client.pid());
  std::this_thread::sleep_for(2s);
  const long used = CpuTicks(client.pid()) - before;
  EXPECT_LE(used, ::sysconf(_SC_CLK_TCK) * 2 / 10) << "ticks of CPU time in 2 s";
  // Room again: every message is taken in.
  ASSERT_EQ(::mount(nullptr, data().c_str(), nullptr, MS_REMOUNT | MS_NOSUID | MS_NODEV, "size=60m"), 0)
      << std::strerror(errno);
  EXPECT_TRUE(WaitFor([&] { return !fs::exists(bundle) && !fs::exists(bundle + ".intake"); }, kHangLimit));
  client.Signal(SIGTERM);
  ExpectOrderlyExit(client);
  const std::string log = DialogLog();
  EXPECT_EQ(log.find(told), log.rfind(told)) << "told once: " << log;
  vt::ResetGlobals();
  gDataPath = data();
  gAccounts.ReadProperties();
  gFolders.ReadProperties();
  gMails.ReadProperties();
  std::map<std::string, int> seen;
  for (int32_t i = 1; i <= gMails.count(); ++i) ++seen[gMails.Item(i)->MailSubject];
  for (int i = 0; i < 120; ++i) EXPECT_EQ(seen["full " + std::to_string(i)], 1) << i;
  vt::ResetGlobals();
}

// The date texts the client writes follow the user's regional settings as it runs: a message
// quarantined under German and under US English settings is logged with the short date and
// the time of each (the log keeps them as text, as written then).
TEST_F(Programs, TheQuarantineLogIsDatedInTheUsersRegionalForm) {
  struct Case {
    const char* locale;
    const char* date;  // strftime form of the short date
    const char* time;  // what the time looks like
  } const cases[] = {
      {"de_DE.UTF-8", "%d.%m.%Y", "([01][0-9]|2[0-3]):[0-5][0-9]"},
      {"en_US.UTF-8", "%m/%d/%Y", "(0[1-9]|1[0-2]):[0-5][0-9] (AM|PM)"},
  };
  auto today = [](const char* form) {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    char buf[32] = "";
    if (localtime_r(&now, &tm)) std::strftime(buf, sizeof buf, form, &tm);
    return std::string(buf);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    if (const locale_t there = ::newlocale(LC_TIME_MASK, c.locale, nullptr)) {
      ::freelocale(there);
    } else {
      ADD_FAILURE() << c.locale << " is missing: run scripts/setup-deps.sh";
      continue;
    }
    const std::string own = home() + "/" + c.locale, folder = own + "/data/";
    const std::string before = today(c.date);
    Program client(VELTRANE_CLIENT_PROGRAM, own, {}, {std::string("LC_ALL=") + c.locale});
    ASSERT_TRUE(WaitFor([&] { return Started(folder) && fs::exists(folder + "Accounts.dat"); }, kHangLimit));
    vt::ResetGlobals();
    gDataPath = folder;
    gAccounts.ReadProperties();
    ASSERT_EQ(gAccounts.count(), 1);
    const std::string bundle = folder + "incoming" + gAccounts.Item(1)->AccountKey + ".xml";
    vt::ResetGlobals();
    {
      // No subject: spam by the default screening.
      auto m = vt::MailMessage::FromMime("From: s@x.test\r\nTo: me@x.test\r\nMessage-ID: <dated@x.test>\r\n\r\nHi\r\n");
      ASSERT_TRUE(m);
      vt::MailBundleWriter writer(bundle + ".tmp");
      ASSERT_TRUE(writer.Add(*m));
      ASSERT_TRUE(writer.Commit(true));
    }
    fs::rename(bundle + ".tmp", bundle);
    EXPECT_TRUE(WaitFor([&] { return !fs::exists(bundle) && !fs::exists(bundle + ".intake"); }, kHangLimit));
    client.Signal(SIGTERM);
    ExpectOrderlyExit(client, folder);
    const std::string after = today(c.date);
    vt::ResetGlobals();
    gDataPath = folder;
    gSpamLogs.ReadProperties();
    ASSERT_EQ(gSpamLogs.count(), 1);
    const std::string logged = gSpamLogs.Item(1)->SpamDate;
    vt::ResetGlobals();
    const std::size_t blank = logged.find(' ');
    ASSERT_NE(blank, std::string::npos) << logged;
    const std::string date = logged.substr(0, blank);
    EXPECT_TRUE(date == before || date == after) << logged << " on " << before;
    EXPECT_TRUE(std::regex_match(logged.substr(blank + 1), std::regex(c.time))) << logged;
  }
}

// A virtual display of its own (the display number it chose comes through a pipe); ended
// by its process id.
class VirtualDisplay {
 public:
  explicit VirtualDisplay(const std::string& size = "1024x768") {
    const std::string screen = size + "x24";
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(fds[1], 3);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", screen.c_str(),
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    std::string number;
    char c = 0;
    pollfd p{fds[0], POLLIN, 0};
    while (::poll(&p, 1, 20000) == 1 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (!number.empty()) name_ = ":" + number;
  }
  ~VirtualDisplay() { End(); }
  const std::string& name() const { return name_; }
  void End() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// The display goes away under a running client (its X server ends before the desktop asked
// the client to end): the transfer program is stopped and the stores saved all the same.
TEST_F(Programs, ADisplayThatGoesAwayStillStopsTheServerAndSaves) {
  if (::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "no Xvfb";
  VirtualDisplay display;
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  Program client(VELTRANE_CLIENT_PROGRAM, home(), {}, {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + display.name()});
  ASSERT_TRUE(WaitFor([&] { return Started(); }, kHangLimit)) << DialogLog();
  // A store file gone from the folder is written again by the next save.
  fs::remove(data() + "Accounts.dat");
  display.End();
  EXPECT_NE(client.Wait(kHangLimit), -1) << "the client ends";
  EXPECT_TRUE(WaitFor([&] { return !ServerRunning(); }, vt::test::kSoon)) << "the transfer program ends";
  EXPECT_FALSE(fs::exists(data() + "Temp/server.tmp"));
  EXPECT_TRUE(fs::exists(data() + "Accounts.dat")) << "saved at the end";
}

// A window manager on a display, started by its process id and ended by it; ready() once
// it has taken the display (it runs its start command then).
class WindowManager {
 public:
  WindowManager(const std::string& display, const std::string& home) : ready_(home + "/wm-ready") {
    pid_ = ::fork();
    if (pid_ == 0) {
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::setenv("DISPLAY", display.c_str(), 1);
      ::setenv("HOME", home.c_str(), 1);
      const std::string start = "touch '" + ready_ + "'";
      ::execlp("openbox", "openbox", "--sm-disable", "--startup", start.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~WindowManager() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  bool ready() const { return fs::exists(ready_); }

 private:
  pid_t pid_ = -1;
  std::string ready_;
};

// What a program prints, run through the shell ("" when it could not run).
std::string Output(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

// A window on the display: its frame as the window manager drew it and its inside (pixels).
// A window not framed (yet) has a frame as large as its inside.
struct Frame {
  int left = 0, top = 0, width = 0, height = 0;
  int insideWidth = 0, insideHeight = 0;
  bool framed = false;
  std::string window;  // its id on the display
  int right() const { return left + width; }
  int bottom() const { return top + height; }
  bool operator==(const Frame&) const = default;
};
// The window by its title and process.
struct Framed {
  std::string title;
  pid_t pid = 0;
  auto operator<=>(const Framed&) const = default;
};
// The shown windows with one of those titles: each window's inside widened by the frame the
// window manager announces for it.
std::map<Framed, Frame> FramesOf(const std::string& display, const std::vector<std::string>& titles) {
  std::map<Framed, Frame> frames;
  // Lines such as `0x400008 "Veltrane": ("veltrane" "Veltrane")  800x600+1+20  +101+100`.
  std::istringstream tree(Output("xwininfo -display " + display + " -root -tree 2>/dev/null"));
  for (std::string line; std::getline(tree, line);) {
    const auto title = std::find_if(titles.begin(), titles.end(), [&](const std::string& t) {
      return line.find(" \"" + t + "\": (\"") != std::string::npos;
    });
    if (title == titles.end()) continue;
    std::istringstream words(line);
    std::string window, word, size, at;
    words >> window;
    while (words >> word) size = std::exchange(at, word);
    int width = 0, height = 0, x = 0, y = 0;
    if (std::sscanf(size.c_str(), "%dx%d", &width, &height) != 2 || std::sscanf(at.c_str(), "+%d+%d", &x, &y) != 2)
      continue;
    if (Output("xwininfo -display " + display + " -id " + window).find("Map State: IsViewable") == std::string::npos)
      continue;
    // "_NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom", on a framed window only.
    const std::string props = Output("xprop -display " + display + " -id " + window +
                                     " _NET_FRAME_EXTENTS _NET_WM_PID");
    const std::size_t extents = props.find("_NET_FRAME_EXTENTS(CARDINAL) = ");
    const std::size_t owner = props.find("_NET_WM_PID(CARDINAL) = ");
    if (owner == std::string::npos) continue;
    int l = 0, r = 0, t = 0, b = 0;
    const bool framed = extents != std::string::npos &&
                        std::sscanf(props.c_str() + extents + 31, "%d, %d, %d, %d", &l, &r, &t, &b) == 4;
    if (!framed) l = r = t = b = 0;
    frames[{*title, std::atoi(props.c_str() + owner + 24)}] = {x - l, y - t,  width + l + r, height + t + b,
                                                               width, height, framed,        window};
  }
  return frames;
}

// The windows once every one of `wanted` is shown, framed (all or only those of `framed`) and
// none moves any more.
std::map<Framed, Frame> SettledFrames(const std::string& display, const std::vector<Framed>& wanted,
                                      bool framed = true) {
  std::vector<std::string> titles;
  for (const Framed& w : wanted) titles.push_back(w.title);
  std::map<Framed, Frame> last;
  int same = 0;
  (void)WaitFor(
      [&] {
        std::map<Framed, Frame> now = FramesOf(display, titles);
        const bool all = std::all_of(wanted.begin(), wanted.end(), [&](const Framed& w) {
          const auto f = now.find(w);
          return f != now.end() && (f->second.framed || !framed);
        });
        same = all && now == last ? same + 1 : 0;
        last = std::move(now);
        return same >= 3;
      },
      kHangLimit, [] { std::this_thread::sleep_for(100ms); });
  return last;
}

// Under a window manager that frames the windows with a title bar, started again and again
// on a 1366 x 768 screen: each window opens wholly on the screen (shrunk when it was larger),
// title bar included, and then stays where the user left it: what is stored at exit is where
// the window was, and what the next start applies, to the pixel and the twip: in the middle
// of the screen, at its edges, restored by the user from maximised, and framed only after it
// was shown (or never). The cases run side by side, each client on a data folder of its own;
// those framed late on a second screen, whose window manager comes two and a half seconds
// after the window is shown (in the last two starts; in the first two there is none).
TEST_F(Programs, WindowsStayWhereTheyWereAndOnTheScreenUnderAWindowManager) {
  for (const char* tool : {"Xvfb", "openbox", "xwininfo", "xprop", "xdotool"})
    if (::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) != 0)
      GTEST_SKIP() << tool << " is missing: run scripts/setup-deps.sh";
  VirtualDisplay display("1366x768"), bare("1366x768");
  ASSERT_FALSE(display.name().empty() || bare.name().empty()) << "Xvfb did not start";
  WindowManager wm(display.name(), home());
  ASSERT_TRUE(WaitFor([&] { return wm.ready(); }, kHangLimit)) << "openbox did not start";

  // Twips; 15 to the pixel on this screen.
  struct Place {
    int16_t state;
    int32_t left, top, width, height;
    int32_t itemWidth, itemHeight;
  };
  using Pixels = std::optional<std::pair<int, int>>;
  enum class Framing {
    AsShown,   // by the window manager of the first screen
    Restored,  // maximised there, and restored by the user at the first start
    Late,      // on the second screen, once shown for a while (no message window)
    Shrunk,    // made as small as it goes by the user at the first start
  };
  struct Case {
    const char* name;
    Framing framing;
    Place stored;
    Pixels corner;       // where the main window's frame stands
    Pixels inside;       // and how large its inside is
    bool fills = false;  // its frame is the whole screen
  } const cases[] = {
      {"in the middle",
       Framing::AsShown,
       {0, 1500, 1200, 12000, 8400, 9000, 7500},
       std::pair{100, 80},
       std::pair{800, 560}},
      // Dragged partly past the left edge, 5 px below the top edge; a message window as
      // large as the screen.
      {"at the left and top edges",
       Framing::AsShown,
       {0, -600, 75, 13500, 9000, 19500, 11100},
       std::pair{0, 5},
       std::pair{900, 600}},
      // The frame in the screen's bottom right corner.
      {"at the right and bottom edges",
       Framing::AsShown,
       {0, 8460, 2745, 12000, 8400, 9000, 7500},
       std::pair{564, 183},
       std::pair{800, 560}},
      // Larger than the screen either way: shrunk to it.
      {"larger than the screen",
       Framing::AsShown,
       {0, 0, 0, 22500, 13500, 21000, 12000},
       std::pair{0, 0},
       std::nullopt,
       true},
      // Restored by a double click on its title bar: at the least size, 11750 x 8000 twips.
      {"restored from maximised",
       Framing::Restored,
       {2, 1, 1, 20490, 11235, 9000, 7500},
       std::nullopt,
       std::pair{783, 533}},
      // Made smaller than it goes: it stops at the least size, 11750 x 8000 twips, and opens
      // at that size again (it once came back 19 px taller, the height of its menu bar).
      {"at its least size",
       Framing::Shrunk,
       {0, 1500, 1200, 12000, 8400, 9000, 7500},
       std::pair{100, 80},
       std::pair{783, 533}},
      {"framed late",
       Framing::Late,
       {0, 1500, 1500, 13995, 9000, 9000, 7500},
       std::pair{100, 100},
       std::pair{933, 600}},
  };
  const std::vector<std::string> env = {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + display.name(), "QT_SCALE_FACTOR=1"};
  const std::vector<std::string> lateEnv = {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + bare.name(), "QT_SCALE_FACTOR=1"};
  // Each case's client runs on a home and data folder of its own and opens its own message.
  struct Folder {
    std::string home, data, subject;
  };
  std::vector<Folder> folders;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string own = home() + "/" + std::to_string(i);
    folders.push_back({own, own + "/data/", "Placed " + std::to_string(i)});
  }
  auto readPlace = [&](const Folder& f) {
    vt::ResetGlobals();
    gDataPath = f.data;
    EXPECT_TRUE(vt::PrefsLoad(vt::frmMain()));
    const Place p{gMainWindowState,  gMainWindowLeft,  gMainWindowTop,   gMainWindowWidth,
                  gMainWindowHeight, gItemWindowWidth, gItemWindowHeight};
    vt::ResetGlobals();
    return p;
  };
  auto writePlace = [&](const Folder& f, const Place& p) {
    vt::ResetGlobals();
    gDataPath = f.data;
    ASSERT_TRUE(vt::PrefsLoad(vt::frmMain()));
    gMainWindowState = p.state;
    gMainWindowLeft = p.left;
    gMainWindowTop = p.top;
    gMainWindowWidth = p.width;
    gMainWindowHeight = p.height;
    gItemWindowState = 0;
    gItemWindowWidth = p.itemWidth;
    gItemWindowHeight = p.itemHeight;
    ASSERT_TRUE(vt::PrefsSave(vt::frmMain()));
    vt::ResetGlobals();
  };
  auto startAll = [&] {
    std::vector<std::unique_ptr<Program>> clients;
    for (std::size_t i = 0; i < std::size(cases); ++i)
      clients.push_back(std::make_unique<Program>(VELTRANE_CLIENT_PROGRAM, folders[i].home, std::vector<std::string>{},
                                                  cases[i].framing == Framing::Late ? lateEnv : env));
    for (std::size_t i = 0; i < clients.size(); ++i)
      EXPECT_TRUE(WaitFor([&] { return Started(folders[i].data); }, kHangLimit)) << cases[i].name;
    return clients;
  };
  // A first start makes each data folder; then each gets its place and a message file that
  // is opened, in the message window, at every start.
  {
    auto clients = startAll();
    for (auto& client : clients) client->Signal(SIGTERM);
    for (std::size_t i = 0; i < clients.size(); ++i) ExpectOrderlyExit(*clients[i], folders[i].data);
  }
  if (HasFailure()) return;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Folder& f = folders[i];
    writePlace(f, cases[i].stored);
    ASSERT_TRUE(modTools::AtomicWriteFile(f.home + "/placed.eml",
                                          "From: Bob <bob@b.test>\r\nTo: alice@a.test\r\nSubject: " + f.subject +
                                              "\r\nDate: Mon, 1 Jan 2024 10:00:00 +0000\r\n\r\nBody\r\n"));
  }

  constexpr int kScreenWidth = 1366, kScreenHeight = 768;
  std::vector<std::vector<Place>> places(std::size(cases));
  for (int start = 1; start <= 4; ++start) {
    SCOPED_TRACE(start);
    auto clients = startAll();
    if (HasFailure()) return;
    std::vector<std::unique_ptr<Program>> openers;
    std::vector<Framed> wanted, lateWanted;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      if (cases[i].framing == Framing::Late) {
        lateWanted.push_back({"Veltrane", clients[i]->pid()});
        continue;
      }
      openers.push_back(std::make_unique<Program>(VELTRANE_CLIENT_PROGRAM, folders[i].home,
                                                  std::vector<std::string>{folders[i].home + "/placed.eml"}, env));
      wanted.push_back({"Veltrane", clients[i]->pid()});
      wanted.push_back({folders[i].subject, clients[i]->pid()});
    }
    for (auto& opener : openers) EXPECT_EQ(opener->Wait(kHangLimit), 0);
    // The window manager of the second screen frames the windows there once they have been
    // shown for a while (the first two starts have none).
    std::optional<WindowManager> lateWm;
    if (start > 2) {
      (void)SettledFrames(bare.name(), lateWanted, false);
      std::this_thread::sleep_for(2500ms);
      fs::create_directories(home() + "/late");
      fs::remove(home() + "/late/wm-ready");
      lateWm.emplace(bare.name(), home() + "/late");
      EXPECT_TRUE(WaitFor([&] { return lateWm->ready(); }, kHangLimit)) << "openbox did not start";
    }
    // The user restores a maximised window with a double click on its title bar.
    for (std::size_t i = 0; i < std::size(cases); ++i)
      if (cases[i].framing == Framing::Restored && start == 1) {
        const Framed main{"Veltrane", clients[i]->pid()};
        const Frame maximised = SettledFrames(display.name(), {main})[main];
        EXPECT_EQ(std::make_tuple(maximised.left, maximised.top, maximised.width, maximised.height),
                  std::make_tuple(0, 0, kScreenWidth, kScreenHeight))
            << "maximised";
        const std::string title = std::to_string(kScreenWidth / 2) + " " +
                                  std::to_string((maximised.height - maximised.insideHeight) / 2);
        EXPECT_EQ(::system(("DISPLAY=" + display.name() + " xdotool windowactivate --sync " + maximised.window +
                            " mousemove --sync " + title + " click --repeat 2 --delay 100 1")
                               .c_str()),
                  0);
      }
    // The user drags a window's corner further in than it goes.
    for (std::size_t i = 0; i < std::size(cases); ++i)
      if (cases[i].framing == Framing::Shrunk && start == 1) {
        const Framed main{"Veltrane", clients[i]->pid()};
        const Frame shown = SettledFrames(display.name(), {main})[main];
        EXPECT_EQ(
            ::system(("DISPLAY=" + display.name() + " xdotool windowsize --sync " + shown.window + " 600 400").c_str()),
            0);
      }
    std::map<Framed, Frame> frames = SettledFrames(display.name(), wanted);
    const std::map<Framed, Frame> late = SettledFrames(bare.name(), lateWanted, start > 2);
    frames.insert(late.begin(), late.end());
    for (auto& client : clients) client->Signal(SIGTERM);
    for (std::size_t i = 0; i < clients.size(); ++i) {
      const Case& c = cases[i];
      SCOPED_TRACE(c.name);
      ExpectOrderlyExit(*clients[i], folders[i].data);
      places[i].push_back(readPlace(folders[i]));
      const Place& p = places[i].back();
      const auto main = frames.find({"Veltrane", clients[i]->pid()});
      ASSERT_TRUE(main != frames.end()) << "the window was shown";
      const Frame& f = main->second;
      if (c.framing != Framing::Late) {
        const auto message = frames.find({folders[i].subject, clients[i]->pid()});
        ASSERT_TRUE(message != frames.end()) << "the message window was shown";
        for (const auto& [which, w] : {std::pair{"main", f}, std::pair{"message", message->second}}) {
          SCOPED_TRACE(which);
          EXPECT_GE(w.left, 0);
          EXPECT_GE(w.top, 0);
          EXPECT_LE(w.right(), kScreenWidth);
          EXPECT_LE(w.bottom(), kScreenHeight);
        }
      }
      // It stands where it was meant to,
      if (f.framed) {
        if (c.corner) {
          EXPECT_EQ(std::pair(f.left, f.top), *c.corner);
        }
        if (c.inside) {
          EXPECT_EQ(std::pair(f.insideWidth, f.insideHeight), *c.inside);
        }
        if (c.fills) {
          EXPECT_EQ(std::make_tuple(f.left, f.top, f.width, f.height),
                    std::make_tuple(0, 0, kScreenWidth, kScreenHeight));
        }
        // what is stored is where it was (a frame at the screen's edge as 1 twip: 0 centres),
        EXPECT_EQ(p.state, 0);
        EXPECT_EQ(p.left, f.left == 0 ? 1 : f.left * 15);
        EXPECT_EQ(p.top, f.top == 0 ? 1 : f.top * 15);
        EXPECT_EQ(p.width, f.insideWidth * 15);
        EXPECT_EQ(p.height, f.insideHeight * 15);
      }
      // and where it opens again.
      const Place& before = start > 1 ? places[i][places[i].size() - 2] : c.stored;
      if (start > 1 || c.framing == Framing::Late) {
        EXPECT_EQ(std::make_tuple(p.left, p.top, p.width, p.height, p.itemWidth, p.itemHeight),
                  std::make_tuple(before.left, before.top, before.width, before.height, before.itemWidth,
                                  before.itemHeight));
      }
    }
  }
}

// The welcome window of the first start is the one window that takes input until "Create
// Mailbox": it tells the window manager it cannot be minimised (its hints name moving, sizing
// and closing only); minimised all the same, it comes straight back; and when the main window,
// which takes no input meanwhile, is activated, the welcome window comes to the front.
TEST_F(Programs, TheWelcomeWindowCannotBeLostUnderAWindowManager) {
  for (const char* tool : {"Xvfb", "openbox", "xwininfo", "xprop", "xdotool"})
    if (::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) != 0)
      GTEST_SKIP() << tool << " is missing: run scripts/setup-deps.sh";
  VirtualDisplay display("1366x768");
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  WindowManager wm(display.name(), home());
  ASSERT_TRUE(WaitFor([&] { return wm.ready(); }, kHangLimit)) << "openbox did not start";
  const std::string on = " -display " + display.name() + " ";
  Program client(VELTRANE_CLIENT_PROGRAM, home(), {},
                 {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + display.name(), "QT_SCALE_FACTOR=1"});
  ASSERT_TRUE(WaitFor([&] { return Started(); }, kHangLimit)) << DialogLog();
  const Framed welcome{"Welcome to Veltrane!", client.pid()}, main{"Veltrane", client.pid()};
  std::map<Framed, Frame> frames = SettledFrames(display.name(), {welcome, main});
  ASSERT_TRUE(frames.count(welcome) && frames.count(main)) << "both windows are shown";
  const std::string window = frames[welcome].window;
  // A window in front and taking the keys: shown, not hidden, and the active one.
  auto inFront = [&] {
    return Output("xwininfo" + on + "-id " + window).find("Map State: IsViewable") != std::string::npos &&
           Output("xprop" + on + "-id " + window + " _NET_WM_STATE").find("_NET_WM_STATE_HIDDEN") ==
               std::string::npos &&
           Output("xprop" + on + "-root _NET_ACTIVE_WINDOW").find(window.substr(2)) != std::string::npos;
  };
  EXPECT_TRUE(WaitFor(inFront, kHangLimit)) << "in front at the start";

  // "_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x3, 0x26, 0xe, 0x0, 0x0": flags, functions, ...;
  // functions given (flag 1), neither all (1) nor minimise (8) nor maximise (16) among them.
  const std::string hints = Output("xprop" + on + "-id " + window + " _MOTIF_WM_HINTS");
  unsigned flags = 0, functions = 0;
  ASSERT_EQ(std::sscanf(hints.c_str(), "_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = %x, %x", &flags, &functions), 2) << hints;
  EXPECT_TRUE(flags & 1) << hints;
  EXPECT_EQ(functions & (1 | 8 | 16), 0u) << hints;

  // Minimised all the same (as from the window manager's menu or a key): back in front.
  ASSERT_EQ(::system(("DISPLAY=" + display.name() + " xdotool windowminimize " + window).c_str()), 0);
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(WaitFor(inFront, kHangLimit)) << "back after being minimised";

  // The main window activated (a click on it): the welcome window comes to the front.
  ASSERT_EQ(::system(("DISPLAY=" + display.name() + " xdotool windowactivate " + frames[main].window).c_str()), 0);
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(WaitFor(inFront, kHangLimit)) << "in front after the main window was activated";

  client.Signal(SIGTERM);
  ExpectOrderlyExit(client);
}

// Empty Trash (Ctrl+T) of 30,000 mails with their message files, in the real client under a
// window manager: the progress window "Emptying trash..." is shown while the mails go, and the
// client's own stall log has no long gap of its window's thread from the key to the end (once
// the window stood unpainted for seconds). Every mail and its file are gone, and the
// stores saved at the exit hold none of them.
TEST_F(Programs, EmptyTrashOfThirtyThousandMailsKeepsTheWindowServedUnderAWindowManager) {
  for (const char* tool : {"Xvfb", "openbox", "xwininfo", "xprop", "xdotool"})
    if (::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) != 0)
      GTEST_SKIP() << tool << " is missing: run scripts/setup-deps.sh";
  constexpr int kMails = 30000;
  const std::string key = vt::test::WriteNewDataFolder(data());
  gDataPath = data();
  gAccounts.ReadProperties();
  gFolders.ReadProperties();
  const std::string trash = gFolders.FindJunkFolder(key);
  ASSERT_FALSE(trash.empty());
  for (int i = 0; i < kMails; ++i) {
    auto m = std::make_shared<vt::clsMail>();
    m->MailFile = "Mail" + std::to_string(1000000 + i) + "t.xml";
    std::ofstream(data() + m->MailFile) << "<message/>";
    m->MailAccount = key;
    m->MailFolder = trash;
    m->MailRead = 1;
    m->MailSubject = "Old news " + std::to_string(i);
    m->MailFromEmail = "news@example.org";
    m->MailDateReceived = 45000 + i / 1000.0;
    gMails.mItems.Add(m, m->MailFile);
  }
  ASSERT_TRUE(gMails.WriteProperties());
  vt::ResetGlobals();
  const auto messageFiles = [&] {
    int n = 0;
    for (const std::string& name : Names(data())) n += name.rfind("Mail", 0) == 0 && name.ends_with("t.xml");
    return n;
  };
  ASSERT_EQ(messageFiles(), kMails);

  VirtualDisplay display("1366x768");
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  WindowManager wm(display.name(), home());
  ASSERT_TRUE(WaitFor([&] { return wm.ready(); }, kHangLimit)) << "openbox did not start";
  const std::string stalls = home() + "/stalls.log";
  Program client(VELTRANE_CLIENT_PROGRAM, home(), {},
                 {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + display.name(), "QT_SCALE_FACTOR=1",
                  "VELTRANE_STALL_LOG=" + stalls});
  ASSERT_TRUE(WaitFor([&] { return Started(); }, kHangLimit)) << DialogLog();
  const Framed main{"Veltrane", client.pid()};
  std::map<Framed, Frame> frames = SettledFrames(display.name(), {main});
  ASSERT_TRUE(frames.count(main)) << "the main window is shown";
  std::this_thread::sleep_for(500ms);
  const long long from = vt::test::MonotonicMs();
  ASSERT_EQ(::system(
                ("DISPLAY=" + display.name() + " xdotool windowactivate --sync " + frames[main].window + " key ctrl+t")
                    .c_str()),
            0);
  // Looked at through the display only: a listing of the data folder meanwhile would hold
  // the folder's lock against the client's deletions.
  const Framed progress{"Emptying trash...", client.pid()};
  EXPECT_TRUE(WaitFor([&] { return FramesOf(display.name(), {progress.title}).count(progress) > 0; }, kHangLimit,
                      [] { std::this_thread::sleep_for(20ms); }))
      << "the progress window is shown";
  EXPECT_TRUE(WaitFor([&] { return FramesOf(display.name(), {progress.title}).empty(); }, vt::test::Generous(120s),
                      [] { std::this_thread::sleep_for(250ms); }))
      << "the progress window closes";
  EXPECT_EQ(messageFiles(), 0);
  std::this_thread::sleep_for(300ms);
  std::string gaps;  // where each gap ended, from the key, its length and the processor time in it (ms)
  const long long longest = vt::test::LongestStallCpu(stalls, from, gaps);
  // The window's thread works in slices of about 20 ms (bench_long_commands holds it to 100 ms
  // on a quiet machine); the old command held it for the whole work (about 6 s here). What
  // counts is the processor time the thread used without serving an event: a machine loaded
  // with other tests lengthens the gaps, not that.
  EXPECT_LE(longest, 500) << "processor ms without an event served; gaps (end:length:processor):" << gaps;
  client.Signal(SIGTERM);
  ExpectOrderlyExit(client);
  gDataPath = data();
  gMails.ReadProperties();
  EXPECT_EQ(gMails.count(), 0);
  vt::ResetGlobals();
}

TEST_F(Programs, ServerRunsWhileTheRunFlagExists) {
  fs::create_directories(data() + "Temp");
  {
    SCOPED_TRACE("no run flag: it ends at once");
    Program server = Server();
    EXPECT_EQ(server.Wait(vt::test::kSoon), 0);
  }
  ASSERT_TRUE(modTools::AtomicWriteFile(data() + "Temp/server.tmp", std::string("\x01\x00", 2)));
  Program server = Server();
  ASSERT_TRUE(WaitFor([&] { return ServerRunning(); }, kHangLimit));
  {
    SCOPED_TRACE("a second one ends at once");
    Program second = Server();
    EXPECT_EQ(second.Wait(vt::test::kSoon), 0);
  }
  EXPECT_TRUE(server.Running());
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(server.Running());
  auto gone = std::chrono::steady_clock::now();
  fs::remove(data() + "Temp/server.tmp");
  EXPECT_EQ(server.Wait(2 * vt::test::kSoon), 0);
  EXPECT_LT(vt::test::Millis(std::chrono::steady_clock::now() - gone), vt::test::kSoon);
}

}  // namespace

namespace {

// Checking whether the transfer program runs (as the restore and the tests do) must not
// take its lock, not even for a moment: a transfer program starting in that moment would
// take itself for a second one and end.
TEST_F(Programs, ALockCheckNeverTurnsAStartingServerAway) {
  fs::create_directories(data() + "Temp");
  ASSERT_TRUE(modTools::AtomicWriteFile(data() + "Temp/server.tmp", std::string("\x01\x00", 2)));
  std::atomic<bool> stop{false};
  std::thread checker([&] {
    while (!stop) (void)ServerRunning();
  });
  int turnedAway = 0;
  for (int i = 0; i < 10; ++i) {
    Program server = Server();
    if (!WaitFor([&] { return ServerRunning() || !server.Running(); }, kHangLimit) || !server.Running()) ++turnedAway;
    server.Signal(SIGKILL);
    (void)server.Wait(kHangLimit);
  }
  stop = true;
  checker.join();
  EXPECT_EQ(turnedAway, 0) << "of 10 starts";
}

}  // namespace
