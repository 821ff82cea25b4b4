/*
 * Works the contacts and favorites lists through their rows: a row's Tag says "Contact" or
 * "Group", and its Key finds the record in gContacts or gGroups. The record is looked up anew at
 * each use, so one that has gone shows up as a null and the call gives up or passes over the row.
 * Commands change the record first and then the look of the contacts row; rows of the favorites
 * list are neither added nor removed by them, which is left to FavoritesSweep. Row numbers start
 * at 1, and -1 means no row. Whatever adds or removes a contact calls InboxRefreshContactIcons
 * afterwards, since that asks gContacts again.
 */
#include "core/contacts_panes.h"

#include "base/globals.h"
#include "base/keys.h"
#include "base/text.h"
#include "core/prefs.h"
#include "models/main_window.h"
#include "platform/shell/dialogs.h"
#include "records/globals.h"

namespace vt {

namespace {
constexpr int32_t kBlack = 0;
// A gColorNavy of 0 counts as not set and gives 65536 * 128 = 8388608. Navy must differ from
// kBlack, which is 0: were both equal, ContactsIconsTick would find every black row of an ordinary
// contact navy and touch it at each pass.
int32_t Navy() { return gColorNavy != 0 ? gColorNavy : 65536 * 128; }

std::shared_ptr<clsContact> ContactOf(const controls::ListItem* row) {
  return row ? gContacts.Item(row->Key) : nullptr;
}
std::shared_ptr<clsGroup> GroupOf(const controls::ListItem* row) { return row ? gGroups.Item(row->Key) : nullptr; }
}  // namespace

// ---------------------------------------------------------------- rows

bool ContactsRedraw(MainWindow& w) {
  // The favorites are emptied even when Refill keeps the contacts rows; their rows come back with
  // the next FavoritesSweep.
  w.favoriteList.Clear();
  return w.contactList.Refill();
}

void ContactsIconsTick(MainWindow& w) {
  if (gReady != 1) return;
  // The rows on show only (every row of a list no view shows): a row scrolled into view
  // gets its icon as it comes (the panes run this pass then too), so the pass costs the
  // same however many contacts there are.
  for (controls::ListView* list : {&w.contactList.rows, &w.favoriteList.rows}) {
    const auto [first, last] = list->ShownRows();
    for (int32_t i = first; i <= last; ++i) {
      controls::ListItem* row = list->Item(i);
      // This leaves the whole function, not just the loop, so a missing row in the contacts list
      // also puts off the favorites list until the next tick.
      if (!row) return;
      if (row->Tag != "Contact") continue;
      auto c = gContacts.Item(row->Key);
      if (!c) return;  // a row whose contact is gone ends the pass
      // Touch is called only for a row whose icon or colour really changed, so a tick over
      // unchanged rows touches none.
      bool changed = false;
      const std::string icon = ContactIconText(ContactStatusIcon(row->Key));
      if (row->SmallIcon != icon) {
        row->SmallIcon = icon;
        changed = true;
      }
      // Only navy is ever taken back to black. A row in some other colour keeps it as long as its
      // contact's ContactZovazod is not 1.
      if (c->ContactZovazod == 1 && row->ForeColor != Navy()) {
        row->ForeColor = Navy();
        changed = true;
      } else if (row->ForeColor == Navy() && c->ContactZovazod != 1) {
        row->ForeColor = kBlack;
        changed = true;
      }
      if (changed) list->Touch(i);
    }
  }
}

void FavoritesSweep(MainWindow& w) { w.favoriteList.Sweep(); }

int32_t ContactsFindSelectedRow(const MainWindow& w) { return w.contactList.rows.FirstSelected(); }
int32_t FavoritesFindSelectedRow(const MainWindow& w) { return w.favoriteList.rows.FirstSelected(); }
int32_t FavoritesFindKey(const MainWindow& w, const std::string& key) { return w.favoriteList.rows.IndexOf(key); }

// Rows are picked by their sender text, but the icon is decided by each mail's own address and
// mailbox. Two rows with the same label can therefore get different icons when only one of their
// mailboxes has the contact. Call it after gContacts has changed, or the old state is drawn.
void InboxRefreshContactIcons(MainWindow& w, const std::string& label) {
  constexpr std::size_t kAddressCell = 3;  // sub-item 4: the sender text and its icon
  for (int32_t i = 1; i <= w.messageList.rows.count(); ++i) {
    controls::ListItem* row = w.messageList.rows.Item(i);
    if (row->ColumnText(5) != label) continue;
    auto mail = gMails.mItems.Item(row->Key);
    if (!mail) continue;
    // A row may have fewer icons than this cell needs; the list is lengthened to 4 entries, the
    // added ones empty, so that index 3 exists.
    if (row->SubItemIcons.size() <= kAddressCell) row->SubItemIcons.resize(kAddressCell + 1);
    row->SubItemIcons[kAddressCell] = gContacts.FindEmailIndexForAccount(mail->MailFromEmail, mail->MailAccount) != -1
                                          ? "known"
                                          : "disabled";
    w.messageList.rows.Touch(i);
  }
}

// ---------------------------------------------------------------- menus

std::vector<std::string> PaneMenu::Shown() const {
  // For example, a greyed "Send Message..." comes out as "Send Message...~", while a separator is
  // "-" whether enabled or not, and hidden items leave no trace.
  std::vector<std::string> out;
  for (const PaneMenuItem& i : items) {
    if (!i.visible) continue;
    out.push_back(i.caption.empty() ? "-" : i.caption + (i.enabled ? "" : "~"));
  }
  return out;
}

// The pointer leads into items and holds only until that vector is replaced or grows. The popup
// builders use it unchecked, so a name changed in an item list must be changed in each Find and
// show call too.
PaneMenuItem* PaneMenu::Find(const std::string& name) {
  for (PaneMenuItem& i : items)
    if (i.name == name) return &i;
  return nullptr;
}

PaneMenu ContactsPopup(MainWindow& w) {
  PaneMenu m;
  m.items = {{"mnuContactsNew", "New Contact..."},
             {"mnuContactsNewGroup", "New Group..."},
             {"mnuContactsDelete", "Delete"},
             {"mnuContactsBar0", ""},
             {"mnuContactsFavorite", "Favorite"},
             {"mnuContactsResponse", "Away Messages"},
             {"mnuContactsSigned", "Signed"},
             {"mnuContactsEncrypted", "Encrypted"},
             {"mnuContactsBar1", ""},
             {"mnuContactsSend", "Send Email..."},
             {"mnuContactsMessage", "Send Message..."},
             {"mnuContactsBar2", ""},
             {"mnuContactsVerify", "Verify Status"},
             {"mnuContactsBar3", ""},
             {"mnuContactsOpen", "Properties..."}};
  // All but the two "New" items start hidden, and each kind of row then shows what applies to it.
  // A return before open is set leaves a menu that is not to be shown.
  for (PaneMenuItem& i : m.items)
    if (i.name != "mnuContactsNew" && i.name != "mnuContactsNewGroup") i.visible = false;
  for (const char* n : {"mnuContactsResponse", "mnuContactsSigned", "mnuContactsEncrypted"}) m.Find(n)->enabled = false;
  auto show = [&](std::initializer_list<const char*> names) {
    for (const char* n : names) m.Find(n)->visible = true;
  };
  const int32_t s = ContactsFindSelectedRow(w);
  // With no row selected the menu still opens, holding only "New Contact..." and "New Group...".
  if (s == -1) {
    m.open = true;
    m.defaultItem = "mnuContactsNew";
    return m;
  }
  const controls::ListItem* row = w.contactList.rows.Item(s);
  if (row->Tag == "Contact") {
    auto c = ContactOf(row);
    if (!c) return m;
    auto a = gAccounts.Item(c->ContactAccountKey);
    PaneMenuItem* resp = m.Find("mnuContactsResponse");
    resp->enabled = true;
    resp->checked = c->ContactResponse == 1;
    // "Away Messages" is not in the show list below because it depends on the contact's mailbox:
    // that must exist and have AccountResponseUse at 1. The two assignments that follow replace
    // whole items, which enables them again but also hides them, so show has to come after.
    resp->visible = a && a->AccountResponseUse == 1;
    *m.Find("mnuContactsSigned") = {"mnuContactsSigned", "Signed", false, true, c->ContactSigned == 1};
    *m.Find("mnuContactsEncrypted") = {"mnuContactsEncrypted", "Encrypted", false, true, c->ContactEncryption == 1};
    m.Find("mnuContactsFavorite")->checked = c->ContactFavorite == 1;
    m.Find("mnuContactsMessage")->enabled = c->ContactZovazod == 1;
    m.Find("mnuContactsVerify")->enabled = c->ContactPingOption == 1;
    show({"mnuContactsDelete", "mnuContactsFavorite", "mnuContactsSigned", "mnuContactsEncrypted", "mnuContactsSend",
          "mnuContactsMessage", "mnuContactsVerify", "mnuContactsOpen", "mnuContactsBar0", "mnuContactsBar1",
          "mnuContactsBar2", "mnuContactsBar3"});
  } else if (row->Tag == "Group") {
    auto g = GroupOf(row);
    if (!g) return m;
    m.Find("mnuContactsFavorite")->checked = g->GroupFavorite == 1;
    // A group can be sent a message once at least one messaging address comes from it; otherwise
    // the item is shown greyed.
    m.Find("mnuContactsMessage")->enabled = !g->GetMessagingAddresses().empty();
    // Signed, Encrypted and Verify stay hidden for a group, and so does the separator Bar2, which
    // would otherwise stand directly beside Bar3.
    show({"mnuContactsDelete", "mnuContactsFavorite", "mnuContactsSend", "mnuContactsMessage", "mnuContactsOpen",
          "mnuContactsBar0", "mnuContactsBar1", "mnuContactsBar3"});
  } else {
    return m;
  }
  m.open = true;
  m.defaultItem = "mnuContactsSend";
  return m;
}

PaneMenu FavoritesPopup(MainWindow& w, int32_t r) {
  PaneMenu m;
  // "Favorite" starts checked without asking the record, since the rows of this list are
  // favourites.
  m.items = {{"mnuFavoritesSend", "Send Email..."},
             {"mnuFavoritesMessage", "Send Message..."},
             {"mnuFavoritesBar0", ""},
             {"mnuFavoritesVerify", "Re-verify Status"},
             {"mnuFavoritesBar1", ""},
             {"mnuFavoritesResponse", "Away Messages"},
             {"mnuFavoritesFavorite", "Favorite", true, true, true},
             {"mnuFavoritesBar2", ""},
             {"mnuFavoritesOpen", "Properties..."}};
  for (PaneMenuItem& i : m.items)
    if (i.name != "mnuFavoritesFavorite" && i.name != "mnuFavoritesOpen") i.visible = false;
  const controls::ListItem* row = w.favoriteList.rows.Item(r);
  // The menu returned here has visible items but open is false, so callers must go by open and not
  // by the items.
  if (!row) return m;
  auto show = [&](std::initializer_list<const char*> names) {
    for (const char* n : names) m.Find(n)->visible = true;
  };
  if (row->Tag == "Contact") {
    auto c = ContactOf(row);
    if (!c) return m;
    show({"mnuFavoritesSend", "mnuFavoritesMessage", "mnuFavoritesVerify", "mnuFavoritesBar0", "mnuFavoritesBar1",
          "mnuFavoritesBar2"});
    m.Find("mnuFavoritesMessage")->enabled = c->ContactZovazod == 1;
    m.Find("mnuFavoritesVerify")->enabled = c->ContactPingOption == 1;
    PaneMenuItem* resp = m.Find("mnuFavoritesResponse");
    resp->checked = c->ContactResponse == 1;
    auto a = gAccounts.Item(c->ContactAccountKey);
    resp->visible = a && a->AccountResponseUse == 1;
  } else if (row->Tag == "Group") {
    auto g = GroupOf(row);
    if (!g) return m;
    // Verify is left out for a group together with Bar1, so Bar0 and Bar2 enclose "Favorite" alone
    // and no two separators meet.
    show({"mnuFavoritesSend", "mnuFavoritesMessage", "mnuFavoritesBar0", "mnuFavoritesBar2"});
    m.Find("mnuFavoritesMessage")->enabled = !g->GetMessagingAddresses().empty();
  } else {
    return m;
  }
  m.open = true;
  m.defaultItem = "mnuFavoritesSend";
  return m;
}

// ---------------------------------------------------------------- commands

int16_t ContactsToggle(MainWindow& w, const std::string& item) {
  const controls::ListItem* row = w.contactList.rows.Item(ContactsFindSelectedRow(w));
  if (!row || row->Tag != "Contact") return -1;
  auto c = ContactOf(row);
  if (!c) return -1;
  // Any value other than 1 counts as off: 1 becomes 0, while 0 or -1 becomes 1. The result is thus
  // 0 or 1 and never mistaken for the -1 that means nothing was changed.
  auto flip = [](auto& field) -> int16_t {
    field = field == 1 ? 0 : 1;
    return field;
  };
  if (item == "mnuContactsResponse") return flip(c->ContactResponse);
  if (item == "mnuContactsSigned") return flip(c->ContactSigned);
  if (item == "mnuContactsEncrypted") return flip(c->ContactEncryption);
  return -1;
}

int16_t ContactsToggleFavorite(MainWindow& w) {
  const int32_t s = ContactsFindSelectedRow(w);
  controls::ListItem* row = w.contactList.rows.Item(s);
  if (!row) return -1;
  // Stays -1 when the row's record is gone or its Tag is neither kind; the row's bold is then left
  // alone.
  int16_t flag = -1;
  if (row->Tag == "Contact") {
    if (auto c = ContactOf(row)) flag = c->ContactFavorite = c->ContactFavorite == 1 ? 0 : 1;
  } else if (row->Tag == "Group") {
    if (auto g = GroupOf(row)) flag = g->GroupFavorite = g->GroupFavorite == 1 ? 0 : 1;
  }
  if (flag == -1) return -1;
  row->Bold = flag == 1;
  w.contactList.rows.Touch(s);
  return flag;
}

void FavoritesToggleResponse(MainWindow& w) {
  const controls::ListItem* row = w.favoriteList.rows.Item(FavoritesFindSelectedRow(w));
  if (!row || row->Tag != "Contact") return;
  if (auto c = ContactOf(row)) c->ContactResponse = c->ContactResponse == 1 ? 0 : 1;
}

namespace {
// The favourite may have no row in the contacts list, which shows one tree node's entries; there
// is then nothing to unbold.
void Unbold(MainWindow& w, const std::string& key) {
  int32_t i = w.contactList.rows.IndexOf(key);
  if (i == -1) return;
  w.contactList.rows.Item(i)->Bold = false;
  w.contactList.rows.Touch(i);
}
// The row must not be null. Any Tag but "Contact" is looked up as a group.
void ClearFavorite(const controls::ListItem* row) {
  if (row->Tag == "Contact") {
    if (auto c = ContactOf(row)) c->ContactFavorite = 0;
  } else if (auto g = GroupOf(row)) {
    g->GroupFavorite = 0;
  }
}
}  // namespace

void FavoritesUnfavorite(MainWindow& w) {
  const controls::ListItem* row = w.favoriteList.rows.Item(FavoritesFindSelectedRow(w));
  if (!row) return;
  Unbold(w, row->Key);
  ClearFavorite(row);
}

// Has the same effect as FavoritesUnfavorite, only with the two steps in the other order; a change
// to one belongs in both.
void ContactsDropFavorite(MainWindow& w) {
  const controls::ListItem* row = w.favoriteList.rows.Item(FavoritesFindSelectedRow(w));
  if (!row) return;
  ClearFavorite(row);
  Unbold(w, row->Key);
}

void FavoritesDropContact(MainWindow& w) {
  const int32_t s = ContactsFindSelectedRow(w);
  controls::ListItem* row = w.contactList.rows.Item(s);
  if (!row) return;
  bool made = false;
  if (row->Tag == "Contact") {
    // Sets the flag instead of flipping it, so dropping a row that is already a favourite keeps it
    // one.
    if (auto c = ContactOf(row)) c->ContactFavorite = 1, made = true;
  } else if (auto g = GroupOf(row)) {
    g->GroupFavorite = 1, made = true;
  }
  if (made) {
    row->Bold = true;
    w.contactList.rows.Touch(s);
  }
}

// The address is written only when the result is true; on false the caller's string keeps what it
// had. A row not tagged "Group" is taken as a contact.
bool ForwardAddressForRow(const controls::ListView& list, int32_t r, std::string& address) {
  const controls::ListItem* row = list.Item(r);
  if (!row) return false;
  if (row->Tag == "Group") {
    auto g = GroupOf(row);
    if (!g) return false;
    address = g->GetAddresses();
    return true;
  }
  auto c = ContactOf(row);
  if (!c) return false;
  address = c->ContactEmail();
  return true;
}

std::string ContactsNewFolder(const MainWindow& w) {
  const int32_t node = w.folderTree.SelectedNode();
  if (w.folderTree.IsSent(node) == 1 || w.folderTree.IsDrafts(node) == 1 || w.folderTree.IsTrash(node) == 1)
    return w.folderTree.SelectedAccount();
  return w.folderTree.SelectedKey();
}

int32_t ContactsAddSenders(MainWindow& w) {
  const std::string account = w.folderTree.SelectedAccount();
  // Without a selected mailbox there is nothing to look the senders up in, so no contact is made
  // and no box is shown.
  if (account.empty()) return 0;
  int32_t made = 0;
  const int32_t n = w.messageList.rows.count();
  for (int32_t i = 1; i <= n; ++i) {
    const controls::ListItem* row = w.messageList.rows.Item(i);
    if (!row || !row->Selected || row->Tag != "Mail") continue;
    auto mail = gMails.mItems.Item(row->Key);
    if (!mail) continue;
    // Looked up afresh for each mail, so a contact made earlier in this loop counts: of two
    // selected mails from one sender in this mailbox, the first makes the contact and the second
    // brings up the box.
    const int32_t known = gContacts.FindEmailIndexForAccount(mail->MailFromEmail, account);
    if (known != -1) {
      std::string where;
      auto c = gContacts.Item(known);
      // ContactFolder holds either a folder's key or, for a contact at the mailbox root, the
      // mailbox's key, so both collections are tried. If neither knows it, the box shows an empty
      // name.
      if (auto f = gFolders.Item(c->ContactFolder)) {
        where = f->folderName;
      } else if (auto a = gAccounts.Item(c->ContactFolder)) {
        where = a->AccountName;
      }
      dialogs().MsgBox(mail->MailFromEmail + " already exists as a contact in the '" + where + "' folder",
                       MsgButtons::OK, MsgIcon::Exclamation, "Contact exists");
      continue;
    }
    auto c = std::make_shared<clsContact>();
    // A sender without a name is listed under the address, so the contact does not start nameless.
    c->SetContactName(mail->MailFromName.empty() ? mail->MailFromEmail.str() : mail->MailFromName.str());
    c->SetContactEmail(mail->MailFromEmail.str());
    c->SetContactKey(modApplication::NewKey());
    c->ContactAccountKey = mail->MailAccount;
    c->ContactFolder = ContactsNewFolder(w);
    // The mail's mailer text decides this flag, upper and lower case alike. The flag in turn
    // colours the contact's row navy and enables "Send Message..." in both popups.
    c->ContactZovazod = ContainsNoCase(mail->MailMailerUsed(), "Veltrane") ? 1 : 0;
    // A contact the collection does not take is neither counted nor followed by an icon refresh.
    if (!gContacts.Add(c)) continue;
    ++made;
    InboxRefreshContactIcons(w, c->ContactLabel());
    w.preview.key = "zzzzzzaaaaa";
  }
  return made;
}

void ContactDeleteSelected(MainWindow& w) {
  // The question comes before the selection is looked at, so it is asked even when no row is
  // selected, and the answer then removes nothing.
  if (dialogs().MsgBox("Are you sure you want to delete the selected item?", MsgButtons::YesNo, MsgIcon::Exclamation,
                       "Delete Contact/Group") != MsgResult::Yes)
    return;
  const int32_t s = ContactsFindSelectedRow(w);
  const controls::ListItem* row = w.contactList.rows.Item(s);
  if (!row) return;
  // Copies, so that nothing below reads the row once its record has been removed.
  const std::string key = row->Key, tag = row->Tag;
  if (tag == "Group") {
    gGroups.Remove(key);
  } else if (tag == "Contact") {
    std::string label;
    bool found = false;
    if (auto c = gContacts.Item(key)) {
      // The label has to be read while the contact still exists; it is what finds the mail rows to
      // redraw after the removal.
      label = c->ContactLabel();
      found = true;
    }
    // The groups let go of the key before the contact itself goes, so no group is left naming a
    // contact that is gone.
    gGroups.RemoveContact(key);
    gContacts.Remove(key);
    if (found) {
      InboxRefreshContactIcons(w, label);
      w.preview.key = "zzzzzzaaaaa";
    }
  }
  const int32_t n = w.contactList.rows.count();
  // Keeps the selection near the deleted row: if s was 5 and 4 rows are left, row 4 is selected,
  // while an s of 2 stays 2. An empty list gets no selection.
  if (n > 0) w.contactList.rows.SelectOnly(s > n ? n : s);
}

std::vector<std::shared_ptr<clsLetter>> LettersForSelectedRows(const controls::ListView& list) {
  std::vector<std::shared_ptr<clsLetter>> out;
  for (int32_t i = 1; i <= list.count(); ++i) {
    if (!list.IsSelected(i)) continue;
    const controls::ListItem* row = list.Item(i);
    auto letter = std::make_shared<clsLetter>();
    std::string account;
    if (row->Tag == "Contact") {
      auto c = ContactOf(row);
      // A record without a mailbox gives no letter, as the letter would have no account to be sent
      // from; the other selected rows still get theirs.
      if (!c || c->ContactAccountKey.empty()) continue;
      account = c->ContactAccountKey;
      letter->LetterFolder = c->ContactFolder;
      letter->LetterTo = c->ContactEmail();
      letter->LetterEncrypted = c->ContactEncryption;
      letter->LetterSigned = c->ContactSigned;
    } else if (row->Tag == "Group") {
      auto g = GroupOf(row);
      if (!g || g->GroupAccountKey.empty()) continue;
      account = g->GroupAccountKey;
      // A group sets neither encryption nor signing, so its letter keeps the values a new
      // clsLetter has.
      letter->LetterFolder = g->GroupFolder;
      letter->LetterTo = g->GetAddresses();
    } else {
      continue;
    }
    // Each letter gets a file name of its own from a new key. The letters are only returned, not
    // added to gLetters; RemoveUnnamedLetterFiles deletes letter files that no record there names,
    // so a file to be kept needs its letter in that list.
    letter->LetterFile = "Letter" + modApplication::NewKey() + ".xml";
    letter->LetterAccount = account;
    // When the mailbox key finds no account, the letter is still returned and LetterReceipt keeps
    // its initial value.
    if (auto a = gAccounts.Item(account)) letter->LetterReceipt = a->AccountRequestReceipts;
    out.push_back(letter);
  }
  return out;
}

void ContactsSelectOnly(MainWindow& w, const std::string& key) { w.contactList.SelectOnly(key); }

}  // namespace vt
