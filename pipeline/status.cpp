#include "pipeline/status.h"

#include <cmath>
#include <cstdlib>

#include "base/counted_text.h"
#include "base/globals.h"
#include "core/html_text.h"
#include "core/prefs.h"
#include "records/account.h"
#include "records/globals.h"
#include "records/letter.h"
#include "records/mail.h"
#include "records/main_window.h"
#include "records/spamlog.h"

namespace vt {

StatusControls& statusControls() {
  static StatusControls c;
  return c;
}

void StatusBarEnsure() {
  auto& sb = frmMain().sbStatusBar;
  for (const char* key : {"message", "progress", "items", "security", "status"}) {
    if (!sb.Item(std::string(key))) {
      controls::Panel* p = sb.Add(key);
      if (p && std::string(key) == "progress") p->Visible = false;
    }
  }
}

void tmrAccountsTimer() { UpdateMailboxStatus(); }

void UpdateMailboxStatus() {
  if (gReady != 1) return;
  FolderTree& tree = frmMain().folderTree;
  for (int32_t i = 1; i <= tree.nodes.count(); i++) {
    const controls::Node* node = tree.nodes.Item(i);
    if (!node || tree.IsAccount(i) != 1) continue;
    auto account = gAccounts.Item(node->Key);
    if (!account) continue;
    std::string wanted;
    if (account->AccountPoll == 1) {
      std::string receive = modTools::ReadCountedText(gDataPath + "Temp/StatusReceive" + account->AccountKey + ".dat");
      if (receive.empty()) receive = "OK";
      std::string send = modTools::ReadCountedText(gDataPath + "Temp/StatusSend" + account->AccountKey + ".dat");
      if (send.empty()) send = "OK";
      account->AccountReceiveMsg = receive;
      account->AccountSendMsg = send;
      if (receive != "OK")
        wanted = "mailbox-error";
      else
        wanted = account->AccountResponseUse == 1 ? "mailbox-away" : "mailbox";
    } else {
      account->AccountReceiveMsg = "Not polling";
      account->AccountSendMsg = "Not polling";
      wanted = "mailbox-disabled";
    }
    tree.SetImage(i, wanted);
  }
}

namespace {

void SetPanel(const std::string& key, const std::string& text) {
  auto& sb = frmMain().sbStatusBar;
  if (sb.Text(key) != text) sb.SetText(key, text);
}

void SetPicture(const std::string& key, const std::string& picture) {
  controls::Panel* p = frmMain().sbStatusBar.Item(key);
  if (p) p->Picture = picture;
}

// The numeric value of the progress file to the nearest whole number; 0 when none.
long ProgressValue(const std::string& text) {
  if (text.empty()) return 0;
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  while (end && (*end == ' ' || *end == '\t')) end++;
  if (!end || *end != 0 || !std::isfinite(v)) return 0;
  return std::lround(v);
}

}  // namespace

void tmrStatusTimer() {
  StatusBarEnsure();
  auto& c = statusControls();
  auto& sb = frmMain().sbStatusBar;

  // 1. Quarantine button.
  int32_t n = gSpamLogs.count();
  std::string caption = n >= 1 ? "Quarantine (" + std::to_string(n) + ")" : "Quarantine";
  bool marked = n >= 1;
  if (c.JBOServerCaption != caption) {
    c.JBOServerCaption = caption;
    c.JBOServerPictureAssigned++;
  }
  if (c.JBOServerMarked != marked) {
    c.JBOServerMarked = marked;
    c.JBOServerPictureAssigned++;
  }

  // 2. Security panel.
  static const char* kWords[] = {"No", "Low", "Normal", "High"};
  static const char* kImages[] = {"securitynone", "securitylow", "securitynormal", "securityhigh"};
  if (gSecurityLevel >= 1 && gSecurityLevel <= 4) {
    SetPicture("security", kImages[gSecurityLevel - 1]);
    SetPanel("security", std::string(kWords[gSecurityLevel - 1]) + " security");
  } else {
    SetPanel("security", " security");
  }

  // 3. Message panel: the transfer program's line wins over the preview's warnings.
  std::string line = modTools::ReadCountedText(gDataPath + "Temp/message.dat");
  if (!line.empty()) {
    if (line != sb.Text("message")) {
      sb.SetText("message", line);
      SetPicture("message", "");
    }
  } else if (frmMain().mPreviewVirus > 0 || frmMain().mPreviewLinksBlocked == 1) {
    const bool virus = frmMain().mPreviewVirus > 0;
    std::string text = virus ? "Contains attachment type known to spread viruses"
                             : "HTML links blocked for unknown contact";
    std::string picture = virus ? "securityhigh" : "caution";
    if (sb.Text("message") != text) {
      sb.SetText("message", text);
      SetPicture("message", picture);
    }
  } else {
    SetPicture("message", "");
    if (!sb.Text("message").empty()) sb.SetText("message", "");
  }

  // 4. Progress.
  long percent = ProgressValue(modTools::ReadCountedText(gDataPath + "Temp/progressPercent.dat"));
  controls::Panel* progress = sb.Item(std::string("progress"));
  if (percent >= 1 && percent <= 100) {
    if (c.ProgressBarValue != percent) c.ProgressBarValue = static_cast<int32_t>(percent);
    if (progress && !progress->Visible) {
      progress->Visible = true;
      sb.Touch();
    }
    c.ProgressBarVisible = true;
  } else {
    if (progress && progress->Visible) {
      progress->Visible = false;
      sb.Touch();
    }
    c.ProgressBarVisible = false;
    c.ProgressBarValue = 0;
  }

  // 5. Items panel.
  std::string key = frmMain().FoldersFindAccount();
  int64_t total = 0;
  // Counted in place: no position lookups, no copies of the records' handles.
  gMails.mItems.ForEach([&](const std::shared_ptr<clsMail>& m) { total += m->MailAccount == key; });
  gLetters.mItems.ForEach([&](const std::shared_ptr<clsLetter>& l) { total += l->LetterAccount == key; });
  SetPanel("items", "Showing " + modText::AddThousands(std::to_string(frmMain().messageList.rows.count())) + " of " +
                        modText::AddThousands(std::to_string(total)) + " messages");

  if (c.Show) c.Show(c);
}

}  // namespace vt
