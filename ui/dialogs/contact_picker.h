// What the group editor and the address book share: the folder chooser of a mailbox (the
// mailbox first, then its folders other than Trash, Sent and Drafts, each in name order),
// the two lists that rows move between, and the rows of contacts and groups in them.
#pragma once
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <functional>
#include <string>

#include "platform/controls/controls.h"

namespace vt {
class clsContact;
class clsGroup;
}  // namespace vt

namespace vt::widgets {
class ListViewWidget;
}  // namespace vt::widgets

namespace vt::ui {

// The dialogs' text: the sans-serif face at 8.25 points, the size their places are made for.
void UseDialogFont(QWidget* dialog);
// A label keeps its right edge (right-aligned) or its left edge and grows to its text where
// its given width is too narrow for this font; a wrapping label grows downwards.
void FitLabel(QLabel* label);

// Fills the chooser: the mailbox entry (key mailboxEntryKey, the mailbox's name, image
// "mailbox") and one indented entry per folder (key folderKey, image "folder"). A folder
// goes before the first entry whose text, compared by `less`, is not less than its name.
// Then chooses the entry of the main window's selected node, else the first.
void FillFolderChooser(QComboBox* combo, const std::string& accountKey, const std::string& mailboxEntryKey,
                       const std::function<bool(const std::string&, const std::string&)>& less);
// The entry's own text (the name, without the indentation).
constexpr int kEntryTextRole = Qt::UserRole + 1;
std::string EntryText(const QComboBox* combo, int index);
// The key of the chosen entry ("" when none).
std::string ChosenKey(const QComboBox* combo);
// Chooses the entry with that key; false when there is none.
bool ChooseKey(QComboBox* combo, const std::string& key);

// A bold-captioned frame of the picker at a rectangle in twips.
QGroupBox* PickerFrame(QWidget* dialog, const char* caption, int left, int top, int width, int height);
// The folder chooser ("ImageCombo1") in the plain font, at a rectangle in twips.
QComboBox* PickerChooser(QWidget* parent, int left, int top, int width, int height);
// One of the picker's two lists over `model`, at a rectangle in twips: a single "Name"
// column as wide as the list less its scroll bar, no header, rows in the application's
// plain font.
widgets::ListViewWidget* PickerList(controls::ListView* model, QWidget* parent, const char* name, int left, int top,
                                    int width, int height);
// Wires one picker list: a drag from it carries `dragMarker`; a drop of a text that
// `accepts` takes goes to `onDrop`; a double-click on a row to `onDoubleClick`.
void WirePickerList(QObject* context, widgets::ListViewWidget* list, const QString& dragMarker,
                    const std::function<bool(const QString&)>& accepts, const std::function<void()>& onDoubleClick,
                    const std::function<void(const std::string&)>& onDrop);

// A row for a contact: key, label, tag "Contact", small icon, bold for a favourite and navy
// text for a contact that uses the program (when `colour`).
controls::ListItem* AddContactRow(controls::ListView& list, const clsContact& c, const std::string& icon,
                                  bool colour = true);
controls::ListItem* AddGroupRow(controls::ListView& list, const clsGroup& g, const std::string& icon);
// Copies a row to the end of another list (key, text, tag, bold, icon; default colour) and
// removes it from its own list.
void MoveRow(controls::ListView& from, int32_t position, controls::ListView& to);

}  // namespace vt::ui
