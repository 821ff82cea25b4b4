#include "models/contact_list.h"

#include <algorithm>
#include <clocale>
#include <numeric>
#include <string_view>
#include <vector>

#include "base/collation.h"
#include "base/globals.h"
#include "base/tallied.h"
#include "models/folder_tree.h"
#include "models/list_rows.h"
#include "records/account.h"
#include "records/contact.h"
#include "records/globals.h"
#include "records/group.h"
#include "records/window_settings.h"

namespace vt {

namespace {

// The hidden "Sort" column: "1", then the text's key in the user's alphabetical order.
std::string SortText(std::string_view text) {
  std::string sort = "1";
  AppendCollationKey(sort, text);
  return sort;
}

void SetRowText(controls::ListItem& row, const std::string& text) {
  row.Text = text;
  row.SetSubItem(1, SortText(text));
}

// A list sorted ascending on its hidden sort column.
void SortOnSortText(controls::ListView& list) {
  list.SortKey = 2;
  list.SortDescending = false;
  list.Sort();
  list.Sorted = true;
}

bool KeptSortedOnSortText(const controls::ListView& list) {
  return list.Sorted && list.SortKey == 2 && !list.SortDescending;
}

// Where a row with that sort text goes in a list kept sorted on its sort column: after
// the rows whose sort text is not after it (the end of an unsorted list: -1).
int32_t SortedPlace(const controls::ListView& list, const std::string& sortText) {
  if (!KeptSortedOnSortText(list)) return -1;
  int32_t lo = 1, hi = list.count() + 1;
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (list.Text(mid, 2) <= sortText)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo <= list.count() ? lo : -1;
}

// The row at i, whose sort text changed, moves to its place in the list kept sorted on
// its sort column, as a stable sort of the list would place it.
void PlaceSorted(controls::ListView& list, int32_t i) {
  if (!KeptSortedOnSortText(list)) {
    SortOnSortText(list);
    return;
  }
  const std::string sort = list.Text(i, 2);
  // The other rows, in order, are k = 1 .. n - 1.
  const int32_t others = list.count() - 1;
  auto textOf = [&](int32_t k) { return list.Text(k < i ? k : k + 1, 2); };
  auto firstWhere = [&](auto after) {
    int32_t lo = 1, hi = others + 1;
    while (lo < hi) {
      const int32_t mid = lo + (hi - lo) / 2;
      if (after(textOf(mid)))
        hi = mid;
      else
        lo = mid + 1;
    }
    return lo;
  };
  const int32_t first = firstWhere([&](const std::string& t) { return t >= sort; });
  const int32_t last = firstWhere([&](const std::string& t) { return t > sort; });
  // Among rows of the same sort text it keeps its place.
  const int32_t to = std::clamp(i, first, last);
  if (to != i) list.Move(i, to);
}

// Which contacts the list of a tree node shows (asked once a folder: most contacts share a
// handful of folders).
class Showing {
 public:
  Showing(const FolderTree& folders, int32_t node, const std::string& account)
      : folders_(folders), node_(node), account_(account) {
    shows_ = !account_.empty() && node_ != -1;
    // A Sent or Drafts node shows every contact of its mailbox.
    whole_ = shows_ && (folders_.IsSent(node_) == 1 || folders_.IsDrafts(node_) == 1);
  }
  bool operator()(const clsContact& c) { return (*this)(c.ContactAccountKey, c.ContactFolder); }
  // A contact of that mailbox and folder.
  bool operator()(const InternedText& account, const InternedText& folder) {
    if (!shows_) return false;
    if (whole_) {
      if (!accountAsked_ || !(account == lastAccount_)) {
        lastAccount_ = account;
        lastInAccount_ = account == account_;
        accountAsked_ = true;
      }
      return lastInAccount_;
    }
    if (!asked_ || !(folder == lastFolder_)) {
      lastFolder_ = folder;
      lastShown_ = folders_.ShowsFolder(node_, account_, folder);
      asked_ = true;
    }
    return lastShown_;
  }

 private:
  const FolderTree& folders_;
  int32_t node_;
  std::string account_;
  bool shows_ = false, whole_ = false, asked_ = false, lastShown_ = false;
  bool accountAsked_ = false, lastInAccount_ = false;
  InternedText lastFolder_, lastAccount_;
};

const clsContact& ContactOf(const void* record) { return *static_cast<const clsContact*>(record); }

// The column texts of a contact's row: its label and its sort text.
std::string ContactRowText(const clsContact& c, int32_t column) {
  if (column == 1) return c.ContactLabel();
  if (column == 2) return SortText(c.ContactLabel());
  return "";
}

// A contact's row is made when it is first asked for: its label, the first icon until the
// icon pass sets its status icon, bold for a favourite; its sort text when first read.
const controls::RowMaker kContactRows{[](const void* record) { return ContactOf(record).ContactKeyView(); },
                                      [](const void* record, controls::ListItem& row) {
                                        const clsContact& c = ContactOf(record);
                                        row.Text = c.ContactLabel();
                                        row.SmallIcon = ContactIconText(ContactImage::kFirst);
                                        row.Tag = "Contact";
                                        row.Bold = c.ContactFavorite == 1;
                                        row.MakeSubItems = [](const controls::ListItem& made,
                                                              std::vector<std::string>& subItems) {
                                          subItems = {SortText(made.Text)};
                                        };
                                      },
                                      [](const void* record, int32_t column) {
                                        return ContactRowText(ContactOf(record), column);
                                      }};

template <class Listener>
void Follow(Listener* l, bool on) {
  gContacts.events.Follow(l, on);
  gGroups.events.Follow(l, on);
}

}  // namespace

// ---------------------------------------------------------------- images

void FillContactImages(controls::ImageList& list) {
  if (list.count() > 0) return;
  list.Add("#1", "contact-new");
  list.Add("contact");
  list.Add("question");
  list.Add("verified");
  list.Add("disabled");
  list.Add("error");
  list.Add("group");
  list.Add("#8", "contact");
  list.Add("encrypted");
  list.Add("#10", "contact");
  list.Add("signed");
  list.Add("padlock");
}

std::string ContactIconText(int16_t index) { return std::to_string(index); }

int16_t ContactStatusIcon(const std::string& contactKey) {
  if (contactKey.empty()) return ContactImage::kFirst;
  auto c = gContacts.Item(contactKey);
  if (!c) return ContactImage::kFirst;
  auto a = gAccounts.Item(c->ContactAccountKey);
  if (!a) return ContactImage::kFirst;
  if (a->AccountResponseUse == 1 && a->AccountPoll == 1)
    return c->ContactResponse == 1 ? ContactImage::kDisabled : ContactImage::kContact;
  const bool available = c->ContactPingUserStatus == "Available";
  if (c->ContactPingOption == 1) {
    if (c->ContactPingLastStatus == 1 || c->ContactPingLastStatus == -1) {
      if (c->ContactPingWasVerified == 1) return available ? ContactImage::kVerified : ContactImage::kDisabled;
      return ContactImage::kQuestion;
    }
    if (c->ContactPingLastStatus == 2) return ContactImage::kError;
    return available ? ContactImage::kVerified : ContactImage::kDisabled;
  }
  if (c->ContactEncryption == 1) return ContactImage::kEncrypted;
  if (c->ContactSigned == 1) return ContactImage::kSigned;
  return ContactImage::kContact;
}

// ---------------------------------------------------------------- contacts list

ContactList::ContactList(const FolderTree& folders) : folders_(folders) {
  FillContactImages(images);
  rows.SetRowMaker(&kContactRows);
}

ContactList::~ContactList() { Listen(false); }

void ContactList::Listen(bool on) {
  if (on == listening_) return;
  listening_ = on;
  Follow(this, on);
}

bool ContactList::Added(const clsContact& contact) {
  Showing shows(folders_, folders_.SelectedNode(), folders_.SelectedAccount());
  if (shows(contact)) AddRow(gContacts.Item(contact.ContactKey()));
  return true;
}
void ContactList::Removing(const clsContact& contact) { Remove(contact.ContactKey()); }
void ContactList::Changed(const clsContact& contact) { Update(contact.ContactKey()); }
bool ContactList::Added(const clsGroup& group) {
  AddGroup(group, folders_.SelectedNode(), folders_.SelectedAccount());
  return true;
}
void ContactList::Removing(const clsGroup& group) { Remove(group.GroupKey); }
void ContactList::Changed(const clsGroup& group) { Update(group.GroupKey); }

void ContactList::AddContact(const std::shared_ptr<clsContact>& contact, int32_t node, const std::string& accountKey) {
  if (contact && Showing(folders_, node, accountKey)(*contact)) AddRow(contact);
}

bool ContactList::AddRow(const std::shared_ptr<clsContact>& contact) {
  if (!contact) return false;
  const int32_t place = SortedPlace(rows, SortText(contact->ContactLabel()));
  if (!rows.AddUnmade(contact, place)) return false;
  rows.Touch(place == -1 ? rows.count() : place);
  return true;
}

void ContactList::AddGroup(const clsGroup& group, int32_t node, const std::string& accountKey) {
  if (accountKey.empty() || node == -1) return;
  if (!folders_.ShowsFolder(node, accountKey, group.GroupFolder)) return;
  const std::string sort = SortText(group.GroupName);
  const int32_t place = SortedPlace(rows, sort);
  controls::ListItem* row = rows.Add(group.GroupKey, group.GroupName, place);
  if (!row) return;
  row->Icon = "group";
  row->SmallIcon = "group";
  row->Tag = "Group";
  row->SetSubItem(1, sort);
  row->Bold = group.GroupFavorite == 1;
  rows.Touch(place == -1 ? rows.count() : place);
}

const std::shared_ptr<const std::vector<ContactList::Ordered>>& ContactList::Order() {
  // Kept while no contact was added, removed or edited, and the labels' form and the
  // alphabet are the same.
  const uint64_t edits = EditCount<ContactEdits>(), changes = gContacts.mItems.Changes();
  const bool companyFirst = windowSettings().CompanyFirst();
  const char* locale = std::setlocale(LC_COLLATE, nullptr);
  const std::string_view alphabet = locale ? locale : "";
  if (order_ && edits == orderEdits_ && changes == orderChanges_ && companyFirst == orderCompanyFirst_ &&
      alphabet == orderLocale_)
    return order_;
  order_.reset();
  std::vector<Ordered> all;
  all.reserve(static_cast<std::size_t>(gContacts.count()));
  // The labels in one buffer, placed in the alphabetical order (their keys made on several
  // cores at once); contacts of equal labels keep the collection's order.
  std::string labels;
  std::vector<std::size_t> ends;
  ends.reserve(all.capacity());
  gContacts.mItems.ForEach([&](const std::shared_ptr<clsContact>& c) {
    if (!c || c->ContactKeyView().empty()) return;  // a row needs a key
    all.push_back({c, c->ContactAccountKey, c->ContactFolder});
    c->AppendLabel(labels);
    ends.push_back(labels.size());
  });
  std::vector<std::string_view> texts(ends.size());
  for (std::size_t i = 0, from = 0; i < ends.size(); from = ends[i++])
    texts[i] = std::string_view(labels).substr(from, ends[i] - from);
  const std::vector<uint32_t> ranks = list_rows::CollationRanks(texts);
  texts = std::vector<std::string_view>();
  labels = std::string();
  std::vector<uint32_t> order(ranks.size());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return ranks[a] < ranks[b]; });
  auto ordered = std::make_shared<std::vector<Ordered>>();
  ordered->reserve(all.size());
  for (uint32_t i : order) ordered->push_back(std::move(all[i]));
  order_ = std::move(ordered);
  ++orderMade_;
  orderEdits_ = edits;
  orderChanges_ = changes;
  orderCompanyFirst_ = companyFirst;
  orderLocale_ = alphabet;
  return order_;
}

bool ContactList::Refill() {
  const int32_t node = folders_.SelectedNode();
  const std::string account = folders_.SelectedAccount();
  // The contacts the node shows, in the order kept (no collation key is made while it holds).
  const std::shared_ptr<const std::vector<Ordered>> order = Order();
  std::vector<const void*>& shown = shown_;
  shown.clear();
  shown.reserve(order->size());
  Showing shows(folders_, node, account);
  for (const Ordered& o : *order)
    if (shows(o.account, o.folder)) shown.push_back(o.contact.get());
  // The groups the node shows, in the collection's order.
  std::vector<const clsGroup*> groups;
  if (!account.empty() && node != -1)
    gGroups.mItems.ForEach([&](const std::shared_ptr<clsGroup>& g) {
      if (g && folders_.ShowsFolder(node, account, g->GroupFolder)) groups.push_back(g.get());
    });
  // The rows the list has are kept when they were made from this order and are those rows
  // already, in that order (a click from a mailbox to its Sent folder): nothing to make again.
  if (rowsOrder_ == orderMade_ && KeptSortedOnSortText(rows) &&
      rows.count() == static_cast<int32_t>(shown.size() + groups.size())) {
    bool same = true;
    std::size_t next = 0;
    for (int32_t i = 1; i <= rows.count() && same; ++i) {
      const void* record = rows.RecordAt(i);
      if (next < shown.size() && record == shown[next]) {
        ++next;
        continue;
      }
      // A group's row (its place follows its name).
      const controls::ListItem* row = record ? nullptr : rows.Item(i);
      same = row && row->Tag == "Group" &&
             std::any_of(groups.begin(), groups.end(), [&](const clsGroup* g) { return g->GroupKey == row->Key; });
    }
    if (same) {
      if (rows.count() > 0) rows.SelectOnly(1);
      return false;
    }
  }
  rows.Sorted = false;
  // The rows point into the order, which they keep alive; room for every contact, so that
  // the rows of a node that shows more contacts than the last fill are made in place.
  rows.FillUnmade(order, shown, order->size() + groups.size());
  rowsOrder_ = orderMade_;
  rows.SortKey = 2;
  rows.SortDescending = false;
  rows.Sorted = true;
  // Each group at its sorted place, after the contacts of the same label.
  for (const clsGroup* g : groups) AddGroup(*g, node, account);
  if (rows.count() > 0) rows.SelectOnly(1);
  return true;
}

void ContactList::Update(const std::string& key) {
  const int32_t i = rows.IndexOf(key);
  if (i == -1) return;
  controls::ListItem* row = rows.Item(i);
  if (auto c = gContacts.Item(key); c && row->Tag == "Contact") {
    SetRowText(*row, c->ContactLabel());
    row->SmallIcon = ContactIconText(ContactStatusIcon(key));
    row->Bold = c->ContactFavorite == 1;
  } else if (auto g = gGroups.Item(key); g && row->Tag == "Group") {
    SetRowText(*row, g->GroupName);
    row->Bold = g->GroupFavorite == 1;
  }
  rows.Touch(i);
  PlaceSorted(rows, i);
}

void ContactList::SelectOnly(const std::string& key) {
  const int32_t i = rows.IndexOf(key);
  if (i == -1) {
    rows.ClearSelection();
    return;
  }
  rows.SelectOnly(i);
}

// ---------------------------------------------------------------- favorites list

FavoriteList::FavoriteList(const FolderTree& folders) : folders_(folders) { FillContactImages(images); }

FavoriteList::~FavoriteList() { Listen(false); }

void FavoriteList::Listen(bool on) {
  if (on == listening_) return;
  listening_ = on;
  Follow(this, on);
}

void FavoriteList::Removing(const clsContact& contact) { Remove(contact.ContactKey()); }
void FavoriteList::Removing(const clsGroup& group) { Remove(group.GroupKey); }

void FavoriteList::Clear() {
  swept_ = false;
  rows.Clear();
  rows.Sorted = false;
  SortOnSortText(rows);
}

namespace {
// Adds or renames the favorites row of one record; true when a row was added or renamed.
bool SweepRow(controls::ListView& list, const std::string& key, const std::string& text, const std::string& tag,
              const std::string& icon) {
  controls::ListItem* row = list.FindKey(key);
  if (!row) {
    row = list.Add(key, text);
    if (!row) return false;
    row->SmallIcon = icon;
    row->Tag = tag;
    row->SetSubItem(1, SortText(text));
    list.Touch(list.IndexOf(key));
    return true;
  }
  if (row->Text == text) return false;
  SetRowText(*row, text);
  list.Touch(list.IndexOf(key));
  return true;
}

// Removes rows of that tag, one at a time from the top, while `stale` says so.
template <class F>
void Prune(controls::ListView& list, const std::string& tag, F stale) {
  bool removed = true;
  while (removed) {
    removed = false;
    for (int32_t i = 1; i <= list.count(); ++i) {
      const controls::ListItem* row = list.Item(i);
      if (row->Tag == tag && stale(row->Key)) {
        list.Remove(i);
        removed = true;
        break;
      }
    }
  }
}
}  // namespace

void FavoriteList::Sweep() {
  if (gReady != 1) return;
  bool changed = false;
  // The contacts are walked again only when one was added, removed or edited, or the
  // mailbox or the labels changed since the last walk.
  const uint64_t edits = EditCount<ContactEdits>(), changes = gContacts.mItems.Changes();
  const bool companyFirst = windowSettings().CompanyFirst();
  if (!swept_ || edits != sweptEdits_ || changes != sweptChanges_ || sweptAccount_ != folders_.SelectedAccount() ||
      companyFirst != sweptCompanyFirst_) {
    // The favourites only (the collection keeps their keys).
    for (const std::string& key : gContacts.FavoriteKeys()) {
      auto c = gContacts.Item(key);
      if (!c || c->ContactFavorite != 1 || c->ContactAccountKey != folders_.SelectedAccount()) continue;
      changed |= SweepRow(rows, c->ContactKey(), c->ContactLabel(), "Contact", ContactIconText(ContactImage::kFirst));
    }
    Prune(rows, "Contact", [&](const std::string& key) {
      auto c = gContacts.Item(key);
      return !c || c->ContactFavorite != 1 || c->ContactAccountKey != folders_.SelectedAccount();
    });
    swept_ = true;
    sweptEdits_ = edits;
    sweptChanges_ = changes;
    sweptAccount_ = folders_.SelectedAccount();
    sweptCompanyFirst_ = companyFirst;
  }
  gGroups.mItems.ForEach([&](const std::shared_ptr<clsGroup>& g) {
    if (!g || g->GroupFavorite != 1 || g->GroupAccountKey != folders_.SelectedAccount()) return;
    changed |= SweepRow(rows, g->GroupKey, g->GroupName, "Group", "group");
  });
  Prune(rows, "Group", [&](const std::string& key) {
    auto g = gGroups.Item(key);
    return !g || g->GroupFavorite != 1 || g->GroupAccountKey != folders_.SelectedAccount();
  });
  // A new row takes its sorted place at once; a steady list is not sorted again.
  if (changed) SortOnSortText(rows);
}

}  // namespace vt
