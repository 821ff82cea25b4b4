// The one wiring of the client: WiredClient installs on a main window every window's
// opener and the commands of the tree, menus and panes, as users get them. The client's
// main() makes one, and so does the tests' ClientInProcess, so a test runs the client as
// it ships. With its services it also runs what reaches outside the window: the
// definitions update, presence with its popups, and the intake, send, receipts and
// mailbox-image timers.
#pragma once
#include <QFileSystemWatcher>
#include <QTimer>
#include <memory>

namespace vt::ui {

class frmMain;
class PresenceWindows;
class SecurityCommands;
class SecurityUpdate;

class WiredClient {
 public:
  enum class Services { Off, On };
  // Wires the window (installed with SetMainWindow before) and arranges its menu bar.
  explicit WiredClient(frmMain& window, Services services = Services::On);
  // Takes back every process-wide opener it set; the window's own go with the window.
  ~WiredClient();
  WiredClient(const WiredClient&) = delete;
  WiredClient& operator=(const WiredClient&) = delete;

  // The intake of received mail (every second), the receipt matching (every 5 seconds),
  // the hand-off of queued letters (every 2 seconds) and the mailboxes' status images
  // (every 5 seconds), the watch of the transfer program (every second: one that ended
  // unasked is started again); the status bar's timer is the window's own. Only with the
  // services.
  void StartTimers();
  void StopTimers();
  // The Security menu's commands.
  SecurityCommands& securityCommands() { return *securityCommands_; }

 private:
  void IntakeTick();
  void IntakeMore();

  frmMain& window_;
  std::unique_ptr<SecurityUpdate> securityUpdate_;
  std::unique_ptr<SecurityCommands> securityCommands_;
  std::unique_ptr<PresenceWindows> presenceWindows_;
  QTimer tmrDistributeMail_, tmrIntakeMore_, tmrReceipts_, tmrSend_, tmrAccounts_, tmrServerWatch_;
  QFileSystemWatcher dataFolder_;
  bool services_;
};

}  // namespace vt::ui
