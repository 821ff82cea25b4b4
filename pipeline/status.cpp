#include "pipeline/status.h"

#include <cmath>
#include <cstdlib>

#include "base/counted_text.h"
#include "base/globals.h"
#include "base/tallied.h"
#include "core/hooks.h"
#include "core/html_text.h"
#include "core/prefs.h"
#include "core/startup.h"
#include "models/main_window.h"
#include "pipeline/intake.h"
#include "records/account.h"
#include "records/globals.h"
#include "records/letter.h"
#include "records/mail.h"
#include "records/spamlog.h"

namespace vt {

StatusControls& statusControls() {
  static StatusControls c;
  return c;
}

void StatusBarEnsure(StatusLine& status) { status.Ensure(); }

void tmrAccountsTimer(FolderTree& tree) { UpdateMailboxStatus(tree); }

void UpdateMailboxStatus(FolderTree& tree) {
  if (gReady != 1) return;
  for (int32_t i = 1; i <= tree.nodes.count(); i++) {
    const controls::Node* node = tree.nodes.Item(i);
    if (!node || tree.IsAccount(i) != 1) continue;
    auto account = gAccounts.Item(node->Key);
    if (!account) continue;
    std::string wanted;
    if (account->AccountPoll == 1) {
      std::string receive = modTools::ReadCountedText(gDataPath + "Temp/StatusReceive" + account->AccountKey + ".dat");
      if (receive.empty()) receive = "OK";
      // Mail received but not storable (a full disk) is no receive that went well.
      if (IntakeWaitsForRoom()) receive = "Error";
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

void tmrStatusTimer(MainWindow& w) {
  StatusLine& sb = w.statusLine;
  StatusBarEnsure(sb);
  auto& c = statusControls();
  const PreviewState& preview = w.preview;

  // 1. Quarantine button.
  int32_t n = gSpamLogs.count();
  std::string caption = n >= 1 ? "Quarantine (" + std::to_string(n) + ")" : "Quarantine";
  bool marked = n >= 1;
  c.JBOServerCaption = caption;
  c.JBOServerMarked = marked;

  // 2. Security panel.
  static const char* kWords[] = {"No", "Low", "Normal", "High"};
  static const char* kImages[] = {"securitynone", "securitylow", "securitynormal", "securityhigh"};
  if (gSecurityLevel >= 1 && gSecurityLevel <= 4) {
    sb.SetPicture("security", kImages[gSecurityLevel - 1]);
    sb.SetText("security", std::string(kWords[gSecurityLevel - 1]) + " security");
  } else {
    sb.SetText("security", " security");
  }

  // 3. Message panel: a transfer program that was given up on wins (a line it left is old);
  // else its line wins over the preview's warnings.
  std::string line = modTools::ReadCountedText(gDataPath + "Temp/message.dat");
  if (ServerGivenUp()) {
    if (sb.Text("message") != kMailNotReceived) {
      sb.SetText("message", kMailNotReceived);
      sb.SetPicture("message", "caution");
    }
  } else if (!line.empty()) {
    if (line != sb.Text("message")) {
      sb.SetText("message", line);
      sb.SetPicture("message", "");
    }
  } else if (preview.virus > 0 || preview.linksBlocked == 1) {
    const bool virus = preview.virus > 0;
    std::string text = virus ? "Contains attachment type known to spread viruses"
                             : "HTML links blocked for unknown contact";
    std::string picture = virus ? "securityhigh" : "caution";
    if (sb.Text("message") != text) {
      sb.SetText("message", text);
      sb.SetPicture("message", picture);
    }
  } else {
    sb.SetPicture("message", "");
    sb.SetText("message", "");
  }

  // 4. Progress.
  long percent = ProgressValue(modTools::ReadCountedText(gDataPath + "Temp/progressPercent.dat"));
  if (percent >= 1 && percent <= 100) {
    if (c.ProgressBarValue != percent) c.ProgressBarValue = static_cast<int32_t>(percent);
    sb.SetVisible("progress", true);
    c.ProgressBarVisible = true;
  } else {
    sb.SetVisible("progress", false);
    c.ProgressBarVisible = false;
    c.ProgressBarValue = 0;
  }

  // 5. Items panel.
  std::string key = w.folderTree.SelectedAccount();
  // The mails and letters of the mailbox are counted again only when records came or went
  // or a record's mailbox changed (a tallied field).
  static struct {
    std::string key;
    uint64_t mails = 0, letters = 0, edits = 0;
    int64_t total = 0;
  } counted;
  if (counted.mails != gMails.mItems.Changes() || counted.letters != gLetters.mItems.Changes() ||
      counted.edits != TalliedEdits() || counted.key != key) {
    counted.key = key;
    counted.mails = gMails.mItems.Changes();
    counted.letters = gLetters.mItems.Changes();
    counted.edits = TalliedEdits();
    counted.total = 0;
    gMails.mItems.ForEach([&](const std::shared_ptr<clsMail>& m) { counted.total += m->MailAccount == key; });
    gLetters.mItems.ForEach([&](const std::shared_ptr<clsLetter>& l) { counted.total += l->LetterAccount == key; });
  }
  const int64_t total = counted.total;
  // While a command takes rows out, they keep their places until it ends; they are no
  // longer shown ones.
  sb.SetText("items", "Showing " + modText::AddThousands(std::to_string(w.messageList.rows.KeptCount())) + " of " +
                          modText::AddThousands(std::to_string(total)) + " messages");

  if (logicHooks().status.show) logicHooks().status.show(c);
}

}  // namespace vt
