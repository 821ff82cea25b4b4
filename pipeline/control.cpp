#include "pipeline/control.h"

#include <strings.h>

#include "base/atomic_write.h"
#include "base/counted_text.h"
#include "base/file_system.h"
#include "base/globals.h"
#include "core/document.h"
#include "core/mailboxes.h"
#include "core/ready_hold.h"
#include "core/startup.h"
#include "models/main_window.h"
#include "platform/shell/dialogs.h"
#include "records/account.h"
#include "records/globals.h"

namespace vt {

PollingMenu& pollingMenu() {
  static PollingMenu m;
  return m;
}

std::string PollRequestPath() { return gDataPath + "Temp/poll.dat"; }
std::string AbortReceivePath() { return gDataPath + "Temp/AbortReceive.dat"; }
std::string AbortSendPath() { return gDataPath + "Temp/AbortSend.dat"; }

void mnuToolsClick(const MainWindow& w) {
  pollingMenu().mnuToolsPollCaption = PollCommandCaption(w);
  std::string line = w.statusLine.Text("message");
  pollingMenu().mnuToolsAbortEnabled = strncasecmp(line.c_str(), "Send", 4) == 0 ||
                                       strncasecmp(line.c_str(), "Get", 3) == 0;
}

void mnuToolsPollClick(MainWindow& w) { DoPoll(w); }

void DoPoll(MainWindow& w) {
  // A transfer program that was given up on gets one more start.
  if (ServerGivenUp()) (void)ServerStartAgain();  // a failure was shown
  ServerRequestPoll(w.folderTree.SelectedAccount());
  w.statusLine.SetText("message", "Checking for new mail...");
}

void ServerRequestPoll(const std::string& accountKey) {
  if (modTools::FileExists(PollRequestPath()) == 1) return;
  if (accountKey.empty()) return;
  auto account = gAccounts.Item(accountKey);
  if (!account) return;
  if (!gAccounts.WriteProperties()) return;  // the request waits for complete settings
  // False too while an earlier request still waits: the transfer program serves that one.
  (void)modTools::AtomicWriteFile(PollRequestPath(), modTools::EncodeCountedText(account->AccountKey), true);
}

void mnuToolsAbortClick(const MainWindow& w) {
  std::string line = w.statusLine.Text("message");
  if (line.compare(0, 3, "Get") == 0)
    ServerAbortReceive();
  else if (line.compare(0, 4, "Send") == 0)
    ServerAbortSend();
}

// Nothing to tell when the request cannot be written: the run goes on as if never asked.
void ServerAbortReceive() { (void)modTools::WriteCountedText("abort", AbortReceivePath()); }
void ServerAbortSend() { (void)modTools::WriteCountedText("abort", AbortSendPath()); }

void mnuToolsFrequencyClick(MainWindow& w, int32_t n) {
  if (n < 1 || n > 8) return;
  w.ClearFrequencyMenus();
  w.mnuToolsFrequencyChecked[n - 1] = true;
  // A failed write keeps the earlier file; the next save of the stores writes it again.
  (void)gAccounts.WriteProperties();
}

void mnuToolsMessageIDsCreateClick() {
  if (gReady != 1) return;
  ReadyHold hold;
  MsgResult r = dialogs().MsgBox(
      "This will (re)create the log of received messages, preventing duplicate messages from being received. "
      "Normally, this log is created every time Veltrane is started.\r\n\r\n"
      "Are you sure you want to create the log?",
      MsgButtons::YesNo, MsgIcon::Information, "Create MessageIDs", MsgDefault::Second);
  if (r == MsgResult::Yes) MessageIDsWrite();
}

void mnuToolsMessageIDsDeleteClick() {
  if (gReady != 1) return;
  ReadyHold hold;
  MsgResult r = dialogs().MsgBox(
      "This will delete the log of received messages, allowing you to again receive mails you have already "
      "received (duplicates) if any exist on the POP server. The log will be recreated the next time Veltrane is "
      "started.\r\n\r\nAre you sure you want to delete the log?",
      MsgButtons::YesNo, MsgIcon::Information, "Delete MessageIDs", MsgDefault::Second);
  if (r == MsgResult::Yes) modTools::DeleteFileLiteral(gDataPath + "messageids.txt");
}

}  // namespace vt
