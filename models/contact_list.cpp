#include "models/contact_list.h"

#include "base/collation.h"
#include "base/globals.h"
#include "models/folder_tree.h"
#include "records/account.h"
#include "records/contact.h"
#include "records/globals.h"
#include "records/group.h"
#include "records/window_settings.h"

namespace vt {

namespace {

// The hidden "Sort" column: "1", then the text's key in the user's alphabetical order.
std::string SortText(const std::string& text) {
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

// Where a row with that sort text goes in a list kept sorted on its sort column (the end
// of an unsorted list).
int32_t SortedPlace(const controls::ListView& list, const std::string& sortText) {
  if (!list.Sorted) return -1;
  for (int32_t i = 1; i <= list.count(); ++i)
    if (sortText < list.Item(i)->ColumnText(2)) return i;
  return -1;
}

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

ContactList::ContactList(const FolderTree& folders) : folders_(folders) { FillContactImages(images); }

ContactList::~ContactList() { Listen(false); }

void ContactList::Listen(bool on) {
  if (on == listening_) return;
  listening_ = on;
  Follow(this, on);
}

bool ContactList::Added(const clsContact& contact) {
  AddContact(contact, folders_.SelectedNode(), folders_.SelectedAccount());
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

void ContactList::AddContact(const clsContact& contact, int32_t node, const std::string& accountKey) {
  if (accountKey.empty() || node == -1) return;
  bool shows;
  if (folders_.IsSent(node) == 1 || folders_.IsDrafts(node) == 1) {
    shows = contact.ContactAccountKey == accountKey;
  } else {
    shows = folders_.ShowsFolder(node, accountKey, contact.ContactFolder);
  }
  if (!shows) return;
  std::string label = contact.ContactLabel();
  const std::string sort = SortText(label);
  controls::ListItem* row = rows.Add(contact.ContactKey(), label, SortedPlace(rows, sort));
  if (!row) return;
  row->SmallIcon = ContactIconText(ContactImage::kFirst);  // until the icon pass sets the status icon
  row->Tag = "Contact";
  row->SetSubItem(1, sort);
  row->Bold = contact.ContactFavorite == 1;
  if (!filling_) rows.Touch(rows.IndexOf(contact.ContactKey()));
}

void ContactList::AddGroup(const clsGroup& group, int32_t node, const std::string& accountKey) {
  if (accountKey.empty() || node == -1) return;
  if (!folders_.ShowsFolder(node, accountKey, group.GroupFolder)) return;
  const std::string sort = SortText(group.GroupName);
  controls::ListItem* row = rows.Add(group.GroupKey, group.GroupName, SortedPlace(rows, sort));
  if (!row) return;
  row->Icon = "group";
  row->SmallIcon = "group";
  row->Tag = "Group";
  row->SetSubItem(1, sort);
  row->Bold = group.GroupFavorite == 1;
  if (!filling_) rows.Touch(rows.IndexOf(group.GroupKey));
}

void ContactList::Refill() {
  rows.Clear();
  rows.Sorted = false;
  const int32_t node = folders_.SelectedNode();
  const std::string account = folders_.SelectedAccount();
  // The views are told once, by the sort that follows.
  filling_ = true;
  rows.Reserve(static_cast<std::size_t>(gContacts.count() + gGroups.count()));
  gContacts.mItems.ForEach([&](const std::shared_ptr<clsContact>& c) {
    if (c) AddContact(*c, node, account);
  });
  gGroups.mItems.ForEach([&](const std::shared_ptr<clsGroup>& g) {
    if (g) AddGroup(*g, node, account);
  });
  filling_ = false;
  SortOnSortText(rows);
  if (rows.count() > 0) rows.SelectOnly(1);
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
  SortOnSortText(rows);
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
