// The commands of the notebook list (the notes of the selected mailbox or folder in the
// main window's notebook list model): the design columns, sorting by a header, opening,
// creating and deleting notes. They work on the headless main window's models, so they
// run and are tested without windows; the window layer supplies the note window and the
// progress window through hooks.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "notebook/planner.h"

namespace vt {

class MainWindow;
class clsNote;

class NotebookCommands {
 public:
  explicit NotebookCommands(MainWindow& w) : w_(w) {}

  // Opens a note window for the note (which is in no collection while it is open). Until
  // set, nothing opens and Open leaves the note where it is.
  std::function<void(std::shared_ptr<clsNote>)> openNote;
  std::function<void()> beep;
  PlannerProgress progress;
  std::function<void()> setFocus;

  // The six columns of the design (hidden sort text, flag, body, "Subject", "Date",
  // "Time"); nothing when they are there.
  void EnsureColumns();
  // Widths of the flag and body columns; their header icons unless they are marked.
  void ColumnIcons();
  // Every row's sort text again, then one ascending sort on it. Stops where a row's note
  // is gone.
  void Resort();
  // A click on a header (1-based column): marks it (Date and Time together), then sorts.
  void ColumnClick(int32_t column);
  // The timer of the hidden sort column: back to width 0. True when it changed.
  bool ColumnsTimer();
  // 1-based position of the first selected row; -1 when none.
  int32_t FindSelectedRow() const;
  // Opens the first selected row's note (a beep when none is selected).
  void Open();
  // A new note of the selected tree node, opened in a note window.
  void New();
  // Deletes the selected rows' notes: into the mailbox's Trash, or for good in the Trash.
  void Delete();
  // The right click: selects only the row at the position (none for -1 or a position
  // outside the rows).
  void RightClick(int32_t position);

 private:
  void SelectAfter(int32_t position);
  MainWindow& w_;
};

}  // namespace vt
