#include "pipeline/filing.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/case_fold.h"
#include "base/fields.h"
#include "base/globals.h"
#include "base/text.h"
#include "base/version.h"
#include "core/headers.h"
#include "core/hooks.h"
#include "core/html_text.h"
#include "core/ready_hold.h"
#include "models/main_window.h"
#include "platform/mail/mail_bundle.h"
#include "platform/mail/mail_message.h"
#include "platform/shell/dialogs.h"
#include "records/globals.h"

namespace vt {

namespace {
// A folder filter is a list of entries separated by ","; an empty entry matches nothing.
bool Matches(const std::string& field, const std::string& filter) { return modTools::HasListEntry(field, filter, ","); }

// The first folder node of the mail's mailbox, in the order the nodes were added, whose
// folder passes the test; "" when none.
std::string FirstFolder(const FolderTree& tree, const clsMail& mail,
                        const std::function<bool(const clsFolder&)>& test) {
  int32_t n = tree.nodes.count();
  for (int32_t i = 1; i <= n; ++i) {
    const controls::Node* node = tree.nodes.Item(i);
    if (!node || node->Tag != mail.MailAccount) continue;
    if (tree.IsAccount(i) == 1) continue;
    auto folder = gFolders.Item(node->Key);
    if (!folder) continue;
    if (test(*folder)) return node->Key;
  }
  return "";
}

// The text of the HTML of a stored mail, read from its message file.
std::string HtmlText(const clsMail& mail) {
  MailBundle bundle;
  if (bundle.LoadXmlFile(gDataPath + mail.MailFile) != 1 || bundle.ItemCount() < 1) return "";
  return modText::HTMLToText(bundle.Messages()[0].HtmlBodyText());
}

// htmlText: the text of the mail's HTML, asked for only where a folder filters on the body.
int16_t FindFolder(const FolderTree& tree, clsMail& mail, const std::function<std::string()>& htmlText) {
  std::vector<std::function<bool(const clsFolder&)>> passes;
  passes.push_back([&](const clsFolder& f) {
    return !mail.MailSubject.empty() && Matches(mail.MailSubject, f.FolderFilterSubject);
  });
  // The body is read once, and only where a folder filters on it.
  std::string body;
  bool bodyRead = false;
  passes.push_back([&](const clsFolder& f) {
    if (f.FolderFilterBody.empty()) return false;
    if (!bodyRead) {
      body = mail.MailBody();
      bodyRead = true;
    }
    return !body.empty() && Matches(body, f.FolderFilterBody);
  });
  std::string html;
  bool htmlRead = false;
  if (mail.MailHasHTML == 1) {
    passes.push_back([&](const clsFolder& f) {
      if (f.FolderFilterBody.empty()) return false;
      if (!htmlRead) {
        html = htmlText();
        htmlRead = true;
      }
      return !html.empty() && Matches(html, f.FolderFilterBody);
    });
  }
  passes.push_back([&](const clsFolder& f) {
    const std::string& flt = f.FolderFilterFrom;
    return Matches(mail.MailReplyTo(), flt) || Matches(mail.MailReturnPath(), flt) ||
           Matches(mail.MailFromEmail, flt) || Matches(mail.MailFromName, flt);
  });
  passes.push_back([&](const clsFolder& f) {
    const std::string& flt = f.FolderFilterTo;
    return Matches(mail.MailDeliveredTo(), flt) || Matches(mail.MailBCC(), flt) || Matches(mail.MailCC(), flt) ||
           Matches(mail.MailTo(), flt);
  });
  for (auto& pass : passes) {
    std::string key = FirstFolder(tree, mail, pass);
    if (!key.empty()) {
      mail.MailFolder = key;
      return 1;
    }
  }

  const bool ours = ContainsNoCase(mail.MailMailerUsed(), kProductName);
  // What the body says of a bounce was noted when the record was filled.
  const bool bounce = modMail::IsBounce(mail.MailFromEmail, mail.MailFromName, {}) == 1 ||
                      mail.MailBodyHas(clsMail::kBodyBounce);
  if (bounce && !ours && !bodyRead) body = mail.MailBody();
  if (bounce && (ours || gContacts.FindEmailIndexForAccount(modText::GetEmailAddress(body), mail.MailAccount) > 0)) {
    mail.MailFolder = mail.MailAccount;
    return 1;
  }

  int32_t c = gContacts.FindEmailIndexForAccount(mail.MailFromEmail, mail.MailAccount);
  if (c == -1) c = gContacts.FindEmailIndexForAccount(modText::GetEmailAddress(mail.MailReplyTo()), mail.MailAccount);
  if (c == -1) return 0;
  auto account = gAccounts.Item(mail.MailAccount);
  if (!account) return 0;
  auto contact = gContacts.Item(c);
  if (!contact) return 0;
  if (!ContainsCaseFolded(contact->ContactEmail(), account->AccountEmail) || ours) {
    mail.MailFolder = contact->ContactFolder.empty() ? mail.MailAccount.str() : contact->ContactFolder.str();
    return 1;
  }
  return 0;
}
}  // namespace

int16_t MailFindFolder(const FolderTree& tree, clsMail& mail) {
  return FindFolder(tree, mail, [&] { return HtmlText(mail); });
}

int16_t MailFindFolder(const FolderTree& tree, clsMail& mail, const MailMessage& message) {
  return FindFolder(tree, mail, [&] { return modText::HTMLToText(message.HtmlBodyText()); });
}

void MailsReorganize(MainWindow& w) {
  MsgResult answer = dialogs().MsgBox(
      "Are you sure you want to reorganize all of your items for this account?\r\rYour mails will be "
      "reorganized into their proper folders, either into the sender's contact folder, or into a folder "
      "whose filters match text found in the mail.",
      MsgButtons::YesNo, MsgIcon::Question, "Reorganize");
  if (answer != MsgResult::Yes) return;
  ReadyHold hold;
  const std::string key = w.folderTree.SelectedAccount();
  int32_t n = 0;
  for (int32_t i = 1; i <= gMails.count(); ++i) {
    auto mail = gMails.Item(i);
    if (mail && mail->MailAccount == key) ++n;
  }
  // One mail at a time in the collection's order, the bar growing with each; the window is
  // served and painted between short runs of them. The mails filed elsewhere are noted.
  const LogicHooks::Reorganize& progress = logicHooks().reorganize;
  int32_t next = 1, done = 0;
  std::vector<std::shared_ptr<clsMail>> moved;
  const std::function<bool()> step = [&] {
    for (; next <= gMails.count(); ++next) {
      auto mail = gMails.Item(next);
      if (!mail || mail->MailAccount != key) continue;
      ++next;
      const std::string before = mail->MailFolder;
      MailFindFolder(w.folderTree, *mail);
      if (mail->MailFolder != before) moved.push_back(std::move(mail));
      if (progress.Step) progress.Step(++done);
      return true;
    }
    return false;
  };
  if (progress.Run) {
    progress.Run(n, step);
  } else {
    while (step()) {
    }
  }
  // The panes show the new places. The list is made again when a mail came into the node
  // shown (or may have, or left it for another: a folder that lists its subfolders' mails
  // too). When mails only left it, their rows go together and the other rows keep their
  // order, which a new list of thousands of rows would only make again. The first row is
  // selected either way, and the preview draws it again.
  const controls::Node* shown = w.folderTree.nodes.Item(w.folderTree.SelectedNode());
  auto folder = shown ? gFolders.Item(shown->Key) : nullptr;
  bool came = folder && folder->FolderSubfolders == 1 && !moved.empty();
  std::vector<std::string> left;
  for (const auto& mail : moved) {
    const bool listed = w.messageList.rows.IndexOf(mail->MailFile) != -1;
    const bool belongs = shown && mail->MailAccount == w.folderTree.SelectedAccount() && mail->MailFolder == shown->Key;
    if (belongs && !listed) came = true;
    if (listed && !belongs) left.push_back(mail->MailFile);
  }
  if (came || !shown) {
    w.InboxRedraw();
  } else {
    {
      controls::RemovalHold held(w.messageList.rows);
      for (const std::string& file : left) w.messageList.Remove(file);
    }
    w.NotebookRedraw();
  }
  w.preview.key.clear();
}

}  // namespace vt
