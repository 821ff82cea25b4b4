// The headless main window's message list and notebook list: which mails, letters and
// notes get a row for the selected tree node, and the rows' sort fields. The client's
// window shows the same models.
#include "core/base/dates.h"
#include "core/base/text.h"
#include "records/globals.h"
#include "records/letter.h"
#include "records/mail.h"
#include "records/main_window.h"
#include "records/note.h"

namespace vt {

namespace {

// Adds a row at its sorted place when the list keeps itself sorted on its first column.
controls::ListItem* AddSortedRow(controls::ListView& list, const std::string& key, const std::string& text) {
  // Rows count from 1, and the search needs them already ordered by Text in the list's direction.
  // The position stays -1 for an unsorted or empty list and for a text that belongs after the last
  // row.
  int32_t position = -1;
  if (list.Sorted && list.SortKey == 1 && list.count() > 0) {
    int32_t lo = 1, hi = list.count() + 1;
    while (lo < hi) {
      int32_t mid = lo + (hi - lo) / 2;
      // Ascending, an equal text goes after its equals: adding D to B, D, F tests row 2, then row
      // 3, and gives position 3. Descending, the strict test puts it before them: adding D to F,
      // D, B gives position 2.
      bool before = list.SortDescending ? list.Item(mid)->Text > text : list.Item(mid)->Text <= text;
      if (before)
        lo = mid + 1;
      else
        hi = mid;
    }
    if (lo <= list.count()) position = lo;
  }
  return list.Add(key, text, position);
}

// One matching field is enough. Text left in txtFind filters nothing unless mSearching is 1.
bool FindMatches(const MainWindow& w, std::initializer_list<const std::string*> fields) {
  if (w.mSearching != 1 || w.txtFind.empty()) return true;
  for (const std::string* f : fields)
    if (ContainsNoCase(*f, w.txtFind)) return true;
  return false;
}

bool HeaderMarked(const controls::ListView& list, std::size_t column) {
  // Columns count from 1 while the vector counts from 0; a column the list lacks reads as
  // unmarked.
  return column >= 1 && column <= list.ColumnHeaders.size() && list.ColumnHeaders[column - 1].Tag == "1";
}

}  // namespace

int16_t MainWindow::InboxFolderActive(const std::string& folderKey) {
  int32_t selected = tvFolders.SelectedItem();
  const controls::Node* sel = tvFolders.Item(selected);
  if (!sel) return 0;
  // The selected folder itself counts as active; any other folder must have a node that lies below
  // the selection.
  if (folderKey == sel->Key) return 1;
  int32_t node = tvFolders.FindKey(folderKey);
  return node != -1 && tvFolders.IsBelow(node, selected) ? 1 : 0;
}

void MainWindow::InboxAddItem(const clsMail& mail, int32_t node, const std::string& accountKey) {
  if (!mnuToolsInboxChecked) return;
  if (accountKey.empty() || mail.MailAccount != accountKey) return;
  if (!NodeShowsFolder(node, accountKey, mail.MailFolder)) return;
  if (!FindMatches(*this, {&mail.MailSubject, &mail.MailBody, &mail.MailFromEmail, &mail.MailFromName})) return;
  controls::ListItem* row = AddSortedRow(lstInbox, mail.MailFile, mail.GetSortString());
  if (!row) return;
  row->Tag = "Mail";
  row->SetSubItem(1, " ");
  row->SetSubItem(2, " ");
  // Cell n is column n + 1, since column 1 holds the sort text given to AddSortedRow.
  row->SetSubItem(3, mail.MailSubject);
  row->SetSubItem(4, mail.GetFromText());
  row->SetSubItem(5, modApplication::GetDateText(mail.MailDateReceived));
  row->SetSubItem(6, modApplication::GetTimeText(mail.MailDateReceived, 0));
  row->Bold = mail.MailRead != 1;
  // The index is looked up by key because a sorted insert may have put the row anywhere in the
  // list.
  lstInbox.Touch(lstInbox.IndexOf(mail.MailFile));
}

void MainWindow::OutboxAddItem(const clsLetter& letter, int32_t node, const std::string& accountKey) {
  if (accountKey.empty() || letter.LetterAccount != accountKey) return;
  const controls::Node* n = tvFolders.Item(node);
  if (!n) return;
  std::string trash = gFolders.FindJunkFolder(accountKey);
  if (FoldersIsSent(node) == 1) {
    // The trash key is checked for empty, or it would match a letter whose LetterFolder is empty.
    // A letter in the trash is left out here and under Drafts; the last branch handles it for the
    // trash node.
    if (letter.LetterStatus == 0 || (!trash.empty() && letter.LetterFolder == trash)) return;
  } else if (FoldersIsDrafts(node) == 1) {
    if (letter.LetterStatus != 0 || (!trash.empty() && letter.LetterFolder == trash)) return;
  } else {
    bool isTrash = !trash.empty() && n->Key == trash;
    if (!mnuToolsSentChecked && !isTrash) return;
    const std::string& s = letter.LetterSubject;
    // A subject of a single # is left out too, being both its first and last character. Testing
    // for empty first keeps front and back valid.
    if (!s.empty() && s.front() == '#' && s.back() == '#') return;  // a letter between installations
    if (letter.LetterFolder != n->Key) return;
  }
  if (!FindMatches(*this, {&letter.LetterSubject, &letter.LetterBodyText, &letter.LetterTo})) return;
  controls::ListItem* row = AddSortedRow(lstInbox, letter.LetterFile, letter.GetSortString());
  if (!row) return;
  row->Tag = "Letter";
  row->SetSubItem(1, " ");
  row->SetSubItem(2, " ");
  row->SetSubItem(3, letter.LetterSubject);
  row->SetSubItem(4, letter.GetToText());
  row->SetSubItem(5, modApplication::GetDateText(letter.LetterDate));
  row->SetSubItem(6, modApplication::GetTimeText(letter.LetterDate, 0));
  // With status 0 a template (LetterTemplate 1) stays plain, while other letters are bold.
  row->Bold = letter.LetterStatus == -1 || letter.LetterStatus == 1 ||
              (letter.LetterStatus == 0 && letter.LetterTemplate != 1);
  row->ForeColor = 0 + 112 * 256;  // dark green
  lstInbox.Touch(lstInbox.IndexOf(letter.LetterFile));
}

int16_t MainWindow::InboxGetSortColumn() {
  // Columns: 1 sort text, 2 flag, 3 paperclip, 4 Subject, 5 Address, 6 Date, 7 Time.
  int16_t field = 5;
  bool any = false;
  // Indexed by column; the first two entries go unused. Date and Time share field 5, and the last
  // marked column wins: marks on columns 3 and 6 give 5.
  static constexpr int16_t kField[] = {0, 0, 1, 2, 3, 4, 5, 5};
  for (std::size_t c = 2; c <= 7; ++c) {
    if (HeaderMarked(lstInbox, c)) {
      field = kField[c];
      any = true;
    }
  }
  return any ? field : 5;
}

void MainWindow::NotebookAddItem(const clsNote& note, int32_t node, const std::string& accountKey) {
  if (!mnuViewNotebookChecked || note.NoteDone == 1) return;
  if (accountKey.empty() || note.NoteAccount != accountKey) return;
  if (!NodeShowsFolder(node, accountKey, note.NoteFolder)) return;
  if (!FindMatches(*this, {&note.NoteSubject, &note.NoteText})) return;
  controls::ListItem* row = AddSortedRow(lstNotebook, note.NoteKey, note.GetSortString());
  if (!row) return;
  row->Tag = "Note";
  row->SetSubItem(1, " ");
  row->SetSubItem(2, " ");
  // A single space stands in for an empty subject, and below for empty dates or times.
  row->SetSubItem(3, note.NoteSubject.empty() ? " " : note.NoteSubject);
  std::string dates = note.GetDates(), times = note.GetTimes();
  row->SetSubItem(4, dates.empty() ? " " : dates);
  row->SetSubItem(5, times.empty() ? " " : times);
  row->Bold = note.NotePriority == 4 || note.NoteFlag == 1;
  if (note.NotePriority == 4) row->ForeColor = 255;
  lstNotebook.Touch(lstNotebook.IndexOf(note.NoteKey));
}

int16_t MainWindow::NoteboookGetSortColumn() {
  // Columns: 1 sort text, 2 flag, 3 body, 4 Subject, 5 Date, 6 Time.
  if (HeaderMarked(lstNotebook, 5) || HeaderMarked(lstNotebook, 6)) return 4;
  // The tests run from the last column down, so the highest marked one wins, as in
  // InboxGetSortColumn. With none marked the result is 4, the same as for Date or Time.
  if (HeaderMarked(lstNotebook, 4)) return 3;
  if (HeaderMarked(lstNotebook, 3)) return 2;
  if (HeaderMarked(lstNotebook, 2)) return 1;
  return 4;
}

}  // namespace vt
