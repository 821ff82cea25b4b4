/*
 * Asks for one line of masked text and leaves the answer in two public fields for the caller. Both
 * buttons fill those fields, mark the dialog as answered and then close it; every way of closing
 * passes through done(), which turns an unanswered close into a cancel.
 */
#include "ui/dialogs/frm_input.h"

#include <QLabel>
#include <QLineEdit>

#include "platform/widgets/picture_button.h"
#include "platform/widgets/plain_text.h"
#include "platform/widgets/twips.h"

namespace vt::ui {

frmInput::frmInput(QWidget* owner) : QDialog(owner) {
  setObjectName("frmInput");
  setWindowTitle("Input");
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setModal(true);
  setFixedSize(twips(4800), twips(1680));

  label_ = widgets::PlainLabel(new QLabel("Enter:", this));
  label_->setObjectName("Label1");
  label_->setGeometry(twips(120), twips(120), twips(4560), twips(300));
  text_ = new QLineEdit(this);
  text_->setObjectName("Text1");
  text_->setEchoMode(QLineEdit::Password);
  text_->setGeometry(twips(120), twips(450), twips(4560), twips(330));

  // height() is already the fixed size set above. In twips the buttons start at 1680 - 120 - 375 =
  // 1185 down; OK lies at 4800 - 120 - 1200 = 3480 and Cancel at 3480 - 75 - 1200 = 2205.
  const int bw = twips(1200), bh = twips(375), top = height() - twips(120) - bh;
  save_ = new widgets::PictureButton("OK", this);
  save_->setObjectName("cmdSave");
  save_->setGeometry(width() - twips(120) - bw, top, bw, bh);
  save_->setDefault(true);
  cancel_ = new widgets::PictureButton("Cancel", this);
  cancel_->setObjectName("cmdCancel");
  cancel_->setGeometry(save_->x() - twips(75) - bw, top, bw, bh);
  connect(save_, &QPushButton::clicked, this, [this] { cmdSave_Click(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
  text_->setFocus();
}

void frmInput::cmdSave_Click() {
  Result = 1;
  Response = text_->text().toStdString();
  // Must be set before accept(), which calls done() at once; otherwise done() would wipe the
  // answer just stored.
  answered_ = true;
  accept();
}

void frmInput::cmdCancel_Click() {
  Result = 0;
  Response.clear();
  answered_ = true;
  reject();
}

void frmInput::done(int r) {
  // Escape, the close box and anything else but the two buttons count as Cancel.
  if (!answered_) {
    Result = 0;
    Response.clear();
  }
  // Reset for the next showing of the same dialog, so that an earlier OK cannot vouch for a later
  // Escape.
  answered_ = false;
  QDialog::done(r);
}

}  // namespace vt::ui
