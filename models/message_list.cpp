// The message list pane's model: which mails and letters get a row for the selected tree
// node, and the rows' sort fields. The client's window shows the same model.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <numeric>
#include <utility>

#include "base/collation.h"
#include "base/dates.h"
#include "base/globals.h"
#include "base/oledate.h"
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

using list_rows::FindMatches;
using list_rows::FirstChars;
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

namespace {
// ---------------------------------------------------------------- the rows' order

// The record a row shows (a row made by a refill holds it; others look it up).
struct RowRecord {
  const clsMail* mail = nullptr;
  const clsLetter* letter = nullptr;
  explicit operator bool() const { return mail || letter; }
};

RowRecord RecordOf(const controls::ListItem& row) {
  if (row.Tag == "Mail")
    return {row.Data ? static_cast<const clsMail*>(row.Data.get()) : gMails.mItems.Item(row.Key).get(), nullptr};
  if (row.Tag == "Letter")
    return {nullptr, row.Data ? static_cast<const clsLetter*>(row.Data.get()) : gLetters.mItems.Item(row.Key).get()};
  return {};
}

// The subject and the sender or recipient text as they sort: their first 64 characters.
std::string_view SubjectOf(RowRecord r) {
  if (!r) return {};
  const std::string& s = r.mail ? r.mail->MailSubject.str() : r.letter->LetterSubject.str();
  return FirstChars(s, 64);
}
std::string AddressOf(RowRecord r) {
  if (!r) return {};
  std::string text = r.mail ? r.mail->GetFromText() : r.letter->GetToText();
  text.resize(FirstChars(text, 64).size());
  return text;
}

// What that text is made of: the mailbox and, for a mail, the sender's address and name;
// for a letter, its recipients. While the contacts do not change, equal sources make
// equal texts, so a sort makes each text once (the views are into the records).
struct AddressSource {
  std::string_view account, address, name;
  bool letter;
  bool operator==(const AddressSource& o) const {
    // The mailbox keys are interned: equal keys are one text.
    return letter == o.letter && address == o.address && name == o.name &&
           (account.data() == o.account.data() || account == o.account);
  }
};

// A quick hash of a text, eight bytes at a time.
uint64_t HashInto(uint64_t h, std::string_view s) {
  constexpr uint64_t kOdd = 0x9E3779B97F4A7C15ull;
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    h = (h ^ w) * kOdd;
    h ^= h >> 29;
  }
  uint64_t w = s.size();
  for (std::size_t k = 0; i + k < s.size(); ++k) w = w << 8 ^ static_cast<unsigned char>(s[i + k]);
  h = (h ^ w) * kOdd;
  return h ^ (h >> 32);
}

// The sources met in one sort, each once, in the order met: an open-addressing table.
class DistinctSources {
 public:
  // The number of the source (from 0, in the order met); added tells whether it is new.
  uint32_t Find(const AddressSource& s, bool& added) {
    const uint64_t hash = HashInto(HashInto(s.letter ? 1 : 0, s.address), s.name);
    std::size_t at = hash & (slots_.size() - 1);
    for (; slots_[at] != 0; at = (at + 1) & (slots_.size() - 1)) {
      const uint32_t k = slots_[at] - 1;
      if (hashes_[k] == hash && sources_[k] == s) {
        added = false;
        return k;
      }
    }
    added = true;
    sources_.push_back(s);
    hashes_.push_back(hash);
    slots_[at] = static_cast<uint32_t>(sources_.size());
    if (2 * sources_.size() > slots_.size()) Grow();
    return static_cast<uint32_t>(sources_.size() - 1);
  }

 private:
  void Grow() {
    slots_.assign(2 * slots_.size(), 0);
    for (std::size_t k = 0; k < hashes_.size(); ++k) {
      std::size_t at = hashes_[k] & (slots_.size() - 1);
      while (slots_[at] != 0) at = (at + 1) & (slots_.size() - 1);
      slots_[at] = static_cast<uint32_t>(k + 1);
    }
  }
  std::vector<AddressSource> sources_;
  std::vector<uint64_t> hashes_;
  std::vector<uint32_t> slots_ = std::vector<uint32_t>(1024, 0);  // number + 1; 0 empty
};

AddressSource SourceOf(RowRecord r) {
  if (!r) return {{}, {}, {}, false};
  if (r.mail) return {r.mail->MailAccount.str(), r.mail->MailFromEmail.str(), r.mail->MailNameView(), false};
  return {r.letter->LetterAccount.str(), r.letter->LetterTo.str(), {}, true};
}

// What the order reads of the record: the group (0 draft, 1 template, 2 the rest), the flag
// and paperclip marks, and the date to the second, as a count that falls as the date rises
// (newest first; no date, or none that reads, comes last).
struct RowFacts {
  uint8_t group;
  bool priority, attachments;
  uint64_t date;
};

// Five bytes: the seconds of the dates that read (the years 100 to 9999) stay below 2^40 - 1.
constexpr uint64_t kNoDate = (uint64_t{1} << 40) - 1;
constexpr int64_t kFirstSecond = -657434LL * 86400;  // 100-01-01 00:00

uint64_t SortStamp(OleDate date, bool dated) {
  int64_t seconds = 0;
  if (!dated || !DateSeconds(date, seconds)) return kNoDate;
  return kNoDate - 1 - std::min(static_cast<uint64_t>(seconds - kFirstSecond), kNoDate - 1);
}

RowFacts FactsOf(RowRecord r) {
  if (r.mail)
    return {2, r.mail->MailPriority == 1, r.mail->MailAttachments != 0, SortStamp(r.mail->MailDateReceived, true)};
  const clsLetter& l = *r.letter;
  const bool dated = l.LetterStatus != kLetterDraft;
  return {static_cast<uint8_t>(dated ? 2 : (l.LetterTemplate == 1 ? 1 : 0)), l.LetterPriority == 1,
          l.LetterAttachments.count() > 0, SortStamp(l.LetterDate, dated)};
}

// A row's text: 15 bytes (held in the row's own string, no allocation), compared as bytes.
// The first byte is the group, for the flag and paperclip columns with the mark (set marks
// first); then, by column, the date (5 bytes) and the places of the subject and of the
// address (4 bytes each): subject, date, address (3); address, date, subject (4); date,
// subject, address (1, 2, 5). The last byte holds the group and both marks whatever the
// column (it orders nothing): with the date and the places, a text holds all the order reads
// of its record, so a click on another column rewrites it without reading the record.
constexpr std::size_t kTextSize = 15, kDateSize = 5, kPlaceSize = 4, kFactsAt = 14;
struct Layout {
  std::size_t subject, address, date;
  // The bytes that decide before the subject where it only breaks ties (all but 3).
  std::size_t beforeSubject;
};
Layout LayoutOf(int16_t column) {
  if (column == 3) return {1, 10, 5, 1};
  if (column == 4) return {10, 1, 5, 10};
  return {6, 10, 1, 6};
}

void Put(char* text, std::size_t at, uint64_t value, std::size_t size) {
  for (std::size_t i = size; i-- > 0; value >>= 8) text[at + i] = static_cast<char>(value & 0xFF);
}
void Put(std::string& text, std::size_t at, uint64_t value, std::size_t size) { Put(text.data(), at, value, size); }
uint64_t Get(const char* text, std::size_t at, std::size_t size = kPlaceSize) {
  uint64_t value = 0;
  for (std::size_t i = 0; i < size; ++i) value = value << 8 | static_cast<unsigned char>(text[at + i]);
  return value;
}
uint32_t Get(const std::string& text, std::size_t at) { return static_cast<uint32_t>(Get(text.data(), at)); }

using TextBytes = std::array<char, kTextSize>;
void Compose(char* text, int16_t column, const RowFacts& f, uint32_t subject, uint32_t address) {
  const Layout l = LayoutOf(column);
  uint8_t lead = f.group;
  if (column == 1 || column == 2)
    lead = static_cast<uint8_t>(f.group * 2 + ((column == 1 ? f.priority : f.attachments) ? 0 : 1));
  text[0] = static_cast<char>(lead);
  Put(text, l.date, f.date, kDateSize);
  Put(text, l.subject, subject, kPlaceSize);
  Put(text, l.address, address, kPlaceSize);
  text[kFactsAt] = static_cast<char>(f.group | (f.priority ? 4 : 0) | (f.attachments ? 8 : 0));
}
void WriteText(std::string& text, int16_t column, const RowFacts& f, uint32_t subject, uint32_t address) {
  text.assign(kTextSize, '\0');
  Compose(text.data(), column, f, subject, address);
}
// What a text written for that column holds of its record.
RowFacts FactsOfText(const std::string& text, int16_t column) {
  const auto facts = static_cast<uint8_t>(text[kFactsAt]);
  return {static_cast<uint8_t>(facts & 3), (facts & 4) != 0, (facts & 8) != 0,
          Get(text.data(), LayoutOf(column).date, kDateSize)};
}
// Where a new row (its text and record) stands against a listed one: negative before it.
// The places in the texts may be outdated, so the subjects and addresses are compared as
// texts (one row placed: a few comparisons).
int CompareForPlace(const std::string& text, RowRecord record, const controls::ListItem& row, int16_t column) {
  const RowRecord theirs = RecordOf(row);
  if (!theirs || row.Text.size() != kTextSize) return text.compare(row.Text);
  if (text[0] != row.Text[0])
    return static_cast<unsigned char>(text[0]) < static_cast<unsigned char>(row.Text[0]) ? -1 : 1;
  const Layout l = LayoutOf(column);
  auto dates = [&] { return text.compare(l.date, kDateSize, row.Text, l.date, kDateSize); };
  auto subjects = [&] { return CollateTexts(SubjectOf(record), SubjectOf(theirs)); };
  int order = 0;
  if (column == 3) {
    if ((order = subjects()) != 0) return order;
    return dates();
  }
  if (column == 4 && (order = CollateTexts(AddressOf(record), AddressOf(theirs))) != 0) return order;
  if ((order = dates()) != 0) return order;
  return subjects();
}
// A row's text as it sorts: its first 14 bytes (the facts byte left out), and the row's
// position before the sort (from 0), which orders equal texts.
using list_rows::SortHead;
using list_rows::SortHeads;
SortHead HeadOf(const char* text, std::size_t size, uint32_t row) {
  uint64_t h[2] = {0, 0};
  for (std::size_t i = 0; i < 16; ++i)
    h[i / 8] = h[i / 8] << 8 | (i < size && i < kFactsAt ? static_cast<unsigned char>(text[i]) : 0u);
  return {h[0], h[1], row};
}
}  // namespace

MessageList::MessageList(const FolderTree& folders, const ViewMarks& marks) : folders_(folders), marks_(marks) {
  rows.AddListener([this](const controls::Change& c, bool about) {
    if (!about && c.kind != controls::Change::Updated) ++rowChanges_;
  });
}

MessageList::~MessageList() { Listen(false); }

void MessageList::Listen(bool on) {
  if (on == listening_) return;
  listening_ = on;
  gMails.events.Follow(this, on);
  gLetters.events.Follow(this, on);
  gContacts.events.Follow(this, on);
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
// The contacts name the senders and recipients: their alphabetical places are found again.
bool MessageList::Added(const clsContact&) {
  contactsChanged_ = true;
  return true;
}
void MessageList::Removing(const clsContact&) { contactsChanged_ = true; }
void MessageList::Changed(const clsContact&) { contactsChanged_ = true; }

controls::ListItem* MessageList::AddRow(const std::string& key, const clsMail* mail, const clsLetter* letter,
                                        int32_t* position) {
  const RowRecord record{mail, letter};
  const int16_t column = textColumn_ != 0 ? textColumn_ : SortColumn();
  std::string text;
  WriteText(text, column, FactsOf(record), 0, 0);
  int32_t at = -1;
  if (rows.Sorted && rows.SortKey == 1 && !rows.SortDescending && rows.count() > 0) {
    // After the rows it does not order before (after equal ones).
    int32_t lo = 1, hi = rows.count() + 1;
    while (lo < hi) {
      const int32_t mid = lo + (hi - lo) / 2;
      if (CompareForPlace(text, record, *rows.Item(mid), column) >= 0)
        lo = mid + 1;
      else
        hi = mid;
    }
    if (lo <= rows.count()) at = lo;
  }
  controls::ListItem* row = rows.Add(key, text, at);
  if (!row) return nullptr;
  // The new row has no alphabetical places yet: the next sort that needs them finds its.
  if (textColumn_ == 0) textColumn_ = column;
  *position = at == -1 ? rows.count() : at;
  return row;
}

namespace {
// The indices of the objects in the order of their addresses: a radix sort of the bits in
// which the addresses differ.
std::vector<uint32_t> AddressOrder(const std::vector<const void*>& objects) {
  struct Item {
    uint64_t at;
    uint32_t index;
  };
  const std::size_t n = objects.size();
  std::vector<Item> items(n), spare(n);
  uint64_t differ = 0;
  for (std::size_t i = 0; i < n; ++i) {
    items[i] = {reinterpret_cast<uintptr_t>(objects[i]), static_cast<uint32_t>(i)};
    differ |= items[i].at ^ items[0].at;
  }
  list_rows::RadixSort(items, spare, &Item::at, differ);
  std::vector<uint32_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = items[i].index;
  return order;
}

std::vector<uint32_t> MemoryOrder(const std::vector<RowRecord>& records) {
  std::vector<const void*> at(records.size());
  for (std::size_t i = 0; i < at.size(); ++i)
    at[i] = records[i].mail ? static_cast<const void*>(records[i].mail) : records[i].letter;
  return AddressOrder(at);
}
}  // namespace

namespace {
// The places of the records' subjects (or senders' and recipients' texts) in the book, by
// index into the records, adding the texts the book lacks; the records are read in the
// order given (the order they lie in memory), in parts (InParts) on the cores the process
// may use: the time goes to reaching each record and text in memory.
std::vector<uint32_t> PlacesOf(list_rows::CollationBook& book, bool subjects, const std::vector<RowRecord>& records,
                               const std::vector<uint32_t>& inMemory) {
  if (subjects) {
    std::vector<std::string_view> texts(records.size());
    list_rows::InParts(inMemory.size(), false, [&](std::size_t, std::size_t from, std::size_t to) {
      for (std::size_t k = from; k < to; ++k) texts[inMemory[k]] = SubjectOf(records[inMemory[k]]);
    });
    return book.Places(texts);
  }
  // Many rows share a sender: each text is made and looked up once (equal texts made from
  // different sources share their place). Each part finds the distinct sources of its
  // records; then they are made one list, whose texts are made here.
  std::vector<uint32_t> which(records.size());
  std::vector<DistinctSources> partSources(list_rows::kMostParts);
  std::vector<std::vector<uint32_t>> partFirst(list_rows::kMostParts);  // the record that showed each source first
  auto findSources = [&](std::size_t part, std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to; ++k) {
      const uint32_t i = inMemory[k];
      bool added = false;
      which[i] = partSources[part].Find(SourceOf(records[i]), added);
      if (added) partFirst[part].push_back(i);
    }
  };
  const std::size_t parts = list_rows::InParts(inMemory.size(), false, findSources);
  clsContacts::LookupBatch lookups(gContacts);
  DistinctSources distinct;
  std::vector<std::string> made;
  std::vector<std::vector<uint32_t>> toDistinct(parts);
  for (std::size_t part = 0; part < parts; ++part)
    for (uint32_t i : partFirst[part]) {
      bool added = false;
      toDistinct[part].push_back(distinct.Find(SourceOf(records[i]), added));
      if (added) made.push_back(AddressOf(records[i]));
    }
  const std::vector<uint32_t> ranks = book.Places(std::vector<std::string_view>(made.begin(), made.end()));
  std::vector<uint32_t> places(records.size());
  list_rows::InParts(inMemory.size(), false, [&](std::size_t, std::size_t from, std::size_t to) {
    // The parts are cut as they were above: record k's source is a number of its part.
    std::size_t part = 0;
    while (part + 1 < parts && inMemory.size() * (part + 1) / parts <= from) ++part;
    for (std::size_t k = from; k < to; ++k) {
      while (part + 1 < parts && inMemory.size() * (part + 1) / parts <= k) ++part;
      places[inMemory[k]] = ranks[toDistinct[part][which[inMemory[k]]]];
    }
  });
  return places;
}
}  // namespace

void MessageList::FindPlaces(bool subjects, std::vector<int32_t> positions) {
  const std::size_t at = subjects ? LayoutOf(textColumn_).subject : LayoutOf(textColumn_).address;
  list_rows::CollationBook& book = subjects ? subjectBook_ : addressBook_;
  const uint64_t generation = book.Generation();
  for (int pass = 0; pass < 2 && !positions.empty(); ++pass) {
    std::vector<controls::ListItem*> items(positions.size());
    std::vector<RowRecord> records(positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) records[i] = RecordOf(*(items[i] = rows.Item(positions[i])));
    const std::vector<uint32_t> inMemory = MemoryOrder(records);
    const std::vector<uint32_t> places = PlacesOf(book, subjects, records, inMemory);
    list_rows::InParts(inMemory.size(), false, [&](std::size_t, std::size_t from, std::size_t to) {
      for (std::size_t k = from; k < to; ++k) Put(items[inMemory[k]]->Text, at, places[inMemory[k]], kPlaceSize);
    });
    if (book.Generation() == generation) break;
    // The book numbered its texts again: every place the rows hold is found again (each
    // text is held by now, so no key is made).
    positions.clear();
    for (int32_t i = 1; i <= rows.count(); ++i)
      if (Get(rows.Item(i)->Text, at) != 0) positions.push_back(i);
  }
}

void MessageList::PlaceSubjectsAhead(std::size_t from) {
  const auto count = static_cast<std::size_t>(gMails.count() + gLetters.count());
  if (count == 0 || count < from) return;
  std::vector<std::string_view> subjects;
  subjects.reserve(count);
  gMails.mItems.ForEach([&](const std::shared_ptr<clsMail>& m) { subjects.push_back(SubjectOf({m.get(), nullptr})); });
  gLetters.mItems.ForEach([&](const std::shared_ptr<clsLetter>& l) {
    subjects.push_back(SubjectOf({nullptr, l.get()}));
  });
  subjectBook_.PlaceAhead(subjects);
}

namespace {
// The rows' items, by position (from 0), and the order they lie in memory: kept from the
// last arrangement while no row came, went or moved since (the items stay where they are).
struct RowItems {
  std::vector<controls::ListItem*> items;
  std::vector<uint32_t> inMemory;
  RowItems(controls::ListView& rows, const std::vector<uint32_t>& kept, bool keptHolds)
      : items(static_cast<std::size_t>(rows.count())) {
    for (std::size_t i = 0; i < items.size(); ++i) items[i] = rows.Item(static_cast<int32_t>(i) + 1);
    if (keptHolds && kept.size() == items.size())
      inMemory = kept;
    else
      inMemory = AddressOrder(std::vector<const void*>(items.begin(), items.end()));
  }
};
}  // namespace

void MessageList::ArrangeByHeads(std::vector<SortHead>& heads, const std::vector<uint32_t>& inMemory) {
  SortHeads(heads);
  std::vector<int32_t> order(heads.size());
  std::vector<uint32_t> now(heads.size());
  for (std::size_t j = 0; j < heads.size(); ++j) {
    order[j] = static_cast<int32_t>(heads[j].row) + 1;
    now[heads[j].row] = static_cast<uint32_t>(j);
  }
  rows.Arrange(order);
  inMemory_.resize(inMemory.size());
  for (std::size_t k = 0; k < inMemory.size(); ++k) inMemory_[k] = now[inMemory[k]];
  inMemoryAt_ = rowChanges_;
}

void MessageList::SortByTexts() {
  const RowItems all(rows, inMemory_, inMemoryAt_ == rowChanges_);
  std::vector<SortHead> heads(all.items.size());
  list_rows::InParts(all.inMemory.size(), false, [&](std::size_t, std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to; ++k) {
      const uint32_t i = all.inMemory[k];
      heads[i] = HeadOf(all.items[i]->Text.data(), all.items[i]->Text.size(), i);
    }
  });
  ArrangeByHeads(heads, all.inMemory);
}

bool MessageList::SortRows(int16_t column) {
  // The rows are read and written in the order their items lie in memory, which a refill
  // made in the order of their records: after a sort by subject or address the rows' own
  // order would reach every item and record far from the one before. The walks over every
  // row are made in parts on the cores the process may use (InParts): their time goes to
  // reaching each row and record in memory.
  const RowItems rowItems(rows, inMemory_, inMemoryAt_ == rowChanges_);
  const std::vector<controls::ListItem*>& items = rowItems.items;
  const std::vector<uint32_t>& inMemory = rowItems.inMemory;
  const std::size_t n = items.size();
  // The books keep the texts of other lists and of rows gone as well: past twice the
  // records of the store they start afresh.
  const auto bound = 2 * static_cast<std::size_t>(gMails.count() + gLetters.count()) + 4096;
  if (subjectBook_.size() > bound) subjectBook_.Clear();
  if (addressBook_.size() > bound) addressBook_.Clear();
  // The places the texts hold, while they still hold (0: none yet).
  const int16_t was = textColumn_;
  const bool subjectsHold = was != 0 && subjectGeneration_ == subjectBook_.Generation();
  const bool addressesHold = was != 0 && addressGeneration_ == addressBook_.Generation() && !contactsChanged_;
  // While no mail or letter changed since the texts were written from their records, the
  // texts hold what the order reads of them: the records are not read.
  const uint64_t mailEdits = EditCount<MailEdits>(), letterEdits = EditCount<LetterEdits>();
  const bool factsHold = was != 0 && mailEdits == factsMailEdits_ && letterEdits == factsLetterEdits_;
  // The new texts, made aside: nothing is written before every row's record is known to be
  // there.
  std::vector<TextBytes> fresh(n);
  std::vector<RowRecord> records(n);  // read where they are needed
  std::vector<uint32_t> subjects(n), addresses(n);
  std::vector<char> odd(n, 0);  // a text not written for a column (read from its record)
  // A sort by subject or address needs the place of each row's text: rows without it yet
  // have their records read for it.
  const bool alphabetical = column == 3 || column == 4;
  std::vector<uint32_t>& sortPlaces = column == 3 ? subjects : addresses;
  std::atomic<bool> lost{false};
  list_rows::InParts(n, false, [&](std::size_t, std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to; ++k) {
      const uint32_t i = inMemory[k];
      const std::string& text = items[i]->Text;
      if (text.size() != kTextSize) {
        odd[i] = 1;
        continue;
      }
      if (subjectsHold) subjects[i] = Get(text, LayoutOf(was).subject);
      if (addressesHold) addresses[i] = Get(text, LayoutOf(was).address);
      if ((!factsHold || (alphabetical && sortPlaces[i] == 0)) && !(records[i] = RecordOf(*items[i]))) {
        lost.store(true, std::memory_order_relaxed);
        return;
      }
      Compose(fresh[i].data(), column, factsHold ? FactsOfText(text, was) : FactsOf(records[i]), subjects[i],
              addresses[i]);
    }
  });
  if (lost.load()) return false;
  for (std::size_t i = 0; i < n; ++i) {
    if (!odd[i]) continue;
    if (!(records[i] = RecordOf(*items[i]))) return false;
    Compose(fresh[i].data(), column, FactsOf(records[i]), 0, 0);
  }
  textColumn_ = column;
  if (alphabetical) {
    // The places of the rows without one, found for the records in the order they lie in
    // memory; should the book number its texts again, every row's is found again.
    list_rows::CollationBook& book = column == 3 ? subjectBook_ : addressBook_;
    const uint64_t generation = book.Generation();
    const std::size_t at = column == 3 ? LayoutOf(column).subject : LayoutOf(column).address;
    for (int pass = 0; pass < 2; ++pass) {
      std::vector<uint32_t> missing;  // rows, in memory order
      for (uint32_t i : inMemory)
        if (pass > 0 || sortPlaces[i] == 0) missing.push_back(i);
      if (missing.empty()) break;
      if (pass > 0)
        list_rows::InParts(n, false, [&](std::size_t, std::size_t from, std::size_t to) {
          for (std::size_t k = from; k < to; ++k)
            if (!records[inMemory[k]]) records[inMemory[k]] = RecordOf(*items[inMemory[k]]);
        });
      std::vector<RowRecord> these(missing.size());
      for (std::size_t j = 0; j < missing.size(); ++j) these[j] = records[missing[j]];
      std::vector<uint32_t> inOrder(missing.size());
      std::iota(inOrder.begin(), inOrder.end(), 0u);
      const std::vector<uint32_t> places = PlacesOf(book, column == 3, these, inOrder);
      for (std::size_t j = 0; j < missing.size(); ++j) Put(fresh[missing[j]].data(), at, places[j], kPlaceSize);
      if (book.Generation() == generation) break;
    }
  }
  // Each row's text is written, and its head made for the sort.
  std::vector<SortHead> heads(n);
  list_rows::InParts(n, false, [&](std::size_t, std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to; ++k) {
      const uint32_t i = inMemory[k];
      items[i]->Text.assign(fresh[i].data(), kTextSize);
      heads[i] = HeadOf(fresh[i].data(), kTextSize, i);
    }
  });
  subjectGeneration_ = subjectBook_.Generation();
  addressGeneration_ = addressBook_.Generation();
  contactsChanged_ = false;
  factsMailEdits_ = mailEdits;
  factsLetterEdits_ = letterEdits;
  rows.SortKey = 1;
  rows.SortDescending = false;
  ArrangeByHeads(heads, inMemory);
  // The rows that still lack the place of their address or subject, by position, for
  // PlaceRowsAheadStep; rows equal up to the subject stand in the subjects' order: those of
  // them without their subject's place get it now (kept for the next sort), and the rows
  // sort again (within their groups only: no other row moves).
  const Layout layout = LayoutOf(column);
  for (std::vector<int32_t>& list : unplaced_) list.clear();
  unplacedNext_[0] = unplacedNext_[1] = 0;
  const bool noting = n >= kPlaceAheadFrom;
  std::vector<int32_t> missing;
  for (std::size_t i = 0; i < heads.size();) {
    std::size_t end = i + 1;
    if (column != 3)
      while (end < heads.size() && heads[end].SameHead(heads[i], layout.beforeSubject)) ++end;
    for (std::size_t j = i; j < end; ++j) {
      const auto position = static_cast<int32_t>(j) + 1;
      if (heads[j].Place(layout.subject) == 0) (end - i > 1 ? missing : unplaced_[1]).push_back(position);
      if (noting && heads[j].Place(layout.address) == 0) unplaced_[0].push_back(position);
    }
    i = end;
  }
  if (!noting) unplaced_[1].clear();
  if (!missing.empty()) {
    FindPlaces(true, std::move(missing));
    SortByTexts();
  }
  subjectGeneration_ = subjectBook_.Generation();
  addressGeneration_ = addressBook_.Generation();
  rows.Sorted = true;
  unplacedAt_ = rowChanges_;
  if (rowsToPlace && !(unplaced_[0].empty() && unplaced_[1].empty())) rowsToPlace();
  return true;
}

bool MessageList::PlaceRowsAheadStep(std::size_t most) {
  // Rows added, removed or moved since the sort: the lists no longer hold (the next click
  // finds what is missing).
  if (textColumn_ == 0 || rowChanges_ != unplacedAt_) return false;
  bool waiting = false;
  for (int which = 0; which < 2; ++which) {
    const bool subjects = which == 1;
    list_rows::CollationBook& book = subjects ? subjectBook_ : addressBook_;
    uint64_t& generation = subjects ? subjectGeneration_ : addressGeneration_;
    const std::vector<int32_t>& list = unplaced_[which];
    std::size_t& next = unplacedNext_[which];
    if (next >= list.size() || generation != book.Generation() || (!subjects && contactsChanged_)) continue;
    // The subjects placed at the start are taken in once made, never waited for here.
    if (subjects && book.PlacingAhead() && !book.PlacedAhead()) {
      waiting = true;
      continue;
    }
    const std::size_t at = subjects ? LayoutOf(textColumn_).subject : LayoutOf(textColumn_).address;
    std::vector<int32_t> positions;
    for (; next < list.size() && positions.size() < most; ++next) {
      const std::string& text = rows.Item(list[next])->Text;
      if (text.size() == kTextSize && Get(text, at) == 0) positions.push_back(list[next]);
    }
    if (positions.empty()) continue;
    FindPlaces(subjects, std::move(positions));  // all found again should the book renumber
    generation = book.Generation();
    return true;
  }
  return waiting;
}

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
  // The body is read (from the store file) only while a find is on and nothing else matched;
  // an ASCII text is looked for in it through the characters that fold to ASCII letters
  // that it is known to hold, if any.
  if (!Matches({mail.MailSubject, mail.MailFromEmail, mail.MailFromName}) &&
      !FindMatches(mSearching, txtFind, mail.MailBodyView(bodyRead_), mail.MailBodyFoldMarks()))
    return;
  int32_t position = -1;
  controls::ListItem* row = AddRow(mail.MailFile, &mail, nullptr, &position);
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
  controls::ListItem* row = AddRow(letter.LetterFile, nullptr, &letter, &position);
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

void MessageList::Refill() { Refill(nullptr); }

void MessageList::Refill(const std::function<void()>& pause, std::chrono::milliseconds run) {
  // The contacts do not change during a refill: their lookups are remembered.
  clsContacts::LookupBatch lookups(gContacts);
  rows.Clear();
  rows.Reserve(static_cast<std::size_t>(gMails.count() + gLetters.count()));
  ColumnsReset();
  const int32_t node = folders_.SelectedNode();
  const std::string account = folders_.SelectedAccount();
  rows.Sorted = false;
  const bool special = folders_.IsTrash(node) == 1 || folders_.IsSent(node) == 1 || folders_.IsDrafts(node) == 1;
  // What the pauses must leave as it was; else the rows are made again, whole, at once.
  const uint64_t mailsAt = gMails.mItems.Changes(), lettersAt = gLetters.mItems.Changes();
  auto paused = [&] {
    pause();
    return gMails.mItems.Changes() == mailsAt && gLetters.mItems.Changes() == lettersAt &&
           folders_.SelectedNode() == node && folders_.SelectedAccount() == account;
  };
  if (!account.empty()) {
    if (marks_.mnuToolsSentChecked || special) {
      gLetters.mItems.ForEach([&](const std::shared_ptr<clsLetter>& l) {
        if (l->LetterAccount == account) LetterRow(*l, l, node, account);
      });
    }
    if (marks_.mnuToolsInboxChecked) {
      auto row = [&](const std::shared_ptr<clsMail>& m) {
        if (m->MailAccount == account) MailRow(*m, m, node, account);
      };
      if (!pause) {
        gMails.mItems.ForEach(row);
      } else {
        // Runs of about `run`, the clock read every 256 mails.
        using Clock = std::chrono::steady_clock;
        std::size_t at = 0;
        for (;;) {
          const auto runEnds = Clock::now() + run;
          uint32_t n = 0;
          at = gMails.mItems.ForEachFrom(at, [&](const std::shared_ptr<clsMail>& m) {
            row(m);
            return ++n % 256 != 0 || Clock::now() < runEnds;
          });
          if (at >= gMails.mItems.Ends()) break;
          if (!paused()) {
            Refill();
            return;
          }
        }
      }
    }
  }
  if (pause && !paused()) {
    Refill();
    return;
  }
  (void)SortRows(SortColumn());  // every row was just made from its record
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

void MessageList::Restyle() {
  ColumnsReset();
  for (int32_t i = 1; i <= rows.count(); ++i) {
    controls::ListItem* row = rows.Item(i);
    if (row->Tag != "Mail") continue;
    if (auto mail = gMails.mItems.Item(row->Key)) {
      StyleMailRow(*row, *mail);
      rows.Touch(i);
    }
  }
}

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
  rows.Sorted = false;
  (void)SortRows(SortColumn());  // a row whose record it must read is gone: the list stays unsorted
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
