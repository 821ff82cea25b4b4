// The real client started on a damaged copy of a data folder and stopped with SIGTERM: every
// store is read back. A store may come back without records only when the file it was
// loaded from is kept beside it, byte for byte, and one message at start names each copy.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/atomic_write.h"
#include "base/file_system.h"
#include "base/globals.h"
#include "core/document.h"
#include "core/prefs.h"
#include "core/startup.h"
#include "models/main_window.h"
#include "records/globals.h"
#include "tests/support/programs.h"
#include "tests/support/temp_dir.h"
#include "tests/support/time_limits.h"
#include "tests/support/world.h"

namespace vt::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::vector<std::string> kStores = {"Accounts.dat", "Folders.dat", "Contacts.dat", "Groups.dat",
                                          "Mails.dat",    "Letters.dat", "Notes.dat",    "SpamLog.dat"};

std::string Bytes(const std::string& path) {
  std::string s;
  (void)modTools::ReadAllBytes(path, s);
  return s;
}

std::string Key(char kind, int n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%c%04dx", kind, n);
  return buf;
}

// Three mailboxes with their system folders; the first has a user folder. Mailbox 2 and the
// user folder hold records of every kind that hangs on them.
void WriteFixture(const std::string& data) {
  ResetGlobals();
  ResetPrefsGlobals();
  SetMainWindow(nullptr);
  gDataPath = data;
  fs::create_directories(data + "Temp");
  int folder = 0, contact = 0, mail = 0;
  for (int box = 1; box <= 3; ++box) {
    const std::string account = Key('A', box);
    AddMailbox(account, "Mailbox " + std::to_string(box));
    std::vector<std::string> folders = {account};
    for (int kind : {kTrash, kSent, kDrafts}) {
      folders.push_back(Key('F', ++folder));
      AddFolder(folders.back(), account, "System " + std::to_string(kind), kind);
    }
    if (box == 1) {
      folders.push_back("F0099x");
      AddFolder(folders.back(), account, "Projects");
    }
    for (std::size_t i = 0; i < folders.size() + 2; ++i) {
      const std::string where = folders[i % folders.size()];
      const std::string key = Key('C', ++contact);
      AddContact(key, account, "Contact " + key, key + "@example.test", where);
    }
    AddGroup(Key('G', box), account, "Group", account);
    if (box == 1) AddGroup("G0099x", account, "Projects group", "F0099x");
    for (int i = 0; i < 20; ++i) {
      auto m = std::make_shared<clsMail>();
      m->MailFile = "Mail" + Key('M', ++mail) + ".xml";
      m->MailAccount = account;
      m->MailFolder = folders[static_cast<std::size_t>(i) % folders.size()];
      m->MailSubject = "Mail " + std::to_string(mail);
      gMails.Add(m);
    }
    for (int i = 0; i < 4; ++i) {
      auto l = std::make_shared<clsLetter>();
      l->LetterFile = "Letter" + Key('L', box * 10 + i) + ".xml";
      l->LetterAccount = account;
      l->LetterFolder = account;
      gLetters.Add(l);
    }
    for (int i = 0; i < 3; ++i) {
      auto n = std::make_shared<clsNote>();
      n->NoteKey = Key('N', box * 10 + i);
      n->NoteAccount = account;
      n->NoteFolder = account;
      gNotes.Add(n);
    }
    auto s = std::make_shared<clsSpamlog>();
    s->SpamAccount = account;
    s->SpamXMLFile = "Spam" + Key('S', box) + ".xml";
    gSpamLogs.Add(s);
  }
  SaveDocument(vt::frmMain());
  ResetGlobals();
}

// The keys of every store, read as the client reads them.
std::map<std::string, std::set<std::string>> ReadKeys(const std::string& data) {
  ResetGlobals();
  ResetPrefsGlobals();
  SetMainWindow(nullptr);
  gDataPath = data;
  std::map<std::string, std::set<std::string>> out;
  auto collect = [&](const std::string& file, auto& collection, auto key) {
    collection.ReadProperties();
    for (int32_t i = 1; i <= collection.count(); ++i) out[file].insert(key(*collection.Item(i)));
  };
  collect("Accounts.dat", gAccounts, [](const clsAccount& a) { return a.AccountKey; });
  collect("Folders.dat", gFolders, [](const clsFolder& f) { return f.folderKey; });
  collect("Contacts.dat", gContacts, [](const clsContact& c) { return c.ContactKey(); });
  collect("Groups.dat", gGroups, [](const clsGroup& g) { return g.GroupKey; });
  collect("Mails.dat", gMails, [](const clsMail& m) { return m.MailFile; });
  collect("Letters.dat", gLetters, [](const clsLetter& l) { return l.LetterFile; });
  collect("Notes.dat", gNotes, [](const clsNote& n) { return n.NoteKey; });
  collect("SpamLog.dat", gSpamLogs, [](const clsSpamlog& s) { return s.SpamXMLFile; });
  ResetGlobals();
  return out;
}

void FlipBit(std::string& bytes, std::size_t bit) {
  bytes[bit / 8] = static_cast<char>(bytes[bit / 8] ^ (1 << (bit % 8)));
}

// A bit of the first place that text is stored in the file.
std::size_t BitOf(const std::string& bytes, const std::string& text) {
  const std::size_t at = bytes.find(text);
  EXPECT_NE(at, std::string::npos) << text;
  return at == std::string::npos ? 0 : (at + 1) * 8;
}

// One way a data file is damaged: in its bytes, or by something that is no regular file in
// its place. It gets the file's path.
using Damage = std::function<void(const std::string& path)>;

Damage InBytes(std::function<void(std::string&)> change) {
  return [change](const std::string& path) {
    std::string bytes = Bytes(path);
    change(bytes);
    EXPECT_TRUE(modTools::AtomicWriteFile(path, bytes));
  };
}
Damage Pipe() {
  return [](const std::string& path) {
    fs::remove(path);
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
  };
}
// A link to a device, or to the file's own bytes kept outside the data folder.
Damage LinkTo(const std::string& target) {
  return [target](const std::string& path) {
    std::string to = target;
    if (to.empty()) {
      to = fs::path(path).parent_path().parent_path() / ("outside-" + fs::path(path).filename().string());
      fs::copy_file(path, to);
    }
    fs::remove(path);
    fs::create_symlink(to, path);
  };
}
Damage Folder() {
  return [](const std::string& path) {
    fs::remove(path);
    fs::create_directories(path);
    EXPECT_TRUE(modTools::AtomicWriteFile(path + "/inside.txt", "kept"));
  };
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class DamagedStores : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    pristine_ = new TempDir;
    WriteFixture(pristine_->path() + "/");
    keys_ = new std::map<std::string, std::set<std::string>>(ReadKeys(pristine_->path() + "/"));
  }
  static void TearDownTestSuite() {
    delete keys_;
    delete pristine_;
  }

  // A copy of the pristine folder with some of its files damaged.
  struct Trial {
    TempDir home;
    std::string data = home.path() + "/data/";
    std::set<std::string> damaged;
    std::map<std::string, std::string> before;  // every data file's bytes as the client finds them
    std::map<std::string, fs::path> links;      // where a link in a file's place pointed
    std::map<std::string, fs::file_type> odd;   // what stands in a file's place that is no file
    // Every damaged file must be kept aside (a random bit may change nothing), and every
    // other one left as it was (the pristine folder was written by the client itself).
    bool strict = false;
  };
  static std::unique_ptr<Trial> Prepare(const std::vector<std::pair<std::string, Damage>>& damages) {
    auto t = std::make_unique<Trial>();
    fs::copy(pristine_->path(), t->data, fs::copy_options::recursive);
    for (const auto& [file, damage] : damages) {
      damage(t->data + file);
      t->damaged.insert(file);
      const auto type = fs::symlink_status(t->data + file).type();
      if (type == fs::file_type::symlink) t->links[file] = fs::read_symlink(t->data + file);
      if (type != fs::file_type::regular) t->odd[file] = type;
    }
    for (const auto& f : kStores) t->before[f] = Bytes(t->data + f);
    t->before["Prefs.dat"] = Bytes(t->data + "Prefs.dat");
    return t;
  }
  // Starts the client on the trial's folder and stops it with SIGTERM once it is ready. Uses
  // no globals: trials run at once, each in a thread of its own.
  static void Exercise(const Trial& t) {
    Program client(VELTRANE_CLIENT_PROGRAM, t.home.path());
    EXPECT_TRUE(WaitFor([&] { return fs::exists(t.data + "Temp/server.tmp"); }, kHangLimit))
        << "the client became ready; " << Bytes(t.home.path() + "/dialogs.log");
    client.Signal(SIGTERM);
    EXPECT_EQ(client.Wait(kHangLimit), 0) << "the client ended on SIGTERM";
  }
  // Checks every data file after the run and returns the files kept aside. A file kept aside
  // is there as it was found (copied byte for byte, or moved as it stood) and named in the one
  // message; a store not kept aside lost no record, and one neither damaged nor kept is as it
  // was found.
  static std::set<std::string> Check(const Trial& t) {
    const std::string& data = t.data;
    const std::string log = Bytes(t.home.path() + "/dialogs.log");
    EXPECT_EQ(Bytes(data + "Prefs.dat").substr(0, 4), std::string("\x4b\0\0\0", 4)) << "saved at exit";

    // The copies kept aside, by the file they were made of.
    std::map<std::string, std::string> copies;
    for (const auto& e : fs::directory_iterator(data)) {
      const std::string name = e.path().filename().string();
      const std::size_t at = name.find(".unread-");
      if (at == std::string::npos) continue;
      const std::string of = name.substr(0, at);
      EXPECT_EQ(copies.count(of), 0u) << "a second copy of " << of;
      copies[of] = e.path().string();
    }
    std::set<std::string> kept;
    for (const auto& [of, copy] : copies) {
      kept.insert(of);
      const std::string name = fs::path(copy).filename().string();
      if (auto odd = t.odd.find(of); odd != t.odd.end()) {
        EXPECT_EQ(fs::symlink_status(copy).type(), odd->second) << of << " is moved aside as it stood";
        if (t.links.count(of)) {
          EXPECT_EQ(fs::read_symlink(copy), t.links.at(of));
        }
        if (odd->second == fs::file_type::directory) {
          EXPECT_EQ(Bytes(copy + "/inside.txt"), "kept");
        }
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(data + of))) << of << " is saved anew";
        EXPECT_EQ(Count(log, of + ": it is not a file, so it was moved to " + name), 1u) << log;
      } else {
        EXPECT_EQ(Bytes(copy), t.before.at(of)) << of << " is copied as it was found";
        EXPECT_EQ(Count(log, of + ": copied to " + name), 1u) << log;
      }
    }
    for (const auto& [of, target] : t.links) {
      if (target.is_absolute() && fs::is_regular_file(target) && target.string().rfind("/dev/", 0) != 0) {
        EXPECT_EQ(Bytes(target), Bytes(pristine_->path() + "/" + of)) << "what " << of << " pointed to is untouched";
      }
    }
    if (t.strict) {
      for (const auto& f : t.damaged) EXPECT_TRUE(kept.count(f)) << f << " is damaged and was not kept aside";
    }

    // Every data file is a regular file again (else reading it here could wait on a pipe).
    for (const auto& f : t.before) {
      if (!fs::is_regular_file(fs::symlink_status(data + f.first))) {
        ADD_FAILURE() << f.first << " is still no regular file";
        return kept;
      }
    }
    const auto after = ReadKeys(data);
    for (const auto& f : kStores) {
      if (copies.count(f)) continue;
      const auto& now = after.count(f) ? after.at(f) : std::set<std::string>{};
      if (t.damaged.count(f)) {
        // A damaged key reads as another key: the count is what cannot shrink.
        EXPECT_GE(now.size(), keys_->at(f).size()) << f << " lost records and kept no copy";
      } else {
        for (const auto& k : keys_->at(f)) EXPECT_TRUE(now.count(k)) << f << " lost " << k << " and kept no copy";
        if (t.strict && !copies.count(f)) {
          EXPECT_EQ(Bytes(data + f), t.before.at(f)) << f << " is sound and was written anew";
        }
      }
    }
    EXPECT_EQ(Count(log, "Damaged data files"), copies.empty() ? 0u : 1u) << log;
    if (!copies.empty()) {
      EXPECT_NE(log.find("The copies are in your data folder, " + data), std::string::npos) << log;
    }
    return kept;
  }

  // One file damaged in its bytes, one client run.
  std::set<std::string> Run(const std::string& file, const std::function<void(std::string&)>& damage) {
    auto t = Prepare({{file, InBytes(damage)}});
    Exercise(*t);
    return Check(*t);
  }

  static TempDir* pristine_;
  static std::map<std::string, std::set<std::string>>* keys_;
};
TempDir* DamagedStores::pristine_ = nullptr;
std::map<std::string, std::set<std::string>>* DamagedStores::keys_ = nullptr;

TEST_F(DamagedStores, NoStoreLosesRecordsToAnotherOnesDamage) {
  const std::set<std::string> dependents = {"Folders.dat", "Contacts.dat", "Groups.dat",
                                            "Mails.dat",   "Letters.dat",  "Notes.dat"};
  struct Case {
    const char* what;
    std::string file;
    std::function<void(std::string&)> damage;
    std::set<std::string> kept;
  };
  std::set<std::string> all = dependents;
  all.insert("Accounts.dat");
  const Case cases[] = {
      {"a flipped bit in a mailbox key", "Accounts.dat", [](std::string& b) { FlipBit(b, BitOf(b, Key('A', 2))); },
       all},
      {"another store's bytes in the mailbox store", "Accounts.dat",
       [&](std::string& b) { b = Bytes(pristine_->path() + "/Notes.dat"); }, all},
      {"a flipped bit in a folder key that still reads",
       "Folders.dat",
       [](std::string& b) { FlipBit(b, BitOf(b, "F0099x")); },
       {"Folders.dat", "Contacts.dat", "Groups.dat", "Mails.dat"}},
      {"a lower record count", "Mails.dat", [](std::string& b) { FlipBit(b, 2 * 8 + 4); }, {"Mails.dat"}},
      {"a version no program wrote", "Prefs.dat", [](std::string& b) { FlipBit(b, 2 * 8 + 4); }, {"Prefs.dat"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Run(c.file, c.damage), c.kept);
  }
}

// Every store and Prefs.dat damaged in each way that used to cost data or hold the client:
// cut, with bytes after the end, with a version no program wrote or the reader does not take,
// holding another store's bytes, with a flipped bit that reads but would be written back
// otherwise (a folder's parent), or with a pipe, a link or a folder in its place. Each trial damages a few files
// of one folder; the trials run at once.
TEST_F(DamagedStores, EveryDamagedFileIsKeptAndNoneHoldsTheClient) {
  auto version = [](int16_t v) {
    return InBytes([v](std::string& b) {
      b[0] = static_cast<char>(v & 0xFF);
      b[1] = static_cast<char>((v >> 8) & 0xFF);
    });
  };
  auto cut = [](std::size_t n) { return InBytes([n](std::string& b) { b.resize(std::min(n, b.size() / 2)); }); };
  auto appended = InBytes([](std::string& b) { b += std::string("\x05\0\0\0tail", 8); });
  auto bytesOf = [](const std::string& other) {
    return InBytes([other](std::string& b) { b = Bytes(pristine_->path() + "/" + other); });
  };
  // A bit of the parent key of the folder of that name: it names no folder or mailbox.
  auto parentOf = [](const std::string& name) {
    return InBytes([name](std::string& b) { FlipBit(b, (b.find("A0001x", b.find(name)) + 5) * 8); });
  };
  constexpr std::size_t kBackupPathLength = 82;
  const std::vector<std::vector<std::pair<std::string, Damage>>> trials = {
      {},  // a sound folder: no message, nothing written anew
      {{"Prefs.dat", cut(91)},
       {"Contacts.dat", Pipe()},
       {"Groups.dat", version(-1)},
       {"SpamLog.dat", LinkTo("/dev/zero")}},
      {{"Prefs.dat", appended}, {"Letters.dat", cut(600)}, {"Notes.dat", version(0)}},
      {{"Notes.dat", bytesOf("Mails.dat")}, {"Mails.dat", bytesOf("Notes.dat")}},
      {{"Accounts.dat", Pipe()}},
      {{"Accounts.dat", LinkTo("")}, {"Prefs.dat", Folder()}},
      {{"Accounts.dat", appended}, {"Prefs.dat", Pipe()}, {"Mails.dat", Folder()}, {"SpamLog.dat", version(-2)}},
      {{"Folders.dat", LinkTo("/dev/zero")}, {"Letters.dat", Pipe()}, {"Notes.dat", version(17 | -32768)}},
      {{"Folders.dat", parentOf("Projects")}, {"Contacts.dat", appended}},
      {{"Prefs.dat", InBytes([](std::string& b) { FlipBit(b, (kBackupPathLength + 3) * 8 + 6); })},
       {"Groups.dat", Folder()},
       {"Notes.dat", LinkTo("")},
       {"Letters.dat", version(0)}},
      {{"Mails.dat", version(-32768 | clsMails::kVersion)},
       {"SpamLog.dat", Pipe()},
       {"Groups.dat", bytesOf("Contacts.dat")}},
  };
  std::vector<std::unique_ptr<Trial>> prepared;
  // The pristine folder as the client itself writes it (its system folders named, its
  // contacts' settings in range), so that a sound store is left byte for byte.
  {
    auto settle = Prepare({});
    Exercise(*settle);
    for (const auto& f : kStores)
      fs::copy_file(settle->data + f, pristine_->path() + "/" + f, fs::copy_options::overwrite_existing);
    fs::copy_file(settle->data + "Prefs.dat", pristine_->path() + "/Prefs.dat", fs::copy_options::overwrite_existing);
  }
  for (const auto& damages : trials) {
    prepared.push_back(Prepare(damages));
    prepared.back()->strict = true;
  }
  // A few clients at a time, so that none waits on the machine past its limits.
  constexpr std::size_t kAtOnce = 4;
  for (std::size_t first = 0; first < prepared.size(); first += kAtOnce) {
    std::vector<std::thread> running;
    for (std::size_t i = first; i < std::min(prepared.size(), first + kAtOnce); ++i)
      running.emplace_back([&, i] { Exercise(*prepared[i]); });
    for (auto& t : running) t.join();
  }
  for (std::size_t i = 0; i < prepared.size(); ++i) {
    std::string what = "trial " + std::to_string(i) + ":";
    for (const auto& f : prepared[i]->damaged) what += " " + f;
    SCOPED_TRACE(what);
    const std::set<std::string> kept = Check(*prepared[i]);
    if (i == 0) {
      EXPECT_TRUE(kept.empty());
    }
  }
}

// The transfer program reads the mailbox store at its start and at every poll: a pipe in its
// place never holds it (it still ends when its run flag goes), and it is left as it is.
TEST_F(DamagedStores, TransferProgramNeverWaitsOnAPipe) {
  auto t = Prepare({{"Accounts.dat", Pipe()}});
  ASSERT_TRUE(modTools::AtomicWriteFile(t->data + "Temp/server.tmp", std::string("\x01\x00", 2)));
  Program server(VELTRANE_SERVER_PROGRAM, t->home.path());
  ASSERT_TRUE(WaitFor([&] { return IsLocked(t->data + kServerLock); }, kHangLimit));
  // Without its run flag it ends by itself, once it is not held.
  fs::remove(t->data + "Temp/server.tmp");
  EXPECT_EQ(server.Wait(kHangLimit), 0) << "the transfer program ended when asked";
  EXPECT_EQ(fs::symlink_status(t->data + "Accounts.dat").type(), fs::file_type::fifo);
}

// Single flipped bits anywhere in a store file: a seeded 32, dealt round-robin to shards that
// run as tests of their own (each draws the whole seeded sequence and takes its share).
constexpr int kFlips = 32, kFlipShards = 8;
class FlippedBits : public DamagedStores, public ::testing::WithParamInterface<int> {};

TEST_P(FlippedBits, LoseNothingUnseen) {
  std::mt19937 random(20261215);
  for (int run = 0; run < kFlips; ++run) {
    const std::string file = kStores[random() % kStores.size()];
    const std::size_t bits = fs::file_size(pristine_->path() + "/" + file) * 8;
    const std::size_t bit = random() % bits;
    if (run % kFlipShards != GetParam()) continue;
    SCOPED_TRACE(file + " bit " + std::to_string(bit));
    Run(file, [bit](std::string& b) { FlipBit(b, bit); });
  }
}
INSTANTIATE_TEST_SUITE_P(DamagedStores, FlippedBits, ::testing::Range(0, kFlipShards));

}  // namespace
}  // namespace vt::test
