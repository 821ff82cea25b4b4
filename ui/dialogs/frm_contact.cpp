/*
 * Runs the modal dialog that edits one contact: its details, its signing and encryption choices
 * and the monitoring of its status, on three pages that share one window. The caller fills the
 * Contact... fields and calls Init, which copies them to the controls; Unload copies them back
 * only when TheMode is 1. Save, Cancel, Esc and the title bar's close button meet in TryClose,
 * which asks QueryUnload, then runs Unload, then ends the dialog with done(). The flag unloaded_
 * makes that closing work happen once and lets Qt's own close handling through afterwards.
 * ArrangeTabs decides which page shows, by the key kept in each tab's data.
 */
#include "ui/dialogs/frm_contact.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabBar>
#include <algorithm>
#include <cmath>

#include "base/globals.h"
#include "core/help.h"
#include "core/prefs.h"
#include "platform/certs/cert_store.h"
#include "platform/shell/dialogs.h"
#include "platform/widgets/colors.h"
#include "platform/widgets/twips.h"
#include "records/globals.h"
#include "ui/dialogs/contact_picker.h"

namespace vt::ui {

namespace {
constexpr int32_t kTabWidth = 5955, kTabHeight = 3705;  // twips, the tab strip's size

void Place(QWidget* w, int32_t left, int32_t top, int32_t width, int32_t height) {
  w->setGeometry(twips(left), twips(top), twips(width), twips(height));
}
int16_t Flag(const QCheckBox* b) { return b->isChecked() ? 1 : 0; }
// Only the exact value 1 ticks the box. Another nonzero value, such as 2, shows as unticked and
// would be stored back as 0 by Flag.
void SetFlag(QCheckBox* b, int16_t v) { b->setChecked(v == 1); }

// Gives the date in local time and the user's short format. The time is added only when it is not
// exactly midnight, so a certificate valid from 00:00:00 local time shows just its date.
std::string DateText(std::time_t t) {
  QDateTime d = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(t));
  QLocale l;
  QString s = l.toString(d.date(), QLocale::ShortFormat);
  if (d.time() != QTime(0, 0)) s += " " + l.toString(d.time(), QLocale::LongFormat);
  return s.toStdString();
}

// Builds the text shown for a certificate, with CRLF line ends. The subject and issuer arrays must
// list their seven values in the order of kLabels, because block pairs label i with value i and
// runs to a fixed 7; a field added to one list needs the other two and the loop bound changed with
// it.
std::string CertGetText(const CertificateInfo& c) {
  const std::string nl = "\r\n";
  std::string t = "Serial Number:" + c.SerialNumberText + nl + nl;
  t += "Valid From: " + DateText(c.ValidFromDate) + " to " + DateText(c.ValidToDate) + nl + nl;
  auto block = [&](const char* title, const std::string* f) {
    static const char* kLabels[] = {"Name",  "Email",  "Organizational Unit", "Organization", "Locality",
                                    "State", "Country"};
    t += std::string(title) + nl;
    for (int i = 0; i < 7; ++i) t += std::string("    ") + kLabels[i] + ": " + f[i] + nl;
  };
  const std::string subject[] = {c.SubjectCommonName, c.SubjectEmailAddress, c.SubjectOrgUnit, c.SubjectOrgName,
                                 c.SubjectLocality,   c.SubjectState,        c.SubjectCountry};
  const std::string issuer[] = {c.IssuerCommonName, c.IssuerEmailAddress, c.IssuerOrgUnit, c.IssuerOrgName,
                                c.IssuerLocality,   c.IssuerState,        c.IssuerCountry};
  block("Contact:", subject);
  t += nl;
  block("Issuer:", issuer);
  return t;
}
}  // namespace

// Here parts counts the dots seen so far and digits the length of the current number. "1.2.3"
// fails at the end because parts is only 2, "1..2" fails at the second dot because digits is 0,
// and a fourth dot fails because parts becomes 4. The empty text fails too, while leading zeros
// pass as long as a number has at most three digits.
bool IsDottedAddress(const std::string& text) {
  // Four decimal numbers 0..255 separated by dots, nothing else: the address comes from a
  // status answer of another installation and must not name any other page.
  int parts = 0, digits = 0, value = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      value = value * 10 + (c - '0');
      // Checked at each digit, so value never grows beyond a few hundred and a long run of digits
      // cannot overflow it.
      if (++digits > 3 || value > 255) return false;
    } else if (c == '.') {
      if (digits == 0 || ++parts > 3) return false;
      digits = value = 0;
    } else {
      return false;
    }
  }
  return parts == 3 && digits > 0;
}

// An empty result means that no certificate was found; both certificate buttons test for it to
// choose between showing the details and showing an error.
std::string CertGetInfo(const std::string& address) {
  CertificateInfo info;
  if (!FindEncryptionCertificate(address, info)) return "";
  return CertGetText(info);
}

frmContact::frmContact(QWidget* owner) : QDialog(owner) {
  setObjectName("frmContact");
  setWindowTitle("Contact");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setModal(true);
  UseDialogFont(this);

  tabFrame_ = new QFrame(this);
  tabFrame_->setFrameShape(QFrame::StyledPanel);
  tabFrame_->resize(twips(kTabWidth), twips(kTabHeight));
  TabStrip1 = new QTabBar(this);
  TabStrip1->setObjectName("TabStrip1");
  TabStrip1->addTab("General");
  TabStrip1->addTab("Security");
  TabStrip1->addTab("Monitoring");
  // ArrangeTabs and ShowHelp choose by these keys, not by caption or position, so a caption can
  // change freely, but a changed key must be changed there as well. A key they do not know falls
  // back to the General page.
  TabStrip1->setTabData(0, "general");
  TabStrip1->setTabData(1, "security");
  TabStrip1->setTabData(2, "veltrane");
  // Connected only after the tabs are added: the first addTab already emits currentChanged, and
  // ArrangeTabs would then use pages and buttons that do not exist yet.
  connect(TabStrip1, &QTabBar::currentChanged, this, [this](int) { ArrangeTabs(); });

  auto frame = [this](const char* name, const char* caption) {
    auto* f = new QGroupBox(caption, this);
    f->setObjectName(name);
    QFont bold = f->font();
    bold.setBold(true);
    f->setFont(bold);
    return f;
  };
  // Children inherit the bold font that frame() gives a group box for its caption; this takes the
  // bold off again for each control placed inside.
  auto plain = [](QWidget* w) {
    QFont f = w->font();
    f.setBold(false);
    w->setFont(f);
    return w;
  };
  auto label = [&](QWidget* parent, const char* text, int32_t l, int32_t t, int32_t wd, int32_t h, bool right = false) {
    auto* lb = new QLabel(text, parent);
    plain(lb);
    // Labels given one line's height (less than 400) stay on one line.
    lb->setWordWrap(h >= 400);
    if (right) lb->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Place(lb, l, t, wd, h);
    FitLabel(lb);
    return lb;
  };
  // The box sits two pixels higher than the given top to make up for its greater height, but not
  // above 0: the Favorite box, given top 0, stays at 0. The width is the given one or what the
  // caption needs, whichever is larger.
  auto check = [&](QWidget* parent, const char* name, const char* text, int32_t l, int32_t t, int32_t wd) {
    auto* c = new QCheckBox(text, parent);
    c->setObjectName(name);
    plain(c);
    // The heights given are too low for this font: the boxes take their own height.
    c->setGeometry(twips(l), std::max(0, twips(t) - 2), std::max(twips(wd), c->sizeHint().width()),
                   c->sizeHint().height());
    return c;
  };
  auto edit = [&](QWidget* parent, const char* name, int32_t l, int32_t t, int32_t wd, int32_t h) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    plain(e);
    Place(e, l, t, wd, h);
    return e;
  };

  fmeGeneral = frame("fmeGeneral", "Contact");
  QLabel* Label6 = label(fmeGeneral,
                         "Emails received from this contact will be saved to the same folder as the contact if not "
                         "otherwise captured by a folder's filters",
                         270, 270, 5085, 465);
  QLabel* lblName = label(fmeGeneral, "Name:", 90, 870, 705, 195, true);
  txtName = edit(fmeGeneral, "txtName", 870, 840, 4545, 285);
  QLabel* Label1 = label(fmeGeneral, "Company:", 90, 1200, 705, 195, true);
  txtCompany = edit(fmeGeneral, "txtCompany", 870, 1170, 4545, 285);
  QLabel* lblEmail = label(fmeGeneral, "Email:", 240, 1530, 555, 225, true);
  txtEmail = edit(fmeGeneral, "txtEmail", 870, 1500, 4545, 285);
  CbxFavorite = check(fmeGeneral, "CbxFavorite", "Favorite", 4590, 0, 885);
  // This box stands at the top of the frame, on the line of its caption; a filled background keeps
  // the frame's border from showing through the text.
  CbxFavorite->setAutoFillBackground(true);
  cbxWarning = check(fmeGeneral, "cbxWarning", "Alert me when mail is received from this contact", 870, 1980, 4215);
  cbResponse = check(fmeGeneral, "cbResponse", "This contact gets away messages when I am away", 870, 2220, 4485);
  cbReceipts = check(fmeGeneral, "cbReceipts", "Always send this contact read receipts", 870, 2460, 4275);
  cbHTML = check(fmeGeneral, "cbHTML", "Always compose letters to this contact using plain text", 870, 2700, 4515);

  fmeSecurity = frame("fmeSecurity", "Security");
  cmdCertSign = new QPushButton("Certificate", fmeSecurity);
  cmdCertSign->setObjectName("cmdCertSign");
  plain(cmdCertSign);
  Place(cmdCertSign, 150, 360, 1125, 285);
  cbSigned = check(fmeSecurity, "cbSigned", "Digitally sign emails sent to this contact", 1440, 390, 3165);
  label(fmeSecurity,
        "By attaching your digital signature to your emails, the recipient is assured that the email was not "
        "altered during transit.",
        180, 720, 5145, 645);
  cmdCertEncrypt = new QPushButton("Certificate", fmeSecurity);
  cmdCertEncrypt->setObjectName("cmdCertEncrypt");
  plain(cmdCertEncrypt);
  Place(cmdCertEncrypt, 150, 1440, 1125, 285);
  cbEncryption = check(fmeSecurity, "cbEncryption", "Digitally encrypt emails sent to this contact", 1410, 1470, 3345);
  label(fmeSecurity,
        "Encrypting emails prevents anyone other than the intended recipient from reading it's contents. In order "
        "to encrypt an email to someone, you must first have their digital certificate. The easiest way to get "
        "their certificate is to have them send you a digitally signed email.",
        180, 1860, 5295, 825);

  fmeVeltrane = frame("fmeVeltrane", "Monitoring");
  cbxZovazod = check(fmeVeltrane, "cbxZovazod", "This contact uses Veltrane as their email client", 210, 330, 4425);
  cbxPingStatus = check(fmeVeltrane, "cbxPingStatus", "Verify thier status every", 210, 600, 1995);
  txtPingInterval = edit(fmeVeltrane, "txtPingInterval", 2190, 570, 465, 285);
  txtPingInterval->setAlignment(Qt::AlignCenter);
  Label3 = label(fmeVeltrane, "minutes", 2730, 600, 585, 225);
  cbxPingWarning = check(fmeVeltrane, "cbxPingWarning", "Display alert when their status changes", 210, 870, 4455);
  cbPingSound = check(fmeVeltrane, "cbPingSound", "Play alert sound when their status changes", 210, 1140, 4305);
  lblIPAddress = label(fmeVeltrane, "Contact's IP address is:", 240, 1560, 1725, 225);
  txtIPAddress = edit(fmeVeltrane, "txtIPAddress", 1920, 1560, 1875, 225);
  txtIPAddress->setFrame(false);
  txtIPAddress->setCursor(Qt::PointingHandCursor);
  txtIPAddress->setStyleSheet("QLineEdit { background: palette(button); }");
  // A QLineEdit has no clicked signal, so eventFilter watches for the mouse release that makes
  // this box act like a link.
  txtIPAddress->installEventFilter(this);
  Label5 = label(fmeVeltrane,
                 "If the contact is running a web server on their computer, clicking on the IP address will display "
                 "their home page. However, if the contact is behind a firewall, this will merely show the home page "
                 "of the firewall and not the actual contact.",
                 240, 1830, 4995, 795);
  cbIPAllow = check(fmeVeltrane, "cbIPAllow", "Allow this contact to see my IP address", 240, 2730, 4785);

  // Where this font's texts are wider or taller than their places, the controls after them
  // move along so that nothing overlaps.
  auto pushRight = [](QWidget* a, std::initializer_list<QWidget*> after) {
    // The overlap is measured against the first control of the list only, with a gap of 4 pixels,
    // and the whole list moves by that amount so its inner spacing stays. If a ends at 140 and the
    // first control starts at 138, over is 6.
    const int over = a->geometry().right() + 4 - (*after.begin())->x();
    if (over > 0)
      for (QWidget* w : after) w->move(w->x() + over, w->y());
  };
  // The three labels of the General page stand in one column as wide as the widest, its
  // left edge on the frame's; the boxes begin after it and keep their right edge.
  const int labelsLeft = twips(90), boxesRight = txtName->geometry().right();
  // Starts from the room the given layout leaves, 870 - 75 - 90 = 705 twips, so the column can
  // grow for a wider font but never gets narrower than designed.
  int labelsWidth = txtName->x() - twips(75) - labelsLeft;
  for (QLabel* l : {lblName, Label1, lblEmail}) labelsWidth = std::max(labelsWidth, l->sizeHint().width());
  const int boxesLeft = labelsLeft + labelsWidth + twips(75);
  for (QLabel* l : {lblName, Label1, lblEmail}) l->setGeometry(labelsLeft, l->y(), labelsWidth, l->height());
  // QRect::right() is x + width - 1, hence the + 1: without it the boxes would lose one pixel and
  // miss their old right edge.
  for (QLineEdit* e : {txtName, txtCompany, txtEmail})
    e->setGeometry(boxesLeft, e->y(), boxesRight - boxesLeft + 1, e->height());
  // The explanation begins below the frame's caption and its line, and may take more lines
  // than its given height holds.
  if (const int below = fmeGeneral->contentsRect().top() + 2; Label6->y() < below) {
    Label6->move(Label6->x(), below);
    FitLabel(Label6);
  }
  // Must follow the placing of Label6, since it measures that label's final bottom edge. All rows
  // below move by the same amount: a bottom at 52 and txtName at 56 give over = 2, which restores
  // the gap of 6 pixels.
  if (const int over = Label6->geometry().bottom() + 6 - txtName->y(); over > 0)
    for (QWidget* w : std::initializer_list<QWidget*>{lblName, txtName, Label1, txtCompany, lblEmail, txtEmail,
                                                      cbxWarning, cbResponse, cbReceipts, cbHTML})
      w->move(w->x(), w->y() + over);
  // The check boxes of the General page stay inside its frame: where the longest caption
  // would run past the frame's right edge, the column moves left.
  const int frameRight = twips(kTabWidth - 300) - twips(90);
  // The frame has not been sized yet at this point, so frameRight is worked out from the same
  // kTabWidth - 300 that ArrangeTabs uses for the pages. Change both together.
  int checksRight = 0;
  for (QCheckBox* c : {cbxWarning, cbResponse, cbReceipts, cbHTML})
    checksRight = std::max(checksRight, c->geometry().right());
  // The four boxes share one left edge and one shift, so they stay aligned. The limit at
  // labelsLeft wins over the right edge: a very long caption may still run past it rather than
  // push the column out on the left.
  if (const int over = checksRight - frameRight; over > 0)
    for (QCheckBox* c : {cbxWarning, cbResponse, cbReceipts, cbHTML})
      c->move(std::max(labelsLeft, c->x() - over), c->y());
  pushRight(cbxPingStatus, {txtPingInterval, Label3});
  pushRight(lblIPAddress, {txtIPAddress});
  if (const int over = Label5->geometry().bottom() + 4 - cbIPAllow->y(); over > 0)
    cbIPAllow->move(cbIPAllow->x(), cbIPAllow->y() + over);

  Command3 = new QPushButton("Help", this);
  Command3->setObjectName("Command3");
  Command2 = new QPushButton("Cancel", this);
  Command2->setObjectName("Command2");
  Command1 = new QPushButton("Save", this);
  Command1->setObjectName("Command1");
  for (QPushButton* b : {Command1, Command2, Command3}) {
    b->resize(twips(1005), twips(375));
    // Push buttons in a QDialog are auto-default, so Enter in a text box could otherwise press one
    // of these three, for instance saving and closing halfway through an entry.
    b->setAutoDefault(false);
  }
  connect(Command1, &QPushButton::clicked, this, [this] { Save(); });
  connect(Command2, &QPushButton::clicked, this, [this] { Cancel(); });
  connect(Command3, &QPushButton::clicked, this, [this] { ShowHelp(); });
  // The check boxes use clicked, which setChecked does not emit, so Init can set them without
  // starting the handlers that clear or enable others. The email box uses textChanged, which
  // setText does emit.
  connect(cbxZovazod, &QCheckBox::clicked, this, [this] { cbxZovazodClick(); });
  connect(cbxPingStatus, &QCheckBox::clicked, this, [this] { cbxPingStatusClick(); });
  connect(txtEmail, &QLineEdit::textChanged, this, [this] { txtEmailChange(); });
  connect(cmdCertSign, &QPushButton::clicked, this, [this] { cmdCertSignClick(); });
  connect(cmdCertEncrypt, &QPushButton::clicked, this, [this] { cmdCertEncryptClick(); });

  ArrangeTabs();
  // Pairs with one WindowClosed, called by Unload or, if the dialog is destroyed without having
  // gone through it, by the destructor.
  vt::WindowOpened();
}

frmContact::~frmContact() {
  if (!unloaded_) vt::WindowClosed();
}

// Runs at the end of the constructor, at each tab change and at the end of Init. It sets the
// window's size first because the buttons are placed from width() and height(), then hides all
// three pages and shows the one that belongs to the current tab.
void frmContact::ArrangeTabs() {
  const int32_t tabW = kTabWidth, tabH = kTabHeight, buttonH = 375;
  setFixedSize(twips(tabW + 375), twips(tabH + buttonH + 900));
  tabFrame_->move(twips(150), twips(150));
  TabStrip1->setGeometry(twips(150), twips(150), twips(tabW), TabStrip1->sizeHint().height());
  // Strip and frame together take kTabHeight. The frame begins one pixel higher than the strip
  // ends, and is one pixel taller for it, so their edges overlap instead of leaving a double line.
  tabFrame_->setGeometry(twips(150), twips(150) + TabStrip1->height() - 1, twips(tabW),
                         twips(tabH) - TabStrip1->height() + 1);
  const int clientH = tabFrame_->height();
  for (QGroupBox* f : {fmeGeneral, fmeSecurity, fmeVeltrane}) {
    f->resize(twips(tabW - 300), clientH - twips(150));
    f->hide();
  }
  const int top = height() - twips(150) - Command1->height();
  Command1->move(width() - twips(150) - Command1->width(), top);
  Command2->move(Command1->x() - twips(150) - Command2->width(), top);
  Command3->move(twips(150), top);
  const QString key = TabStrip1->tabData(TabStrip1->currentIndex()).toString();
  QGroupBox* shown = key == "veltrane" ? fmeVeltrane : key == "security" ? fmeSecurity : fmeGeneral;
  shown->move(twips(150 + 150), twips(150 + 400));
  shown->show();
  // The pages are siblings of tabFrame_, not its children, so the visible one has to be brought to
  // the front to lie on top of it.
  shown->raise();
}

// Expects the Contact... fields to be set already. It shows them as they are and changes none of
// them.
void frmContact::Init() {
  QPalette p = txtIPAddress->palette();
  // The words "Blocked" and "Unknown" are also what txtIPAddressClick compares the box's text
  // with, so they must stay the same in both places.
  if (ContactIPAddress == "Blocked") {
    txtIPAddress->setText("Blocked");
    // A global colour of 0 counts as not set and the built-in value is used; the same holds for
    // the next branch.
    p.setColor(QPalette::Text, widgets::ColorFromRgb(gColorDarkRed != 0 ? gColorDarkRed : 156));
  } else if (!ContactIPAddress.empty()) {
    txtIPAddress->setText(QString::fromStdString(ContactIPAddress));
    p.setColor(QPalette::Text, widgets::ColorFromRgb(gColorNavy != 0 ? gColorNavy : 65536 * 128));
  } else {
    txtIPAddress->setText("Unknown");
    p.setColor(QPalette::Text, Qt::black);
  }
  txtIPAddress->setPalette(p);
  SetFlag(cbIPAllow, ContactIPAllow);
  txtName->setText(QString::fromStdString(ContactName));
  txtCompany->setText(QString::fromStdString(ContactCompany));
  txtEmail->setText(QString::fromStdString(ContactEmail));
  SetFlag(cbSigned, ContactSigned);
  SetFlag(CbxFavorite, ContactFavorite);
  SetFlag(cbReceipts, ContactReceipts);
  SetFlag(cbResponse, ContactResponse);
  SetFlag(cbEncryption, ContactEncryption);
  SetFlag(cbxZovazod, ContactZovazod);
  SetFlag(cbxPingStatus, ContactPingOption);
  SetFlag(cbxWarning, ContactWarning);
  SetFlag(cbHTML, ContactHTML);
  SetFlag(cbPingSound, ContactPingSound);
  SetFlag(cbxPingWarning, ContactPingWarning);
  txtPingInterval->setText(QString::number(ContactPingInterval));
  // The dependency rule, without the unchecking that a click on the box does.
  const bool uses = cbxZovazod->isChecked();
  cbxPingStatus->setEnabled(uses);
  cbIPAllow->setEnabled(uses);
  // A contact stored with monitoring on but cbxZovazod off keeps its tick in the disabled box, and
  // saving without touching it stores the 1 again. Only a click that unticks cbxZovazod clears it.
  const bool pings = uses && cbxPingStatus->isChecked();
  for (QWidget* c : std::initializer_list<QWidget*>{txtPingInterval, Label3, cbxPingWarning, cbPingSound, Label5,
                                                    lblIPAddress, txtIPAddress})
    c->setEnabled(pings);
  // Only the result of the search matters here; info is just where it puts what it finds. Without
  // an account the button is left as it was.
  if (auto a = gAccounts.Item(ContactAccount)) {
    CertificateInfo info;
    cmdCertSign->setEnabled(FindSigningCertificate(a->AccountEmail, info));
  }
  // Setting the text above has usually done this already, but textChanged is not emitted when the
  // text stays the same, as with an empty address in a fresh dialog. The direct call sets the
  // button in that case too.
  txtEmailChange();
  ArrangeTabs();
}

// When ticked, it frees the two boxes that depend on it directly and leaves the rest to
// cbxPingStatusClick, so they follow that box's own tick. When unticked, it clears the three
// monitoring boxes as well as disabling them, so Unload stores 0 for each. cbIPAllow is disabled
// but keeps its tick.
void frmContact::cbxZovazodClick() {
  if (cbxZovazod->isChecked()) {
    cbxPingStatus->setEnabled(true);
    cbIPAllow->setEnabled(true);
    cbxPingStatusClick();
    return;
  }
  cbxPingStatus->setChecked(false);
  cbxPingWarning->setChecked(false);
  cbPingSound->setChecked(false);
  for (QWidget* c : std::initializer_list<QWidget*>{cbxPingStatus, txtPingInterval, Label3, cbxPingWarning, cbPingSound,
                                                    lblIPAddress, txtIPAddress, Label5, cbIPAllow})
    c->setEnabled(false);
}

// Only enables or disables: unlike unticking cbxZovazod, it leaves the alert and sound boxes
// ticked, so their choice returns when monitoring is switched on again and is stored meanwhile.
void frmContact::cbxPingStatusClick() {
  const bool on = cbxPingStatus->isChecked();
  for (QWidget* c : std::initializer_list<QWidget*>{txtPingInterval, Label3, cbxPingWarning, cbPingSound, Label5,
                                                    lblIPAddress, txtIPAddress})
    c->setEnabled(on);
}

// Runs at each change of the text, so every keystroke in the email box searches for a certificate;
// the button is enabled only while the address as typed has one.
void frmContact::txtEmailChange() {
  CertificateInfo info;
  cmdCertEncrypt->setEnabled(FindEncryptionCertificate(txtEmail->text().toStdString(), info));
}

// Only text that passes IsDottedAddress becomes part of a URL; anything else, such as "Unknown" or
// a host name, ends in the error message.
void frmContact::txtIPAddressClick() {
  const std::string t = txtIPAddress->text().toStdString();
  if (t == "Blocked") {
    dialogs().MsgBox("This contact has chosen to not share their IP address.", MsgButtons::OK, MsgIcon::Exclamation,
                     "IP Address Blocked");
  } else if (t != "Unknown" && !t.empty() && IsDottedAddress(t)) {
    (void)shell().OpenUrl("http://" + t);
  } else {
    dialogs().MsgBox("There is no valid IP address information for this contact.", MsgButtons::OK, MsgIcon::Exclamation,
                     "IP Address Error");
  }
}

void frmContact::cmdCertEncryptClick() {
  const std::string address = txtEmail->text().toStdString();
  const std::string info = CertGetInfo(address);
  if (!info.empty()) {
    dialogs().MsgBox(info, MsgButtons::OK, MsgIcon::Information, "Encryption Certificate");
  } else {
    // The button is enabled only after a successful search, so this answers the case where the
    // certificate is gone by the time of the click.
    dialogs().MsgBox("No valid encryption certificate could be found for " + address, MsgButtons::OK, MsgIcon::Critical,
                     "Encryption Certificate");
  }
}

void frmContact::cmdCertSignClick() {
  auto a = gAccounts.Item(ContactAccount);
  // Without the account there is no address to look up, so the click does nothing.
  if (!a) return;
  const std::string info = CertGetInfo(a->AccountEmail);
  if (!info.empty()) {
    dialogs().MsgBox(info, MsgButtons::OK, MsgIcon::Information, "Signing Certificate");
  } else {
    dialogs().MsgBox("No valid signing certificate could be found for " + a->AccountEmail, MsgButtons::OK,
                     MsgIcon::Critical, "Signing Certificate");
  }
}

void frmContact::ShowHelp() {
  const QString key = TabStrip1->tabData(TabStrip1->currentIndex()).toString();
  const char* topic = key == "veltrane"   ? "contacts-monitoring.htm"
                      : key == "security" ? "contacts-security.htm"
                                          : "contacts-general.htm";
  modTools::ShowHelpTopic(topic);
}

void frmContact::Save() {
  TheMode = 1;
  TryClose();
}

// Setting 0 matters after a refused Save, which leaves TheMode at 1: without it QueryUnload would
// complain again and Unload would store the entries.
void frmContact::Cancel() {
  TheMode = 0;
  TryClose();
}

// Decides whether the dialog may close. The entries are checked only when they are to be stored,
// and false leaves the window open with everything typed still there. Only wholly empty text is
// refused; a name made of spaces passes.
bool frmContact::QueryUnload() {
  if (TheMode != 1) return true;
  if (txtName->text().isEmpty()) {
    dialogs().MsgBox("You must specify a name for this contact!", MsgButtons::OK, MsgIcon::Exclamation, "Error");
    return false;
  }
  if (txtEmail->text().isEmpty()) {
    dialogs().MsgBox("You must specify an email address for this contact!", MsgButtons::OK, MsgIcon::Exclamation,
                     "Error");
    return false;
  }
  return true;
}

// Turns the typed interval into whole minutes from 5 to 60. Text that is not a number, including
// empty text, gives 15; "7.6" gives 8, "2" gives 5 and "90" gives 60. In the usual rounding mode
// halves go to the even number, so "12.5" gives 12. The number is read with a decimal point
// whatever the locale, so "7,5" counts as no number.
int16_t frmContact::IntervalFromText(const std::string& text) {
  bool ok = false;
  const double v = QString::fromStdString(text).trimmed().toDouble(&ok);
  // NaN would pass both range tests below, as its comparisons are false, and converting it to an
  // integer is undefined.
  if (!ok || std::isnan(v)) return 15;
  const double r = std::nearbyint(v);
  if (r < 5) return 5;
  if (r > 60) return 60;
  return static_cast<int16_t>(r);
}

// Does the closing work once; later calls return at the first line. The flag also tells the
// destructor that WindowClosed has been called, and tells closeEvent and reject to let Qt finish
// the closing.
void frmContact::Unload() {
  if (unloaded_) return;
  unloaded_ = true;
  if (TheMode == 1) {
    ContactName = txtName->text().toStdString();
    ContactCompany = txtCompany->text().toStdString();
    ContactEmail = txtEmail->text().toStdString();
    ContactSigned = Flag(cbSigned);
    ContactFavorite = Flag(CbxFavorite);
    ContactReceipts = Flag(cbReceipts);
    ContactResponse = Flag(cbResponse);
    ContactEncryption = Flag(cbEncryption);
    ContactZovazod = Flag(cbxZovazod);
    ContactWarning = Flag(cbxWarning);
    ContactHTML = Flag(cbHTML);
    ContactPingOption = Flag(cbxPingStatus);
    ContactPingSound = Flag(cbPingSound);
    ContactPingWarning = Flag(cbxPingWarning);
    // The stored interval may differ from the text in the box, since it is rounded and limited
    // here without a message.
    ContactPingInterval = IntervalFromText(txtPingInterval->text().toStdString());
    ContactIPAllow = Flag(cbIPAllow);
  }
  vt::WindowClosed();
}

// The order matters: a refusal must come before anything is stored, and Unload must have set
// unloaded_ before done(), so that a close event or reject that follows does not come back here.
// The caller sees Accepted only when the fields were stored.
void frmContact::TryClose() {
  if (!QueryUnload()) return;
  Unload();
  done(TheMode == 1 ? QDialog::Accepted : QDialog::Rejected);
}

void frmContact::closeEvent(QCloseEvent* e) {
  if (unloaded_) {
    QDialog::closeEvent(e);
    return;
  }
  // The event is refused first because TryClose may keep the window open; an accepted event would
  // close it even when QueryUnload said no. When closing is allowed, done() hides the dialog
  // instead.
  e->ignore();
  TryClose();
}

// QDialog calls this for Esc. Without the override the dialog would end without QueryUnload and
// Unload.
void frmContact::reject() {
  if (unloaded_) {
    QDialog::reject();
    return;
  }
  TryClose();
}

// Reacts to the release of the left button over the enabled address box, then passes the event on,
// so the box still does its own mouse handling.
bool frmContact::eventFilter(QObject* watched, QEvent* e) {
  if (watched == txtIPAddress && e->type() == QEvent::MouseButtonRelease && txtIPAddress->isEnabled()) {
    auto* m = static_cast<QMouseEvent*>(e);
    if (m->button() == Qt::LeftButton) txtIPAddressClick();
  }
  return QDialog::eventFilter(watched, e);
}

}  // namespace vt::ui
