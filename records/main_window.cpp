/*
 * Keeps one current main window for the rest of the program and moves the collections'
 * notifications to it. Callers go through frmMain, which gives the installed window or else a
 * headless one built on first use. SetMainWindow, the destructor and the registered global reset
 * can each change which window that is, and each makes the new current one listen. The polling
 * interval lives only as menu marks, and presence calls go to a receiver when one is set, else
 * into presenceCalls.
 */
#include "records/main_window.h"

#include <algorithm>

#include "base/globals.h"
#include "base/text.h"
#include "platform/shell/dialogs.h"
#include "records/globals.h"

namespace vt {

namespace {
// A fresh headless window that follows the collections.
std::unique_ptr<MainWindow> NewHeadless() {
  auto w = std::make_unique<MainWindow>();
  w->Listen(true);
  return w;
}
std::unique_ptr<MainWindow>& Headless() {
  static std::unique_ptr<MainWindow> w = NewHeadless();
  return w;
}
MainWindow* gWindow = nullptr;

struct RegisterReset {
  RegisterReset() {
    RegisterGlobalReset([] {
      if (gWindow) gWindow->Listen(false);
      gWindow = nullptr;
      Headless() = NewHeadless();
    });
  }
} gRegisterReset;
}  // namespace

MainWindow& frmMain() { return gWindow ? *gWindow : *Headless(); }

void SetMainWindow(MainWindow* window) {
  // Must come before gWindow changes: frmMain still gives the outgoing window here, which would
  // otherwise go on listening.
  frmMain().Listen(false);
  gWindow = window;
  if (window)
    window->Listen(true);
  else
    Headless() = NewHeadless();
}

MainWindow::~MainWindow() {
  // A replaced headless window, or one not installed, fails this test, so destroying it leaves the
  // current window alone.
  if (gWindow == this) {
    gWindow = nullptr;
    Headless()->Listen(true);
  }
}

void MainWindow::Listen(bool on) {
  folderTree.Listen(on);
  messageList.Listen(on);
  contactList.Listen(on);
  favoriteList.Listen(on);
  notebookList.Listen(on);
}

void MainWindow::InboxRedraw() {
  messageList.Refill();
  NotebookRedraw();
}

void MainWindow::NotebookRedraw() {
  notebookList.Refill();
  messageList.rows.SelectOnly(messageList.rows.count() > 0 ? 1 : -1);
}

void MainWindow::ClearFrequencyMenus() { std::fill(std::begin(marks.frequency), std::end(marks.frequency), false); }

int32_t MainWindow::GetPollingFrequency() {
  int32_t interval = 15000;
  for (int i = 0; i < 8; ++i) {
    if (marks.frequency[i]) interval = kPollIntervals[i];
  }
  return interval;
}

void MainWindow::SetPollingFrequency(int32_t interval) {
  // Without this an old higher mark would win in GetPollingFrequency: going from 300000 to 60000
  // would still read 300000. An interval of 20000 matches no item, so nothing stays checked and
  // the getter gives 15000.
  ClearFrequencyMenus();
  for (int i = 0; i < 8; ++i) {
    if (kPollIntervals[i] == interval) marks.frequency[i] = true;
  }
}

}  // namespace vt

// ---- presence and alerts (headless: recorded only)
#include "platform/mail/mail_message.h"
namespace vt {
void MainWindow::StatusReceiveResponse(const MailMessage& message, const std::string& accountKey) {
  if (presence.StatusReceiveResponse) return presence.StatusReceiveResponse(message, accountKey);
  presenceCalls.push_back("StatusReceiveResponse|" + accountKey + "|" + message.FromEmailAddress());
}
void MainWindow::ChatReceive(const MailMessage& message, const std::string& accountKey) {
  if (presence.ChatReceive) return presence.ChatReceive(message, accountKey);
  presenceCalls.push_back("ChatReceive|" + accountKey + "|" + message.FromEmailAddress());
}
void MainWindow::MessageReceive(const std::string& subject, const MailMessage& message, const std::string& accountKey) {
  if (presence.MessageReceive) return presence.MessageReceive(subject, message, accountKey);
  presenceCalls.push_back("MessageReceive|" + accountKey + "|" + message.FromEmailAddress() + "|" + subject);
}
}  // namespace vt
