// What the user sees of the transfer program: the mailbox nodes' images from its status
// files (tmrAccounts, 5 s), and the status bar, progress bar and quarantine button
// (tmrStatus, 500 ms).
#pragma once
#include <cstdint>
#include <string>

namespace vt {

class FolderTree;
class MainWindow;
class StatusLine;

// Controls of the main window that the status timer writes, beside its status line. The
// preview's warnings it reads are the main window's PreviewState (models/preview_state.h),
// which the preview pane sets.
struct StatusControls {
  // The "Quarantine" button JBOServer.
  std::string JBOServerCaption = "Quarantine";
  bool JBOServerMarked = false;
  // The progress bar ProgressBar1 inside the "progress" panel.
  bool ProgressBarVisible = false;
  int32_t ProgressBarValue = 0;
  // The window shows them through logicHooks().status (core/hooks.h).
};
StatusControls& statusControls();

// Adds the status bar panels "message", "progress", "items", "security", "status" when
// missing (the progress panel starts hidden).
void StatusBarEnsure(StatusLine& status);

// tmrAccounts: every node of a mailbox shows "mailbox", "mailbox-error", "mailbox-away" or
// "mailbox-disabled", and the mailbox's AccountReceiveMsg / AccountSendMsg are set. Only
// while gReady is 1.
void tmrAccountsTimer(FolderTree& tree);
void UpdateMailboxStatus(FolderTree& tree);

// What the message panel says while the transfer program was given up on (ServerGivenUp).
inline constexpr const char* kMailNotReceived = "Mail is not being received: the transfer program has stopped";

// tmrStatus (does not wait for gReady): quarantine button, security panel, message panel,
// progress, items panel.
void tmrStatusTimer(MainWindow& window);

}  // namespace vt
