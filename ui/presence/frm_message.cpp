/*
 * Shows one instant message in a window with two modes, reading and composing. InitMessageIn opens
 * it on a received message, and a reply turns the same window into a compose window;
 * InitMessageOut starts in compose mode directly. AlertFromEmail and AlertFromName hold the other
 * party in both modes, so the sender of a received message becomes the recipient of the reply
 * without copying. Sending queues the text and closes the window, which deletes itself.
 */
#include "ui/presence/frm_message.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <algorithm>

#include "base/globals.h"
#include "base/text.h"
#include "platform/shell/dialogs.h"
#include "platform/widgets/icons.h"
#include "platform/widgets/picture_button.h"
#include "platform/widgets/twips.h"
#include "presence/presence.h"
#include "presence/system_letters.h"
#include "records/globals.h"

namespace vt::ui {

namespace {
// Sizes in twips; LayoutMessage converts them to pixels.
constexpr int32_t kShapeHeight = 480, kButtonWidth = 1095, kButtonHeight = 345;
}

frmMessage::frmMessage(QWidget* owner) : QWidget(owner) {
  setObjectName("frmMessage");
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  QFont f("Microsoft Sans Serif");
  f.setPointSizeF(8.25);
  setFont(f);
  txtMessage_ = new QPlainTextEdit(this);
  txtMessage_->setObjectName("txtMessage");
  txtMessage_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  txtMessage_->installEventFilter(this);
  shape1_ = new QFrame(this);
  shape1_->setObjectName("Shape1");
  shape1_->setFrameShape(QFrame::StyledPanel);
  QFont bold = f;
  bold.setBold(true);
  auto label = [&](const char* name, const char* text, bool isBold) {
    auto* l = new QLabel(text, shape1_);
    l->setObjectName(name);
    // Plain text format shows an account name containing angle brackets literally instead of
    // reading it as markup.
    l->setTextFormat(Qt::PlainText);
    if (isBold) l->setFont(bold);
    return l;
  };
  label1_ = label("Label1", "To:", true);
  lblTo_ = label("lblTo", "", false);
  label2_ = label("Label2", "Sent:", true);
  lblTime_ = label("lblTime", "", false);
  jbSend_ = new widgets::PictureButton("Send", shape1_);
  jbSend_->setObjectName("JBSend");
  jbSend_->SetPicture("send");
  jbReply_ = new widgets::PictureButton("Reply", shape1_);
  jbReply_->setObjectName("JBReply");
  jbReply_->SetPicture("reply");
  connect(jbSend_, &QPushButton::clicked, this, [this] { SendMessage(); });
  connect(jbReply_, &QPushButton::clicked, this, [this] { StartReply(); });
  jbReply_->installEventFilter(this);
  // The size has to be set before the placement below, which subtracts width() and height(). The
  // explicit LayoutMessage at the end is needed because a hidden widget gets its resize event only
  // when it is shown.
  resize(twips(4575), twips(2385));
  setMinimumSize(twips(4755 - 180), twips(2490 - 420));

  vt::WindowOpened();
  // At the owner's lower right, stepped up and left by the open editing windows.
  if (owner) {
    const int32_t n = gNumWindows;
    const QRect inner = owner->geometry();
    int x = inner.width() + owner->x() - width() - twips(50 + n * 300);
    int y = inner.height() + owner->y() - height() + twips(250) - twips(n * 300);
    move(std::max(0, x), std::max(0, y));
  }
  LayoutMessage();
}

// Balances the WindowOpened call in the constructor, so the pair holds even for a window that was
// never initialised.
frmMessage::~frmMessage() { vt::WindowClosed(); }

std::string frmMessage::Who() const {
  // The address stands in when there is no name. Both window titles are built from this result.
  return DropDirectionMarks(AlertFromName.empty() ? AlertFromEmail : AlertFromName);
}

void frmMessage::SetIcon(const std::string& key) {
  icon_ = key;
  setWindowIcon(widgets::IconByName(key));
}

void frmMessage::InitMessageIn(const std::string& fromEmail, const std::string& fromName, OleDate date,
                               const std::string& text, int16_t encrypted, const std::string& accountKey) {
  AlertFromEmail = fromEmail;
  AlertFromName = fromName;
  AlertText = text;
  AlertAccount = accountKey;
  setWindowTitle(QString::fromStdString("Message from " + Who()));
  SetIcon(encrypted == 1 ? "encrypted" : "contact");
  // The order matters: CR LF pairs are replaced first, then lone CRs. The other way round, each
  // pair would turn into two line breaks.
  txtMessage_->setPlainText(QString::fromStdString(text).replace("\r\n", "\n").replace('\r', '\n'));
  lblTime_->setText(QString::fromStdString(MediumTime(date)));
  lblTime_->show();
  // With an unknown account key lblTo_ keeps its empty text, and the message is shown all the
  // same.
  if (auto a = gAccounts.Item(accountKey)) {
    lblTo_->setText(QString::fromStdString(a->AccountName));
    lblTo_->show();
  }
  shape1_->show();
  label1_->show();
  label2_->show();
  ShowReceivedMode();
  // The layout measures the label texts, so it runs after they have been filled in.
  LayoutMessage();
  show();
  jbReply_->setFocus();
  jbReply_->setDefault(true);
}

void frmMessage::InitMessageOut(const std::string& to, const std::string& name, const std::string& text,
                                const std::string& accountKey) {
  // For an outgoing message these fields hold the recipient. They and the text must be set before
  // ShowComposeMode, which reads them for the title, the icon and the leading blank lines.
  AlertFromEmail = to;
  AlertFromName = name;
  AlertText = text;
  AlertAccount = accountKey;
  txtMessage_->setPlainText(QString::fromStdString(text));
  ShowComposeMode();
  show();
  txtMessage_->setFocus();
}

void frmMessage::ShowReceivedMode() {
  compose_ = false;
  jbSend_->hide();
  jbReply_->show();
  txtMessage_->setReadOnly(true);
  txtMessage_->setFrameShape(QFrame::NoFrame);
  QPalette p = txtMessage_->palette();
  // Giving the box the window's background colour, with no frame, makes the read-only text look
  // like part of the window. ShowComposeMode puts white and the frame back.
  p.setColor(QPalette::Base, palette().color(QPalette::Window));
  txtMessage_->setPalette(p);
  QFont f = txtMessage_->font();
  f.setBold(false);
  txtMessage_->setFont(f);
}

void frmMessage::ShowComposeMode() {
  compose_ = true;
  jbSend_->show();
  jbReply_->hide();
  txtMessage_->setReadOnly(false);
  txtMessage_->setFrameShape(QFrame::StyledPanel);
  QPalette p = txtMessage_->palette();
  p.setColor(QPalette::Base, Qt::white);
  p.setColor(QPalette::Text, Qt::black);
  txtMessage_->setPalette(p);
  QFont f = txtMessage_->font();
  f.setBold(false);
  txtMessage_->setFont(f);
  setWindowTitle(QString::fromStdString("Message to " + Who()));
  // The icon now tells how a message to this recipient would go out, which can differ from how the
  // received one came in.
  SetIcon(SendsEncrypted(AlertFromEmail, AlertAccount) == 1 ? "encrypted" : "contact");
  // Text already present moves down two lines: "Hi" becomes "\n\nHi". This leaves room to type
  // above it, and an empty box stays empty. Each call adds two more breaks, so the mode should be
  // entered once.
  if (!txtMessage_->toPlainText().isEmpty()) txtMessage_->setPlainText("\n\n" + txtMessage_->toPlainText());
  lblTime_->hide();
  lblTo_->hide();
  label1_->hide();
  label2_->hide();
  jbReply_->setDefault(false);
  jbSend_->setDefault(true);
  LayoutMessage();
}

void frmMessage::StartReply() {
  ShowComposeMode();
  txtMessage_->setFocus();
  QTextCursor c = txtMessage_->textCursor();
  // The cursor goes to the top, above the received text, which stays in the box and is sent along
  // with the reply unless the user removes it.
  c.setPosition(0);
  txtMessage_->setTextCursor(c);
}

void frmMessage::SendMessage() {
  // The text box's line breaks are LF; a mail body's are CR LF.
  std::string text = txtMessage_->toPlainText().toStdString();
  std::string body;
  // Each LF gets a CR in front of it, so "a\nb" is queued as "a\r\nb".
  for (char ch : text) {
    if (ch == '\n') body += '\r';
    body += ch;
  }
  // A message that could not be saved stays in the window.
  if (!QueueInstantMessage(AlertAccount, AlertFromEmail, body)) {
    dialogs().MsgBox(NotSavedText(), MsgButtons::OK, MsgIcon::Exclamation, windowTitle().toStdString());
    return;
  }
  // Closing also deletes the window, through WA_DeleteOnClose; the deletion is deferred, so the
  // callers can still return normally.
  close();
}

void frmMessage::LayoutMessage() {
  if (isMinimized() || isMaximized()) return;
  const int w = width(), h = height();
  const int shapeH = twips(kShapeHeight);
  // The strip sits 75 twips above the bottom edge. At the initial 4575 by 2385 twips it starts at
  // 2385 - 75 - 480 = 1830 and is 4575 - 150 = 4425 wide, before rounding to pixels.
  shape1_->setGeometry(twips(75), h - twips(75) - shapeH, std::max(10, w - twips(75) - twips(75)), shapeH);
  const int bw = twips(kButtonWidth), bh = twips(kButtonHeight);
  const int by = (shapeH - bh) / 2;
  jbReply_->setGeometry(shape1_->width() - twips(112) - bw, by, bw, bh);
  // Both buttons share one place, because each mode shows one and hides the other.
  jbSend_->setGeometry(jbReply_->geometry());
  // The labels follow one another, each as wide as its text; the mailbox name gives way
  // first when the window is narrow.
  const int lh = std::max(twips(225), label1_->sizeHint().height()), ly = (shapeH - lh) / 2;
  const int gap = twips(60);
  int x = twips(90);
  label1_->setGeometry(x, ly, label1_->sizeHint().width(), lh);
  x += label1_->width() + gap;
  const int timeW = lblTime_->sizeHint().width(), sentW = label2_->sizeHint().width();
  const int room = jbReply_->x() - gap - x - gap - sentW - gap - timeW;
  // The account name takes its natural width or the room left beside the other labels, whichever
  // is smaller. The floor of 10 pixels keeps the width positive when room is negative.
  lblTo_->setGeometry(x, ly, std::max(10, std::min(lblTo_->sizeHint().width(), room)), lh);
  x += lblTo_->width() + gap * 2;
  label2_->setGeometry(x, ly, sentW, lh);
  x += sentW + gap;
  lblTime_->setGeometry(x, ly, std::max(10, std::min(timeW, jbReply_->x() - gap - x)), lh);
  // The text box gets the height above the strip, less a margin of 75 twips at its top and bottom.
  txtMessage_->setGeometry(twips(75), twips(75), std::max(10, w - twips(150)),
                           std::max(10, shape1_->y() - twips(75) - twips(75)));
}

void frmMessage::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  LayoutMessage();
}

bool frmMessage::eventFilter(QObject* watched, QEvent* e) {
  // The default-button handling of Enter belongs to QDialog, and this window is a plain QWidget,
  // so the key is handled here. Modifiers are not checked, so Shift+Enter sends too. In reading
  // mode Enter works from the text box as well as from the Reply button, since the filter is
  // installed on both.
  if (e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
      // Enter presses the default button: Send while composing, Reply on a received message.
      if (compose_ && watched == txtMessage_) {
        SendMessage();
        return true;
      }
      if (!compose_ && (watched == txtMessage_ || watched == jbReply_)) {
        StartReply();
        return true;
      }
    }
  }
  return QWidget::eventFilter(watched, e);
}

}  // namespace vt::ui
