// The styles editor: named letter styles (name, From text, font, size, bold, italic, text
// colour, background colour or picture, signature) in gStyles, which lives only while the
// client runs. Modeless; counted in gNumWindows while open. Positions in twips.
#pragma once
#include <QWidget>
#include <string>

#include "platform/controls/controls.h"

class QComboBox;
class QLineEdit;
class QTextEdit;

namespace vt {
class clsStyle;
}

namespace vt::widgets {
class ListViewWidget;
class PictureButton;
}  // namespace vt::widgets

namespace vt::ui {

class frmStyles : public QWidget {
  Q_OBJECT
 public:
  // The load step: counted in gNumWindows, fonts, sizes and the style list filled.
  explicit frmStyles(QWidget* owner = nullptr);
  ~frmStyles() override;

  void ShowStyle();
  void SelectStyle(const std::string& name);
  void cmdNewClick();
  void cmdChangeClick();
  void cmdDeleteClick();
  void cmdBoldClick();
  void cmdItalicClick();
  void cmdColorClick();
  void cmdBackgroundClick();
  void cmdPictureClick();

  controls::ListView ListView1;
  QLineEdit* txtName() const { return txtName_; }
  QLineEdit* txtFrom() const { return txtFrom_; }
  QComboBox* cmbFont() const { return cmbFont_; }
  QComboBox* cmdSize() const { return cmdSize_; }
  QTextEdit* txtSignature() const { return txtSignature_; }
  widgets::PictureButton* button(const std::string& name) const;
  widgets::ListViewWidget* ListView1View() const { return list_; }
  bool Pressed(const widgets::PictureButton* b) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void FillFonts();
  void FillSizes();
  void FillStyles();
  // The style's fields from the controls.
  void ReadControls(vt::clsStyle& style) const;
  void SetPressed(widgets::PictureButton* b, bool on);
  bool unloaded_ = false;

  widgets::ListViewWidget* list_ = nullptr;
  QLineEdit* txtName_ = nullptr;
  QLineEdit* txtFrom_ = nullptr;
  QComboBox* cmbFont_ = nullptr;
  QComboBox* cmdSize_ = nullptr;
  QTextEdit* txtSignature_ = nullptr;
  widgets::PictureButton* cmdBold_ = nullptr;
  widgets::PictureButton* cmdItalic_ = nullptr;
  widgets::PictureButton* cmdColor_ = nullptr;
  widgets::PictureButton* cmdBackground_ = nullptr;
  widgets::PictureButton* cmdPicture_ = nullptr;
  widgets::PictureButton* cmdNew_ = nullptr;
  widgets::PictureButton* cmdChange_ = nullptr;
  widgets::PictureButton* cmdDelete_ = nullptr;
};

// The main window's Organize > "Styles": a new editor, shown modeless, owned by owner.
frmStyles* OpenStylesWindow(QWidget* owner);

}  // namespace vt::ui
