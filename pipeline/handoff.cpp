#include "pipeline/handoff.h"

#include <strings.h>

#include "base/file_system.h"
#include "base/globals.h"
#include "base/tallied.h"
#include "base/text.h"
#include "base/version.h"
#include "platform/mail/mail_bundle.h"
#include "platform/mail/mail_message.h"
#include "records/account.h"
#include "records/globals.h"
#include "records/letter.h"

namespace vt {

namespace {

// A letter whose subject looks like a receipt leaves the store only when it is one of the
// program's own (its message file says it was sent automatically); a letter the user
// wrote with such a subject becomes a sent letter like any other.
bool IsOwnAutomaticLetter(const clsLetter& letter) {
  MailMessage m;
  if (m.ReadXmlFile(gDataPath + letter.LetterFile) != 1) return false;
  std::string v = m.HeaderValue("Auto-Submitted");
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.pop_back();
  return !v.empty() && strcasecmp(v.c_str(), "no") != 0;
}

// The letters as the last walk of the hand-off left them: when none waited to be handed
// off or completed, and since then no letter came or went and no letter's field changed,
// the next tick has nothing to find and walks none of them.
struct {
  uint64_t changes = 0, edits = 0;
  bool nothingWaits = false;
} gLastWalk;

struct RegisterReset {
  RegisterReset() {
    RegisterGlobalReset([] { gLastWalk.nothingWaits = false; });
  }
} gRegisterReset;

}  // namespace

SendTimer& tmrSend() {
  static SendTimer t;
  return t;
}

std::string OutgoingPath(const std::string& accountKey) { return gDataPath + "outgoing" + accountKey + ".xml"; }

int16_t IsSystemSubject(const std::string& subject) {
  const std::string p = std::string("#") + kProductName;
  for (const char* s : {" Chat#", " Message#", " Alert#", " Status Request#", " Status Response#"})
    if (subject == p + s) return 1;
  return 0;
}

int16_t IsReceiptSubject(const std::string& subject) {
  return (StartsWithNoCase(subject, "Deleted:") || StartsWithNoCase(subject, "Read:")) ? 1 : 0;
}

void tmrSendTimer() {
  if (gReady != 1) return;
  tmrSend().enabled = false;
  OutboxHandOff();
  tmrSend().enabled = true;
}

void OutboxHandOff() {
  const bool walk = !gLastWalk.nothingWaits || gLastWalk.changes != gLetters.mItems.Changes() ||
                    gLastWalk.edits != EditCount<LetterEdits>();
  // Phase 1: completion of handed-off letters.
  bool again = walk;
  bool waiting = false;  // a letter queued or handed off, seen in the last pass
  while (again) {
    again = false;
    waiting = false;
    for (int32_t i = 1; i <= gLetters.count(); i++) {
      auto letter = gLetters.Item(i);
      if (letter && letter->LetterStatus == kLetterQueued) waiting = true;
      if (!letter || letter->LetterStatus != kLetterHandedOver) continue;
      waiting = true;
      if (modTools::FileExists(OutgoingPath(letter->LetterAccount)) == 1) continue;
      bool leaves = IsSystemSubject(letter->LetterSubject) == 1 ||
                    (IsReceiptSubject(letter->LetterSubject) == 1 && IsOwnAutomaticLetter(*letter));
      if (leaves) {
        gLetters.Remove(letter->LetterFile, 0);
        again = true;
        break;
      }
      letter->LetterStatus = kLetterSent;
    }
  }

  // Phase 2: the transfer program reads the current settings at every cycle; the store is
  // written when they changed (a failed write is tried again at the next).
  (void)gAccounts.WritePropertiesIfChanged();

  // Phase 3: hand-off, one letter per mailbox.
  for (int32_t a = 1; walk && waiting && a <= gAccounts.count(); a++) {
    auto account = gAccounts.Item(a);
    if (!account) continue;
    std::string path = OutgoingPath(account->AccountKey);
    if (modTools::FileExists(path) == 1) continue;
    MailBundle bundle;
    std::shared_ptr<clsLetter> picked;
    for (int32_t i = 1; i <= gLetters.count(); i++) {
      auto letter = gLetters.Item(i);
      if (!letter || letter->LetterAccount != account->AccountKey || letter->LetterStatus != kLetterQueued) continue;
      MailMessage message;
      if (message.ReadXmlFile(gDataPath + letter->LetterFile) != 1) continue;
      bundle.AddMessage(std::move(message));
      picked = letter;
      break;
    }
    if (bundle.ItemCount() > 0) {
      // A failed write leaves the letter queued, so that a letter never counts as taken
      // by the transfer program when it never saw it.
      if (bundle.WriteXmlFile(path, true) == 1) picked->LetterStatus = kLetterHandedOver;
    }
  }
  if (walk) gLastWalk = {gLetters.mItems.Changes(), EditCount<LetterEdits>(), !waiting};
}

}  // namespace vt
