// The safe attachments editor: the approved attachment types as one text, separated by
// commas. Save replaces gSafeExtensions with the entries typed (written to Prefs.dat by the
// next save of the preferences); Cancel changes nothing.
#pragma once
#include <QDialog>

class QLabel;
class QPlainTextEdit;

namespace vt::widgets {
class PictureButton;
}

namespace vt::ui {

class frmExtensions2 : public QDialog {
  Q_OBJECT
 public:
  explicit frmExtensions2(QWidget* owner = nullptr);

  QLabel* lblNotes() const { return notes_; }
  QPlainTextEdit* Text1() const { return text_; }
  widgets::PictureButton* JeweledButton1() const { return save_; }
  widgets::PictureButton* JeweledButton2() const { return cancel_; }
  widgets::PictureButton* JeweledButton3() const { return help_; }

  void JeweledButton1_Click();
  void JeweledButton2_Click();
  void JeweledButton3_Click();

 private:
  QLabel* notes_;
  QPlainTextEdit* text_;
  widgets::PictureButton *save_, *cancel_, *help_;
};

// Security > "Safe Attachments...": does nothing unless gReady is 1, holds gReady at 0
// while the window is open and sets it back to 1 afterwards.
void DoExtensions(QWidget* owner);

}  // namespace vt::ui
