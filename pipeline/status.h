// What the user sees of the transfer program: the mailbox nodes' images from its status
// files (tmrAccounts, 5 s), and the status bar, progress bar and quarantine button
// (tmrStatus, 500 ms).
#pragma once
#include <cstdint>
#include <string>

namespace vt {

// Controls of the main window that the status timer writes, beside sbStatusBar.
struct StatusControls {
  // The "Quarantine" button JBOServer.
  std::string JBOServerCaption = "Quarantine";
  bool JBOServerMarked = false;
  int32_t JBOServerPictureAssigned = 0;  // times the picture was assigned again (repaint)
  // The progress bar ProgressBar1 inside the "progress" panel.
  bool ProgressBarVisible = false;
  int32_t ProgressBarValue = 0;
  // Set by the preview: above 0 while the previewed mail carries a banned attachment type;
  // 1 while the links of an HTML mail from an unknown sender are blocked.
  int32_t mPreviewVirus = 0;
  int32_t mPreviewLinksBlocked = 0;
};
StatusControls& statusControls();

// Adds the status bar panels "message", "progress", "items", "security", "status" when
// missing (the progress panel starts hidden).
void StatusBarEnsure();

// tmrAccounts: every node of a mailbox shows "mailbox", "mailbox-error", "mailbox-away" or
// "mailbox-disabled", and the mailbox's AccountReceiveMsg / AccountSendMsg are set. Only
// while gReady is 1.
void tmrAccountsTimer();
void UpdateMailboxStatus();

// tmrStatus (does not wait for gReady): quarantine button, security panel, message panel,
// progress, items panel.
void tmrStatusTimer();

}  // namespace vt
