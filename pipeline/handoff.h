// The client's half of sending: every 2 seconds the letters the transfer program has taken
// are completed, Accounts.dat is rewritten and the next queued letter of each mailbox is
// handed over in "outgoing<key>.xml" (a bundle of that one message), written only while
// no file of that name exists.
#pragma once
#include <string>

namespace vt {

// The 2-second timer tmrSend: runs OutboxHandOff only while gReady is 1, switched off
// while it runs.
struct SendTimer {
  bool enabled = true;
  int intervalMs = 2000;
};
SendTimer& tmrSend();
void tmrSendTimer();

// Phase 1 completes handed-off letters whose outgoing file is gone (system letters and the
// program's own receipts leave the store, the rest become sent); phase 2 writes
// Accounts.dat; phase 3 hands off the first readable queued letter of every mailbox
// without an outgoing file.
void OutboxHandOff();

// gDataPath + "outgoing" + key + ".xml".
std::string OutgoingPath(const std::string& accountKey);

// 1 when the subject is one of the system subjects (chat, message, alert, status request
// and response of this program, compared whole and case-sensitive).
int16_t IsSystemSubject(const std::string& subject);
// 1 when the subject begins with "Read:" or "Deleted:" (any letter case).
int16_t IsReceiptSubject(const std::string& subject);

}  // namespace vt
