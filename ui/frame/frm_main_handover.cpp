// Mailto links, message files and requests to show the window, handed over by later starts
// of the client (the desktop starts it with the link or the file as its argument; a start
// without one asks for the window): each waits in its own file, read and deleted in the
// order they came, while the client is ready.
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <chrono>

#include "base/globals.h"
#include "base/keys.h"
#include "core/handover.h"
#include "core/mailto.h"
#include "core/stationery.h"
#include "platform/shell/dialogs.h"
#include "records/account.h"
#include "records/globals.h"
#include "records/letter.h"
#include "ui/frame/frm_main.h"
#include "ui/tray/frm_tray.h"

namespace vt::ui {

namespace {
// A tick takes at most this many, and no more once it has run this long; when more may
// wait, the next tick comes as soon as the window's events are served, so a burst of
// hand-overs never holds the window (or a stop signal) for long.
constexpr int kHandOversPerTick = 4;
constexpr auto kTickTime = std::chrono::milliseconds(50);
constexpr int kMailtoInterval = 500;
}  // namespace

void frmMain::tmrMailtoTimer() {
  if (gReady != 1) {
    // Held by a command: the queue is looked at again at the usual pace, not at every turn
    // of the events that the command's own window serves.
    if (tmrMailto_.interval() != kMailtoInterval) tmrMailto_.start(kMailtoInterval);
    return;
  }
  tmrMailto_.stop();
  // One at a time, so that a window opened for one is complete before the next is looked at;
  // what comes while a command holds the client waits for the next tick.
  HandOver handOver;
  const auto start = std::chrono::steady_clock::now();
  int taken = 0;
  bool more = false;
  while (gReady == 1 && !exiting_) {
    if (taken == kHandOversPerTick || (taken > 0 && std::chrono::steady_clock::now() - start >= kTickTime)) {
      more = true;
      break;
    }
    if (!TakeHandOver(handOver)) break;
    ++taken;
    switch (handOver.kind) {
      case HandOverKind::MessageFile: {
        const std::string path = HandedOverEmlPath(handOver.text);
        if (!path.empty() && openEmlFile) openEmlFile(path);
        break;
      }
      case HandOverKind::Mailto: OpenHandedOverLink(handOver.text); break;
      case HandOverKind::ShowWindow:
        if (tray_) tray_->RestoreMain();
        break;
      case HandOverKind::None: break;
    }
  }
  tmrMailto_.start(more ? 0 : kMailtoInterval);
}

void frmMain::OpenHandedOverLink(const std::string& text) {
  const MailtoLink link = ParseMailto(text);
  if (link.address.empty()) return;
  const std::string account = gAccounts.FindDefaultAccount();
  auto mailbox = account.empty() ? nullptr : gAccounts.Item(account);
  if (!mailbox) {
    dialogs().MsgBox(
        "No default mailbox could be found to open the email. Please select a default mailbox and try again.",
        MsgButtons::OK, MsgIcon::Exclamation, "No Default Mailbox");
    return;
  }
  auto letter = std::make_shared<clsLetter>();
  letter->LetterFile = "Letter" + modApplication::NewKey() + ".xml";
  letter->LetterAccount = account;
  letter->LetterTo = link.address;
  letter->LetterSubject = link.subject;
  letter->LetterBodyText = link.body;
  letter->LetterSigned = ContactSetSigned(account, letter->LetterTo);
  letter->LetterBodyHTML = SetHTMLBody(account);
  letter->LetterReceipt = mailbox->AccountRequestReceipts;
  QWidget* window = openLetterWidget ? openLetterWidget(letter) : nullptr;
  if (!window) return;
  // Above every other window, in the middle of the screen.
  window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
  const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  if (screen) {
    const QRect area = screen->geometry();
    window->move(area.center().x() - window->width() / 2, area.center().y() - window->height() / 2);
  }
  window->show();
  window->raise();
  window->activateWindow();
}

}  // namespace vt::ui
