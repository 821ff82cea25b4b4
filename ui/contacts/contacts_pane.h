// The contacts pane and the favorites pane of the main window, each a class over the
// window's pane model (contactList, favoriteList) and its list widget: the half-second
// timers, the popup menus, double-click, Delete, tooltips and the drags between the panes
// and from the message list. The commands that open windows (contact and group dialogs,
// letters, forwards) go through ContactCommands and the hooks the main window sets.
#pragma once
#include <QObject>
#include <QPoint>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

#include "core/contacts_panes.h"

class QAction;
class QMenu;
class QWidget;

namespace vt {
class MainWindow;
class clsLetter;
}  // namespace vt

namespace vt::widgets {
class ListViewWidget;
}

namespace vt::ui {

// The commands of both panes and the hooks into the rest of the client.
class ContactCommands {
 public:
  ContactCommands(MainWindow& w, QWidget* owner) : w_(w), owner_(owner) {}

  // Opens a letter window for a new letter (the letter window's hook); false when none opened.
  std::function<bool(const std::shared_ptr<clsLetter>&)> openLetter;
  // A forward of the message list's first selected row to an address (the composer's hook).
  std::function<void(const std::string& address)> forwardTo;
  // Presence and instant messages: a status check of a contact, messages to the selected rows.
  std::function<void(const std::string& contactKey)> verifyContact;
  std::function<void()> sendMessageContacts, sendMessageFavorites;
  // Called around a deletion and a full refill (the panes stop and start their timers).
  std::function<void(bool running)> paneTimers;

  void ContactNew();
  void ContactEdit(const std::string& contactKey);
  void GroupNew();
  void GroupEdit(const std::string& groupKey);
  void ContactDelete();
  // A letter window for every selected contact or group row of the list.
  void SendEmail(const controls::ListView& list);
  // File > Import > "Contacts (vCard or CSV)...": contacts from a vCard or CSV export file.
  void OutlookImport();
  // The message list's "Add Contact".
  void ContactsAddSenders();

  QWidget* owner() const { return owner_; }
  // The contacts list's widget (a new or edited row is scrolled into view).
  widgets::ListViewWidget* contactsList = nullptr;

 private:
  MainWindow& w_;
  QWidget* owner_;
};

class ContactsPane : public QObject {
  Q_OBJECT
 public:
  ContactsPane(MainWindow& w, widgets::ListViewWidget* list, ContactCommands& commands, QObject* parent);

  // The full refill for the selected tree node (the timers held while it runs).
  void Redraw();
  // tmrContacts: icons and colours of both lists.
  void tmrContactsTimer();
  QTimer& tmrContacts() { return tmr_; }

  // The right click at a row (-1: below the rows): selects it and builds the popup; opens
  // it unless `open` is false. Returns the item set (not open when no menu is shown).
  PaneMenu RightClick(const QPoint& globalPos, int32_t position, bool open = true);
  QMenu* mnuContacts() const { return menu_; }
  // A menu item chosen by name ("mnuContactsFavorite", ...).
  void Command(const std::string& item);
  // Drops on the list: message rows on a row (forward), favorites rows (un-favourite).
  bool CanDrop(const std::string& marker, int32_t position) const;
  void Drop(const std::string& marker, int32_t position);
  // Double-click and the Delete key.
  void DoubleClick();
  void KeyDown(int key);

  widgets::ListViewWidget* list() const { return list_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  MainWindow& w_;
  widgets::ListViewWidget* list_;
  ContactCommands& cmd_;
  QMenu* menu_;
  QTimer tmr_;
  QObject* viewport_ = nullptr;  // compared only, never called
};

class FavoritesPane : public QObject {
  Q_OBJECT
 public:
  FavoritesPane(MainWindow& w, widgets::ListViewWidget* list, ContactCommands& commands, QObject* parent);

  // tmrFavorites: the sweep.
  void tmrFavoritesTimer();
  QTimer& tmrFavorites() { return tmr_; }

  PaneMenu RightClick(const QPoint& globalPos, int32_t position, bool open = true);
  QMenu* mnuFavorites() const { return menu_; }
  void Command(const std::string& item);
  bool CanDrop(const std::string& marker, int32_t position) const;
  void Drop(const std::string& marker, int32_t position);
  void DoubleClick();

  widgets::ListViewWidget* list() const { return list_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  MainWindow& w_;
  widgets::ListViewWidget* list_;
  ContactCommands& cmd_;
  QMenu* menu_;
  QTimer tmr_;
  QObject* viewport_ = nullptr;  // compared only, never called
};

// Adds File > Import > "Contacts (vCard or CSV)..." (mnuFileOutlook) to the window's File menu,
// before its last item; the item is enabled unless a Sent or Drafts folder is selected.
QAction* InstallOutlookImportMenu(QWidget* window, ContactCommands& commands);

// Builds or refreshes a QMenu from an item set (objectName = item name); chosen items call
// `run` with their name.
void ApplyPaneMenu(QMenu* menu, const PaneMenu& items, const std::function<void(const std::string&)>& run);

}  // namespace vt::ui
