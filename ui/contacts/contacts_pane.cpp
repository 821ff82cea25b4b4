/*
 * Turns the signals of two list widgets into work on the window's contactList and favoriteList
 * models, which the panes reach through w_. A right click first sets the selection, then builds an
 * item set from it, fills the QMenu and may show it. A chosen item comes back to Command by name
 * and acts on the rows selected by then. Drags carry only a marker text that tells where they
 * began; the rows dragged are not in it. Each pane also has a 500 ms timer that is held while its
 * own refill or sweep runs.
 */
#include "ui/contacts/contacts_pane.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMenu>
#include <QScrollBar>
#include <QToolTip>

#include "base/globals.h"
#include "models/main_window.h"
#include "platform/widgets/list_view.h"
#include "platform/widgets/plain_text.h"
#include "records/globals.h"

namespace vt::ui {

// Starts from a cleared menu on every call, so pointers to its earlier actions must not be kept.
// Hidden items are skipped, and an empty caption stands for a separator.
void ApplyPaneMenu(QMenu* menu, const PaneMenu& items, const std::function<void(const std::string&)>& run) {
  menu->clear();
  for (const PaneMenuItem& i : items.items) {
    if (!i.visible) continue;
    if (i.caption.empty()) {
      menu->addSeparator()->setObjectName(QString::fromStdString(i.name));
      continue;
    }
    QAction* a = menu->addAction(QString::fromStdString(i.caption));
    a->setObjectName(QString::fromStdString(i.name));
    a->setEnabled(i.enabled);
    // Unchecked items stay non-checkable; ContactsPane::Command makes one checkable when a toggle
    // gives it a mark.
    if (i.checked) {
      a->setCheckable(true);
      a->setChecked(true);
    }
    if (i.name == items.defaultItem) menu->setDefaultAction(a);
    // The item set may be gone by the time the action fires, so the lambda owns copies of the name
    // and of run.
    const std::string name = i.name;
    QObject::connect(a, &QAction::triggered, menu, [run, name] { run(name); });
  }
}

namespace {
// The tooltip of a list: a contact row shows its address, no row clears it, a group row
// leaves it as it was.
bool ContactToolTip(widgets::ListViewWidget* list, QEvent* e) {
  // The cast below holds only for help events, so other types must leave first.
  if (e->type() != QEvent::ToolTip) return false;
  auto* help = static_cast<QHelpEvent*>(e);
  const controls::ListItem* row = list->list()->Item(list->RowAt(help->pos()));
  if (!row) {
    QToolTip::hideText();
    return true;
  }
  if (auto c = gContacts.Item(row->Key); c && row->Tag == "Contact") {
    QToolTip::showText(help->globalPos(), widgets::PlainTip(c->ContactEmail()), list->viewport());
  }
  // A group row counts as handled too, which keeps the view's own tooltip handling from running.
  return true;
}

// An item view gets its mouse and tooltip events on the viewport, so tracking and the filter are
// set there, not on the list itself.
void Wire(widgets::ListViewWidget* list, QObject* pane) {
  list->viewport()->setMouseTracking(true);
  list->viewport()->installEventFilter(pane);
  list->setDragDropMode(QAbstractItemView::DragDrop);
}
}  // namespace

// ---------------------------------------------------------------- contacts pane

ContactsPane::ContactsPane(MainWindow& w, widgets::ListViewWidget* list, ContactCommands& commands, QObject* parent)
    : QObject(parent), w_(w), list_(list), cmd_(commands), menu_(new QMenu("Contacts", list)) {
  menu_->setObjectName("mnuContacts");
  tmr_.setInterval(500);
  connect(&tmr_, &QTimer::timeout, this, [this] { tmrContactsTimer(); });
  tmr_.start();
  // Stored while the list is whole, so that eventFilter can compare addresses without asking a
  // list that is being destroyed.
  viewport_ = list_->viewport();
  // The icon pass keeps the rows on show current: rows scrolled into view get theirs at once.
  connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { tmrContactsTimer(); });
  Wire(list_, this);
  connect(list_, &widgets::ListViewWidget::ItemDoubleClick, this, [this](int) { DoubleClick(); });
  connect(list_, &widgets::ListViewWidget::KeyPressed, this, [this](int key, int) { KeyDown(key); });
  connect(list_, &widgets::ListViewWidget::ContextMenuRequested, this,
          [this](const QPoint& pos, int position) { RightClick(pos, position); });
  // The marker must stay equal to the one FavoritesPane tests in CanDrop and Drop; the contacts
  // list itself refuses it.
  connect(list_, &widgets::ListViewWidget::DragStarted, this,
          [this] { list_->StartTextDrag(QStringLiteral("_ContactDrag")); });
  // A plain function, not a connection, so Qt does not drop it with the pane: the pane must live
  // as long as the list can ask.
  list_->canDrop = [this](const QString& text, int32_t position) { return CanDrop(text.toStdString(), position); };
  connect(list_, &widgets::ListViewWidget::Dropped, this,
          [this](const QString& text, int position) { Drop(text.toStdString(), position); });
}

void ContactsPane::Redraw() {
  tmr_.stop();
  // A refill tells the view once (the list's fill is one reset), and rows kept tell it
  // nothing: the view then lays out its rows again only when they changed, which for half a
  // million contacts is most of a click's time. Kept rows get the selection and current row
  // a reset would have given them.
  if (!ContactsRedraw(w_)) list_->SyncSelection();
  // Runs the timer even if it was stopped before the call, with a full interval until the next
  // tick.
  tmr_.start();
}

void ContactsPane::tmrContactsTimer() { ContactsIconsTick(w_); }

// Positions count from 1. With 3 rows, position 3 selects the last one, while 4 or -1 leaves
// nothing selected and the popup is still built, from an empty selection. The selection must be
// set before ContactsPopup, which gets only the window.
PaneMenu ContactsPane::RightClick(const QPoint& globalPos, int32_t position, bool open) {
  w_.contactList.rows.ClearSelection();
  if (position >= 1 && position <= w_.contactList.rows.count()) w_.contactList.rows.SelectOnly(position);
  PaneMenu m = ContactsPopup(w_);
  // Leaves before menu_ is touched, so it keeps the items of the last popup that did open.
  if (!m.open) return m;
  ApplyPaneMenu(menu_, m, [this](const std::string& item) { Command(item); });
  if (open) menu_->popup(globalPos);
  return m;
}

void ContactsPane::Command(const std::string& item) {
  if (item == "mnuContactsNew") {
    cmd_.ContactNew();
  } else if (item == "mnuContactsNewGroup") {
    cmd_.GroupNew();
  } else if (item == "mnuContactsDelete") {
    cmd_.ContactDelete();
  } else if (item == "mnuContactsFavorite") {
    ContactsToggleFavorite(w_);
  } else if (item == "mnuContactsResponse" || item == "mnuContactsSigned" || item == "mnuContactsEncrypted") {
    // 1 sets the mark, 0 clears it and -1 leaves the action as it was. The action is found by the
    // object name ApplyPaneMenu gave it, and may be absent if no popup has been built yet.
    const int16_t v = ContactsToggle(w_, item);
    if (QAction* a = menu_->findChild<QAction*>(QString::fromStdString(item)); a && v != -1) {
      a->setCheckable(true);
      a->setChecked(v == 1);
    }
  } else if (item == "mnuContactsSend") {
    cmd_.SendEmail(w_.contactList.rows);
  } else if (item == "mnuContactsMessage") {
    if (cmd_.sendMessageContacts) cmd_.sendMessageContacts();
  } else if (item == "mnuContactsVerify") {
    // Covers every selected contact, not just the first; selected group rows are passed over.
    for (int32_t i = 1; i <= w_.contactList.rows.count(); ++i) {
      if (!w_.contactList.rows.IsSelected(i)) continue;
      const controls::ListItem* row = w_.contactList.rows.Item(i);
      if (row->Tag == "Contact" && cmd_.verifyContact) cmd_.verifyContact(row->Key);
    }
  } else if (item == "mnuContactsOpen") {
    const controls::ListItem* row = w_.contactList.rows.Item(ContactsFindSelectedRow(w_));
    if (!row) return;
    // Copied so that the key stays valid whatever the edit does to the rows.
    const std::string key = row->Key;
    if (row->Tag == "Group") {
      cmd_.GroupEdit(key);
    } else if (row->Tag == "Contact") {
      cmd_.ContactEdit(key);
    }
  }
}

// A message needs a row to be forwarded to, so the space below the rows refuses it. A favorite may
// be dropped anywhere, since Drop ignores the position for it.
bool ContactsPane::CanDrop(const std::string& marker, int32_t position) const {
  if (marker == "_ItemDrag") return position > 0;
  return marker == "_FavoriteDrag";
}

void ContactsPane::Drop(const std::string& marker, int32_t position) {
  if (marker == "_ItemDrag") {
    std::string address;
    // Nothing is forwarded when the row yields no address or the hook is not set.
    if (ForwardAddressForRow(w_.contactList.rows, position, address) && cmd_.forwardTo) cmd_.forwardTo(address);
  } else if (marker == "_FavoriteDrag") {
    ContactsDropFavorite(w_);
  }
}

// Passes the whole list, so the letters go to the selected rows, whichever row was double-clicked.
void ContactsPane::DoubleClick() { cmd_.SendEmail(w_.contactList.rows); }

void ContactsPane::KeyDown(int key) {
  if (key == Qt::Key_Delete) cmd_.ContactDelete();
}

bool ContactsPane::eventFilter(QObject* watched, QEvent* e) {
  // Only tooltip events reach the list (while the list is destroyed its viewport still
  // sends others).
  if (e->type() == QEvent::ToolTip && watched == viewport_ && ContactToolTip(list_, e)) return true;
  return QObject::eventFilter(watched, e);
}

// ---------------------------------------------------------------- favorites pane

FavoritesPane::FavoritesPane(MainWindow& w, widgets::ListViewWidget* list, ContactCommands& commands, QObject* parent)
    : QObject(parent), w_(w), list_(list), cmd_(commands), menu_(new QMenu("Favorites", list)) {
  // The wiring follows ContactsPane but leaves out the key and scroll bar connections, so Delete
  // has no command in this list.
  menu_->setObjectName("mnuFavorites");
  tmr_.setInterval(500);
  connect(&tmr_, &QTimer::timeout, this, [this] { tmrFavoritesTimer(); });
  tmr_.start();
  viewport_ = list_->viewport();
  Wire(list_, this);
  connect(list_, &widgets::ListViewWidget::ItemDoubleClick, this, [this](int) { DoubleClick(); });
  connect(list_, &widgets::ListViewWidget::ContextMenuRequested, this,
          [this](const QPoint& pos, int position) { RightClick(pos, position); });
  connect(list_, &widgets::ListViewWidget::DragStarted, this,
          [this] { list_->StartTextDrag(QStringLiteral("_FavoriteDrag")); });
  list_->canDrop = [this](const QString& text, int32_t position) { return CanDrop(text.toStdString(), position); };
  connect(list_, &widgets::ListViewWidget::Dropped, this,
          [this](const QString& text, int position) { Drop(text.toStdString(), position); });
}

void FavoritesPane::tmrFavoritesTimer() {
  // A tick before the client is ready does nothing, but the timer keeps running and tries again.
  if (gReady != 1) return;
  // The sweep holds its own timer while it runs; it runs again whatever happened.
  const bool was = tmr_.isActive();
  tmr_.stop();
  FavoritesSweep(w_);
  // Restarts only a timer that was active on entry, so a direct call while the timer is held does
  // not set it going.
  if (was) tmr_.start();
}

// Unlike the contacts list, a click outside the rows gives no menu: the selection is cleared and a
// default item set returned.
PaneMenu FavoritesPane::RightClick(const QPoint& globalPos, int32_t position, bool open) {
  w_.favoriteList.rows.ClearSelection();
  if (position < 1 || position > w_.favoriteList.rows.count()) return {};
  w_.favoriteList.rows.SelectOnly(position);
  PaneMenu m = FavoritesPopup(w_, position);
  if (!m.open) return m;
  ApplyPaneMenu(menu_, m, [this](const std::string& item) { Command(item); });
  if (open) menu_->popup(globalPos);
  return m;
}

void FavoritesPane::Command(const std::string& item) {
  // Every item here needs a selected row, so without one even a known name does nothing. Key and
  // tag are copied before a command can change the rows.
  const controls::ListItem* row = w_.favoriteList.rows.Item(FavoritesFindSelectedRow(w_));
  if (!row) return;
  const std::string key = row->Key, tag = row->Tag;
  if (item == "mnuFavoritesSend") {
    cmd_.SendEmail(w_.favoriteList.rows);
  } else if (item == "mnuFavoritesMessage") {
    if (cmd_.sendMessageFavorites) cmd_.sendMessageFavorites();
  } else if (item == "mnuFavoritesVerify") {
    if (tag == "Contact" && cmd_.verifyContact) cmd_.verifyContact(key);
  } else if (item == "mnuFavoritesResponse") {
    FavoritesToggleResponse(w_);
  } else if (item == "mnuFavoritesFavorite") {
    FavoritesUnfavorite(w_);
  } else if (item == "mnuFavoritesOpen") {
    if (tag == "Contact") {
      cmd_.ContactEdit(key);
    } else if (tag == "Group") {
      cmd_.GroupEdit(key);
    }
  }
}

// Mirrors ContactsPane::CanDrop with the other pane's marker, so a drag begun in this list is
// refused by it.
bool FavoritesPane::CanDrop(const std::string& marker, int32_t position) const {
  if (marker == "_ItemDrag") return position > 0;
  return marker == "_ContactDrag";
}

void FavoritesPane::Drop(const std::string& marker, int32_t position) {
  if (marker == "_ItemDrag") {
    std::string address;
    // The address comes from the favorites row under the drop, not from the selection.
    if (ForwardAddressForRow(w_.favoriteList.rows, position, address) && cmd_.forwardTo) cmd_.forwardTo(address);
  } else if (marker == "_ContactDrag") {
    FavoritesDropContact(w_);
  }
}

void FavoritesPane::DoubleClick() { cmd_.SendEmail(w_.favoriteList.rows); }

bool FavoritesPane::eventFilter(QObject* watched, QEvent* e) {
  // Only tooltip events reach the list (while the list is destroyed its viewport still
  // sends others).
  if (e->type() == QEvent::ToolTip && watched == viewport_ && ContactToolTip(list_, e)) return true;
  return QObject::eventFilter(watched, e);
}

}  // namespace vt::ui
