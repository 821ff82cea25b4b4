// The folder properties dialog: name, the two display options, the capture filters, the
// copy of every captured mail to other recipients and the automatic answer. It works on
// copies: the opener fills the public fields, calls Init, shows it modally and reads the
// fields back when TheMode is 1. It never touches a folder record or a store.
#pragma once
#include <QDialog>
#include <array>
#include <cstdint>
#include <string>

#include "core/folder_commands.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QTabBar;

namespace vt::widgets {
class PictureButton;
}

namespace vt::ui {

class frmFolder : public QDialog, public FolderFields {
  Q_OBJECT
 public:
  explicit frmFolder(QWidget* owner = nullptr);
  ~frmFolder() override;

  int16_t TheMode = 0;  // 1 after Save, 0 after Cancel

  void Init();
  void UpdateControls();
  void ArrangeControls();
  void PickAddresses();
  void ShowHelp();
  // The selected tab's key ("general", "filters", "forwarding", "replies").
  std::string SelectedTab() const;
  void SelectTab(const std::string& key);
  void Command1_Click();  // Save
  void Command2_Click();  // Cancel

  QTabBar* TabStrip1 = nullptr;
  QGroupBox *fmeGeneral = nullptr, *fmeFilters = nullptr, *fmeForward = nullptr, *fmeReplies = nullptr;
  QLineEdit* txtName = nullptr;
  QCheckBox *cbAllowLinks = nullptr, *cbSubfolders = nullptr, *cbAlert = nullptr, *cbFlash = nullptr;
  QPlainTextEdit *txtFilterSubject = nullptr, *txtFilterBody = nullptr, *txtFilterFrom = nullptr,
                 *txtFilterTo = nullptr;
  QCheckBox *cbxCopy = nullptr, *cbNoAttachments = nullptr, *cbForwardHeaders = nullptr, *cbMessage = nullptr;
  widgets::PictureButton* cmdAddresses = nullptr;
  QPlainTextEdit *txtForward = nullptr, *txtMessage = nullptr;
  widgets::PictureButton *Command1 = nullptr, *Command2 = nullptr, *Command3 = nullptr;

  void done(int r) override;

 private:
  void CopyBack();
  std::array<QGroupBox*, 4> frames_{};
  bool counted_ = false;
};

// Shows the dialog over the fields (the folder tree's editor): true after Save.
bool EditFolder(QWidget* owner, FolderFields& fields, const std::string& caption);

}  // namespace vt::ui
