// The transfer program's one (never shown) window: its three timers, the poll cycle, the
// receive step of a mailbox, the send turn and the send results. Everything runs on one
// thread; the timers are driven by RunServerLoop (server_loop.h) and tests call the tick
// handlers and the steps directly.
#pragma once
#include <chrono>
#include <csignal>
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "platform/mail/mailman.h"
#include "transfer/server_accounts.h"
#include "transfer/status_files.h"

namespace vt {

// File names of the transfer protocol, relative to the data folder.
namespace transfer_files {
inline const char* kMessage = "Temp/message.dat";
inline const char* kProgress = "Temp/progressPercent.dat";
inline const char* kAbortReceive = "Temp/AbortReceive.dat";
inline const char* kAbortSend = "Temp/AbortSend.dat";
inline const char* kMessageIds = "messageids.txt";
std::string Incoming(const std::string& key);       // incoming<key>.xml
std::string Outgoing(const std::string& key);       // outgoing<key>.xml
std::string SendResults(const std::string& key);    // sendresults<key>.xml
std::string StatusReceive(const std::string& key);  // Temp/StatusReceive<key>.dat
std::string LogReceive(const std::string& key);     // Temp/LogReceive<key>.dat
std::string StatusSend(const std::string& key);     // Temp/StatusSend<key>.dat
std::string LogSend(const std::string& key);        // Temp/LogSend<key>.dat
// UIDLs of the messages without a Message-ID that were handed to the client and are still
// on the server (so that a kept copy is not fetched again).
std::string KnownUidls(const std::string& key);  // uidls<key>.txt
}  // namespace transfer_files

// "Veltrane " major "." minor "." revision: the X-Mailer of every letter the program sends.
std::string MailerTag();

// The log text of a mailbox whose saved password for that server ("POP3", "SMTP") could not
// be read: the program does not log in with it.
std::string UnreadPasswordText(const std::string& server);

// The program's process-wide poll interval in milliseconds (15000 at start).
extern int32_t gPollInterval;

class frmServer {
 public:
  using Clock = std::chrono::steady_clock;

  // A timer of the window: ticks every Interval ms while enabled; enabling it starts a
  // fresh interval.
  struct Timer {
    bool Enabled = false;
    int32_t Interval = 0;
    Clock::time_point Due{};
    void SetEnabled(bool on);
  };

  frmServer();
  // The window's load step: mail component settings, mSendIndex 0, the waiting text.
  void Load();
  // The unload step: StopTimers, then every Temp/Status*.dat is deleted.
  void Unload();

  void StartTimers();
  void StopTimers();
  bool IsIdle() const { return tmrPoll.Enabled && tmrManual.Enabled; }

  // Tick handlers. QuitTick answers true when the program is to end now.
  void PollTick();
  void ManualTick();
  // True while the client's poll request Temp/poll.dat waits.
  bool PollRequested() const;
  bool QuitTick();
  // A mailbox whose last run left messages on the server because one bundle holds no more
  // is received again as soon as the client has taken that bundle. True when it ran.
  bool FollowUpTick();

  // One poll cycle: key "" for a timed cycle, the requested mailbox's key otherwise.
  void PollMail(const std::string& key);
  void ReceiveAccount(int32_t index);
  void GetMail(const std::string& key);
  void SendAccount(int32_t index);
  void SendMail(const std::string& accountKey, int16_t lastAttempt, int16_t& result);
  void MakeSendResult(const std::string& status, const std::string& letterKey, const std::string& accountKey,
                      const std::string& subject, const std::string& log);
  static void ZipAttachments(MailMessage& message, const std::string& zipName);

  // State of the window (public for the tests, as the window's fields are).
  std::string Label1 = "Initializing Server...";
  Timer tmrPoll, tmrQuit, tmrManual;
  MailMan2 mailman;
  clsServerAccounts gServerAccounts;
  int32_t mSendIndex = 0;
  int16_t mHeaderPhase = 0;
  int16_t mUseSmtp2 = 0;
  std::string mSendLog;
  int16_t mSendAborted = 0;
  // The send of this turn was stopped because the program is ending.
  bool mSendStopped = false;
  // Send results whose file could not be written yet, by mailbox key: written at the
  // mailbox's next send turn before anything else is sent for it.
  std::map<std::string, std::string> mPendingResults;
  // The most one bundle holds: messages, and octets (as the listing counts them) past its
  // first message.
  static constexpr std::size_t kBundleMessages = 10000;
  static constexpr int64_t kBundleBytes = 64ll << 20;
  std::size_t mBundleMessages = kBundleMessages;
  int64_t mBundleBytes = kBundleBytes;
  // Mailboxes whose last run left messages on the server for want of room in its bundle.
  std::set<std::string> mMoreOnServer;
  // The key and subject of the letter of the last SendMail ("" when they could not be read).
  std::string mLastLetterKey, mLastSubject;

  void LoadAccounts();

  // Temp/message.dat and Temp/progressPercent.dat (their writes are spaced out).
  StatusFile mMessageFile, mProgressFile;
  void SetStatusLine(const std::string& text, bool force = false);  // "" is always written
  void SetPercent(int32_t percent);
  void ClearPercent();

  // Set by the program's loop: a stop signal, and whether the run flag Temp/server.tmp is
  // watched during a cycle. Either ends any wait of a transfer within a second.
  const volatile std::sig_atomic_t* mStopSignal = nullptr;
  bool mWatchRunFlag = false;
  bool StopRequested() const;

  // How often the run flag is looked at while idle (the client is told the program ends
  // within 2 seconds of idleness).
  static constexpr int32_t kQuitInterval = 500;

 private:
  void SafePollMail(const std::string& key);
  void OnReceiveProgress(int32_t percent, int32_t& abort);
  void OnSendProgress(int32_t percent, int32_t& abort);
  bool RunFlagPresent() const;
  // Writes a pending send result for the mailbox; true when none is pending any more.
  [[nodiscard]] bool FlushPendingResult(const std::string& accountKey);
};

}  // namespace vt
