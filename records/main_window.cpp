#include "records/main_window.h"

#include <algorithm>

#include "base/globals.h"
#include "base/text.h"
#include "platform/shell/dialogs.h"
#include "records/globals.h"

namespace vt {

namespace {
// A fresh headless window that follows the collections.
std::unique_ptr<MainWindow> NewHeadless() {
  auto w = std::make_unique<MainWindow>();
  w->Listen(true);
  return w;
}
std::unique_ptr<MainWindow>& Headless() {
  static std::unique_ptr<MainWindow> w = NewHeadless();
  return w;
}
MainWindow* gWindow = nullptr;

struct RegisterReset {
  RegisterReset() {
    RegisterGlobalReset([] {
      if (gWindow) gWindow->Listen(false);
      gWindow = nullptr;
      Headless() = NewHeadless();
    });
  }
} gRegisterReset;
}  // namespace

MainWindow& frmMain() { return gWindow ? *gWindow : *Headless(); }

void SetMainWindow(MainWindow* window) {
  frmMain().Listen(false);
  gWindow = window;
  if (window)
    window->Listen(true);
  else
    Headless() = NewHeadless();
}

MainWindow::~MainWindow() {
  if (gWindow == this) {
    gWindow = nullptr;
    Headless()->Listen(true);
  }
}

void MainWindow::Listen(bool on) {
  folderTree.Listen(on);
  messageList.Listen(on);
  notebookList.Listen(on);
}

void MainWindow::InboxRedraw() {
  messageList.Refill();
  NotebookRedraw();
}

void MainWindow::NotebookRedraw() {
  notebookList.Refill();
  messageList.rows.SelectOnly(messageList.rows.count() > 0 ? 1 : -1);
}

void MainWindow::ClearFrequencyMenus() {
  std::fill(std::begin(mnuToolsFrequencyChecked), std::end(mnuToolsFrequencyChecked), false);
}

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
  controls::ListItem* row = lstContacts.Add(group.GroupKey, group.GroupName,
                                            SortedPlace(lstContacts, "1" + group.GroupName));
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
  if (presence.StatusReceiveResponse) return presence.StatusReceiveResponse(message, accountKey);
  presenceCalls.push_back("StatusReceiveResponse|" + accountKey + "|" + message.FromEmailAddress());
}
void MainWindow::ChatReceive(const MailMessage& message, const std::string& accountKey) {
  if (presence.ChatReceive) return presence.ChatReceive(message, accountKey);
  presenceCalls.push_back("ChatReceive|" + accountKey + "|" + message.FromEmailAddress());
}
void MainWindow::MessageReceive(const std::string& subject, const MailMessage& message, const std::string& accountKey) {
  if (presence.MessageReceive) return presence.MessageReceive(subject, message, accountKey);
  presenceCalls.push_back("MessageReceive|" + accountKey + "|" + message.FromEmailAddress() + "|" + subject);
}
}  // namespace vt
