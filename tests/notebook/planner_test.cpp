// The planner import: the data file read field by field for old and new versions, the
// mapping into notes, folders, sites and contacts, and damaged files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "notebook/planner.h"
#include "records/contact.h"
#include "tests/notebook/notebook_fixture.h"
#include "tests/notebook/planner_writer.h"

namespace vt::test {
namespace {

// The tests build planner files with PlannerWriter and follow them along two routes. Some hand the
// bytes straight to ReadPlannerData and inspect the returned items, styles and error text. Others
// save them with WriteData and run PlannerImport, then look at the global notes, folders and
// contacts and at the recorded message boxes. The fixture points XDG_DATA_HOME into the test's own
// folder, so the command finds its file there. Answers to message boxes have to be queued before
// the command runs.
class Planner : public NotebookFixture {
 protected:
  void SetUp() override {
    NotebookFixture::SetUp();
    // The old value is copied into a string before setenv, since the pointer from getenv may no
    // longer hold it afterwards. hadXdg_ tells an unset variable from an empty one, so that
    // TearDown can restore either state.
    const char* old = std::getenv("XDG_DATA_HOME");
    oldXdg_ = old ? old : "";
    hadXdg_ = old != nullptr;
    setenv("XDG_DATA_HOME", (dir_.path() + "/xdg").c_str(), 1);
    // An ofstream creates a file but not its folder, so without this step WriteData would write
    // nothing and report nothing.
    std::filesystem::create_directories(dir_.path() + "/xdg/Plandeck");
  }
  void TearDown() override {
    if (hadXdg_)
      setenv("XDG_DATA_HOME", oldXdg_.c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
    NotebookFixture::TearDown();
  }
  // The temporary stream closes at the end of the statement, so the bytes are on disk before an
  // import reads them. Each call replaces the whole previous file.
  void WriteData(const std::string& bytes) { std::ofstream(PlannerDataPath(), std::ios::binary) << bytes; }
  // Runs the command, answering Yes to its question.
  void Import() {
    Boxes().answers.push_back(static_cast<int32_t>(MsgResult::Yes));
    PlannerImport(frmMain());
  }
  std::vector<std::shared_ptr<clsNote>> Notes() { return gNotes.mItems.All(); }
  std::shared_ptr<clsFolder> FolderOf(const clsNote& n) { return gFolders.Item(n.NoteFolder); }
  std::string oldXdg_;
  bool hadXdg_ = false;
};

TEST_F(Planner, DataFileLivesInTheXdgDataFolder) {
  EXPECT_EQ(PlannerDataPath(), dir_.path() + "/xdg/Plandeck/PlandeckData.pdx");
  const char* home = std::getenv("HOME");
  const std::string oldHome = home ? home : "";
  // The path under HOME is used only while XDG_DATA_HOME is unset. TearDown restores that
  // variable, but HOME has to be put back here; the EXPECT checks do not leave the test on
  // failure, so the restoring lines are still reached.
  unsetenv("XDG_DATA_HOME");
  setenv("HOME", dir_.path().c_str(), 1);
  EXPECT_EQ(PlannerDataPath(), dir_.path() + "/.local/share/Plandeck/PlandeckData.pdx");
  if (home)
    setenv("HOME", oldHome.c_str(), 1);
  else
    unsetenv("HOME");
}

// Version 18 lies just below 19, the first version whose items carry a key and a date. The reader
// therefore has to supply values for what the file lacks instead of reading the next bytes as
// those fields.
TEST_F(Planner, Version18ItemsHaveNoKeyTheImportTimeAndWhiteBackground) {
  PlannerWriter w(18);
  PlannerItemSpec a, b;
  a.subject = "First";
  b.subject = "Second";
  a.links = {{"Site", "https://example.org/"}};
  // A quarter of a day is exact in binary, so the comparison below can ask for equality.
  const OleDate importTime = 45123.25;
  // Three list records make 15 texts in this version. A reader taking two texts per record, as in
  // later versions, would leave nine unread and take them for the blocks that follow.
  PlannerData d = ReadPlannerData(w.File({a, b}, 3), importTime);
  ASSERT_EQ(d.error, "");
  EXPECT_EQ(d.version, 18);
  ASSERT_EQ(d.items.count(), 2);
  for (const auto& it : d.items.All()) {
    EXPECT_EQ(it->ItemKey, "");
    EXPECT_EQ(it->ItemDate, importTime);
    EXPECT_EQ(it->RichBackground, 0xFFFFFF);
    EXPECT_EQ(it->ItemShared, 0);
    EXPECT_EQ(it->Popups, 0);
    // Contacts are written from version 95 on, so the list stays empty here.
    EXPECT_EQ(it->colContacts.count(), 0);
  }
  // Collections count from 1, so Item(2) is the second item written.
  EXPECT_EQ(d.items.Item(2)->subject, "Second");
  EXPECT_EQ(d.items.Item(1)->colURLs.Item(1)->URL, "https://example.org/");
  // The old list block (five texts per record) was read, so the styles follow in place.
  ASSERT_EQ(d.styles.count(), 1);
  EXPECT_EQ(d.styles.Item(1)->Font, "Arial");
  // A style has its own background only from version 79; below that it comes out white.
  EXPECT_EQ(d.styles.Item(1)->Background, 0xFFFFFF);
  // The writer sets the first of five integers to 1 and the other four to 0, which lets Bold and
  // Italic be told apart.
  EXPECT_TRUE(d.styles.Item(1)->Bold);
  EXPECT_FALSE(d.styles.Item(1)->Italic);
  EXPECT_EQ(d.styles.Item(1)->fBullet, 1);
}

// Version 107 is the highest one the writer distinguishes, so each optional field is present. The
// values set below differ from the defaults of PlannerItemSpec, so a skipped or shifted field
// shows up as a wrong value.
TEST_F(Planner, Version107ReadsEveryOptionalField) {
  PlannerWriter w(107);
  PlannerItemSpec it;
  it.key = "KEY-1";
  it.date = 45001.5;
  it.shared = 1;
  it.properties = 5;
  it.duration = 90;
  it.background = 0x123456;
  it.popups = 1;
  it.quickLink = 4;
  it.hasTime = 1;
  it.webUrl = "https://example.org/start";
  it.street = "1 Main St";
  it.zip = "12345";
  it.phoneCell = "555-0100";
  it.emailWork = "w@example.org";
  it.emailAlt = "alt@example.org";
  it.windowState = 2;
  it.tabSelected = 3;
  // The names are deliberately out of alphabetical order: "A site" found at Item(2) shows that
  // file order is kept.
  it.links = {{"B site", "https://b.example/"}, {"A site", "https://a.example/"}};
  // Bob's empty texts still take up a two-byte length each, and the reader has to step over them
  // to reach his address in the sixth place.
  it.contacts = {{"Ann", "1", "2", "3", "4", "ann@example.org"}, {"Bob", "", "", "", "", "bob@example.org"}};
  // The import time of 1 must not appear anywhere, because this version brings its own date of
  // 45001.5.
  PlannerData d = ReadPlannerData(w.File({it}), 1);
  ASSERT_EQ(d.error, "");
  ASSERT_EQ(d.items.count(), 1);
  const clsPDItem& r = *d.items.Item(1);
  EXPECT_EQ(r.ItemKey, "KEY-1");
  EXPECT_EQ(r.ItemDate, 45001.5);
  EXPECT_EQ(r.ItemShared, 1);
  EXPECT_EQ(r.xProperties, 5);
  EXPECT_EQ(r.xDuration, 90);
  EXPECT_EQ(r.RichBackground, 0x123456);
  EXPECT_EQ(r.Popups, 1);
  EXPECT_EQ(r.QuickLinkIndex, 4);
  EXPECT_EQ(r.hasTime, 1);
  EXPECT_EQ(r.WebURL, "https://example.org/start");
  EXPECT_EQ(r.WebUsername, "user");
  EXPECT_EQ(r.ContactStreet, "1 Main St");
  EXPECT_EQ(r.ContactZip, "12345");
  EXPECT_EQ(r.ContactPhoneCell, "555-0100");
  EXPECT_EQ(r.ContactEmailWork, "w@example.org");
  EXPECT_EQ(r.ContactEmailAlt, "alt@example.org");
  EXPECT_EQ(r.windowState, 2);
  EXPECT_EQ(r.ItemTabSelected, 3);
  ASSERT_EQ(r.colURLs.count(), 2);
  EXPECT_EQ(r.colURLs.Item(2)->name, "A site");
  ASSERT_EQ(r.colContacts.count(), 2);
  EXPECT_EQ(r.colContacts.Item(1)->pager, "4");
  EXPECT_EQ(r.colContacts.Item(2)->emailH, "bob@example.org");
  ASSERT_EQ(d.styles.count(), 1);
  EXPECT_EQ(d.styles.Item(1)->Background, 0xEEEEEE);
}

TEST_F(Planner, ImportMakesNotesWithSitesInTheDefaultMailbox) {
  PlannerWriter w(107);
  PlannerItemSpec it;
  it.subject = "Call the bank";
  it.rich = "{\\rtf1 Ask about \\b fees\\b0 .}";
  it.project = "Errands";
  it.priority = "Critical";
  it.background = 0x00FFFF;
  it.webUrl = "https://bank.example/";
  it.hasDate = 1;
  it.hasTime = 1;
  it.start = 45200.75;
  it.duration = 30;
  it.nextAlarm = 45200.7;
  it.done = 0;
  it.active = 1;
  it.links = {{"Bank", "https://bank.example/"}, {"Rates", "https://bank.example/rates"}};
  WriteData(w.File({it}));
  // Counted before the import, so that the new project "Errands" must account for exactly one more
  // folder.
  const int32_t folders = gFolders.count();
  Import();
  EXPECT_EQ(gReady, 1);
  ASSERT_EQ(gNotes.count(), 1);
  // The vector returned by Notes() is gone after this line, but the note lives on because gNotes
  // still holds it.
  const clsNote& n = *Notes()[0];
  EXPECT_EQ(n.NoteAccount, "A1");
  ASSERT_TRUE(FolderOf(n));
  EXPECT_EQ(FolderOf(n)->folderName, "Errands");
  EXPECT_EQ(FolderOf(n)->FolderAccount, "A1");
  EXPECT_EQ(gFolders.count(), folders + 1);
  EXPECT_NE(frmMain().folderTree.FindKey(n.NoteFolder), -1);  // its tree node is there
  EXPECT_EQ(n.NoteSubject, "Call the bank");
  EXPECT_EQ(n.NoteText, it.rich);
  EXPECT_EQ(n.NoteBackColor, 0x00FFFF);
  EXPECT_EQ(n.NoteURL, "https://bank.example/");
  EXPECT_EQ(n.NoteHasDate, 1);
  EXPECT_EQ(n.NoteHasTime, 1);
  // The note's date comes from the item's start, not from its item date, which is still the
  // default 45000.5 here.
  EXPECT_EQ(n.NoteDate, 45200.75);
  EXPECT_EQ(n.NoteDuration, 30);
  // 45200.7 has no exact binary form, yet equality holds because the same eight bytes pass through
  // the file unchanged.
  EXPECT_EQ(n.NoteNextAlarm, 45200.7);
  EXPECT_EQ(n.NoteFlag, 1);
  EXPECT_EQ(n.NotePriority, 4);
  ASSERT_EQ(n.NoteSites.count(), 2);
  EXPECT_EQ(n.NoteSites.Item(1)->SiteName, "Bank");
  EXPECT_EQ(n.NoteSites.Item(2)->SiteAddress, "https://bank.example/rates");
  // The question was asked first.
  ASSERT_EQ(Titles(), std::vector<std::string>{"Import Plandeck"});
  EXPECT_EQ(Boxes().requests[0].buttons, MsgButtons::YesNo);
}

// PlannerPriority sees only the text, so any difference between versions has to be made while the
// file is read. "Active" in version 60 is read as "Warning" and gives 3; in version 70 it stays
// "Active", which is no known name, and gives 0.
TEST_F(Planner, PriorityTexts) {
  // Old files (below 66) still use the old names; "Active" means "Warning" only there.
  struct Case {
    int16_t version;
    const char* text;
    int16_t priority;
  } cases[] = {{60, "Active", 3},    {70, "Active", 0},   {60, "Pending", 2}, {60, "Proposed", 1},
               {107, "Critical", 4}, {107, "Warning", 3}, {107, "Task", 2},   {107, "Question", 1},
               {107, "critical", 0}, {107, "", 0},        {60, "Note", 0}};
  // Names must match in case: "critical" gives 0, as do an empty and an unknown text.
  for (const auto& c : cases) {
    PlannerWriter w(c.version);
    PlannerItemSpec it;
    it.priority = c.text;
    PlannerData d = ReadPlannerData(w.File({it}), 1);
    // This must stop the test on failure, as the next line needs the first item to exist.
    ASSERT_EQ(d.error, "") << c.version << " " << c.text;
    EXPECT_EQ(PlannerPriority(d.items.Item(1)->priority), c.priority) << c.version << " " << c.text;
  }
  // And end to end through the command.
  for (int16_t v : {60, 70}) {
    // An import adds notes without replacing earlier ones, so the count of 1 below needs an empty
    // collection in each round.
    gNotes.Clear();
    PlannerWriter w(v);
    PlannerItemSpec it;
    it.priority = "Active";
    WriteData(w.File({it}));
    Import();
    ASSERT_EQ(gNotes.count(), 1);
    EXPECT_EQ(Notes()[0]->NotePriority, v == 60 ? 3 : 0);
  }
}

TEST_F(Planner, ProjectsFindTheirFolderIgnoringCaseWithinTheDefaultMailbox) {
  PlannerWriter w(107);
  std::vector<PlannerItemSpec> items(6);
  items[0].project = "Garden";
  items[1].project = "GARDEN";
  items[2].project = "work";  // the default mailbox's Work folder
  items[3].project = "";      // one folder with an empty name for both
  items[4].project = "";
  items[5].project = "Trash";       // matches by name, as any folder does
  AddFolder("X2", "A2", "Garden");  // another mailbox's folder is not taken
  WriteData(w.File(items));
  // Taken after the other mailbox's folder was added, so the differences below count only what the
  // import creates.
  const int32_t folders = gFolders.count();
  Import();
  ASSERT_EQ(gNotes.count(), 6);
  auto notes = Notes();
  EXPECT_EQ(notes[0]->NoteFolder, notes[1]->NoteFolder);
  // The folder keeps the spelling of the first item that named it.
  EXPECT_EQ(FolderOf(*notes[0])->folderName, "Garden");
  EXPECT_EQ(FolderOf(*notes[0])->FolderAccount, "A1");
  EXPECT_EQ(notes[2]->NoteFolder, "W1");
  EXPECT_EQ(notes[3]->NoteFolder, notes[4]->NoteFolder);
  EXPECT_EQ(FolderOf(*notes[3])->folderName, "");
  EXPECT_EQ(notes[5]->NoteFolder, "T1");
  // The two new folders are "Garden" and the one with the empty name; "work" and "Trash" find
  // folders that already exist.
  EXPECT_EQ(gFolders.count(), folders + 2);
  // A second run makes every note again but no folder.
  Import();
  EXPECT_EQ(gNotes.count(), 12);
  EXPECT_EQ(gFolders.count(), folders + 2);
}

// Many projects, each named by two items in different case: one folder each, the tree in
// its order once the import ends, and every address one contact.
TEST_F(Planner, ManyProjectsGetOneFolderEachAndTheTreeIsSortedAfterwards) {
  PlannerWriter w(107);
  std::vector<PlannerItemSpec> items(3000);
  for (std::size_t i = 0; i < items.size(); ++i) {
    // 7 and 1500 share no factor, so the first 1500 items use each number once, in scattered
    // order, and the second half repeats the same sequence. Item 1 gives 7, and item 1501 gives
    // 10507 % 1500, again 7, in lower case.
    items[i].project = std::string(i < 1500 ? "PROJECT " : "project ") + std::to_string((i * 7) % 1500);
    // The 3000 items share 1000 addresses, each used three times, hence 1000 new contacts.
    items[i].emailWork = "p" + std::to_string(i % 1000) + "@example.org";
  }
  WriteData(w.File(items));
  const int32_t folders = gFolders.count(), contacts = gContacts.count();
  Import();
  EXPECT_EQ(gNotes.count(), 3000);
  EXPECT_EQ(gFolders.count(), folders + 1500);
  EXPECT_EQ(gContacts.count(), contacts + 1000);
  auto notes = Notes();
  EXPECT_EQ(FolderOf(*notes[1])->folderName, "PROJECT 7");
  EXPECT_EQ(notes[1501]->NoteFolder, notes[1]->NoteFolder);  // "project 7" finds it
  auto& tree = frmMain().folderTree.nodes;
  // Reads the texts of the mailbox's child nodes afresh on each call, so the order before and
  // after Sort can be compared.
  auto texts = [&] {
    std::vector<std::string> out;
    for (int32_t c : tree.Children(tree.FindKey("A1"))) out.push_back(tree.Item(c)->Text);
    return out;
  };
  const std::vector<std::string> imported = texts();
  // Sorting a tree already in order changes nothing, so equal lists show that the import left it
  // sorted.
  frmMain().folderTree.Sort();
  EXPECT_EQ(texts(), imported);
}

TEST_F(Planner, WorkAndHomeAddressesBecomeContacts) {
  PlannerWriter w(107);
  std::vector<PlannerItemSpec> items(4);
  items[0].contactName = "Ann Baker";
  items[0].emailWork = "ann@work.example";
  items[0].emailHome = "ann@home.example";
  // A contact named by the subject gets no "(w)" or "(h)" after its name, unlike one named by
  // contactName.
  items[1].subject = "Plumber";  // no name: the subject names the contact
  items[1].emailHome = "plumber@example.org";
  items[2].contactName = "Known";
  // The address differs from the known contact's only in case, so no second contact is made. The
  // home address of the same item is still added, as "Known (h)".
  items[2].emailWork = "KNOWN@example.org";  // already a contact of the mailbox
  items[2].emailHome = "new@example.org";
  items[3].contactName = "Nobody";  // no address, no contact
  auto known = std::make_shared<clsContact>();
  known->SetContactKey("C0");
  known->ContactAccountKey = "A1";
  known->SetContactEmail("known@example.org");
  known->SetContactName("Known");
  gContacts.Add(known);
  WriteData(w.File(items));
  Import();
  std::vector<std::string> got;
  gContacts.mItems.ForEach([&](const std::shared_ptr<clsContact>& c) {
    // C0 was put there by the test itself and is left out of the comparison.
    if (c->ContactKey() != "C0")
      got.push_back(c->ContactName() + "|" + c->ContactEmail() + "|" + c->ContactAccountKey.str());
  });
  // The order is checked too: contacts follow the items, with the work address before the home
  // address.
  EXPECT_EQ(got, (std::vector<std::string>{"Ann Baker (w)|ann@work.example|A1", "Ann Baker (h)|ann@home.example|A1",
                                           "Plumber|plumber@example.org|A1", "Known (h)|new@example.org|A1"}));
  // The contacts lie in the note's folder.
  gContacts.mItems.ForEach([&](const std::shared_ptr<clsContact>& c) {
    if (c->ContactKey() != "C0") {
      EXPECT_EQ(gFolders.Item(c->ContactFolder)->folderName, "Project");
    }
  });
}

TEST_F(Planner, MissingFileRefusalAndBusyClientImportNothing) {
  // With no file written yet, the command shows its error without asking anything, so no answer is
  // queued.
  PlannerImport(frmMain());
  ASSERT_EQ(Boxes().requests.size(), 1u);
  EXPECT_EQ(Boxes().requests[0].title, "Plandeck not found");
  EXPECT_EQ(Boxes().requests[0].text, "Plandeck is not installed on your computer.");
  EXPECT_EQ(Boxes().requests[0].icon, MsgIcon::Critical);
  EXPECT_EQ(gReady, 1);

  PlannerWriter w(107);
  WriteData(w.File({PlannerItemSpec{}}));
  // Cleared so that Titles() reports only the run that follows.
  Boxes().requests.clear();
  Boxes().answers.push_back(static_cast<int32_t>(MsgResult::No));
  PlannerImport(frmMain());
  EXPECT_EQ(Titles(), std::vector<std::string>{"Import Plandeck"});
  EXPECT_EQ(gNotes.count(), 0);
  EXPECT_EQ(gReady, 1);

  // Without a default mailbox there is nowhere to import to.
  gAccounts.Item("A1")->AccountDefault = 0;
  Boxes().requests.clear();
  Import();
  // The answer is Yes this time, so a second box follows the question, under the same title.
  EXPECT_EQ(Titles(), (std::vector<std::string>{"Import Plandeck", "Import Plandeck"}));
  EXPECT_EQ(gNotes.count(), 0);
  EXPECT_EQ(gReady, 1);
  // Restored so that gReady alone can hold the command back in the last case.
  gAccounts.Item("A1")->AccountDefault = 1;

  Boxes().requests.clear();
  // A client that is not ready is turned away before the question, and gReady stays 0: the command
  // may set it back to 1 only if it was ready at the start.
  gReady = 0;
  PlannerImport(frmMain());
  EXPECT_TRUE(Boxes().requests.empty());
  EXPECT_EQ(gReady, 0);
}

TEST_F(Planner, DamagedFilesShowErrorAndImportNothing) {
  PlannerWriter w(107);
  PlannerItemSpec it;
  it.links = {{"a", "b"}};
  it.contacts = {{"n", "1", "2", "3", "4", "e@example.org"}};
  it.emailWork = "w@example.org";
  // Two items with links and contacts give the cuts counts, texts and numbers to fall into, and a
  // complete first item before many of them.
  const std::string whole = w.File({it, it});
  const int32_t folders = gFolders.count();
  const int32_t contacts = gContacts.count();
  // Cut at every length inside the file, items block and tail alike.
  for (std::size_t cut = 1; cut < whole.size(); cut += 7) {
    // The cuts fall at 1, 8, 15 and so on. Seven shares no factor with the 2, 4 and 8 byte
    // numbers, so they are not tied to field boundaries.
    WriteData(whole.substr(0, cut));
    Boxes().requests.clear();
    Import();
    ASSERT_EQ(Titles(), (std::vector<std::string>{"Import Plandeck", "Error"})) << cut;
    EXPECT_EQ(Boxes().requests[1].text, "Input past end of file");
    EXPECT_EQ(Boxes().requests[1].icon, MsgIcon::Critical);
    // Nothing may be added even when whole items precede the cut or only the tail is short: an
    // import takes the complete file or none of it.
    ASSERT_EQ(gNotes.count(), 0) << cut;
    ASSERT_EQ(gFolders.count(), folders);
    ASSERT_EQ(gContacts.count(), contacts);
    EXPECT_EQ(gReady, 1);
  }
}

TEST_F(Planner, HugeAndNegativeLengthsAreRefused) {
  // Each case patches one length field of a valid file.
  PlannerWriter head(107);
  // The fields are written by hand up to the subject, in the order PlannerWriter::Item uses for
  // version 107, so the next four bytes are read as the length of the rich text.
  head.Header();
  head.Long(1);
  head.IStr("KEY");
  head.Date(45000);
  head.Integer(0);
  head.IStr("a");
  head.IStr("b");
  head.Integer(1);
  head.IStr("subject");
  std::string prefix = head.Bytes();
  struct Case {
    // The first tail, F0 FF FF 7F, is 0x7FFFFFF0 in little-endian order, or 2,147,483,632 bytes
    // claimed with one present. The second is -1. The two get different errors.
    std::string tail;
    const char* error;
  } cases[] = {
      {std::string("\xF0\xFF\xFF\x7F", 4) + "x", "Input past end of file"},  // rich text claims 2 GB
      {std::string("\xFF\xFF\xFF\xFF", 4), "Bad record length"},             // negative length
  };
  for (const auto& c : cases) {
    PlannerData d = ReadPlannerData(prefix + c.tail, 1);
    EXPECT_EQ(d.error, c.error);
    // An item that breaks off part-way is not added to the collection.
    EXPECT_EQ(d.items.count(), 0);
    EXPECT_FALSE(d.itemsComplete);
  }
  // An item count of 2^31 - 1 in a tiny file stops at the first item.
  PlannerWriter many(107);
  many.Header();
  many.Long(0x7FFFFFFF);
  int32_t calls = 0;
  // The callback runs once although none of the first item can be read; the loop ends there
  // instead of following the claimed count.
  PlannerData d = ReadPlannerData(many.Bytes(), 1, [&](int32_t, int32_t) { ++calls; });
  EXPECT_EQ(d.error, "Input past end of file");
  EXPECT_EQ(calls, 1);
  // A negative 16-bit text length.
  PlannerWriter neg(107);
  // Written without Header(), which always gives a text its true length. Version and date come
  // first, so -5 stands where the length of the header text belongs.
  neg.Integer(107);
  neg.Date(1);
  neg.Integer(-5);
  EXPECT_EQ(ReadPlannerData(neg.Bytes(), 1).error, "Bad record length");
}

TEST_F(Planner, VersionBelowOneImportsNothingQuietly) {
  PlannerWriter w(0);
  // The file is nothing but a two-byte version. No "Error" box follows, so the reader must stop at
  // the version instead of running into the end of the file.
  w.Integer(0);
  WriteData(w.Bytes());
  Import();
  EXPECT_EQ(Titles(), std::vector<std::string>{"Import Plandeck"});
  EXPECT_EQ(gNotes.count(), 0);
  EXPECT_EQ(gReady, 1);
}

TEST_F(Planner, ProgressWindowsFollowTheItems) {
  PlannerWriter w(107);
  WriteData(w.File(std::vector<PlannerItemSpec>(3)));
  std::vector<std::string> log;
  // All four callbacks write to one log, so their order relative to each other is checked as well.
  PlannerProgress p;
  p.open = [&](const std::string& caption, const std::string& label, int32_t max) {
    log.push_back("open " + caption + "|" + label + "|" + std::to_string(max));
  };
  p.value = [&](int32_t v) { log.push_back(std::to_string(v)); };
  p.close = [&] { log.push_back("close"); };
  p.beep = [&] { log.push_back("beep"); };
  // Queued by hand because the Import() helper does not pass on a progress object.
  Boxes().answers.push_back(static_cast<int32_t>(MsgResult::Yes));
  PlannerImport(frmMain(), p);
  // Reading and distributing each get a window of their own, counted from 1 to the number of
  // items. The first closes before the second opens, and the beep comes once, after both.
  EXPECT_EQ(log,
            (std::vector<std::string>{"open Import Plandeck|Reading Plandeck items, please wait...|3", "1", "2", "3",
                                      "close", "open Import Plandeck|Distributing imported items, please wait...|3",
                                      "1", "2", "3", "close", "beep"}));
}

}  // namespace
}  // namespace vt::test
