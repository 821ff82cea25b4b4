// File > Import > "Contacts (vCard or CSV)..." on an exported vCard or CSV file, answered through
// the dialogs service.
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QLabel>
#include <QMenu>
#include <QString>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <tuple>

#include "core/contact_import.h"
#include "tests/contacts/contacts_fixture.h"
#include "tests/support/late_writer.h"
#include "tests/support/time_limits.h"
#include "ui/dialogs/frm_progress.h"
#include "ui/frame/frm_main.h"

namespace vt::test {
namespace {

// What the last progress window showed as it closed: its maximum, value and label.
class ProgressWatch : public QObject {
 public:
  ProgressWatch() { qApp->installEventFilter(this); }
  ~ProgressWatch() override { qApp->removeEventFilter(this); }
  int32_t max = 0, value = 0;
  std::string label;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Hide)
      if (auto* p = qobject_cast<ui::frmProgress*>(o)) {
        max = p->Max();
        value = p->Value();
        label = p->Label1()->text().toStdString();
      }
    return false;
  }
};

class ImportTest : public ContactsTest, public ::testing::WithParamInterface<const char*> {
 protected:
  std::string Fixture() { return std::string(VELTRANE_TEST_DATA "/contacts/") + GetParam(); }
  QAction* MenuItem() { return w().findChild<QAction*>("mnuFileOutlook"); }
  void RunImport(const std::string& path) {
    scriptedDialogs()->paths.push_back(path);
    MenuItem()->trigger();
  }
  std::vector<std::string> Emails(const std::string& folder) {
    std::vector<std::string> out;
    for (int32_t i = 1; i <= gContacts.count(); ++i)
      if (gContacts.Item(i)->ContactFolder == folder) out.push_back(gContacts.Item(i)->ContactEmail());
    return out;
  }
};

TEST_P(ImportTest, IntoAUserFolderOnceAndAgain) {
  AddContact("known", "A2", "Known elsewhere", "ann@example.org");
  Select("W1");
  ASSERT_NE(MenuItem(), nullptr);
  ProgressWatch progress;
  RunImport(Fixture());
  ASSERT_GE(Requests().size(), 2u);
  EXPECT_EQ(Requests()[0].kind, DialogRequest::OpenFile);
  EXPECT_EQ(Requests()[1].title, "Import Folder");
  EXPECT_EQ(Requests()[1].text, "Import contacts from the three folder into the Work folder?");
  EXPECT_EQ(Requests()[1].buttons, MsgButtons::YesNo);
  EXPECT_EQ(Requests()[1].icon, MsgIcon::Question);
  // Three contacts in Work; the address another mailbox knows is imported.
  EXPECT_EQ(Emails("W1"), (std::vector<std::string>{"ann@example.org", "BOB@Example.org", ""}));
  EXPECT_EQ(gContacts.count(), 4);
  EXPECT_EQ(gContacts.Item(2)->ContactCompany(), "Acme Tools");
  EXPECT_EQ(gContacts.Item(2)->ContactAccountKey, "A1");
  EXPECT_EQ(w().contactList.rows.count(), 3);  // their rows show in the selected folder
  EXPECT_EQ(progress.max, 3);
  EXPECT_EQ(progress.value, 3);
  EXPECT_EQ(gReady, 1);

  // Again: only the card without an address comes in a second time.
  RunImport(Fixture());
  EXPECT_EQ(Emails("W1").size(), 4u);
  EXPECT_EQ(gContacts.count(), 5);
  EXPECT_EQ(gContacts.Item(5)->ContactEmail(), "");

  // The mailbox node files them in the root; No imports nothing.
  Select("A1");
  scriptedDialogs()->answers.push_back(static_cast<int32_t>(MsgResult::No));
  RunImport(Fixture());
  EXPECT_EQ(gContacts.count(), 5);
  RunImport(Fixture());
  EXPECT_EQ(Emails("A1"), (std::vector<std::string>{""}));  // the others are known to Home
}

INSTANTIATE_TEST_SUITE_P(Files, ImportTest, ::testing::Values("three.vcf", "three.csv"));

TEST_F(ContactsTest, ImportOfABadFileOrWhileBusy) {
  Select("W1");
  auto* item = w().findChild<QAction*>("mnuFileOutlook");
  ASSERT_NE(item, nullptr);
  // Cancelled file dialog: nothing else is asked.
  item->trigger();
  EXPECT_EQ(Requests().size(), 1u);
  // A file that is no contacts export: a clear message, nothing imported.
  const std::string bad = dir_.path() + "/notes.csv";
  std::ofstream(bad) << "Title,Body\nx,y\n";
  scriptedDialogs()->paths.push_back(bad);
  item->trigger();
  ASSERT_EQ(Requests().size(), 3u);
  EXPECT_EQ(Requests()[2].title, "Import Contacts");
  EXPECT_EQ(gContacts.count(), 0);
  // Malformed lines are counted in a closing note; the good card comes in.
  const std::string mixed = dir_.path() + "/mixed.vcf";
  std::ofstream(mixed) << "BEGIN:VCARD\nFN:Good\nEMAIL:good@x.org\nnonsense\nEND:VCARD\n";
  scriptedDialogs()->paths.push_back(mixed);
  item->trigger();
  EXPECT_EQ(gContacts.count(), 1);
  EXPECT_EQ(Requests().back().text, "1 entry of 'mixed' could not be read and was skipped.");
  // While the client is busy the command does nothing.
  gReady = 0;
  const std::size_t asked = Requests().size();
  item->trigger();
  EXPECT_EQ(Requests().size(), asked);
  EXPECT_EQ(gReady, 0);
  gReady = 1;
  // The File menu disables the item on a Sent folder.
  Select("S1");
  for (QMenu* m : w().findChildren<QMenu*>()) {
    if (m->actions().contains(w().mnuFileExit())) Q_EMIT m->aboutToShow();
  }
  EXPECT_FALSE(item->isEnabled());
}

class ImportOfFiles : public ContactsTest {
 protected:
  // Writes the file and runs the menu command on it (Yes to the question).
  void Run(const std::string& name, const std::string& bytes) {
    const std::string path = dir_.path() + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    scriptedDialogs()->paths.push_back(path);
    w().findChild<QAction*>("mnuFileOutlook")->trigger();
  }
  // "name|company|address" of the contacts filed in the folder, in their order.
  std::vector<std::string> In(const std::string& folder) {
    std::vector<std::string> out;
    gContacts.mItems.ForEach([&](const std::shared_ptr<clsContact>& c) {
      if (c->ContactFolder == folder)
        out.push_back(c->ContactName() + "|" + c->ContactCompany() + "|" + c->ContactEmail());
    });
    return out;
  }
  std::vector<DialogRequest>& Boxes() { return scriptedDialogs()->requests; }
  // The text in UTF-16, little- or big-endian, with or without a byte-order mark.
  static std::string Utf16(const std::string& utf8, bool bigEndian, bool mark) {
    std::string out;
    auto put = [&](char16_t u) {
      const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
      out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
    };
    if (mark) put(0xFEFF);
    for (char16_t u : QString::fromStdString(utf8).toStdU16String()) put(u);
    return out;
  }
};

// Entries that would carry a line break, blanks or control characters into a contact (and
// from there into a letter's header): names and companies keep no control character, an
// address loses the blanks around it, and one that still holds a blank, tab or line break is
// skipped and counted.
TEST_F(ImportOfFiles, NamesLoseControlCharactersAndBrokenAddressesAreSkipped) {
  using namespace std::string_literals;
  struct Case {
    const char* node;
    const char* file;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"W1", "hostile.vcf",
       "BEGIN:VCARD\nFN:Eve\nEMAIL:evil@example.test\\nBcc: victim@example.test\nEND:VCARD\n"
       "BEGIN:VCARD\nFN:Spaced\nEMAIL: spaced@example.test \nEND:VCARD\n"
       "BEGIN:VCARD\nFN:N\0ul\x01l\x1b[1m\nORG:Acme\x07 Inc\nEMAIL:nul@example.test\nEND:VCARD\n"
       "BEGIN:VCARD\nFN:Tab\nEMAIL:tab@exa\tmple.test\nEND:VCARD\n"s},
      {"A2", "hostile.csv",
       "File As,Company,E-mail Address\r\nEve,,\"evil@example.test\r\nBcc: victim@example.test\"\r\n"
       "Spaced,,\" spaced@example.test \"\r\nN\0ul\x01l\x1b[1m,Acme\x07 Inc,nul@example.test\r\n"
       "Tab,,tab@exa\tmple.test\r\n"s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Select(c.node);
    Run(c.file, c.text);
    EXPECT_EQ(In(c.node),
              (std::vector<std::string>{"Spaced||spaced@example.test", "Null[1m|Acme Inc|nul@example.test"}));
    EXPECT_EQ(Boxes().back().text, "2 entries of 'hostile' could not be read and were skipped.");
  }
}

// Files in UTF-16 with a byte-order mark, as address-book programs export them, are read in
// either byte order (a character beyond the first plane included); without the mark the
// message names the encoding.
TEST_F(ImportOfFiles, Utf16WithAMarkIsReadAndWithoutItNamed) {
  const std::string name = "Zo\xC3\xAB \xF0\x9D\x84\x9E";  // "Zoë" and a musical symbol
  const std::string csv = "File As,E-mail Address\r\n" + name + ",csv@example.org\r\n";
  const std::string vcard = "BEGIN:VCARD\r\nFN:" + name + "\r\nEMAIL:vcf@example.org\r\nEND:VCARD\r\n";
  struct Case {
    const char* node;
    const char* file;
    std::string bytes;
    const char* address;
  };
  const std::vector<Case> cases = {{"W1", "le.csv", Utf16(csv, false, true), "csv@example.org"},
                                   {"A2", "be.csv", Utf16(csv, true, true), "csv@example.org"},
                                   {"R1", "le.vcf", Utf16(vcard, false, true), "vcf@example.org"},
                                   {"A2", "be.vcf", Utf16(vcard, true, true), "vcf@example.org"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Select(c.node);
    Run(c.file, c.bytes);
    const std::vector<std::string> in = In(c.node);
    EXPECT_TRUE(!in.empty() && in.back() == name + "||" + c.address) << (in.empty() ? "" : in.back());
  }
  const int32_t before = gContacts.count();
  Run("nomark.csv", Utf16("File As,E-mail Address\r\nNo Mark,nomark@example.org\r\n", false, false));
  EXPECT_EQ(gContacts.count(), before);
  EXPECT_NE(Boxes().back().text.find("cannot be imported. The file is written in UTF-16"), std::string::npos)
      << Boxes().back().text;
}

// A stray quote in an exported file takes the lines after it into one field. Only the lines
// that are no row of their own are lost, and the closing note counts them: one quote never
// closed (to the file's end), and two that close each other across many rows.
TEST_F(ImportOfFiles, AStrayQuoteLosesOnlyItsOwnLine) {
  struct Case {
    const char* node;
    const char* file;
    std::vector<int> strays;  // rows whose name opens a quote that the row never closes
    const char* note;
  };
  const std::vector<Case> cases = {
      {"W1", "unclosed.csv", {3}, "1 entry of 'unclosed' could not be read and was skipped."},
      {"A2", "paired.csv", {5, 900}, "2 entries of 'paired' could not be read and were skipped."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string csv = "First Name,Last Name,E-mail Address\r\n";
    std::size_t wanted = 0;
    for (int i = 0; i < 1003; ++i) {
      const bool stray = std::find(c.strays.begin(), c.strays.end(), i) != c.strays.end();
      csv += std::string(stray ? "\"" : "") + "Given" + std::to_string(i) + ",Family,p" + std::to_string(i) + "@" +
             c.file + ".test\r\n";
      wanted += stray ? 0 : 1;
    }
    Select(c.node);
    Run(c.file, csv);
    const std::vector<std::string> got = In(c.node);
    EXPECT_EQ(got.size(), wanted);
    EXPECT_EQ(got.back(), std::string("Given1002 Family||p1002@") + c.file + ".test");
    EXPECT_EQ(Boxes().back().text, c.note);
  }
}

// The address field of an entry is one address. Angle brackets around it are dropped; a list,
// a name with the address, empty brackets and text without "@" skip the entry and are
// counted; a blank field is a contact without an address. The same for vCard and CSV.
TEST_F(ImportOfFiles, AnAddressIsOneAddressOrTheEntryIsSkipped) {
  struct Entry {
    const char* name;
    const char* address;
  };
  const std::vector<Entry> entries = {
      {"Bracketed", "<bracketed@x.test>"},
      {"List", "a@x.test,b@y.test"},
      {"Semicolons", "a@x.test;b@y.test"},
      {"Named", "Ann <ann@x.test>"},
      {"Empty brackets", "<>"},
      {"No at", "nobody"},
      {"Two ats", "a@b@x.test"},
      {"Blank", ""},
      {"Plain", "plain@x.test"},
  };
  std::string vcard, csv = "File As,E-mail Address\r\n";
  for (const Entry& e : entries) {
    vcard += std::string("BEGIN:VCARD\r\nFN:") + e.name + "\r\nEMAIL:" + e.address + "\r\nEND:VCARD\r\n";
    csv += std::string(e.name) + ",\"" + e.address + "\"\r\n";
  }
  for (const auto& [node, file, text] :
       std::vector<std::tuple<const char*, const char*, std::string>>{{"W1", "book.vcf", vcard},
                                                                      {"A2", "book.csv", csv}}) {
    SCOPED_TRACE(file);
    Select(node);
    Run(file, text);
    EXPECT_EQ(In(node), (std::vector<std::string>{"Bracketed||bracketed@x.test", "Blank||", "Plain||plain@x.test"}));
    EXPECT_EQ(Boxes().back().text, std::string("6 entries of 'book' could not be read and were skipped."));
  }
}

// Many rows: every repeated or known address is skipped, each new one lands once; the menu
// item and the progress window say what is read.
TEST_F(ImportOfFiles, ManyRowsAddEachNewAddressOnce) {
  AddContact("known", "A1", "Known", "Person7@Example.org");
  std::string csv = "First Name,Last Name,E-mail Address\r\n";
  for (int i = 0; i < 20000; ++i)
    csv += "Given" + std::to_string(i) + ",Family,person" + std::to_string(i % 15000) + "@example.org\r\n";
  Select("W1");
  ProgressWatch progress;
  Run("many.csv", csv);
  const std::vector<std::string> got = In("W1");
  ASSERT_EQ(got.size(), 14999u);
  EXPECT_EQ(got.front(), "Given0 Family||person0@example.org");
  EXPECT_EQ(got.back(), "Given14999 Family||person14999@example.org");
  EXPECT_EQ(w().contactList.rows.count(), 14999);
  EXPECT_EQ(progress.max, 20000);
  EXPECT_EQ(progress.value, 20000);
  EXPECT_EQ(progress.label, "Reading the CSV file 'many.csv'...");
  EXPECT_EQ(w().findChild<QAction*>("mnuFileOutlook")->text(), "Contacts (vCard or CSV)...");
}

// A file beyond the size the import reads is refused unread, its message naming the limit.
// One within it is read while the window serves its events, and a stop signal while its
// contacts join ends the import where it is and exits in order once the command returned.
// A pipe chosen for the import is refused at once, with a message, and never waited on: the
// command used to wait in the pipe's open for a writer, and the window froze for good when
// the progress window's Escape or a stop signal then waited for the reading to end. Here a
// writer comes only after a generous while; the command has long returned by then.
TEST_F(ImportOfFiles, APipeIsRefusedAtOnceWhateverStopsTheImport) {
  Select("W1");
  const std::string pipe = dir_.path() + "/pipe.csv";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  ui::InstallExitSignals();
  for (const std::string how : {"Escape", "stop signal"}) {
    SCOPED_TRACE(how);
    int exits = 0;
    ui::SetExitHandler([&] { ++exits; });
    QTimer watch;  // stops the import once its progress window shows
    QObject::connect(&watch, &QTimer::timeout, [&] {
      auto* progress = qobject_cast<ui::frmProgress*>(QApplication::activeModalWidget());
      if (!progress || !progress->isVisible()) return;
      watch.stop();
      if (how == "Escape")
        QTest::keyClick(progress, Qt::Key_Escape);
      else
        ::raise(SIGTERM);
    });
    watch.start(10);
    Requests().clear();
    bool writerCame = false;
    {
      LateWriter writer(pipe, std::chrono::seconds(GenerousSeconds(5)));
      scriptedDialogs()->paths.push_back(pipe);
      w().findChild<QAction*>("mnuFileOutlook")->trigger();
      writerCame = writer.Came();
    }
    watch.stop();
    ui::SetExitHandler(nullptr);
    EXPECT_FALSE(writerCame) << "the import waited on the pipe";
    ASSERT_FALSE(Boxes().empty());
    EXPECT_EQ(Boxes().back().title, "Import Contacts");
    EXPECT_EQ(Boxes().back().text,
              "The contacts of 'pipe' cannot be imported. It is not a file but a pipe, a device or a folder, so it is "
              "not read.");
    EXPECT_EQ(gContacts.count(), 0);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  }
}

// A file of short rows under the size limit holds millions of contacts: more than the
// program holds within its figures. A file of more contacts than the limit is refused with
// a box naming its count and the limit, none imported; one of as many as the limit is read.
TEST_F(ImportOfFiles, AFileOfMoreContactsThanTheLimitIsRefused) {
  auto dense = [](std::size_t rows) {
    std::string csv = "First Name,Last Name,E-mail Address\r\n";
    csv.reserve(rows * 20);
    char line[64];
    for (std::size_t i = 0; i < rows; ++i) csv.append(line, std::snprintf(line, sizeof line, "a,b,%zx@t.t\r\n", i));
    return csv;
  };
  Select("W1");
  Run("dense.csv", dense(kMaxContactsInFile + 1));
  ASSERT_FALSE(Boxes().empty());
  EXPECT_EQ(Boxes().back().title, "Import Contacts");
  EXPECT_EQ(Boxes().back().text,
            "The contacts of 'dense' cannot be imported. The file holds 500,001 rows; contacts files of up to "
            "500,000 rows are read.");
  EXPECT_EQ(gContacts.count(), 0);

  const std::string path = dir_.path() + "/full.csv";
  std::ofstream(path, std::ios::binary) << dense(kMaxContactsInFile);
  const ContactFile full = ReadContactsFile(path);
  EXPECT_TRUE(full.ok) << full.error;
  EXPECT_EQ(full.items.size(), kMaxContactsInFile);

  // A vCard file counts its cards.
  std::string cards;
  for (std::size_t i = 0; i <= kMaxContactsInFile; ++i)
    cards += "BEGIN:VCARD\r\nEMAIL:" + std::to_string(i) + "@t.t\r\nEND:VCARD\r\n";
  std::ofstream(path, std::ios::binary | std::ios::trunc) << cards;
  EXPECT_EQ(ReadContactsFile(path).error,
            "The file holds 500,001 vCards; contacts files of up to 500,000 vCards are read.");
}

// Imports one after another cannot grow the address book past what one file may bring: an
// import stops once the book holds the most contacts, and says how many of the file came in.
TEST_F(ImportOfFiles, ImportsStopWhereTheAddressBookIsFull) {
  const std::size_t before = gMaxImportedContacts;
  gMaxImportedContacts = 5;
  auto rows = [](int from, int count) {
    std::string csv = "First Name,Last Name,E-mail Address\r\n";
    for (int i = from; i < from + count; ++i) csv += "A,B,p" + std::to_string(i) + "@t.t\r\n";
    return csv;
  };
  Select("W1");
  Run("first.csv", rows(0, 3));
  EXPECT_EQ(gContacts.count(), 3);
  Run("second.csv", rows(0, 6));  // three known, two new, and one more than the book takes
  EXPECT_EQ(gContacts.count(), 5);
  ASSERT_FALSE(Boxes().empty());
  EXPECT_EQ(Boxes().back().text,
            "The address book holds 5 contacts, the most an import fills it to. 2 contacts of 'second' were "
            "imported; the rest were not.");
  Run("third.csv", rows(10, 4));
  EXPECT_EQ(gContacts.count(), 5);
  ASSERT_FALSE(Boxes().empty());
  EXPECT_EQ(Boxes().back().title, "Import Contacts");
  EXPECT_EQ(Boxes().back().text,
            "The address book holds 5 contacts, the most an import fills it to. 0 contacts of 'third' were "
            "imported; the rest were not.");
  gMaxImportedContacts = before;
}

TEST_F(ImportOfFiles, OversizedFileIsRefusedAndAStopSignalEndsALongImport) {
  Select("W1");
  const std::string big = dir_.path() + "/big.csv";
  std::ofstream(big) << "First Name,Last Name,E-mail Address\r\n";
  std::filesystem::resize_file(big, kMaxContactsFileBytes + 1);
  scriptedDialogs()->paths.push_back(big);
  w().findChild<QAction*>("mnuFileOutlook")->trigger();
  ASSERT_FALSE(Boxes().empty());
  EXPECT_EQ(Boxes().back().title, "Import Contacts");
  EXPECT_EQ(Boxes().back().text,
            "The contacts of 'big' cannot be imported. The file is 33 MB; contacts files of up to 32 MB are read.");
  EXPECT_EQ(gContacts.count(), 0);

  constexpr int kRows = 100000;
  std::string csv = "First Name,Last Name,E-mail Address\r\n";
  for (int i = 0; i < kRows; ++i)
    csv += "Given" + std::to_string(i) + ",Family,person" + std::to_string(i) + "@example.org\r\n";
  ui::InstallExitSignals();
  QEventLoop application;  // stands for the client's main loop
  int exits = 0, exitsWhenImportReturned = -1;
  bool raised = false;
  ui::SetExitHandler([&] {
    ++exits;
    application.quit();
  });
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* progress = qobject_cast<ui::frmProgress*>(QApplication::activeModalWidget());
    if (!raised && progress && progress->isVisible() && progress->Label1()->text().startsWith("Reading the CSV file")) {
      raised = true;
      ::raise(SIGTERM);
    }
  });
  watch.start(10);
  QTimer::singleShot(0, [&] {
    Run("long.csv", csv);
    exitsWhenImportReturned = exits;
  });
  QTimer::singleShot(kHangLimit, &application, &QEventLoop::quit);
  application.exec();
  watch.stop();
  ui::SetExitHandler(nullptr);
  EXPECT_TRUE(raised) << "the progress window was up while the window served its timers";
  EXPECT_EQ(exitsWhenImportReturned, 0) << "the exit waits until the import's command is done";
  EXPECT_EQ(exits, 1);
  EXPECT_LT(gContacts.count(), kRows) << "the import stopped where it was";
  EXPECT_EQ(static_cast<int>(In("W1").size()), gContacts.count());
  EXPECT_EQ(w().contactList.rows.count(), gContacts.count()) << "the pane lists what came in";
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
}  // namespace vt::test
