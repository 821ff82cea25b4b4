/*
 * Lets the user pick mail recipients by moving contact and group rows between two lists in a modal
 * window. Init fills the lists from a text of addresses, and the click, key and drop handlers then
 * move rows by position. The available list is rebuilt from the global records on each redraw,
 * less the rows already in the recipients list, so giving a row back means dropping it from the
 * recipients and redrawing. Rows carry record keys, and their addresses are looked up only at the
 * end. Both closeEvent and reject pass through Unload, which builds the result when SaveMode is 1.
 */
#include "ui/dialogs/frm_address_book.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <unordered_set>

#include "base/collation.h"
#include "base/globals.h"
#include "base/text.h"
#include "core/ready_hold.h"
#include "models/main_window.h"
#include "platform/widgets/busy_pointer.h"
#include "platform/widgets/list_view.h"
#include "platform/widgets/picture_button.h"
#include "platform/widgets/twips.h"
#include "records/contact.h"
#include "records/globals.h"
#include "ui/dialogs/contact_picker.h"
#include "ui/dialogs/dialog_controls.h"

namespace vt::ui {

namespace {
// By name in the user's alphabetical order.
void SortByName(controls::ListView& list) {
  list.SortKey = 1;
  list.SortDescending = false;
  list.SortBy([](const controls::ListItem& row) { return CollationKey(row.Text); });
  // Set only after the sort; AvailableRedraw turns it off again before it refills the list.
  list.Sorted = true;
}
}  // namespace

frmAddresses::frmAddresses(QWidget* owner) : QDialog(owner) {
  setObjectName("frmAddresses");
  setWindowTitle("Address Book");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setModal(true);
  UseDialogFont(this);
  setFixedSize(twips(6825), twips(4875));

  QGroupBox* left = PickerFrame(this, "Available Contacts", 120, 120, 3195, 4125);
  ImageCombo1 = PickerChooser(left, 180, 330, 2835, 330);
  ListView1 = PickerList(&available, left, "ListView1", 150, 720, 2865, 3255);
  QGroupBox* right = PickerFrame(this, "Recipients", 3450, 120, 3195, 4125);
  ListView2 = PickerList(&recipients, right, "ListView2", 150, 330, 2865, 3675);

  auto* hint = new QLabel("Double-click or drag-and-drop to add and remove contacts", this);
  hint->setObjectName("Label1");
  // Two lines where one does not hold the text in this font.
  hint->setWordWrap(true);
  hint->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  PlaceTwips(hint, 240, 4290, 4275, 540);
  cmdCancel = new widgets::PictureButton("Cancel", this);
  cmdCancel->setObjectName("cmdCancel");
  PlaceTwips(cmdCancel, 4560, 4380, 1005, 375);
  cmdSave = new widgets::PictureButton("OK", this);
  cmdSave->setObjectName("cmdSave");
  PlaceTwips(cmdSave, 5670, 4380, 1005, 375);

  connect(cmdSave, &QPushButton::clicked, this, [this] { cmdSaveClick(); });
  connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancelClick(); });
  // The activated signal comes only from a choice by the user, so code that sets the index must
  // call AvailableRedraw itself.
  connect(ImageCombo1, &QComboBox::activated, this, [this](int) {
    AvailableRedraw();
    ListView1->setFocus();
  });
  connect(ListView2, &widgets::ListViewWidget::KeyPressed, this, [this](int key, int) {
    if (key == Qt::Key_Delete) ListView2Delete();
  });
  // Either list takes a drop of either list's rows.
  auto accepts = [](const QString& text) { return text == "_RecipientDrag" || text == "_ContactDrag"; };
  WirePickerList(
      this, ListView1, "_ContactDrag", accepts, [this] { ListView1DblClick(); },
      [this](const std::string& marker) { ListView1Drop(marker); });
  WirePickerList(
      this, ListView2, "_RecipientDrag", accepts, [this] { ListView2DblClick(); },
      [this](const std::string& marker) { ListView2Drop(marker); });
  vt::WindowOpened();
}

frmAddresses::~frmAddresses() {
  // Balances the WindowOpened call of the constructor when the dialog goes away without having
  // been closed; unloaded_ keeps it from being counted twice.
  if (!unloaded_) vt::WindowClosed();
}

void frmAddresses::FoldersFill() {
  FillFolderChooser(ImageCombo1, mAccountKey, mAccountKey,
                    [](const std::string& a, const std::string& b) { return CollateTexts(a, b) < 0; });
}

void frmAddresses::AvailableRedraw() {
  widgets::BusyPointer busy;
  available.Clear();
  available.Sorted = false;
  // With no node selected in the main window's folder tree, the available list stays empty.
  if (frmMain().folderTree.SelectedNode() != -1) {
    const std::string chosen = ChosenKey(ImageCombo1);
    for (int32_t i = 1; i <= gContacts.count(); ++i) {
      auto c = gContacts.Item(i);
      if (c && c->ContactFolder == chosen) AddContactRow(available, *c, "contact");
    }
    for (int32_t i = 1; i <= gGroups.count(); ++i) {
      auto g = gGroups.Item(i);
      if (g && g->GroupFolder == chosen) AddGroupRow(available, *g, "group");
    }
    // Recipient rows keep the key of their record, so a contact or group already picked is not
    // offered again, whichever folder is shown.
    for (int32_t i = 1; i <= recipients.count(); ++i) AvailableRemoveKey(recipients.Item(i)->Key);
    SortByName(available);
    if (available.count() > 0) available.SelectOnly(1);
  }
}

void frmAddresses::AvailableRemoveKey(const std::string& key) { available.RemoveKey(key); }

void frmAddresses::RecipientAdd(int32_t position) { MoveRow(available, position, recipients); }

// Only drops the row. The callers redraw the available list afterwards, which brings the row back
// if its record is in the chosen folder.
void frmAddresses::RecipientRemove(int32_t position) { recipients.Remove(position); }

std::string frmAddresses::RecipientAddress(int32_t position) const {
  const controls::ListItem* row = recipients.Item(position);
  if (!row) return "";
  // The Tag decides which collection the key belongs to. A missing row or a deleted record gives
  // "", which Unload skips.
  if (row->Tag == "Group") {
    auto g = gGroups.Item(row->Key);
    return g ? g->GetAddresses() : "";
  }
  auto c = gContacts.Item(row->Key);
  return c ? c->ContactEmail() : "";
}

void frmAddresses::Init(const std::string& startAddresses, const std::string& accountKey) {
  mAccountKey = accountKey;
  FoldersFill();
  AvailableRedraw();
  std::unordered_set<std::string> given;
  for (const std::string& entry : AddressListEntries(startAddresses)) {
    given.insert(ContactAddressKey(entry));
    // Only an entry that matches a contact of this mailbox becomes a recipient row; -1 means there
    // is no match.
    const int32_t i = gContacts.FindEmailIndexForAccount(entry, mAccountKey);
    if (i != -1) {
      auto c = gContacts.Item(i);
      // Two entries can lead to the same contact, which must still be listed only once.
      if (recipients.IndexOf(c->ContactKey()) == -1) AddContactRow(recipients, *c, "contact");
    }
  }
  // Contacts whose whole address the text names leave the available list (ann@x.org stays
  // when only joann@x.org is named).
  for (int32_t r = available.count(); r >= 1; --r) {
    const controls::ListItem* row = available.Item(r);
    if (row->Tag != "Contact") continue;
    auto c = gContacts.Item(row->Key);
    if (c && given.count(ContactAddressKey(c->ContactEmail())) != 0) available.Remove(r);
  }
  // The chooser follows the caption of the main window's selected node when an entry has it.
  const controls::Node* node = frmMain().folderTree.nodes.Item(frmMain().folderTree.SelectedNode());
  if (node) {
    for (int i = 0; i < ImageCombo1->count(); ++i) {
      if (EntryText(ImageCombo1, i) == node->Text) {
        ImageCombo1->setCurrentIndex(i);
        AvailableRedraw();
        break;
      }
    }
  }
}

void frmAddresses::ListView1DblClick() {
  const int32_t s = available.FirstSelected();
  if (s != -1) RecipientAdd(s);
}

void frmAddresses::ListView2DblClick() {
  const int32_t s = recipients.FirstSelected();
  if (s == -1) return;
  RecipientRemove(s);
  AvailableRedraw();
}

void frmAddresses::ListView2Delete() {
  // Asks for the first selected row again after each removal, since positions shift. The redraw
  // waits until the whole selection is gone, so it runs once.
  for (int32_t s = recipients.FirstSelected(); s != -1; s = recipients.FirstSelected()) RecipientRemove(s);
  AvailableRedraw();
}

void frmAddresses::ListView2Drop(const std::string& marker) {
  // Both lists accept both markers, so a row dropped on its own list arrives here too and must
  // change nothing.
  if (marker != "_ContactDrag") return;
  for (int32_t s = available.FirstSelected(); s != -1; s = available.FirstSelected()) RecipientAdd(s);
}

void frmAddresses::ListView1Drop(const std::string& marker) {
  if (marker != "_RecipientDrag") return;
  for (int32_t s = recipients.FirstSelected(); s != -1; s = recipients.FirstSelected()) RecipientRemove(s);
  AvailableRedraw();
}

void frmAddresses::cmdSaveClick() {
  // Must be set before close(), because closing runs Unload, which reads it.
  SaveMode = 1;
  close();
}

void frmAddresses::cmdCancelClick() {
  SaveMode = 0;
  close();
}

void frmAddresses::Unload() {
  // One closing can arrive here twice: QDialog::closeEvent calls reject on a visible dialog. The
  // second pass must neither rebuild the result nor count the window as closed again.
  if (unloaded_) return;
  unloaded_ = true;
  addresses.clear();
  if (SaveMode == 1) {
    // A row whose record was deleted meanwhile (or a group without members) adds nothing,
    // so the list never holds an empty entry between two separators.
    for (int32_t k = 1; k <= recipients.count(); ++k) {
      const std::string address = RecipientAddress(k);
      if (address.empty()) continue;
      if (!addresses.empty()) addresses += "; ";
      addresses += address;
    }
  }
  vt::WindowClosed();
}

void frmAddresses::closeEvent(QCloseEvent* e) {
  Unload();
  QDialog::closeEvent(e);
}

// Escape reaches reject without a close event, so the result is settled here as well; SaveMode is
// then still 0 and the result is empty.
void frmAddresses::reject() {
  Unload();
  QDialog::reject();
}

AddressBookResult RunAddressBook(QWidget* owner, const std::string& addresses, const std::string& accountKey) {
  // Declared before the dialog so that it is released after the dialog is destroyed.
  ReadyHold hold;
  frmAddresses dlg(owner);
  dlg.Init(addresses, accountKey);
  dlg.exec();
  return AddressBookResult{dlg.addresses, dlg.SaveMode};
}

std::string AddressBookPick(QWidget* owner, const std::string& addresses, const std::string& accountKey) {
  return RunAddressBook(owner, addresses, accountKey).addresses;
}

}  // namespace vt::ui
