/*
 * Edits a contact group by moving rows between two list models, browse for the available contacts
 * and members for the chosen ones. Init loads the public fields, and the double-click and drop
 * handlers change the models. BrowseRedraw rebuilds browse from gContacts without the current
 * members. Save, Cancel, Escape and the close box all go through TryClose, where Unload writes the
 * fields back only when TheMode is 1.
 */
#include "ui/dialogs/frm_group.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "base/globals.h"
#include "core/help.h"
#include "models/main_window.h"
#include "platform/shell/dialogs.h"
#include "platform/widgets/list_view.h"
#include "platform/widgets/twips.h"
#include "records/globals.h"
#include "ui/dialogs/contact_picker.h"
#include "ui/dialogs/dialog_controls.h"

namespace vt::ui {

namespace {
// A child takes over its parent's font, so controls inside the bold name frame need the bold taken
// off again. Returning the widget lets a new one be wrapped in place.
template <class W>
W* Plain(W* w) {
  QFont f = w->font();
  f.setBold(false);
  w->setFont(f);
  return w;
}
}  // namespace

frmGroup::frmGroup(QWidget* owner) : QDialog(owner) {
  setObjectName("frmGroup");
  setWindowTitle("Group");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setModal(true);
  UseDialogFont(this);
  setFixedSize(twips(6885), twips(5100));

  QGroupBox* name = BoldFrame(this, "Name");
  PlaceTwips(name, 120, 120, 6615, 705);
  auto* label1 = Plain(new QLabel("Group Name:", name));
  label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  PlaceTwips(label1, 150, 300, 945, 255);
  FitLabel(label1);
  txtName = Plain(new QLineEdit(name));
  txtName->setObjectName("txtName");
  PlaceTwips(txtName, 1230, 270, 5265, 285);
  CbxFavorite = Plain(new QCheckBox("Favorite", name));
  CbxFavorite->setObjectName("CbxFavorite");
  // The box sits on the frame's top edge and paints its own background over the line there.
  CbxFavorite->setAutoFillBackground(true);
  CbxFavorite->setGeometry(twips(5640), 0, std::max(twips(885), CbxFavorite->sizeHint().width()),
                           CbxFavorite->sizeHint().height());

  QGroupBox* available = PickerFrame(this, "Available Contacts", 120, 930, 3225, 3555);
  ImageCombo1 = PickerChooser(available, 150, 270, 2955, 330);
  lstBrowse = PickerList(&browse, available, "lstBrowse", 120, 630, 2955, 2775);
  QGroupBox* inGroup = PickerFrame(this, "Contacts in Group", 3510, 930, 3225, 3555);
  lstContacts = PickerList(&members, inGroup, "lstContacts", 120, 270, 2955, 3135);

  Command3 = new QPushButton("Help", this);
  Command3->setObjectName("Command3");
  PlaceTwips(Command3, 150, 4620, 1005, 375);
  Command2 = new QPushButton("Cancel", this);
  Command2->setObjectName("Command2");
  PlaceTwips(Command2, 4650, 4620, 1005, 375);
  Command1 = new QPushButton("Save", this);
  Command1->setObjectName("Command1");
  PlaceTwips(Command1, 5730, 4620, 1005, 375);
  // Without this QDialog would press one of these buttons when Enter is hit in the name box.
  for (QPushButton* b : {Command1, Command2, Command3}) b->setAutoDefault(false);
  connect(Command1, &QPushButton::clicked, this, [this] { Save(); });
  connect(Command2, &QPushButton::clicked, this, [this] { Cancel(); });
  connect(Command3, &QPushButton::clicked, this, [this] { ShowHelp(); });
  // activated reports the user's choices only, so Init calls BrowseRedraw itself after filling the
  // chooser.
  connect(ImageCombo1, &QComboBox::activated, this, [this](int) {
    BrowseRedraw();
    lstBrowse->setFocus();
  });
  // Each list takes only the other list's rows.
  WirePickerList(
      this, lstBrowse, "_BrowseDrag", [](const QString& text) { return text == "_ContactsDrag"; },
      [this] { lstBrowseDblClick(); }, [this](const std::string& marker) { lstBrowseDrop(marker); });
  WirePickerList(
      this, lstContacts, "_ContactsDrag", [](const QString& text) { return text == "_BrowseDrag"; },
      [this] { lstContactsDblClick(); }, [this](const std::string& marker) { lstContactsDrop(marker); });
  vt::WindowOpened();
}

frmGroup::~frmGroup() {
  if (!unloaded_) vt::WindowClosed();
}

// BrowseRedraw comes last because it needs both the chosen folder and the finished member list. A
// stored key with no contact in gContacts gets no row, and a Save then drops it from the group.
void frmGroup::Init() {
  txtName->setText(QString::fromStdString(GroupName));
  CbxFavorite->setChecked(GroupFavorite == 1);
  FoldersFill();
  members.Clear();
  for (int32_t i = 1; i <= GroupItems.count(); ++i) {
    auto item = GroupItems.Item(i);
    auto c = item ? gContacts.Item(item->ContactKey) : nullptr;
    if (c) AddContactRow(members, *c, "contact");
  }
  BrowseRedraw();
}

void frmGroup::FoldersFill() {
  // The comparison goes by bytes, so "Zoo" ranks before "alpha".
  FillFolderChooser(ImageCombo1, frmMain().folderTree.SelectedAccount(), "_Account",
                    [](const std::string& a, const std::string& b) { return a < b; });
}

void frmGroup::BrowseRedraw() {
  const std::string account = frmMain().folderTree.SelectedAccount();
  browse.Clear();
  if (account.empty()) return;
  const std::string chosen = ChosenKey(ImageCombo1);
  for (int32_t i = 1; i <= gContacts.count(); ++i) {
    auto c = gContacts.Item(i);
    if (!c) continue;
    // "_Account" stands for the mailbox itself: it matches contacts whose ContactFolder is the
    // account. Any other choice is compared with ContactFolder directly.
    const bool root = chosen == "_Account" && c->ContactFolder == account;
    if (root || c->ContactFolder == chosen) AddContactRow(browse, *c, "contact");
  }
  for (int32_t i = 1; i <= members.count(); ++i) BrowseRemoveKey(members.Item(i)->Key);
}

void frmGroup::BrowseRemoveKey(const std::string& contactKey) { browse.RemoveKey(contactKey); }

void frmGroup::lstBrowseDblClick() {
  const int32_t s = browse.FirstSelected();
  if (s == -1) return;
  MoveRow(browse, s, members);
}

void frmGroup::lstContactsDblClick() {
  const int32_t s = members.FirstSelected();
  if (s == -1) return;
  // The row is not moved back but dropped, and the list is rebuilt: the contact may belong to
  // another folder than the chosen one and must not appear here then.
  members.Remove(s);
  BrowseRedraw();
}

void frmGroup::lstContactsDrop(const std::string& marker) {
  if (marker != "_BrowseDrag") return;
  // Taking a row out shifts the ones after it, so the first selected row is looked up anew each
  // time until -1 says none is left.
  for (int32_t s = browse.FirstSelected(); s != -1; s = browse.FirstSelected()) MoveRow(browse, s, members);
}

void frmGroup::lstBrowseDrop(const std::string& marker) {
  if (marker != "_ContactsDrag") return;
  for (int32_t s = members.FirstSelected(); s != -1; s = members.FirstSelected()) {
    members.Remove(s);
    BrowseRedraw();
  }
}

void frmGroup::ShowHelp() { modTools::ShowHelpTopic("contacts-groups.htm"); }

void frmGroup::Save() {
  TheMode = 1;
  TryClose();
}

void frmGroup::Cancel() {
  TheMode = 0;
  TryClose();
}

bool frmGroup::QueryUnload() {
  // A group with neither name nor members passes; the name is required as soon as there is one
  // member.
  if (txtName->text().isEmpty() && members.count() > 0) {
    dialogs().MsgBox("You must specify a name for this group", MsgButtons::OK, MsgIcon::Exclamation, "Error");
    return false;
  }
  return true;
}

void frmGroup::Unload() {
  if (unloaded_) return;
  // Set first, so the write-back and the window count happen once; the destructor checks it too.
  unloaded_ = true;
  if (TheMode == 1) {
    GroupName = txtName->text().toStdString();
    GroupFavorite = CbxFavorite->isChecked() ? 1 : 0;
    // The list is rebuilt from the member rows, in their order, with a new item for each key.
    GroupItems.Clear();
    for (int32_t i = 1; i <= members.count(); ++i) {
      auto item = std::make_shared<clsGroupItem>();
      item->ContactKey = members.Item(i)->Key;
      GroupItems.Add(item);
    }
  }
  vt::WindowClosed();
}

void frmGroup::TryClose() {
  if (!QueryUnload()) return;
  Unload();
  // By now unloaded_ is true, so a close event or reject that follows goes straight to QDialog.
  done(TheMode == 1 ? QDialog::Accepted : QDialog::Rejected);
}

void frmGroup::closeEvent(QCloseEvent* e) {
  if (unloaded_) {
    QDialog::closeEvent(e);
    return;
  }
  // Ignoring the event keeps the window open when QueryUnload refuses; otherwise TryClose ends the
  // dialog through done.
  e->ignore();
  TryClose();
}

void frmGroup::reject() {
  if (unloaded_) {
    QDialog::reject();
    return;
  }
  TryClose();
}

}  // namespace vt::ui
