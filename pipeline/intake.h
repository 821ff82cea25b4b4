// Intake of the bundle files that the transfer program writes for each mailbox
// (incoming<key>.xml, sendresults<key>.xml), the send results, the alert window and the
// notice mails that the client posts into a mailbox itself.
//
// A bundle is taken in by renaming it aside (the transfer program may then write the next
// one), read, parsed and prepared (record filled, texts screened, file written) a few
// messages ahead by a thread of its own (intake.cpp says what runs where), and distributed
// message by message on the window's thread, in slices between the window's events; every message done is appended to a
// small log beside it with the file stored for it. The files a slice wrote are flushed
// together by a thread of their own while the window goes on, and its mails are shown once
// that flush is done; once the bundle is done and flushed it is kept ("<bundle>.kept-<name>") until the next
// whole save of the stores, which deletes it. After a crash, a bundle left aside or kept
// is distributed again, skipping the messages whose records the store holds (by logged
// file, or by Message-ID), so a message is neither lost nor distributed twice.
// A message that cannot be written (a full disk) stops the bundle there; the intake then
// waits, without trying again at every tick, until the disk has room (or a minute passed),
// and the user is told once.
#pragma once
#include <cstdint>
#include <string>

namespace vt {

class MainWindow;

// Counters of one mailbox's intake, raised by the distribution.
struct IntakeCounters {
  int32_t mNewMails = 0;
  int32_t mNewMessages = 0;
  bool mNewAlerts = false;
};
extern IntakeCounters gIntake;
// The intake timer's enabled state (also the busy mark of backup and clean-up).
extern bool tmrDistributeMailEnabled;
// Test hook: when >= 0, the distribution of a bundle stops after that many messages as if
// the client had ended there (the bundle stays aside). -1 in normal runs.
extern int32_t gIntakeStopAfter;
// The longest the window's thread spends on intake at a time (ms); 0: a bundle is taken in
// whole at one tick. The client sets it, and while a bundle is not done it calls
// IntakeContinue as soon as its events are served.
extern int32_t gIntakeSliceMs;
// Messages of at least this many bytes of text are prepared on the intake's reader thread
// (record, screening tests, file; see intake.cpp); smaller ones are left whole to the
// window's thread, which then works in parallel with the reader. Tests set 0.
extern int64_t gIntakePrepareFrom;
// How many more bytes the disk must have free than when a message could not be stored
// before the intake tries again (a minute's wait aside). Tests that cannot free room set
// the lowest value: any room will do.
extern int64_t gIntakeRoomAgain;
// True while a bundle is partly taken in.
bool IntakePending();
// True while every bundle partly taken in waits only for its files to reach the disk (their
// flush runs on a thread of its own): IntakeContinue has nothing to do until then.
bool IntakeWaitsForDisk();
// True while the intake waits for room on a full disk.
bool IntakeWaitsForRoom();
// window: the main window whose tree files the mail, whose receivers take the messages
// between installations and whose alert window opens.
// The next slice of the open bundles; false when the intake is held (nothing ran).
bool IntakeContinue(MainWindow& window);

// The 1-second tick: every mailbox's two bundle files.
void tmrDistributeMail_Timer(MainWindow& window);
// True when a mailbox's bundle (incoming or send results, or one left aside) waits in the
// data folder: the client then runs the tick at once when the folder changes.
bool BundleWaiting();
// A new run of the client: the bundles kept from the last run (distributed, but not yet
// covered by a save of the stores) are looked at again at the next intake.
void IntakeNewRun();
void MailDistributeAccount(MainWindow& window, const std::string& accountKey);
void InboxClearCounters();
// sendResults: the file is the transfer program's send-result file (the only place a
// send result is taken from).
void MailDistributeFile(MainWindow& window, const std::string& accountKey, const std::string& path, bool sendResults);
void InboxPlayAlerts(MainWindow& window, const std::string& accountKey);
void OutboxApplySendResult(MainWindow& window, const std::string& body);
void AlertShow(MainWindow& window);
void MailPostNotice(MainWindow& window, const std::string& name, const std::string& subject, const std::string& body);

// The value written as name={{value}} in the text (name case ignored, first occurrence);
// "" when absent or not closed.
std::string BracedField(const std::string& text, const std::string& name);

}  // namespace vt
