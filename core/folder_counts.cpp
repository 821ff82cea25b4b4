#include "core/folder_counts.h"

#include <memory>
#include <optional>
#include <string>

#include "base/interned_text.h"
#include "base/tallied.h"
#include "models/main_window.h"
#include "records/account.h"
#include "records/contact.h"
#include "records/folder.h"
#include "records/globals.h"
#include "records/letter.h"
#include "records/mail.h"

namespace vt {

namespace {

constexpr const char* kFlagged = "folder-flagged";

// Writes the node's fields only where they differ, so a quiet tree is not repainted.
void SetNode(controls::TreeView& tree, int32_t index, const std::string& text, bool bold, const char* image = nullptr,
             const char* selected = nullptr) {
  controls::Node* n = tree.Item(index);
  if (!n) return;
  bool changed = false;
  if (n->Text != text) n->Text = text, changed = true;
  if (n->Bold != bold) n->Bold = bold, changed = true;
  if (image && n->Image != image) {
    n->Image = image;
    n->SelectedImage = selected;
    changed = true;
  }
  if (changed) tree.Touch(index);
}

std::string Counted(const std::string& name, int32_t n) { return name + " (" + std::to_string(n) + ")"; }

// The last record looked up by key: the mails of one folder mostly follow each other, so a
// pass over many mails looks up few (and compares the shared keys as pointers).
template <class T>
class LastLookup {
 public:
  template <class Find>
  T* Get(const InternedText& key, const Find& find) {
    if (!looked_ || !(key == key_)) {
      key_ = key;
      record_ = find(key);
      looked_ = true;
    }
    return record_.get();
  }

 private:
  InternedText key_;
  std::shared_ptr<T> record_;
  bool looked_ = false;
};

// What the last tally of the mails and letters found, and the state it was taken from: the
// edits of the records' tallied fields, the collections' stamps, the fields of the few
// folders and mailboxes that the tally reads and, while a contact is to warn of, the edits
// of the contacts (the tally then reads their addresses). While all are the same the counts
// on the folders and mailboxes still hold.
struct LastTally {
  bool taken = false;
  uint64_t edits = 0, mails = 0, letters = 0, folders = 0, accounts = 0, contacts = 0, contactEdits = 0;
  bool anyWarning = false;
  std::string settings;
  int16_t alert = 0;
  int16_t unreads = 0;
  bool operator==(const LastTally&) const = default;
};

LastTally& Last() {
  static LastTally last;
  return last;
}

void Put(std::string& out, const std::string& text) {
  out += std::to_string(text.size());
  out += ':';
  out += text;
}

// The fields of the folders and mailboxes the tally reads (a few records: read at every pass).
// The contacts, by the hundred thousand, are never walked here: whether one is to warn of
// comes from their census, which walks them again only after an edit.
std::string TallySettings() {
  std::string out;
  gFolders.mItems.ForEach([&](const std::shared_ptr<clsFolder>& f) {
    out += static_cast<char>('0' + (f->FolderFlashIcon == 1) + 2 * (f->FolderAlert == 1) + 4 * (f->FolderJunk == 1));
    Put(out, f->FolderAccount);
  });
  out += '|';
  gAccounts.mItems.ForEach(
      [&](const std::shared_ptr<clsAccount>& a) { out += a->AccountMessageSound == 1 ? '1' : '0'; });
  return out;
}

// Counts the mails and letters of every folder and mailbox into their records' counts.
void Tally(bool anyWarning, int16_t& alert, int16_t& unreads) {
  gFolders.mItems.ForEach(
      [](const std::shared_ptr<clsFolder>& f) { f->FolderTempUnreads = f->FolderTempFlags = f->FolderTempAlerts = 0; });
  gAccounts.mItems.ForEach([](const std::shared_ptr<clsAccount>& a) {
    a->AccountTempUnreads = a->AccountTempSents = a->AccountTempDrafts = 0;
  });
  // The table of the contacts by address is made (when a contact changed) only when it is read.
  std::optional<clsContacts::LookupBatch> lookups;
  if (anyWarning) lookups.emplace(gContacts);
  LastLookup<clsFolder> folders;
  LastLookup<clsAccount> accounts;
  gMails.mItems.ForEach([&](const std::shared_ptr<clsMail>& m) {
    clsFolder* folder = folders.Get(m->MailFolder, [](const std::string& k) { return gFolders.Item(k); });
    if (m->MailPriority == 1 && folder) ++folder->FolderTempFlags;
    if (m->MailRead == 1) return;
    if (unreads < 32767) ++unreads;
    clsAccount* account = accounts.Get(m->MailAccount, [](const std::string& k) { return gAccounts.Item(k); });
    if (!folder) {
      if (account) {
        ++account->AccountTempUnreads;
        if (account->AccountMessageSound == 1) alert = 1;
      }
      return;
    }
    ++folder->FolderTempUnreads;
    if (account && folder->FolderFlashIcon == 1 && gFolders.FindJunkFolder(m->MailAccount) != m->MailFolder) alert = 1;
    if (folder->FolderAlert == 1) ++folder->FolderTempAlerts;
    if (!anyWarning) return;
    int32_t c = gContacts.FindEmailIndexForAccount(m->MailFromEmail, m->MailAccount);
    if (c != -1) {
      auto contact = gContacts.Item(c);
      if (contact && contact->ContactWarning == 1) ++folder->FolderTempAlerts;
    }
  });

  gLetters.mItems.ForEach([&](const std::shared_ptr<clsLetter>& l) {
    if (l->LetterPriority == 1) {
      if (auto folder = gFolders.Item(l->LetterFolder)) ++folder->FolderTempFlags;
    }
    auto account = gAccounts.Item(l->LetterAccount);
    if (!account) return;
    if (l->LetterStatus == kLetterHandedOver || l->LetterStatus == kLetterQueued) ++account->AccountTempSents;
    if (l->LetterStatus == kLetterDraft && l->LetterTemplate != 1 &&
        l->LetterFolder != gFolders.FindJunkFolder(l->LetterAccount))
      ++account->AccountTempDrafts;
  });
}

}  // namespace

TrayState FolderCountsPass(MainWindow& w) {
  TrayState tray;
  // The mails and letters are counted again only when something the count reads changed.
  const bool anyWarning = gContacts.AnyWarning();
  LastTally now;
  now.taken = true;
  now.settings = TallySettings();
  now.edits = TalliedEdits();
  // The contacts (their warning marks, mailboxes and addresses, and which contact an address
  // finds) change the alerts only while one is to warn of.
  now.anyWarning = anyWarning;
  now.contactEdits = anyWarning ? EditCount<ContactEdits>() : 0;
  now.mails = gMails.mItems.Changes();
  now.letters = gLetters.mItems.Changes();
  now.folders = gFolders.mItems.Changes();
  now.accounts = gAccounts.mItems.Changes();
  now.contacts = anyWarning ? gContacts.mItems.Changes() : 0;
  LastTally& last = Last();
  now.alert = last.alert;
  now.unreads = last.unreads;
  if (!(now == last)) {
    now.alert = now.unreads = 0;
    Tally(anyWarning, now.alert, now.unreads);
    last = std::move(now);
  }
  tray.alert = last.alert;

  auto& tree = w.folderTree.nodes;
  bool trouble = false;
  for (int32_t i = 1; i <= tree.count(); ++i) {
    const controls::Node* n = tree.Item(i);
    if (n->Image == "mailbox-error") trouble = true;
    if (w.folderTree.IsAccount(i) == 1) {
      auto a = gAccounts.Item(n->Key);
      if (a)
        SetNode(tree, i, a->AccountTempUnreads < 1 ? a->AccountName : Counted(a->AccountName, a->AccountTempUnreads),
                a->AccountTempUnreads >= 1);
      continue;
    }
    if (w.folderTree.IsSent(i) == 1 || w.folderTree.IsDrafts(i) == 1) {
      auto a = gAccounts.Item(n->Tag);
      if (!a) continue;
      const bool sent = w.folderTree.IsDrafts(i) != 1;  // a node with both flags reads as Drafts
      const int32_t count = sent ? a->AccountTempSents : a->AccountTempDrafts;
      const std::string name = sent ? "Sent" : "Drafts";
      SetNode(tree, i, count < 1 ? name : Counted(name, count), count >= 1);
      continue;
    }
    auto f = gFolders.Item(n->Key);
    if (!f) continue;
    const bool trash = f->FolderJunk == 1;
    const bool plain = f->FolderTempFlags < 1 && f->FolderTempAlerts < 1;
    const char* image = plain ? (trash ? "trash" : "folder") : kFlagged;
    const char* selected = plain ? (trash ? "trash" : "folder-open") : kFlagged;
    SetNode(tree, i, f->FolderTempUnreads < 1 ? f->folderName : Counted(f->folderName, f->FolderTempUnreads),
            f->FolderTempUnreads >= 1, image, selected);
  }
  if (tray.alert == 0 && trouble) tray.alert = -1;
  tray.unreads = last.unreads;
  FoldersPropagateToCollapsed(w);
  return tray;
}

int32_t FoldersCollapsedAncestor(MainWindow& w, int32_t node) {
  int32_t answer = -1;
  int guard = w.folderTree.nodes.count();
  for (int32_t p = w.folderTree.ParentIndex(node); p != -1 && guard-- > 0; p = w.folderTree.ParentIndex(p)) {
    const controls::Node* n = w.folderTree.nodes.Item(p);
    if (!n) break;
    if (!n->Expanded) answer = p;
  }
  return answer;
}

void FoldersPropagateToCollapsed(MainWindow& w) {
  auto& tree = w.folderTree.nodes;
  for (int32_t i = 1; i <= tree.count(); ++i) {
    const controls::Node* n = tree.Item(i);
    const bool flagged = n->Image == kFlagged;
    if ((!n->Bold && !flagged) || w.folderTree.IsDrafts(i) == 1) continue;
    int32_t a = FoldersCollapsedAncestor(w, i);
    controls::Node* anc = tree.Item(a);
    if (!anc) continue;
    bool changed = false;
    if (n->Bold && !anc->Bold) anc->Bold = true, changed = true;
    if (flagged && w.folderTree.IsAccount(a) != 1 && anc->Image != kFlagged) {
      anc->Image = anc->SelectedImage = kFlagged;
      changed = true;
    }
    if (changed) tree.Touch(a);
  }
}

}  // namespace vt
