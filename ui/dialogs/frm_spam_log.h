// The "Quarantine" window: the messages the intake rejected (gSpamLogs, newest on top),
// with their reasons. Not Spam releases the selected message into the root of its mailbox
// and adds its sender as a contact; Delete and Clear Log remove entries and their files.
// Modal, owned by the main window; the main window's timers keep running while it is open.
#pragma once
#include <QDialog>
#include <cstdint>
#include <string>

#include "platform/controls/controls.h"

class QLabel;
class QStatusBar;
class QTimer;

namespace vt::widgets {
class ListViewWidget;
class PictureButton;
}  // namespace vt::widgets

namespace vt::ui {

class frmSpamLog : public QDialog {
  Q_OBJECT
 public:
  explicit frmSpamLog(QWidget* owner = nullptr);
  ~frmSpamLog() override;

  controls::ListView ListView1;
  widgets::ListViewWidget* listView() const { return view_; }
  widgets::PictureButton* cmdAddMail() const { return cmdAddMail_; }
  widgets::PictureButton* cmdOpenXML() const { return cmdOpenXML_; }
  widgets::PictureButton* cmdDelete() const { return cmdDelete_; }
  widgets::PictureButton* cmdClear() const { return cmdClear_; }
  widgets::PictureButton* cmdHelp() const { return cmdHelp_; }
  QLabel* statusText() const { return status_; }

  // The handlers (public so that tests drive them like the controls do).
  void tmrUpdate_Timer();
  void ListView1_DblClick();
  void cmdOpenXML_Click();
  void cmdDelete_Click();
  void cmdClear_Click();
  void cmdAddMail_Click();
  void cmdHelp_Click();
  void ArrangeControls();

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void AddRow(int32_t index);
  int32_t SelectedRow() const;
  controls::ImageList images_;
  widgets::ListViewWidget* view_;
  widgets::PictureButton* cmdAddMail_;
  widgets::PictureButton* cmdOpenXML_;
  widgets::PictureButton* cmdDelete_;
  widgets::PictureButton* cmdClear_;
  widgets::PictureButton* cmdHelp_;
  QStatusBar* statusBar_;
  QLabel* status_;
  QTimer* tmrUpdate_;
};

// The status line of the window for n log entries, rows shown and the bottom row's date.
std::string SpamLogStatusText(int32_t entries, int32_t rows, const std::string& oldestDate);

// Releases a quarantined message (its file name relative to the data folder, and the
// mailbox key of its entry): a new Mail<key>.xml with its record in gMails, a contact for
// its sender, and the entry with its file removed from gSpamLogs. "" on success, else the
// reason it did not happen (nothing is removed from the quarantine then).
std::string ReleaseQuarantined(const std::string& xmlFile, const std::string& accountKey);

// Opens the window modally over owner.
void ShowQuarantine(QWidget* owner);

}  // namespace vt::ui
