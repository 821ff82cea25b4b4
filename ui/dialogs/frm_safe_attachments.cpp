/*
 * Edits the global list of approved attachment types as comma-separated text. The constructor
 * stacks the controls from the top down, each position following from the measured height of the
 * note, and then fills the text from gSafeExtensions. Save cleans and parses the text and replaces
 * the global; Cancel closes without touching it.
 */
#include "ui/dialogs/frm_safe_attachments.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <algorithm>
#include <exception>

#include "base/globals.h"
#include "core/help.h"
#include "core/prefs.h"
#include "core/safe_extensions.h"
#include "platform/widgets/picture_button.h"
#include "platform/widgets/twips.h"
#include "ui/dialogs/dialog_controls.h"

namespace vt::ui {

namespace {
// In twips, converted where used; the controls are 6000 - 2 * 120 = 5760 wide.
constexpr int kWidth = 6000, kMargin = 120;
// The first sentence, then the second one with its own leading blank.
const char* const kNotes =
    "Specify below the attachment types you consider safe to open."
    " If you attempt to open an attachment which is not listed below, you will be presented with a "
    "confirmation warning prompt before the attachment is actually opened.";
}  // namespace

frmExtensions2::frmExtensions2(QWidget* owner) : QDialog(owner) {
  setObjectName("frmExtensions2");
  setWindowTitle("Safe Attachments");
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setModal(true);

  // The note is as tall as its text needs at the window's width (fonts differ).
  const int inner = twips(kWidth - 2 * kMargin);
  notes_ = new QLabel(this);
  notes_->setObjectName("lblNotes");
  notes_->setWordWrap(true);
  notes_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  notes_->setText(kNotes);
  // Word wrap and the text must be set before this, because heightForWidth() measures them. A
  // short note still gets 720 twips, and everything below moves down with a taller one.
  const int notesHeight = std::max(twips(720), notes_->heightForWidth(inner));
  notes_->setGeometry(twips(kMargin), twips(kMargin), inner, notesHeight);
  int y = twips(kMargin) + notesHeight + twips(60);
  auto* label = new QLabel("Seperate file extensions with commas:", this);
  label->setObjectName("Label1");
  label->setGeometry(twips(kMargin), y, inner, twips(255));
  y += twips(300);
  text_ = new QPlainTextEdit(this);
  text_->setObjectName("Text1");
  // A permanent scroll bar keeps the wrapping width the same however long the list gets.
  text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  text_->setGeometry(twips(kMargin), y, inner, twips(1800));
  // The button row starts one margin below the 1800 twip text box.
  const int top = y + twips(1800 + kMargin);
  help_ = new widgets::PictureButton("Help", this);
  help_->setObjectName("JeweledButton3");
  save_ = new widgets::PictureButton("Save", this);
  save_->setObjectName("JeweledButton1");
  cancel_ = new widgets::PictureButton("Cancel", this);
  cancel_->setObjectName("JeweledButton2");
  PlaceHelpCancelSave(this, kWidth, top, help_, cancel_, save_);

  connect(save_, &QPushButton::clicked, this, [this] { JeweledButton1_Click(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { JeweledButton2_Click(); });
  connect(help_, &QPushButton::clicked, this, [this] { JeweledButton3_Click(); });

  // Load (failures ignored): the note, the sorted list, the focus in the text.
  try {
    notes_->setText(kNotes);
    text_->setPlainText(QString::fromStdString(SafeExtensionsText(gSafeExtensions)));
    text_->setFocus();
  } catch (const std::exception&) {
  }
}

void frmExtensions2::JeweledButton1_Click() {
  try {
    // The cleaned text goes back into the box and is also what gets parsed, so the box and the
    // stored list agree. The global is assigned last, once both steps have succeeded.
    const std::string cleaned = CleanSafeExtensionsText(text_->toPlainText().toStdString());
    text_->setPlainText(QString::fromStdString(cleaned));
    gSafeExtensions = ParseSafeExtensions(cleaned);
  } catch (const std::exception&) {
    // The list stays as it was: a half-built list is never stored.
  }
  accept();
}

void frmExtensions2::JeweledButton2_Click() { reject(); }

void frmExtensions2::JeweledButton3_Click() {
  // Exceptions are caught here so that a failing help call does not escape into Qt's signal
  // handling; the dialog stays open.
  try {
    modTools::ShowHelpTopic("security-attachments.htm");
  } catch (const std::exception&) {
  }
}

void DoExtensions(QWidget* owner) { ExecWhenReady<frmExtensions2>(owner); }

}  // namespace vt::ui
