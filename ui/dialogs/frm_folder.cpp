/*
 * Builds and runs the modal editor for one folder's settings, working on the FolderFields that the
 * dialog inherits. EditFolder copies the caller's fields in, Init loads them into the controls,
 * and the buttons set TheMode and call done. There the name is checked and CopyBack reads the
 * controls into the inherited fields, which EditFolder hands back only when TheMode is 1.
 * ArrangeControls shows the page of the selected tab, and counted_ keeps the dialog's place in the
 * count of open windows.
 */
#include "ui/dialogs/frm_folder.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabBar>

#include "base/globals.h"
#include "core/help.h"
#include "core/ready_hold.h"
#include "core/startup.h"
#include "platform/shell/dialogs.h"
#include "platform/widgets/icons.h"
#include "platform/widgets/picture_button.h"
#include "platform/widgets/twips.h"
#include "ui/dialogs/dialog_controls.h"
#include "ui/hooks/window_hooks.h"

namespace vt::ui {

namespace {
// Sizes are in twips, 1/1440 inch. At 96 dots per inch 15 twips make one pixel, so the width 5805
// is 387 pixels.
constexpr int kTabWidth = 5805, kTabHeight = 5325, kTabHeader = 400;
constexpr int kButtonWidth = 1005, kButtonHeight = 375;
// The tab index reads all four arrays below and frames_ as well, so a tab that is added or moved
// must change at the same position in each of them.
const char* kTabKeys[4] = {"general", "filters", "forwarding", "replies"};
const char* kTabCaptions[4] = {"General", "Filters", "Forwarding", "Replies"};
const char* kTabIcons[4] = {"information", "filters", "forwarding", "replies"};
const char* kHelpTopics[4] = {"folders-general.htm", "folders-filters.htm", "folders-forwarding.htm",
                              "folders-replies.htm"};

QLabel* Label(QWidget* parent, const QString& text, int left, int top, int width, int height,
              Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop) {
  return PageLabel(parent, text, left, top, width, height, align);
}
QCheckBox* Check(QWidget* parent, const char* name, const QString& caption, int left, int top, int width,
                 bool bold = false) {
  return PageCheck(parent, name, caption, left, top, width, 270, bold);
}
// Pages without a title (Forwarding, Replies) get their heading from a bold check box placed at
// top 0 of the frame.
QGroupBox* Frame(QWidget* parent, const char* name, const QString& title) {
  auto* g = new QGroupBox(title, parent);
  g->setObjectName(name);
  g->setFlat(true);
  if (!title.isEmpty()) g->setStyleSheet("QGroupBox { font-weight: bold; }");
  return g;
}
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QPlainTextEdit* t) { return t->toPlainText().toStdString(); }
// Init tests the stored fields with == 1, the counterpart of this. Any other value, such as -1,
// loads as unchecked and is stored as 0 by a Save.
int16_t Flag(const QCheckBox* c) { return c->isChecked() ? 1 : 0; }
}  // namespace

frmFolder::frmFolder(QWidget* owner) : QDialog(owner) {
  setObjectName("frmFolder");
  setWindowTitle("Folder");
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setModal(true);
  // The dialog's font: 8.25 points, as its twips layout expects.
  QFont small = font();
  small.setPointSizeF(8.25);
  setFont(small);

  TabStrip1 = PageTabs(this);
  for (int i = 0; i < 4; ++i) TabStrip1->addTab(widgets::IconByName(kTabIcons[i]), kTabCaptions[i]);
  // The panel starts at 150 + 400 - 60 = 490, so it reaches 60 twips under the tab strip, which
  // ends at 550. Its height of 4985 puts its bottom at 5475, the same as 150 + kTabHeight.
  PagePanel(this, 150, 150 + kTabHeader - 60, kTabWidth, kTabHeight - kTabHeader + 60);

  // ---- General
  fmeGeneral = Frame(this, "fmeGeneral", "Name");
  Label(fmeGeneral, "Name:", 270, 360, 600, 285, Qt::AlignRight | Qt::AlignVCenter);
  txtName = new QLineEdit(fmeGeneral);
  txtName->setObjectName("txtName");
  PlaceTwips(txtName, 930, 330, 3615, 285);
  cbAllowLinks = Check(fmeGeneral, "cbAllowLinks", "Show HTML links for unknown contacts", 960, 780, 4200);
  cbSubfolders = Check(fmeGeneral, "cbSubfolders", "Show subfolder items", 960, 1110, 4200);

  // ---- Filters
  fmeFilters = Frame(this, "fmeFilters", "Capture Filters (seperate phrases with commas)");
  Label(fmeFilters,
        "As emails are received, Veltrane looks in the fields listed below for the keywords you specify. If a "
        "match is found, the email is saved to the folder.",
        210, 300, 5055, 765);
  // Each row carries the address of a member pointer, and the loop stores the new box through it.
  // The tops are 750 apart and a box is 675 high, which leaves a gap of 75.
  struct FilterBox {
    const char* caption;
    const char* name;
    int top;
    QPlainTextEdit** box;
  } boxes[] = {{"Subject:", "txtFilterSubject", 1050, &txtFilterSubject},
               {"Body:", "txtFilterBody", 1800, &txtFilterBody},
               {"From:", "txtFilterFrom", 2550, &txtFilterFrom},
               {"To:", "txtFilterTo", 3300, &txtFilterTo}};
  for (auto& b : boxes) {
    Label(fmeFilters, b.caption, 60, b.top, 780, 285, Qt::AlignRight | Qt::AlignTop);
    *b.box = PageMemo(fmeFilters, b.name, 900, b.top, 4305, 675);
  }
  cbAlert = Check(fmeFilters, "cbAlert", "Display alert when new mail is captured", 900, 4080, 4300);
  cbFlash = Check(fmeFilters, "cbFlash", "Flash icon when new mail is captured", 900, 4350, 4300);

  // ---- Forwarding
  fmeForward = Frame(this, "fmeForward", "");
  cbxCopy = Check(fmeForward, "cbxCopy", "Copy Emails To:", 90, 0, 2400, true);
  Label(fmeForward,
        "Use this option to send a copy of all emails received by this folder to the recipients specified below:", 300,
        360, 4545, 465);
  cmdAddresses = PageButton(fmeForward, "cmdAddresses", "Recipients:", "addressbook");
  PlaceTwips(cmdAddresses, 150, 930, 1185, 315);
  txtForward = PageMemo(fmeForward, "txtForward", 1440, 960, 3495, 2205);
  cbNoAttachments = Check(fmeForward, "cbNoAttachments", "Remove all attachments from the copy", 1470, 3330, 3900);
  cbForwardHeaders = Check(fmeForward, "cbForwardHeaders", "Send as a forward", 1470, 3570, 3900);

  // ---- Replies
  fmeReplies = Frame(this, "fmeReplies", "");
  cbMessage = Check(fmeReplies, "cbMessage", "Send Automatic Reply", 120, 0, 3000, true);
  Label(fmeReplies,
        "You can specify a message which is returned to the sender whenever an email is captured by this folder:", 330,
        390, 4635, 465);
  Label(fmeReplies, "Message to send:", 390, 990, 3000, 210);
  txtMessage = PageMemo(fmeReplies, "txtMessage", 390, 1200, 4785, 2565);

  frames_ = {fmeGeneral, fmeFilters, fmeForward, fmeReplies};

  Command1 = PageButton(this, "Command1", "Save", "save");
  Command2 = PageButton(this, "Command2", "Cancel", "");
  Command3 = PageButton(this, "Command3", "Help", "question");
  Command1->setDefault(true);

  // Connected only after the tabs, frames and buttons exist: the first addTab already emits
  // currentChanged, and ArrangeControls would then work on null pointers.
  connect(TabStrip1, &QTabBar::currentChanged, this, [this](int) { ArrangeControls(); });
  // clicked comes from the user's clicks, not from setChecked, so Init has to call UpdateControls
  // itself after it has loaded the two boxes.
  connect(cbxCopy, &QCheckBox::clicked, this, [this] { UpdateControls(); });
  connect(cbMessage, &QCheckBox::clicked, this, [this] { UpdateControls(); });
  connect(cmdAddresses, &QPushButton::clicked, this, [this] { PickAddresses(); });
  connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
  connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
  connect(Command3, &QPushButton::clicked, this, [this] { ShowHelp(); });

  // Form.Load
  ArrangeControls();
  vt::WindowOpened();
  // Marks this window as counted, so that it leaves the count once: in done, or in the destructor
  // when the dialog goes away without a completed done.
  counted_ = true;
}

frmFolder::~frmFolder() {
  if (counted_) vt::WindowClosed();
}

std::string frmFolder::SelectedTab() const { return CurrentTabKey(TabStrip1, kTabKeys, 4); }

void frmFolder::SelectTab(const std::string& key) { SelectTabKey(TabStrip1, kTabKeys, 4, key); }

// Runs on construction, from Init and on each tab change. The layout comes out the same each time;
// only the visible page differs.
void frmFolder::ArrangeControls() {
  // Client area: the tab strip with a margin of 150 and the button row under it.
  const int clientW = kTabWidth + 300, clientH = 150 + kTabHeight + 150 + kButtonHeight + 150;
  setFixedSize(twips(clientW), twips(clientH));
  PlaceTwips(TabStrip1, 150, 150, kTabWidth, kTabHeader);
  const int frameW = kTabWidth - 300, frameH = kTabHeight - kTabHeader - 150;
  // With clientW 6105 and clientH 6150 the buttons' top is 5625. Save starts at 6105 - 150 - 1005
  // = 4950 and Cancel, one button and one gap further left, at 3795.
  const int btop = clientH - 150 - kButtonHeight;
  PlaceTwips(Command1, clientW - 150 - kButtonWidth, btop, kButtonWidth, kButtonHeight);
  PlaceTwips(Command2, clientW - 150 - kButtonWidth - 150 - kButtonWidth, btop, kButtonWidth, kButtonHeight);
  PlaceTwips(Command3, 150, btop, kButtonWidth, kButtonHeight);
  for (QGroupBox* frame : frames_) PlaceTwips(frame, 150 + 150, 150 + kTabHeader + 50, frameW, frameH);
  ShowOnlyPage(frames_, TabStrip1->currentIndex());
}

// Disabled controls keep their contents and CopyBack still reads them, so switching the copy or
// the reply off does not lose the recipients or the message.
void frmFolder::UpdateControls() {
  const bool copy = cbxCopy->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{cmdAddresses, txtForward, cbNoAttachments, cbForwardHeaders})
    w->setEnabled(copy);
  txtMessage->setEnabled(cbMessage->isChecked());
}

void frmFolder::Init() {
  txtName->setText(Q(folderName));
  txtFilterTo->setPlainText(Q(FolderFilterTo));
  txtFilterFrom->setPlainText(Q(FolderFilterFrom));
  txtFilterSubject->setPlainText(Q(FolderFilterSubject));
  txtFilterBody->setPlainText(Q(FolderFilterBody));
  cbAllowLinks->setChecked(FolderAllowLinks == 1);
  cbSubfolders->setChecked(FolderSubfolders == 1);
  cbxCopy->setChecked(FolderForwardSend == 1);
  txtForward->setPlainText(Q(FolderForward));
  cbNoAttachments->setChecked(FolderForwardNoAttachments == 1);
  cbForwardHeaders->setChecked(FolderForwardHeaders == 1);
  cbAlert->setChecked(FolderAlert == 1);
  cbFlash->setChecked(FolderFlashIcon == 1);
  cbMessage->setChecked(FolderMessageUse == 1);
  txtMessage->setPlainText(Q(FolderMessageText));
  UpdateControls();
  ArrangeControls();
}

// The hold covers just the picker call and ends with the inner block. An empty result, be it from
// an unset hook or from the picker, leaves the recipients as they were.
void frmFolder::PickAddresses() {
  std::string result;
  {
    ReadyHold hold;
    if (const auto& pick = windowHooks().addressBook) result = pick(this, S(txtForward), FolderAccount).addresses;
  }
  if (!result.empty()) txtForward->setPlainText(Q(result));
}

void frmFolder::ShowHelp() {
  const int i = TabStrip1->currentIndex();
  if (i >= 0 && i < 4) modTools::ShowHelpTopic(kHelpTopics[i]);
}

// TheMode must be set before done, which decides by it and not by its argument whether to check
// and copy.
void frmFolder::Command1_Click() {
  TheMode = 1;
  done(QDialog::Accepted);
}

// Clears the 1 that a refused Save leaves behind, so that done skips the name check and copies
// nothing.
void frmFolder::Command2_Click() {
  TheMode = 0;
  done(QDialog::Rejected);
}

// Called from done once the name has passed. It fills the dialog's own fields; the caller's are
// written later, in EditFolder.
void frmFolder::CopyBack() {
  folderName = txtName->text().toStdString();
  FolderFilterTo = S(txtFilterTo);
  FolderFilterFrom = S(txtFilterFrom);
  FolderFilterSubject = S(txtFilterSubject);
  FolderFilterBody = S(txtFilterBody);
  FolderForward = S(txtForward);
  FolderMessageText = S(txtMessage);
  FolderAllowLinks = Flag(cbAllowLinks);
  FolderSubfolders = Flag(cbSubfolders);
  FolderForwardSend = Flag(cbxCopy);
  FolderForwardNoAttachments = Flag(cbNoAttachments);
  FolderForwardHeaders = Flag(cbForwardHeaders);
  FolderAlert = Flag(cbAlert);
  FolderFlashIcon = Flag(cbFlash);
  FolderMessageUse = Flag(cbMessage);
}

void frmFolder::done(int r) {
  // Every way of closing comes here (Save, Cancel, the close box, Escape). After Save a bad
  // name keeps the dialog open; an exiting client closes it without copying.
  if (ShutdownDone()) TheMode = 0;
  if (TheMode == 1) {
    // An empty string means the name is acceptable. Otherwise the return comes before the window
    // count and QDialog::done, so the dialog stays open and counted.
    const std::string problem = FolderNameProblem(txtName->text().toStdString());
    if (!problem.empty()) {
      dialogs().MsgBox(problem, MsgButtons::OK, MsgIcon::Exclamation, "Error");
      txtName->setFocus();
      return;
    }
    CopyBack();
  }
  if (counted_) {
    vt::WindowClosed();
    counted_ = false;
  }
  // The result code follows TheMode. If shutdown has reset it to 0 after a click on Save, r is
  // still Accepted and is turned into Rejected; other codes pass unchanged.
  QDialog::done(TheMode == 1 ? QDialog::Accepted : r == QDialog::Accepted ? QDialog::Rejected : r);
}

// The fields must be in place before Init reads them, and the caption is set after the
// constructor, which puts in "Folder". The casts copy only the FolderFields part of the dialog.
// Without a Save the caller's fields stay untouched.
bool EditFolder(QWidget* owner, FolderFields& fields, const std::string& caption) {
  frmFolder dlg(owner);
  static_cast<FolderFields&>(dlg) = fields;
  dlg.Init();
  dlg.setWindowTitle(Q(caption));
  dlg.exec();
  if (dlg.TheMode != 1) return false;
  fields = static_cast<const FolderFields&>(dlg);
  return true;
}

}  // namespace vt::ui
