#include "pipeline/intake.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <unordered_set>
#include <vector>

#include "base/atomic_write.h"
#include "base/file_names.h"
#include "base/file_system.h"
#include "base/globals.h"
#include "base/keys.h"
#include "base/text.h"
#include "core/document.h"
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

bool BundleWaiting() {
  const int32_t n = gAccounts.count();
  for (int32_t i = 1; i <= n; ++i) {
    auto a = gAccounts.Item(i);
    if (!a) continue;
    for (const char* kind : {"incoming", "sendresults"}) {
      const std::string path = gDataPath + kind + a->AccountKey + ".xml";
      if (modTools::FileExists(path) == 1 || modTools::FileExists(path + ".intake") == 1) return true;
    }
  }
  return false;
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

// The kept copies of the bundles: those left by the last run are found by one look at the
// data folder at the first intake of a run and looked at again once each; every copy
// looked at or kept in this run waits for the next whole save of the stores.
struct KeptState {
  bool scanned = false;
  std::map<std::string, std::vector<std::string>> pending;  // bundle path -> copies to look at
  std::vector<std::string> covered;  // copies whose records are in memory, deleted by the next save
};
KeptState& Kept() {
  static KeptState k;
  return k;
}

void ScanKeptCopies() {
  KeptState& k = Kept();
  k.scanned = true;
  std::error_code ec;
  for (fs::directory_iterator it(gDataPath, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const std::size_t at = name.find(".kept-");
    if (at == std::string::npos) continue;
    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".done") == 0) continue;
    k.pending[gDataPath + name.substr(0, at)].push_back(gDataPath + name);
  }
  for (auto& [path, copies] : k.pending) std::sort(copies.begin(), copies.end());
}

// True when the store holds the record of the message file (a kept mail or a quarantined one).
struct StoreFiles {
  std::unordered_set<std::string> files;
  bool built = false;
  bool Holds(const std::string& file) {
    if (!built) {
      for (int32_t i = 1; i <= gMails.count(); ++i)
        if (auto m = gMails.Item(i)) files.insert(m->MailFile);
      for (int32_t i = 1; i <= gSpamLogs.count(); ++i)
        if (auto e = gSpamLogs.Item(i)) files.insert(e->SpamXMLFile);
      built = true;
    }
    return files.count(file) > 0;
  }
};

// A file name that our own log wrote: a bare "Mail<key>.xml" or "Spam<key>.xml".
bool OwnMessageFile(const std::string& name) {
  if (name.size() < 9 || modTools::SafeFileName(name) != name) return false;
  return name.compare(0, 4, "Mail") == 0 || name.compare(0, 4, "Spam") == 0;
}

// Distributes a bundle that lies aside (or a kept copy being looked at again after a
// restart). Each message done is logged as "<index> <file>" (the file stored for it, "-"
// when none). A logged message counts as done only while the store holds its file's
// record: after a crash, a message whose record had not been saved yet is distributed
// again (its orphaned file removed), so nothing is lost and nothing is doubled.
// keep: where the bundle goes once all of it is done and its files are flushed ("" deletes
// it). False when it stopped before its end.
bool DistributeAside(const std::string& key, const std::string& aside, const std::string& keep, bool sendResults) {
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

  // What an earlier run already did.
  std::set<int32_t> done;
  const bool resumed = Exists(doneLog);
  if (resumed) {
    StoreFiles store;
    std::ifstream in(doneLog);
    std::string line;
    while (std::getline(in, line)) {
      std::size_t sp = line.find(' ');
      int32_t index = -1;
      try {
        index = std::stoi(line.substr(0, sp));
      } catch (...) {
        continue;
      }
      std::string file = sp == std::string::npos ? "-" : TrimWhite(line.substr(sp + 1));
      if (file == "-" || file.empty() || store.Holds(file)) {
        done.insert(index);
      } else {
        done.erase(index);
        if (OwnMessageFile(file)) modTools::DeleteFileLiteral(gDataPath + file);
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
    if (m && !m->MailMessageID().empty()) known.insert(TrimWhite(m->MailMessageID()));
  }
  modTools::SyncBatch batch;
  FILE* log = std::fopen(doneLog.c_str(), "a");
  const int32_t n = bundle.ItemCount();
  int32_t handled = 0;
  auto& messages = bundle.Messages();
  for (int32_t i = 0; i < n; ++i) {
    if (gIntakeStopAfter >= 0 && handled >= gIntakeStopAfter) {
      if (log) std::fclose(log);
      return false;
    }
    if (done.count(i)) continue;
    MailMessage& message = messages[static_cast<std::size_t>(i)];
    std::string file;
    std::string id = message.HeaderValue("Message-ID");
    if (!id.empty() && known.count(TrimWhite(id))) {
      // Already in the store.
    } else {
      std::optional<std::string> stored = MailDistributeEmail(message, key, sendResults);
      if (!stored) {
        // Its file could not be written (disk full?): the bundle stays aside and the
        // message is tried again at the next tick.
        if (log) std::fclose(log);
        return false;
      }
      file = *stored;
    }
    ++handled;
    if (log) {
      std::fprintf(log, "%d %s\n", static_cast<int>(i), file.empty() ? "-" : file.c_str());
      std::fflush(log);
    }
    message = MailMessage();  // the reference is dropped
  }
  if (log) std::fclose(log);
  // The messages' files are on disk before the bundle gives way.
  if (!batch.Commit()) return false;
  if (keep.empty()) {
    modTools::DeleteFileLiteral(aside);
    modTools::DeleteFileLiteral(doneLog);
  } else if (keep != aside) {
    std::error_code ec;
    fs::rename(aside, keep, ec);
    if (ec) return false;
    fs::rename(doneLog, keep + ".done", ec);
  }
  return true;
}

void DeleteKeptCopies() {
  for (const auto& kept : Kept().covered) {
    modTools::DeleteFileLiteral(kept);
    modTools::DeleteFileLiteral(kept + ".done");
  }
  Kept().covered.clear();
}

struct RegisterHooks {
  RegisterHooks() {
    // Once the stores are saved, the records of every kept bundle are safe.
    OnStoresSaved(&DeleteKeptCopies);
    RegisterGlobalReset([] { Kept() = KeptState{}; });
  }
} gRegisterHooks;

}  // namespace

void IntakeNewRun() { Kept() = KeptState{}; }

void MailDistributeFile(const std::string& key, const std::string& path, bool sendResults) {
  const std::string aside = path + ".intake";
  // After a start, bundles kept from the last run are looked at again: a message whose
  // record did not reach the saved store is distributed anew.
  KeptState& k = Kept();
  if (!k.scanned) ScanKeptCopies();
  if (auto it = k.pending.find(path); it != k.pending.end()) {
    while (!it->second.empty()) {
      const std::string kept = it->second.front();
      if (!DistributeAside(key, kept, kept, sendResults)) return;
      k.covered.push_back(kept);
      it->second.erase(it->second.begin());
    }
    k.pending.erase(it);
  }
  // A bundle left aside by an interrupted run comes next.
  if (Exists(aside)) {
    const std::string keep = path + ".kept-" + modTools::NewShortName();
    if (!DistributeAside(key, aside, keep, sendResults)) return;
    k.covered.push_back(keep);
  }
  if (!Exists(path)) return;
  modTools::DeleteFileLiteral(aside + ".done");
  std::error_code ec;
  fs::rename(path, aside, ec);
  if (ec) return;
  const std::string keep = path + ".kept-" + modTools::NewShortName();
  if (DistributeAside(key, aside, keep, sendResults)) k.covered.push_back(keep);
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
  if (key == frmMain().preview.key) frmMain().preview.key.clear();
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
