// The window's frame: load and unload, the timers and the busy/idle rule, the poll cycle.
#include "transfer/server.h"
#include "transfer/status_files.h"

#include "base/counted_text.h"
#include "base/file_system.h"
#include "base/globals.h"
#include "base/text.h"
#include "base/version.h"
#include "core/startup.h"

namespace vt {

// Milliseconds between two polls. LoadAccounts hands it to ReadProperties, and StartTimers copies
// it into tmrPoll, so a new value counts from the next start of the timers.
int32_t gPollInterval = 15000;

namespace transfer_files {
// These names are relative to gDataPath, which the caller puts in front. The key goes in unchanged
// and without a separator: "A1" gives "incomingA1.xml".
std::string Incoming(const std::string& key) { return "incoming" + key + ".xml"; }
std::string Outgoing(const std::string& key) { return "outgoing" + key + ".xml"; }
std::string SendResults(const std::string& key) { return "sendresults" + key + ".xml"; }
std::string StatusReceive(const std::string& key) { return "Temp/StatusReceive" + key + ".dat"; }
std::string LogReceive(const std::string& key) { return "Temp/LogReceive" + key + ".dat"; }
std::string StatusSend(const std::string& key) { return "Temp/StatusSend" + key + ".dat"; }
std::string LogSend(const std::string& key) { return "Temp/LogSend" + key + ".dat"; }
std::string KnownUidls(const std::string& key) { return "uidls" + key + ".txt"; }
}  // namespace transfer_files

std::string UnreadPasswordText(const std::string& server) {
  return "The saved " + server +
         " password of this mailbox could not be read: it was saved under a key of the saved passwords that is "
         "not here (the data folder came from another computer or user, or the key file in the configuration "
         "folder is missing). It is not sent until it is entered again in the mailbox's properties.";
}

std::string MailerTag() {
  return std::string(kProductName) + " " + std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) + "." +
         std::to_string(kVersionRevision);
}

// Due is set only when the timer goes from off to on. Enabling a running timer does not put it
// off.
void frmServer::Timer::SetEnabled(bool on) {
  if (on && !Enabled) Due = Clock::now() + std::chrono::milliseconds(Interval);
  Enabled = on;
}

// Only tmrQuit runs from here on; StopTimers leaves it alone, so closing stays possible while
// polling is stopped. The callbacks hold this object's address, so it must stay where it is while
// mailman can call them.
frmServer::frmServer() {
  tmrPoll.Interval = 15000;
  tmrManual.Interval = 1000;
  tmrQuit.Interval = kQuitInterval;
  tmrQuit.SetEnabled(true);
  mailman.ReceiveProgress = [this](int32_t percent, int32_t& abort) { OnReceiveProgress(percent, abort); };
  mailman.SendProgress = [this](int32_t percent, int32_t& abort) { OnSendProgress(percent, abort); };
  mailman.ShouldStop = [this] { return StopRequested(); };
}

void frmServer::Load() {
  mailman.StartupSettingA = 0;
  mailman.StartupSettingB = 0;
  // With 0, the search for a send candidate in PollMail begins at the first mailbox.
  mSendIndex = 0;
  Label1 = "Waiting for first poll...";
}

void frmServer::Unload() {
  StopTimers();
  modTools::DeleteFiles(gDataPath + "Temp/Status*.dat");
}

void frmServer::StopTimers() {
  tmrPoll.SetEnabled(false);
  tmrManual.SetEnabled(false);
}

void frmServer::StartTimers() {
  // Stopping first makes SetEnabled see a change from off to on, so both waits are counted anew
  // from now.
  StopTimers();
  if (tmrPoll.Interval != gPollInterval) tmrPoll.Interval = gPollInterval;
  tmrPoll.SetEnabled(true);
  tmrManual.SetEnabled(true);
}

bool frmServer::RunFlagPresent() const { return modTools::FileExists(gDataPath + kServerFlag) == 1; }

bool frmServer::StopRequested() const {
  if (mStopSignal && *mStopSignal) return true;
  // A missing run flag counts as a stop only while mWatchRunFlag is set; the stop signal counts
  // regardless.
  return mWatchRunFlag && !RunFlagPresent();
}

void frmServer::PollTick() {
  if (!IsIdle()) return;
  // The timers rest during the cycle, so the interval runs from its end and a long poll is not
  // followed at once by another.
  StopTimers();
  SafePollMail("");
  StartTimers();
}

bool frmServer::PollRequested() const { return modTools::FileExists(gDataPath + kPollRequest) == 1; }

void frmServer::ManualTick() {
  const std::string request = gDataPath + kPollRequest;
  if (modTools::FileExists(request) != 1) return;
  if (IsIdle()) {
    StopTimers();
    std::string key = modTools::ReadCountedText(request);
    SafePollMail(key);
    StartTimers();
  }
  // Removed only after the cycle, and also when the window was busy: such a request is dropped,
  // not kept for later.
  modTools::DeleteFileLiteral(request);
}

bool frmServer::FollowUpTick() {
  if (!IsIdle()) return false;
  for (const std::string& key : mMoreOnServer) {
    if (modTools::FileExists(gDataPath + transfer_files::Incoming(key)) == 1) continue;
    // Copied because erasing the entry destroys the string key refers to. Erasing before the poll
    // keeps an entry made during it, and returning straight after avoids going on with a loop
    // whose set has changed.
    const std::string run = key;
    mMoreOnServer.erase(run);
    StopTimers();
    SafePollMail(run);
    StartTimers();
    return true;
  }
  return false;
}

bool frmServer::QuitTick() {
  // Closes only between cycles and once the run flag is gone. True tells the caller that the
  // window has been unloaded.
  if (!IsIdle() || RunFlagPresent()) return false;
  Label1 = "Closing server...";
  StopTimers();
  Unload();
  return true;
}

void frmServer::SetStatusLine(const std::string& text, bool force) {
  mMessageFile.Write(text, gDataPath + transfer_files::kMessage, force || text.empty());
}

void frmServer::SetPercent(int32_t percent) {
  // A number not below zero gets a blank where the minus sign would stand: 42 is written as " 42",
  // -1 as "-1".
  mProgressFile.Write(percent < 0 ? std::to_string(percent) : " " + std::to_string(percent),
                      gDataPath + transfer_files::kProgress);
}

void frmServer::ClearPercent() { modTools::DeleteFileLiteral(gDataPath + transfer_files::kProgress); }

void frmServer::LoadAccounts() {
  gServerAccounts = clsServerAccounts();
  gServerAccounts.ReadProperties(gPollInterval);
}

// A failure that escapes a cycle (nothing of ours throws; memory can run out) ends that
// cycle only: the timers are started again and the program stays responsive.
void frmServer::SafePollMail(const std::string& key) {
  try {
    PollMail(key);
  } catch (...) {
    // The cycle may have broken off in the middle of a session, so that is dropped before the next
    // one begins.
    mailman.DropPopSession();
    Label1 = "Done poll loop, waiting for next poll...";
  }
}

void frmServer::PollMail(const std::string& key) {
  Label1 = "Starting poll...";
  LoadAccounts();
  const int32_t count = gServerAccounts.count();
  if (count > 0) {
    // The send candidate of this cycle.
    if (!key.empty()) {
      mSendIndex = gServerAccounts.FindIndex(key);
    } else {
      // Takes turns: with 3 mailboxes and the last candidate 2, it tries 3, 1, 2 and stops at the
      // first that is polled and has an outgoing file. If none has, the index ends where it began.
      for (int32_t tries = 0; tries < count; ++tries) {
        ++mSendIndex;
        if (mSendIndex > count || mSendIndex < 1) mSendIndex = 1;
        auto a = gServerAccounts.Item(mSendIndex);
        if (a->AccountPoll == 1 && modTools::FileExists(gDataPath + transfer_files::Outgoing(a->AccountKey)) == 1)
          break;
      }
    }
    if (!RunFlagPresent() || StopRequested()) return;
    for (int32_t i = 1; i <= count; ++i) {
      auto a = gServerAccounts.Item(i);
      // A key adds its mailbox to the cycle even if that is not set to be polled; the others set
      // to be polled still take part.
      if (!((!key.empty() && a->AccountKey == key) || a->AccountPoll == 1)) continue;
      // A mailbox without a POP3 server (the first mailbox until the set-up wizard is done)
      // has nothing to receive from: it is not polled, and shows no error.
      if (!TrimWhite(a->MailHost).empty()) {
        ReceiveAccount(i);
        if (!RunFlagPresent() || StopRequested()) return;
      }
      // At most one mailbox sends in a cycle, after its own receiving.
      if (i == mSendIndex) {
        SendAccount(i);
        if (!RunFlagPresent() || StopRequested()) return;
      }
    }
    SetStatusLine("");
    ClearPercent();
  }
  Label1 = "Done poll loop, waiting for next poll...";
}

}  // namespace vt
