// Presence: the online status of contacts who use the program, kept by status requests and
// answers that travel as mail; the instant-message and chat queues that the windows take
// from. The windows (ui/presence) install the hooks through which this layer opens them
// (logicHooks().presence, core/hooks.h);
// InstallPresence makes the main window's receivers of the intake call this layer.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/oledate.h"
#include "platform/controls/controls.h"

namespace vt {

class MailMessage;
class MainWindow;

// Sets the window's receivers of status requests and answers, chat lines, messages and
// alerts to this layer's.
void InstallPresence(MainWindow& window);

// ---- status
// Once per mailbox on every intake tick: contacts that use the program and have status
// checks on are asked when due; an unanswered request turns the contact offline (a notice
// mail into the window's default or selected mailbox when the contact asked for one).
void StatusPingContacts(MainWindow& window);
// Answers a status request from a contact of the mailbox. When the contact may learn the
// public address, the answer is queued once the lookup ends (at once from a recent one).
void StatusSendResponse(const std::string& accountKey, const std::string& address);
// Applies a status answer from a contact of the mailbox.
void StatusReceiveResponse(MainWindow& window, const MailMessage& message, const std::string& accountKey);
// "Verify Status": the contact is asked again at the next pass (nothing without checks on).
void ContactVerify(const std::string& contactKey);
// Opens the contact-status popup through the hook.
void StatusShowNotice(const std::string& caption, const std::string& text, int16_t online);
// The "Medium Time" form of the notices: "05:04 PM".
std::string MediumTime(OleDate date);

// ---- instant messages and alerts
struct clsMessage {
  std::string AlertAccount;
  std::string AlertType;
  std::string AlertFromEmail;
  std::string AlertFromName;
  std::string AlertText;
  OleDate AlertDate = 0;
  int16_t AlertEncrypted = 0;
};
extern std::vector<clsMessage> gMessageQueue;
// The messages left waiting after the last tick (the tray shows them).
// gMessagesPending itself lives with the preferences' globals.
void MessageReceive(const std::string& subject, const MailMessage& message, const std::string& accountKey);
// The 1-second tick: while the main window is shown (gMainVisible 1) and gReady is 1,
// every waiting message is shown, oldest first; then gMessagesPending = the queue's count.
void tmrMessagesTimer();
// Queues an instant message (the window's Send): encrypted when the address as a whole is
// a contact of the mailbox who receives encrypted mail.
[[nodiscard]] bool QueueInstantMessage(const std::string& accountKey, const std::string& to, const std::string& text);
// The message windows for the selected rows of a list: (address or addresses, name,
// mailbox) for each contact or group row with a mailbox; only the first selected row
// unless every selected row is wanted.
struct MessageTarget {
  std::string to, name, accountKey;
};
std::vector<MessageTarget> MessageTargets(const controls::ListView& list, bool everySelected);

// ---- chat
struct clsChat {
  std::string ChatAccount;
  std::string ChatFromEmail;
  std::string ChatText;
};
extern std::vector<clsChat> gChatQueue;
extern int16_t gChatBusy;
extern int32_t gNumChats;
// Takes a chat line from a contact of the mailbox into the queue and opens a chat window
// unless one is open for that contact.
void ChatReceive(const MailMessage& message, const std::string& accountKey);
// Takes the first waiting line of this window's contact (exact address and mailbox) out of
// the queue, without line breaks; nothing when none waits or another window is taking one.
std::optional<std::string> ChatTakeLine(const std::string& accountKey, const std::string& address);
// What the message and chat windows say when a typed text could not be saved as a letter.
std::string NotSavedText();
// A typed chat line: as it goes into the own transcript, and whether its letter was saved
// (false when the data folder could not be written: nothing was queued).
struct ChatLine {
  std::string shown;
  bool queued = false;
};
// Queues the typed line (line breaks removed; nothing for an empty line) as a chat mail:
// "(e) " in front and encrypted for a contact who receives encrypted mail.
[[nodiscard]] std::optional<ChatLine> QueueChatLine(const std::string& accountKey, const std::string& address,
                                                    const std::string& typed);
// ContactInChat of the contact (address, mailbox) when there is one.
void SetInChat(const std::string& accountKey, const std::string& address, int16_t inChat);

}  // namespace vt
