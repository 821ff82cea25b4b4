// The group editor "Group": the group's name, its favourite mark and its members, chosen
// folder by folder from the contacts of the main window's selected mailbox. Members move
// between the two lists by double-click or by drag and drop. It edits public copies only.
#pragma once
#include <QDialog>
#include <cstdint>
#include <string>

#include "platform/controls/controls.h"
#include "records/group.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace vt::widgets {
class ListViewWidget;
}

namespace vt::ui {

class frmGroup : public QDialog {
  Q_OBJECT
 public:
  explicit frmGroup(QWidget* owner = nullptr);
  ~frmGroup() override;

  int16_t TheMode = 0;
  std::string GroupName;
  int16_t GroupFavorite = 0;
  clsGroupItems GroupItems;

  void Init();
  void FoldersFill();
  void BrowseRedraw();
  void BrowseRemoveKey(const std::string& contactKey);
  void ShowHelp();
  void Save();
  void Cancel();

  // The two lists' models: available contacts and members.
  controls::ListView browse, members;
  QLineEdit* txtName = nullptr;
  QCheckBox* CbxFavorite = nullptr;
  QComboBox* ImageCombo1 = nullptr;
  widgets::ListViewWidget* lstBrowse = nullptr;
  widgets::ListViewWidget* lstContacts = nullptr;
  QPushButton *Command1 = nullptr, *Command2 = nullptr, *Command3 = nullptr;

  // Handlers (the lists' double-clicks and drops).
  void lstBrowseDblClick();
  void lstContactsDblClick();
  // A drop of marker text on the member list or on the available list.
  void lstContactsDrop(const std::string& marker);
  void lstBrowseDrop(const std::string& marker);

 protected:
  void closeEvent(QCloseEvent* e) override;
  void reject() override;

 private:
  void TryClose();
  bool QueryUnload();
  void Unload();
  bool unloaded_ = false;
};

}  // namespace vt::ui
