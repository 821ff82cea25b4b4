// The client's half of sending: every 2 seconds the letters the transfer program has taken
// are completed, Accounts.dat is rewritten and the next queued letter of each mailbox is
// handed over in "outgoing<key>.xml" (a bundle of that one message), written only while
// no file of that name exists.
#pragma once
#include <cstdint>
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
//
// A letter whose file holds at least gHandOffAwayFrom bytes is read and its outgoing file
// written on a thread of its own, under a temporary name; a later tick puts the file in
// place and marks the letter handed off, unless the letter changed, left or is no longer
// queued meanwhile (the file then goes, and the letter is handed off anew).
void OutboxHandOff();
// Letters of smaller files are handed off within the tick. Tests set 0 (every letter on a
// thread) or a large value.
extern int64_t gHandOffAwayFrom;
// True while a letter is being handed off on a thread of its own.
bool HandOffAtWork();
// Asks every hand-off at work to stop (the client's exit): what it wrote goes.
void HandOffStop();

// gDataPath + "outgoing" + key + ".xml".
std::string OutgoingPath(const std::string& accountKey);

// 1 when the subject is one of the system subjects (chat, message, alert, status request
// and response of this program, compared whole and case-sensitive).
int16_t IsSystemSubject(const std::string& subject);
// 1 when the subject begins with "Read:" or "Deleted:" (any letter case).
int16_t IsReceiptSubject(const std::string& subject);

}  // namespace vt
