#include "core/folder_commands.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/file_system.h"
#include "base/globals.h"
#include "base/keys.h"
#include "core/document.h"
#include "core/headers.h"
#include "core/hooks.h"
#include "core/ready_hold.h"
#include "core/startup.h"
#include "models/main_window.h"
#include "platform/shell/dialogs.h"
#include "records/globals.h"
#include "records/record_text.h"

namespace vt {

namespace {
std::string gDragKey;  // the folder node being dragged (its key: indexes shift on removal)

void Call(const std::function<void()>& f) {
  if (f) f();
}

// The progress window of one command (none without the hook), closed once at the latest
// when the command ends.
class Progress {
 public:
  void Show(const std::string& caption, const std::string& label, int32_t min, int32_t max, int32_t value, bool owned) {
    shown_ = true;
    closed_ = false;
    if (logicHooks().folders.makeProgress) window_ = logicHooks().folders.makeProgress();
    if (window_) window_->Show(caption, label, min, max, value, owned);
  }
  void Step(int32_t value) {
    if (window_) window_->Step(value);
  }
  // The window shown as Show does while step runs, a short run at a time, with the window's
  // events served in between (CommandProgress::Run); without a window the steps run at once.
  // False when an exit request ended it first.
  bool Run(const std::string& caption, const std::string& label, int32_t min, int32_t max, int32_t value, bool owned,
           const std::function<bool()>& step) {
    shown_ = true;
    closed_ = false;
    if (logicHooks().folders.makeProgress) window_ = logicHooks().folders.makeProgress();
    if (window_) return window_->Run(caption, label, min, max, value, owned, step);
    while (step()) {
    }
    return true;
  }
  void Close() {
    if (!shown_ || closed_) return;
    closed_ = true;
    if (window_) window_->Close();
    window_.reset();
  }
  ~Progress() { Close(); }

 private:
  bool shown_ = false, closed_ = false;
  std::unique_ptr<CommandProgress> window_;
};

// The keys of the records that pred accepts, in the collection's order.
template <class Records, class Record>
std::vector<std::string> KeysWhere(Records& records, const std::function<bool(const Record&)>& pred,
                                   std::string (*key)(const Record&)) {
  std::vector<std::string> out;
  records.mItems.ForEach([&](const std::shared_ptr<Record>& r) {
    if (pred(*r)) out.push_back(key(*r));
  });
  return out;
}
std::vector<std::string> MailsWhere(const std::function<bool(const clsMail&)>& pred) {
  return KeysWhere<clsMails, clsMail>(gMails, pred, [](const clsMail& m) -> std::string { return m.MailFile; });
}
std::vector<std::string> LettersWhere(const std::function<bool(const clsLetter&)>& pred) {
  return KeysWhere<clsLetters, clsLetter>(gLetters, pred,
                                          [](const clsLetter& l) -> std::string { return l.LetterFile; });
}
std::vector<std::string> NotesWhere(const std::function<bool(const clsNote&)>& pred) {
  return KeysWhere<clsNotes, clsNote>(gNotes, pred, [](const clsNote& n) -> std::string { return n.NoteKey; });
}
std::vector<std::string> GroupsWhere(const std::function<bool(const clsGroup&)>& pred) {
  return KeysWhere<clsGroups, clsGroup>(gGroups, pred, [](const clsGroup& g) -> std::string { return g.GroupKey; });
}
std::vector<std::string> ContactsWhere(const std::function<bool(const clsContact&)>& pred) {
  return KeysWhere<clsContacts, clsContact>(gContacts, pred,
                                            [](const clsContact& c) -> std::string { return c.ContactKey(); });
}

// Runs step until it returns false: in slices between which the windows serve their events
// (logicHooks().folders.inSlices), or at once without that hook. False when an exit request
// stopped it first.
bool InSlices(const std::function<bool()>& step) {
  if (const auto& slices = logicHooks().folders.inSlices) return !slices(step);
  while (step()) {
  }
  return true;
}

// The end of a command that deleted records for good: the stores are saved at once, and the
// files that no saved store names any more go one a step, the window served between
// (all at once in the periodic save, they would hold the window's thread). One step of
// `InSlices` or of a command's own progress window; false once done (or when the save could
// not write every store: the files then stay for a later save).
bool SaveThenDeleteFilesStep(MainWindow& w, bool& saved) {
  if (!saved) {
    saved = true;
    return SaveDocumentLeavingFiles(w);
  }
  return DeleteSomeSavedFiles(1);
}

// Removes the records of these keys one by one, in slices; each removal is whole (a mail's
// record, its file and the receipt it owes go in one step), and `removed` follows each.
// False when stopped first.
bool RemoveEach(const std::vector<std::string>& keys, const std::function<void(const std::string&)>& remove,
                const std::function<void()>& removed = nullptr) {
  std::size_t next = 0;
  return InSlices([&] {
    if (next < keys.size()) {
      remove(keys[next++]);
      if (removed) removed();
    }
    return next < keys.size();
  });
}

// The records that belong to the mailbox (byMailbox) or to the folder with that key.
struct RecordsOf {
  std::string key;
  bool byMailbox;
  bool operator()(const clsMail& m) const { return (byMailbox ? m.MailAccount : m.MailFolder) == key; }
  bool operator()(const clsLetter& l) const { return (byMailbox ? l.LetterAccount : l.LetterFolder) == key; }
  bool operator()(const clsContact& c) const { return byMailbox ? c.ContactAccountKey == key : c.ContactFolder == key; }
  bool operator()(const clsGroup& g) const { return byMailbox ? g.GroupAccountKey == key : g.GroupFolder == key; }
  bool operator()(const clsNote& n) const { return byMailbox && n.NoteAccount == key; }
  // How many there are now (the bar's end; receipt letters queued meanwhile go beyond it).
  int32_t count() const {
    int32_t n = 0;
    gMails.mItems.ForEach([&](const std::shared_ptr<clsMail>& r) { n += (*this)(*r) ? 1 : 0; });
    gLetters.mItems.ForEach([&](const std::shared_ptr<clsLetter>& r) { n += (*this)(*r) ? 1 : 0; });
    gContacts.mItems.ForEach([&](const std::shared_ptr<clsContact>& r) { n += (*this)(*r) ? 1 : 0; });
    gGroups.mItems.ForEach([&](const std::shared_ptr<clsGroup>& r) { n += (*this)(*r) ? 1 : 0; });
    gNotes.mItems.ForEach([&](const std::shared_ptr<clsNote>& r) { n += (*this)(*r) ? 1 : 0; });
    return n;
  }
};

// Removes the mails, letters, contacts, groups and (of a mailbox) notes of the mailbox or
// folder, in that order (each kind's keys taken once the kind before has gone: a removed
// unread mail may queue a receipt letter of the mailbox), behind the progress window with
// its label and bar (no Stop: the rows are on their way out). False when an exit stopped it:
// the mailbox or folder still holds the rest, so it stays too.
bool RemoveRecordsOf(const RecordsOf& of, const std::string& caption, const std::string& label) {
  Progress progress;
  int32_t done = 0;
  progress.Show(caption, label, 0, std::max(1, of.count()), 0, true);
  const auto removed = [&] { progress.Step(++done); };
  return RemoveEach(
             MailsWhere(of), [](const std::string& k) { gMails.Remove(k, 1); }, removed) &&
         RemoveEach(
             LettersWhere(of), [](const std::string& k) { gLetters.Remove(k, 1); }, removed) &&
         RemoveEach(
             ContactsWhere(of), [](const std::string& k) { gContacts.Remove(k); }, removed) &&
         RemoveEach(
             GroupsWhere(of), [](const std::string& k) { gGroups.Remove(k); }, removed) &&
         RemoveEach(
             NotesWhere(of), [](const std::string& k) { gNotes.Remove(k); }, removed);
}

// After a node went, the node given (its parent), else the first, is selected, so that the
// panes and the heading show a node.
void SelectAfterRemoval(MainWindow& w, const std::string& key) {
  int32_t node = w.folderTree.nodes.FindKey(key);
  if (node == -1 && w.folderTree.nodes.count() > 0) node = 1;
  if (node != -1) w.folderTree.nodes.Select(node);
}

const controls::Node* SelectedNode(MainWindow& w) { return w.folderTree.nodes.Item(w.folderTree.SelectedNode()); }

void DeleteMailbox(MainWindow& w, const std::string& key, const std::string& text) {
  if (gAccounts.count() < 2) {
    dialogs().MsgBox("You cannot delete your only remaining mailbox", MsgButtons::OK, MsgIcon::Critical, "Warning");
    return;
  }
  if (dialogs().MsgBox("Are you sure you want to delete the '" + text + "' mailbox and all of it's items?",
                       MsgButtons::YesNo, MsgIcon::Critical, "Delete Mailbox?", MsgDefault::Second) != MsgResult::Yes)
    return;
  // A deleted unread mail may have queued a receipt letter of this mailbox: it goes too, as
  // it comes after the mails. Groups and notes go with their mailbox too: the store keeps no
  // record of a mailbox that is gone, so a record left out at the next start always means a
  // damaged store.
  {
    PaneRemovalHold held(w);
    if (!RemoveRecordsOf({key, true}, "Deleting mailbox...", "Deleting '" + text + "' and its items..."))
      return;  // an exit: the mailbox stays with what it still holds
  }
  std::vector<std::string> folders;
  for (int32_t i = 1; i <= gFolders.count(); ++i)
    if (auto f = gFolders.Item(i); f && f->FolderAccount == key) folders.push_back(f->folderKey);
  for (const auto& k : folders) gFolders.Remove(k);
  std::vector<std::string> spam;
  for (int32_t i = 1; i <= gSpamLogs.count(); ++i)
    if (auto s = gSpamLogs.Item(i); s && s->SpamAccount == key) spam.push_back(s->SpamXMLFile);
  for (const auto& f : spam) gSpamLogs.Remove(f);
  for (const std::string& name :
       {"incoming" + key + ".xml", "outgoing" + key + ".xml", "Temp/LogSend" + key + ".dat",
        "Temp/LogReceive" + key + ".dat", "Temp/StatusSend" + key + ".dat", "Temp/StatusReceive" + key + ".dat"})
    modTools::DeleteFileLiteral(gDataPath + name);
  gAccounts.Remove(key);
  // A failed write keeps the earlier file; the next save of the stores writes it again.
  (void)gAccounts.WriteProperties();
  SelectAfterRemoval(w, "");
  SaveThenDeleteFiles(w);
  Call(logicHooks().folders.DoRedraw);
}

void DeleteFolder(MainWindow& w, int32_t node, const std::string& key, const std::string& text) {
  if (w.folderTree.IsSent(node) == 1 || w.folderTree.IsDrafts(node) == 1 || w.folderTree.IsTrash(node) == 1) return;
  if (w.folderTree.ChildCount(node) > 0) {
    dialogs().MsgBox("You must first delete all subfolders of this folder before the folder can be deleted.",
                     MsgButtons::OK, MsgIcon::Information, "Folder delete");
    return;
  }
  if (dialogs().MsgBox("Are you sure you want to delete the '" + text + "' folder and all of it's items?",
                       MsgButtons::YesNo, MsgIcon::Exclamation, "Delete Folder?", MsgDefault::Second) != MsgResult::Yes)
    return;
  const controls::Node* parent = w.folderTree.nodes.Item(w.folderTree.ParentIndex(node));
  const std::string parentKey = parent ? parent->Key : "";
  {
    PaneRemovalHold held(w);
    if (!RemoveRecordsOf({key, false}, "Deleting folder...", "Deleting '" + text + "' and its items..."))
      return;  // an exit: the folder stays with what it still holds
  }
  gFolders.Remove(key);
  SelectAfterRemoval(w, parentKey);
  SaveThenDeleteFiles(w);
  Call(logicHooks().folders.DoRedraw);
}

// Contacts and groups of a contacts pane's selected rows moved or copied onto a node.
void DropContacts(controls::ListView& list, const controls::Node& target) {
  std::vector<std::pair<std::string, std::string>> rows;  // key, tag (the list may change)
  for (int32_t i = 1; i <= list.count(); ++i)
    if (list.IsSelected(i)) rows.emplace_back(list.Item(i)->Key, list.Item(i)->Tag);
  for (const auto& [key, tag] : rows) {
    if (tag == "Contact") {
      auto c = gContacts.Item(key);
      if (!c) continue;
      if (c->ContactAccountKey == target.Tag) {
        if (c->ContactFolder != target.Key) c->ContactFolder = target.Key;
        continue;
      }
      if (gContacts.FindEmailIndexForAccount(c->ContactEmail(), target.Tag) != -1) {
        dialogs().MsgBox(c->ContactEmail() + " already exists as a contact!", MsgButtons::OK, MsgIcon::Exclamation,
                         "Contact exists");
        continue;
      }
      auto copy = std::make_shared<clsContact>();
      copy->ContactAccountKey = target.Tag;
      copy->ContactFolder = target.Key;
      copy->SetContactKey(modApplication::NewKey());
      copy->SetContactEmail(c->ContactEmail());
      copy->ContactFavorite = c->ContactFavorite;
      copy->ContactReceipts = c->ContactReceipts;
      copy->SetContactName(c->ContactName());
      copy->SetContactCompany(c->ContactCompany());
      copy->ContactResponse = c->ContactResponse;
      copy->ContactEncryption = c->ContactEncryption;
      copy->ContactZovazod = c->ContactZovazod;
      copy->ContactWarning = c->ContactWarning;
      copy->ContactHTML = c->ContactHTML;
      copy->ContactPingOption = c->ContactPingOption;
      copy->ContactPingWarning = c->ContactPingWarning;
      copy->ContactPingSound = c->ContactPingSound;
      copy->ContactPingInterval = c->ContactPingInterval;
      copy->ContactSigned = c->ContactSigned;
      copy->SetContactMailer(c->ContactMailer());
      copy->ContactIPAllow = c->ContactIPAllow;
      gContacts.Add(copy);
    } else {
      auto g = gGroups.Item(key);
      if (!g) continue;
      if (g->GroupAccountKey == target.Tag) {
        if (g->GroupFolder != target.Key) g->GroupFolder = target.Key;
        continue;
      }
      auto copy = std::make_shared<clsGroup>();
      copy->GroupAccountKey = target.Tag;
      copy->GroupFolder = target.Key;
      copy->GroupKey = modApplication::NewKey();
      copy->GroupName = g->GroupName;
      copy->GroupFavorite = g->GroupFavorite;
      for (const auto& member : g->GroupItems.All()) {
        auto item = std::make_shared<clsGroupItem>();
        item->ContactKey = member ? member->ContactKey : std::string();
        copy->GroupItems.Add(item);
      }
      gGroups.Add(copy);
    }
  }
  Call(logicHooks().folders.ContactsRedraw);
}

void DropItems(MainWindow& w, const controls::Node& target) {
  controls::ListView& list = w.messageList.rows;
  const int32_t n = list.SelectedCount();
  Progress progress;
  const bool shown = n + 1 > 5;
  if (shown) progress.Show("Moving items...", "Please wait while the items are moved...", 1, n + 1, 1, true);
  // The selected rows in list order, one at a time, in slices between which the windows are
  // painted: the rows stay in the list (nothing takes one out) until the redraw at the end.
  int32_t value = 1, row = 0;
  InSlices([&] {
    if (++row > list.count()) return false;
    if (!list.IsSelected(row)) return true;
    const controls::ListItem* r = list.Item(row);
    if (r->Tag == "Mail") {
      if (auto m = gMails.mItems.Item(r->Key); m && m->MailAccount == target.Tag && m->MailFolder != target.Key)
        m->MailFolder = target.Key;
    } else if (r->Tag == "Letter") {
      if (auto l = gLetters.mItems.Item(r->Key); l && l->LetterAccount == target.Tag && l->LetterFolder != target.Key)
        l->LetterFolder = target.Key;
    }
    if (shown) progress.Step(++value);
    return true;
  });
  Call(logicHooks().folders.InboxRedraw ? logicHooks().folders.InboxRedraw : [&w] { w.InboxRedraw(); });
  progress.Close();
}
}  // namespace

void SaveThenDeleteFiles(MainWindow& w) {
  bool saved = false;
  (void)InSlices([&] { return SaveThenDeleteFilesStep(w, saved); });
}

FolderFields FolderFields::From(const clsFolder& f) {
  FolderFields d;
  d.folderName = f.folderName;
  d.FolderFilterTo = f.FolderFilterTo;
  d.FolderFilterFrom = f.FolderFilterFrom;
  d.FolderFilterSubject = f.FolderFilterSubject;
  d.FolderFilterBody = f.FolderFilterBody;
  d.FolderAllowLinks = f.FolderAllowLinks;
  d.FolderSubfolders = f.FolderSubfolders;
  d.FolderForwardSend = f.FolderForwardSend;
  d.FolderForward = f.FolderForward;
  d.FolderForwardNoAttachments = f.FolderForwardNoAttachments;
  d.FolderForwardHeaders = f.FolderForwardHeaders;
  d.FolderAlert = f.FolderAlert;
  d.FolderFlashIcon = f.FolderFlashIcon;
  d.FolderMessageUse = f.FolderMessageUse;
  d.FolderMessageText = f.FolderMessageText;
  d.FolderAccount = f.FolderAccount;
  return d;
}

void FolderFields::To(clsFolder& f) const {
  f.folderName = folderName;
  f.FolderFilterTo = FolderFilterTo;
  f.FolderFilterFrom = FolderFilterFrom;
  f.FolderFilterSubject = FolderFilterSubject;
  f.FolderFilterBody = FolderFilterBody;
  f.FolderAllowLinks = FolderAllowLinks;
  f.FolderSubfolders = FolderSubfolders;
  f.FolderForwardSend = FolderForwardSend;
  f.FolderForward = FolderForward;
  f.FolderForwardNoAttachments = FolderForwardNoAttachments;
  f.FolderForwardHeaders = FolderForwardHeaders;
  f.FolderAlert = FolderAlert;
  f.FolderFlashIcon = FolderFlashIcon;
  f.FolderMessageUse = FolderMessageUse;
  f.FolderMessageText = FolderMessageText;
}

std::string FolderNameProblem(const std::string& name) {
  if (name.empty()) return "You must specify a name for this folder";
  if (name.size() > kFolderNameMax)
    return "The folder name is too long: it may have at most " + std::to_string(kFolderNameMax) + " characters";
  for (unsigned char ch : name)
    if (ch < 0x20 || ch == 0x7F) return "The folder name may not contain control characters";
  return "";
}

void FolderNew(MainWindow& w) {
  ReadyHold hold;
  const std::string account = w.folderTree.SelectedAccount();
  if (account.empty()) return;
  FolderFields fields;
  fields.FolderAccount = account;
  fields.FolderFlashIcon = 1;
  fields.FolderForwardHeaders = 1;
  const auto& edit = logicHooks().folders.editFolder;
  if (!edit || !edit(fields, "New Folder")) return;
  if (!FolderNameProblem(fields.folderName).empty()) return;  // the dialog refuses these itself
  const controls::Node* sel = w.folderTree.nodes.Item(w.folderTree.SelectedNode());
  const std::string selectedKey = sel ? sel->Key : "";
  auto f = std::make_shared<clsFolder>();
  fields.To(*f);
  f->FolderAccount = account;
  f->folderKey = modApplication::NewKey();
  if (!gFolders.Add(f)) return;
  // Under the selected node: a subfolder of the selected folder, or a top folder.
  const int32_t made = w.folderTree.nodes.FindKey(f->folderKey), parent = w.folderTree.nodes.FindKey(selectedKey);
  if (made != -1 && parent != -1 && w.folderTree.ParentIndex(made) != parent) w.folderTree.MoveNode(made, parent);
  w.folderTree.Sort();
}

void FolderEdit(MainWindow& w) {
  ReadyHold hold;
  const int32_t node = w.folderTree.SelectedNode();
  const controls::Node* n = w.folderTree.nodes.Item(node);
  if (!n || w.folderTree.IsAccount(node) == 1) return;
  auto f = gFolders.Item(n->Key);
  if (!f) return;
  FolderFields fields = FolderFields::From(*f);
  const auto& edit = logicHooks().folders.editFolder;
  if (!edit || !edit(fields, f->folderName)) return;
  if (!FolderNameProblem(fields.folderName).empty()) return;
  fields.To(*f);
  const int32_t now = w.folderTree.nodes.FindKey(f->folderKey);
  if (auto* node2 = w.folderTree.nodes.Item(now)) {
    node2->Text = f->folderName;
    w.folderTree.nodes.Touch(now);
  }
  w.folderTree.Sort();
  Call(logicHooks().folders.DoRedraw);
  w.preview.key = "\x01";  // no row has this key: the preview loads the selected item again
}

void FolderProperties(MainWindow& w) {
  const int32_t node = w.folderTree.SelectedNode();
  if (node == -1) return;
  if (w.folderTree.IsAccount(node) == 1) {
    Call(logicHooks().folders.AccountEdit);
  } else {
    FolderEdit(w);
  }
}

void FolderDelete(MainWindow& w) {
  ReadyHold hold;
  const int32_t node = w.folderTree.SelectedNode();
  const controls::Node* n = w.folderTree.nodes.Item(node);
  if (!n) return;
  const std::string key = n->Key, text = n->Text;
  if (w.folderTree.IsAccount(node) == 1) {
    DeleteMailbox(w, key, text);
  } else {
    DeleteFolder(w, node, key, text);
  }
}

void FolderMarkRead(MainWindow& w) {
  const controls::Node* n = SelectedNode(w);
  if (!n) return;
  for (int32_t i = 1; i <= gMails.count(); ++i)
    if (auto m = gMails.Item(i); m && m->MailFolder == n->Key) m->MailRead = 1;
  // Which rows the list shows and their order do not change: they stay, only their look
  // follows their mails (a refill of a list of many thousand rows is a long silence).
  Call(logicHooks().folders.RestyleRedraw ? logicHooks().folders.RestyleRedraw : logicHooks().folders.DoRedraw);
}

void InboxDeleteReceipts(MainWindow& w) {
  if (gReady != 1) return;
  ReadyHold hold;
  {
    // The rows are examined from the first; a receipt mail goes with its row. The rows taken
    // out stay in their places until the pass ends and then leave the list together (one pass
    // over the list, not one for every row), so the pass goes on at the next row. The passes
    // end after one that removes nothing. A short run of rows at a time, the window served in
    // between.
    int32_t row = 1;
    bool removedInPass = false;
    std::optional<controls::RemovalHold> held;
    bool passesDone = false, saved = false;
    Progress progress;
    progress.Run("Deleting...", "Please wait while the receipt items are deleted...", 0, 2, 1, false, [&] {
      if (passesDone) return SaveThenDeleteFilesStep(w, saved);
      if (!held) held.emplace(w.messageList.rows);
      if (row > w.messageList.rows.count()) {
        held.reset();
        if (!removedInPass) return passesDone = true;
        row = 1;
        removedInPass = false;
        return true;
      }
      const controls::ListItem* r = w.messageList.rows.Item(row++);
      if (r->Tag != "Mail" || modMail::IsReceipt(r->ColumnText(4)) != 1 || w.messageList.rows.IndexOf(r->Key) == -1)
        return true;
      const std::string key = r->Key;
      if (auto m = gMails.mItems.Item(key)) {
        // The pictures stay; the message file goes with the record, at the next whole save.
        const std::string file = m->MailFile;
        gMails.Remove(key, 0);
        DeleteDataFileAfterSave(file);
      } else {
        w.messageList.rows.RemoveKey(key);  // a row without its record: only the row goes
      }
      removedInPass = true;
      return true;
    });
  }
  Call(logicHooks().folders.InboxSetFocus);
}

int32_t TrashCount(const std::string& accountKey) {
  if (accountKey.empty()) return 0;
  const std::string junk = gFolders.FindJunkFolder(accountKey);
  if (junk.empty()) return 0;
  int32_t n = 0;
  gMails.mItems.ForEach([&](const std::shared_ptr<clsMail>& m) { n += m->MailFolder == junk; });
  gLetters.mItems.ForEach([&](const std::shared_ptr<clsLetter>& l) { n += l->LetterFolder == junk; });
  gNotes.mItems.ForEach([&](const std::shared_ptr<clsNote>& t) { n += t->NoteFolder == junk; });
  return n;
}

void TrashEmpty(MainWindow& w) {
  ReadyHold hold;
  const std::string account = w.folderTree.SelectedAccount();
  if (account.empty()) return;
  const std::string junk = gFolders.FindJunkFolder(account);
  if (junk.empty()) return;
  const int32_t n = TrashCount(account);
  if (n <= 0) return;
  const int32_t selectedBefore = w.messageList.rows.FirstSelected();
  // What lies in the Trash, in the order it goes: the mails, the letters, the notes, each in
  // its collection's order, gathered a record at a time in the first steps; then one item
  // goes at a time and the bar grows by one with it. The window is served and painted
  // between short runs of steps.
  enum class Kind { Mail, Letter, Note };
  std::vector<std::pair<Kind, std::string>> items;
  items.reserve(static_cast<std::size_t>(n));
  Kind looking = Kind::Mail;
  int32_t position = 0;
  const auto gather = [&] {
    ++position;
    if (looking == Kind::Mail) {
      if (position > gMails.count()) {
        looking = Kind::Letter;
        position = 0;
      } else if (auto m = gMails.Item(position); m && m->MailFolder == junk) {
        items.emplace_back(Kind::Mail, m->MailFile);
      }
    } else if (looking == Kind::Letter) {
      if (position > gLetters.count()) {
        looking = Kind::Note;
        position = 0;
      } else if (auto l = gLetters.Item(position); l && l->LetterFolder == junk) {
        items.emplace_back(Kind::Letter, l->LetterFile);
      }
    } else if (position > gNotes.count()) {
      return false;
    } else if (auto t = gNotes.Item(position); t && t->NoteFolder == junk) {
      items.emplace_back(Kind::Note, t->NoteKey);
    }
    return true;
  };
  bool gathering = true, saved = false;
  std::size_t next = 0;
  {
    // The rows taken out stay in their places until the end and then leave the list together:
    // one pass over the list, not one for every row.
    controls::RemovalHold held(w.messageList.rows);
    Progress progress;
    progress.Run("Emptying trash...", "Please wait while the trash is emptied...", 0, n, 0, true, [&] {
      if (gathering) {
        gathering = gather();
        return true;
      }
      if (next >= items.size()) return SaveThenDeleteFilesStep(w, saved);
      const auto& [kind, key] = items[next++];
      if (kind == Kind::Mail)
        gMails.Remove(key, 1);
      else if (kind == Kind::Letter)
        gLetters.Remove(key, 1);
      else
        gNotes.Remove(key);
      progress.Step(static_cast<int32_t>(next));
      return true;
    });
    progress.Close();
  }
  const int32_t rows = w.messageList.rows.count();
  if (rows > 0 && selectedBefore >= 1) {
    const int32_t at = rows < selectedBefore ? rows : selectedBefore;
    w.messageList.rows.SelectOnly(at);
  }
}

void TrashEmptyAsk(MainWindow& w) {
  if (dialogs().MsgBox("Are you sure you want to permanently delete all of the items in your trash?", MsgButtons::YesNo,
                       MsgIcon::Question, "Empty Trash") == MsgResult::Yes)
    TrashEmpty(w);
}

std::string FolderStartDrag(MainWindow& w) {
  const int32_t node = w.folderTree.SelectedNode();
  const controls::Node* n = w.folderTree.nodes.Item(node);
  gDragKey.clear();
  if (!n || w.folderTree.IsAccount(node) == 1 || w.folderTree.IsTrash(node) == 1 || w.folderTree.IsSent(node) == 1 ||
      w.folderTree.IsDrafts(node) == 1)
    return "";
  gDragKey = n->Key;
  return kFolderDrag;
}

int32_t FolderDragNode(const MainWindow& w) { return gDragKey.empty() ? -1 : w.folderTree.nodes.FindKey(gDragKey); }

bool FolderDragAccepts(MainWindow& w, const std::string& marker, int32_t node) {
  const controls::Node* target = w.folderTree.nodes.Item(node);
  if (!target) return false;
  const bool sentOrDrafts = w.folderTree.IsSent(node) == 1 || w.folderTree.IsDrafts(node) == 1;
  const std::string current = w.folderTree.SelectedAccount();
  if (marker == kItemDrag) return target->Tag == current && !sentOrDrafts;
  if (marker == kContactDrag || marker == kFavoriteDrag) return !sentOrDrafts;
  if (marker == kFolderDrag)
    return !gDragKey.empty() && target->Tag == current && !sentOrDrafts && w.folderTree.IsTrash(node) != 1;
  return false;
}

void FolderDrop(MainWindow& w, const std::string& marker, int32_t node) {
  if (gReady != 1) return;
  if (!FolderDragAccepts(w, marker, node)) return;
  ReadyHold hold;
  const controls::Node target = *w.folderTree.nodes.Item(node);
  if (marker == kFolderDrag) {
    const int32_t dragged = FolderDragNode(w);
    if (dragged != -1) w.folderTree.MoveNode(dragged, node);
  } else if (marker == kItemDrag) {
    DropItems(w, target);
  } else if (marker == kContactDrag) {
    DropContacts(w.contactList.rows, target);
  } else if (marker == kFavoriteDrag) {
    DropContacts(w.favoriteList.rows, target);
  }
}

bool FolderCommand(MainWindow& w, const std::string& item) {
  if (item == "mnuFoldersNew") {
    FolderNew(w);
  } else if (item == "mnuFoldersEdit") {
    FolderProperties(w);
  } else if (item == "mnuFoldersDelete") {
    if (gNumWindows > 0) return true;  // not while an editing window is open
    FolderDelete(w);
  } else if (item == "mnuFoldersRead") {
    FolderMarkRead(w);
  } else if (item == "mnuFoldersDeleteReceipts") {
    InboxDeleteReceipts(w);
  } else if (item == "mnuFolderTrash") {
    if (w.messageList.rows.count() == 0) return true;
    TrashEmptyAsk(w);
  } else {
    return false;
  }
  return true;
}

}  // namespace vt
