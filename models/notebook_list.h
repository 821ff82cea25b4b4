// The notebook list pane's model: a row per note of the selected tree node that is not
// done, while "Show Notebook" is checked. It follows gNotes through its change
// notifications while its window is the installed one, refills itself for the selected
// node and keeps the rows' sort texts. The Qt notebook pane shows `rows`; the headless
// main window keeps the same model.
#pragma once
#include <cstdint>
#include <string>

#include "models/view_marks.h"
#include "platform/controls/controls.h"
#include "records/collection_events.h"

namespace vt {

class clsNote;
class FolderTree;
class MessageList;

class NotebookList : public CollectionListener<clsNote> {
 public:
  // The find state is the message list's (one find bar filters both lists).
  NotebookList(const FolderTree& folders, const ViewMarks& marks, const MessageList& messages)
      : folders_(folders), marks_(marks), messages_(messages) {}
  ~NotebookList() override;
  NotebookList(const NotebookList&) = delete;
  NotebookList& operator=(const NotebookList&) = delete;

  controls::ListView rows;

  // Follows gNotes (on), or stops following it.
  void Listen(bool on);
  bool Listening() const { return listening_; }

  // Adds the note's row (key NoteKey, tag "Note", date and time columns) when the
  // notebook shows, the note is not done, lies in the view of that node of that mailbox,
  // and matches a running find.
  void AddNote(const clsNote& note, int32_t node, const std::string& accountKey);
  // Removes the row with that key (nothing when none).
  void Remove(const std::string& key) { rows.RemoveKey(key); }
  // Empties and refills the list for the selected node, sorted once on the sort text;
  // nothing while the notebook is not shown.
  void Refill();
  // The sort field of the rows' sort texts: 1 flag, 2 text, 3 subject, 4 date or time
  // (also when no column is marked). A column is marked when its header's Tag is "1".
  int16_t SortColumn() const;

 private:
  bool Added(const clsNote& note) override;
  void Removing(const clsNote& note) override;
  void Changed(const clsNote& note) override;
  const FolderTree& folders_;
  const ViewMarks& marks_;
  const MessageList& messages_;
  bool listening_ = false;
};

}  // namespace vt
