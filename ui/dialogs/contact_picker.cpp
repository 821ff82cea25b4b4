/*
 * Building blocks for dialogs that pick contacts, groups and folders. The Picker functions create
 * and place the widgets, WirePickerList connects a list's double-click and drags to the dialog's
 * callbacks, and the row functions fill list models or move rows between them. The folder chooser
 * keeps two values per entry, a key to find it by and its plain name, which ChosenKey, ChooseKey
 * and EntryText read back.
 */
#include "ui/dialogs/contact_picker.h"

#include <QApplication>

#include "core/prefs.h"
#include "models/main_window.h"
#include "platform/widgets/icons.h"
#include "platform/widgets/list_view.h"
#include "records/globals.h"
#include "ui/dialogs/dialog_controls.h"

namespace vt::ui {

// The families are tried in order, so the later ones serve systems without the first.
void UseDialogFont(QWidget* dialog) {
  QFont f = dialog->font();
  f.setFamilies({"Microsoft Sans Serif", "DejaVu Sans", "Sans Serif"});
  f.setPointSizeF(8.25);
  dialog->setFont(f);
}

// Only ever enlarges the label: wrapped text grows in height at a fixed width, other text grows in
// width.
void FitLabel(QLabel* label) {
  QRect r = label->geometry();
  if (label->wordWrap()) {
    const int h = label->heightForWidth(r.width());
    if (h > r.height()) r.setHeight(h);
  } else {
    const int w = label->sizeHint().width();
    if (w > r.width()) {
      // Right-aligned text must keep its right edge, so the label grows leftwards. At left 100 and
      // width 50 the right edge is 149; a needed width of 80 moves left to 149 - 80 + 1 = 70.
      if (label->alignment() & Qt::AlignRight)
        r.setLeft(r.right() - w + 1);
      else
        r.setWidth(w);
    }
  }
  label->setGeometry(r);
}

QGroupBox* PickerFrame(QWidget* dialog, const char* caption, int left, int top, int width, int height) {
  QGroupBox* f = BoldFrame(dialog, caption);
  PlaceTwips(f, left, top, width, height);
  return f;
}

QComboBox* PickerChooser(QWidget* parent, int left, int top, int width, int height) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName("ImageCombo1");
  QFont f = combo->font();
  // Set explicitly so that the combo does not inherit bold from a bold frame around it.
  f.setBold(false);
  combo->setFont(f);
  PlaceTwips(combo, left, top, width, height);
  return combo;
}

widgets::ListViewWidget* PickerList(controls::ListView* model, QWidget* parent, const char* name, int left, int top,
                                    int width, int height) {
  controls::ColumnHeader column;
  column.Text = "Name";
  column.Width = width - 350;
  model->ColumnHeaders = {column};
  auto* v = new widgets::ListViewWidget(model, nullptr, parent);
  v->setObjectName(name);
  v->setHeaderHidden(true);
  // Bold rows are drawn in the application's font: the list uses it for every row.
  QFont f = QApplication::font();
  f.setBold(false);
  // Setting the size to its own value marks it as chosen; otherwise the list would take the size
  // of its parent's font.
  f.setPointSizeF(f.pointSizeF());
  v->setFont(f);
  PlaceTwips(v, left, top, width, height);
  return v;
}

void WirePickerList(QObject* context, widgets::ListViewWidget* list, const QString& dragMarker,
                    const std::function<bool(const QString&)>& accepts, const std::function<void()>& onDoubleClick,
                    const std::function<void(const std::string&)>& onDrop) {
  QObject::connect(list, &widgets::ListViewWidget::ItemDoubleClick, context, [onDoubleClick](int) { onDoubleClick(); });
  QObject::connect(list, &widgets::ListViewWidget::DragStarted, context,
                   [list, dragMarker] { list->StartTextDrag(dragMarker); });
  // Holds its own copy of accepts, and is not tied to context as the connections are.
  list->canDrop = [accepts](const QString& text, int32_t) { return accepts(text); };
  QObject::connect(list, &widgets::ListViewWidget::Dropped, context,
                   [onDrop](const QString& text, int) { onDrop(text.toStdString()); });
}

void FillFolderChooser(QComboBox* combo, const std::string& accountKey, const std::string& mailboxEntryKey,
                       const std::function<bool(const std::string&, const std::string&)>& less) {
  combo->clear();
  // Folders first, each inserted before the first entry that is not less than it.
  std::vector<std::pair<std::string, std::string>> entries;  // key, name
  for (int32_t i = 1; i <= gFolders.count(); ++i) {
    auto f = gFolders.Item(i);
    if (!f || f->FolderAccount != accountKey) continue;
    if (f->FolderJunk == 1 || f->FolderSent == 1 || f->FolderDrafts == 1) continue;
    // With A and C present, B passes A, stops at C and goes in at 1. A name equal to an existing
    // one lands before it; one greater than all goes to the end.
    std::size_t at = entries.size();
    for (std::size_t k = 0; k < entries.size(); ++k) {
      if (!less(entries[k].second, f->folderName)) {
        at = k;
        break;
      }
    }
    entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(at), {f->folderKey, f->folderName});
  }
  auto a = gAccounts.Item(accountKey);
  // An unknown account still gets its mailbox entry, with an empty name, so index 0 exists below.
  const QString mailboxName = QString::fromStdString(a ? a->AccountName : "");
  combo->addItem(widgets::IconByName("mailbox"), mailboxName, QString::fromStdString(mailboxEntryKey));
  combo->setItemData(0, mailboxName, kEntryTextRole);
  for (const auto& [key, name] : entries) {
    // Folders stand indented one level under the mailbox.
    combo->addItem(widgets::IconByName("folder"), "    " + QString::fromStdString(name), QString::fromStdString(key));
    // Kept without the four spaces of indent, so EntryText returns the real folder name.
    combo->setItemData(combo->count() - 1, QString::fromStdString(name), kEntryTextRole);
  }
  // The mailbox is the fallback: ChooseKey changes nothing when the folder tree's selected key is
  // not among the entries, as for a junk folder.
  combo->setCurrentIndex(0);
  ChooseKey(combo, frmMain().folderTree.SelectedKey());
}

// An empty string means that nothing is chosen.
std::string ChosenKey(const QComboBox* combo) {
  return combo->currentIndex() < 0 ? "" : combo->currentData().toString().toStdString();
}

std::string EntryText(const QComboBox* combo, int index) {
  return combo->itemData(index, kEntryTextRole).toString().toStdString();
}

bool ChooseKey(QComboBox* combo, const std::string& key) {
  const int i = combo->findData(QString::fromStdString(key));
  if (i < 0) return false;
  combo->setCurrentIndex(i);
  return true;
}

// Returns null when the list gives no row for the key. Touch comes last, after the fields are
// written directly into the row.
controls::ListItem* AddContactRow(controls::ListView& list, const clsContact& c, const std::string& icon, bool colour) {
  controls::ListItem* row = list.Add(c.ContactKey(), c.ContactLabel());
  if (!row) return nullptr;
  row->Tag = "Contact";
  row->SmallIcon = icon;
  row->Bold = c.ContactFavorite == 1;
  // A gColorNavy of 0 counts as not set, and 65536 * 128 = 8388608 is used instead.
  if (colour && c.ContactZovazod == 1) row->ForeColor = gColorNavy != 0 ? gColorNavy : 65536 * 128;
  list.Touch(list.IndexOf(c.ContactKey()));
  return row;
}

controls::ListItem* AddGroupRow(controls::ListView& list, const clsGroup& g, const std::string& icon) {
  controls::ListItem* row = list.Add(g.GroupKey, g.GroupName);
  if (!row) return nullptr;
  row->Tag = "Group";
  row->SmallIcon = icon;
  row->Bold = g.GroupFavorite == 1;
  list.Touch(list.IndexOf(g.GroupKey));
  return row;
}

void MoveRow(controls::ListView& from, int32_t position, controls::ListView& to) {
  const controls::ListItem* src = from.Item(position);
  if (!src) return;
  // Copied before Remove, which ends the life of the row src points to. Removal comes first, so a
  // row that cannot be added to the target is in neither list.
  controls::ListItem copy = *src;
  from.Remove(position);
  controls::ListItem* row = to.Add(copy.Key, copy.Text);
  if (!row) return;
  row->Tag = copy.Tag;
  row->SmallIcon = copy.SmallIcon;
  row->Bold = copy.Bold;
  to.Touch(to.IndexOf(copy.Key));
}

}  // namespace vt::ui
