// The logic of the contacts and favorites panes of the main window, on the panes' models
// (MainWindow::contactList and favoriteList): the full refill, the half-second passes that
// keep icons, colours and the favorites in step with the records, the popup menus as item
// sets, the toggles and drops, the "Add Contact" command, the deletion of a row's record
// and the letters that the send commands open. The Qt panes (ui/contacts) call these and
// only show the result.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "models/contact_list.h"
#include "platform/controls/controls.h"

namespace vt {

class MainWindow;
class clsLetter;

// ---- rows
// Empties the favorites list and fills the contacts list for the selected tree node
// (contacts in collection order, then groups), sorted; row 1 selected. False when the
// contacts list kept its rows (they were already those of the node).
bool ContactsRedraw(MainWindow& w);
// The 500 ms pass over both lists (nothing unless gReady is 1): contact rows get their
// status icon and navy or black text. A row whose contact is gone ends the pass.
void ContactsIconsTick(MainWindow& w);
// The 500 ms favorites sweep: one row for every favourite contact and group of the
// selected mailbox, none for anything else; sorted again when a text changed.
void FavoritesSweep(MainWindow& w);
// First selected row (1-based), -1 when none.
int32_t ContactsFindSelectedRow(const MainWindow& w);
// The folder a contact made now goes into: the selected node's key, or its mailbox's key
// when that node is the mailbox's Sent, Drafts or Trash (mail from a contact is filed into
// the contact's folder, and those folders hold only the user's own letters and the
// discarded); "" when nothing is selected.
std::string ContactsNewFolder(const MainWindow& w);
int32_t FavoritesFindSelectedRow(const MainWindow& w);
// First row with exactly this key, -1 when none.
int32_t FavoritesFindKey(const MainWindow& w, const std::string& key);
// Sets the sender icon ("known" or "disabled") of every mail row whose sender text equals
// the label.
void InboxRefreshContactIcons(MainWindow& w, const std::string& label);

// ---- popup menus as item sets
struct PaneMenuItem {
  std::string name;     // "mnuContactsNew", ... ("" never)
  std::string caption;  // "" for a separator
  bool visible = true;
  bool enabled = true;
  bool checked = false;
};
struct PaneMenu {
  bool open = false;  // false: no menu is shown
  std::string defaultItem;
  std::vector<PaneMenuItem> items;
  // The visible items' captions in order ("-" for a separator), greyed ones ending in "~".
  std::vector<std::string> Shown() const;
  PaneMenuItem* Find(const std::string& name);
};
// The contacts popup for the list's current selection (the caller has selected the row
// under the pointer, or none).
PaneMenu ContactsPopup(MainWindow& w);
// The favorites popup for row r (the caller selected it); not open when r is no row or its
// record is gone.
PaneMenu FavoritesPopup(MainWindow& w, int32_t r);

// ---- commands on the first selected row
// "mnuContactsResponse", "mnuContactsSigned" or "mnuContactsEncrypted": flips the flag of
// the selected contact. Returns the new value (-1 when nothing was changed).
int16_t ContactsToggle(MainWindow& w, const std::string& item);
// Flips the favourite flag of the selected contact or group; the row turns bold or plain.
int16_t ContactsToggleFavorite(MainWindow& w);
// Favorites: flips ContactResponse of the chosen contact.
void FavoritesToggleResponse(MainWindow& w);
// Favorites: the chosen row stops being a favourite (its contacts row loses its bold).
void FavoritesUnfavorite(MainWindow& w);
// A favorites row dropped on the contacts list: the first selected favourite stops being one.
void ContactsDropFavorite(MainWindow& w);
// A contacts row dropped on the favorites list: the first selected contacts row becomes one.
void FavoritesDropContact(MainWindow& w);
// Message rows dropped on row r of a list: the address to forward to (a group's members,
// or a contact's address). False when r is no row or its record is gone.
bool ForwardAddressForRow(const controls::ListView& list, int32_t r, std::string& address);

// "Add Contact": a contact for the sender of every selected mail row (the "Contact exists"
// box for a sender the selected mailbox knows). Returns the number of contacts made.
int32_t ContactsAddSenders(MainWindow& w);
// Asks "Delete Contact/Group", then removes the record of the first selected row (a contact
// also leaves every group) and selects the row at its place. The caller stops the panes'
// timers around it.
void ContactDeleteSelected(MainWindow& w);

// New letters for the selected rows of a list that are contacts or groups with a mailbox:
// a contact gives its address, encryption and signing defaults; a group its members.
std::vector<std::shared_ptr<clsLetter>> LettersForSelectedRows(const controls::ListView& list);

// Makes the row with that key the only selected one (nothing else when there is none).
void ContactsSelectOnly(MainWindow& w, const std::string& key);

}  // namespace vt
