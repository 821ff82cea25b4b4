/*
 * Collects the settings of a mailbox page by page in one dialog. The pages are frames lying on the
 * same spot, of which ShowStep makes only the one for page_ visible. Init loads the inputs from
 * the setting fields and must run after those are filled; the inputs then keep their text while
 * the user moves back and forth. ShowStep ends in CheckStep, which also runs on each edit and
 * decides whether Next may be pressed. Only Save on the last page copies the inputs back to the
 * fields and sets TheMode to 1.
 */
#include "ui/dialogs/frm_wiz_account.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>
#include <utility>
#include <vector>

#include "platform/widgets/icons.h"
#include "platform/widgets/picture_button.h"
#include "platform/widgets/twips.h"

namespace vt::ui {

namespace {
constexpr int kFrameWidth = 6600, kFrameHeight = 3300;  // twips, page 1's frame
constexpr int kButtonWidth = 1335, kButtonHeight = 420;

// The bold font passes down to the children of the frame, so any new kind of child needs the same
// reset that MakeLabel, MakeText and the checkbox make.
QGroupBox* MakeFrame(QWidget* parent, const char* caption) {
  auto* f = new QGroupBox(caption, parent);
  QFont bold = f->font();
  bold.setBold(true);
  f->setFont(bold);
  return f;
}

// Children of a frame keep the normal font (the frame's bold is for its caption only).
QLabel* MakeLabel(QGroupBox* frame, const QString& text, int left, int top, int width, int height, bool wrap) {
  auto* l = new QLabel(text, frame);
  QFont normal = l->font();
  normal.setBold(false);
  l->setFont(normal);
  // The labels beside inputs are not wrapped, so their size hint gives the full width of the text,
  // which the column alignment in the constructor relies on.
  l->setWordWrap(wrap);
  l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  l->setGeometry(twips(left), twips(top), twips(width), twips(height));
  return l;
}

QLineEdit* MakeText(QGroupBox* frame, const char* name, int left, int top, int width) {
  auto* t = new QLineEdit(frame);
  t->setObjectName(name);
  QFont normal = t->font();
  normal.setBold(false);
  t->setFont(normal);
  t->setGeometry(twips(left), twips(top), twips(width), twips(330));
  return t;
}
}  // namespace

frmWizAccount::frmWizAccount(QWidget* owner) : QDialog(owner) {
  setObjectName("frmWizAccount");
  setWindowTitle("Mailbox Setup Wizard");
  // Fixed border, no minimise, maximise or close box: Cancel and Save are the ways out.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setModal(true);
  // The first name is the key used by SetNextPicture, the second the picture it stands for: "ok"
  // shows "verified".
  ImageList1.Add("next", "next");
  ImageList1.Add("ok", "verified");

  struct PageText {
    const char* caption;
    const char* label;
    const char* text;
  };
  // The order of the entries is the order of the pages. It has to match the switch below, which
  // counts from 0, and those in ShowStep and CheckStep, which count from 1. The sixth has no label
  // because it holds a checkbox instead of an input.
  static const PageText kPagesText[kPages] = {
      {" Mailbox Label",
       "Mailbox Label:", "Enter a label for this mailbox. This is what is displayed in the mailboxes pane."},
      {"Real Name", "Your real name:",
       "Enter your full name, for example \"Jordan Example\". This will appear in all of your outgoing emails."},
      {"Email Address", "Your email address:",
       "Enter the email address to be used with this mailbox, for example \"jordan@example.com\". This will "
       "appear in all of your outgoing emails. This information is usually provided by your email provider or "
       "network administrator."},
      {"POP Server Address", "POP server address:",
       "Enter the IP address of the POP3 server for this mailbox, such as pop.example.com. This information is "
       "usually provided by your email provider or network administrator."},
      {"POP Server Login", "Username:",
       "Enter the username and password used to log in to the POP3 server for this mailbox. This information is "
       "usually provided by your email provider or network administrator. In many cases the username is your "
       "email address, or the part of it before the @ sign."},
      {"Leave Mail On Server?", "",
       "Veltrane normally deletes all emails from the remote server after it downloads them. However, if you are "
       "merely testing Veltrane for use with this account, you may wish to check this option to avoid deleting "
       "your mail after downloading it.This will preserve your emails on the server for testing with other "
       "programs, etc. If you decide to use this option, be sure to uncheck it once your begin to use Veltrane "
       "normally."},
      {"SMTP Server", "SMTP server IP address:",
       "Enter the IP address of the SMTP server used to send mails for this mailbox, such as smtp.example.com. "
       "This information is usually provided by your internet service provider, email provider or network "
       "administrator."},
  };

  // The usable width between two margins of 240: 6600 - 480 = 6120 twips.
  const int inner = kFrameWidth - 240 - 240;
  std::vector<std::pair<QLabel*, QLineEdit*>> rows;  // each input with its label
  for (int p = 0; p < kPages; ++p) {
    QGroupBox* f = MakeFrame(this, kPagesText[p].caption);
    f->setObjectName(QString("fraStep%1").arg(p + 1));
    // Every frame lies at the same place with page 1's size.
    f->setGeometry(twips(125), twips(125), twips(kFrameWidth), twips(kFrameHeight));
    frames_[static_cast<size_t>(p)] = f;
    // The running position down the page: each row moves it on, and the explanation takes what is
    // left.
    int top = 420;
    if (p == 5) {
      cbCopy_ = new QCheckBox("Leave a copy of mails on POP server", f);
      cbCopy_->setObjectName("cbCopy");
      QFont normal = cbCopy_->font();
      normal.setBold(false);
      cbCopy_->setFont(normal);
      cbCopy_->setGeometry(twips(240), twips(top), twips(inner), twips(330));
      top += 480;
    } else {
      QLabel* l = MakeLabel(f, kPagesText[p].label, 240, top + 30, 1900, 300, false);
      // The width ends the input at the right margin: 2200 + (6120 - 1960) = 6360, the same as 240
      // + 6120. The name is empty here because the switch below sets it.
      QLineEdit* t = MakeText(f, "", 2200, top, inner - 1960);
      rows.emplace_back(l, t);
      switch (p) {
        case 0: txtLabel_ = t, t->setObjectName("txtLabel"); break;
        case 1: txtName_ = t, t->setObjectName("txtName"); break;
        case 2: txtEmail_ = t, t->setObjectName("txtEmail"); break;
        case 3: txtPopAddress_ = t, t->setObjectName("txtPopAddress"); break;
        case 4: txtPopUsername_ = t, t->setObjectName("txtPopUsername"); break;
        default: txtSMTPAddress_ = t, t->setObjectName("txtSMTPAddress"); break;
      }
      top += 450;
      // The login page has a second row. CheckStep asks only for the username, so the password may
      // stay empty.
      if (p == 4) {
        QLabel* l = MakeLabel(f, "Password:", 240, top + 30, 1900, 300, false);
        txtPopPassword_ = MakeText(f, "txtPopPassword", 2200, top, inner - 1960);
        rows.emplace_back(l, txtPopPassword_);
        txtPopPassword_->setEchoMode(QLineEdit::Password);
        top += 450;
      }
    }
    // The height is chosen so that the text ends 120 above the frame's bottom whatever came
    // before: with one input top is 870, so it starts at 930 and is 2250 high, ending at 3180 of
    // 3300.
    MakeLabel(f, kPagesText[p].text, 240, top + 60, inner, kFrameHeight - top - 180, true);
  }
  // Where this platform's font writes a label wider than the 1900 of its column, every input
  // moves right by the same amount, so the pages still line up.
  int labelsWidth = twips(1900);
  // Password is in rows too, so the widest label of all pages sets one common width, in pixels.
  for (const auto& [label, text] : rows) labelsWidth = std::max(labelsWidth, label->sizeHint().width());
  // With labels inside their column this gives 240 + 1900 + 60 = 2200, and nothing moves. A label
  // 2100 twips wide moves every input to 2400 and narrows it to 3960, so the right edge stays at
  // 6360.
  const int textLeft = std::max(twips(2200), twips(240) + labelsWidth + twips(60));
  for (const auto& [label, text] : rows) {
    label->resize(labelsWidth, label->height());
    text->setGeometry(textLeft, text->y(), twips(240 + inner) - textLeft, text->height());
  }

  // Window: frame + margins; the buttons in one row at the bottom.
  const int innerW = kFrameWidth + 125 + 125;
  // Adds up to 4095 twips. The button row then starts at 4095 - 125 - 420 = 3550, which is 125
  // below the frames' lower edge at 3425.
  const int innerH = kFrameHeight + 125 + 125 + kButtonHeight + 125;
  setFixedSize(twips(innerW), twips(innerH));
  const int top = twips(innerH - 125 - kButtonHeight);
  cmdNext_ = new widgets::PictureButton("Next", this);
  cmdNext_->setObjectName("cmdNext");
  cmdNext_->setGeometry(twips(innerW - 125 - kButtonWidth), top, twips(kButtonWidth), twips(kButtonHeight));
  cmdPrevious_ = new widgets::PictureButton("Previous", this);
  cmdPrevious_->setObjectName("cmdPrevious");
  cmdPrevious_->SetPicture("previous");
  cmdPrevious_->setGeometry(twips(innerW - 125 - kButtonWidth - 75 - kButtonWidth), top, twips(kButtonWidth),
                            twips(kButtonHeight));
  cmdCancel_ = new widgets::PictureButton("Cancel", this);
  cmdCancel_->setObjectName("cmdCancel");
  cmdCancel_->setGeometry(twips(125), top, twips(kButtonWidth), twips(kButtonHeight));
  // Needs both cmdNext_ and the entries of ImageList1, so it cannot come earlier.
  SetNextPicture("next");
  // An auto-default button in a QDialog takes over Enter when it has the focus. With that off,
  // MakeNextDefault alone decides what Enter does.
  for (QPushButton* b : {static_cast<QPushButton*>(cmdNext_), static_cast<QPushButton*>(cmdPrevious_),
                         static_cast<QPushButton*>(cmdCancel_)})
    b->setAutoDefault(false);

  connect(cmdNext_, &QPushButton::clicked, this, [this] { cmdNext_Click(); });
  connect(cmdPrevious_, &QPushButton::clicked, this, [this] { cmdPrevious_Click(); });
  connect(cmdCancel_, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
  // textChanged also fires for the setText calls in Init, so CheckStep runs during loading as well
  // and needs page_ and the buttons to be set up by then.
  for (QLineEdit* t :
       {txtLabel_, txtName_, txtEmail_, txtPopAddress_, txtPopUsername_, txtPopPassword_, txtSMTPAddress_})
    connect(t, &QLineEdit::textChanged, this, [this] { CheckStep(); });
  connect(cbCopy_, &QCheckBox::clicked, this, [this] { CheckStep(); });

  // This only brings up the first frame; the step title, the loaded values and the button states
  // come with Init.
  page_ = 1;
  for (QGroupBox* f : frames_) f->hide();
  frames_[0]->show();
}

void frmWizAccount::SetNextPicture(const std::string& key) {
  nextPicture_ = key;
  cmdNext_->SetPicture(ImageList1.Resource(key));
}

void frmWizAccount::Init() {
  txtLabel_->setText(QString::fromStdString(AccountName));
  txtName_->setText(QString::fromStdString(AccountFrom));
  txtEmail_->setText(QString::fromStdString(AccountEmail));
  txtPopAddress_->setText(QString::fromStdString(MailHost));
  txtPopUsername_->setText(QString::fromStdString(PopUsername));
  txtPopPassword_->setText(QString::fromStdString(PopPassword));
  // Only the value 1 ticks the box; any other leaves it clear.
  cbCopy_->setChecked(AccountPollCopy == 1);
  txtSMTPAddress_->setText(QString::fromStdString(SmtpHost));
  ShowStep();
}

void frmWizAccount::ShowStep() {
  setWindowTitle(QString("Mailbox Setup: step %1 of %2").arg(page_).arg(kPages));
  for (QGroupBox* f : frames_) f->hide();
  // Everything is put back to the state of an ordinary page first, so that going back from the
  // last one undoes "Save" and its picture.
  cmdNext_->setEnabled(true);
  cmdPrevious_->setEnabled(true);
  cmdNext_->setText("Next");
  SetNextPicture("next");
  // The frame is shown before the focus is set, because an input in a hidden frame cannot take it
  // at once.
  Frame(page_)->show();
  switch (page_) {
    case 1: cmdPrevious_->setEnabled(false); break;
    case 2: txtName_->setFocus(); break;
    case 3: txtEmail_->setFocus(); break;
    case 4: txtPopAddress_->setFocus(); break;
    case 5:
      // The address serves as a first suggestion for the username. A name already loaded or typed
      // is kept, but one that was cleared is filled in again on the next visit.
      if (txtPopUsername_->text().isEmpty()) txtPopUsername_->setText(txtEmail_->text());
      txtPopUsername_->setFocus();
      break;
    case 6: cbCopy_->setFocus(); break;
    default:
      cmdNext_->setText("Save");
      SetNextPicture("ok");
      txtSMTPAddress_->setFocus();
      break;
  }
  CheckStep();
}

// A page is complete when its required input is not empty; the content is not examined, so a
// single space is enough. The checkbox page leaves required null and can always be passed.
void frmWizAccount::CheckStep() {
  cmdNext_->setEnabled(false);
  cmdPrevious_->setEnabled(true);
  QLineEdit* required = nullptr;
  switch (page_) {
    case 1: cmdPrevious_->setEnabled(false), required = txtLabel_; break;
    case 2: required = txtName_; break;
    case 3: required = txtEmail_; break;
    case 4: required = txtPopAddress_; break;
    case 5: required = txtPopUsername_; break;
    case 6: break;
    default: required = txtSMTPAddress_; break;
  }
  cmdNext_->setEnabled(required == nullptr || !required->text().isEmpty());
  MakeNextDefault();
}

// Next answers to Enter only while it is enabled, so Enter cannot skip an incomplete page.
void frmWizAccount::MakeNextDefault() { cmdNext_->setDefault(cmdNext_->isEnabled()); }

void frmWizAccount::cmdNext_Click() {
  // A disabled button sends no click, but a direct call to this method would still get here.
  if (!cmdNext_->isEnabled()) return;
  if (page_ >= kPages) {
    // The counterpart of Init: a new setting needs a line in both places, or it is shown without
    // being saved or the reverse.
    AccountName = txtLabel_->text().toStdString();
    AccountFrom = txtName_->text().toStdString();
    AccountEmail = txtEmail_->text().toStdString();
    MailHost = txtPopAddress_->text().toStdString();
    PopUsername = txtPopUsername_->text().toStdString();
    PopPassword = txtPopPassword_->text().toStdString();
    AccountPollCopy = cbCopy_->isChecked() ? 1 : 0;
    SmtpHost = txtSMTPAddress_->text().toStdString();
    // Set before accept, which ends the dialog, so that the result is in place when the caller
    // goes on.
    TheMode = 1;
    accept();
    return;
  }
  ++page_;
  ShowStep();
}

void frmWizAccount::cmdPrevious_Click() {
  // On page 1 the number stays and the page is merely set up again.
  if (page_ > 1) --page_;
  ShowStep();
}

// The setting fields were not touched while paging, so there is nothing to restore here.
void frmWizAccount::cmdCancel_Click() { reject(); }

}  // namespace vt::ui
