// The real client started on a damaged copy of a data folder and stopped with SIGTERM: every
// store is read back. A store may come back without records only when the file it was
// loaded from is kept beside it, byte for byte, and one message at start names each copy.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/atomic_write.h"
#include "base/file_system.h"
#include "base/globals.h"
#include "core/document.h"
#include "core/prefs.h"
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
  collect("Contacts.dat", gContacts, [](const clsContact& c) { return c.ContactKey; });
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

  // Copies the pristine folder, lets `damage` change one file, starts the client on it and
  // stops it with SIGTERM. Then checks every store and returns the files kept aside.
  std::set<std::string> Run(const std::string& file, const std::function<void(std::string&)>& damage) {
    TempDir home;
    const std::string data = home.path() + "/data/";
    fs::copy(pristine_->path(), data, fs::copy_options::recursive);
    std::string bytes = Bytes(data + file);
    damage(bytes);
    EXPECT_TRUE(modTools::AtomicWriteFile(data + file, bytes));
    std::map<std::string, std::string> before;
    for (const auto& f : kStores) before[f] = Bytes(data + f);
    before["Prefs.dat"] = Bytes(data + "Prefs.dat");

    {
      Program client(VELTRANE_CLIENT_PROGRAM, home.path());
      EXPECT_TRUE(WaitFor([&] { return fs::exists(data + "Temp/server.tmp"); }, Generous(30s)))
          << Bytes(home.path() + "/dialogs.log");
      client.Signal(SIGTERM);
      EXPECT_EQ(client.Wait(Generous(30s)), 0);
    }
    const std::string log = Bytes(home.path() + "/dialogs.log");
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
    const auto after = ReadKeys(data);
    std::set<std::string> kept;
    for (const auto& [of, copy] : copies) {
      kept.insert(of);
      EXPECT_EQ(Bytes(copy), before[of]) << of << " is copied as it was found";
      EXPECT_NE(log.find(of + ": copied to " + fs::path(copy).filename().string()), std::string::npos) << log;
    }
    for (const auto& f : kStores) {
      if (copies.count(f)) continue;
      const auto& now = after.count(f) ? after.at(f) : std::set<std::string>{};
      if (f == file) {
        // A damaged key reads as another key: the count is what cannot shrink.
        EXPECT_GE(now.size(), keys_->at(f).size()) << f << " lost records and kept no copy";
      } else {
        for (const auto& k : keys_->at(f)) EXPECT_TRUE(now.count(k)) << f << " lost " << k << " and kept no copy";
      }
    }
    const std::size_t boxes = [&] {
      std::size_t n = 0;
      for (std::size_t at = log.find("Damaged data files"); at != std::string::npos;
           at = log.find("Damaged data files", at + 1))
        ++n;
      return n;
    }();
    EXPECT_EQ(boxes, copies.empty() ? 0u : 1u) << log;
    if (!copies.empty()) {
      EXPECT_NE(log.find("The copies are in your data folder, " + data), std::string::npos) << log;
    }
    return kept;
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
