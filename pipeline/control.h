// Requests to the transfer program from the "Polling" menu and the message-id log
// commands: Temp/poll.dat (written only while absent, after Accounts.dat), the abort files
// Temp/AbortReceive.dat and Temp/AbortSend.dat, and the polling interval check marks.
#pragma once
#include <cstdint>
#include <string>

namespace vt {

class MainWindow;

// The state of the "Polling" menu items that these commands change.
struct PollingMenu {
  std::string mnuToolsPollCaption = "Send and Receive Mail";
  bool mnuToolsAbortEnabled = false;
};
PollingMenu& pollingMenu();

// The menu opens: the poll item names the selected node's mailbox (PollCommandCaption);
// "Abort Poll" is enabled while the status line reports a send or the download of a message.
void mnuToolsClick(const MainWindow& window);
// "Poll Now (mailbox)": a poll request for the selected node's mailbox, and the panel
// "message" reads "Checking for new mail...".
void mnuToolsPollClick(MainWindow& window);
void DoPoll(MainWindow& window);
// Writes Accounts.dat, then Temp/poll.dat with the key; nothing while a request waits or
// when the key is no mailbox.
void ServerRequestPoll(const std::string& accountKey);
// "Abort Poll": the abort file that fits the status line ("Get..." receive, "Send..." send).
void mnuToolsAbortClick(const MainWindow& window);
void ServerAbortReceive();
void ServerAbortSend();
// "Poll Every" item n (1 to 8): only that item checked, Accounts.dat written at once.
void mnuToolsFrequencyClick(MainWindow& window, int32_t n);
// File > Advanced > "Create MessageIDs Log" / "Delete MessageIDs Log", after a question.
void mnuToolsMessageIDsCreateClick();
void mnuToolsMessageIDsDeleteClick();

std::string PollRequestPath();   // gDataPath + "Temp/poll.dat"
std::string AbortReceivePath();  // gDataPath + "Temp/AbortReceive.dat"
std::string AbortSendPath();     // gDataPath + "Temp/AbortSend.dat"

}  // namespace vt
