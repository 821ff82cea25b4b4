/*
 * Checks how notes are stored, how their date and sort texts are made and how the notebook list
 * follows them. OldFile builds the bytes of a chosen file version from a few OldNote values, and
 * Load passes them to gNotes.Decode without a file on disk; the same bytes serve as the expected
 * result of Encode. The list tests change gNotes and look at the rows of the main window, which
 * depend on the selected node and on the notebook being shown. Both are global, so the order of
 * steps within a test matters.
 */
#include <gtest/gtest.h>

#include "base/dates.h"
#include "records/collection_events.h"
#include "tests/message_stores/fixture.h"

namespace vt::test {
namespace {

// 5 March 2004, 07:08:09. It comes back below as "20040305070809", "03/05/04" and "07:08 AM".
const OleDate kDate = MakeDate(2004, 3, 5, 7, 8, 9);

// Holds only what the tests vary; WriteOld writes the other fields as constants. The count of
// sites may be zero or negative, to try counts that a reader must not follow.
struct OldNote {
  std::string key = "N1", account = "A1";
  int32_t sites = 1;  // count written in the Sites block
};

// One record as a file of version v holds it, from the store's table.
void WriteOld(StoreWriter& w, int16_t v, const OldNote& n) {
  // The fields carry no names in the file, so the reader knows them by order and width alone. A
  // line moved, added or dropped here shifts everything after it.
  w.LStr(n.key);
  w.Integer(2);  // state
  w.Long(9000);  // width
  w.Long(8000);  // height
  w.LStr(n.account);
  w.LStr("F1");
  w.LStr("type");
  w.LStr("subject");
  w.LStr("{\\rtf1 text}");
  // A newer version puts its fields in the midst of the older layout: done from 14, this colour
  // from 15, the next alarm from 16 and the sites from 17. These limits have to agree with the
  // table of cases in OlderVersions.
  if (v >= 15) w.Colour(0x123456);
  w.LStr("http://x");
  w.Flag(1);               // favorite
  w.Flag(1);               // flag
  if (v >= 14) w.Flag(1);  // done
  w.Integer(3);            // priority
  w.Date(kDate);
  w.Flag(1);  // has date
  w.Flag(1);  // has time
  w.LStr("stored time string");
  w.Long(15);  // lead
  w.Long(90);  // duration
  if (v >= 16) w.Date(kDate + 1);
  // Five different values, so that fields read in the wrong order would show. Status comes last
  // and is therefore expected as 5.
  for (int16_t i = 1; i <= 5; ++i) w.Integer(i);  // to-do, open URL, repeat, warning, status
  if (v >= 17) {
    w.Integer(1);
    w.Long(n.sites);
    // With a count of zero or less nothing is written, and the next note's key follows the count
    // directly.
    for (int32_t i = 0; i < n.sites; ++i) {
      w.IStr("name");
      w.IStr("address");
    }
  }
}

std::string OldFile(int16_t v, const std::vector<OldNote>& notes) {
  StoreWriter w;
  w.Integer(v);
  w.Long(static_cast<int32_t>(notes.size()));
  for (const auto& n : notes) WriteOld(w, v, n);
  return w.Data();
}

void Load(const std::string& bytes) {
  StoreReader r(bytes);
  gNotes.Decode(r);
}

using NotesTest = MessageStoreTest;

TEST_F(NotesTest, OlderVersions) {
  Load(OldFile(12, {OldNote{}}));
  EXPECT_EQ(gNotes.count(), 0);
  EXPECT_EQ(gNotes.ReadOK, 0) << "too old to read is a failed read: the file is kept aside";
  struct Case {
    int16_t v;
    int16_t done;
    int32_t back;
    OleDate alarm;
    int32_t sites;
  };
  // Each row names a version and what a note read from it must hold. A field the version does not
  // have yet comes out as zero.
  const Case cases[] = {{13, 0, 0, 0, 0},
                        {14, 1, 0, 0, 0},
                        {15, 1, 0x123456, 0, 0},
                        {16, 1, 0x123456, kDate + 1, 0},
                        {17, 1, 0x123456, kDate + 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.v);
    gNotes.Clear();
    // The second note is the one checked: if the reader took too much or too little for the first,
    // N2 would start at the wrong byte and its fields would not fit.
    Load(OldFile(c.v, {OldNote{}, OldNote{.key = "N2"}}));
    ASSERT_EQ(gNotes.count(), 2);
    EXPECT_EQ(gNotes.ReadOK, 1);
    auto n = gNotes.Item(2);
    EXPECT_EQ(n->NoteDone, c.done);
    EXPECT_EQ(n->NoteBackColor, c.back);
    EXPECT_EQ(n->NoteNextAlarm, c.alarm);
    EXPECT_EQ(n->NoteSites.count(), c.sites);
    EXPECT_EQ(n->NoteStatus, 5);
    EXPECT_EQ(n->NoteDuration, 90);
    EXPECT_EQ(n->NoteTimeString, "20040305070809");  // set anew by Add
  }
}

TEST_F(NotesTest, SavedFileIsVersion17FieldByField) {
  Load(OldFile(17, {OldNote{}}));
  ASSERT_EQ(gNotes.count(), 1);
  // Loading replaced this text with one made from the date. It is put back so that the bytes can
  // match those of OldFile in this field too.
  gNotes.Item(1)->NoteTimeString = "stored time string";
  StoreWriter w;
  (void)gNotes.Encode(w);
  EXPECT_EQ(w.Data(), OldFile(17, {OldNote{}}));
}

TEST_F(NotesTest, NotesOfUnknownMailboxesAreDroppedAndSitesCountsOfZeroOrLess) {
  // N2 belongs to a mailbox that does not exist. It has to be read to its end before it is
  // dropped, or N3 would not be found; then N3 moves up to place 2 and N4 to place 3. ReadOK stays
  // 1, as a dropped note is no damage to the file.
  Load(OldFile(17, {OldNote{.key = "N1", .sites = 0}, OldNote{.key = "N2", .account = "gone"},
                    OldNote{.key = "N3", .sites = -4}, OldNote{.key = "N4"}}));
  ASSERT_EQ(gNotes.count(), 3);
  EXPECT_EQ(gNotes.Item(2)->NoteKey, "N3");
  EXPECT_EQ(gNotes.Item(2)->NoteSites.count(), 0);
  EXPECT_EQ(gNotes.Item(3)->NoteSites.count(), 1);
  EXPECT_EQ(gNotes.ReadOK, 1);
  // An unknown key changes nothing: of the three notes only N1 goes, which leaves 2.
  gNotes.Remove("N9");
  gNotes.Remove("N1");
  EXPECT_EQ(gNotes.count(), 2);
}

TEST_F(NotesTest, TimeStringDatesAndTimes) {
  auto n = std::make_shared<clsNote>();
  n->NoteKey = "K";
  gNotes.Add(n);
  // A note without a date gets fourteen nines, as many digits as a real date and time have, so it
  // sorts after them.
  EXPECT_EQ(n->NoteTimeString, "99999999999999");
  EXPECT_EQ(n->GetDates(), "");
  EXPECT_EQ(n->GetTimes(), "");

  clsNote d;
  d.NoteDate = kDate;
  d.NoteHasDate = 1;
  // The duration counts days while the note has no time, so 2 leads from the 5th to the 7th. With
  // a time it counts minutes: 90 leads from 07:08 to 08:38.
  d.NoteDuration = 2;
  EXPECT_EQ(d.GetDates(), "03/05/04...03/07/04");
  d.NoteHasTime = 1;
  d.NoteDuration = 90;
  EXPECT_EQ(d.GetDates(), "03/05/04");
  EXPECT_EQ(d.GetTimes(), "07:08 AM...08:38 AM");
  d.NoteDuration = 24 * 60;  // wraps to the same time of day
  EXPECT_EQ(d.GetTimes(), "07:08 AM...07:08 AM");
  d.NoteDuration = 40000;  // past a 16-bit minute
  EXPECT_EQ(d.GetTimes(), "Error");
  d.NoteDate = 1e12;
  EXPECT_EQ(d.GetDates(), "Error");
}

TEST_F(NotesTest, SortTexts) {
  auto& h = frmMain().notebookList.rows.ColumnHeaders;
  // Makes six fresh headers and tags the given column, counted from 1; 0 tags none. GetSortString
  // takes its column from these headers in the main window, so the tag has to be set before the
  // text is asked for.
  auto mark = [&](int column) {
    h.assign(6, {});
    if (column) h[static_cast<std::size_t>(column - 1)].Tag = "1";
  };
  clsNote n;
  n.NoteSubject = "Hi";
  mark(4);
  // The subject is brought to 64 characters, padded with blanks (2 and 62) or cut (from 70).
  EXPECT_EQ(n.GetSortString(), "Hi" + std::string(62, ' '));
  n.NoteSubject = std::string(70, 'a');
  EXPECT_EQ(n.GetSortString(), std::string(64, 'a'));
  n.NoteSubject = "Hi";
  mark(0);
  // With no column tagged the text is made of a 1 for a note without a date, fourteen nines, a
  // digit for the priority and the subject.
  EXPECT_EQ(n.GetSortString(), "1" + std::string(14, '9') + "9Hi");
  n.NoteHasDate = 1;
  n.NoteDate = kDate;
  n.NotePriority = 4;
  // The 0 stands for a note with a date. The date is turned round, 99999999 - 20040305 = 79959694,
  // so later days give smaller texts. Six nines take the place of the time, which this note does
  // not have, and priority 4 gives the 1 before the subject.
  EXPECT_EQ(n.GetSortString(),
            "079959694999999"
            "1Hi");
  n.NotePriority = 7;
  mark(6);
  EXPECT_EQ(n.GetSortString(),
            "079959694999999"
            "0Hi");
  mark(2);
  n.NoteFlag = 1;
  EXPECT_EQ(n.GetSortString(), "0Hi");
  mark(3);
  // Markup with a font table but no words counts as a note without text and gives 1; with words in
  // it the digit is 0, so notes with text sort first.
  n.NoteText = "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0 }";
  EXPECT_EQ(n.GetSortString(), "1Hi");
  n.NoteText = "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0 words\\par}";
  EXPECT_EQ(n.GetSortString(), "0Hi");
}

TEST_F(NotesTest, RowsOnlyWhileTheNotebookShows) {
  auto add = [](const char* key, const char* folder, int16_t done) {
    auto n = std::make_shared<clsNote>();
    n->NoteKey = key;
    n->NoteAccount = "A1";
    n->NoteFolder = folder;
    n->NoteDone = done;
    gNotes.Add(n);
  };
  Select("A1");
  // Added while the notebook is not shown, and not made up for when the flag is set: the count
  // below is 1, for "root" alone.
  add("hidden", "A1", 0);
  EXPECT_EQ(frmMain().notebookList.rows.count(), 0);
  frmMain().mnuViewNotebookChecked = true;
  add("root", "A1", 0);
  // Neither of these two gets a row: the first is done, the second lies in F1 while A1 is
  // selected.
  add("done", "A1", 1);
  add("folder", "F1", 0);
  ASSERT_EQ(frmMain().notebookList.rows.count(), 1);
  EXPECT_EQ(frmMain().notebookList.rows.Item(1)->Tag, "Note");
  gNotes.Remove("root");
  EXPECT_EQ(frmMain().notebookList.rows.count(), 0);
}

// Notes every notification of gNotes as "+key" (added), "~key" (changed) or "-key"
// (removing).
struct NoteRecorder : CollectionListener<clsNote> {
  std::vector<std::string> heard;
  bool Added(const clsNote& n) override {
    heard.push_back("+" + n.NoteKey);
    return true;
  }
  void Changed(const clsNote& n) override { heard.push_back("~" + n.NoteKey); }
  void Removing(const clsNote& n) override { heard.push_back("-" + n.NoteKey); }
};

TEST_F(NotesTest, TheNotebookListFollowsAddedChangedAndDoneNotes) {
  NoteRecorder recorder;
  gNotes.events.Subscribe(&recorder);
  MainWindow& w = frmMain();
  Select("A1");
  w.mnuViewNotebookChecked = true;
  w.NotebookRedraw();  // shown: from here on the list keeps itself sorted
  auto note = [](const char* key, const char* folder, const char* subject, int16_t done = 0) {
    auto n = std::make_shared<clsNote>();
    n->NoteKey = key;
    n->NoteAccount = "A1";
    n->NoteFolder = folder;
    n->NoteSubject = subject;
    n->NoteDone = done;
    return n;
  };
  controls::ListView& rows = w.notebookList.rows;
  // Reads the keys in the order of the rows, so that comparing them checks the sorting as well.
  auto keys = [&] {
    std::vector<std::string> out;
    for (int32_t i = 1; i <= rows.count(); ++i) out.push_back(rows.Item(i)->Key);
    return out;
  };
  auto n1 = note("n1", "A1", "Beta"), n2 = note("n2", "F1", "Alpha");
  ASSERT_TRUE(gNotes.Add(n1));
  ASSERT_TRUE(gNotes.Add(n2));                            // another folder: heard, no row
  ASSERT_TRUE(gNotes.Add(note("n3", "A1", "Gamma", 1)));  // done: no row
  EXPECT_EQ(keys(), std::vector<std::string>{"n1"});

  // A changed note's row is made again from its fields and keeps its selection.
  rows.SelectOnly(1);
  n1->NoteSubject = "Delta";
  n1->NoteFlag = 1;
  gNotes.Changed("n1");
  const controls::ListItem* row = rows.FindKey("n1");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->ColumnText(4), "Delta");
  EXPECT_TRUE(row->Bold);
  EXPECT_TRUE(row->Selected);
  // A note moved into the selected node joins at its sorted place.
  n2->NoteFolder = "A1";
  gNotes.Changed("n2");
  EXPECT_EQ(keys(), (std::vector<std::string>{"n2", "n1"}));
  // A note marked done leaves the list; an unknown key tells no one.
  n1->NoteDone = 1;
  gNotes.Changed("n1");
  gNotes.Changed("nobody");
  EXPECT_EQ(keys(), std::vector<std::string>{"n2"});
  gNotes.Remove("n2");
  EXPECT_TRUE(keys().empty());
  // n3 was heard although it never had a row, since the recorder hears the collection and not the
  // list. "nobody" left no entry.
  EXPECT_EQ(recorder.heard, (std::vector<std::string>{"+n1", "+n2", "+n3", "~n1", "~n2", "~n1", "-n2"}));
  // The refill for the node finds what the notifications kept.
  w.NotebookRedraw();
  EXPECT_TRUE(keys().empty());

  // Only the installed window's list follows.
  {
    // Set up like the main window, with A1 selected and the notebook shown, so its list can stay
    // empty only because it is not the window that frmMain() gives.
    MainWindow other;
    other.mnuViewNotebookChecked = true;
    other.folderTree.AddAccount(*gAccounts.Item("A1"));
    other.folderTree.SelectKey("A1");
    ASSERT_TRUE(gNotes.Add(note("n4", "A1", "Epsilon")));
    EXPECT_EQ(other.notebookList.rows.count(), 0);
    EXPECT_EQ(keys(), std::vector<std::string>{"n4"});
  }
  // The recorder is local and gNotes outlives it, so it has to be taken off before the test ends.
  gNotes.events.Unsubscribe(&recorder);
}

TEST_F(NotesTest, TruncationAtEveryByte) {
  std::string bytes = OldFile(17, {OldNote{.key = "N1"}, OldNote{.key = "N2"}});
  // The two files differ in their count, but it has the same width in both, so this length is also
  // where N1 ends in the longer file. From that cut on one whole note is kept, while ReadOK stays
  // 0 because the second is incomplete.
  std::size_t firstEnd = OldFile(17, {OldNote{.key = "N1"}}).size();
  for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
    gNotes.Clear();
    Load(bytes.substr(0, cut));
    EXPECT_EQ(gNotes.ReadOK, 0) << cut;
    EXPECT_EQ(gNotes.count(), cut >= firstEnd ? 1 : 0) << cut;
  }
}

}  // namespace
}  // namespace vt::test
