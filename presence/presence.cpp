/*
 * Exchanges online status, instant messages and chat lines with contacts by means of system
 * letters. Outgoing items are queued in gLetters; incoming ones reach this code through the
 * receivers set by InstallPresence, and either change a contact or wait in gMessageQueue or
 * gChatQueue until a timer or window takes them. Status checks are driven by
 * ContactPingLastStatus: -1 asks at the next pass, 1 waits for an answer, 2 means offline and 0
 * means answered. StatusPingContacts, StatusReceiveResponse and ContactVerify move a contact
 * between these values.
 */
#include "presence/presence.h"

#include <set>
#include <utility>
#include <vector>

#include "base/dates.h"
#include "base/globals.h"
#include "base/text.h"
#include "base/version.h"
#include "core/hooks.h"
#include "core/prefs.h"
#include "core/ready_hold.h"
#include "models/main_window.h"
#include "pipeline/intake.h"
#include "pipeline/sounds.h"
#include "platform/mail/mail_message.h"
#include "presence/public_ip.h"
#include "presence/system_letters.h"
#include "records/globals.h"

namespace vt {

std::vector<clsMessage> gMessageQueue;
std::vector<clsChat> gChatQueue;
int16_t gChatBusy = 0;
int32_t gNumChats = 0;

namespace {

// Answers that wait for the public address: (mailbox, requester).
std::set<std::pair<std::string, std::string>>& WaitingAnswers() {
  static std::set<std::pair<std::string, std::string>> s;
  return s;
}

// Registers the reset during static initialization. Emptying WaitingAnswers also disarms a lookup
// callback that comes later: it finds its pair gone and queues nothing. The hooks are emptied too,
// so they must be installed again afterwards.
struct RegisterReset {
  RegisterReset() {
    RegisterGlobalReset([] {
      gMessageQueue.clear();
      gChatQueue.clear();
      gChatBusy = 0;
      gNumChats = 0;
      WaitingAnswers().clear();
      logicHooks().presence = {};
    });
  }
} gRegisterReset;

std::string StatusSender() { return std::string(kProductName) + "-Status"; }

// Without a hook the user counts as available.
bool Available() {
  const auto& h = logicHooks().presence;
  return !h.available || h.available();
}

// Removes the answers to this requester that still wait in gLetters.
void RemoveWaitingAnswers(const std::string& accountKey, const std::string& address) {
  const std::string subject = SystemSubject(SystemKind::StatusResponse);
  // The file names are collected first and removed afterwards, because removing a letter inside
  // the loop would change the list that the index walks.
  std::vector<std::string> files;
  for (int32_t i = 1; i <= gLetters.count(); ++i) {
    auto l = gLetters.Item(i);
    if (l && l->LetterSubject == subject && l->LetterAccount == accountKey && l->LetterTo == address)
      files.push_back(l->LetterFile);
  }
  for (const std::string& f : files) gLetters.Remove(f, 0);
}

// An older answer still in gLetters is replaced, so the requester gets one answer with the current
// state. Availability is read here, when the letter is made, not when the request came in.
void QueueAnswer(const std::string& accountKey, const std::string& address, const std::string& ip) {
  RemoveWaitingAnswers(accountKey, address);
  QueueSystemLetter(SystemKind::StatusResponse, accountKey, address, StatusResponseBody(Available(), ip), 0);
}

// Looks for a request to this contact that has not left gLetters yet; StatusPingContacts then adds
// no second one.
bool RequestWaiting(const clsContact& c) {
  const std::string subject = SystemSubject(SystemKind::StatusRequest);
  for (int32_t i = 1; i <= gLetters.count(); ++i) {
    auto l = gLetters.Item(i);
    if (l && l->LetterSubject == subject && l->LetterAccount == c.ContactAccountKey && l->LetterTo == c.ContactEmail())
      return true;
  }
  return false;
}

// The address text of an answer: printable, at most 64 bytes; "" otherwise.
std::string AnswerAddress(const std::string& body) {
  std::size_t p = FindNoCase(body, "IP Address: <");
  if (p == std::string::npos) return "";
  // 13 is the length of "IP Address: <". From "IP Address: <Blocked>" the result is "Blocked";
  // "<>" gives "".
  std::size_t s = p + 13;
  std::size_t q = body.find('>', s);
  if (q == std::string::npos || q <= s) return "";
  std::string a = body.substr(s, q - s);
  if (a.size() > 64) return "";
  // The cast keeps bytes from 0x80 up out of the control range where char is signed.
  for (char c : a)
    if (static_cast<unsigned char>(c) < 0x20) return "";
  return a;
}

}  // namespace

void InstallPresence(MainWindow& w) {
  // Receivers that need the window hold a reference to it, so w must stay in place for as long as
  // they can be called.
  w.presence.StatusPingContacts = [&w] { StatusPingContacts(w); };
  w.presence.StatusSendResponse = [](const std::string& a, const std::string& from) { StatusSendResponse(a, from); };
  w.presence.StatusReceiveResponse = [&w](const MailMessage& m, const std::string& a) {
    StatusReceiveResponse(w, m, a);
  };
  w.presence.ChatReceive = [](const MailMessage& m, const std::string& a) { ChatReceive(m, a); };
  w.presence.MessageReceive = [](const std::string& s, const MailMessage& m, const std::string& a) {
    MessageReceive(s, m, a);
  };
}

std::string MediumTime(OleDate date) { return modApplication::ClockTime(date); }

void StatusShowNotice(const std::string& caption, const std::string& text, int16_t online) {
  if (logicHooks().presence.showNotice) logicHooks().presence.showNotice(caption, text, online);
}

// ---------------------------------------------------------------- status

void StatusPingContacts(MainWindow& window) {
  // The contacts whose status is checked only (the collection keeps their keys), so that
  // the pass costs the same however many contacts there are. A copy: the pass itself may
  // edit a contact (its interval put in range).
  const std::vector<std::string> keys = gContacts.CheckedKeys();
  for (const std::string& key : keys) {
    auto c = gContacts.Item(key);
    // The key list is a snapshot, so a key may no longer have a contact by the time it is reached.
    if (!c || c->ContactZovazod != 1 || c->ContactPingOption != 1) continue;
    // The corrected interval is stored in the contact: 0 becomes 1 and 90 becomes 60.
    if (c->ContactPingInterval < 1) c->ContactPingInterval = 1;
    if (c->ContactPingInterval > 60) c->ContactPingInterval = 60;
    const OleDate now = Now();
    const int32_t m = modTools::MinutesBetween(c->ContactPingLastDate, now);
    // Due when the interval has run out, or at once for -1. With an interval of 5, a request made
    // at 10:00 is looked at again at 10:05.
    if (!(m >= c->ContactPingInterval || c->ContactPingLastStatus == -1)) continue;
    // Still 1 when the interval is over means that no answer was accepted in time. The notices go
    // out on this change only, since the status is 2 from here on.
    if (c->ContactPingLastStatus == 1) {
      if (c->ContactPingWarning == 1) {
        MailPostNotice(window, StatusSender(), c->ContactName() + " is offline",
                       c->ContactEmail() + " (" + c->ContactName() + ") is offline.");
        StatusShowNotice("Contact Status", c->ContactName() + " went offline at " + MediumTime(now), 0);
      }
      c->ContactPingLastStatus = 2;
      c->ContactPingUserStatus = "";
      if (c->ContactPingSound == 1) SoundPlaySignoff();
    }
    // An offline contact is not asked again. The earlier request can still be answered, and
    // StatusReceiveResponse accepts that answer however late it is; ContactVerify also starts a
    // new check.
    if (c->ContactPingLastStatus >= 1) continue;
    if (RequestWaiting(*c)) continue;
    c->ContactPingLastDate = now;
    // A request that could not be written is tried again at the next pass.
    if (QueueSystemLetter(SystemKind::StatusRequest, c->ContactAccountKey, c->ContactEmail(), "", 0))
      c->ContactPingLastStatus = 1;
  }
}

void StatusSendResponse(const std::string& accountKey, const std::string& address) {
  int32_t i = gContacts.FindEmailIndexForAccount(address, accountKey);
  if (i == -1) return;
  auto c = gContacts.Item(i);
  if (!c) return;
  // The requester still learns the availability; only the address is replaced by the word
  // "Blocked".
  if (c->ContactIPAllow != 1) {
    QueueAnswer(accountKey, address, "Blocked");
    return;
  }
  // The public address is looked up off the intake: the answer is queued when it is known.
  // A second request while the lookup runs is answered by that one answer.
  auto key = std::make_pair(accountKey, address);
  // The pair must be in the set before the lookup is asked for: with a recent address the callback
  // runs inside PublicIpRequest and would otherwise find nothing to erase.
  if (!WaitingAnswers().insert(key).second) return;
  PublicIpRequest([key](const std::string& ip) {
    if (WaitingAnswers().erase(key) == 0) return;
    // The contact may have been removed while the lookup ran, so it is looked up again by address
    // and mailbox.
    if (gContacts.FindEmailIndexForAccount(key.second, key.first) == -1) return;
    QueueAnswer(key.first, key.second, ip);
  });
}

void StatusReceiveResponse(MainWindow& window, const MailMessage& message, const std::string& accountKey) {
  auto c = SendingContact(message, accountKey);
  if (!c) return;
  const OleDate arrival = modApplication::ParseDate(message.HeaderValue("received"), message.MessageDate());
  const int32_t age = modTools::MinutesBetween(arrival, Now());
  const int16_t before = c->ContactPingLastStatus;
  // An answer older than the interval says nothing about now and is dropped, except for an offline
  // contact. With an interval of 5, an answer 12 minutes old is ignored at status 1 but brings a
  // contact back from status 2.
  if (!(age <= c->ContactPingInterval || before == 2)) return;
  if (before == 2 && c->ContactPingWarning == 1) {
    MailPostNotice(window, StatusSender(), c->ContactName() + " is online.",
                   c->ContactEmail() + " (" + c->ContactName() + ") is online.");
    StatusShowNotice("Contact Online", c->ContactName() + " went online at " + MediumTime(Now()), 1);
  }
  const std::string body = message.BodyText();
  // Taken before ContactPingWasVerified is set below, so the first answer after ContactVerify
  // changes the status silently.
  const bool sounds = c->ContactPingWasVerified == 1 && before != -1 && c->ContactPingSound == 1;
  // "Status: Unavailable" does not contain this text. Any body without it counts as unavailable,
  // and a sound is played only when the stored status changes.
  if (ContainsNoCase(body, "Status: Available")) {
    if (c->ContactPingUserStatus != "Available") {
      c->ContactPingUserStatus = "Available";
      if (sounds) SoundPlaySignon();
    }
  } else if (c->ContactPingUserStatus != "Unavailable") {
    c->ContactPingUserStatus = "Unavailable";
    if (sounds) SoundPlaySignoff();
  }
  // 0 allows the next request, and the new date makes it wait a full interval from this answer.
  c->ContactPingLastStatus = 0;
  c->ContactPingLastDate = Now();
  c->ContactPingWasVerified = 1;
  c->SetContactIPAddress(AnswerAddress(body));
}

void ContactVerify(const std::string& contactKey) {
  auto c = gContacts.Item(contactKey);
  if (!c || c->ContactPingOption != 1) return;
  c->ContactPingLastDate = Now();
  // -1 overrides the interval test in StatusPingContacts, so the date set above does not delay the
  // request.
  c->ContactPingLastStatus = -1;
  c->ContactPingWasVerified = 0;
  c->ContactPingUserStatus = "";
}

// ---------------------------------------------------------------- messages

void MessageReceive(const std::string& subject, const MailMessage& message, const std::string& accountKey) {
  (void)subject;
  auto account = gAccounts.Item(accountKey);
  if (!account) return;
  auto contact = SendingContact(message, accountKey);
  // Mail from someone who is not a recognized contact is taken only when the mailbox accepts
  // messages from all.
  if (!contact && account->AccountMessagesAll != 1) return;
  clsMessage m;
  m.AlertAccount = accountKey;
  m.AlertType = message.SubjectText();
  m.AlertFromEmail = message.FromEmailAddress();
  // A stranger's own display name is never shown: the window names the address instead.
  m.AlertFromName = contact ? CutToBytes(message.FromDisplayName(), 256) : "";
  m.AlertText = CutToBytes(message.BodyText(), kMaxReceivedText);
  m.AlertDate = modApplication::ParseDate(message.HeaderValue("received"), message.MessageDate());
  m.AlertEncrypted = message.HeaderValue("CKX-MyReceivedEncrypted") == "1" ? 1 : 0;
  gMessageQueue.push_back(std::move(m));
}

void tmrMessagesTimer() {
  if (gMainVisible == 1 && !gMessageQueue.empty() && gReady == 1) {
    ReadyHold hold;
    while (!gMessageQueue.empty()) {
      // The message is moved out and erased before the hook runs, so the hook may add to the queue
      // without touching the one being shown. Messages added meanwhile are shown by the same loop.
      clsMessage m = std::move(gMessageQueue.front());
      gMessageQueue.erase(gMessageQueue.begin());
      if (logicHooks().presence.showMessage) logicHooks().presence.showMessage(m);
    }
  }
  gMessagesPending = static_cast<int32_t>(gMessageQueue.size());
}

bool QueueInstantMessage(const std::string& accountKey, const std::string& to, const std::string& text) {
  return QueueSystemLetter(SystemKind::Message, accountKey, to, text, SendsEncrypted(to, accountKey)) != nullptr;
}

std::vector<MessageTarget> MessageTargets(const controls::ListView& list, bool everySelected) {
  std::vector<MessageTarget> out;
  for (int32_t r = 1; r <= list.count(); ++r) {
    if (!list.IsSelected(r)) continue;
    const controls::ListItem* row = list.Item(r);
    if (row->Tag == "Contact") {
      auto c = gContacts.Item(row->Key);
      if (c && !c->ContactAccountKey.empty())
        out.push_back({c->ContactEmail(), c->ContactName(), c->ContactAccountKey});
    } else if (row->Tag == "Group") {
      auto g = gGroups.Item(row->Key);
      if (g && !g->GroupAccountKey.empty())
        out.push_back({g->GetMessagingAddresses(), g->GroupName, g->GroupAccountKey});
    }
    // Stands after the tag tests on purpose of the result: if the first selected row has no
    // mailbox, the list comes back empty and no later row takes its place.
    if (!everySelected) break;
  }
  return out;
}

// ---------------------------------------------------------------- chat

void ChatReceive(const MailMessage& message, const std::string& accountKey) {
  auto c = SendingContact(message, accountKey);
  if (!c) return;
  const std::string from = message.FromEmailAddress();
  // Queued before the window is opened, so the new window can already take this line. With
  // ContactInChat at 1 the line just waits for the open window.
  gChatQueue.push_back({accountKey, from, CutToBytes(message.BodyText(), kMaxReceivedText)});
  if (c->ContactInChat != 1 && logicHooks().presence.openChat)
    logicHooks().presence.openChat(accountKey, from, c->ContactName());
}

std::optional<std::string> ChatTakeLine(const std::string& accountKey, const std::string& address) {
  if (gChatBusy == 1) return std::nullopt;
  gChatBusy = 1;
  std::optional<std::string> line;
  // Takes one line per call and leaves the others in order. A text of line breaks only comes back
  // as "", which differs from nothing waiting.
  for (auto it = gChatQueue.begin(); it != gChatQueue.end(); ++it) {
    if (it->ChatFromEmail == address && it->ChatAccount == accountKey) {
      line = WithoutLineBreaks(it->ChatText);
      // Erasing invalidates the iterator, so the text is copied before and the loop is left right
      // after.
      gChatQueue.erase(it);
      break;
    }
  }
  gChatBusy = 0;
  return line;
}

std::string NotSavedText() {
  return "Your text could not be saved in your data folder, so it was not sent. It stays in this window: send it "
         "again once the folder can be written.\r\n\r\n" +
         gDataPath;
}

std::optional<ChatLine> QueueChatLine(const std::string& accountKey, const std::string& address,
                                      const std::string& typed) {
  std::string line = WithoutLineBreaks(typed);
  if (line.empty()) return std::nullopt;
  const int16_t sealed = SendsEncrypted(address, accountKey);
  // The "(e) " mark goes into the letter only. For "hi" and a CR LF typed to an encrypting
  // contact, the letter holds "(e) hi" and the transcript shows "hi". This must run before line is
  // moved into the result.
  const bool queued = QueueSystemLetter(SystemKind::Chat, accountKey, address, sealed == 1 ? "(e) " + line : line,
                                        sealed) != nullptr;
  return ChatLine{std::move(line), queued};
}

// While the value is 1, ChatReceive opens no further window for this contact.
void SetInChat(const std::string& accountKey, const std::string& address, int16_t inChat) {
  int32_t i = gContacts.FindEmailIndexForAccount(address, accountKey);
  if (i == -1) return;
  if (auto c = gContacts.Item(i)) c->ContactInChat = inChat;
}

}  // namespace vt
