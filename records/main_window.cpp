#include "records/main_window.h"

#include <algorithm>

#include "base/globals.h"
#include "base/text.h"
#include "platform/shell/dialogs.h"
#include "records/globals.h"

namespace vt {

namespace {
std::unique_ptr<MainWindow>& Headless() {
  static std::unique_ptr<MainWindow> w = std::make_unique<MainWindow>();
  return w;
}
MainWindow* gWindow = nullptr;

struct RegisterReset {
  RegisterReset() {
    RegisterGlobalReset([] {
      gWindow = nullptr;
      Headless() = std::make_unique<MainWindow>();
    });
  }
} gRegisterReset;
}  // namespace

MainWindow& frmMain() { return gWindow ? *gWindow : *Headless(); }

void SetMainWindow(MainWindow* window) {
  gWindow = window;
  if (!window) Headless() = std::make_unique<MainWindow>();
}

// ---- folder tree

bool MainWindow::FolderAddAccount(const clsAccount& account) {
  int32_t i = tvFolders.Add(-1, account.AccountKey, account.AccountName, "mailbox", "mailbox");
  if (i == -1) return false;
  tvFolders.Item(i)->Tag = account.AccountKey;
  tvFolders.Touch(i);
  return true;
}

void MainWindow::FolderAddItem(const clsFolder& folder) {
  int32_t parent = tvFolders.FindKey(folder.FolderAccount);
  int32_t i = -1;
  if (parent != -1) {
    std::string image = "folder", selected = "folder-open";
    // Drafts wins over Sent, and Sent over Trash.
    if (folder.FolderJunk == 1) image = selected = "trash";
    if (folder.FolderSent == 1) image = selected = "sent";
    if (folder.FolderDrafts == 1) image = selected = "drafts";
    i = tvFolders.Add(parent, folder.folderKey, folder.folderName, image, selected);
  }
  if (i == -1) {
    dialogs().MsgBox("Error in FolderAddItem() for " + folder.FolderAccount, MsgButtons::OK, MsgIcon::Critical,
                     "Error");
    return;
  }
  tvFolders.Item(i)->Tag = folder.FolderAccount;
  tvFolders.Touch(i);
  FoldersSort();
}

void MainWindow::FoldersSort() {
  // The system folders sort after the user folders, in the order Drafts, Sent, Trash; a
  // folder with several flags counts as the last of Trash, Sent, Drafts that it carries.
  auto rank = [](const controls::Node& n) -> int {
    auto f = gFolders.Item(n.Key);
    int r = 0;
    if (f) {
      if (f->FolderJunk == 1) r = 3;
      if (f->FolderSent == 1) r = 2;
      if (f->FolderDrafts == 1) r = 1;
    }
    return r;
  };
  auto less = [&](const controls::Node& a, const controls::Node& b) {
    int ra = rank(a), rb = rank(b);
    if ((ra == 0) != (rb == 0)) return ra == 0;
    if (ra != rb) return ra < rb;
    std::string lx = ToLowerAscii(a.Text), ly = ToLowerAscii(b.Text);
    if (lx != ly) return lx < ly;
    return a.Text < b.Text;
  };
  tvFolders.SortChildren(-1, less);
  for (int32_t i = 1; i <= tvFolders.count(); ++i) {
    tvFolders.SortChildren(i, less);
    // The system folders read "Drafts", "Sent" and "Trash" whatever their names.
    controls::Node* n = tvFolders.Item(i);
    static const char* kNames[] = {"", "Drafts", "Sent", "Trash"};
    int r = rank(*n);
    if (r != 0 && n->Text != kNames[r]) {
      n->Text = kNames[r];
      tvFolders.Touch(i);
    }
  }
}

int32_t MainWindow::FoldersFindKey(const std::string& key) { return tvFolders.FindKey(key); }

int32_t MainWindow::FoldersFindSelectedNode() { return tvFolders.SelectedItem(); }

std::string MainWindow::FoldersFindAccount() {
  int32_t i = tvFolders.SelectedItem();
  const controls::Node* n = i == -1 ? nullptr : tvFolders.Item(i);
  return n ? n->Tag : "";
}

int16_t MainWindow::FoldersIsAccount(int32_t node) {
  const controls::Node* n = tvFolders.Item(node);
  return n && gAccounts.FindIndex(n->Key) != -1 ? 1 : -1;
}

int16_t MainWindow::FoldersIsSent(int32_t node) {
  const controls::Node* n = tvFolders.Item(node);
  auto f = n ? gFolders.Item(n->Key) : nullptr;
  return f && f->FolderSent == 1 ? 1 : -1;
}

int16_t MainWindow::FoldersIsTrash(int32_t node) {
  const controls::Node* n = tvFolders.Item(node);
  auto f = n ? gFolders.Item(n->Key) : nullptr;
  return f && f->FolderJunk == 1 ? 1 : -1;
}

std::string MainWindow::FoldersFindFolder() {
  const controls::Node* n = tvFolders.Item(tvFolders.SelectedItem());
  return n ? n->Key : "";
}

int32_t MainWindow::FoldersParentIndex(int32_t node) {
  const controls::Node* n = tvFolders.Item(node);
  return n ? n->Parent : -1;
}

int32_t MainWindow::FoldersChildCount(int32_t node) {
  return tvFolders.Item(node) ? static_cast<int32_t>(tvFolders.Children(node).size()) : 0;
}

void MainWindow::FoldersMoveNode(int32_t node, int32_t newParent) {
  if (tvFolders.SetParent(node, newParent)) FoldersSort();
}

std::string MainWindow::GetParentFolder(const std::string& key) {
  const controls::Node* n = tvFolders.Item(tvFolders.FindKey(key));
  const controls::Node* p = n ? tvFolders.Item(n->Parent) : nullptr;
  return p ? p->Key : "";
}

int16_t MainWindow::FoldersIsDrafts(int32_t node) {
  const controls::Node* n = tvFolders.Item(node);
  auto f = n ? gFolders.Item(n->Key) : nullptr;
  return f && f->FolderDrafts == 1 ? 1 : -1;
}

void MainWindow::ClearFrequencyMenus() { std::fill(std::begin(mnuToolsFrequencyChecked), std::end(mnuToolsFrequencyChecked), false); }

int32_t MainWindow::GetPollingFrequency() {
  int32_t interval = 15000;
  for (int i = 0; i < 8; ++i) {
    if (mnuToolsFrequencyChecked[i]) interval = kPollIntervals[i];
  }
  return interval;
}

void MainWindow::SetPollingFrequency(int32_t interval) {
  ClearFrequencyMenus();
  for (int i = 0; i < 8; ++i) {
    if (kPollIntervals[i] == interval) mnuToolsFrequencyChecked[i] = true;
  }
}

// ---- contacts and favorites panes

bool MainWindow::NodeShowsFolder(int32_t node, const std::string& accountKey, const std::string& itemFolder) {
  const controls::Node* n = tvFolders.Item(node);
  if (!n) return false;
  if (FoldersIsAccount(node) == 1) return itemFolder == accountKey;
  if (itemFolder == n->Key) return true;
  auto f = gFolders.Item(n->Key);
  if (!f || f->FolderSubfolders != 1) return false;
  int32_t item = tvFolders.FindKey(itemFolder);
  return item != -1 && tvFolders.IsBelow(item, node);
}

namespace {
// Where a row with that sort text goes in a list kept sorted on its sort column (the end
// of an unsorted list).
int32_t SortedPlace(const controls::ListView& list, const std::string& sortText) {
  if (!list.Sorted) return -1;
  for (int32_t i = 1; i <= list.count(); ++i)
    if (sortText < list.Item(i)->ColumnText(2)) return i;
  return -1;
}
}  // namespace

void MainWindow::ContactAddItem(const clsContact& contact, int32_t node, const std::string& accountKey) {
  if (accountKey.empty() || node == -1) return;
  bool shows;
  if (FoldersIsSent(node) == 1 || FoldersIsDrafts(node) == 1) {
    shows = contact.ContactAccountKey == accountKey;
  } else {
    shows = NodeShowsFolder(node, accountKey, contact.ContactFolder);
  }
  if (!shows) return;
  std::string label = contact.ContactLabel();
  controls::ListItem* row = lstContacts.Add(contact.ContactKey, label, SortedPlace(lstContacts, "1" + label));
  if (!row) return;
  row->SmallIcon = "1";  // image 1 of imlContacts until the icon pass sets the status icon
  row->Tag = "Contact";
  row->SetSubItem(1, "1" + label);
  row->Bold = contact.ContactFavorite == 1;
  lstContacts.Touch(lstContacts.IndexOf(contact.ContactKey));
}

void MainWindow::GroupAddItem(const clsGroup& group, int32_t node, const std::string& accountKey) {
  if (accountKey.empty() || node == -1) return;
  if (!NodeShowsFolder(node, accountKey, group.GroupFolder)) return;
  controls::ListItem* row = lstContacts.Add(group.GroupKey, group.GroupName, SortedPlace(lstContacts, "1" + group.GroupName));
  if (!row) return;
  row->Icon = "group";
  row->SmallIcon = "group";
  row->Tag = "Group";
  row->SetSubItem(1, "1" + group.GroupName);
  row->Bold = group.GroupFavorite == 1;
  lstContacts.Touch(lstContacts.IndexOf(group.GroupKey));
}

}  // namespace vt

// ---- presence and alerts (headless: recorded only)
#include "platform/mail/mail_message.h"
namespace vt {
void MainWindow::StatusReceiveResponse(const MailMessage& message, const std::string& accountKey) {
  presenceCalls.push_back("StatusReceiveResponse|" + accountKey + "|" + message.FromEmailAddress());
}
void MainWindow::ChatReceive(const MailMessage& message, const std::string& accountKey) {
  presenceCalls.push_back("ChatReceive|" + accountKey + "|" + message.FromEmailAddress());
}
void MainWindow::MessageReceive(const std::string& subject, const MailMessage& message,
                                const std::string& accountKey) {
  presenceCalls.push_back("MessageReceive|" + accountKey + "|" + message.FromEmailAddress() + "|" + subject);
}
}  // namespace vt
