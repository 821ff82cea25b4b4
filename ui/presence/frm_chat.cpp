/*
 * Runs a chat with one contact on two timers. Init binds the window to an account and address and
 * marks the contact as in a chat; the destructor takes back that mark and the window count. One
 * timer collects received lines and sets flash_, the other alternates the window icon while flash_
 * is not 0, and a key press or sending sets it to 0 again. Sent and received lines both reach the
 * transcript through Append.
 */
#include "ui/presence/frm_chat.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>
#include <algorithm>

#include "platform/shell/dialogs.h"
#include "platform/widgets/colors.h"
#include "platform/widgets/icons.h"
#include "platform/widgets/picture_button.h"
#include "platform/widgets/twips.h"
#include "presence/presence.h"

namespace vt::ui {

namespace {
// The system's inactive-caption colour.
constexpr int32_t kInactiveCaption = 191 + 256 * 205 + 65536 * 219;
}  // namespace

frmChat::frmChat(QWidget* mainWindow) : QWidget(nullptr), main_(mainWindow) {
  setObjectName("frmChat");
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  QFont f("Microsoft Sans Serif");
  f.setPointSizeF(8.25);
  setFont(f);
  setWindowTitle("Chat");
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, widgets::ColorFromRgb(kInactiveCaption));
  setPalette(p);
  setFixedSize(twips(3300), twips(5310));

  transcript_ = new QTextEdit(this);
  transcript_->setObjectName("RichTextBox1");
  transcript_->setReadOnly(true);
  transcript_->setAcceptRichText(false);
  transcript_->setGeometry(twips(67), twips(60), twips(3165), twips(4125));
  txtSend_ = new QPlainTextEdit(this);
  txtSend_->setObjectName("txtSend");
  txtSend_->setGeometry(twips(67), twips(4245), twips(3165), twips(525));
  // The filter sees a key before the text box does, which lets Enter send the line instead of
  // adding a line break.
  txtSend_->installEventFilter(this);
  cmdSend_ = new widgets::PictureButton("Send", this);
  cmdSend_->setObjectName("cmdSend");
  cmdSend_->SetPicture("send");
  cmdSend_->setGeometry(twips(67), twips(4860), twips(3165), twips(345));
  connect(cmdSend_, &QPushButton::clicked, this, [this] { SendChat(); });

  tmrMessages_.setInterval(2000);
  tmrAlert_.setInterval(1000);
  connect(&tmrMessages_, &QTimer::timeout, this, [this] { tmrMessagesTimer(); });
  connect(&tmrAlert_, &QTimer::timeout, this, [this] { tmrAlertTimer(); });
  // Ticks are delivered by the event loop, so an Init that directly follows construction has set
  // the contact before the first one asks for its lines.
  tmrMessages_.start();
  tmrAlert_.start();
  SetImage(1);
}

frmChat::~frmChat() {
  // Balances one Init call. The mark is cleared under the current ChatAccount and ChatEmail, so
  // these must stay as Init set them while the window is open.
  SetInChat(ChatAccount, ChatEmail, 0);
  --gNumChats;
}

void frmChat::SetImage(int16_t image) {
  image_ = image;
  setWindowIcon(widgets::IconByName(image == 2 ? "mail" : "contact"));
}

void frmChat::Init(const std::string& accountKey, const std::string& address, const std::string& name) {
  ChatAccount = accountKey;
  ChatEmail = address;
  ChatName = name;
  SetInChat(accountKey, address, 1);
  // Up and left of the main window's lower right corner (by its inner size), each further
  // window 200 twips further up and left.
  const int32_t n = gNumChats;
  // n is read before the count goes up, so the first window has n = 0. With n = 2 the right edge
  // is inset by 150 + 400 = 550 twips and the bottom edge is raised by 400 - 150 = 250. Negative
  // results become 0.
  if (main_) {
    const QSize inner = main_->size();
    int x = inner.width() - width() - twips(150 + n * 200);
    int y = inner.height() - height() + twips(150) - twips(n * 200);
    move(std::max(0, x), std::max(0, y));
  }
  ++gNumChats;
  transcript_->clear();
  txtSend_->clear();
  setWindowTitle(QString::fromStdString("Chat with " + name));
  show();
  txtSend_->setFocus();
}

void frmChat::Append(const std::string& line, int32_t rgb) {
  QTextCursor c(transcript_->document());
  c.movePosition(QTextCursor::End);
  QTextCharFormat fmt;
  fmt.setForeground(widgets::ColorFromRgb(rgb));
  if (!transcript_->document()->isEmpty()) c.insertText("\n\n", fmt);
  // Plain text: markup in a line is shown as it was typed.
  c.insertText(QString::fromStdString(line), fmt);
  QTextCharFormat black;
  black.setForeground(widgets::ColorFromRgb(kOwnColor));
  c.setCharFormat(black);
  transcript_->setTextCursor(c);
  transcript_->verticalScrollBar()->setValue(transcript_->verticalScrollBar()->maximum());
}

void frmChat::SendChat() {
  flash_ = 0;
  SetImage(1);
  // There are three outcomes: no line, and the box is just cleared; a queued line, which is shown
  // and then cleared from the box; a line that was not queued, where the early return keeps the
  // typed text.
  const auto line = QueueChatLine(ChatAccount, ChatEmail, txtSend_->toPlainText().toStdString());
  if (line && !line->queued) {
    // Not sent: the line stays where it was typed.
    dialogs().MsgBox(NotSavedText(), MsgButtons::OK, MsgIcon::Exclamation, windowTitle().toStdString());
    txtSend_->setFocus();
    return;
  }
  if (line) Append(line->shown, kOwnColor);
  QTextCursor end(transcript_->document());
  end.movePosition(QTextCursor::End);
  transcript_->setTextCursor(end);
  txtSend_->clear();
  txtSend_->setFocus();
}

void frmChat::tmrMessagesTimer() {
  // One line is taken per tick, so three waiting lines need three ticks, two seconds apart.
  auto line = ChatTakeLine(ChatAccount, ChatEmail);
  if (!line) return;
  Append(*line, kReceivedColor);
  show();
  raise();
  flash_ = 1;
}

void frmChat::tmrAlertTimer() {
  // State 1 means the normal icon is due to change to the alert one, state 2 the reverse. State 0
  // matches neither branch, so the icon rests.
  if (flash_ == 1) {
    SetImage(2);
    flash_ = 2;
  } else if (flash_ == 2) {
    SetImage(1);
    flash_ = 1;
  }
}

bool frmChat::eventFilter(QObject* watched, QEvent* e) {
  if (watched == txtSend_ && e->type() == QEvent::KeyPress) {
    flash_ = 0;
    SetImage(1);
    auto* k = static_cast<QKeyEvent*>(e);
    // Modifiers are not checked, so Shift+Enter sends as well. Returning true keeps the key from
    // the text box.
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
      SendChat();
      return true;
    }
  }
  return QWidget::eventFilter(watched, e);
}

}  // namespace vt::ui
