// The one-line input dialog: a label, a masked text box (it serves for passwords), "Cancel"
// and "OK". The caller sets the caption, the label and the OK caption, shows it modally and
// reads Result and Response after it closed.
#pragma once
#include <QDialog>
#include <cstdint>
#include <string>

class QLabel;
class QLineEdit;

namespace vt::widgets {
class PictureButton;
}

namespace vt::ui {

class frmInput : public QDialog {
  Q_OBJECT
 public:
  explicit frmInput(QWidget* owner = nullptr);

  // 1 after OK, 0 after Cancel or any other close.
  int32_t Result = 0;
  // The typed text after OK; "" otherwise.
  std::string Response;

  QLabel* Label1() const { return label_; }
  QLineEdit* Text1() const { return text_; }
  widgets::PictureButton* cmdSave() const { return save_; }
  widgets::PictureButton* cmdCancel() const { return cancel_; }

  void cmdSave_Click();
  void cmdCancel_Click();

 protected:
  void done(int r) override;

 private:
  QLabel* label_;
  QLineEdit* text_;
  widgets::PictureButton* save_;
  widgets::PictureButton* cancel_;
  bool answered_ = false;
};

}  // namespace vt::ui
