/*
 * Edits one letter record in a window of its own: recipients, subject, a plain text or HTML body,
 * attachments and options. Init copies the record into the controls, and SaveLetter copies them
 * back, writes the letter's file and puts the record into the store; attachments are the exception
 * and change the record at once. Send, Save As Draft, Save As Template and Delete only set marks
 * and close the window, and FormUnload then saves or discards. Positions come from
 * ArrangeControls, which runs again whenever a size, a mode or the number of attachments changes.
 * LetterItem must be set before Init is called.
 */
#include "ui/composer/frm_letter.h"
#include "core/item_placement.h"

#include "core/responses.h"

#include <sys/stat.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPrinter>
#include <QTextEdit>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <optional>

#include "base/atomic_write.h"
#include "base/dates.h"
#include "base/file_names.h"
#include "base/file_system.h"
#include "base/globals.h"
#include "base/keys.h"
#include "base/text.h"
#include "core/attachments.h"
#include "core/document.h"
#include "core/help.h"
#include "core/html_safety.h"
#include "core/prefs.h"
#include "core/ready_hold.h"
#include "core/stationery.h"
#include "platform/richtext/richtext.h"
#include "platform/shell/dialogs.h"
#include "platform/widgets/html_view.h"
#include "platform/widgets/icons.h"
#include "platform/widgets/list_view.h"
#include "platform/widgets/menus.h"
#include "platform/widgets/picture_button.h"
#include "platform/widgets/plain_text.h"
#include "platform/widgets/qt_dialogs.h"
#include "platform/widgets/status_bar.h"
#include "platform/widgets/twips.h"
#include "platform/widgets/window_place.h"
#include "records/globals.h"
#include "records/letter.h"
#include "records/record_text.h"
#include "ui/composer/letter_rules.h"
#include "ui/dialogs/work_progress.h"
#include "ui/frame/frm_main.h"

namespace vt::ui {

namespace {

using widgets::PictureButton;

// The open letter windows in the order they were opened. The pointers own nothing: the constructor
// adds a window, FormUnload and the destructor take it out. The reference is to the one shared
// list, so a loop over it must not close windows on the way.
std::vector<frmLetter*>& OpenWindows() {
  static std::vector<frmLetter*> windows;
  return windows;
}

// The layout works in fractional twips, and the value is rounded to a whole twip before it is
// turned into pixels: 1499.6 is handed on as 1500, where a plain cast would make it 1499.
int32_t Px(double t) { return vt::twips(static_cast<int32_t>(std::lround(t))); }

// Moves a control to a rectangle given in twips, shifted by dx and dy. A missing control is passed
// over, and a width or height that comes out negative is set to 0.
void Place(QWidget* w, const TwipsRect& r, double dx = 0, double dy = 0) {
  if (!w) return;
  w->setGeometry(Px(r.left + dx), Px(r.top + dy), std::max(0, Px(r.width)), std::max(0, Px(r.height)));
}

// The box's text as UTF-8; a box that does not exist reads as empty.
std::string Text(const QTextEdit* box) { return box ? box->toPlainText().toStdString() : ""; }
std::string Text(const QLineEdit* box) { return box ? box->text().toStdString() : ""; }

// One row describes one button. The name becomes the widget's object name, which is what button()
// searches for, so a name changed here must also be changed in the calls that look it up.
struct ButtonSpec {
  const char* name;
  const char* caption;
  const char* picture;
  const char* tip;
};
// The order is fixed by kOptionButton, which holds positions in this table: 4 to 7 are Priority,
// Receipt, Encrypt and Sign. A row put in before them moves those numbers.
constexpr ButtonSpec kButtons[LetterDesign::kButtons] = {
    {"JBSend", "Send", "send", "Send this letter"},
    {"JBHTML", "HTML", "html", "Toggle the text format between plain text and HTML"},
    {"JBSignature", "Signature", "signature", "Insert a signature"},
    {"JBAttachment", "Attach", "attach", "Attach a file"},
    {"JBPriority", "Priority", "priority", "Mark as priority"},
    {"JBReceipt", "Receipt", "receipts-read", "Request a receipt from the recipient"},
    {"JBEncrypt", "Encrypt", "encrypted", "Encrypt when sent"},
    {"JBSigned", "Sign", "signed", "Include digital signature when sent"},
    {"JBSpelling", "Spelling", "spelling", "Check the spelling"},
    {"JBDelete", "Delete", "delete", "Move into the trash"},
};
// Runs parallel to kToolCommands: row 4 here is jbHTMLLeft and entry 4 there is JustifyLeft. A row
// added, moved or taken out must be matched in both tables.
constexpr ButtonSpec kTools[LetterDesign::kTools] = {
    {"jbHTMLColor", "", "textcolor", "Text color"},
    {"jbHTMLBold", "", "bold", "Bold"},
    {"jbHTMLItalic", "", "italic", "Italic"},
    {"jbHTMLUnderline", "", "underline", "Underline"},
    {"jbHTMLLeft", "Left", "left", "Left justify"},
    {"jbHTMLCenter", "Center", "center", "Center Justify"},
    {"jbHTMLRight", "Right", "right", "Right justify"},
    {"jbHTMLUnordered", "", "unorderedlist", "Unordered list"},
    {"jbHTMLOrdered", "", "orderedlist", "Ordered list"},
    {"jbHTMLIndent", "Indent", "indent", "Indent"},
    {"jbHTMLOutdent", "Outdent", "outdent", "Outdent"},
    {"jbHTMLRule", "Rule", "rule", "Rule"},
    {"jbHTMLBackground", "", "backcolor", "Background color"},
    {"jbHTMLPicture", "", "backpicture", "Background Picture"},
};
// The editing command of the simple tool buttons ("" for the ones with a dialog).
constexpr const char* kToolCommands[LetterDesign::kTools] = {"",
                                                             "Bold",
                                                             "Italic",
                                                             "Underline",
                                                             "JustifyLeft",
                                                             "JustifyCenter",
                                                             "JustifyRight",
                                                             "InsertUnOrderedList",
                                                             "InsertOrderedList",
                                                             "Indent",
                                                             "Outdent",
                                                             "InsertHorizontalRule",
                                                             "",
                                                             ""};

// Option buttons in the order of frmLetter::Option.
constexpr int kOptionButton[5] = {4, 5, 6, 7, -1};
// The keys of the status bar's panels, again in the order of Option; BuildControls adds panels
// under these same keys. The -1 above stands for Zip, which has no button in the row, and must not
// be used as an index.
constexpr const char* kOptionPanel[5] = {"priority", "receipt", "encrypt", "sign", "zip"};

// The face colour of a released toggle: the main window's New button's.
int32_t ReleasedFace() { return PictureButton::kFaceDefault; }

std::string ErrorText(int number, const std::string& description) {
  return "Error (" + std::to_string(number) + ") " + description;
}

}  // namespace

// The letter is attached before Init, which does nothing without one. The window belongs to itself
// and is deleted after it closes, so the returned pointer is good only until then. Without a
// letter no window is made and the result is null.
frmLetter* OpenLetterWindow(const std::shared_ptr<clsLetter>& letter) {
  if (!letter) return nullptr;
  auto* w = new frmLetter();
  w->LetterItem = letter;
  w->Init();
  return w;
}

// Closes the windows one after the other from the front of the list. The front is read anew in
// each round because closing shortens the list, and the save that comes with it can serve other
// events.
void CloseAllLetterWindows() {
  // Each close takes the window out of the list.
  while (!OpenWindows().empty()) {
    frmLetter* w = OpenWindows().front();
    w->close();
    // A window still in front has not been unloaded by close(), so it is unloaded directly;
    // otherwise the loop would meet it again and never end. Qt defers the deletion on close to the
    // event loop, so w can still be used here.
    if (!OpenWindows().empty() && OpenWindows().front() == w) {
      w->FormUnload();
    }
  }
}

// Hands out a copy, so a caller can go through it while windows close and leave the real list.
std::vector<frmLetter*> LetterWindows() { return OpenWindows(); }

// ---------------------------------------------------------------- load

frmLetter::frmLetter() {
  // Closing also schedules the deletion of the window, which is why its opener keeps no ownership.
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName("frmLetter");
  OpenWindows().push_back(this);
  // Paired with the WindowClosed call in FormUnload. The unloaded_ flag lets that one run once per
  // window, which keeps the two calls balanced.
  vt::WindowOpened();
  mSizeFiles = LetterDesign::kSizeFilesStart;
  // These are the names AttachmentIcon returns, so a new answer there needs its key here.
  for (const char* k : {"verified", "caution", "banned"}) imlFiles.Add(k);
  for (const char* k : {"unknown", "read", "deleted"}) imlReceipts.Add(k);
  // The menus come first because handlers connected in BuildControls use their items: a change of
  // the subject runs UpdateSendEnabled, which sets mnuFileSend_.
  BuildMenus();
  BuildControls();
  mDiscard = 0;

  // The title, the window icon, the status panels and the Zip button follow the letter by polling,
  // so the code that changes an option or the attachments need not update them. FormUnload stops
  // all four timers before it begins its work.
  connect(&tmrStatus_, &QTimer::timeout, this, [this] { tmrStatusTimer(); });
  connect(&tmrHeadings_, &QTimer::timeout, this, [this] { tmrHeadingsTimer(); });
  connect(&tmrFiles_, &QTimer::timeout, this, [this] { tmrFilesTimer(); });
  connect(&tmrUpdate_, &QTimer::timeout, this, [this] { tmrUpdateTimer(); });
  tmrStatus_.start(250);
  tmrHeadings_.start(1000);
  tmrFiles_.start(1000);
  tmrUpdate_.start(500);
}

// A window deleted without a close event is unloaded here, so its letter is still saved or
// discarded. After an ordinary close unloaded_ is already set, and the erase finds nothing to
// remove.
frmLetter::~frmLetter() {
  if (!unloaded_) FormUnload();
  auto& list = OpenWindows();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// Builds the menu bar and the attachment list's popup. The items call the same methods as the
// buttons, and their object names are what action() looks up. Several check marks are more than
// display: the option items and the Template item hold the state that SaveLetter reads.
void frmLetter::BuildMenus() {
  using widgets::AddMenuItem;
  using widgets::AddToggleItem;
  QMenu* file = menuBar()->addMenu("&File");
  file->setObjectName("mnuFile");
  mnuFileSend_ = AddMenuItem(file, "mnuFileSend", "Send", "", [this] { SendLetter(); });
  AddMenuItem(file, "mnuFileSave", "Save As Draft", "", [this] { mnuFileSaveClick(); });
  AddMenuItem(file, "mnuFileSaveTemplate", "Save As Template", "", [this] { mnuFileSaveTemplateClick(); });
  file->addSeparator();
  AddMenuItem(file, "mnuFileForward", "Forward...", "", [this] { ForwardLetter(); });
  file->addSeparator();
  AddMenuItem(file, "mnuFilePrint", "Print...", "Ctrl+P", [this] { PrintLetter(); });
  AddMenuItem(file, "mnuFilePrintSetup", "Page Setup...", "", [this] { PageSetup(); });
  file->addSeparator();
  AddMenuItem(file, "mnuFileDelete", "Delete", "Ctrl+D", [this] { DeleteLetter(); });
  file->addSeparator();
  AddMenuItem(file, "mnuFileClose", "Close", "", [this] { close(); });

  QMenu* edit = menuBar()->addMenu("&Edit");
  edit->setObjectName("mnuEdit");
  connect(edit, &QMenu::aboutToShow, this, [this] { mnuEditClick(); });
  AddMenuItem(edit, "mnuEditUndo", "Undo", "Ctrl+Z", [this] { EditUndo(); });
  edit->addSeparator();
  AddMenuItem(edit, "mnuEditCut", "Cut", "Ctrl+X", [this] { EditCut(); });
  AddMenuItem(edit, "mnuEditCopy", "Copy", "Ctrl+C", [this] { EditCopy(); });
  AddMenuItem(edit, "mnuEditPaste", "Paste", "Ctrl+V", [this] { EditPaste(); });
  edit->addSeparator();
  AddMenuItem(edit, "mnuEditPasteQuoted", "Paste Quoted", "", [this] { mnuEditPasteQuotedClick(); });
  AddMenuItem(edit, "mnuEditQuoteSelection", "Quote Selection", "", [this] { mnuEditQuoteSelectionClick(); });
  edit->addSeparator();
  AddMenuItem(edit, "mnuEditSpell", "Check Spelling", "F7", [this] { CheckSpelling(); });
  mnuEditSpellAlways_ = AddToggleItem(edit, "mnuEditSpellAlways", "Check Spelling As You Type",
                                      [this] { mnuEditSpellAlwaysClick(); });
  mnuEditSpellAlways_->setVisible(false);
  edit->addSeparator();
  AddMenuItem(edit, "mnuEditSelect", "Select All", "Ctrl+A", [this] { EditSelectAll(); });

  QMenu* format = menuBar()->addMenu("F&ormat");
  format->setObjectName("mnuFormat");
  connect(format, &QMenu::aboutToShow, this, [this] { mnuFormatClick(); });
  // The mode is html_; the two marks show it (a click on a checked item changes nothing).
  mnuFormatText_ = AddMenuItem(format, "mnuFormatText", "Plain Text", "", [this] {
    if (html_) {
      SetToggle(button("JBHTML"), false);
      SwitchToText();
    }
    // Qt changes the mark of a checkable item by itself when it is clicked, so both marks are
    // written again from html_ even if the mode stayed the same.
    SyncFormatMarks();
  });
  mnuFormatHTML_ = AddMenuItem(format, "mnuFormatHTML", "HTML", "", [this] {
    if (!html_) {
      SetToggle(button("JBHTML"), true);
      SwitchToHTML();
    }
    SyncFormatMarks();
  });
  mnuFormatText_->setCheckable(true);
  mnuFormatHTML_->setCheckable(true);
  // One of the two modes: shown as a choice of two.
  auto* modes = new QActionGroup(format);
  modes->setExclusive(true);
  modes->addAction(mnuFormatText_);
  modes->addAction(mnuFormatHTML_);
  SyncFormatMarks();
  format->addSeparator();
  AddMenuItem(format, "mnuFormatForeColor", "Text Color...", "", [this] { SetTextColor(); });
  AddMenuItem(format, "mnuFormatBold", "Bold", "Ctrl+B", [this] { FormatCommand("Bold"); });
  AddMenuItem(format, "mnuFormatItalic", "Italic", "Ctrl+I", [this] { FormatCommand("Italic"); });
  AddMenuItem(format, "mnuFormatUnderline", "Underline", "Ctrl+U", [this] { FormatCommand("Underline"); });
  format->addSeparator();
  AddMenuItem(format, "mnuFormatLeft", "Left", "Ctrl+L", [this] { FormatCommand("JustifyLeft"); });
  AddMenuItem(format, "mnuFormatCenter", "Center", "", [this] { FormatCommand("JustifyCenter"); });
  AddMenuItem(format, "mnuFormatRight", "Right", "Ctrl+R", [this] { FormatCommand("JustifyRight"); });
  format->addSeparator();
  AddMenuItem(format, "mnuFormatIndent", "Indent", "", [this] { FormatCommand("Indent"); });
  AddMenuItem(format, "mnuFormatOutdent", "Outdent", "", [this] { FormatCommand("Outdent"); });
  format->addSeparator();
  AddMenuItem(format, "mnuFormatOrderedList", "Ordered List", "", [this] { FormatCommand("InsertOrderedList"); });
  AddMenuItem(format, "mnuFormatUnorderedList", "Unordered List", "", [this] { FormatCommand("InsertUnOrderedList"); });
  format->addSeparator();
  AddMenuItem(format, "mnuFormatRemove", "Remove Format", "", [this] { FormatCommand("RemoveFormat"); });
  format->addSeparator();
  AddMenuItem(format, "mnuFormatBackground", "Background Color...", "", [this] { SetBackgroundColor(); });
  AddMenuItem(format, "mnuFormatPicture", "Background Picture...", "", [this] { SetBackgroundPicture(); });

  QMenu* insert = menuBar()->addMenu("&Insert");
  insert->setObjectName("mnuInsert");
  connect(insert, &QMenu::aboutToShow, this, [this] { mnuInsertClick(); });
  // The BCC toggle reads its mark itself.
  mnuInsertBCC_ = AddToggleItem(insert, "mnuInsertBCC", "BCC", [this] { mnuInsertBCCClick(); });
  mnuInsertSignature_ = AddMenuItem(insert, "mnuInsertSignature", "Signature", "", [this] { InsertSignature(); });
  AddMenuItem(insert, "mnuInsertAttachment", "Attachment...", "", [this] { AddAttachment(); });
  mnuInsertPicture_ = AddMenuItem(insert, "mnuInsertPicture", "Picture...", "", [this] { InsertPicture(); });
  // This item sits in the Insert menu under a Format name. action() searches the whole window by
  // object name, so the list of disabled items below reaches it here as well.
  mnuFormatRule_ = AddMenuItem(insert, "mnuFormatRule", "Rule", "", [this] { FormatCommand("InsertHorizontalRule"); });

  // Until the Format menu is first opened these start disabled.
  for (const char* name :
       {"mnuFormatForeColor", "mnuFormatBackground", "mnuFormatBold", "mnuFormatItalic", "mnuFormatUnderline",
        "mnuFormatLeft", "mnuFormatCenter", "mnuFormatRight", "mnuFormatIndent", "mnuFormatOutdent", "mnuFormatRule"})
    if (QAction* a = action(name)) a->setEnabled(false);

  QMenu* options = menuBar()->addMenu("O&ptions");
  options->setObjectName("mnuOptions");
  // Position i becomes Option i through the cast in the handler below. Names, captions,
  // kOptionButton, kOptionPanel and the flags in Init must therefore all keep the same order.
  const char* names[5] = {"mnuOptionsPriority", "mnuOptionsReceipt", "mnuOptionsEncrypted", "mnuOptionsSign",
                          "mnuOptionsZipped"};
  const char* captions[5] = {"Priority", "Receipt", "Encrypt", "Sign", "Zip"};
  for (int i = 0; i < 5; ++i)
    mnuOptions_[i] = AddToggleItem(options, names[i], captions[i],
                                   [this, i] { ToggleOption(static_cast<Option>(i), false); });
  // Hidden, yet still in use: the mark of this item is where OptionChecked(Zip) looks. The user
  // changes it with the Zip Attachments button beside the attachment list.
  mnuOptions_[Zip]->setVisible(false);
  // Also hidden and used as a flag. Save As Template sets the mark, Save As Draft and Send clear
  // it, and SaveLetter turns it into LetterTemplate.
  mnuOptionsTemplate_ = AddMenuItem(options, "mnuOptionsTemplate", "Template");
  mnuOptionsTemplate_->setCheckable(true);
  mnuOptionsTemplate_->setVisible(false);

  QMenu* help = menuBar()->addMenu("&Help");
  help->setObjectName("mnuHelp");
  AddMenuItem(help, "mnuHelpHelp", "Help...", "F1", [this] { ShowHelp(); });

  // Not part of the menu bar: the attachment list opens it at the pointer's place when its context
  // menu is asked for.
  mnuAttachments_ = new QMenu("Attachments Popup", this);
  mnuAttachments_->setObjectName("mnuAttachments");
  AddMenuItem(mnuAttachments_, "mnuAttachmentsAdd", "Add Attachment...", "", [this] { AddAttachment(); });
  AddMenuItem(mnuAttachments_, "mnuAttachmentsRemove", "Remove Attachment", "", [this] { RemoveAttachments(); });
  mnuAttachments_->addSeparator();
  AddMenuItem(mnuAttachments_, "mnuAttachmentsOpen", "Open Attachment...", "", [this] { OpenAttachments(); });
}

// Makes one of the three recipient boxes. shape1_ is the parent and must exist before the call.
// Pasted rich text is reduced to plain text, and Tab goes to the next field instead of into the
// addresses. A change of text goes to AddressChanged, which uses the box pointer to tell the three
// apart.
QTextEdit* frmLetter::NewAddressBox(const char* name) {
  auto* box = new QTextEdit(shape1_);
  box->setObjectName(name);
  box->setAcceptRichText(false);
  box->setTabChangesFocus(true);
  box->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  box->document()->setDocumentMargin(1);
  connect(box, &QTextEdit::textChanged, this, [this, box] { AddressChanged(box); });
  return box;
}

// Creates the widgets and connects them but gives most of them no position, since ArrangeControls
// does that from the layout. Qt's parent and child tie frees them with the window. Several start
// hidden and are shown later by Init, ShowPane or ArrangeControls.
void frmLetter::BuildControls() {
  client_ = new QWidget(this);
  client_->setObjectName("client");
  // With tracking on, moves arrive without a pressed button, which lets the pointer change over
  // the splitter before a drag begins. The event filter then receives the mouse events that fall
  // on the bare surface between the controls.
  client_->setMouseTracking(true);
  client_->installEventFilter(this);
  setCentralWidget(client_);

  for (int i = 0; i < LetterDesign::kButtons; ++i) {
    auto* b = new PictureButton(kButtons[i].caption, client_);
    b->setObjectName(kButtons[i].name);
    b->SetPicture(kButtons[i].picture);
    b->setToolTip(kButtons[i].tip);  // own tip: the table above
    buttons_[i] = b;
  }
  // button() searches by object name, so these connections can only follow the loop that has named
  // and stored the buttons.
  connect(button("JBSend"), &QPushButton::clicked, this, [this] { SendLetter(); });
  connect(button("JBHTML"), &QPushButton::clicked, this, [this] { JBHTMLClick(); });
  connect(button("JBSignature"), &QPushButton::clicked, this, [this] { InsertSignature(); });
  connect(button("JBAttachment"), &QPushButton::clicked, this, [this] { AddAttachment(); });
  connect(button("JBDelete"), &QPushButton::clicked, this, [this] { DeleteLetter(); });
  connect(button("JBSpelling"), &QPushButton::clicked, this, [this] { CheckSpelling(); });
  // Forward's button is made hidden and nothing shows it: the menu item is the way in.
  jbForward_ = new PictureButton("Forward", client_);
  jbForward_->setObjectName("JBForward");
  jbForward_->SetPicture("forward");
  jbForward_->hide();
  connect(jbForward_, &QPushButton::clicked, this, [this] { ForwardLetter(); });
  // Covers Priority, Receipt, Encrypt and Sign, the options with a button in the row. Zip is the
  // fifth and would read index -1 here; its own button is connected further down.
  for (int i = 0; i < 4; ++i)
    connect(buttons_[kOptionButton[i]], &QPushButton::clicked, this,
            [this, i] { ToggleOption(static_cast<Option>(i), true); });

  // The send-log band.
  shpLog_ = new QFrame(client_);
  shpLog_->setObjectName("shpLog");
  shpLog_->setFrameShape(QFrame::StyledPanel);
  shpLog_->setAutoFillBackground(true);
  imgLog_ = new QLabel(shpLog_);
  imgLog_->setObjectName("imgLog");
  lblLog_ = widgets::PlainLabel(new QLabel(shpLog_));
  lblLog_->setObjectName("lblLog");
  cmdReceipts_ = new PictureButton("Receipts", shpLog_);
  cmdReceipts_->setObjectName("cmdReceipts");
  cmdReceipts_->setToolTip("Show the receipts status");
  cmdLog_ = new PictureButton("Send Log", shpLog_);
  cmdLog_->setObjectName("cmdLog");
  cmdLog_->setToolTip("Show the results of sending this email");
  connect(cmdReceipts_, &QPushButton::clicked, this, [this] { cmdReceiptsClick(); });
  connect(cmdLog_, &QPushButton::clicked, this, [this] { cmdLogClick(); });
  shpLog_->hide();

  // The header box.
  shape1_ = new QFrame(client_);
  shape1_->setObjectName("Shape1");
  shape1_->setFrameShape(QFrame::StyledPanel);
  txtTo_ = NewAddressBox("txtTo");
  txtCC_ = NewAddressBox("txtCC");
  txtBCC_ = NewAddressBox("txtBCC");
  txtSubject_ = new QLineEdit(shape1_);
  txtSubject_->setObjectName("txtSubject");
  connect(txtSubject_, &QLineEdit::textChanged, this, [this] { UpdateSendEnabled(); });
  connect(txtSubject_, &QLineEdit::returnPressed, this, [this] { txtSubjectEnter(); });
  jbTo_ = new PictureButton("To:", shape1_);
  jbTo_->setObjectName("JBTo");
  jbCC_ = new PictureButton("CC:", shape1_);
  jbCC_->setObjectName("JBCC");
  jbBCC_ = new PictureButton("BCC:", shape1_);
  jbBCC_->setObjectName("JBBCC");
  for (auto* b : {jbTo_, jbCC_, jbBCC_}) {
    b->setToolTip("Choose recipients from the address book");
    b->setFocusPolicy(Qt::NoFocus);
  }
  connect(jbTo_, &QPushButton::clicked, this, [this] { JBToClick(); });
  connect(jbCC_, &QPushButton::clicked, this, [this] { JBCCClick(); });
  connect(jbBCC_, &QPushButton::clicked, this, [this] { JBBCCClick(); });
  lblSubject_ = new QLabel("Subject:", shape1_);
  lblSubject_->setObjectName("lblSubject");
  lblSubject_->setAlignment(Qt::AlignRight | Qt::AlignTop);
  // BCC starts hidden. Init shows it when the letter already has BCC recipients, and otherwise the
  // Insert menu brings it up.
  jbBCC_->hide();
  txtBCC_->hide();

  // The formatting row.
  cmbFont_ = new QComboBox(client_);
  cmbFont_->setObjectName("cmbFont");
  cmbFont_->addItem(" Font");
  QStringList families = QFontDatabase::families();
  families.sort(Qt::CaseInsensitive);
  cmbFont_->addItems(families);
  cmbFont_->setCurrentIndex(0);
  cmbSize_ = new QComboBox(client_);
  cmbSize_->setObjectName("cmbSize");
  for (const char* s : {" Size", "8", "10", "12", "14", "18", "24", "36"}) cmbSize_->addItem(s);
  cmbSize_->setCurrentIndex(0);
  // The activated signal comes from a choice by the user and not from setCurrentIndex, so setting
  // the heading entry at index 0 above does not run a formatting command.
  connect(cmbFont_, &QComboBox::activated, this, [this](int i) { cmbFontClick(i); });
  connect(cmbSize_, &QComboBox::activated, this, [this](int i) { cmbSizeClick(i); });
  for (int i = 0; i < LetterDesign::kTools; ++i) {
    // The row's buttons are 30 pixels wide: every one shows its picture, and a caption
    // only names the button for screen readers.
    auto* b = new PictureButton(QString(), client_);
    b->setObjectName(kTools[i].name);
    if (*kTools[i].caption) b->setAccessibleName(kTools[i].caption);
    b->SetPicture(kTools[i].picture);
    b->setToolTip(kTools[i].tip);  // own tip: the table above
    // A tool button must not take the keyboard focus, because its command is meant for the text
    // selected in the editor.
    b->setFocusPolicy(Qt::NoFocus);
    const std::string command = kToolCommands[i];
    // Three tools have an empty command because they first ask for a color or a picture. They get
    // their handlers by name below the loop.
    if (!command.empty()) connect(b, &QPushButton::clicked, this, [this, command] { FormatCommand(command); });
    tools_[i] = b;
  }
  connect(button("jbHTMLColor"), &QPushButton::clicked, this, [this] { SetTextColor(); });
  connect(button("jbHTMLBackground"), &QPushButton::clicked, this, [this] { SetBackgroundColor(); });
  connect(button("jbHTMLPicture"), &QPushButton::clicked, this, [this] { SetBackgroundPicture(); });
  ShowHTMLTools(false);

  // The editors.
  txtBody_ = new QTextEdit(client_);
  txtBody_->setObjectName("txtBody");
  txtBody_->setAcceptRichText(false);
  QFont courier("Courier New");
  courier.setStyleHint(QFont::Monospace);
  courier.setPointSizeF(9.75);
  txtBody_->setFont(courier);
  web_ = new widgets::HtmlView(client_);
  web_->SetLoadAway(true);  // a large quote is read and parsed away from the window's thread
  web_->setObjectName("WebBrowser1");
  web_->hide();
  // The print copy's browser, never shown; its loaded document starts the print.
  web2_ = widgets::NewPrintCopy(client_, mPrintPending, printSettings_);

  // The attachment list and the Zip button.
  lstFiles.ColumnHeaders = {{"Filename", 1900, "", "", 0}};
  // lstFiles holds the rows and the view draws them. Row i stands for attachment i of the letter,
  // both counted from 1; RemoveAttachments and OpenAttachments depend on the two lists staying in
  // step.
  lstFilesView_ = new widgets::ListViewWidget(&lstFiles, &imlFiles, client_);
  lstFilesView_->setObjectName("lstFiles");
  lstFilesView_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lstFilesView_->SyncColumns();
  lstFilesView_->hide();
  connect(lstFilesView_, &widgets::ListViewWidget::ItemDoubleClick, this, [this](int) { OpenAttachments(); });
  connect(lstFilesView_, &widgets::ListViewWidget::ContextMenuRequested, this,
          [this](const QPoint& pos, int) { mnuAttachments_->popup(pos); });
  connect(lstFilesView_, &widgets::ListViewWidget::KeyPressed, this, [this](int key, int) {
    if (key == Qt::Key_Delete) RemoveAttachments();
  });
  jbZip_ = new PictureButton("Zip Attachments", client_);
  jbZip_->setObjectName("JBZip");
  jbZip_->setToolTip("Zip the attachments when sent");
  jbZip_->hide();
  // Stays off until tmrUpdateTimer finds a row in the attachment list.
  jbZip_->setEnabled(false);
  connect(jbZip_, &QPushButton::clicked, this, [this] { ToggleOption(Zip, true); });

  // The receipts list and the send-log box of a sent letter.
  lstReceipts.ColumnHeaders = {{"Status", 1500, "", "", 0},
                               {"Name", 2000, "", "", 0},
                               {"Email", 2000, "", "", 0},
                               {"Mailer", 2000, "", "", 0},
                               {"Received", 2000, "", "", 0}};
  lstReceiptsView_ = new widgets::ListViewWidget(&lstReceipts, &imlReceipts, client_);
  lstReceiptsView_->setObjectName("lstReceipts");
  lstReceiptsView_->SyncColumns();
  lstReceiptsView_->hide();
  connect(lstReceiptsView_, &widgets::ListViewWidget::ItemDoubleClick, this, [this](int) { lstReceiptsDblClick(); });
  txtLog_ = new QTextEdit(client_);
  txtLog_->setObjectName("txtLog");
  txtLog_->setReadOnly(true);
  txtLog_->setAcceptRichText(false);
  txtLog_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  txtLog_->hide();

  // The status bar along the bottom edge.
  sbStatus.Add("html", 900)->Text = "HTML";
  sbStatus.Add("priority", 900)->Text = "Priority";
  sbStatus.Add("receipt", 900)->Text = "Receipt";
  sbStatus.Add("encrypt", 1100)->Text = "Encrypted";
  sbStatus.Add("sign", 900)->Text = "Signed";
  sbStatus.Add("zip", 900)->Text = "Zip";
  // Panels are counted from 1 to count(). All start hidden, and tmrStatusTimer shows those whose
  // option or mode is on.
  for (int i = 1; i <= sbStatus.count(); ++i) sbStatus.Item(i)->Visible = false;
  statusBar_ = new widgets::StatusBarWidget(&sbStatus, nullptr, client_);
  statusBar_->setObjectName("StatusBar1");
  statusBar_->setSizeGripEnabled(false);
  statusBar_->Refresh();

  // Mouse moves over these controls do not reach the surface, so they are watched too, to take
  // back the splitter's pointer shape. The list receives its mouse events at the viewport, which
  // is therefore the widget to watch.
  for (QWidget* w : {static_cast<QWidget*>(txtBody_), static_cast<QWidget*>(txtSubject_),
                     static_cast<QWidget*>(lstFilesView_->viewport())}) {
    w->setMouseTracking(true);
    w->installEventFilter(this);
  }
}

// Finds a button by its object name: first the two tables' buttons, then the ones held in members
// of their own. Entries not yet created are skipped. An unknown name gives null, which SetToggle
// accepts but a caller that uses the result directly must not cause.
widgets::PictureButton* frmLetter::button(const std::string& name) const {
  for (auto* b : buttons_)
    if (b && b->objectName().toStdString() == name) return b;
  for (auto* b : tools_)
    if (b && b->objectName().toStdString() == name) return b;
  if (name == "JBZip") return jbZip_;
  if (name == "JBForward") return jbForward_;
  if (name == "JBTo") return jbTo_;
  if (name == "JBCC") return jbCC_;
  if (name == "JBBCC") return jbBCC_;
  if (name == "cmdReceipts") return cmdReceipts_;
  if (name == "cmdLog") return cmdLog_;
  return nullptr;
}

QAction* frmLetter::action(const std::string& name) const { return findChild<QAction*>(QString::fromStdString(name)); }

// Changes only the face color. Whether something is on is kept elsewhere: in a menu item's mark
// for the options, in html_ for the mode and in Tag for the receipts and log buttons.
void frmLetter::SetToggle(widgets::PictureButton* b, bool on) {
  if (b) b->SetFaceColor(on ? PictureButton::kFaceOn : ReleasedFace());
}

// ---------------------------------------------------------------- Init

void frmLetter::Init() {
  // From here on the record is read into the controls in a fixed order: options and body,
  // attachments, receipts, a first layout, recipients, and then a second layout at the window's
  // real size.
  if (!LetterItem) return;
  clsLetter& L = *LetterItem;
  // The letter's mailbox may not be found, so account is tested before each use in this method.
  // Without it the letter still opens, only without the mailbox's title, font and picture.
  auto account = gAccounts.Item(L.LetterAccount);

  // The HTML editor's working page, kept relative to gDataPath while printFile_ below holds a full
  // path. The new key gives each window a page of its own, so two open letters do not write over
  // each other. FormUnload deletes both files.
  composeFile_ = "Temp/Compose" + modApplication::NewKey() + ".htm";
  txtSubject_->setText(QString::fromStdString(CutSubject(L.LetterSubject)));
  const bool bcc = !L.LetterBCC.empty();
  jbBCC_->setVisible(bcc);
  txtBCC_->setVisible(bcc);
  mnuInsertBCC_->setChecked(bcc);
  mnuOptionsTemplate_->setChecked(L.LetterTemplate == 1);
  // The flags stand in the order of Option. A value of exactly 1 turns an option on; any other
  // value leaves it off, and SaveLetter later writes it back as 0.
  const int16_t flags[5] = {L.LetterPriority, L.LetterReceipt, L.LetterEncrypted, L.LetterSigned, L.LetterZipped};
  for (int i = 0; i < 5; ++i)
    if (flags[i] == 1) SetOption(static_cast<Option>(i), true);
  if (account && account->AccountCheckSpelling == 1) mnuEditSpellAlways_->setChecked(true);
  printFile_ = gDataPath + "Temp/letter" + modApplication::NewKey() + ".htm";
  // Filled in either mode. Which of the two bodies is kept is decided when SaveLetter runs, by the
  // mode at that moment.
  txtBody_->setPlainText(QString::fromStdString(L.LetterBodyText));

  // Pictures are allowed before Navigate loads the page that shows them. The mailbox's background
  // picture comes first, then those of the letter's own pictures that pass IsOwnAttachmentFile;
  // other paths found in the HTML are not added here.
  if (account && !account->AccountHTMLPicture.empty()) AllowPicture(account->AccountHTMLPicture);
  // Pictures of the letter that the program copied into Attachments/ are shown, also when
  // the letter was written in a data folder that has been copied or restored elsewhere.
  if (std::string placed = PlaceOwnPicturesHere(L.LetterBodyHTML); placed != L.LetterBodyHTML)
    L.LetterBodyHTML = std::move(placed);
  for (const std::string& p : LetterPicturePaths(L.LetterBodyHTML))
    if (IsOwnAttachmentFile(p)) AllowPicture(p);
  // The mode is read before an empty body is replaced with the stationery page. Read afterwards, a
  // plain text letter would find the stationery in its HTML body and open in HTML mode.
  const bool html = !L.LetterBodyHTML.empty();
  if (!html) L.LetterBodyHTML = MakeHTMLBody(L.LetterAccount);
  (void)modTools::WriteFile(L.LetterBodyHTML, gDataPath + composeFile_);
  // The page is loaded for a plain text letter too, so that a later switch to HTML finds the
  // mailbox's stationery ready in the editor.
  web_->Navigate(gDataPath + composeFile_);
  web_->SetDesignMode(true);
  // An empty page (the stationery) keeps no formatting of its own in the editor: what is
  // typed into it takes the mailbox's font and colours.
  if (account && !web_->LoadingAway() && TrimWhite(web_->Text()).empty()) {
    if (!account->AccountHTMLFont.empty()) web_->ExecCommand("FontName", account->AccountHTMLFont);
    if (account->AccountHTMLSize > 0) web_->ExecCommand("FontSize", std::to_string(account->AccountHTMLSize));
    // Only the low 24 bits are passed on, as decimal text. A stored 0x1FF0000 becomes 0xFF0000 and
    // is sent as 16711680.
    web_->ExecCommand("ForeColor", std::to_string(account->AccountHTMLColor & 0xFFFFFF));
    if (account->AccountHTMLBold == 1) web_->ExecCommand("Bold");
    if (account->AccountHTMLItalic == 1) web_->ExecCommand("Italic");
  }
  // The mode is more than html_: the menu marks, the button's face, the tool row and the visible
  // editor must agree with it. They are set one by one here; for a change made later, SwitchToHTML
  // and SwitchToText see to it.
  html_ = html;
  SyncFormatMarks();
  SetToggle(button("JBHTML"), html);
  ShowHTMLTools(html);
  web_->setVisible(html);
  txtBody_->setVisible(!html);

  lstFiles.Clear();
  for (const auto& f : L.LetterAttachments.All())
    if (f) AddFileRow(f->filePath);

  // A first title only. The call of tmrHeadingsTimer at the end of this method puts
  // LetterCaption's text in its place.
  if (account) setWindowTitle(QString::fromStdString("Letter from " + account->AccountName));
  if (account && account->AccountSignature.empty()) {
    mnuInsertSignature_->setEnabled(false);
    button("JBSignature")->SetMarked(false);
  }

  FillReceipts();
  if (L.LetterReceipts.count() == 0) {
    cmdReceipts_->hide();
  } else {
    cmdReceipts_->show();
    cmdReceipts_->SetPicture(ReceiptsPicture(L.GetReceiptsStatus()));
  }
  txtLog_->setPlainText(QString::fromStdString(L.LetterLog));

  // Needed before the recipients are filled in: setting their text runs AddressChanged, which
  // measures against layout_.txtTo.width, and that width is first worked out here.
  ArrangeControls();
  txtTo_->setPlainText(QString::fromStdString(L.LetterTo));
  txtCC_->setPlainText(QString::fromStdString(L.LetterCC));
  txtBCC_->setPlainText(QString::fromStdString(L.LetterBCC));

  RestoreWindow();
  show();
  // The boxes are measured again at the window's real size.
  if (QLayout* l = layout()) l->activate();
  ArrangeControls();
  // The texts have not changed since they were set, so no signal comes, but the width they are
  // measured against may have. The calls are therefore made by hand.
  AddressChanged(txtTo_);
  AddressChanged(txtCC_);
  AddressChanged(txtBCC_);
  if (html)
    web_->setFocus();
  else
    txtBody_->setFocus();
  // Later calls win. The focus goes to To if it is empty, else to the subject if that is empty,
  // and otherwise stays in the body.
  if (txtSubject_->text().isEmpty()) txtSubject_->setFocus();
  if (txtTo_->toPlainText().isEmpty()) txtTo_->setFocus();
  UpdateSendEnabled();
  // Run once directly, so that the title, icon and panels are right when the window appears and
  // not a second or a quarter of a second later.
  tmrHeadingsTimer();
  tmrStatusTimer();
}

void frmLetter::RestoreWindow() {
  // Letter windows share one remembered place. FormUnload of the last closed window stored it, and
  // the corrected values are written back before they are applied.
  const ItemPlacement p = RestorePlacement(gItemWindowState, gItemWindowWidth, gItemWindowHeight,
                                           LetterDesign::kMinWidth, LetterDesign::kMinHeight);
  gItemWindowState = p.state;
  // In state 2 the remembered width and height are left alone, so the size of the window in its
  // other states is not lost.
  if (p.state != 2) {
    gItemWindowWidth = p.width;
    gItemWindowHeight = p.height;
  }
  widgets::ApplyPlace(*this, p.state, QSize(vt::twips(p.width), vt::twips(p.height)));
}

// ---------------------------------------------------------------- send, save, delete

void frmLetter::UpdateSendEnabled() {
  // Send needs a subject and a To recipient; CC or BCC alone does not turn it on. The check runs
  // after each change of either field and once at the end of Init, and it covers both the button
  // and the menu item.
  const bool on = !txtSubject_->text().isEmpty() && !txtTo_->toPlainText().isEmpty();
  button("JBSend")->setEnabled(on);
  mnuFileSend_->setEnabled(on);
}

// FormUnload asks this before it discards an untouched letter, so a doubtful case must count as
// not empty: a page still loading does. In plain text mode even a single space is content, while
// in HTML mode white space alone is not.
bool frmLetter::BodyEmpty() const {
  if (!HtmlMode()) return txtBody_->toPlainText().isEmpty();
  // The editor holds at least the stationery: the body counts as empty while it shows no
  // text and no picture.
  if (web_->LoadingAway() || !TrimWhite(web_->Text()).empty()) return false;
  return !ContainsNoCase(web_->Html(), "<img");
}

// Copies the controls into the record, checks a queued letter's attachments, writes the letter's
// file and adds the record to the store. With dontAdd at 1 it stops after the file, as
// ForwardLetter needs. A check that fails turns a queued letter back into a draft, so nothing
// typed is lost.
void frmLetter::SaveLetter(int16_t dontAdd) {
  if (!LetterItem) return;
  clsLetter& L = *LetterItem;
  L.LetterSubject = Text(txtSubject_);
  L.LetterTo = Text(txtTo_);
  L.LetterCC = Text(txtCC_);
  L.LetterBCC = Text(txtBCC_);
  // The recipients must be in the record already, since the folder is looked up by them. A folder
  // that is already set is kept, which is how the junk folder chosen in DeleteLetter survives the
  // save.
  if (L.LetterFolder.empty()) L.LetterFolder = gContacts.FindContactFolder(L.LetterTo, L.LetterAccount);
  // A template is stored as a draft, whatever status it had. SendLetter must therefore clear this
  // mark, or its queued status would be undone here.
  if (mnuOptionsTemplate_->isChecked()) {
    L.LetterTemplate = 1;
    L.LetterStatus = kLetterDraft;
  } else {
    L.LetterTemplate = 0;
  }
  L.LetterPriority = OptionChecked(Priority) ? 1 : 0;
  L.LetterReceipt = OptionChecked(Receipt) ? 1 : 0;
  L.LetterEncrypted = OptionChecked(Encrypt) ? 1 : 0;
  L.LetterSigned = OptionChecked(Sign) ? 1 : 0;
  L.LetterZipped = OptionChecked(Zip) ? 1 : 0;
  // One body is kept and the other cleared. Init picks the mode by whether LetterBodyHTML is
  // empty, so a plain text letter that kept its stationery page would open as HTML next time.
  if (HtmlMode()) {
    // Pasted markup may carry script links and local file addresses: they never leave.
    L.LetterBodyHTML = DropUnsafeAddresses(GetEditorHTML());
    L.LetterBodyText.clear();
  } else {
    L.LetterBodyText = Text(txtBody_);
    L.LetterBodyHTML.clear();
  }
  // A letter goes out with every attachment it lists or not at all: one whose copy is gone
  // stays a draft, the list as it is, for the user to attach the file again.
  const std::string missing = L.LetterStatus == kLetterQueued ? L.MissingAttachment() : "";
  // The status becomes draft before the size check below, which looks at queued letters only, so
  // the user gets one message and not two.
  if (!missing.empty()) {
    L.LetterStatus = kLetterDraft;
    dialogs().MsgBox("The attachment " + missing + " cannot be read. The letter was not sent; it is kept as a draft.",
                     MsgButtons::OK, MsgIcon::Critical, "Error");
  }
  // Nor with attachments larger than a message can carry (a letter stored before the limit).
  if (L.LetterStatus == kLetterQueued) {
    const std::uint64_t bytes = modApplication::AttachmentFilesBytes(L.LetterAttachments);
    // A total exactly at the limit still goes out. The message gives whole megabytes rounded down:
    // 26,738,688 bytes are 25.5 MB and shown as 25.
    if (bytes > modApplication::kMaxLetterAttachmentBytes) {
      L.LetterStatus = kLetterDraft;
      dialogs().MsgBox("The letter's attachments take " + modTools::FormatThousands(static_cast<int64_t>(bytes >> 20)) +
                           " MB; a letter can carry at most " +
                           std::to_string(modApplication::kMaxLetterAttachmentBytes >> 20) +
                           " MB. The letter was not sent; it is kept as a draft.",
                       MsgButtons::OK, MsgIcon::Critical, "Error");
    }
  }
  // The file (as large as the attachments and a third more) is written away from the
  // window's thread, from a copy of what it is made of, behind the progress window.
  // Once stopped, no file takes the old one's place; once in place, it counts as written.
  const LetterFileParts parts = L.FileParts();
  std::optional<bool> written = ui::RunAwayFromWindow<bool>(this, "Saving...", "Writing the letter's file...",
                                                            [parts](ui::WorkProgress& p) {
                                                              return clsLetter::WriteFileXML(parts, &p);
                                                            });
  // The two failures differ: an empty result means the work was stopped, false means the write
  // failed. The message says "was not written" for the first and "could not be written" for the
  // second.
  if (!written || !*written) {
    // The record is the letter's only copy: it goes back into the store all the same, but a
    // letter whose file could not be written is never left queued for the transfer program.
    const bool queued = L.LetterStatus == kLetterQueued;
    if (queued) L.LetterStatus = kLetterDraft;
    dialogs().MsgBox("The letter's file " + L.LetterFile + (written ? " could not be written." : " was not written.") +
                         (queued ? " The letter was not sent; it is kept as a draft." : ""),
                     MsgButtons::OK, MsgIcon::Critical, "Error");
  }
  StampLetter(L, Now());
  // ForwardLetter leaves here: the file is up to date, but the letter stays with its open window
  // and is not added to the store.
  if (dontAdd == 1) return;
  if (gLetters.Add(LetterItem)) {
    // The main window is reached through a more general type, so the cast may give null, and then
    // no line is selected.
    if (auto* main = dynamic_cast<ui::frmMain*>(&vt::frmMain())) main->InboxSelectLine(L.LetterFile);
  }
  SaveLettersNow();
}

void frmLetter::SaveLettersNow() {
  // The letter queued or kept as a draft is on disk before the next periodic save; at the
  // exit (not ready) the exit's own save follows. The store's bytes are taken here, their
  // write and flush run away from the window's thread while the saves and the intake wait.
  if (gReady != 1) return;
  // An empty result means there is nothing to write now.
  std::optional<StoreBytes> letters = LettersToSave();
  if (!letters) return;
  // Held until the method ends, so LettersSaved below is also called before the other saves and
  // the intake go on.
  ReadyHold hold;
  // Shared ownership lets the work and this method use the same bytes without a second copy of the
  // whole store, and keeps them alive for as long as either still needs them.
  auto bytes = std::make_shared<const StoreBytes>(std::move(*letters));
  const std::optional<bool> written =
      ui::RunAwayFromWindow<bool>(this, "Saving...", "Writing the letters' store...", [bytes](ui::WorkProgress& p) {
        return modTools::AtomicWriteFile(bytes->path, bytes->bytes, false, &p);
      });
  // Only a completed write is reported as saved. After a failure or a stop, LettersSaved is not
  // called.
  if (written && *written) LettersSaved(*bytes);
}

// Builds the forward from the letter's file and not from the controls, so the current text is
// saved to that file first. The file is then read and its attachments copied, and the new letter
// opens in a second window. This window stays open with its own letter.
void frmLetter::ForwardLetter() {
  if (!LetterItem) return;
  // The letter's file is written from the window first; the record stays with this window.
  SaveLetter(1);
  // The file read and its attachments copied (as large as a letter carries) run away from
  // the window's thread; the work owns what it touches.
  std::optional<LoadedRowSource> loaded = ui::RunAwayFromWindow<LoadedRowSource>(
      this, "Reading...", "Reading the letter and copying its attachments...",
      [file = gDataPath + LetterItem->LetterFile.str()](ui::WorkProgress& p) {
        return LoadRowSource(Response::Forward, file, &p);
      },
      DropCopies);
  if (!loaded) return;
  BuiltResponse built = BuildLetterForward(*LetterItem, &*loaded);
  if (!built.letter) {
    dialogs().MsgBox("Error (" + std::to_string(built.errorNumber) + ") - " + built.error, MsgButtons::OK,
                     MsgIcon::Critical, "Error");
    return;
  }
  // If no window takes the new letter, the attachment copies made for it would have no owner, so
  // they are deleted.
  if (!OpenLetterWindow(built.letter)) built.letter->DeleteAttachments();
}

// Checks To, CC and BCC in that order and stops at the first one refused. The user gets one
// message, and the focus goes to the box it names.
bool frmLetter::CheckAddresses() {
  const std::pair<const char*, QTextEdit*> boxes[] = {{"To", txtTo_}, {"CC", txtCC_}, {"BCC", txtBCC_}};
  for (const auto& [name, box] : boxes) {
    if (AddressTextAllowed(Text(box))) continue;
    dialogs().MsgBox(BadAddressMessage(name), MsgButtons::OK, MsgIcon::Exclamation, "Error");
    box->setFocus();
    return false;
  }
  return true;
}

// Sends nothing itself. It marks the letter as queued and closes the window; the unload then runs
// SaveLetter, which stores the letter for the transfer program. Status, receipts and message ID
// must be set before close(), since the save happens inside it.
void frmLetter::SendLetter() {
  if (!LetterItem) return;
  // Collected and not returned at once, so a letter lacking both a recipient and a subject shows
  // both messages.
  bool refused = false;
  if (txtTo_->toPlainText().isEmpty() && txtCC_->toPlainText().isEmpty() && txtBCC_->toPlainText().isEmpty()) {
    dialogs().MsgBox("You must specify someone to send this letter to", MsgButtons::OK, MsgIcon::Exclamation, "Error");
    refused = true;
  }
  if (txtSubject_->text().isEmpty()) {
    dialogs().MsgBox("You must specify a subject", MsgButtons::OK, MsgIcon::Exclamation, "Error");
    refused = true;
  }
  if (refused || !CheckAddresses()) return;
  clsLetter& L = *LetterItem;
  L.LetterMessageID = modApplication::NewMessageID();
  L.LetterTemplate = 0;
  // Cleared in the menu as well as in the record, because SaveLetter goes by the menu's mark and
  // would make a template of the letter again.
  mnuOptionsTemplate_->setChecked(false);
  L.LetterStatus = kLetterQueued;
  // A letter sent before may come through here again, so the log and result of the earlier attempt
  // are removed.
  L.LetterLog.clear();
  L.LetterResult = 0;
  BuildReceipts();
  close();
}

void frmLetter::BuildReceipts() {
  if (!LetterItem) return;
  // The list is emptied first in either case. A letter sent again without the Receipt option thus
  // does not keep the receipts of its earlier sending.
  LetterItem->LetterReceipts = clsReceipts();
  if (!OptionChecked(Receipt)) return;
  LetterItem->LetterReceipts = ui::BuildReceipts(Text(txtTo_), Text(txtCC_), Text(txtBCC_), LetterItem->LetterAccount);
}

// Works in two steps. The first Delete moves the letter to its mailbox's junk folder, and it is
// saved there like any other. If it is there already, or the mailbox has no junk folder, mDiscard
// makes the unload drop it.
void frmLetter::DeleteLetter() {
  if (!LetterItem) return;
  const std::string junk = gFolders.FindJunkFolder(LetterItem->LetterAccount);
  if (!junk.empty() && junk != LetterItem->LetterFolder) {
    LetterItem->LetterFolder = junk;
  } else {
    mDiscard = 1;
  }
  close();
}

void frmLetter::ShowHelp() { modTools::ShowHelpTopic("composing.htm"); }

// Clears the template mark and closes; the saving itself is done by FormUnload.
void frmLetter::mnuFileSaveClick() {
  mnuOptionsTemplate_->setChecked(false);
  close();
}

void frmLetter::mnuFileSaveTemplateClick() {
  mnuOptionsTemplate_->setChecked(true);
  close();
}

void frmLetter::mnuOptionsTemplateClick() { mnuOptionsTemplate_->setChecked(!mnuOptionsTemplate_->isChecked()); }

// Enter in the subject line finishes the letter. With a To recipient it is sent, without one the
// window closes and the letter is saved. An empty subject does nothing, so a stray Enter does not
// close a new letter.
void frmLetter::txtSubjectEnter() {
  if (txtSubject_->text().isEmpty()) return;
  if (!txtTo_->toPlainText().isEmpty()) {
    SendLetter();
  } else {
    close();
  }
}

void frmLetter::tmrHeadingsTimer() {
  if (!LetterItem) return;
  // Worked out on each tick, so a changed status or template mark shows within a second. The title
  // is set only when it differs.
  const QString caption = QString::fromStdString(
      LetterCaption(LetterItem->LetterStatus, mnuOptionsTemplate_->isChecked(), LetterItem->LetterAccount));
  if (windowTitle() != caption) setWindowTitle(caption);
}

// The close is accepted without a question, since FormUnload has by then saved or discarded the
// letter.
void frmLetter::closeEvent(QCloseEvent* event) {
  FormUnload();
  event->accept();
}

void frmLetter::FormUnload() {
  if (unloaded_) return;
  // Set before any work starts. Saving can show messages and a progress window, and a second close
  // that arrives meanwhile must find the unload already begun, or the letter would be saved twice.
  unloaded_ = true;
  tmrStatus_.stop();
  tmrHeadings_.stop();
  tmrFiles_.stop();
  tmrUpdate_.stop();
  // The place is kept for the next letter window, which reads it in RestoreWindow.
  const widgets::StoredPlace place = widgets::PlaceOf(*this, size());
  gItemWindowState = place.state;
  gItemWindowWidth = place.width;
  gItemWindowHeight = place.height;
  // The receipts or log view is put away and the editor shown again before the body is read.
  cmdReceipts_->Tag.clear();
  cmdLog_->Tag.clear();
  ShowPane();
  if (LetterItem) {
    // A window closed with nothing in it leaves no letter behind. One address in BCC, one picture
    // in the body or one attachment is enough to keep it.
    if (Text(txtSubject_).empty() && Text(txtTo_).empty() && Text(txtCC_).empty() && Text(txtBCC_).empty() &&
        BodyEmpty() && lstFiles.count() == 0)
      mDiscard = 1;
    if (mDiscard == 1) {
      // Discarding removes what was made for this letter alone: its attachment copies, then the
      // pictures copied in while it was edited.
      LetterItem->DeleteAttachments();
      for (const std::string& p : picturesCopied_) DeleteOwnFile(p);
      // A stored letter kept its file while the window held it.
      if (gLetters.FindIndex(LetterItem->LetterFile) == -1) DeleteDataFile(LetterItem->LetterFile);
    } else {
      SaveLetter(0);
    }
  }
  // Deleted only after SaveLetter, because GetEditorHTML reads the body back from this very file.
  if (!composeFile_.empty()) modTools::DeleteFileLiteral(gDataPath + composeFile_);
  if (!printFile_.empty()) modTools::DeleteFileLiteral(printFile_);
  vt::WindowClosed();
  // Taken out at the very end, so the window is still listed while its letter is being saved.
  // CloseAllLetterWindows needs the removal to get to the next window.
  auto& list = OpenWindows();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// ---------------------------------------------------------------- recipients and options

bool frmLetter::OptionChecked(Option option) const { return mnuOptions_[option]->isChecked(); }

// The menu item's mark is the option's state and the button only shows it. Changes should go
// through here so that the two stay alike.
void frmLetter::SetOption(Option option, bool on) {
  mnuOptions_[option]->setChecked(on);
  // Zip is sorted out before the table is read, as its entry there is -1.
  SetToggle(option == Zip ? jbZip_ : buttons_[kOptionButton[option]], on);
}

void frmLetter::ToggleOption(Option option, bool fromButton) {
  const bool on = !mnuOptions_[option]->isChecked();
  SetOption(option, on);
  // A click on a button takes the focus away from the text, so it is put at the end of the subject
  // without selecting anything. A choice from the menu leaves the focus where it was.
  if (fromButton) {
    txtSubject_->setFocus();
    txtSubject_->end(false);
  }
}

// Lets the user choose recipients for one box, starting from what it holds. The answer replaces
// the whole text, while an empty answer leaves the box as it was, as does a picker that is not
// installed.
void frmLetter::PickFor(QTextEdit* box) {
  if (gReady != 1 || !LetterItem) return;
  std::string chosen;
  {
    // The inner block ends the hold as soon as the picker returns, before the box is changed.
    ReadyHold hold;
    if (windowHooks().composer.pickAddresses)
      chosen = windowHooks().composer.pickAddresses(this, Text(box), LetterItem->LetterAccount);
  }
  if (chosen.empty()) return;
  box->setPlainText(QString::fromStdString(chosen));
  if (box != txtTo_) return;
  // Only a new To list can change the Encrypt option. A result of -1 leaves it alone, 1 turns it
  // on and any other value turns it off.
  const int16_t follow = EncryptionFollowUp(Text(txtTo_), LetterItem->LetterAccount);
  if (follow != -1) SetOption(Encrypt, follow == 1);
}

void frmLetter::JBToClick() { PickFor(txtTo_); }
void frmLetter::JBCCClick() { PickFor(txtCC_); }
void frmLetter::JBBCCClick() { PickFor(txtBCC_); }

void frmLetter::mnuInsertBCCClick() {
  mnuInsertBCC_->setChecked(!mnuInsertBCC_->isChecked());
  const bool on = mnuInsertBCC_->isChecked();
  // ArrangeControls takes the presence of the BCC row from this button, so both controls are shown
  // or hidden before the layout runs.
  jbBCC_->setVisible(on);
  txtBCC_->setVisible(on);
  ArrangeControls();
}

// Heights are kept as To, CC, BCC at 0, 1 and 2. Any box other than the first two is taken for
// BCC.
double frmLetter::BoxHeightTwips(QTextEdit* box) const {
  if (box == txtTo_) return boxHeights_[0];
  if (box == txtCC_) return boxHeights_[1];
  return boxHeights_[2];
}

// Measures the text as if it stood on one line and lets WantedBoxHeight turn that into a height
// for the box. The width of To is used for all three boxes. The window is laid out again only when
// the height differs, so most typing costs no layout.
void frmLetter::AddressChanged(QTextEdit* box) {
  const QFontMetrics fm(box->font());
  const double textWidth = pixelsToTwips(fm.horizontalAdvance(box->toPlainText()));
  const double wanted = WantedBoxHeight(textWidth, layout_.txtTo.width);
  double& height = box == txtTo_ ? boxHeights_[0] : box == txtCC_ ? boxHeights_[1] : boxHeights_[2];
  if (height != wanted) {
    height = wanted;
    ArrangeControls();
  }
  if (box == txtTo_) UpdateSendEnabled();
}

void frmLetter::tmrStatusTimer() {
  const std::string icon = LetterIconKey(OptionChecked(Sign), OptionChecked(Encrypt));
  // The last icon's name is remembered, so the icon is not loaded and set again four times a
  // second.
  if (icon != iconKey_) {
    iconKey_ = icon;
    setWindowIcon(widgets::IconByName(icon));
  }
  bool changed = false;
  // Changes a panel only if it differs and notes that it did. The bar is then redrawn at most once
  // per tick, however many panels changed. A key without a panel is passed over.
  auto show = [&](const char* key, bool on) {
    controls::Panel* p = sbStatus.Item(key);
    if (p && p->Visible != on) {
      p->Visible = on;
      changed = true;
    }
  };
  show("html", HtmlMode());
  for (int i = 0; i < 5; ++i) show(kOptionPanel[i], OptionChecked(static_cast<Option>(i)));
  if (changed) statusBar_->Refresh();
}

// ---------------------------------------------------------------- band, receipts, log

void frmLetter::FillReceipts() {
  lstReceipts.Clear();
  if (!LetterItem || LetterItem->LetterReceipts.count() < 1) return;
  lstReceiptsView_->BeginUpdate();
  int32_t n = 0;
  for (const ReceiptRow& r : ReceiptRows(*LetterItem)) {
    controls::ListItem* row = lstReceipts.Add("R" + std::to_string(++n), r.status);
    // Leaves the loop and not the method, so EndUpdate below still matches BeginUpdate.
    if (!row) break;
    row->SmallIcon = r.icon;
    row->SubItems = {r.name, r.email, r.mailer, r.received};
  }
  lstReceiptsView_->EndUpdate();
}

void frmLetter::ShowPane() {
  // Exactly one of the four views comes out true. The receipts go before the log and either goes
  // before the editors: with Tag "1" on the receipts button in HTML mode, only the receipts list
  // is shown.
  const bool receipts = cmdReceipts_->Tag == "1";
  const bool log = !receipts && cmdLog_->Tag == "1";
  const bool html = !receipts && !log && HtmlMode();
  const bool plain = !receipts && !log && !HtmlMode();
  lstReceiptsView_->setVisible(receipts);
  txtLog_->setVisible(log);
  web_->setVisible(html);
  txtBody_->setVisible(plain);
  if (receipts) lstReceiptsView_->raise();
  if (log) txtLog_->raise();
}

// The receipts and log buttons exclude each other, but both may be released. Pressing one clears
// the other's Tag and face; pressing it again brings back the editor. The views change in
// ArrangeControls, which calls ShowPane.
void frmLetter::cmdReceiptsClick() {
  if (cmdReceipts_->Tag != "1") {
    cmdLog_->Tag.clear();
    SetToggle(cmdLog_, false);
    cmdReceipts_->Tag = "1";
    SetToggle(cmdReceipts_, true);
  } else {
    cmdReceipts_->Tag.clear();
    SetToggle(cmdReceipts_, false);
  }
  ArrangeControls();
}

void frmLetter::cmdLogClick() {
  if (cmdLog_->Tag != "1") {
    cmdReceipts_->Tag.clear();
    SetToggle(cmdReceipts_, false);
    cmdLog_->Tag = "1";
    SetToggle(cmdLog_, true);
  } else {
    cmdLog_->Tag.clear();
    SetToggle(cmdLog_, false);
  }
  ArrangeControls();
}

void frmLetter::lstReceiptsDblClick() {
  if (!LetterItem) return;
  const controls::ListItem* row = lstReceipts.Item(lstReceipts.FirstSelected());
  if (!row) return;
  // Columns are counted from 1 with the status as the first, so 3 is the email address. The
  // receipt is found by that address, and where two share it the first one is shown.
  const std::string email = row->ColumnText(3);
  for (const auto& r : LetterItem->LetterReceipts.All()) {
    if (!r || r->ReceiptEmail != email) continue;
    dialogs().MsgBox(r->ReceiptText, MsgButtons::OK, r->ReceiptStatus == -1 ? MsgIcon::Critical : MsgIcon::Information,
                     "Receipt");
    return;
  }
}

// ---------------------------------------------------------------- layout

void frmLetter::ArrangeControls() {
  // Placing and showing controls can cause events that ask for a layout again, and the flag ends
  // such a nested call. There must be no return before the flag is cleared at the end, or the
  // window would never be laid out again. A minimized window has no useful size.
  if (arranging_ || isMinimized()) return;
  arranging_ = true;
  LetterLayoutInput in;
  in.clientWidth = pixelsToTwips(client_->width());
  in.clientHeight = pixelsToTwips(client_->height());
  in.sent = LetterItem && LetterItem->LetterStatus == kLetterSent;
  // isHidden tells whether the button itself was hidden. isVisible would also be false while the
  // window is not yet shown, and Init runs a layout before show().
  in.bccShown = !jbBCC_->isHidden();
  in.html = HtmlMode();
  in.toHeight = boxHeights_[0];
  in.ccHeight = boxHeights_[1];
  in.bccHeight = boxHeights_[2];
  in.fileRows = lstFiles.count();
  in.sizeFiles = mSizeFiles;
  layout_ = ArrangeLetter(in);
  const LetterLayout& L = layout_;
  // The layout may correct the list's width. The result is kept, so the next layout starts from a
  // width that was really used.
  mSizeFiles = L.sizeFiles;

  // When one caption of the row does not fit beside its picture, the row shows captions only.
  bool pictures = true;
  for (int i = 0; i < LetterDesign::kButtons; ++i) {
    Place(buttons_[i], L.buttons[i]);
    // Room for the caption, 16 pixels for the picture and 14 more. A caption 40 pixels wide needs
    // 70; if its button is only 65 wide, the whole row loses its pictures, so the buttons keep one
    // look.
    const int needed = buttons_[i]->fontMetrics().horizontalAdvance(buttons_[i]->text()) + 16 + 14;
    if (buttons_[i]->width() < needed) pictures = false;
  }
  const QSize icon = pictures ? QSize(16, 16) : QSize(0, 0);
  for (auto* b : buttons_)
    if (b->iconSize() != icon) b->setIconSize(icon);

  shpLog_->setVisible(L.bandShown);
  if (L.bandShown && LetterItem) {
    Place(shpLog_, L.band);
    Place(imgLog_, L.logPicture);
    Place(lblLog_, L.logLabel);
    Place(cmdLog_, L.cmdLog);
    Place(cmdReceipts_, L.cmdReceipts);
    const SendBand band = SendBandOf(*LetterItem);
    // The picture is loaded again only when the letter's send result asks for another one.
    if (band.picture != imgLogKey_) {
      imgLogKey_ = band.picture;
      imgLog_->setPixmap(widgets::IconByName(band.picture).pixmap(Px(LetterDesign::kLogPicture)));
      cmdLog_->SetPicture(band.picture);
    }
    lblLog_->setText(QString::fromStdString(band.text));
    imgLog_->show();
    lblLog_->show();
    cmdLog_->show();
  }

  Place(shape1_, L.header);
  Place(txtTo_, L.txtTo);
  Place(txtCC_, L.txtCC);
  Place(txtBCC_, L.txtBCC);
  Place(txtSubject_, L.txtSubject);
  Place(jbTo_, L.jbTo);
  Place(jbCC_, L.jbCC);
  Place(jbBCC_, L.jbBCC);
  Place(lblSubject_, L.lblSubject);

  ShowPane();

  Place(cmbFont_, L.cmbFont);
  Place(cmbSize_, L.cmbSize);
  for (int i = 0; i < LetterDesign::kTools; ++i) Place(tools_[i], L.tools[i]);

  Place(jbZip_, L.jbZip);
  Place(lstFilesView_, L.lstFiles);
  jbZip_->setVisible(L.filesShown);
  lstFilesView_->setVisible(L.filesShown);
  if (!lstFiles.ColumnHeaders.empty() &&
      lstFiles.ColumnHeaders[0].Width != static_cast<int32_t>(std::lround(L.filesColumnWidth))) {
    lstFiles.ColumnHeaders[0].Width = static_cast<int32_t>(std::lround(L.filesColumnWidth));
    lstFilesView_->SyncColumns();
  }
  // Both editors get the same rectangle, so a change of mode only has to show one and hide the
  // other.
  Place(txtBody_, L.editor);
  Place(web_, L.editor);

  Place(lstReceiptsView_, L.receipts);
  Place(txtLog_, L.log);
  // Widths are rounded to whole twips before they are compared, and the view is told once, after
  // the loop, if one of them changed. A layout that leaves the columns alone thus does not touch
  // the list.
  bool columns = false;
  for (std::size_t i = 0; i < L.receiptColumns.size() && i < lstReceipts.ColumnHeaders.size(); ++i) {
    const int32_t w = static_cast<int32_t>(std::lround(L.receiptColumns[i]));
    if (lstReceipts.ColumnHeaders[i].Width != w) {
      lstReceipts.ColumnHeaders[i].Width = w;
      columns = true;
    }
  }
  if (columns) lstReceiptsView_->SyncColumns();

  statusBar_->setGeometry(0, client_->height() - Px(LetterDesign::kStatusHeight), client_->width(),
                          Px(LetterDesign::kStatusHeight));
  // ShowPane may just have raised the receipts list or the log, so the bar is brought to the front
  // after it.
  statusBar_->raise();
  arranging_ = false;
}

void frmLetter::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  if (!isMaximized() && !isMinimized()) {
    // A normal window is held at its minimum outer size.
    const QSize min(vt::twips(LetterDesign::kMinWidth), vt::twips(LetterDesign::kMinHeight));
    if (minimumSize() != min) setMinimumSize(min);
  }
  ArrangeControls();
}

void frmLetter::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange) {
    // The minimum is lifted while the window is maximized, and resizeEvent sets it again once the
    // window is back to normal.
    if (isMaximized()) setMinimumSize(0, 0);
    ArrangeControls();
  }
}

// Coordinates are twips on the window's surface, as in layout_, and button 1 is the left one. A
// drag starts only on the splitter and only while the attachment list is shown.
void frmLetter::SurfaceMouseDown(int button, double x, double y) {
  if (!lstFilesView_->isHidden() && button == 1 && InSplitter(layout_, x, y)) mSplitting = 1;
}

void frmLetter::SurfaceMouseMove(double x, double y) {
  if (mSplitting == 1) {
    // The width runs from 75 twips right of the Zip button to the pointer. ArrangeControls then
    // applies it and may correct it.
    mSizeFiles = SplitterWidth(layout_.jbZip.right() + 75, x);
    ArrangeControls();
  }
  if (!lstFilesView_->isHidden() && InSplitter(layout_, x, y))
    client_->setCursor(Qt::SizeHorCursor);
  else
    client_->setCursor(Qt::ArrowCursor);
}

void frmLetter::SurfaceMouseUp() { mSplitting = 0; }

bool frmLetter::eventFilter(QObject* watched, QEvent* event) {
  const auto type = event->type();
  if (watched == client_) {
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseMove || type == QEvent::MouseButtonRelease) {
      auto* m = static_cast<QMouseEvent*>(event);
      // Cut to whole pixels and turned into twips, the unit in which the layout and the splitter
      // are compared.
      const double x = pixelsToTwips(static_cast<int32_t>(m->position().x()));
      const double y = pixelsToTwips(static_cast<int32_t>(m->position().y()));
      if (type == QEvent::MouseButtonPress)
        SurfaceMouseDown(m->button() == Qt::LeftButton ? 1 : 2, x, y);
      else if (type == QEvent::MouseMove)
        SurfaceMouseMove(x, y);
      else
        SurfaceMouseUp();
    }
  } else if (type == QEvent::MouseMove) {
    // Over the body, the subject and the attachment list the pointer is the arrow again.
    const Qt::CursorShape shape = client_->cursor().shape();
    if (shape == Qt::SizeHorCursor || shape == Qt::SizeVerCursor) client_->setCursor(Qt::ArrowCursor);
  }
  // The event is only looked at. Passing it to the base class lets the watched control handle it
  // as usual.
  return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------- attachments

std::string frmLetter::NextRowKey() { return "F" + std::to_string(++rowCounter_); }

void frmLetter::AddFileRow(const std::string& path) {
  // The counter behind the key only goes up, so a row added after a removal does not meet an old
  // key: after F1 and F2, with F2 removed, the next is F3.
  controls::ListItem* row = lstFiles.Add(NextRowKey(), modTools::GetFileName(path));
  if (!row) return;
  row->SmallIcon = AttachmentIcon(modTools::GetFileName(path));
  const std::string size = modTools::GetFileSize(path);
  if (!size.empty()) row->ToolTip = size + " bytes";
  // Icon and tip are set after the row was added, so the last row is marked as changed.
  lstFiles.Touch(lstFiles.count());
}

// Copies the chosen file into the attachment store away from the window's thread. The result is 0
// or an error number, with ECANCELED for a copy the user stopped. The work fills a structure of
// its own, and the caller's strings are written only after it has ended, so a stopped copy cannot
// reach into them.
int frmLetter::CopyIntoLetter(const std::string& caption, const std::string& chosen, std::string& placed,
                              std::string& failedPath) {
  struct Copied {
    int err = 0;
    std::string placed, failedPath;
  };
  // The copy commits through the progress window's gate: a stopped one places nothing, so
  // there is nothing to drop.
  const std::optional<Copied> copied =
      ui::RunAwayFromWindow<Copied>(this, caption, "Copying '" + modTools::GetFileName(chosen) + "' into the letter...",
                                    [chosen](ui::WorkProgress& p) {
                                      Copied c;
                                      c.err = modApplication::CopyIntoStore(
                                          chosen, modTools::GetFileName(chosen), p,
                                          [&p](std::uint64_t done, std::uint64_t total) {
                                            // Progress counts in whole megabytes. The total is
                                            // rounded up, so a file of 300,000 bytes counts as 1
                                            // and not as 0, while the part done is rounded down.
                                            p.total = static_cast<int>((total + (1u << 20) - 1) >> 20);
                                            p.done = static_cast<int>(done >> 20);
                                          },
                                          c.placed, c.failedPath);
                                      return c;
                                    });
  if (!copied) return ECANCELED;
  placed = copied->placed;
  failedPath = copied->failedPath;
  return copied->err;
}

// Chooses a file, checks its size, copies it and only then adds the row and the record's entry. An
// early return therefore leaves the letter as it was. The record changes at once and does not wait
// for SaveLetter.
void frmLetter::AddAttachment() {
  if (!LetterItem) return;
  const std::string chosen = dialogs().OpenFileName("Insert Attachment...", "All Files (*.*)|*.*|", "");
  if (chosen.empty()) return;
  auto fail = [](int err, const std::string& description) {
    dialogs().MsgBox(ErrorText(err, description), MsgButtons::OK, MsgIcon::Critical, "Error");
  };
  // The size first, before anything is read: a letter whose attachments grow past what a
  // message can carry could never be sent or read back.
  struct stat st {};
  if (::stat(chosen.c_str(), &st) != 0) {
    // Taken at once, because the calls that build the message could change errno. EIO stands in if
    // it holds no error.
    const int err = errno ? errno : EIO;
    return fail(err, std::string(std::strerror(err)) + ": " + chosen);
  }
  // The size is meaningful for a regular file only; anything else goes on to the copy without this
  // check. The new file is counted together with the attachments the letter already has.
  if (S_ISREG(st.st_mode)) {
    const std::string tooLarge = modApplication::AttachmentTooLarge(modTools::GetFileName(chosen),
                                                                    static_cast<std::uint64_t>(st.st_size),
                                                                    modApplication::AttachmentFilesBytes(
                                                                        LetterItem->LetterAttachments));
    if (!tooLarge.empty()) return fail(EFBIG, tooLarge);
  }
  // The copy owns what it touches: a copy stopped while stuck in a read ends on its own later.
  std::string target, failedPath;
  const int err = CopyIntoLetter("Attaching...", chosen, target, failedPath);
  // The user stopped the copy, so there is no error to report.
  if (err == ECANCELED) return;
  if (err == EEXIST) return fail(err, "No free name for the attachment in the attachment store");
  if (err != 0) return fail(err, std::string(std::strerror(err)) + ": " + failedPath);
  ::chmod(target.c_str(), 0600);
  AddFileRow(target);
  auto file = std::make_shared<clsFile>();
  // The letter refers to its own copy, so changing or deleting the chosen file later does not
  // affect it.
  file->filePath = target;
  file->filename = modTools::GetFileName(chosen);  // the name it goes out under
  LetterItem->LetterAttachments.Add(file);
  ArrangeControls();
}

// Row and attachment share their number and are removed together. After a removal the later ones
// move up, so the search starts again from 1: with rows 2 and 3 selected, row 2 goes, and the old
// row 3 is then found as row 2.
void frmLetter::RemoveAttachments() {
  if (!LetterItem) return;
  while (true) {
    int32_t found = -1;
    for (int32_t i = 1; i <= lstFiles.count(); ++i) {
      if (lstFiles.Item(i)->Selected) {
        found = i;
        break;
      }
    }
    if (found == -1) break;
    lstFiles.Remove(found);
    // The file is deleted first, as its path is known only from the entry that the next line
    // removes.
    if (auto f = LetterItem->LetterAttachments.Item(found)) DeleteOwnFile(f->filePath);
    LetterItem->LetterAttachments.Remove(found);
  }
  ArrangeControls();
}

void frmLetter::OpenAttachments() {
  if (!LetterItem) return;
  const int32_t n = lstFiles.count();
  // Both bounds are needed. The question about a file's type and the opening itself can serve
  // other events, so rows may have been removed since n was taken.
  for (int32_t i = 1; i <= n && i <= lstFiles.count(); ++i) {
    if (!lstFiles.Item(i)->Selected) continue;
    auto f = LetterItem->LetterAttachments.Item(i);
    if (!f) return;
    const std::string path = f->filePath;
    if (modApplication::CheckAttachmentType(path) != 1) {
      const int16_t answer = modMail::AskAttachmentSafety(path, 0, this);
      // An answer of 0 skips this file and goes on with the next selected one. With 1 the
      // extension is remembered in lower case and the file opened. Any other answer opens it this
      // once.
      if (answer == 0) continue;
      if (answer == 1) {
        const std::string ext = ToLowerAscii(modTools::GetExtension(path));
        if (!ext.empty()) gSafeExtensions.push_back(ext);
        // The list of extensions is shared, so the icons in the other open letter windows may be
        // out of date too.
        for (frmLetter* w : OpenWindows()) w->RefreshAttachmentIcons();
      }
    }
    if (ToLowerAscii(modTools::GetExtension(path)) == "eml") {
      // A message file is shown in a message window, never handed to the desktop.
      if (windowHooks().composer.openMessageFile) windowHooks().composer.openMessageFile(path);
    } else {
      (void)shell().OpenFile(path);
    }
  }
}

// An answer of 1 is verified and -1 is banned. Any other is shown as caution, so an unexpected
// result does not look verified.
std::string frmLetter::AttachmentIcon(const std::string& name) const {
  switch (modApplication::CheckAttachmentType(name)) {
    case -1: return "banned";
    case 1: return "verified";
    default: return "caution";
  }
}

void frmLetter::RefreshAttachmentIcons() {
  for (int32_t i = 1; i <= lstFiles.count(); ++i) {
    controls::ListItem* row = lstFiles.Item(i);
    // The type is judged by the name shown in the row, and only rows whose icon differs are marked
    // as changed.
    const std::string icon = AttachmentIcon(row->Text);
    if (row->SmallIcon != icon) {
      row->SmallIcon = icon;
      lstFiles.Touch(i);
    }
  }
}

void frmLetter::tmrUpdateTimer() {
  // The button follows the list within half a second and is set only when its state has to change.
  if (!jbZip_->isEnabled() && lstFiles.count() > 0)
    jbZip_->setEnabled(true);
  else if (jbZip_->isEnabled() && lstFiles.count() == 0)
    jbZip_->setEnabled(false);
}

// ---------------------------------------------------------------- body

bool frmLetter::HtmlMode() const { return html_; }

void frmLetter::SyncFormatMarks() {
  mnuFormatHTML_->setChecked(html_);
  mnuFormatText_->setChecked(!html_);
}

std::string frmLetter::GetEditorHTML() {
  // A large page still being prepared away (a reply's quote) is waited for, its preparation
  // being bounded, so that the letter takes the page as the editor writes it whatever moment
  // the user sends or saves; an exit asked for meanwhile takes the page as it was written.
  ui::ServeWindowWhile([this] { return web_->LoadingAway() && !ui::LongWorkStoppedForExit(); }, true);
  // The editor saves into composeFile_, and the body is then read from that file. If saving is not
  // possible, the user is told and the page as last written there is used.
  if (web_->CanSave()) {
    web_->Save();
  } else {
    dialogs().MsgBox("The Save command is currently disabled.", MsgButtons::OK, MsgIcon::Exclamation, "Error");
  }
  return modTools::ReadFile(gDataPath + composeFile_);
}

void frmLetter::ShowHTMLTools(bool on) {
  cmbFont_->setVisible(on);
  cmbSize_->setVisible(on);
  for (auto* b : tools_) b->setVisible(on);
}

void frmLetter::SwitchToHTML() {
  // Set first, because the layout and ShowPane ask HtmlMode for the tool row and the editor to
  // show. The text is not converted: each editor keeps its own content, and SaveLetter takes the
  // one in use.
  html_ = true;
  SyncFormatMarks();
  ShowHTMLTools(true);
  web_->SetDesignMode(true);
  ArrangeControls();
}

void frmLetter::SwitchToText() {
  html_ = false;
  SyncFormatMarks();
  ShowHTMLTools(false);
  web_->SetDesignMode(false);
  ArrangeControls();
}

// The switch methods leave the button's face alone, so it is set here, as the Format menu's items
// also do. The focus then goes to the end of the subject.
void frmLetter::JBHTMLClick() {
  if (!HtmlMode()) {
    SetToggle(button("JBHTML"), true);
    SwitchToHTML();
  } else {
    SetToggle(button("JBHTML"), false);
    SwitchToText();
  }
  txtSubject_->setFocus();
  txtSubject_->end(false);
}

void frmLetter::InsertSignature() {
  if (!LetterItem) return;
  auto account = gAccounts.Item(LetterItem->LetterAccount);
  if (!account) return;
  if (!HtmlMode()) {
    // Plain text mode inserts the signature as it is stored, at the cursor.
    txtBody_->insertPlainText(QString::fromStdString(account->AccountSignature));
    return;
  }
  // Rich text passes as its text; the first 999 characters go through the clipboard.
  const std::string text = richtext::Read(account->AccountSignature).PlainText();
  // Counted in whole code points and not in UTF-16 units, so the cut cannot split a character such
  // as an emoji. A text of 1,200 code points is cut to 999, and one of 40 stays whole.
  const QList<uint> chars = QString::fromStdString(text).toUcs4();
  const QString cut = QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData()),
                                        std::min<qsizetype>(chars.size(), 999));
  QApplication::clipboard()->setText(cut);
  // The editor needs the focus before the paste, which puts the text at its cursor. The signature
  // remains on the clipboard afterwards.
  web_->setFocus();
  web_->ExecCommand("Paste");
}

}  // namespace vt::ui
