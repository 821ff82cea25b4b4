// The security options: the level of screening applied to received mail (1 No, 2 Low,
// 3 Normal, 4 High security), chosen among four options with their descriptions. Save
// stores the chosen level in gSecurityLevel (written to Prefs.dat by the next save of the
// preferences); Cancel changes nothing.
#pragma once
#include <QDialog>
#include <array>
#include <cstdint>

class QRadioButton;

namespace vt::widgets {
class PictureButton;
}

namespace vt::ui {

class frmSpamText : public QDialog {
  Q_OBJECT
 public:
  explicit frmSpamText(QWidget* owner = nullptr);

  // 1 after Save, 0 after Cancel or any other close.
  int32_t TheMode = 0;

  // Option1 .. Option4 for the levels 1 .. 4.
  QRadioButton* Option(int level) const { return options_[static_cast<std::size_t>(level - 1)]; }
  widgets::PictureButton* JeweledButton1() const { return save_; }
  widgets::PictureButton* JeweledButton2() const { return cancel_; }
  widgets::PictureButton* cmdHelp() const { return help_; }

  void JeweledButton1_Click();
  void JeweledButton2_Click();
  void cmdHelp_Click();

 private:
  std::array<QRadioButton*, 4> options_{};
  widgets::PictureButton *save_, *cancel_, *help_;
};

// Security > "Security Options...": does nothing unless gReady is 1, holds gReady at 0
// while the window is open and sets it back to 1 afterwards.
void DoSecurityOptions(QWidget* owner);

}  // namespace vt::ui
