// The notebook list pane in the main window: which notes a node lists, the sort orders,
// the row style, the hidden menu items, and new, open and delete through the pane's
// menu and list.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTextEdit>
#include <filesystem>

#include <fstream>
#include "platform/sound/sound.h"
#include "platform/widgets/list_view.h"
#include "records/store_file.h"
#include "tests/notebook/planner_writer.h"
#include "tests/notebook/window_fixture.h"
#include "tests/support/window_waits.h"

namespace vt::test {
namespace {

class Pane : public NotebookWindow {};

TEST_F(Pane, ItemsStayHiddenAndTheHiddenPaneListsNothing) {
  for (QAction* a :
       {pane().mnuViewNotebook(), pane().mnuMessagesNote(), pane().mnuMessagesSticky(), pane().mnuFilePlandeck()})
    EXPECT_FALSE(a->isVisible()) << a->text().toStdString();
  EXPECT_FALSE(pane().mnuViewNotebook()->isChecked());
  // They sit in their menus all the same.
  auto* messages = w().findChild<QMenu*>("mnuMessages");
  ASSERT_NE(messages, nullptr);
  EXPECT_TRUE(messages->actions().contains(pane().mnuMessagesNote()));
  EXPECT_TRUE(messages->actions().contains(pane().mnuMessagesSticky()));
  EXPECT_TRUE(qobject_cast<QMenu*>(w().mnuFileExit()->parent())->actions().contains(pane().mnuFilePlandeck()));
  gNotes.Add(Note("N1", "A1", "A1", "Root note"));
  Select("A1");
  EXPECT_EQ(w().notebookList.rows.count(), 0);
  EXPECT_FALSE(pane().list()->isVisible());
  w().show();
  ShowNotebook();
  EXPECT_EQ(Rows(), std::vector<std::string>{"N1"});
  EXPECT_TRUE(pane().list()->isVisible());
  EXPECT_FALSE(w().previewBrowser()->isVisible());  // the notebook stands in place of the preview
  pane().mnuViewNotebook()->trigger();
  EXPECT_FALSE(pane().list()->isVisible());
  EXPECT_TRUE(w().previewBrowser()->isVisible());
}

TEST_F(Pane, MembershipByNode) {
  ShowNotebook();
  gNotes.Add(Note("root", "A1", "A1", "In the mailbox"));
  gNotes.Add(Note("work", "A1", "W1", "In Work"));
  gNotes.Add(Note("plans", "A1", "P1", "In Plans below Work"));
  gNotes.Add(Note("trash", "A1", "T1", "In the Trash"));
  gNotes.Add(Note("office", "A2", "W2", "Other mailbox"));
  auto done = Note("done", "A1", "W1", "Done");
  done->NoteDone = 1;
  gNotes.Add(done);
  auto rich = Note("rich", "A1", "W1", "Plain subject", "{\\rtf1\\fs20 hello}");
  gNotes.Add(rich);
  struct Case {
    const char* node;
    int16_t subfolders;
    const char* find;
    std::vector<std::string> rows;
  } cases[] = {
      {"A1", 0, "", {"root"}},
      {"W1", 0, "", {"rich", "work"}},
      {"W1", 1, "", {"plans", "rich", "work"}},
      {"P1", 0, "", {"plans"}},
      {"T1", 0, "", {"trash"}},
      {"W2", 0, "", {"office"}},
      {"W1", 1, "PLANS", {"plans"}},
      // The stored rich text is searched, control words too.
      {"W1", 1, "fs20", {"rich"}},
      {"W1", 1, "nothing", {}},
  };
  for (const auto& c : cases) {
    gFolders.Item("W1")->FolderSubfolders = c.subfolders;
    w().messageList.txtFind = c.find;
    w().messageList.mSearching = *c.find ? 1 : 0;
    Select(c.node);
    auto rows = Rows();
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, c.rows) << c.node << " " << c.subfolders << " " << c.find;
  }
  // A note added between refills is placed in the sorted list at once.
  w().messageList.mSearching = 0;
  Select("W1");
  gNotes.Add(Note("late", "A1", "W1", "Late"));
  EXPECT_NE(w().notebookList.rows.IndexOf("late"), -1);
}

TEST_F(Pane, RowsShowIconsAndStyle) {
  ShowNotebook();
  auto critical = Note("crit", "A1", "W1", "Critical one", "{\\rtf1 text}");
  critical->NotePriority = 4;
  auto flaggedLow = Note("flag", "A1", "W1", "Flagged low");
  flaggedLow->NotePriority = 1;
  flaggedLow->NoteFlag = 1;
  auto empty = Note("empty", "A1", "W1", "", "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\b\\i\\par}");
  for (auto& n : {critical, flaggedLow, empty}) gNotes.Add(n);
  Select("W1");
  auto row = [&](const char* key) { return w().notebookList.rows.FindKey(key); };
  EXPECT_TRUE(row("crit")->Bold);
  EXPECT_EQ(row("crit")->ForeColor, 255);
  EXPECT_EQ(row("crit")->SubItemIcons[1], "paperclip");
  EXPECT_TRUE(row("flag")->Bold);
  EXPECT_EQ(row("flag")->ForeColor, 0);
  EXPECT_EQ(row("flag")->SubItemIcons[0], "flagged");
  EXPECT_EQ(row("empty")->SubItems[2], " ");
  EXPECT_EQ(row("empty")->SubItemIcons[2], "note");
  EXPECT_EQ(row("empty")->SubItemIcons[1], "");  // formatting alone is no text
  EXPECT_FALSE(row("empty")->Bold);
  // The view paints every column of a bold red row bold and red.
  auto* model = pane().list()->listModel();
  const int r = w().notebookList.rows.IndexOf("crit") - 1;
  for (int c = 0; c < 6; ++c) {
    EXPECT_TRUE(model->data(model->index(r, c), Qt::FontRole).value<QFont>().bold()) << c;
    EXPECT_EQ(model->data(model->index(r, c), Qt::ForegroundRole).value<QBrush>().color(), QColor(255, 0, 0)) << c;
  }
}

TEST_F(Pane, SortOrders) {
  ShowNotebook();
  auto add = [](const char* key, const char* subject, int16_t flag, const char* text, int16_t hasDate, double date,
                int16_t hasTime, int16_t priority) {
    auto n = Note(key, "A1", "W1", subject, text);
    n->NoteFlag = flag;
    n->NoteHasDate = hasDate;
    n->NoteDate = date;
    n->NoteHasTime = hasTime;
    n->NotePriority = priority;
    gNotes.Add(n);
  };
  add("a", "Alpha", 0, "", 1, 45000.0, 0, 0);
  add("b", "Bravo", 1, "{\\rtf1 text}", 1, 45000.5, 1, 1);
  add("c", "Charlie", 0, "{\\rtf1 text}", 0, 0, 0, 4);
  add("d", "Delta", 1, "", 1, 45001.0, 0, 2);
  add("e", "Echo", 0, "", 1, 45000.0, 0, 4);
  add("f", "Foxtrot", 0, "", 1, 45000.0, 0, 7);
  Select("W1");
  // No mark: by date (latest first, timed before untimed of the same day), then priority
  // (out-of-range values before Critical, None last), then subject.
  EXPECT_EQ(Rows(), (std::vector<std::string>{"d", "b", "f", "e", "a", "c"}));
  struct Case {
    int32_t column;
    std::vector<std::string> rows;
  } cases[] = {
      {2, {"b", "d", "a", "c", "e", "f"}},  // flagged first, then subject
      {3, {"b", "c", "a", "d", "e", "f"}},  // body with text first
      {4, {"a", "b", "c", "d", "e", "f"}}, {6, {"d", "b", "f", "e", "a", "c"}}, {5, {"d", "b", "f", "e", "a", "c"}},
  };
  const auto inboxHeaders = w().messageList.rows.ColumnHeaders;
  for (const auto& c : cases) {
    pane().ColumnClick(c.column);
    EXPECT_EQ(Rows(), c.rows) << c.column;
    EXPECT_EQ(w().notebookList.SortColumn(), c.column >= 5 ? 4 : c.column - 1);
    const auto& h = w().notebookList.rows.ColumnHeaders;
    for (int32_t k = 1; k <= 6; ++k) {
      const bool marked = k == c.column || (c.column >= 5 && k >= 5);
      EXPECT_EQ(h[k - 1].Tag, marked ? "1" : "0") << c.column << " " << k;
      const char* icon = marked ? "sorted" : k == 2 ? "flagged" : k == 3 ? "paperclip" : "";
      EXPECT_EQ(h[k - 1].Icon, icon) << c.column << " " << k;
    }
  }
  // A second click sorts the same way; the message list's headers never change.
  pane().ColumnClick(4);
  pane().ColumnClick(4);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"a", "b", "c", "d", "e", "f"}));
  EXPECT_EQ(w().messageList.rows.ColumnHeaders.size(), inboxHeaders.size());
  for (std::size_t k = 0; k < inboxHeaders.size(); ++k) {
    EXPECT_EQ(w().messageList.rows.ColumnHeaders[k].Tag, inboxHeaders[k].Tag);
    EXPECT_EQ(w().messageList.rows.ColumnHeaders[k].Icon, inboxHeaders[k].Icon);
  }
  // The hidden sort column, dragged wider, goes back to width 0.
  pane().list()->header()->resizeSection(0, 60);
  EXPECT_TRUE(vt::test::ServeUntil([&] {
    return w().notebookList.rows.ColumnHeaders[0].Width == 0 && pane().list()->header()->sectionSize(0) == 0;
  }));
}

TEST_F(Pane, NewNoteWithTextIsSavedAndAnEmptyOneIsDropped) {
  ShowNotebook();
  Select("W1");
  const int32_t before = gNumWindows;
  pane().mnuNotebookNew()->trigger();
  ui::frmNote* note = pane().lastNoteWindow();
  ASSERT_NE(note, nullptr);
  EXPECT_TRUE(note->isVisible());
  EXPECT_EQ(gNumWindows, before + 1);
  EXPECT_EQ(gNotes.count(), 0);  // in no collection while open
  QTest::keyClicks(note->txtName(), "Shopping");
  QTest::keyClicks(note->txtBody(), "Milk and bread");
  note->close();
  QApplication::processEvents();
  EXPECT_EQ(gNumWindows, before);
  ASSERT_EQ(gNotes.count(), 1);
  auto saved = gNotes.Item(1);
  EXPECT_EQ(saved->NoteSubject, "Shopping");
  EXPECT_EQ(saved->NoteAccount, "A1");
  EXPECT_EQ(saved->NoteFolder, "W1");
  EXPECT_EQ(saved->NoteBackColor, 0xFFFFFF);
  EXPECT_EQ(RichTextToPlain(saved->NoteText), "Milk and bread");
  EXPECT_EQ(Rows(), std::vector<std::string>{saved->NoteKey});
  // The store written by the next save holds it.
  ASSERT_TRUE(gNotes.WriteProperties());
  StoreReader r;
  ASSERT_TRUE(r.Open(gDataPath + "Notes.dat"));
  clsNotes back;
  back.Decode(r);
  ASSERT_EQ(back.count(), 1);
  EXPECT_EQ(back.Item(1)->NoteSubject, "Shopping");

  // A new note closed empty leaves nothing; the popup's item opens it as well.
  w().notebookList.rows.ClearSelection();
  QMenu* menu = pane().RightClick(QPoint(0, 0), -1, false);
  EXPECT_EQ(menu->defaultAction(), pane().mnuNotebookNew());
  pane().mnuNotebookNew()->trigger();
  ASSERT_NE(pane().lastNoteWindow(), nullptr);
  pane().lastNoteWindow()->close();
  QApplication::processEvents();
  EXPECT_EQ(gNotes.count(), 1);
  // Nothing opens without a selected tree node.
  w().folderTree.nodes.Select(-1);
  pane().NotebookNew();
  EXPECT_EQ(pane().lastNoteWindow(), nullptr);
}

TEST_F(Pane, OpenTakesTheNoteOutUntilItsWindowCloses) {
  ShowNotebook();
  gNotes.Add(Note("n1", "A1", "W1", "One", "{\\rtf1 one}"));
  gNotes.Add(Note("n2", "A1", "W1", "Two", "{\\rtf1 two}"));
  Select("W1");
  // Open with nothing selected: a beep.
  w().notebookList.rows.ClearSelection();
  const int beeps = recordingSound()->beeps;
  pane().NotebookOpen();
  EXPECT_EQ(recordingSound()->beeps, beeps + 1);
  // Double-click on the last row: the row that is last afterwards is selected.
  const int32_t last = w().notebookList.rows.count();
  w().notebookList.rows.SelectOnly(last);
  const std::string key = w().notebookList.rows.Item(last)->Key;
  Q_EMIT pane().list()->ItemDoubleClick(last);
  EXPECT_EQ(gNotes.FindIndex(key), -1);
  EXPECT_EQ(w().notebookList.rows.count(), 1);
  EXPECT_EQ(w().notebookList.rows.FirstSelected(), 1);
  ui::frmNote* note = pane().lastNoteWindow();
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->txtBody()->toPlainText().toStdString(), key == "n1" ? "one" : "two");
  // Emptied of subject and text, it disappears when closed.
  note->txtName()->clear();
  note->txtBody()->clear();
  note->close();
  QApplication::processEvents();
  EXPECT_EQ(gNotes.FindIndex(key), -1);
  EXPECT_EQ(gNotes.count(), 1);
}

TEST_F(Pane, DeleteMovesToTrashAndDeletesInTheTrash) {
  ShowNotebook();
  for (const char* k : {"n1", "n2", "n3"}) gNotes.Add(Note(k, "A1", "W1", k));
  gNotes.Add(Note("o1", "A2", "W2", "other"));
  Select("W1");
  std::vector<std::string> progress;
  auto recorded = pane().commands().progress;
  pane().commands().progress.open = [&](const std::string& caption, const std::string& label, int32_t max) {
    progress.push_back(caption + "|" + label + "|" + std::to_string(max));
    recorded.open(caption, label, max);
  };
  // One row: no progress window.
  SelectRows({"n1"});
  pane().mnuNotebookDelete()->trigger();
  EXPECT_TRUE(progress.empty());
  EXPECT_EQ(gNotes.mItems.Item("n1")->NoteFolder, "T1");
  // Two rows: the progress window with maximum 3. The rows leave the list together, with
  // one reset of its view, not one removal each.
  auto removals = std::make_shared<int>(0);  // the listener stays with the list
  w().notebookList.rows.AddListener(
      [removals](const controls::Change& c, bool about) { *removals += about && c.kind == controls::Change::Removed; });
  SelectRows({"n2", "n3"});
  pane().mnuNotebookDelete()->trigger();
  EXPECT_EQ(*removals, 0);
  EXPECT_EQ(progress, std::vector<std::string>{"Deleting...|Please wait while the items are deleted...|3"});
  EXPECT_EQ(Rows(), std::vector<std::string>{});
  EXPECT_EQ(gNotes.count(), 4);
  EXPECT_EQ(gReady, 1);
  Select("T1");
  auto rows = Rows();
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (std::vector<std::string>{"n1", "n2", "n3"}));
  // In the Trash the notes are removed; the other mailbox's note stays.
  SelectRows({"n1", "n3"});
  pane().NotebookDelete();
  EXPECT_EQ(Rows(), std::vector<std::string>{"n2"});
  EXPECT_EQ(w().notebookList.rows.FirstSelected(), 1);
  EXPECT_EQ(gNotes.FindIndex("n1"), -1);
  EXPECT_EQ(gNotes.FindIndex("n3"), -1);
  EXPECT_NE(gNotes.FindIndex("o1"), -1);
  // Right click below the rows selects nothing, and Delete then does nothing; nor does
  // it while the client is busy.
  pane().RightClick(QPoint(0, 0), 5, false);
  EXPECT_EQ(w().notebookList.rows.FirstSelected(), -1);
  pane().NotebookDelete();
  EXPECT_EQ(gNotes.count(), 2);
  SelectRows({"n2"});
  gReady = 0;
  pane().NotebookDelete();
  EXPECT_EQ(gReady, 0);
  EXPECT_EQ(gNotes.count(), 2);
  gReady = 1;
  // A mailbox without a Trash folder keeps the note where it was, still listed there.
  gNotes.Add(Note("n4", "A2", "W2", "no trash"));
  gFolders.Remove("T2");
  Select("W2");
  SelectRows({"n4"});
  pane().NotebookDelete();
  EXPECT_EQ(gNotes.mItems.Item("n4")->NoteFolder, "W2");
  Select("W2");
  rows = Rows();
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (std::vector<std::string>{"n4", "o1"}));
}

TEST_F(Pane, NoteOpenAtExitIsSaved) {
  ShowNotebook();
  gNotes.Add(Note("n1", "A1", "W1", "Kept", "{\\rtf1 body}"));
  Select("W1");
  w().notebookList.rows.SelectOnly(1);
  pane().NotebookOpen();
  ui::frmNote* note = pane().lastNoteWindow();
  ASSERT_NE(note, nullptr);
  note->txtName()->setText("Kept and edited");
  pane().mnuMessagesNote()->trigger();  // a second, new note with text
  ui::frmNote* fresh = pane().lastNoteWindow();
  ASSERT_NE(fresh, note);
  fresh->txtName()->setText("Written at the last moment");
  EXPECT_EQ(gNotes.count(), 0);
  w().mnuFileExit()->trigger();
  EXPECT_TRUE(ShutdownDone());
  EXPECT_TRUE(ui::frmNote::OpenWindows().empty());
  StoreReader r;
  ASSERT_TRUE(r.Open(gDataPath + "Notes.dat"));
  clsNotes back;
  back.Decode(r);
  std::vector<std::string> subjects;
  back.mItems.ForEach([&](const std::shared_ptr<clsNote>& n) { subjects.push_back(n->NoteSubject); });
  std::sort(subjects.begin(), subjects.end());
  EXPECT_EQ(subjects, (std::vector<std::string>{"Kept and edited", "Written at the last moment"}));
}

TEST_F(Pane, PlannerImportThroughItsHiddenItemListsTheNotes) {
  const int beeps = recordingSound()->beeps;
  const std::string xdg = dir_.path() + "/xdg";
  std::filesystem::create_directories(xdg + "/Plandeck");
  const char* old = std::getenv("XDG_DATA_HOME");
  const std::string oldValue = old ? old : "";
  setenv("XDG_DATA_HOME", xdg.c_str(), 1);
  PlannerWriter writer(107);
  std::vector<PlannerItemSpec> items(2);
  items[0].subject = "Water the plants";
  items[0].project = "work";
  items[1].subject = "Renew the licence";
  items[1].project = "Work";
  std::ofstream(xdg + "/Plandeck/PlandeckData.pdx", std::ios::binary) << writer.File(items);
  ShowNotebook();
  Select("W1");
  Boxes().answers.push_back(static_cast<int32_t>(MsgResult::Yes));
  pane().mnuFilePlandeck()->trigger();
  if (old)
    setenv("XDG_DATA_HOME", oldValue.c_str(), 1);
  else
    unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(gNotes.count(), 2);
  EXPECT_EQ(w().notebookList.rows.count(), 2);
  EXPECT_EQ(recordingSound()->beeps, beeps + 1);
  EXPECT_EQ(gReady, 1);
}

}  // namespace
}  // namespace vt::test
