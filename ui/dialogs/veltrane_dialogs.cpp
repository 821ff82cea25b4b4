/*
 * Each call builds its dialog on the stack over the active window, replaces captions only where
 * the caller passed text, blocks in exec() and then reads the outcome from the dialog's members.
 */
#include "ui/dialogs/veltrane_dialogs.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>

#include "platform/widgets/picture_button.h"
#include "ui/dialogs/frm_input.h"
#include "ui/dialogs/frm_pathname.h"

namespace vt::ui {

namespace {
// A modal window wins over the merely active one; null when the application has neither, so the
// dialog then opens without an owner.
QWidget* ActiveOwner() {
  QWidget* w = QApplication::activeModalWidget();
  if (!w) w = QApplication::activeWindow();
  return w;
}
}  // namespace

std::string VeltraneDialogs::FolderName(const std::string& title, const std::string& initial) {
  frmPathname dlg(ActiveOwner());
  if (!title.empty()) dlg.setWindowTitle(QString::fromStdString(title));
  dlg.Command1()->setText("Save");
  if (!initial.empty()) dlg.FolderTreeview1()->SetSelectedPath(initial);
  dlg.exec();
  return dlg.pathName;
}

bool VeltraneDialogs::InputBox(const std::string& title, const std::string& prompt, const std::string& okCaption,
                               bool masked, std::string& response) {
  frmInput dlg(ActiveOwner());
  if (!title.empty()) dlg.setWindowTitle(QString::fromStdString(title));
  if (!prompt.empty()) dlg.Label1()->setText(QString::fromStdString(prompt));
  if (!okCaption.empty()) dlg.cmdSave()->setText(QString::fromStdString(okCaption));
  // Only unmasking happens here: masked input relies on the echo mode frmInput itself gives Text1.
  if (!masked) dlg.Text1()->setEchoMode(QLineEdit::Normal);
  dlg.exec();
  // Assigned whatever the outcome, so the caller's earlier text is overwritten even when false is
  // returned.
  response = dlg.Response;
  return dlg.Result == 1;
}

}  // namespace vt::ui
