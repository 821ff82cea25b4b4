// The shared progress window of long commands: a fixed dialog without close box or taskbar
// button, caption "Working...", a label and a bar, and for work that can be stopped a Stop
// button (ShowStop) that closes it as cancelled. Every long command shows this one window,
// through the runners of work_progress.h or stepped by the command itself. The window
// manager's close (Alt+F4, its window menu) does what Stop does where there is one, and
// nothing where there is none: work that the user does not stop once begun goes on. It has
// no logic of its own: the caller sets the caption, the label, the maximum and the value,
// shows it without blocking, repaints it as the steps go (Step) and closes it.
#pragma once
#include <QDialog>
#include <QElapsedTimer>
#include <cstdint>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;

namespace vt::ui {

class frmProgress : public QDialog {
  Q_OBJECT
 public:
  explicit frmProgress(QWidget* owner = nullptr);

  // The label: its text is the whole label; a text wider than the window is shown with its
  // middle left out ("Saving backup file to /home/jo/…/Veltrane Backup.vbf...").
  QLabel* Label1() const { return label_; }
  // The label as it is painted.
  QString ShownLabel() const;
  QProgressBar* ProgressBar1() const { return bar_; }
  QPushButton* cmdStop() const { return stop_; }

  void SetCaption(const std::string& caption);
  void SetLabel(const std::string& text);
  void SetMax(int32_t max);
  void SetValue(int32_t value);  // kept within 0..Max
  int32_t Max() const;
  int32_t Value() const;
  // Shows the window without blocking and paints it at once.
  void ShowNow();
  // Sets the value and paints the window at once (the caller's loop gives no event loop
  // time in between) when 50 ms passed since the last paint, and at the last step: a paint
  // costs more than a step of a long command.
  void Step(int32_t value);
  // Adds the Stop button under the bar (it rejects the window); Escape is its key, and does
  // nothing without it.
  void ShowStop();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void PaintNow();
  QLabel* label_;
  QProgressBar* bar_;
  QPushButton* stop_ = nullptr;
  QElapsedTimer painted_;
};

}  // namespace vt::ui
