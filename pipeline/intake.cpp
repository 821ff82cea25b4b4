#include "pipeline/intake.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <unordered_set>
#include <vector>

#include "core/base/files.h"
#include "core/base/globals.h"
#include "core/base/keys.h"
#include "core/base/text.h"
#include "core/prefs.h"
#include "pipeline/distribute.h"
#include "pipeline/filing.h"
#include "pipeline/sounds.h"
#include "platform/mail/mail_bundle.h"
#include "records/globals.h"
#include "records/main_window.h"

namespace vt {

IntakeCounters gIntake;
bool tmrDistributeMailEnabled = true;
int32_t gIntakeStopAfter = -1;

void tmrDistributeMail_Timer() {
  if (gReady != 1) return;
  if (!tmrDistributeMailEnabled) return;
  tmrDistributeMailEnabled = false;
  const int32_t n = gAccounts.count();
  for (int32_t i = 1; i <= n; ++i) {
    auto a = gAccounts.Item(i);
    if (a) MailDistributeAccount(a->AccountKey);
  }
  tmrDistributeMailEnabled = true;
}

void MailDistributeAccount(const std::string& key) {
  frmMain().StatusPingContacts();
  InboxClearCounters();
  MailDistributeFile(key, gDataPath + "incoming" + key + ".xml", false);
  MailDistributeFile(key, gDataPath + "sendresults" + key + ".xml", true);
  InboxPlayAlerts(key);
}

void InboxClearCounters() { gIntake = IntakeCounters{}; }

namespace {

namespace fs = std::filesystem;

bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// Distributes the bundle that lies aside; false when it stopped before its end.
bool DistributeAside(const std::string& key, const std::string& aside, bool sendResults) {
  const std::string doneLog = aside + ".done";
  auto t0 = std::chrono::steady_clock::now();
  MailBundle bundle;
  if (bundle.LoadXmlFile(aside) != 1) {
    // A damaged bundle is kept for the user under another name and the intake goes on.
    std::error_code ec;
    fs::rename(aside, aside + ".damaged-" + modTools::NewShortName(), ec);
    if (!ec) modTools::DeleteFileLiteral(doneLog);
    return !ec;
  }
  if (gDistributeProfile.enabled)
    gDistributeProfile.load += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

  // What an earlier, interrupted run already did.
  std::set<int32_t> done;
  {
    std::ifstream in(doneLog);
    std::string line;
    while (std::getline(in, line)) {
      try {
        done.insert(std::stoi(line));
      } catch (...) {
      }
    }
  }
  // A message whose Message-ID the store already holds is not distributed again: it was
  // distributed just before an interruption of this bundle, or it comes a second time
  // because the transfer program was stopped after it handed the bundle over but before
  // it had recorded the message ids, so the next run fetched the messages again.
  std::unordered_set<std::string> known;
  for (int32_t i = 1; i <= gMails.count(); ++i) {
    auto m = gMails.Item(i);
    if (m && !m->MailMessageID.empty()) known.insert(TrimWhite(m->MailMessageID));
  }
  FILE* log = std::fopen(doneLog.c_str(), "a");
  // The files of the distributed messages reach the disk together, every kSyncEvery
  // messages; only then are those messages recorded as done (the bundle aside holds them
  // until it is deleted). A flush that fails stops the intake: the bundle stays aside.
  constexpr std::size_t kSyncEvery = 128;
  modTools::SyncBatch batch;
  std::vector<int32_t> unsynced;
  auto record = [&]() -> bool {
    if (!batch.Commit()) return false;
    for (int32_t i : unsynced)
      if (log) std::fprintf(log, "%d\n", static_cast<int>(i));
    if (log) std::fflush(log);
    unsynced.clear();
    return true;
  };
  const int32_t n = bundle.ItemCount();
  int32_t handled = 0;
  auto& messages = bundle.Messages();
  for (int32_t i = 0; i < n; ++i) {
    if (gIntakeStopAfter >= 0 && handled >= gIntakeStopAfter) {
      record();
      if (log) std::fclose(log);
      return false;
    }
    if (done.count(i)) continue;
    MailMessage& message = messages[static_cast<std::size_t>(i)];
    std::string id = message.HeaderValue("Message-ID");
    if (!id.empty() && known.count(TrimWhite(id))) {
      // Already in the store.
    } else if (!MailDistributeEmail(message, key, sendResults)) {
      // It could not be stored (a full disk): the bundle stays aside and the next tick
      // goes on from this message.
      record();
      if (log) std::fclose(log);
      return false;
    }
    ++handled;
    unsynced.push_back(i);
    message = MailMessage();  // the reference is dropped
    if (unsynced.size() >= kSyncEvery && !record()) {
      if (log) std::fclose(log);
      return false;
    }
  }
  if (!record()) {
    if (log) std::fclose(log);
    return false;
  }
  if (log) std::fclose(log);
  modTools::DeleteFileLiteral(aside);
  modTools::DeleteFileLiteral(doneLog);
  return true;
}

}  // namespace

void MailDistributeFile(const std::string& key, const std::string& path, bool sendResults) {
  const std::string aside = path + ".intake";
  // A bundle left aside by an interrupted run comes first.
  if (Exists(aside) && !DistributeAside(key, aside, sendResults)) return;
  if (!Exists(path)) return;
  modTools::DeleteFileLiteral(aside + ".done");
  std::error_code ec;
  fs::rename(path, aside, ec);
  if (ec) return;
  DistributeAside(key, aside, sendResults);
}

void InboxPlayAlerts(const std::string& key) {
  auto a = gAccounts.Item(key);
  if (gIntake.mNewMails > 0) {
    if (a && a->AccountSound == 1) SoundPlayMail();
    if (gIntake.mNewAlerts) AlertShow();
  }
  if (gIntake.mNewMessages > 0) {
    if (a && a->AccountMessageSound == 1) SoundPlayMessage();
  }
}

std::string BracedField(const std::string& text, const std::string& name) {
  const std::string open = name + "={{";
  std::size_t p = FindNoCase(text, open);
  if (p == std::string::npos) return "";
  std::size_t q = text.find("}}", p);
  if (q == std::string::npos) return "";
  std::size_t from = p + open.size();
  if (q < from) return "";
  return text.substr(from, q - from);
}

void OutboxApplySendResult(const std::string& body) {
  std::string key = BracedField(body, "key");
  std::string status = BracedField(body, "status");
  std::string logText = BracedField(body, "log");
  if (key.empty()) return;
  auto letter = gLetters.mItems.Item(key);
  if (!letter) return;
  if (status == "OK") {
    letter->LetterResult = 1;
    letter->LetterDateSent = Now();
  } else {
    letter->LetterResult = -1;
  }
  letter->LetterLog = logText;
  if (key == frmMain().mPreviewKey) frmMain().mPreviewKey.clear();
}

void AlertShow() {
  if (gNumAlerts != 0) return;
  gNumAlerts = 1;
  frmMain().AlertOpen();
}

void MailPostNotice(const std::string& name, const std::string& subject, const std::string& body) {
  std::string key = gAccounts.FindDefaultAccount();
  if (key.empty()) key = frmMain().FoldersFindAccount();
  auto account = key.empty() ? nullptr : gAccounts.Item(key);
  if (!account) return;
  MailMessage m;
  m.SetSubjectText(subject);
  m.SetBodyText(body);
  m.SetFromLine(name + " <" + account->AccountEmail + ">");
  std::string file = "Mail" + modApplication::NewKey() + ".xml";
  if (m.WriteXmlFile(gDataPath + file) != 1) return;
  auto mail = std::make_shared<clsMail>();
  mail->MailFile = file;
  mail->MailDateReceived = Now();
  mail->MailAccount = key;
  mail->MailFolder = key;
  if (!mail->SetMailFields()) return;
  MailFindFolder(*mail);
  gMails.Add(mail);
}

}  // namespace vt
