#include "notebook/notebook.h"

#include "base/globals.h"
#include "base/keys.h"
#include "core/ready_hold.h"
#include "models/main_window.h"
#include "records/folder.h"
#include "records/globals.h"
#include "records/note.h"

namespace vt {

namespace {
constexpr int32_t kWhite = 0xFFFFFF;
}

void NotebookCommands::EnsureColumns() {
  static const controls::ColumnHeader kDesign[6] = {
      {"", 0, "", "", 0},           {"", 385, "", "flagged", 0}, {"", 385, "", "paperclip", 0},
      {"Subject", 6000, "", "", 0}, {"Date", 1440, "", "", 1},   {"Time", 1440, "", "", 1},
  };
  auto& h = w_.notebookList.rows.ColumnHeaders;
  while (h.size() < 6) h.push_back(kDesign[h.size()]);
}

void NotebookCommands::ColumnIcons() {
  EnsureColumns();
  auto& h = w_.notebookList.rows.ColumnHeaders;
  h[1].Width = 385;
  h[2].Width = 385;
  if (h[1].Tag != "1") h[1].Icon = "flagged";
  if (h[2].Tag != "1") h[2].Icon = "paperclip";
}

void NotebookCommands::Resort() {
  auto& list = w_.notebookList.rows;
  list.Sorted = false;
  for (int32_t i = 1; i <= list.count(); ++i) {
    controls::ListItem* row = list.Item(i);
    auto note = gNotes.mItems.Item(row->Key);
    if (!note) return;  // the resort stops where it stands
    row->Text = note->GetSortString();
  }
  list.SortKey = 1;
  list.SortDescending = false;
  list.Sort();
  list.Sorted = true;
}

void NotebookCommands::ColumnClick(int32_t column) {
  EnsureColumns();
  auto& h = w_.notebookList.rows.ColumnHeaders;
  if (column < 1 || column > static_cast<int32_t>(h.size())) return;
  for (auto& c : h) {
    c.Tag = "0";
    c.Icon.clear();
  }
  if (column == 5 || column == 6) {
    h[4].Tag = h[5].Tag = "1";
    h[4].Icon = h[5].Icon = "sorted";
  } else {
    h[static_cast<std::size_t>(column - 1)].Tag = "1";
    h[static_cast<std::size_t>(column - 1)].Icon = "sorted";
  }
  ColumnIcons();
  Resort();
}

bool NotebookCommands::ColumnsTimer() {
  auto& h = w_.notebookList.rows.ColumnHeaders;
  if (h.empty() || h[0].Width <= 0) return false;
  h[0].Width = 0;
  return true;
}

int32_t NotebookCommands::FindSelectedRow() const { return w_.notebookList.rows.FirstSelected(); }

void NotebookCommands::SelectAfter(int32_t position) {
  auto& list = w_.notebookList.rows;
  if (list.count() == 0 || position < 1) return;
  list.SelectOnly(position <= list.count() ? position : list.count());
}

void NotebookCommands::Open() {
  const int32_t r = FindSelectedRow();
  if (r == -1) {
    if (beep) beep();
    return;
  }
  auto note = gNotes.mItems.Item(w_.notebookList.rows.Item(r)->Key);
  if (!note || !openNote) return;
  openNote(note);
  // The window holds the note now; it puts it back when it closes.
  gNotes.Remove(note->NoteKey);
  SelectAfter(r);
}

void NotebookCommands::New() {
  const std::string account = w_.folderTree.SelectedAccount();
  if (account.empty() || !openNote) return;
  const controls::Node* node = w_.folderTree.nodes.Item(w_.folderTree.SelectedNode());
  if (!node) return;
  auto note = std::make_shared<clsNote>();
  note->NoteKey = modApplication::NewKey();
  note->NoteAccount = account;
  note->NoteFolder = node->Key;
  note->NoteBackColor = kWhite;
  openNote(note);
}

void NotebookCommands::Delete() {
  if (gReady != 1) return;
  auto& list = w_.notebookList.rows;
  const int32_t n = list.SelectedCount();
  if (n == 0) return;
  ReadyHold hold;
  const bool trash = w_.folderTree.IsTrash(w_.folderTree.SelectedNode()) == 1;
  const int32_t f = FindSelectedRow();
  const bool withProgress = n >= 2;
  int32_t value = 1;
  if (withProgress && progress.open) progress.open("Deleting...", "Please wait while the items are deleted...", n + 1);
  if (withProgress && progress.value) progress.value(value);
  {
    // The rows taken out stay in their places until the end and then leave the list
    // together: one pass over the list, not one for every row. A row put back at its sorted
    // place meanwhile is not selected; the rows after it move down by one.
    controls::RemovalHold held(list);
    for (int32_t r = 1; r <= list.count(); ++r) {
      if (!list.IsSelected(r)) continue;
      controls::ListItem* row = list.Item(r);
      row->Selected = false;
      list.Touch(r);
      const std::string key = row->Key;
      auto note = gNotes.mItems.Item(key);
      if (note) {
        const std::string junk = trash ? "" : gFolders.FindJunkFolder(note->NoteAccount);
        if (trash) {
          gNotes.Remove(key);
        } else if (!junk.empty()) {
          // A mailbox without a Trash folder keeps the note where it is (it would otherwise
          // lie in no folder at all and vanish from every view), as its mails do.
          note->NoteFolder = junk;
          gNotes.Changed(key);
        }
      }
      if (withProgress && progress.value) progress.value(++value);
    }
  }
  SelectAfter(f);
  if (withProgress && progress.close) progress.close();
  if (setFocus) setFocus();
}

void NotebookCommands::RightClick(int32_t position) {
  auto& list = w_.notebookList.rows;
  list.ClearSelection();
  if (position >= 1 && position <= list.count()) list.SelectOnly(position);
}

}  // namespace vt
