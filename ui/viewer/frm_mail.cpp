/*
 * Shows one stored mail in a window of its own, with its headers, body, attachments, XML source
 * and certificates, and carries out the commands on it. OpenMailWindow hands the record to a new
 * window, then Init loads the message, lays the window out and shows it. Closing leads to
 * FormUnload, where mDiscard and IsTempMessage decide whether the record is saved or its file
 * deleted. Layout is reckoned in twips: ArrangeControls measures, ArrangeMail computes the
 * rectangles and Place applies them as pixels. Replying, forwarding and opening letters go through
 * windowHooks(), and an empty hook makes the command do nothing.
 */
#include "ui/viewer/frm_mail.h"
#include "core/item_placement.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFont>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <algorithm>

#include "base/atomic_write.h"
#include "base/dates.h"
#include "base/file_names.h"
#include "base/file_system.h"
#include "base/globals.h"
#include "base/keys.h"
#include "base/text.h"
#include "core/attachments.h"
#include "core/headers.h"
#include "core/help.h"
#include "core/html_text.h"
#include "core/mail_page.h"
#include "core/prefs.h"
#include "core/print_page.h"
#include "core/ready_hold.h"
#include "core/startup.h"
#include "models/main_window.h"
#include "pipeline/autoletters.h"
#include "platform/mail/mailman.h"
#include "platform/shell/dialogs.h"
#include "platform/widgets/html_view.h"
#include "platform/widgets/icons.h"
#include "platform/widgets/list_view.h"
#include "platform/widgets/long_lines.h"
#include "platform/widgets/menus.h"
#include "platform/widgets/picture_button.h"
#include "platform/widgets/qt_dialogs.h"
#include "platform/widgets/status_bar.h"
#include "platform/widgets/twips.h"
#include "platform/widgets/window_place.h"
#include "records/globals.h"
#include "records/record_text.h"
#include "ui/hooks/window_hooks.h"
#include "ui/preview/attachment_list.h"
#include "ui/preview/preview_pane.h"

namespace vt::ui {

namespace {

// The open windows, created on first use. The pointers are not owned: the constructor adds a
// window and the destructor takes it out.
std::vector<frmMail*>& Windows() {
  static std::vector<frmMail*> windows;
  return windows;
}

// A subject of more than 255 characters: its first 252 and "...".
bool CutSubject(std::string& s) {
  // Counts characters, not bytes, so the cut cannot fall inside a multi-byte character; cut
  // becomes the byte offset at which the 253rd character starts.
  std::size_t chars = 0, at = 0, cut = std::string::npos;
  while (at < s.size()) {
    if (chars == 252) cut = at;
    // The min keeps a multi-byte character that breaks off at the end of the text from moving the
    // position past the end.
    at += std::min(Utf8CharLength(static_cast<unsigned char>(s[at])), s.size() - at);
    ++chars;
  }
  // Texts of 253 to 255 characters have a cut position too but stay whole; one of 256 becomes 252
  // + 3 = 255 characters.
  if (chars <= 255) return false;
  s = s.substr(0, cut) + "...";
  return true;
}

// The layout's rectangles are fractional twips: each value is rounded to a whole twip before it
// becomes pixels. A width or height that comes out negative in a small window is raised to 0.
void Place(QWidget* w, const MailRect& r) {
  w->setGeometry(twips(static_cast<int32_t>(std::lround(r.left))), twips(static_cast<int32_t>(std::lround(r.top))),
                 std::max(0, twips(static_cast<int32_t>(std::lround(r.width)))),
                 std::max(0, twips(static_cast<int32_t>(std::lround(r.height)))));
}

// A line edit made to look like a label, so that the text can still be selected and copied, which
// EditCopy relies on.
QLineEdit* HeaderBox(QWidget* parent, const char* name) {
  auto* box = new QLineEdit(parent);
  box->setObjectName(name);
  box->setReadOnly(true);
  box->setFrame(false);
  box->setStyleSheet("QLineEdit { background: transparent; padding: 0px; }");
  return box;
}

// A text edit and not a line edit, because recipients may take several lines. The margin of 0
// keeps the text flush with the box that the layout gives it. The box starts hidden, and Load
// shows it when the mail has addresses of its kind.
widgets::ShownTextBox* RecipientBox(QWidget* parent, const char* name) {
  auto* box = new widgets::ShownTextBox(parent);
  box->setObjectName(name);
  box->setReadOnly(true);
  box->setAcceptRichText(false);
  box->setFrameShape(QFrame::NoFrame);
  box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  box->setStyleSheet("QTextEdit { background: transparent; }");
  box->document()->setDocumentMargin(0);
  box->hide();
  return box;
}

void ShutdownCloseWindows() { frmMail::CloseAll(); }

// kind 0 is To, 1 is Cc and any other value Bcc. Load and ArrangeControls list their boxes in this
// same order, and the matching label is lbl_[2 + kind].
std::vector<std::string> Addresses(const MailMessage& m, int kind) {
  return kind == 0 ? m.ToAddresses() : kind == 1 ? m.CcAddresses() : m.BccAddresses();
}

}  // namespace

frmMail::frmMail(QWidget* parent) : QMainWindow(parent) {
  // Static, so the step is registered once in the process and not again by each new window.
  static bool shutdownStep = false;
  if (!shutdownStep) {
    // An orderly exit puts every record back before the stores are saved.
    OnShutdown(&ShutdownCloseWindows);
    shutdownStep = true;
  }
  // After close() Qt deletes the window later, from the event loop. It must therefore be made with
  // new, and a pointer to it must not be kept after closing.
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName("frmMail");
  Windows().push_back(this);
  // Paired with WindowClosed in FormUnload, which runs its work once for each window.
  vt::WindowOpened();
  images_ = widgets::StandardImageList();
  // Must come before BuildMenus, which hangs the menus owned by files_ into the menu bar.
  BuildControls();
  BuildMenus();
  // The starting width of the attachment list in twips; dragging the splitter and each layout pass
  // change it.
  mSizeFiles = 2500;
  setMinimumSize(twips(8400) - 16, twips(6700) - 40);
  // Four times a second; ticks that come before the record is set return at once.
  tmrStatus_.setInterval(250);
  connect(&tmrStatus_, &QTimer::timeout, this, [this] { tmrStatusTimer(); });
  tmrStatus_.start();
}

// FormUnload is called here too, for a window destroyed without a close event; after a normal
// close it returns at once. The child widgets still exist at this point, as Qt deletes them in the
// base class's destructor.
frmMail::~frmMail() {
  FormUnload();
  auto& w = Windows();
  w.erase(std::remove(w.begin(), w.end(), this), w.end());
}

std::vector<frmMail*> frmMail::OpenWindows() { return Windows(); }

void frmMail::CloseAll() {
  // Works on a copy, because destroying a window changes the list. The first loop stores every
  // record before any window is closed; the second then finds the unload work already done.
  const std::vector<frmMail*> open = Windows();
  for (frmMail* w : open) w->FormUnload();
  for (frmMail* w : open) w->close();
}

QAction* frmMail::mnuAttachments() const { return files_->mnuAttachments()->menuAction(); }

// Creates the controls without positions, since ArrangeControls gives them their places later.
// Parts that depend on the mail start hidden.
void frmMail::BuildControls() {
  client_ = new QWidget(this);
  client_->setObjectName("client");
  // With tracking on, Qt reports mouse moves even while no button is held, which the splitter
  // needs to change the cursor on hovering.
  client_->setMouseTracking(true);
  client_->installEventFilter(this);
  setCentralWidget(client_);

  // Columns: object name, caption, picture, tip. The order of the rows is fixed by use: index 3 is
  // addressed elsewhere as the priority button and 4 as the delete button, and the layout places
  // them by index.
  static const char* const kButtons[5][4] = {
      {"JBReply", "Reply", "reply", "Reply to the sender"},
      {"JBReplyAll", "Reply All", "replyall", "Reply to everyone"},
      {"JBForward", "Forward", "forward", "Forward this message"},
      {"JBFlag", "Priority", "priority", "Mark as priority"},
      {"JBDelete", "Delete", "delete", "Move into the Trash"},
  };
  for (int i = 0; i < 5; ++i) {
    jb_[i] = new widgets::PictureButton(kButtons[i][1], client_);
    jb_[i]->setObjectName(kButtons[i][0]);
    jb_[i]->SetPicture(kButtons[i][2]);
    jb_[i]->setToolTip(kButtons[i][3]);  // own tip: the table above
    // A click leaves the keyboard focus in the text box it was in, and with it the target of Copy
    // and Select All.
    jb_[i]->setFocusPolicy(Qt::NoFocus);
  }
  // The hook is looked up at the click and not here, so it may be set after the window is built.
  connect(jb_[0], &QPushButton::clicked, this, [this] {
    if (windowHooks().mail.onReply) windowHooks().mail.onReply(*this);
  });
  connect(jb_[1], &QPushButton::clicked, this, [this] {
    if (windowHooks().mail.onReplyAll) windowHooks().mail.onReplyAll(*this);
  });
  connect(jb_[2], &QPushButton::clicked, this, [this] {
    if (windowHooks().mail.onForward) windowHooks().mail.onForward(*this);
  });
  connect(jb_[3], &QPushButton::clicked, this, [this] { TogglePriority(); });
  connect(jb_[4], &QPushButton::clicked, this, [this] { DeleteMail(); });

  shpHeaders_ = new QFrame(client_);
  shpHeaders_->setObjectName("shpHeaders");
  shpHeaders_->setFrameShape(QFrame::StyledPanel);
  QFont bold = shpHeaders_->font();
  bold.setBold(true);
  static const char* const kLabels[7] = {"Subject:", "From:", "To:", "CC:", "BCC:", "Sent:", "Received:"};
  for (int i = 0; i < 7; ++i) {
    lbl_[i] = new QLabel(kLabels[i], shpHeaders_);
    lbl_[i]->setFont(bold);
    lbl_[i]->setAlignment(Qt::AlignRight | Qt::AlignTop);
  }
  // Labels 2 to 4 are To, CC and BCC; Load shows each one together with its box.
  for (int i = 2; i < 5; ++i) lbl_[i]->hide();
  txtSubject_ = HeaderBox(shpHeaders_, "txtSubject");
  txtSubject_->setFont(bold);
  txtFrom_ = HeaderBox(shpHeaders_, "txtFrom");
  txtDateSent_ = HeaderBox(shpHeaders_, "txtDateSent");
  txtReceived_ = HeaderBox(shpHeaders_, "txtReceived");
  txtTo_ = RecipientBox(shpHeaders_, "txtTo");
  txtCC_ = RecipientBox(shpHeaders_, "txtCC");
  txtBCC_ = RecipientBox(shpHeaders_, "txtBCC");

  shpLog_ = new QFrame(client_);
  shpLog_->setObjectName("shpLog");
  shpLog_->setFrameShape(QFrame::StyledPanel);
  // Stays hidden until a layout pass reports logShown.
  shpLog_->hide();
  imgLog_ = new QLabel(shpLog_);
  lblLog_ = new QLabel(shpLog_);
  lblLog_->setObjectName("lblLog");
  // Without this QLabel would guess the format and could render a caption that looks like markup.
  lblLog_->setTextFormat(Qt::PlainText);
  cmdReplies_ = new QPushButton(shpLog_);
  cmdReplies_->setObjectName("cmdReplies");
  cmdReplies_->setToolTip("View associated mail");
  connect(cmdReplies_, &QPushButton::clicked, this, [this] { ViewReplies(); });

  shpList_ = new QFrame(client_);
  shpList_->setObjectName("shpList");
  shpList_->setFrameShape(QFrame::StyledPanel);
  shpList_->hide();
  imgList_ = new QLabel(shpList_);
  imgList_->setPixmap(widgets::IconByName("group").pixmap(twips(240), twips(240)));
  lblListName_ = new QLabel(shpList_);
  lblListName_->setObjectName("lblListName");
  // The name comes out of the mail's own headers, so it must be shown as plain text and not
  // interpreted as markup.
  lblListName_->setTextFormat(Qt::PlainText);
  static const char* const kList[4][3] = {
      {"cmdListPost", "Post", "Create a letter addressed to the list"},
      {"cmdListOwner", "Owner", "Create a letter addressed to the list owner"},
      {"cmdListHelp", "Help", "Create a letter requesting help for the list"},
      {"cmdListUnsubscribe", "Unsubscribe", "Create a letter to unsubscribe from the list"},
  };
  // The order Post, Owner, Help, Unsubscribe is relied on by Load, which shows the buttons by
  // index, and by the rectangles in ArrangeControls.
  for (int i = 0; i < 4; ++i) {
    cmdList_[i] = new QPushButton(kList[i][1], shpList_);
    cmdList_[i]->setObjectName(kList[i][0]);
    cmdList_[i]->setToolTip(kList[i][2]);  // own tip: the table above
  }
  connect(cmdList_[0], &QPushButton::clicked, this, [this] { ListPost(); });
  connect(cmdList_[1], &QPushButton::clicked, this, [this] { ListOwner(); });
  connect(cmdList_[2], &QPushButton::clicked, this, [this] { ListHelp(); });
  connect(cmdList_[3], &QPushButton::clicked, this, [this] { ListUnsubscribe(); });

  WebBrowser1_ = new widgets::HtmlView(client_);
  WebBrowser1_->setObjectName("WebBrowser1");
  WebBrowser1_->setReadOnly(true);
  WebBrowser1_->SetLoadAway(true);  // a large mail is read and parsed away from the window's thread
  WebBrowser1_->hide();
  // Until this signal PreviewLoaded is 0 and OnLink drops what it gets.
  connect(WebBrowser1_, &widgets::HtmlView::DocumentComplete, this, [this](const QString&) { PreviewLoaded = 1; });
  WebBrowser1_->onLink = [this](const std::string& url) { OnLink(url); };

  // Printing has a view of its own, so that the page with the print header does not replace the
  // body on the screen.
  WebBrowser2_ = widgets::NewPrintCopy(client_, mPrintPending, printSettings_);

  wbSource_ = new widgets::HtmlView(client_);
  wbSource_->setObjectName("wbSource");
  wbSource_->setReadOnly(true);
  // A handler that does nothing: addresses clicked in the source do not reach OnLink.
  wbSource_->onLink = [](const std::string&) {};
  wbSource_->SetLoadAway(true);  // the source of a large mail too
  wbSource_->hide();

  rtfHeaders_ = new widgets::ShownTextBox(client_);
  rtfHeaders_->setObjectName("rtfHeaders");
  rtfHeaders_->setReadOnly(true);
  rtfHeaders_->setAcceptRichText(false);
  // Keeps each header on one line, however long; the box scrolls sideways instead.
  rtfHeaders_->setLineWrapMode(QTextEdit::NoWrap);
  rtfHeaders_->hide();

  txtCert_ = new QPlainTextEdit(client_);
  txtCert_->setObjectName("txtCert");
  txtCert_->setReadOnly(true);
  txtCert_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  txtCert_->hide();

  files_ = new AttachmentList(vt::frmMain(), client_);
  files_->view()->setObjectName("lslFiles");
  files_->lstFiles.ColumnHeaders[0].Text = "Attachments";
  // The attachment list works from the message this window has loaded and need not read the file
  // again.
  files_->LoadMessage = [this] { return std::optional<MailMessage>(mMessage); };
  files_->SaveAllAskEach = true;
  files_->SaveAllQuestion =
      "Some of the file types you are about to save have not been approved as being safe.\r\n\r\n"
      "Do you still wish to save them?";
  files_->DoOpenEML = [](const std::string& path) {
    if (windowHooks().mail.openEmlFile) windowHooks().mail.openEmlFile(path);
  };
  // A drag can also end over the attachment list, where the event filter on client_ does not see
  // the button go up.
  files_->EndSplitterDrag = [this] { SplitterUp(); };
  files_->tmrFiles().setInterval(1000);

  StatusBar1.Add("text", 4000);
  static const char* const kPanels[6][2] = {{"html", "HTML "},         {"priority", "Priority "},
                                            {"encrypt", "Encrypted "}, {"encrypterror", "Encryption Invalid"},
                                            {"sign", "Signed "},       {"signerror", "Signature Invalid"}};
  // The panels are made hidden with their captions in place; tmrStatusTimer finds them by these
  // keys and switches them on.
  for (const auto& p : kPanels) {
    controls::Panel* panel = StatusBar1.Add(p[0], 0);
    panel->Text = p[1];
    panel->Visible = false;
  }
  statusBar_ = new widgets::StatusBarWidget(&StatusBar1, &images_, client_);
  statusBar_->setObjectName("StatusBar1");
  statusBar_->setSizeGripEnabled(false);
}

void frmMail::BuildMenus() {
  using widgets::AddMenuItem;
  QMenu* file = menuBar()->addMenu("&File");
  AddMenuItem(file, "mnuFileSave", "Save &As...", "", [this] { SaveAs(); });
  file->addSeparator();
  AddMenuItem(file, "mnuFilePrint", "&Print...", "Ctrl+P", [this] { PrintMessage(); });
  AddMenuItem(file, "mnuFilePrintSetup", "Page Set&up...", "", [this] { PageSetup(); });
  file->addSeparator();
  // Kept in a member, like the separator and the priority entry further down, because
  // ArrangeControls hides them for a temporary mail.
  mnuFileDelete_ = AddMenuItem(file, "mnuFileDelete", "&Delete", "Ctrl+X", [this] { DeleteMail(); });
  file->addSeparator();
  AddMenuItem(file, nullptr, "&Close", "", [this] { close(); });

  QMenu* edit = menuBar()->addMenu("&Edit");
  AddMenuItem(edit, "mnuEditCopy", "&Copy", "Ctrl+C", [this] { EditCopy(); });
  AddMenuItem(edit, "mnuEditSelectAll", "Select &All", "Ctrl+A", [this] { EditSelectAll(); });

  QMenu* view = menuBar()->addMenu("&View");
  mnuViewBody_ = AddMenuItem(view, nullptr, "&Body", "", [this] { ViewBody(); });
  mnuVuewHeaders_ = AddMenuItem(view, nullptr, "&Headers", "Ctrl+H", [this] { ViewHeaders(); });
  mnuViewSource_ = AddMenuItem(view, nullptr, "&XML Source", "", [this] { ViewSource(); });
  mnuViewCertificates_ = AddMenuItem(view, nullptr, "&Certificates", "", [this] { ViewCertificates(); });
  // Checkable entries are flipped by Qt itself at each click, so SetView and the View methods set
  // the checks again to keep exactly the current view marked.
  for (QAction* a : {mnuViewBody_, mnuVuewHeaders_, mnuViewSource_, mnuViewCertificates_}) a->setCheckable(true);
  mnuViewBody_->setChecked(true);
  view->addSeparator();
  mnuViewReplies_ = AddMenuItem(view, "mnuViewReplies", "Reply...", "", [this] { ViewReplies(); });

  QMenu* message = menuBar()->addMenu("&Message");
  AddMenuItem(message, nullptr, "&Reply", "", [this] {
    if (windowHooks().mail.onReply) windowHooks().mail.onReply(*this);
  });
  AddMenuItem(message, nullptr, "Reply &All", "", [this] {
    if (windowHooks().mail.onReplyAll) windowHooks().mail.onReplyAll(*this);
  });
  AddMenuItem(message, nullptr, "&Forward", "", [this] {
    if (windowHooks().mail.onForward) windowHooks().mail.onForward(*this);
  });
  mnuMessageBar0_ = message->addSeparator();
  // The command reverses the mark from its old state.
  mnuMessageFlag_ = widgets::AddToggleItem(message, "mnuMessageFlag", "&Priority", [this] { TogglePriority(); });

  // This menu belongs to files_ and is hidden until Load finds attachments in the mail.
  menuBar()->addMenu(files_->mnuAttachments());
  files_->mnuAttachments()->menuAction()->setVisible(false);
  files_->mnuAttachmentsOpen()->setShortcut(QKeySequence("Ctrl+O"));
  files_->mnuAttachmentsSave()->setShortcut(QKeySequence("Ctrl+S"));

  QMenu* help = menuBar()->addMenu("&Help");
  AddMenuItem(help, nullptr, "&Help...", "F1", [this] { ShowHelp(); });
}

// Answers null when there is no record or the message cannot be loaded. The three members must be
// set before Init, since Load reads them. A window that is returned deletes itself when it is
// closed, so the caller does not delete it.
frmMail* OpenMailWindow(const std::shared_ptr<clsMail>& mail, int16_t temp, std::optional<MailMessage> preloaded) {
  if (!mail) return nullptr;
  auto* w = new frmMail();
  w->MailItem = mail;
  w->IsTempMessage = temp;
  w->Preloaded = std::move(preloaded);
  if (!w->Init()) return nullptr;  // the window has closed itself
  return w;
}

// The order matters: Load fills the controls that the layout measures, RestoreWindow sets the
// size, and the window is shown last. A failed load closes the window while loaded_ is still
// false, so FormUnload neither saves the record nor deletes its message file.
bool frmMail::Init() {
  if (!MailItem || !Load()) {
    mDiscard = 1;
    close();
    return false;
  }
  // From here on resizeEvent lays the window out and FormUnload stores its place and its record.
  loaded_ = true;
  ArrangeControls();
  RestoreWindow();
  const ItemPlacement p = RestorePlacement(gItemWindowState, gItemWindowWidth, gItemWindowHeight, 8400, 6700);
  // RestoreWindow has already set the size for state 0, so only the maximized state needs a
  // different call here.
  if (p.state == 2)
    showMaximized();
  else
    show();
  // Arranged once more because showing the window, above all maximized, can change the client
  // area.
  ArrangeControls();

  // The read receipt, while the message file is certainly in place; clearing the request
  // keeps the removal from the store from queuing a "deleted" receipt.
  if (MailItem->MailReceipt == 1) {
    OutboxSendReceipt(*MailItem, 0);
    MailItem->MailReceipt = 0;
  }
  // From now on closing the window saves the mail, unless DeleteMail sets the flag to 1.
  mDiscard = 0;
  return true;
}

// Fills the window from the message file, or from Preloaded if the caller had read it already. The
// file must exist in both cases. False means that it is missing, unreadable or holds no message.
bool frmMail::Load() {
  const std::string path = gDataPath + MailItem->MailFile;
  if (MailItem->MailFile.empty() || modTools::FileExists(path) != 1) return false;
  // Moved out and cleared, so the message is held just once.
  if (Preloaded) {
    mMessage = std::move(*Preloaded);
    Preloaded.reset();
  } else {
    MailMan2 mailman;
    std::optional<MailBundle> bundle = mailman.LoadBundleFile(path);
    if (!bundle || bundle->ItemCount() < 1) return false;
    // A bundle can hold more than one message; the window shows the first.
    mMessage = bundle->MessageAt(0);
  }

  // The message and the record each hold a subject, and both are cut by the same rule. SaveMail
  // writes both back, so for a mail that is kept the shorter subject is what gets stored.
  std::string subject = mMessage.SubjectText();
  if (CutSubject(subject)) mMessage.SetSubjectText(subject);
  std::string cut = MailItem->MailSubject;
  if (CutSubject(cut)) MailItem->MailSubject = cut;
  // The subject, the sender and the addresses show without the marks that steer the
  // direction of text; the stored mail keeps them as received.
  const QString shownSubject = QString::fromStdString(DropDirectionMarks(MailItem->MailSubject));
  setWindowTitle(shownSubject);
  txtSubject_->setText(shownSubject);
  // setText leaves the cursor at the end, so a long text would show its tail; position 0 shows its
  // beginning.
  txtSubject_->setCursorPosition(0);

  txtDateSent_->setText(QString::fromStdString(modApplication::DateAtTime(MailItem->MailDateSent)));
  txtReceived_->setText(QString::fromStdString(modApplication::DateAtTime(MailItem->MailDateReceived)));
  const std::string from = mMessage.FromDisplayName().empty()
                               ? mMessage.FromEmailAddress()
                               : MailItem->MailName() + " <" + mMessage.FromEmailAddress() + ">";
  // A mail signed on behalf of the sender it shows names its signer before that sender, in
  // the valid mark and in the certificate view.
  const std::string signer = DropDirectionMarks(modApplication::SignedOnBehalfBy(*MailItem, mMessage));
  const std::string shownFrom = DropDirectionMarks(from);
  // Empty when nobody signed on behalf of the sender. The text is kept because ViewCertificates
  // needs it later.
  onBehalf_ = signer.empty() ? "" : modApplication::SignedOnBehalfText(signer, shownFrom);
  if (controls::Panel* sign = StatusBar1.Item("sign")) {
    sign->Text = SignedMarkText(signer);
    sign->ToolTip = onBehalf_;
  }
  txtFrom_->setText(QString::fromStdString(SenderBoxText(shownFrom, signer)));
  txtFrom_->setCursorPosition(0);

  widgets::ShownTextBox* boxes[3] = {txtTo_, txtCC_, txtBCC_};
  // A row without addresses hides both its label and its box; ArrangeControls counts the lines
  // from the same lists.
  for (int kind = 0; kind < 3; ++kind) {
    const std::vector<std::string> list = Addresses(mMessage, kind);
    boxes[kind]->setVisible(!list.empty());
    lbl_[2 + kind]->setVisible(!list.empty());
    if (!list.empty()) boxes[kind]->SetShownText(QString::fromStdString(DropDirectionMarks(JoinAddresses(list))));
  }

  std::string headers;
  for (int32_t i = 0; i < mMessage.HeaderCount(); ++i) {
    const std::string name = mMessage.HeaderNameAt(i);
    headers += name + ": " + mMessage.HeaderValue(name) + "\n";
  }
  rtfHeaders_->SetShownText(QString::fromStdString(headers));

  // The attachment list and its menu appear together, and only for a mail that has attachments.
  const bool hasFiles = mMessage.AttachmentCount() > 0;
  files_->Fill(mMessage);
  files_->SetVisible(hasFiles);
  files_->mnuAttachments()->menuAction()->setVisible(hasFiles);

  WebBrowser1_->show();
  // The body page: decoded, cleaned of everything that runs, loads or frames, and with the
  // web links blocked for a sender who is no contact of the mailbox.
  std::string text;
  // An HTML body is used if there is one; otherwise the plain text is turned into HTML, so both
  // take the same way through MakeSafeHTML. Each window gets a new key in its file name, and
  // FormUnload deletes the file.
  if (!mMessage.HtmlBodyText().empty()) {
    mBodyFile = gDataPath + "Temp/mail" + modApplication::NewKey() + ".html";
    text = mMessage.HtmlBodyText();
  } else {
    mBodyFile = gDataPath + "Temp/mail" + modApplication::NewKey() + ".htm";
    text = modText::TextToHTML(mMessage.BodyText());
  }
  // Only the pictures the program wrote for the message are loaded; any other shows its alt
  // text in a small frame, as in the preview.
  linksBlocked_ = modApplication::MailLinksBlocked(*MailItem);
  const std::vector<std::string> pictures = modApplication::MailPictureFiles(*MailItem);
  // Must follow the line that sets linksBlocked_, as the status text depends on it.
  SetStatusText();
  PreviewLoaded = 0;
  // The list of allowed pictures has to be in place before the page is loaded.
  WebBrowser1_->SetAllowedFiles(pictures);
  // The safety step and the file are plain data work: for a large page they are done with the
  // rest of its preparation, away from the window's thread.
  const std::size_t size = text.size();
  // The size is taken beforehand because text is moved into the function. That function carries
  // its own values and not the window's pointer, so it can run on another thread without touching
  // the window.
  WebBrowser1_->NavigateAfter(mBodyFile, size,
                              [text = std::move(text), block = linksBlocked_,
                               shown = modApplication::PicturesShown(pictures), file = mBodyFile] {
                                return modTools::WriteFile(modApplication::MakeSafeHTML(text, block, shown), file);
                              });

  // Just the name is chosen here; the file is written when the mail is printed and deleted by
  // FormUnload.
  mPrintFile = gDataPath + "Temp/mail" + modApplication::NewKey() + ".htm";
  // A mail that is neither signed nor encrypted has nothing to show in this view.
  mnuViewCertificates_->setEnabled(MailItem->MailSigned == 1 || MailItem->MailEncrypted == 1);
  mnuMessageFlag_->setChecked(MailItem->MailPriority == 1);
  jb_[3]->SetFaceColor(mnuMessageFlag_->isChecked() ? widgets::PictureButton::kFaceOn
                                                    : widgets::PictureButton::kFaceDefault);

  // Post is offered for every mailing list, while Owner, Help and Unsubscribe need the matching
  // list header in the mail. The layout later skips the buttons hidden here.
  if (modMail::IsMailingList(mMessage) != 0) {
    shpList_->show();
    lblListName_->setText(QString::fromStdString(modMail::GetReplyAddress(mMessage)));
    cmdList_[0]->show();
    cmdList_[1]->setVisible(!mMessage.HeaderValue("list-owner").empty());
    cmdList_[2]->setVisible(!mMessage.HeaderValue("list-help").empty());
    cmdList_[3]->setVisible(!mMessage.HeaderValue("list-unsubscribe").empty());
  } else {
    shpList_->hide();
  }

  const ReplyEntries entries = ReplyEntriesFor(MailItem->MailResponseType);
  mnuViewReplies_->setEnabled(entries.enabled);
  if (entries.enabled) {
    mnuViewReplies_->setText(QString::fromStdString(entries.menuCaption));
    cmdReplies_->setText(QString::fromStdString(entries.buttonCaption));
    cmdReplies_->setIcon(widgets::IconByName(entries.picture));
  }
  // Called directly so that the icon and the panels are right before the first tick.
  tmrStatusTimer();
  return true;
}

// One panel holds one message, so the attachment warning at spam level 2 comes before the note on
// blocked links. With neither, text and picture are cleared.
void frmMail::SetStatusText() {
  controls::Panel* panel = StatusBar1.Item("text");
  if (MailItem->MailSpamLevel == 2) {
    panel->Text = "Contains attachment type known to spread viruses";
    panel->Picture = "securityhigh";
  } else if (linksBlocked_ == 1) {
    panel->Text = "HTML links blocked for unknown contact";
    panel->Picture = "caution";
  } else {
    panel->Text.clear();
    panel->Picture.clear();
  }
  StatusBar1.Touch();
}

// Compares the record with what is shown, so that a change made to it while the window is open
// appears within a quarter of a second. A mail both signed and encrypted gets the signed icon.
void frmMail::tmrStatusTimer() {
  if (!MailItem) return;
  const std::string icon = MailItem->MailSigned == 1 ? "signed" : MailItem->MailEncrypted == 1 ? "encrypted" : "mail";
  // The last key is remembered so that the window icon is not set anew at every tick.
  if (icon != iconKey_) {
    iconKey_ = icon;
    setWindowIcon(widgets::IconByName(icon));
  }
  bool changed = false;
  // Shows or hides one panel and notes whether anything changed. The two error panels pass mayHide
  // as false: once shown they stay for the life of the window, even if the record's state changes
  // afterwards.
  auto show = [&](const char* key, bool on, bool mayHide) {
    controls::Panel* p = StatusBar1.Item(key);
    if (!p) return;
    if (on && !p->Visible) {
      p->Visible = true;
      changed = true;
    } else if (!on && mayHide && p->Visible) {
      p->Visible = false;
      changed = true;
    }
  };
  const clsMail& m = *MailItem;
  show("html", m.MailHasHTML == 1, true);
  show("priority", mnuMessageFlag_->isChecked(), true);
  show("encrypt", m.MailEncrypted == 1 && m.MailEncryptedOK == 1, true);
  show("encrypterror", m.MailEncrypted == 1 && m.MailEncryptedOK != 1, false);
  show("sign", m.MailSigned == 1 && m.MailSignedValid == 1, true);
  show("signerror", m.MailSigned == 1 && m.MailSignedValid != 1, false);
  // Without a change the status bar is left alone, which is the usual case at four ticks a second.
  if (changed) StatusBar1.Touch();
}

// ---------------------------------------------------------------- close

void frmMail::closeEvent(QCloseEvent* event) {
  // The event is accepted whatever happened, so closing cannot be cancelled from here.
  FormUnload();
  event->accept();
}

// The work of closing, reached from closeEvent, CloseAll and the destructor. The flag is set
// first, so later calls, or one made during the work, do nothing.
void frmMail::FormUnload() {
  if (unloaded_) return;
  unloaded_ = true;
  tmrStatus_.stop();
  files_->tmrFiles().stop();
  // A window that failed to load was not shown at its restored size and must not overwrite the
  // stored place.
  if (loaded_) {
    const widgets::StoredPlace place = widgets::PlaceOf(*this, size());
    gItemWindowState = place.state;
    gItemWindowWidth = place.width;
    gItemWindowHeight = place.height;
  }
  // The names are empty if the window closes before Load has chosen them.
  if (!mBodyFile.empty()) modTools::DeleteFileLiteral(mBodyFile);
  if (!mPrintFile.empty()) modTools::DeleteFileLiteral(mPrintFile);
  // The copy that ViewSource may have written.
  if (MailItem && !MailItem->MailFile.empty())
    modTools::DeleteFileLiteral(gDataPath + "Temp/" + modTools::SafeFileName(MailItem->MailFile));
  // Three outcomes: a normal mail with mDiscard 0 is saved; with mDiscard 1 its file is put down
  // for deletion; a temporary mail loses its file and pictures whatever mDiscard says. After a
  // failed load none of this runs.
  if (loaded_ && MailItem) {
    if (mDiscard != 1 && IsTempMessage != 1) {
      SaveMail();
    } else if (mDiscard == 1 && IsTempMessage != 1) {
      // Deleted for good: the message file stayed on disk while the window was open, and
      // goes once the stores that name it no more are saved.
      DeleteDataFileAfterSave(MailItem->MailFile);
    }
    if (IsTempMessage == 1) {
      modTools::DeleteFileLiteral(gDataPath + MailItem->MailFile);
      MailItem->DeletePictures();
    }
  }
  vt::WindowClosed();
}

// Puts the record back into the store with the priority from the menu's check mark, which is where
// TogglePriority keeps it until now.
void frmMail::SaveMail() {
  MailItem->MailPriority = mnuMessageFlag_->isChecked() ? 1 : 0;
  // Written whole to a temporary name and renamed over the file: a failure keeps the file
  // that was there, and the record comes back either way.
  (void)mMessage.WriteXmlFile(gDataPath + MailItem->MailFile);
  // A mail that was opened in a window counts as read once it is closed.
  MailItem->MailRead = 1;
  gMails.Add(MailItem);
  controls::ListView& list = vt::frmMain().messageList.rows;
  // Rows count from 1. If the mail has no row in the main window's list, the selection there stays
  // as it is.
  const int32_t at = list.IndexOf(MailItem->MailFile);
  if (at >= 1) list.SelectOnly(at);
}

// ---------------------------------------------------------------- links

void frmMail::OnLink(const std::string& url) {
  // Until the page has reported that it is complete, requests to open an address are ignored.
  if (PreviewLoaded != 1) return;
  if (StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://") || StartsWithNoCase(url, "mailto:"))
    (void)shell().OpenUrl(url);
}

// ---------------------------------------------------------------- views

void frmMail::SetView(MailView view) {
  // Choosing the current view changes nothing, which is why the View methods restore the check
  // mark themselves.
  if (view == view_) return;
  view_ = view;
  mnuViewBody_->setChecked(view == MailView::Body);
  mnuVuewHeaders_->setChecked(view == MailView::Headers);
  mnuViewSource_->setChecked(view == MailView::Source);
  mnuViewCertificates_->setChecked(view == MailView::Certificates);
  // Which controls a view shows is decided in one place; the attachment list also depends on
  // whether the mail has any.
  const ViewControls c = ControlsOfView(view, mMessage.AttachmentCount() > 0);
  WebBrowser1_->setVisible(c.body);
  files_->SetVisible(c.files);
  rtfHeaders_->setVisible(c.headers);
  wbSource_->setVisible(c.source);
  txtCert_->setVisible(c.cert);
}

// Qt has already flipped the check mark when this runs. Choosing the view that is showing would
// leave it unmarked, so the mark is put back; the other three View methods do the same.
void frmMail::ViewBody() {
  if (view_ == MailView::Body) {
    mnuViewBody_->setChecked(true);
    return;
  }
  SetView(MailView::Body);
}

void frmMail::ViewHeaders() {
  if (view_ == MailView::Headers) {
    mnuVuewHeaders_->setChecked(true);
    return;
  }
  SetView(MailView::Headers);
}

void frmMail::ViewSource() {
  if (view_ == MailView::Source) {
    mnuViewSource_->setChecked(true);
    return;
  }
  SetView(MailView::Source);
  // The source is written out from the loaded message each time the view is entered. The earlier
  // copy is deleted first, and the page is loaded only after a successful write. FormUnload
  // removes the file.
  const std::string path = gDataPath + "Temp/" + modTools::SafeFileName(MailItem->MailFile);
  modTools::DeleteFileLiteral(path);
  if (mMessage.WriteXmlFile(path) == 1) wbSource_->Navigate(path);
}

void frmMail::ViewCertificates() {
  if (view_ == MailView::Certificates) {
    mnuViewCertificates_->setChecked(true);
    return;
  }
  SetView(MailView::Certificates);
  // Built anew on each switch to this view, from the record as it is then.
  txtCert_->setPlainText(QString::fromStdString(CertificateText(*MailItem, onBehalf_)));
}

void frmMail::ViewReplies() {
  if (!MailItem) return;
  // Replies are looked up by message ID within the mail's account; a result other than 1 is
  // reported as nothing found.
  if (InboxOpenReplies(MailItem->MailMessageID(), MailItem->MailAccount, windowHooks().mail.openLetterWindow) != 1)
    dialogs().MsgBox("No replies or forwards could be found for this item", MsgButtons::OK, MsgIcon::Exclamation,
                     "No items found");
}

// ---------------------------------------------------------------- mailing lists

void frmMail::RunListCommand(ListCommand command) {
  // The mail's list headers decide what the command becomes: a web address to open, a letter to
  // write, or nothing.
  const ListAction action = ListActionFor(command, mMessage);
  if (action.kind == ListAction::Web) {
    (void)shell().OpenUrl(action.url);
    return;
  }
  if (action.kind != ListAction::Letter || !windowHooks().mail.openLetterWindow) return;
  // The new letter goes into the mail's own account and folder, with the recipient and subject
  // taken from the list's header.
  auto letter = std::make_shared<clsLetter>();
  letter->LetterFile = "Letter" + modApplication::NewKey() + ".xml";
  letter->LetterAccount = MailItem->MailAccount;
  letter->LetterFolder = MailItem->MailFolder;
  letter->LetterTo = action.to;
  letter->LetterSubject = action.subject;
  // If the letter window does not open, the mail must not be marked as answered.
  if (!windowHooks().mail.openLetterWindow(letter)) return;
  MailItem->MailResponseType = 1;
  MailItem->MailResponseDate = Now();
  // The new response type can change the layout, so the strip about the reply appears without
  // waiting for a resize.
  ArrangeControls();
}

// ---------------------------------------------------------------- Save As, delete, priority

void frmMail::SaveAs() {
  if (gReady != 1) return;
  // Lives until the method returns, so it spans the file dialog and the message boxes that follow.
  ReadyHold ready;
  const std::string p = dialogs().SaveFileName(
      "Save Mail", "Message (*.eml)|*.eml|XML File (*.xml)|*.xml|MHT File (*.mht)|*.mht|Text File (*.txt)|*.txt|",
      "Email");
  if (p.empty()) return;
  // The ending of the chosen name decides the format, not the filter picked in the dialog;
  // Mail.EML is saved as a message because case is ignored.
  const std::string ext = ToLowerAscii(modTools::GetExtension(p));
  bool saved = false;
  if (ext == "eml") {
    saved = mMessage.SaveEmlFile(p);
  } else if (ext == "xml") {
    saved = mMessage.WriteXmlFile(p);
  } else if (ext == "mht") {
    saved = mMessage.SaveMhtFile(p);
  } else if (ext == "txt") {
    // A text file gets the body alone, without the headers.
    saved = modTools::AtomicWriteFile(p, CrlfText(mMessage.BodyText()));
  } else {
    dialogs().MsgBox(
        "A mail is saved as a message (.eml), an XML file (.xml), an MHT file (.mht) or a text file "
        "(.txt): choose a name that ends in one of these.",
        MsgButtons::OK, MsgIcon::Exclamation, "Save Mail");
    return;
  }
  if (!saved)
    dialogs().MsgBox("The mail could not be saved to " + p + ".", MsgButtons::OK, MsgIcon::Exclamation, "Save Mail");
}

// Deleting has two stages. Outside the account's junk folder the mail is moved there, and the save
// on closing stores the new folder. A mail already in it, or in an account without one, is
// discarded for good. Temporary mails are left alone.
void frmMail::DeleteMail() {
  if (!MailItem || IsTempMessage == 1) return;
  const std::string junk = gFolders.FindJunkFolder(MailItem->MailAccount);
  if (!junk.empty() && junk != MailItem->MailFolder) {
    MailItem->MailFolder = junk;
  } else {
    // The pictures go at once, while the message file waits for FormUnload.
    MailItem->DeletePictures();
    mDiscard = 1;
  }
  // Comes last because closing reads mDiscard and the folder set above.
  close();
}

// The button and the menu entry both come here, and the check mark is reversed by hand. It holds
// the state while the window is open; the record is updated by SaveMail. The button's color and
// the status panel must follow it.
void frmMail::TogglePriority() {
  if (IsTempMessage == 1) return;
  mnuMessageFlag_->setChecked(!mnuMessageFlag_->isChecked());
  jb_[3]->SetFaceColor(mnuMessageFlag_->isChecked() ? widgets::PictureButton::kFaceOn
                                                    : widgets::PictureButton::kFaceDefault);
  tmrStatusTimer();
}

// Copies from whichever control has the keyboard focus, trying the kinds in turn. With no focused
// widget both casts give null and the mail body is used.
void frmMail::EditCopy() {
  QWidget* w = QApplication::focusWidget();
  if (auto* line = qobject_cast<QLineEdit*>(w)) {
    // Without a selection the clipboard keeps what it had.
    if (line->hasSelectedText()) {
      QApplication::clipboard()->clear();
      QApplication::clipboard()->setText(line->selectedText());
    }
  } else if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
    plain->copy();
  } else if (w == rtfHeaders_ || w == txtTo_ || w == txtCC_ || w == txtBCC_) {
    // The cast is valid because the comparison lets through just these four boxes, which are all
    // text edits.
    static_cast<QTextEdit*>(w)->copy();
  } else {
    WebBrowser1_->copy();
  }
}

// Picks its target by the same tests as EditCopy, so that Select All followed by Copy acts on one
// control.
void frmMail::EditSelectAll() {
  QWidget* w = QApplication::focusWidget();
  if (auto* line = qobject_cast<QLineEdit*>(w)) {
    line->selectAll();
  } else if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
    plain->selectAll();
  } else if (w == rtfHeaders_ || w == txtTo_ || w == txtCC_ || w == txtBCC_) {
    static_cast<QTextEdit*>(w)->selectAll();
  } else {
    WebBrowser1_->selectAll();
  }
}

// ---------------------------------------------------------------- printing

std::string frmMail::PrintHeaderHTML() const {
  // The values come from the record, except the attachment names, which the message itself
  // supplies.
  modApplication::PrintHeaderValues v;
  v.fromName = MailItem->MailFromName;
  v.fromEmail = MailItem->MailFromEmail;
  v.sent = MailItem->MailDateSent;
  v.to = MailItem->MailTo();
  v.cc = MailItem->MailCC();
  v.bcc = MailItem->MailBCC();
  v.subject = MailItem->MailSubject;
  for (int32_t i = 0; i < mMessage.AttachmentCount(); ++i) v.attachments.push_back(mMessage.AttachmentNameAt(i));
  return modApplication::PrintHeaderHTML(v);
}

// Picks the body as Load does and puts the print header into it. The result has not been through
// the safety step yet; PrintHTML does that before writing it.
std::string frmMail::GetPrintWeb() const {
  const std::string html = !mMessage.HtmlBodyText().empty() ? mMessage.HtmlBodyText()
                                                            : modText::TextToHTML(mMessage.BodyText());
  return modApplication::InsertPrintHeader(html, PrintHeaderHTML());
}

void frmMail::PrintMessage() {
  // Only the headers view prints its own text; the source and certificate views print the mail
  // body, as the body view does.
  if (view_ == MailView::Headers)
    PrintHeaders();
  else
    PrintHTML();
}

void frmMail::PrintHTML() {
  modTools::DeleteFileLiteral(mPrintFile);
  const std::vector<std::string> pictures = modApplication::MailPictureFiles(*MailItem);
  // The safety step runs after the header has been inserted, so it covers both. Link blocking is
  // off (0) for the printed page, whoever the sender is.
  const std::string doc = modApplication::MakeSafeHTML(GetPrintWeb(), 0, modApplication::PicturesShown(pictures));
  if (!modTools::WriteFile(doc, mPrintFile)) {
    mPrintPending = 0;
    dialogs().MsgBox("Print command Error: Cannot write file: " + mPrintFile + " (75)", MsgButtons::OK,
                     MsgIcon::Critical, "Error");
    return;
  }
  // Set before loading, since a small page is finished inside the Navigate call. Afterwards the
  // flag is dropped, unless the page is still being prepared; then it stays 1 beyond the end of
  // this method.
  mPrintPending = 1;
  WebBrowser2_->SetAllowedFiles(pictures);
  WebBrowser2_->Navigate(mPrintFile);
  // A large page is printed once it has been prepared away from the window's thread.
  if (!WebBrowser2_->LoadingAway()) mPrintPending = 0;
}

void frmMail::PrintHeaders() {
  // The dialog works on a copy, so cancelling it leaves the stored settings untouched.
  PrintSettings settings = printSettings_;
  if (!dialogs().PrintDialog("Print", settings)) return;
  printSettings_ = settings;
  std::unique_ptr<QPrinter> printer = widgets::MakePrinter(settings);
  const QTextCursor cursor = rtfHeaders_->textCursor();
  // A selection in the header box limits the printout to that part, put into a document of its
  // own; otherwise the whole text is printed.
  if (cursor.hasSelection()) {
    // What is printed is what is shown, breaks for the layout and all.
    QTextDocument part;
    QTextCursor(&part).insertFragment(cursor.selection());
    part.print(printer.get());
  } else {
    rtfHeaders_->document()->print(printer.get());
  }
}

void frmMail::PageSetup() {
  PrintSettings settings = printSettings_;
  if (dialogs().PageSetup("Page Setup", settings)) printSettings_ = settings;
}

void frmMail::ShowHelp() { modTools::ShowHelpTopic(""); }

// ---------------------------------------------------------------- layout

int32_t frmMail::ClientWidth() const { return pixelsToTwips(client_->width()); }
// Width and height are given in twips, the unit that the layout and the splitter work in.
int32_t frmMail::ClientHeight() const { return pixelsToTwips(client_->height()); }

void frmMail::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  // Resize events also arrive while the window is being built, before there is a mail to lay out.
  if (loaded_) ArrangeControls();
}

// Gathers sizes and states, has ArrangeMail compute the rectangles and applies them. It runs after
// loading, after each resize, during a splitter drag and after a list letter, so everything in it
// must bear repeating. A minimized window is skipped, as its client area gives no useful size.
void frmMail::ArrangeControls() {
  if (isMinimized() || !MailItem) return;
  MailLayoutInput in;
  in.W = ClientWidth();
  in.H = ClientHeight();
  in.temp = IsTempMessage == 1;
  in.sizeFiles = mSizeFiles;
  in.responseType = MailItem->MailResponseType;
  // isHidden tells whether the control itself was hidden. isVisible would also be false while the
  // window is not shown yet, as in the first pass from Init.
  in.listPanel = !shpList_->isHidden();
  in.listPost = !cmdList_[0]->isHidden();
  in.listOwner = !cmdList_[1]->isHidden();
  in.listHelp = !cmdList_[2]->isHidden();
  in.listUnsubscribe = !cmdList_[3]->isHidden();
  in.hasAttachments = mMessage.AttachmentCount() > 0;
  // The status bar is placed with the same 330 twips at the end of this method; the two values
  // must agree.
  in.statusHeight = 330;
  // Captions and dates at least as wide as this system's fonts need.
  for (int i = 0; i < 7; ++i) {
    const QFontMetrics lfm(lbl_[i]->font());
    // The measured caption plus 4 pixels can widen the layout's own label width but not narrow it.
    in.labelWidths[i] = std::max(in.labelWidths[i], pixelsToTwips(lfm.horizontalAdvance(lbl_[i]->text()) + 4));
  }
  const QFontMetrics dfm(txtDateSent_->font());
  // Both date boxes share one width, so the longer text decides.
  for (QLineEdit* box : {txtDateSent_, txtReceived_})
    in.dateWidth = std::max(in.dateWidth, pixelsToTwips(dfm.horizontalAdvance(box->text()) + 8));
  // The recipient rows: one to three lines, measured in their own font.
  const int32_t boxWidth = static_cast<int32_t>(ArrangeMail(in).to.width);
  QTextEdit* boxes[3] = {txtTo_, txtCC_, txtBCC_};
  int32_t* lines[3] = {&in.toLines, &in.ccLines, &in.bccLines};
  for (int kind = 0; kind < 3; ++kind) {
    // CC and BCC are measured against the width of the To box, each in the font of its own box.
    const QFontMetrics fm(boxes[kind]->font());
    *lines[kind] = RecipientLines(Addresses(mMessage, kind), boxWidth, [&fm](const std::string& s) {
      return pixelsToTwips(fm.horizontalAdvance(QString::fromStdString(s)));
    });
  }
  // The second pass. The first was needed for the width of the recipient box, on which the line
  // counts depend, and the line counts in turn move everything below.
  layout_ = ArrangeMail(in);
  // The width the layout settled on is kept, so the next drag or resize starts from what is on the
  // screen.
  mSizeFiles = layout_.sizeFiles;

  // A temporary mail has no place in a folder, so deleting and marking it are not offered;
  // DeleteMail and TogglePriority refuse it as well.
  if (in.temp) {
    jb_[3]->hide();
    jb_[4]->hide();
    mnuFileDelete_->setVisible(false);
    mnuMessageBar0_->setVisible(false);
    mnuMessageFlag_->setVisible(false);
  }
  for (int i = 0; i < layout_.buttonCount; ++i) Place(jb_[i], layout_.buttons[i]);

  Place(shpHeaders_, layout_.headers);
  Place(txtSubject_, layout_.subject);
  Place(txtFrom_, layout_.from);
  Place(txtTo_, layout_.to);
  Place(txtCC_, layout_.cc);
  Place(txtBCC_, layout_.bcc);
  Place(txtDateSent_, layout_.sent);
  Place(txtReceived_, layout_.received);
  txtDateSent_->setCursorPosition(0);
  txtReceived_->setCursorPosition(0);
  txtFrom_->setCursorPosition(0);
  // In the same order as lbl_ was filled: Subject, From, To, CC, BCC, Sent, Received.
  const MailRect* labels[7] = {&layout_.lblSubject, &layout_.lblFrom, &layout_.lblTo,      &layout_.lblCC,
                               &layout_.lblBCC,     &layout_.lblSent, &layout_.lblReceived};
  for (int i = 0; i < 7; ++i) Place(lbl_[i], *labels[i]);
  const QFontMetrics bfm(txtSubject_->font());
  // Shortened from the record's subject each time and not from the text in the box, so widening
  // the window brings the missing part back.
  txtSubject_->setText(QString::fromStdString(SizeText(
      DropDirectionMarks(MailItem->MailSubject), static_cast<int32_t>(std::lround(layout_.subject.width)),
      [&bfm](const std::string& s) { return pixelsToTwips(bfm.horizontalAdvance(QString::fromStdString(s))); })));
  txtSubject_->setCursorPosition(0);

  if (layout_.logShown) {
    Place(shpLog_, layout_.log);
    Place(imgLog_, layout_.imgLog);
    Place(lblLog_, layout_.lblLog);
    Place(cmdReplies_, layout_.cmdReplies);
    const ReplyEntries entries = ReplyEntriesFor(MailItem->MailResponseType);
    imgLog_->setPixmap(widgets::IconByName(entries.picture).pixmap(twips(240), twips(240)));
    // Looked up on each pass, so a reply sent in the meantime gets its date here at the next
    // layout.
    lblLog_->setText(QString::fromStdString(ResponseCaption(MailItem->MailResponseType,
                                                            gLetters.FindReplySentDate(MailItem->MailMessageID()),
                                                            MailItem->MailResponseDate)));
    cmdReplies_->setText(QString::fromStdString(entries.buttonCaption));
    mnuViewReplies_->setEnabled(true);
    mnuViewReplies_->setText(QString::fromStdString(entries.menuCaption));
    shpLog_->show();
  }
  if (layout_.listShown) {
    Place(shpList_, layout_.list);
    Place(imgList_, layout_.imgList);
    Place(lblListName_, layout_.lblListName);
    const MailRect* buttons[4] = {&layout_.listPost, &layout_.listOwner, &layout_.listHelp, &layout_.listUnsubscribe};
    for (int i = 0; i < 4; ++i)
      if (!cmdList_[i]->isHidden()) Place(cmdList_[i], *buttons[i]);
  }

  Place(WebBrowser1_, layout_.body);
  Place(rtfHeaders_, layout_.rtfHeaders);
  Place(wbSource_, layout_.source);
  Place(txtCert_, layout_.cert);
  if (layout_.filesShown) {
    Place(files_->view(), layout_.files);
    files_->view()->setColumnWidth(0, twips(layout_.filesColumn));
    // A layout pass during another view must not bring the attachment list back.
    files_->SetVisible(view_ == MailView::Body);
  }
  statusBar_->setGeometry(0, client_->height() - twips(330), client_->width(), twips(330));
}

// Writes the checked placement back to the shared settings. Size is applied and stored for state 0
// alone; for other states the stored width and height are kept.
void frmMail::RestoreWindow() {
  const ItemPlacement p = RestorePlacement(gItemWindowState, gItemWindowWidth, gItemWindowHeight, 8400, 6700);
  gItemWindowState = p.state;
  if (p.state == 0) {
    gItemWindowWidth = p.width;
    gItemWindowHeight = p.height;
    resize(twips(p.width), twips(p.height));
  }
}

// Coordinates are twips within client_. A drag starts only with the left button, on the splitter
// strip, while the attachment list is showing.
void frmMail::SplitterDown(int32_t x, int32_t y, Qt::MouseButton button) {
  if (files_->Visible() && button == Qt::LeftButton && InSplitter(layout_, x, y)) mSplitting = 1;
}

// While dragging, each move sets a new list width and lays the window out again, so the cursor
// test below already uses the new splitter position.
void frmMail::SplitterMove(int32_t x, int32_t y) {
  if (mSplitting == 1) {
    mSizeFiles = SplitterWidth(ClientWidth(), x);
    ArrangeControls();
  }
  if (files_->Visible() && InSplitter(layout_, x, y))
    client_->setCursor(Qt::SizeHorCursor);
  else
    client_->unsetCursor();
}

void frmMail::SplitterUp() { mSplitting = 0; }

// Watches the mouse on client_ for the splitter and passes every event on to the base class, so
// nothing is swallowed.
bool frmMail::eventFilter(QObject* watched, QEvent* event) {
  if (watched == client_) {
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove ||
        event->type() == QEvent::MouseButtonRelease) {
      auto* me = static_cast<QMouseEvent*>(event);
      const int32_t x = pixelsToTwips(me->position().toPoint().x());
      const int32_t y = pixelsToTwips(me->position().toPoint().y());
      if (event->type() == QEvent::MouseButtonPress) {
        SplitterDown(x, y, me->button());
        // With the mouse grabbed, the drag goes on when the pointer passes over a child control or
        // leaves the window.
        if (mSplitting == 1) client_->grabMouse();
      } else if (event->type() == QEvent::MouseMove) {
        SplitterMove(x, y);
      } else {
        // Must come before SplitterUp, which clears the flag tested here; otherwise the mouse
        // would stay grabbed.
        if (mSplitting == 1) client_->releaseMouse();
        SplitterUp();
      }
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace vt::ui
