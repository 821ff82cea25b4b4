// The message list pane's model: which mails and letters get a row for the selected tree
// node, and the rows' sort fields. The client's window shows the same model.
#include <cstdlib>

#include "base/dates.h"
#include "base/globals.h"
#include "base/text.h"
#include "models/folder_tree.h"
#include "models/list_rows.h"
#include "models/message_list.h"
#include "records/contact.h"
#include "records/globals.h"
#include "records/letter.h"
#include "records/mail.h"
#include "records/record_text.h"

namespace vt {

using list_rows::AddSortedRow;
using list_rows::FindMatches;
using list_rows::HeaderMarked;
using list_rows::TagIsOne;

namespace {

// No text cell is ever empty: a cell without text holds a single space.
std::string Cell(std::string text) { return text.empty() ? std::string(" ") : text; }

// The texts of a mail row's columns 2 to 7: flag, paperclip, Subject, Address, Date, Time.
// The subject and the sender show without the marks that steer the direction of text (the
// preview's heading shows these cells).
void MailTexts(const clsMail& mail, std::vector<std::string>& cells) {
  cells.resize(6);
  cells[0] = " ";
  cells[1] = " ";
  const std::string& subject = mail.MailSubject.str();
  cells[2] = Cell(subject.size() < 256 ? DropDirectionMarks(subject) : DropDirectionMarks(CutSubject(subject)));
  cells[3] = Cell(DropDirectionMarks(mail.GetFromText()));
  // The zero date is no date: its cells stay empty.
  const bool dated = mail.MailDateSent != 0;
  cells[4] = dated ? Cell(modApplication::GetDateText(mail.MailDateSent)) : " ";
  cells[5] = dated ? Cell(modApplication::ClockTime(mail.MailDateSent)) : " ";
}
void MailRowTexts(const controls::ListItem& row, std::vector<std::string>& cells) {
  if (row.Data) MailTexts(*static_cast<const clsMail*>(row.Data.get()), cells);
}

// Icons of the cells: SubItemIcons[i] belongs to sub-item i + 1, so the flag, paperclip,
// subject and address icons (columns 2 to 5) are entries 0 to 3.
constexpr int32_t kFlagIcon = 0, kPaperclipIcon = 1, kSubjectCell = 2, kAddressCell = 3;

}  // namespace

namespace {
// The collection's own object when `item` is it (a row keeps it for the re-sort).
template <class List, class T>
std::shared_ptr<const void> Held(const List& list, const std::string& key, const T& item) {
  auto held = list.Item(key);
  return held.get() == &item ? held : nullptr;
}
}  // namespace

MessageList::~MessageList() { Listen(false); }

void MessageList::Listen(bool on) {
  if (on == listening_) return;
  listening_ = on;
  gMails.events.Follow(this, on);
  gLetters.events.Follow(this, on);
}

bool MessageList::Added(const clsMail& mail) {
  AddMail(mail, folders_.SelectedNode(), folders_.SelectedAccount());
  return true;
}
void MessageList::Removing(const clsMail& mail) { Remove(mail.MailFile); }
bool MessageList::Added(const clsLetter& letter) {
  AddLetter(letter, folders_.SelectedNode(), folders_.SelectedAccount());
  return true;
}
void MessageList::Removing(const clsLetter& letter) { Remove(letter.LetterFile); }

bool MessageList::Matches(std::initializer_list<std::string_view> fields) const {
  return FindMatches(mSearching, txtFind, fields);
}

void MessageList::AddMail(const clsMail& mail, int32_t node, const std::string& accountKey) {
  if (!marks_.mnuToolsInboxChecked) return;
  MailRow(mail, Held(gMails.mItems, mail.MailFile, mail), node, accountKey);
}

void MessageList::MailRow(const clsMail& mail, std::shared_ptr<const void> record, int32_t node,
                          const std::string& accountKey) {
  if (!marks_.mnuToolsInboxChecked) return;
  if (accountKey.empty() || mail.MailAccount != accountKey) return;
  const controls::Node* n = folders_.nodes.Item(node);
  if (!n) return;
  if (n->Key == n->Tag) {
    // A mailbox node lists only the mails of the mailbox root.
    if (mail.MailFolder != n->Tag) return;
  } else {
    auto folder = gFolders.Item(n->Key);
    if (!folder) return;
    if (folder->FolderSubfolders == 1) {
      if (folders_.SelectedOrBelow(mail.MailFolder) != 1) return;
    } else if (mail.MailFolder != n->Key) {
      return;
    }
  }
  // The body is read (from the store file) only while a find is on and nothing else matched.
  if (!Matches({mail.MailSubject, mail.MailFromEmail, mail.MailFromName}) && !Matches({mail.MailBody()})) return;
  int32_t position = -1;
  controls::ListItem* row = AddSortedRow(rows, mail.MailFile, mail.GetSortString(), &position);
  if (!row) return;
  row->Tag = "Mail";
  row->Data = std::move(record);
  // A row that holds its record makes its texts when they are first shown.
  if (row->Data)
    row->MakeSubItems = &MailRowTexts;
  else
    MailTexts(mail, row->SubItems.Make());
  row->SubItemIcons.resize(4);
  if (mail.MailPriority == 1) row->SubItemIcons[kFlagIcon] = "flagged";
  if (mail.MailAttachments >= 1) row->SubItemIcons[kPaperclipIcon] = "paperclip";
  StyleMailRow(*row, mail);
  rows.Touch(position);
}

void MessageList::StyleMailRow(controls::ListItem& row, const clsMail& mail) const {
  if (mailRowStyle)
    mailRowStyle(row, mail);
  else
    row.Bold = mail.MailRead == 0;
}

std::string MessageList::LetterStatusIcon(const clsLetter& letter) {
  if (letter.LetterStatus == kLetterDraft) return letter.LetterTemplate == 1 ? "template" : "draft";
  if (letter.LetterStatus == kLetterSent) {
    if (letter.LetterResult == -1) return "error";
    if (letter.LetterResult == 1) return "verified";
    return "caution";
  }
  return "mailbox";
}

std::string MessageList::LetterReceiptIcon(const clsLetter& letter) {
  if (letter.GetToText().empty()) return "";
  if (letter.LetterStatus == kLetterDraft || letter.LetterReceipts.count() == 0) return "known";
  int16_t status = letter.GetReceiptsStatus();
  if (status == -1) return "receipts-deleted";
  if (status == 1) return "receipts-read";
  return "receipts-partial";
}

void MessageList::AddLetter(const clsLetter& letter, int32_t node, const std::string& accountKey) {
  LetterRow(letter, Held(gLetters.mItems, letter.LetterFile, letter), node, accountKey);
}

void MessageList::LetterRow(const clsLetter& letter, std::shared_ptr<const void> record, int32_t node,
                            const std::string& accountKey) {
  if (accountKey.empty() || letter.LetterAccount != accountKey) return;
  const controls::Node* n = folders_.nodes.Item(node);
  if (!n) return;
  std::string trash = gFolders.FindJunkFolder(accountKey);
  if (folders_.IsSent(node) == 1) {
    if (letter.LetterStatus == kLetterDraft || (!trash.empty() && letter.LetterFolder == trash)) return;
  } else if (folders_.IsDrafts(node) == 1) {
    if (letter.LetterStatus != kLetterDraft || (!trash.empty() && letter.LetterFolder == trash)) return;
  } else {
    if (!marks_.mnuToolsSentChecked && folders_.IsTrash(node) != 1) return;
    const std::string& s = letter.LetterSubject;
    if (!s.empty() && s.front() == '#' && s.back() == '#') return;  // a letter between installations
    if (letter.LetterFolder != n->Key) return;
  }
  if (!Matches({letter.LetterSubject, letter.LetterBodyText, letter.LetterTo})) return;
  int32_t position = -1;
  controls::ListItem* row = AddSortedRow(rows, letter.LetterFile, letter.GetSortString(), &position);
  if (!row) return;
  row->Tag = "Letter";
  row->Data = std::move(record);
  row->SubItems.resize(6);
  row->SubItemIcons.resize(4);
  row->SubItems[0] = " ";
  row->SubItems[1] = " ";
  row->SubItems[2] = Cell(DropDirectionMarks(CutSubject(letter.LetterSubject)));
  row->SubItems[3] = Cell(DropDirectionMarks(letter.GetToText()));
  // Drafts and templates show no date.
  bool dated = letter.LetterStatus != kLetterDraft && letter.LetterDate != 0;
  row->SubItems[4] = dated ? Cell(modApplication::GetDateText(letter.LetterDate)) : " ";
  row->SubItems[5] = dated ? Cell(modApplication::ClockTime(letter.LetterDate)) : " ";
  if (letter.LetterPriority == 1) row->SubItemIcons[kFlagIcon] = "flagged";
  if (letter.LetterAttachments.count() >= 1) row->SubItemIcons[kPaperclipIcon] = "paperclip";
  row->SubItemIcons[kSubjectCell] = LetterStatusIcon(letter);
  row->SubItemIcons[kAddressCell] = LetterReceiptIcon(letter);
  row->Bold = letter.LetterStatus == kLetterQueued || letter.LetterStatus == kLetterHandedOver ||
              (letter.LetterStatus == kLetterDraft && letter.LetterTemplate != 1);
  row->ForeColor = kLetterColor;
  rows.Touch(position);
}

void MessageList::Refill() {
  // The contacts do not change during a refill: their lookups are remembered.
  clsContacts::LookupBatch lookups(gContacts);
  rows.Clear();
  rows.Reserve(static_cast<std::size_t>(gMails.count() + gLetters.count()));
  ColumnsReset();
  const int32_t node = folders_.SelectedNode();
  const std::string account = folders_.SelectedAccount();
  rows.Sorted = false;
  const bool special = folders_.IsTrash(node) == 1 || folders_.IsSent(node) == 1 || folders_.IsDrafts(node) == 1;
  if (!account.empty()) {
    if (marks_.mnuToolsSentChecked || special) {
      gLetters.mItems.ForEach([&](const std::shared_ptr<clsLetter>& l) {
        if (l->LetterAccount == account) LetterRow(*l, l, node, account);
      });
    }
    if (marks_.mnuToolsInboxChecked) {
      gMails.mItems.ForEach([&](const std::shared_ptr<clsMail>& m) {
        if (m->MailAccount == account) MailRow(*m, m, node, account);
      });
    }
  }
  rows.SortKey = 1;
  rows.SortDescending = false;
  rows.Sort();
  rows.Sorted = true;
}

namespace {
// The design of the message list's headers: hidden sort text, flag, paperclip, Subject,
// Address, Date and Time (widths in twips, as the preferences' defaults; Date is the sort
// column; Date and Time are right-aligned).
void EnsureInboxColumns(controls::ListView& list) {
  static const controls::ColumnHeader kDesign[7] = {
      {"", 0, "0", ""},           {"", 385, "0", "flagged"}, {"", 385, "0", "paperclip"}, {"Subject", 2000, "0", ""},
      {"Address", 2000, "0", ""}, {"Date", 1000, "1", ""},   {"Time", 1000, "0", ""},
  };
  while (list.ColumnHeaders.size() < 7) list.ColumnHeaders.push_back(kDesign[list.ColumnHeaders.size()]);
  list.ColumnHeaders[5].Alignment = list.ColumnHeaders[6].Alignment = 1;
}
}  // namespace

void MessageList::EnsureColumns() { EnsureInboxColumns(rows); }

void MessageList::ColumnsReset() {
  EnsureInboxColumns(rows);
  auto& h = rows.ColumnHeaders;
  h[1].Width = 385;
  h[2].Width = 385;
  for (std::size_t c = 3; c < h.size(); ++c) h[c].Icon.clear();
  for (std::size_t c = 0; c < h.size(); ++c) {
    const bool marked = TagIsOne(h[c].Tag);
    if (c == 5 || c == 6) {
      if (marked) h[5].Icon = h[6].Icon = "sorted";
    } else if (marked) {
      h[c].Icon = "sorted";
    } else if (c == 1) {
      h[c].Icon = "flagged";
    } else if (c == 2) {
      h[c].Icon = "paperclip";
    }
  }
}

bool MessageList::MoveSortMark(int32_t column) {
  EnsureInboxColumns(rows);
  auto& h = rows.ColumnHeaders;
  if (column < 1 || column > static_cast<int32_t>(h.size())) return false;
  for (auto& c : h) c.Tag = "0";
  h[static_cast<std::size_t>(column - 1)].Tag = "1";
  if (column == 6 || column == 7) h[5].Tag = h[6].Tag = "1";
  ColumnsReset();
  return true;
}

void MessageList::Resort() {
  clsContacts::LookupBatch lookups(gContacts);
  rows.Sorted = false;
  const int32_t n = rows.count();
  for (int32_t i = 1; i <= n; ++i) {
    controls::ListItem* row = rows.Item(i);
    // A row made by a refill holds its record; others look it up.
    if (row->Tag == "Mail") {
      auto m = row->Data ? std::static_pointer_cast<const clsMail>(row->Data) : gMails.mItems.Item(row->Key);
      if (!m) return;
      WriteSortString(*m, row->Text);
    } else if (row->Tag == "Letter") {
      auto l = row->Data ? std::static_pointer_cast<const clsLetter>(row->Data) : gLetters.mItems.Item(row->Key);
      if (!l) return;
      WriteSortString(*l, row->Text);
    }
  }
  rows.SortKey = 1;
  rows.SortDescending = false;
  rows.Sort();
  rows.Sorted = true;
}

void MessageList::SentryTick() {
  if (!rows.ColumnHeaders.empty() && rows.ColumnHeaders[0].Width > 0) rows.ColumnHeaders[0].Width = 0;
}

void MessageList::OutboxDrawTick() {
  if (gReady != 1) return;
  const uint64_t changes = gLetters.mItems.Changes(), edits = EditCount<LetterEdits>();
  if (changes == drawnChanges_ && edits == drawnEdits_) return;
  drawnChanges_ = changes;
  drawnEdits_ = edits;
  // From the letters, found by key among the rows: a list of many mails costs nothing.
  gLetters.mItems.ForEach([&](const std::shared_ptr<clsLetter>& letter) {
    const int32_t i = rows.IndexOf(letter->LetterFile);
    controls::ListItem* row = rows.Item(i);
    if (!row || row->Tag != "Letter") return;
    bool changed = false;
    if (row->Bold) {
      if (letter->LetterStatus == kLetterSent) {
        row->Bold = false;
        changed = true;
      }
      std::string icon = LetterStatusIcon(*letter);
      if (row->SubItemIcons.size() <= kSubjectCell) row->SubItemIcons.resize(kSubjectCell + 1);
      if (row->SubItemIcons[kSubjectCell] != icon) {
        row->SubItemIcons[kSubjectCell] = icon;
        changed = true;
      }
    }
    std::string receipt = LetterReceiptIcon(*letter);
    if (row->SubItemIcons.size() <= kAddressCell) row->SubItemIcons.resize(kAddressCell + 1);
    if (row->SubItemIcons[kAddressCell] != receipt) {
      row->SubItemIcons[kAddressCell] = receipt;
      changed = true;
    }
    if (changed) rows.Touch(i);
  });
}

int16_t MessageList::SortColumn() const {
  // Columns: 1 sort text, 2 flag, 3 paperclip, 4 Subject, 5 Address, 6 Date, 7 Time.
  int16_t field = 5;
  bool any = false;
  static constexpr int16_t kField[] = {0, 0, 1, 2, 3, 4, 5, 5};
  for (std::size_t c = 2; c <= 7; ++c) {
    if (HeaderMarked(rows, c)) {
      field = kField[c];
      any = true;
    }
  }
  return any ? field : 5;
}

int32_t MessageList::ColumnWidth(int32_t column) const {
  const auto& h = rows.ColumnHeaders;
  return column >= 1 && column <= static_cast<int32_t>(h.size()) ? h[static_cast<std::size_t>(column - 1)].Width : 0;
}

void MessageList::SetColumnWidth(int32_t column, int32_t width) {
  auto& h = rows.ColumnHeaders;
  if (column >= 1 && column <= static_cast<int32_t>(h.size())) h[static_cast<std::size_t>(column - 1)].Width = width;
}

int16_t MessageList::StoredSortColumn() const {
  int16_t sort = 5;
  const auto& h = rows.ColumnHeaders;
  for (std::size_t c = 0; c < 6 && c < h.size(); ++c)
    if (h[c].Tag == "1") sort = static_cast<int16_t>(c + 1);
  return sort;
}

void MessageList::SetStoredSortColumn(int32_t column) {
  auto& h = rows.ColumnHeaders;
  for (auto& c : h) {
    c.Tag = "0";
    c.Icon.clear();
  }
  auto mark = [&](int32_t c) {
    if (c >= 1 && c <= static_cast<int32_t>(h.size())) {
      h[static_cast<std::size_t>(c - 1)].Tag = "1";
      h[static_cast<std::size_t>(c - 1)].Icon = "sorted";
    }
  };
  if (column >= 1 && column <= 5) {
    mark(column);
  } else {
    mark(6);
    mark(7);
  }
}

void MessageList::ResetSortMarks() {
  EnsureInboxColumns(rows);
  auto& h = rows.ColumnHeaders;
  for (auto& c : h) {
    c.Tag = "0";
    c.Icon.clear();
  }
  h[5].Tag = "1";
  h[5].Icon = "sorted";
  h[6].Icon = "sorted";
}

}  // namespace vt
