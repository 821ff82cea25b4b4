/*
 * Keeps the rows of the notes in step with gNotes and with the selected tree node. Single changes
 * arrive through Added, Removing and Changed once Listen(true) was called, while Refill walks the
 * whole collection. Both ways end in AddNote, which alone decides whether a note gets a row and
 * how it looks, so the two cannot disagree.
 */
#include "models/notebook_list.h"

#include "models/folder_tree.h"
#include "models/list_rows.h"
#include "models/message_list.h"
#include "records/globals.h"
#include "records/note.h"

namespace vt {

// Unhooks the list from gNotes, which would otherwise go on notifying a destroyed object.
NotebookList::~NotebookList() { Listen(false); }

void NotebookList::Listen(bool on) {
  if (on == listening_) return;
  listening_ = on;
  gNotes.events.Follow(this, on);
}

bool NotebookList::Added(const clsNote& note) {
  AddNote(note, folders_.SelectedNode(), folders_.SelectedAccount());
  return true;
}

void NotebookList::Removing(const clsNote& note) { Remove(note.NoteKey); }

void NotebookList::Changed(const clsNote& note) {
  // The row is made again from the note's fields, at its sorted place; it keeps its
  // selection while it stays in the list.
  const controls::ListItem* old = rows.FindKey(note.NoteKey);
  // Read before Remove, since the old row and its selection go with it.
  const bool selected = old && old->Selected;
  Remove(note.NoteKey);
  AddNote(note, folders_.SelectedNode(), folders_.SelectedAccount());
  if (!selected) return;
  const int32_t i = rows.IndexOf(note.NoteKey);
  // AddNote makes no row when the edited note no longer belongs here, for example when it moved to
  // another folder.
  if (i == -1) return;
  rows.Item(i)->Selected = true;
  rows.Touch(i);
}

void NotebookList::Refill() {
  if (!marks_.mnuViewNotebookChecked) return;
  const int32_t node = folders_.SelectedNode();
  const std::string account = folders_.SelectedAccount();
  // Sorting is off during the fill, so that the one Sort below orders all the rows.
  rows.Sorted = false;
  rows.Clear();
  if (!account.empty()) {
    gNotes.mItems.ForEach([&](const std::shared_ptr<clsNote>& n) {
      if (n->NoteAccount == account) AddNote(*n, node, account);
    });
  }
  rows.SortKey = 1;
  rows.SortDescending = false;
  rows.Sort();
  rows.Sorted = true;
}

void NotebookList::AddNote(const clsNote& note, int32_t node, const std::string& accountKey) {
  if (!marks_.mnuViewNotebookChecked || note.NoteDone == 1) return;
  if (accountKey.empty() || note.NoteAccount != accountKey) return;
  if (!folders_.ShowsFolder(node, accountKey, note.NoteFolder)) return;
  if (!list_rows::FindMatches(messages_.mSearching, messages_.txtFind, {note.NoteSubject, note.NoteText})) return;
  controls::ListItem* row = list_rows::AddSortedRow(rows, note.NoteKey, note.GetSortString());
  if (!row) return;
  row->Tag = "Note";
  row->SetSubItem(1, " ");
  row->SetSubItem(2, " ");
  row->SetSubItem(3, note.NoteSubject.empty() ? " " : note.NoteSubject);
  std::string dates = note.GetDates(), times = note.GetTimes();
  row->SetSubItem(4, dates.empty() ? " " : dates);
  row->SetSubItem(5, times.empty() ? " " : times);
  // Icons: flag (column 2), body (column 3, only when the body holds text), subject.
  row->SubItemIcons.resize(3);
  if (note.NoteFlag == 1) row->SubItemIcons[0] = "flagged";
  if (!RichTextToPlain(note.NoteText).empty()) row->SubItemIcons[1] = "paperclip";
  row->SubItemIcons[2] = "note";
  row->Bold = note.NotePriority == 4 || note.NoteFlag == 1;
  if (note.NotePriority == 4) row->ForeColor = 255;
  // Bold, colour and icons are written straight into the row, so Touch follows them; the position
  // is looked up by key because a sorted row need not be the last.
  rows.Touch(rows.IndexOf(note.NoteKey));
}

int16_t NotebookList::SortColumn() const {
  // Columns: 1 sort text, 2 flag, 3 body, 4 Subject, 5 Date, 6 Time.
  using list_rows::HeaderMarked;
  // The rightmost marked header wins, and the field is its number less one: Subject, header 4,
  // gives 3. Date and Time share 4.
  if (HeaderMarked(rows, 5) || HeaderMarked(rows, 6)) return 4;
  if (HeaderMarked(rows, 4)) return 3;
  if (HeaderMarked(rows, 3)) return 2;
  if (HeaderMarked(rows, 2)) return 1;
  return 4;
}

}  // namespace vt
