/*
 * Edits one mailbox's settings on six tabbed pages, working on its own copy of the account's
 * fields. FromAccount fills that copy and must come before Init, which shows it in the controls.
 * Save sets TheMode and closes through done(), where QueryClose checks the input and CopyBack
 * reads the controls back into the fields; only then does ToAccount have the new values to hand
 * over. Meanwhile a timer reads the stored account and shows its transfer state on two tabs. The
 * away-message recipients are the exception: they are written to the shared contacts at once.
 */
#include "ui/dialogs/frm_account.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTextEdit>
#include <algorithm>
#include <unordered_set>

#include "base/counted_text.h"
#include "base/globals.h"
#include "core/help.h"
#include "core/mailboxes.h"
#include "core/ready_hold.h"
#include "core/startup.h"
#include "platform/shell/dialogs.h"
#include "platform/widgets/icons.h"
#include "platform/widgets/picture_button.h"
#include "platform/widgets/twips.h"
#include "records/contact.h"
#include "records/globals.h"
#include "ui/dialogs/dialog_controls.h"
#include "ui/hooks/window_hooks.h"

namespace vt::ui {

namespace {
// Page frame size (twips); every page takes the Quick Setup frame's size. The width grows
// when the six tabs need more room on this screen.
constexpr int kMinWidth = 9600, H = 5400;
// All in twips. The strip starts at 125 and is 420 high, so the panel starts at 545 and the pages
// at 625, 80 below the panel's upper edge.
constexpr int kTabTop = 125, kTabLeft = 150;
constexpr int kFrameLeft = kTabLeft + 125, kFrameTop = kTabTop + 500;
constexpr int kButtonWidth = 1200, kButtonHeight = 420;
// The arrays of six run in parallel with the tabs and pages_: one index means the same page in all
// of them. Init and the timer also use the bare numbers 1 and 2 for receiving and sending, so a
// new order of tabs has to change those as well.
const char* kTabKeys[6] = {"general", "receiving", "sending", "forwarding", "away", "style"};
const char* kTabCaptions[6] = {"Quick Setup", "Receiving Mail", "Sending Mail", "Forwarding", "Away Message", "Style"};
// An empty caption makes the page a plain widget without a frame.
const char* kFrameCaptions[6] = {"Quick Setup", "Receiving Email", "Sending Email", "", "", "Style and Signature"};
const char* kHelpTopics[6] = {"mailboxes-quicksetup.htm", "mailboxes-receiving.htm", "mailboxes-sending.htm",
                              "mailboxes-forwarding.htm", "mailboxes-away.htm",      "mailboxes-style.htm"};
const char* kSizes[7] = {"8", "10", "12", "14", "18", "24", "36"};

QLabel* Label(QWidget* parent, const QString& text, int left, int top, int width, int height = 300) {
  return PageLabel(parent, text, left, top, width, height);
}
QLineEdit* Text(QWidget* parent, const char* name, int left, int top, int width, bool masked = false) {
  auto* t = new QLineEdit(parent);
  t->setObjectName(name);
  // Only the display is masked; text() still returns what was typed, so these boxes are copied and
  // saved like the others.
  if (masked) t->setEchoMode(QLineEdit::Password);
  PlaceTwips(t, left, top, width, 330);
  return t;
}
QCheckBox* Check(QWidget* parent, const char* name, const QString& caption, int left, int top, int width,
                 bool bold = false) {
  QCheckBox* c = PageCheck(parent, name, caption, left, top, width, 300, bold);
  // As wide as its caption needs in this platform's font, where that is wider.
  c->resize(std::max(c->width(), c->sizeHint().width()), c->height());
  return c;
}
widgets::PictureButton* Button(QWidget* parent, const char* name, const QString& caption, const std::string& picture,
                               int left, int top, int width, int height = kButtonHeight) {
  auto* b = PageButton(parent, name, caption, picture);
  PlaceTwips(b, left, top, width, height);
  return b;
}
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QLineEdit* t) { return t->text().toStdString(); }
// The fields keep their flags as 1 or 0, and Init ticks a box only for exactly 1.
int16_t Flag(const QCheckBox* c) { return c->isChecked() ? 1 : 0; }
// A port as typed: a whole number from 1 to 65535, else -1.
int32_t ParsePort(const QString& text) {
  const QString t = text.trimmed();
  // At most five digits keeps the number far below the int limit, so toInt cannot overflow.
  if (t.isEmpty() || t.size() > 5) return -1;
  // isDigit also accepts the digits of other scripts, which lie above '9' and are refused here. A
  // sign or a point fails too, so "+25" and "25.0" give -1, while "00025" gives 25.
  for (QChar c : t)
    if (!c.isDigit() || c.unicode() > '9') return -1;
  const int v = t.toInt();
  // Zero and five-digit numbers above the range, such as 70000, end here as -1.
  return v >= 1 && v <= 65535 ? v : -1;
}
}  // namespace

// Creates all pages and connections, but the boxes stay empty until Init. The order matters in
// places: the icon names are registered before tabs use them, and the strip is measured before
// anything that depends on the width is placed.
frmAccount::frmAccount(QWidget* owner) : QDialog(owner) {
  setObjectName("frmAccount");
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setModal(true);
  // Counts this window as open. counted_ remembers that the count is still owed a WindowClosed,
  // which done() or the destructor then gives exactly once.
  vt::WindowOpened();
  counted_ = true;
  for (const char* k : {"caution", "verified", "general", "forwarding", "away", "send", "receive", "style"})
    ImageList1.Add(k, k);

  // The tab strip and the panel under it.
  tabs_ = PageTabs(this);
  // Every tab gets an icon for the measuring only, because icons that arrive later would otherwise
  // make the tabs wider than the strip.
  for (int i = 0; i < 6; ++i) {
    tabs_->addTab(kTabCaptions[i]);
    tabs_->setTabIcon(i, widgets::IconByName("general"));  // room for the icons
  }
  // The strip is 250 wider than a page, and 120 is spare room. Tabs that need 10000 twips give W =
  // 9870 and a strip of 10120; tabs that need 9000 give 8870, so the minimum of 9600 applies.
  const int W = std::max(kMinWidth, pixelsToTwips(tabs_->sizeHint().width()) - 250 + 120);
  for (int i = 0; i < 6; ++i) tabs_->setTabIcon(i, QIcon());
  // The height comes to 6025, so the panel ends at 6150, which is 125 below the pages' lower edge
  // at 6025.
  const int tabW = W + 250, tabH = kFrameTop + H + 125 - kTabTop;
  PagePanel(this, kTabLeft, kTabTop + 420, tabW, tabH - 420);
  tabs_->move(twips(kTabLeft), twips(kTabTop));
  tabs_->resize(twips(tabW), twips(420));
  // All six pages lie on the same rectangle, and ShowPage decides which one is seen.
  for (int i = 0; i < 6; ++i) {
    QWidget* page;
    if (*kFrameCaptions[i])
      page = new QGroupBox(kFrameCaptions[i], this);
    else
      page = new QWidget(this);
    page->setObjectName(QString("fra") + kTabKeys[i]);
    PlaceTwips(page, kFrameLeft, kFrameTop, W, H);
    pages_[i] = page;
  }
  // Tabs 1 and 2 get no icon here, since theirs depends on the last transfer and is set by Init
  // and the timer.
  SetTabIcon(0, "general");
  SetTabIcon(3, "forwarding");
  SetTabIcon(4, "away");
  SetTabIcon(5, "style");

  // ---- Quick Setup
  QWidget* p = pages_[0];
  // `box` points to the form's member, so the loop below both creates the edit box and stores it
  // where the other methods find it. The four server and login boxes here are second views of
  // boxes on the Receiving and Sending pages; those others are the ones that get saved.
  struct Row {
    const char* label;
    QLineEdit** box;
    const char* name;
    bool masked;
    const char* hint;
  } rows[] = {
      {"Mailbox name:", &txtName, "txtName", false, "label of this mailbox, such as \"My Account\""},
      {"Your name:", &txtFrom, "txtFrom", false, "your real name as it will appear on outgoing emails"},
      {"Email address:", &txtEmail, "txtEmail", false, "your email address, such as jordan@example.com"},
      {"POP server:", &txtPOPServer2, "txtPOPServer2", false,
       "IP address of your POP3 server, such as pop.example.com"},
      {"Username:", &txtUsername2, "txtUsername2", false, "your username for accessing the POP3 server"},
      {"Password:", &txtPassword2, "txtPassword2", true, "your password for accessing the POP3 server"},
      {"SMTP server:", &txtSMTPServer3, "txtSMTPServer3", false,
       "IP address of your SMTP server, such as smtp.example.com"},
  };
  // Seven rows of 480 end at 3780, which puts the check box at 3840 and the note at 4380, inside
  // the page height of 5400.
  int top = 420;
  for (const Row& r : rows) {
    Label(p, r.label, 240, top + 30, 1400);
    *r.box = Text(p, r.name, 1700, top, 3100, r.masked);
    // The hint takes the rest of the row less a margin of 200, so it grows with the page: 4450
    // twips at the minimum width. Its height of 450 leaves room for a wrapped line.
    QLabel* hint = Label(p, r.hint, 4950, top + 45, W - 4950 - 200, 450);
    QFont f = hint->font();
    f.setPointSizeF(f.pointSizeF() * 0.9);
    hint->setFont(f);
    hint->setStyleSheet("color: #505050");
    top += 480;
  }
  cbxPoll = Check(p, "cbxPoll", "Send and receive mail for this account", 1700, top + 60, 5000);
  QLabel* note = Label(p, "Note:", 240, top + 600, 700);
  QFont nf = note->font();
  nf.setBold(true);
  note->setFont(nf);
  Label(p, "This information is usually all that is required to create a working mailbox", 950, top + 600, W - 1200,
        420);

  // ---- Receiving Mail
  p = pages_[1];
  Label(p, "POP server:", 240, 450, 1200);
  txtPopServer = Text(p, "txtPopServer", 1500, 420, 2600);
  Label(p, "Username:", 240, 870, 1200);
  txtUsername = Text(p, "txtUsername", 1500, 840, 2600);
  Label(p, "Password:", 240, 1290, 1200);
  txtPassword = Text(p, "txtPassword", 1500, 1260, 2600, true);
  Label(p, "Port:", 240, 1710, 1200);
  txtPOPPort = Text(p, "txtPOPPort", 1500, 1680, 900);
  cbPOPSecure = Check(p, "cbPOPSecure", "Secure connection", 2520, 1695, 2100);
  top = 2160;
  struct Box {
    QCheckBox** box;
    const char* name;
    const char* caption;
    bool bold;
  } boxes[] = {
      {&cbxReceipts, "cbxReceipts", "Return receipts to known contacts", false},
      {&cbxUnzip, "cbxUnzip", "Unzip attachments when received", false},
      {&cbxWarning, "cbxWarning", "Play sound for new messages", false},
      {&cbxSound, "cbxSound", "Play sound for new mail", false},
      {&cbCopy, "cbCopy", "Leave a copy of mails on server", false},
      {&cbPriorityAlerts, "cbPriorityAlerts", "Warning for priority emails", false},
      {&cbNoReceipts, "cbNoReceipts", "Delete receipts when received", false},
      {&cbMessagesAll, "cbMessagesAll", "Allow messages from unknown contacts", false},
      {&cbSpam, "cbSpam", "Apply spam filters", true},
  };
  // Nine boxes in steps of 330 start at 2160, so the last one starts at 4800 and ends at 5100. The
  // page has no room for a tenth.
  for (const Box& b : boxes) {
    *b.box = Check(p, b.name, b.caption, 240, top, 3900, b.bold);
    top += 330;
  }
  Label(p, " Result of last polling attempt:", 4800, 420, W - 4800 - 200);
  txtReceiveLog = PageMemo(p, "txtReceiveLog", 4800, 720, W - 4800 - 200, H - 720 - 200);
  // Init fills this from a file; nothing is read back from it.
  txtReceiveLog->setReadOnly(true);

  // ---- Sending Mail
  p = pages_[2];
  // Builds one server group and stores its controls through the given member addresses, so both
  // servers share one layout. It uses `p` by reference and therefore builds on whichever page is
  // current at the call.
  auto smtpGroup = [&](const char* caption, int gtop, QLineEdit** server, const char* sn, QLineEdit** user,
                       const char* un, QLineEdit** pass, const char* pn, QLineEdit** port, const char* portName,
                       QCheckBox** secure, const char* secName) {
    auto* g = new QGroupBox(caption, p);
    PlaceTwips(g, 200, gtop, 4700, 2130);
    Label(g, "Server address:", 150, 390, 1500);
    *server = Text(g, sn, 1700, 360, 2850);
    Label(g, "Username:", 150, 780, 1500);
    *user = Text(g, un, 1700, 750, 2850);
    Label(g, "Password:", 150, 1170, 1500);
    *pass = Text(g, pn, 1700, 1140, 2850, true);
    Label(g, "Port:", 150, 1560, 1500);
    *port = Text(g, portName, 1700, 1530, 900);
    *secure = Check(g, secName, "Secure connection", 2700, 1545, 1950);
    // Inside the group's frame, closer to the port box where the caption needs it.
    const int room = g->width() - twips(90) - (*secure)->width();
    // `room` is the farthest right the check box may start and still end 90 twips inside the
    // frame. A box beyond it moves left, but no closer than 4 pixels to the port box; if both
    // cannot be met, that gap wins.
    if ((*secure)->x() > room) (*secure)->move(std::max((*port)->geometry().right() + 4, room), (*secure)->y());
  };
  // The groups are 2130 high: the first ends at 2490 and the second, from 2580, at 4710, just
  // above the receipts box at 4860.
  smtpGroup("Default SMTP Server", 360, &txtSMTPServer, "txtSMTPServer", &txtSMTPUsername, "txtSMTPUsername",
            &txtSMTPPassword, "txtSMTPPassword", &txtSMTPPort, "txtSMTPPort", &cbSMTPSecure, "cbSMTPSecure");
  smtpGroup("Alternate SMTP Server", 2580, &txtSMTPServer2, "txtSMTPServer2", &txtSMTPUsername2, "txtSMTPUsername2",
            &txtSMTPPassword2, "txtSMTPPassword2", &txtSMTP2Port, "txtSMTP2Port", &cbSMTP2Secure, "cbSMTP2Secure");
  cbRequestReceipts = Check(p, "cbRequestReceipts", "Request receipts for sent mails", 240, 4860, 4000);
  Label(p, "Results of last attempted send:", 5100, 420, W - 5100 - 200);
  txtSendLog = PageMemo(p, "txtSendLog", 5100, 720, W - 5100 - 200, H - 720 - 200);
  txtSendLog->setReadOnly(true);

  // ---- Forwarding
  p = pages_[3];
  cbForward = Check(p, "cbForward", "Forward Emails", 240, 240, 4000, true);
  Label(p,
        "Use this option to send a copy of all emails received by this account to the recipients specified below:", 240,
        660, W - 480, 480);
  // This button and the controls below it can be used only while cbForward is ticked;
  // UpdateControls sees to that.
  cmdAddresses = Button(p, "cmdAddresses", "Edit Recipients", "addressbook", 240, 1200, 1900);
  txtForward = PageMemo(p, "txtForward", 240, 1740, W - 480, 2600);
  cbxNoAttchments = Check(p, "cbxNoAttchments", "Remove all attachments from the copy", 240, 4500, 5000);
  cbForwardHeaders = Check(p, "cbForwardHeaders", "Include forwarding headers in the copy", 240, 4860, 5000);

  // ---- Away Message
  p = pages_[4];
  cbResponse = Check(p, "cbResponse", "Use Away Message", 240, 240, 4000, true);
  Label(p,
        "If anyone in this recipient list sends you an email, the message you specify will be sent back to them "
        "(I am away on vacation until July14th.)",
        240, 660, W - 480, 480);
  cmdResponders = Button(p, "cmdResponders", "Edit Recipients", "addressbook", 240, 1200, 1900);
  Label(p, "Message to send to receipients:", 240, 1800, W - 480);
  // A plain-text box in spite of its prefix, so the reply is kept without formatting.
  rtfResponse = PageMemo(p, "rtfResponse", 240, 2100, W - 480, H - 2100 - 240);

  // ---- Style
  p = pages_[5];
  cbxHTMLUse = Check(p, "cbxHTMLUse", "Use this HTML format when creating letters", 240, 420, 5000);
  cmdFont = new QComboBox(p);
  cmdFont->setObjectName("cmdFont");
  PlaceTwips(cmdFont, 240, 840, 2900, 360);
  cmdSize = new QComboBox(p);
  cmdSize->setObjectName("cmdSize");
  PlaceTwips(cmdSize, 3240, 840, 900, 360);
  // The five picture buttons stand 480 apart and are 420 wide. They have no captions, so the tool
  // tips are their only text.
  int bl = 4260;
  cmdHTMLBold = Button(p, "cmdHTMLBold", "", "bold", bl, 810, 420);
  cmdHTMLItalic = Button(p, "cmdHTMLItalic", "", "italic", bl + 480, 810, 420);
  cmdHTMLColor = Button(p, "cmdHTMLColor", "", "textcolor", bl + 960, 810, 420);
  cmdHTMLBack = Button(p, "cmdHTMLBack", "", "backcolor", bl + 1440, 810, 420);
  cmdPicture = Button(p, "cmdPicture", "", "backpicture", bl + 1920, 810, 420);
  cmdHTMLBold->setToolTip("Bold");
  cmdHTMLItalic->setToolTip("Italic");
  cmdHTMLColor->setToolTip("Text colour");
  cmdHTMLBack->setToolTip("Background colour");
  cmdPicture->setToolTip("Background picture");
  auto* sig = new QGroupBox("Signature", p);
  PlaceTwips(sig, 240, 1440, W - 480, H - 1440 - 240);
  txtSignature = new QTextEdit(sig);
  txtSignature->setObjectName("txtSignature");
  // Pasted text loses its formatting right away. CopyBack takes plain text only, so the user sees
  // what will be kept.
  txtSignature->setAcceptRichText(false);
  PlaceTwips(txtSignature, 150, 360, W - 480 - 300, H - 1440 - 240 - 510);

  // ---- Window and buttons
  const int innerW = tabW + 125 + 125, innerH = kButtonHeight + kTabTop + tabH + 125 + 125;
  // The inner height is 6820, so the buttons start at 6275, which is 125 below the panel's end at
  // 6150 and leaves 125 under them.
  setFixedSize(twips(innerW), twips(innerH));
  const int btop = innerH - 125 - kButtonHeight;
  Command1 = Button(this, "Command1", "Save", "save", innerW - 125 - kButtonWidth, btop, kButtonWidth);
  Command2 = Button(this, "Command2", "Cancel", "", innerW - 125 - kButtonWidth - 75 - kButtonWidth, btop,
                    kButtonWidth);
  Command3 = Button(this, "Command3", "Help", "question", 125, btop, kButtonWidth);
  // PageButton switched auto-default off for the other buttons, so Enter means Save wherever the
  // focus is on a button that does not claim the key.
  Command1->setDefault(true);

  // ---- Events
  connect(tabs_, &QTabBar::currentChanged, this, [this](int) {
    // The page must be visible before one of its boxes can take the focus below.
    ShowPage();
    const std::string key = SelectedTab();
    if (key == "general") {
      // These values may have been changed on the other pages, so the second views are brought up
      // to date whenever Quick Setup is shown.
      txtPOPServer2->setText(txtPopServer->text());
      txtUsername2->setText(txtUsername->text());
      txtPassword2->setText(txtPassword->text());
      txtSMTPServer3->setText(txtSMTPServer->text());
      txtName->setFocus();
    } else if (key == "receiving") {
      txtPopServer->setFocus();
    } else if (key == "sending") {
      txtSMTPServer->setFocus();
    } else if (key == "forwarding") {
      cbForward->setFocus();
    } else if (key == "away") {
      cbResponse->setFocus();
    }
  });
  // The other direction: typing in Quick Setup goes straight to the boxes that are saved.
  // textEdited fires for the user's typing and not for setText, so the two directions cannot set
  // each other off and Init does not trigger this.
  connect(txtPOPServer2, &QLineEdit::textEdited, this, [this](const QString& t) { txtPopServer->setText(t); });
  connect(txtUsername2, &QLineEdit::textEdited, this, [this](const QString& t) { txtUsername->setText(t); });
  connect(txtPassword2, &QLineEdit::textEdited, this, [this](const QString& t) { txtPassword->setText(t); });
  connect(txtSMTPServer3, &QLineEdit::textEdited, this, [this](const QString& t) { txtSMTPServer->setText(t); });
  // Line edits have no signal for losing the focus by itself, so the form watches these two boxes
  // through eventFilter.
  txtPopServer->installEventFilter(this);
  txtUsername->installEventFilter(this);
  // `clicked` comes from the user and not from setChecked. Filling the form in Init therefore
  // leaves a stored port alone, and Init has to call UpdateControls itself.
  connect(cbPOPSecure, &QCheckBox::clicked, this, [this] { cbPOPSecure_Click(); });
  connect(cbForward, &QCheckBox::clicked, this, [this] { UpdateControls(); });
  connect(cbResponse, &QCheckBox::clicked, this, [this] { UpdateControls(); });
  connect(cbxHTMLUse, &QCheckBox::clicked, this, [this] { UpdateControls(); });
  connect(cmdAddresses, &QPushButton::clicked, this, [this] { cmdAddresses_Click(); });
  connect(cmdResponders, &QPushButton::clicked, this, [this] { cmdResponders_Click(); });
  connect(cmdHTMLBold, &QPushButton::clicked, this, [this] { cmdHTMLBold_Click(); });
  connect(cmdHTMLItalic, &QPushButton::clicked, this, [this] { cmdHTMLItalic_Click(); });
  connect(cmdHTMLColor, &QPushButton::clicked, this, [this] { cmdHTMLColor_Click(); });
  connect(cmdHTMLBack, &QPushButton::clicked, this, [this] { cmdHTMLBack_Click(); });
  connect(cmdPicture, &QPushButton::clicked, this, [this] { cmdPicture_Click(); });
  connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
  connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
  connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
  connect(&tmrTabs, &QTimer::timeout, this, [this] { tmrTabs_Timer(); });
  // Two ticks a second; each tick turns a warning icon on or off.
  tmrTabs.start(500);

  tabs_->setCurrentIndex(0);
  // The first tab became current when it was added, so the line above emits no signal and the
  // first page has to be shown by hand.
  ShowPage();
}

// Covers a dialog that is destroyed without passing through done(), so that the count of open
// windows still goes down.
frmAccount::~frmAccount() {
  if (counted_) vt::WindowClosed();
}

// One field list drives both directions, so a field added to it is copied in and out alike.
// AccountKey is copied apart from the list; the log files, the contacts and the stored account are
// all found by it.
void frmAccount::FromAccount(const clsAccount& a) {
#define VT_IN(f) f = a.f;
  VT_FRM_ACCOUNT_FIELDS(VT_IN)
#undef VT_IN
  AccountKey = a.AccountKey;
}

// Meant for after an accepted close. Before CopyBack the fields hold the old values, and after
// Cancel they may still hold a colour or picture the user picked, since those handlers write to
// the fields directly.
void frmAccount::ToAccount(clsAccount& a) const {
#define VT_OUT(f) a.f = f;
  VT_FRM_ACCOUNT_FIELDS(VT_OUT)
#undef VT_OUT
}

// The key is kept in icons_ because a QIcon cannot be asked for its name, and the timer has to
// know which icon is showing. An empty key removes the icon.
void frmAccount::SetTabIcon(int index, const std::string& key) {
  icons_[index] = key;
  tabs_->setTabIcon(index, key.empty() ? QIcon() : widgets::IconByName(ImageList1.Resource(key)));
}

std::string frmAccount::TabIcon(const std::string& key) const {
  const int i = TabIndexOf(kTabKeys, 6, key);
  return i == -1 ? "" : icons_[i];
}

std::string frmAccount::SelectedTab() const { return CurrentTabKey(tabs_, kTabKeys, 6); }

void frmAccount::SelectTab(const std::string& key) { SelectTabKey(tabs_, kTabKeys, 6, key); }

// Gives nullptr for an unknown key, so callers must check.
QWidget* frmAccount::Page(const std::string& key) const {
  const int i = TabIndexOf(kTabKeys, 6, key);
  return i == -1 ? nullptr : pages_[i];
}

void frmAccount::ShowPage() { ShowOnlyPage(pages_, tabs_->currentIndex()); }

// Needs the fields from FromAccount. A flag is ticked only when it is exactly 1; any other value
// shows as off and is saved as 0.
void frmAccount::Init() {
  txtName->setText(Q(AccountName));
  txtFrom->setText(Q(AccountFrom));
  txtEmail->setText(Q(AccountEmail));
  cbxPoll->setChecked(AccountPoll == 1);
  txtPopServer->setText(Q(MailHost));
  txtUsername->setText(Q(PopUsername));
  txtPassword->setText(Q(PopPassword));
  // The second views start with the same values, since setText does not pass them on between the
  // pages.
  txtPOPServer2->setText(Q(MailHost));
  txtUsername2->setText(Q(PopUsername));
  txtPassword2->setText(Q(PopPassword));
  txtSMTPServer3->setText(Q(SmtpHost));
  txtPOPPort->setText(QString::number(PopPort));
  cbPOPSecure->setChecked(PopSecure == 1);
  cbxReceipts->setChecked(AccountReceipts == 1);
  cbxUnzip->setChecked(AccountUnzip == 1);
  cbxWarning->setChecked(AccountMessageSound == 1);
  cbxSound->setChecked(AccountSound == 1);
  cbCopy->setChecked(AccountPollCopy == 1);
  cbPriorityAlerts->setChecked(AccountPriorityAlerts == 1);
  cbNoReceipts->setChecked(AccountNoReceipts == 1);
  cbMessagesAll->setChecked(AccountMessagesAll == 1);
  cbSpam->setChecked(AccountSpamFilter == 1);
  txtSMTPServer->setText(Q(SmtpHost));
  txtSMTPUsername->setText(Q(SmtpUsername));
  txtSMTPPassword->setText(Q(SmtpPassword));
  txtSMTPPort->setText(QString::number(SmtpPort));
  cbSMTPSecure->setChecked(SmtpSecure == 1);
  txtSMTPServer2->setText(Q(Smtp2Host));
  txtSMTPUsername2->setText(Q(Smtp2Username));
  txtSMTPPassword2->setText(Q(Smtp2Password));
  txtSMTP2Port->setText(QString::number(Smtp2Port));
  cbSMTP2Secure->setChecked(Smtp2Secure == 1);
  cbRequestReceipts->setChecked(AccountRequestReceipts == 1);
  cbForward->setChecked(AccountForwardUse == 1);
  txtForward->setPlainText(Q(AccountForwardEmail));
  cbxNoAttchments->setChecked(AccountForwardNoAttachments == 1);
  cbForwardHeaders->setChecked(AccountForwardHeaders == 1);
  cbResponse->setChecked(AccountResponseUse == 1);
  rtfResponse->setPlainText(Q(AccountResponseText));
  // Style page.
  cbxHTMLUse->setChecked(AccountHTMLUse == 1);
  // Bold and italic have no field of their own while the dialog is open: the button's face colour
  // is the state. kFaceOn means on. The colour button's face is never changed here, so it supplies
  // the normal colour for off. CopyBack reads the state the same way.
  cmdHTMLBold->SetFaceColor(AccountHTMLBold == 1 ? widgets::PictureButton::kFaceOn : cmdHTMLColor->FaceColor());
  cmdHTMLItalic->SetFaceColor(AccountHTMLItalic == 1 ? widgets::PictureButton::kFaceOn : cmdHTMLColor->FaceColor());
  txtSignature->setPlainText(Q(AccountSignature));
  FillFonts();
  FillSizes();
  // The transfer program's last results.
  txtReceiveLog->setPlainText(Q(modTools::ReadCountedText(gDataPath + "Temp/LogReceive" + AccountKey + ".dat")));
  // Both logs carry the mailbox key in their name: key K7 reads LogReceiveK7.dat and
  // LogSendK7.dat, so mailboxes do not mix.
  txtSendLog->setPlainText(Q(modTools::ReadCountedText(gDataPath + "Temp/LogSend" + AccountKey + ".dat")));
  // Has to follow the check boxes, whose states it reads.
  UpdateControls();
  // A mailbox that is not in gAccounts, or is not polled there, has no result to show and keeps
  // its two tabs as they are until the first tick.
  auto stored = gAccounts.Item(AccountKey);
  if (stored && stored->AccountPoll == 1) {
    // An empty message means that nothing was reported, so it counts as no failure, just like
    // "OK".
    auto failed = [](const std::string& m) { return !m.empty() && m != "OK"; };
    SetTabIcon(1, failed(AccountReceiveMsg) ? "caution" : "verified");
    SetTabIcon(2, failed(AccountSendMsg) ? "caution" : "verified");
  }
}

// Enables the forwarding and away controls by their check boxes. Disabled controls keep their
// contents, and CopyBack saves them all the same, so switching forwarding off does not lose the
// list.
void frmAccount::UpdateControls() {
  const bool fwd = cbForward->isChecked();
  for (QWidget* w : {static_cast<QWidget*>(cmdAddresses), static_cast<QWidget*>(txtForward),
                     static_cast<QWidget*>(cbxNoAttchments), static_cast<QWidget*>(cbForwardHeaders)})
    w->setEnabled(fwd);
  cmdResponders->setEnabled(cbResponse->isChecked());
  rtfResponse->setEnabled(cbResponse->isChecked());
  for (QWidget* w : {static_cast<QWidget*>(cmdFont), static_cast<QWidget*>(cmdSize), static_cast<QWidget*>(cmdHTMLBack),
                     static_cast<QWidget*>(cmdHTMLBold), static_cast<QWidget*>(cmdHTMLColor),
                     static_cast<QWidget*>(cmdHTMLItalic), static_cast<QWidget*>(cmdPicture)})
    w->setEnabled(true);
}

void frmAccount::tmrTabs_Timer() {
  // Looked up again on each tick, so a result that arrives while the dialog is open shows up,
  // whereas Init's icons come from the form's own copy.
  auto stored = gAccounts.Item(AccountKey);
  if (stored && stored->AccountPoll == 1) {
    // With a failure the icon alternates: "receive", then "caution", then "receive" again, one
    // full change a second. Once the message is empty or "OK" the plain icon returns, whichever
    // one was showing.
    auto blink = [&](int index, const std::string& msg, const char* plain) {
      if (!msg.empty() && msg != "OK")
        SetTabIcon(index, icons_[index] == plain ? "caution" : plain);
      else
        SetTabIcon(index, plain);
    };
    blink(1, stored->AccountReceiveMsg, "receive");
    blink(2, stored->AccountSendMsg, "send");
  } else {
    SetTabIcon(1, "receive");
    SetTabIcon(2, "send");
  }
}

// Only looks at the event and passes it on, so the boxes still handle their own loss of focus.
// FocusOut also comes when the user switches to another window; the handlers fill only empty
// boxes, so repeated calls change nothing further.
bool frmAccount::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut) {
    if (watched == txtPopServer) txtPopServer_LostFocus();
    if (watched == txtUsername) txtUsername_LostFocus();
  }
  return QDialog::eventFilter(watched, event);
}

void frmAccount::txtPopServer_LostFocus() {
  // The host alone: a port typed with the POP server is the POP server's.
  if (txtSMTPServer->text().isEmpty()) txtSMTPServer->setText(Q(SplitServerAddress(S(txtPopServer)).host));
}

void frmAccount::txtUsername_LostFocus() {
  // A first guess for mailboxes whose username is the address; an address already entered is kept.
  if (txtEmail->text().isEmpty()) txtEmail->setText(txtUsername->text());
}

void frmAccount::cbPOPSecure_Click() {
  // Only the standard port follows the box; a port the user chose stays.
  const bool secure = cbPOPSecure->isChecked();
  // The box has already changed when this runs. Ticking it turns 110 into 995 and clearing it
  // turns 995 into 110, the standard POP3 ports without and with TLS. A port such as 2110 matches
  // neither and stays.
  if (ParsePort(txtPOPPort->text()) == (secure ? 110 : 995)) txtPOPPort->setText(secure ? "995" : "110");
}

void frmAccount::cmdAddresses_Click() {
  AddressBookResult r;
  {
    // The hold lasts for the inner block only, so it ends as soon as the address book returns.
    ReadyHold hold;
    if (windowHooks().addressBook)
      r = windowHooks().addressBook(this, txtForward->toPlainText().toStdString(), AccountKey);
  }
  // Without a hook, or with nothing chosen, the result is empty and the present list stays.
  if (!r.addresses.empty()) txtForward->setPlainText(Q(r.addresses));
}

// The recipients are not a field of the account but a flag on each of this mailbox's contacts. The
// flagged addresses are gathered into a list, the address book edits it, and the flags are set
// from the answer, without waiting for Save.
void frmAccount::cmdResponders_Click() {
  std::string list;
  // The collections count from 1, so the loop includes count().
  for (int32_t i = 1; i <= gContacts.count(); ++i) {
    auto c = gContacts.Item(i);
    if (c && c->ContactAccountKey == AccountKey && c->ContactResponse == 1) {
      if (!list.empty()) list += "; ";
      list += c->ContactEmail();
    }
  }
  if (!windowHooks().addressBook) return;
  AddressBookResult r = windowHooks().addressBook(this, list, AccountKey);
  // The mode decides here and not the list: an empty list that was saved clears all recipients,
  // while one that was not saved must change nothing.
  if (r.SaveMode != 1) return;
  // A contact is a recipient when the list names its whole address (any case): ann@x.org
  // is not one because joann@x.org is.
  std::unordered_set<std::string> chosen;
  // Both sides go through ContactAddressKey, so they are compared in the same form, and an address
  // listed twice counts once.
  for (const std::string& entry : AddressListEntries(r.addresses)) chosen.insert(ContactAddressKey(entry));
  for (int32_t i = 1; i <= gContacts.count(); ++i) {
    auto c = gContacts.Item(i);
    if (!c || c->ContactAccountKey != AccountKey) continue;
    // Sets 0 as well as 1, so contacts taken off the list lose their flag. A listed address that
    // belongs to no contact of this mailbox has nothing to mark.
    c->ContactResponse = chosen.count(ContactAddressKey(c->ContactEmail())) != 0 ? 1 : 0;
  }
}

void frmAccount::cmdHTMLBold_Click() {
  // Flips the state that the face colour stands for; nothing reaches AccountHTMLBold before
  // CopyBack.
  cmdHTMLBold->SetFaceColor(cmdHTMLBold->FaceColor() == widgets::PictureButton::kFaceOn
                                ? cmdHTMLColor->FaceColor()
                                : widgets::PictureButton::kFaceOn);
}

void frmAccount::cmdHTMLItalic_Click() {
  cmdHTMLItalic->SetFaceColor(cmdHTMLItalic->FaceColor() == widgets::PictureButton::kFaceOn
                                  ? cmdHTMLColor->FaceColor()
                                  : widgets::PictureButton::kFaceOn);
}

void frmAccount::cmdHTMLColor_Click() {
  const int32_t c = dialogs().ChooseColour("Text Colour", AccountHTMLColor);
  // A negative result means no choice. Zero has to pass, because it is black.
  if (c >= 0) AccountHTMLColor = c;
}

void frmAccount::cmdHTMLBack_Click() {
  // The chooser starts from white and not from the stored background.
  const int32_t c = dialogs().ChooseColour("Background Colour", 0xFFFFFF);
  if (c < 0) return;
  AccountHTMLBackground = c;
  // A background is either a colour or a picture, so picking a colour drops the picture.
  AccountHTMLPicture.clear();
}

void frmAccount::cmdPicture_Click() {
  // The button works as a switch: with a picture set, a click removes it and asks nothing; the
  // next click opens the file dialog.
  if (!AccountHTMLPicture.empty()) {
    AccountHTMLPicture.clear();
    return;
  }
  const std::string path = dialogs().OpenFileName(
      "Background Picture...", "JPEG File Interchange Format (*.jpg)|*.jpg|Graphics Interchange Format (*.gif)|*.gif|",
      "");
  if (!path.empty()) AccountHTMLPicture = path;
}

void frmAccount::FillFonts() {
  cmdFont->clear();
  QStringList names = QFontDatabase::families();
  names.sort(Qt::CaseInsensitive);
  cmdFont->addItems(names);
  // Case matters here although the list is sorted without regard to it, so the stored name has to
  // match an entry exactly.
  int i = cmdFont->findText(Q(AccountHTMLFont), Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (i < 0 && !AccountHTMLFont.empty()) {
    // A font not installed here stays the mailbox's choice: listed first and selected.
    cmdFont->insertItem(0, Q(AccountHTMLFont));
    i = 0;
  }
  // Without a stored font the index is -1 and no entry is selected. currentText() is then empty,
  // so saving keeps the font unset.
  cmdFont->setCurrentIndex(i);
}

void frmAccount::FillSizes() {
  cmdSize->clear();
  for (const char* s : kSizes) cmdSize->addItem(s);
  // The fallback for a stored size that fits no entry.
  cmdSize->setCurrentIndex(0);
  const int index = AccountHTMLSize - 2;
  // A stored 4 selects index 2, and CopyBack adds the 2 again. Index -1, from a stored 1, is let
  // through: it clears the choice and is saved as 1 again. A stored 9 gives index 7, which is past
  // the last entry, so the first one stays.
  if (index >= -1 && index < cmdSize->count()) cmdSize->setCurrentIndex(index);
}

void frmAccount::Command1_Click() {
  // Only what the window shows until the next run writes them.
  (void)modTools::WriteCountedText("OK", gDataPath + "Temp/StatusReceive" + AccountKey + ".dat");
  (void)modTools::WriteCountedText("OK", gDataPath + "Temp/StatusSend" + AccountKey + ".dat");
  // Must be set before accept(), which runs done(), where the mode decides whether to check and
  // copy.
  TheMode = 1;
  accept();
}

void frmAccount::Command2_Click() {
  // Also takes back a Save that the checks refused, so done() closes without checking or copying.
  TheMode = 0;
  reject();
}

void frmAccount::Command3_Click() {
  const int i = tabs_->currentIndex();
  // Each page has its own help topic, found by the index of the current tab.
  if (i >= 0 && i < 6) modTools::ShowHelpTopic(kHelpTopics[i]);
}

// Reports the first problem only and leads the user to it. Returns true when CopyBack may run.
bool frmAccount::QueryClose() {
  auto refuse = [&](const char* text, const char* tab, QWidget* focus) {
    dialogs().MsgBox(text, MsgButtons::OK, MsgIcon::Exclamation, "");
    // The tab comes first: a box on a hidden page cannot take the focus, and the tab change itself
    // moves the focus to that page's usual box, so the faulty one has to be focused afterwards.
    SelectTab(tab);
    focus->setFocus();
    return false;
  };
  if (txtName->text().isEmpty()) return refuse("You must specify a name for this account!", "general", txtName);
  if (txtEmail->text().isEmpty()) return refuse("You must specify an email address!", "general", txtEmail);
  if (txtFrom->text().isEmpty()) return refuse("You must specify your name!", "general", txtFrom);
  // CopyBack stores what ParsePort returns, so a -1 has to be stopped here. The alternate server's
  // port is checked even when its address is empty.
  struct Port {
    QLineEdit* box;
    const char* tab;
    const char* text;
  } ports[] = {
      {txtPOPPort, "receiving", "The POP server's port must be a whole number from 1 to 65535!"},
      {txtSMTPPort, "sending", "The SMTP server's port must be a whole number from 1 to 65535!"},
      {txtSMTP2Port, "sending", "The alternate SMTP server's port must be a whole number from 1 to 65535!"},
  };
  for (const Port& p : ports)
    if (ParsePort(p.box->text()) < 0) return refuse(p.text, p.tab, p.box);
  return true;
}

// Runs only after QueryClose has agreed. The mirror image of Init: a control added to one needs
// its line in the other.
void frmAccount::CopyBack() {
  AccountName = S(txtName);
  AccountFrom = S(txtFrom);
  AccountEmail = S(txtEmail);
  AccountPoll = Flag(cbxPoll);
  // Read from the Receiving page; typing in the Quick Setup views has already been passed on to
  // these boxes.
  MailHost = S(txtPopServer);
  PopUsername = S(txtUsername);
  PopPassword = S(txtPassword);
  PopPort = ParsePort(txtPOPPort->text());
  PopSecure = Flag(cbPOPSecure);
  AccountReceipts = Flag(cbxReceipts);
  AccountUnzip = Flag(cbxUnzip);
  AccountMessageSound = Flag(cbxWarning);
  AccountSound = Flag(cbxSound);
  AccountPollCopy = Flag(cbCopy);
  AccountPriorityAlerts = Flag(cbPriorityAlerts);
  AccountNoReceipts = Flag(cbNoReceipts);
  AccountMessagesAll = Flag(cbMessagesAll);
  AccountSpamFilter = Flag(cbSpam);
  SmtpHost = S(txtSMTPServer);
  SmtpUsername = S(txtSMTPUsername);
  SmtpPassword = S(txtSMTPPassword);
  SmtpPort = ParsePort(txtSMTPPort->text());
  SmtpSecure = Flag(cbSMTPSecure);
  Smtp2Host = S(txtSMTPServer2);
  Smtp2Username = S(txtSMTPUsername2);
  Smtp2Password = S(txtSMTPPassword2);
  Smtp2Port = ParsePort(txtSMTP2Port->text());
  Smtp2Secure = Flag(cbSMTP2Secure);
  AccountRequestReceipts = Flag(cbRequestReceipts);
  AccountForwardUse = Flag(cbForward);
  AccountForwardEmail = txtForward->toPlainText().toStdString();
  AccountForwardNoAttachments = Flag(cbxNoAttchments);
  AccountForwardHeaders = Flag(cbForwardHeaders);
  AccountResponseUse = Flag(cbResponse);
  AccountResponseText = rtfResponse->toPlainText().toStdString();
  // Style page.
  AccountHTMLUse = Flag(cbxHTMLUse);
  AccountHTMLFont = cmdFont->currentText().toStdString();
  // The reverse of FillSizes.
  AccountHTMLSize = static_cast<int16_t>(cmdSize->currentIndex() + 2);
  AccountHTMLBold = cmdHTMLBold->FaceColor() == widgets::PictureButton::kFaceOn ? 1 : 0;
  AccountHTMLItalic = cmdHTMLItalic->FaceColor() == widgets::PictureButton::kFaceOn ? 1 : 0;
  AccountSignature = txtSignature->toPlainText().toStdString();
  // These two have no control on the pages, so a value outside 0 to 99 is put right here, to 7 and
  // 14 days.
  if (AccountJunkDays < 0 || AccountJunkDays > 99) AccountJunkDays = 7;
  if (AccountSentDays < 0 || AccountSentDays > 99) AccountSentDays = 14;
  // Only one mailbox may be the default. The flag is cleared on all stored accounts, this one's
  // record included; the form's own field still holds 1, and ToAccount brings it back.
  if (AccountDefault == 1)
    for (int32_t i = 1; i <= gAccounts.count(); ++i)
      if (auto a = gAccounts.Item(i)) a->AccountDefault = 0;
}

void frmAccount::done(int r) {
  // Every way of closing comes here; after Save the checks may keep the dialog open. An
  // exiting client closes it without checks and without copying.
  if (ShutdownDone()) TheMode = 0;
  if (TheMode == 1) {
    // Returning without QDialog::done keeps the dialog open, with the timer still running and the
    // window still counted.
    if (!QueryClose()) return;
    CopyBack();
  }
  tmrTabs.stop();
  // Clearing counted_ keeps the destructor, or a second call of done(), from counting the close
  // again.
  if (counted_) {
    vt::WindowClosed();
    counted_ = false;
  }
  // The mode outranks `r`: an accept() whose mode was set to 0 by a shutdown is reported as
  // Rejected, so the caller does not take over fields that were never copied. Other codes pass
  // unchanged.
  QDialog::done(TheMode == 1 ? QDialog::Accepted : r == QDialog::Accepted ? QDialog::Rejected : r);
}

}  // namespace vt::ui
