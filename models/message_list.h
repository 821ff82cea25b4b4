// The message list pane's model: a row per mail and letter of the selected tree node. It
// follows gMails and gLetters through their change notifications while its window is the
// installed one, refills itself for the selected node and keeps the rows' sort texts. The
// Qt message list pane shows `rows`; the headless main window keeps the same model.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "models/list_rows.h"
#include "models/view_marks.h"
#include "platform/controls/controls.h"
#include "records/collection_events.h"

namespace vt {

class clsContact;
class clsLetter;
class clsMail;
class FolderTree;

// The rows' order: each row's text (the hidden first column) is a short byte key of 15
// bytes for the sort column: the group digit (drafts, templates, the rest) with the flag or
// paperclip mark, the date (newest first) and the row's places in the alphabetical order of
// the list's subjects and of its addresses (the user's collation). A row's places are found
// when a sort first needs them (a tie-break: only the tied rows') and kept in its text while
// it is listed, the address's until the contacts change; they come from books that keep
// every text placed for the client's run, so a refill looks them up and makes keys only for
// texts not met before. A click re-sorts on them without reading the texts again. The list
// follows the contacts too, while it follows the records.
class MessageList : public CollectionListener<clsMail>,
                    public CollectionListener<clsLetter>,
                    public CollectionListener<clsContact> {
 public:
  MessageList(const FolderTree& folders, const ViewMarks& marks);
  ~MessageList() override;
  MessageList(const MessageList&) = delete;
  MessageList& operator=(const MessageList&) = delete;

  controls::ListView rows;
  controls::ImageList images;
  // 1 while a search redraws the list; the find text (the main window's names).
  int16_t mSearching = 0;
  std::string txtFind;
  // Font, colours and the subject and address icons of a mail row. Unset: the bold state
  // only; the client's window sets the full rules.
  std::function<void(controls::ListItem& row, const clsMail& mail)> mailRowStyle;

  // Follows gMails and gLetters (on), or stops following them.
  void Listen(bool on);
  bool Listening() const { return listening_; }

  // Colour of every letter row: dark green (red + 256 green + 65536 blue).
  static constexpr int32_t kLetterColor = 112 * 256;
  // Adds the mail's row (key MailFile, tag "Mail") when "Show Received Mail" is checked
  // and it belongs to that node of that mailbox.
  void AddMail(const clsMail& mail, int32_t node, const std::string& accountKey);
  // Adds the letter's row (key LetterFile, tag "Letter") when it belongs to that node's view.
  void AddLetter(const clsLetter& letter, int32_t node, const std::string& accountKey);
  // The rows of a refill, which holds the records themselves: the row keeps its record
  // for the re-sort.
  void MailRow(const clsMail& mail, std::shared_ptr<const void> record, int32_t node, const std::string& accountKey);
  void LetterRow(const clsLetter& letter, std::shared_ptr<const void> record, int32_t node,
                 const std::string& accountKey);
  void StyleMailRow(controls::ListItem& row, const clsMail& mail) const;
  // Removes the row with that key (nothing when none).
  void Remove(const std::string& key) { rows.RemoveKey(key); }
  // The sort field of the rows' sort texts: 1 flag, 2 paperclip, 3 subject, 4 address,
  // 5 date or time (also when no column is marked). A column is marked when its header's
  // Tag is "1"; the last marked column wins.
  int16_t SortColumn() const;
  // Empties and refills the list for the selected node: letters, then mails, sorted once
  // on the sort text.
  void Refill();
  // The same refill with `pause` called between short runs of it (the mails' rows made about
  // `run` at a time, then the sort), so that its caller may serve its window meanwhile.
  // Should the mails, the letters or the selected node change during a pause, the rows are
  // made again at once, without pauses.
  static constexpr std::chrono::milliseconds kFillRun{20};
  void Refill(const std::function<void()>& pause, std::chrono::milliseconds run = kFillRun);
  // The rows kept as they are, each mail row styled again from its record (its mail's read
  // mark, colour and icons), the headers reset as Refill resets them.
  void Restyle();
  // Widths of the flag and paperclip headers, and the header icons from the sort marks.
  void ColumnsReset();
  // The design headers when the list has fewer.
  void EnsureColumns();
  // At the client's start, with the stores read: the subjects of every mail and letter are
  // placed in the alphabetical order on a thread of their own (copied first), so that the
  // first sort that needs their places finds them made (a sort that comes sooner waits
  // for the rest). Nothing happens when the stores hold fewer than `from` mails and
  // letters: their places are found as soon when a sort needs them.
  static constexpr std::size_t kPlaceAheadFrom = 4096;
  void PlaceSubjectsAhead(std::size_t from = kPlaceAheadFrom);
  // True while subjects placed ahead wait to be taken in by a sort; and once they are made.
  bool PlacingSubjectsAhead() const { return subjectBook_.PlacingAhead(); }
  bool SubjectsPlacedAhead() const { return subjectBook_.PlacedAhead(); }
  // After a sort of a list of at least kPlaceAheadFrom rows, which may lack the places of
  // their subjects and addresses: the client's window then calls PlaceRowsAheadStep while
  // it idles, until it returns false.
  std::function<void()> rowsToPlace;
  // Finds the places the rows' texts lack of their addresses, then of their subjects (once
  // the subjects placed at the start are made), for up to `most` rows a call, so that the
  // first click on Subject or Address reads no record. False once none is left to find (or
  // the places the texts hold no longer hold: the next sort finds them all).
  bool PlaceRowsAheadStep(std::size_t most = 8192);
  // Computes every row's sort text again and sorts once. A row whose record is gone ends
  // it before any text changes; the list then stays unsorted until the next refill.
  void Resort();
  // A header click (1-based column): moves the sort mark (Date and Time together), then
  // resets the headers. The caller sorts again. False for a column that does not exist.
  bool MoveSortMark(int32_t column);
  // Keeps the hidden sort column at width 0.
  void SentryTick();
  // Letter rows that were bold turn plain once sent, with the new status icon; the
  // receipt icon of every letter row follows its receipts.
  void OutboxDrawTick();
  // The icon keys of a letter row: subject (status) and address (receipts, "" for none).
  static std::string LetterStatusIcon(const clsLetter& letter);
  static std::string LetterReceiptIcon(const clsLetter& letter);

  // The headers as the preferences keep them (1-based columns, widths in twips).
  // A header's width, 0 for one the list lacks; setting one the list lacks does nothing.
  int32_t ColumnWidth(int32_t column) const;
  void SetColumnWidth(int32_t column, int32_t width);
  // The stored sort column: the last marked header among the first six, 5 when none is.
  int16_t StoredSortColumn() const;
  // Marks the stored sort column (1 to 5 that header, anything else Date and Time) and
  // clears every other mark; the marked headers show the sort icon, the others none.
  void SetStoredSortColumn(int32_t column);
  // The start state: the design headers, sorted by Date, Date and Time showing the sort icon.
  void ResetSortMarks();

 private:
  bool Added(const clsMail& mail) override;
  void Removing(const clsMail& mail) override;
  bool Added(const clsLetter& letter) override;
  void Removing(const clsLetter& letter) override;
  bool Added(const clsContact& contact) override;
  void Removing(const clsContact& contact) override;
  void Changed(const clsContact& contact) override;
  // Mails and letters edited in place change no row here.
  using CollectionListener<clsMail>::Changed;
  using CollectionListener<clsLetter>::Changed;
  // A new row (key, tag) at its sorted place while the list is sorted, else at the end.
  controls::ListItem* AddRow(const std::string& key, const clsMail* mail, const clsLetter* letter, int32_t* position);
  // Writes every row's text for the sort column and sorts; false (nothing changed) when the
  // record of a row it must read is gone (while no record changed, only the rows without
  // their place in the sort column's order are read: the others sort on their texts).
  bool SortRows(int16_t column);
  // Writes the places of the subjects (or addresses) of the rows at those positions into
  // their texts, adding the texts the book lacks.
  void FindPlaces(bool subjects, std::vector<int32_t> positions);
  // Puts the rows in the order of their texts (equal ones keeping their order).
  void SortByTexts();
  // Puts the rows in the order of their heads (made in the order of the rows), equal ones
  // keeping their order, in one move; keeps the rows' memory order (`inMemory`: the positions
  // before the move) for the next sort.
  void ArrangeByHeads(std::vector<list_rows::SortHead>& heads, const std::vector<uint32_t>& inMemory);
  bool Matches(std::initializer_list<std::string_view> fields) const;
  const FolderTree& folders_;
  const ViewMarks& marks_;
  bool listening_ = false;
  // The letters as the last drawing tick saw them (collection stamp, edits of their
  // fields): rows are made with the icons of their letter, so until a letter changes the
  // tick has nothing to redraw.
  uint64_t drawnChanges_ = ~uint64_t{0}, drawnEdits_ = ~uint64_t{0};
  // The sort column the rows' texts are written for (0: none yet), and the edits of mails
  // and letters when the texts were last written from the records.
  int16_t textColumn_ = 0;
  uint64_t factsMailEdits_ = ~uint64_t{0}, factsLetterEdits_ = ~uint64_t{0};
  // The places of the subjects and addresses in the alphabetical order, kept across sorts
  // and refills; the book generations the rows' places were found in, and whether the
  // contacts changed since (the addresses' texts then change).
  list_rows::CollationBook subjectBook_, addressBook_;
  // A body read from the store file for a search (kept for the next one).
  std::string bodyRead_;
  uint64_t subjectGeneration_ = 0, addressGeneration_ = 0;
  bool contactsChanged_ = false;
  // The positions of the rows without their address's and subject's places after the last
  // sort (of a list of at least kPlaceAheadFrom rows), how far PlaceRowsAheadStep came in
  // each, and the rows' changes then (unplacedAt_).
  std::vector<int32_t> unplaced_[2];
  std::size_t unplacedNext_[2] = {0, 0};
  // Every change of the rows but a row's fields (a row added, removed or moved, the list
  // emptied or arranged) counts one.
  uint64_t rowChanges_ = 0;
  uint64_t unplacedAt_ = ~uint64_t{0};
  // The rows' positions in the order their items lie in memory, as the last arrangement left
  // them (while rowChanges_ is still inMemoryAt_).
  std::vector<uint32_t> inMemory_;
  uint64_t inMemoryAt_ = ~uint64_t{0};
};

}  // namespace vt
