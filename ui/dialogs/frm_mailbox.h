// The server mailbox window: the messages waiting in one mailbox on its POP3 server, with
// Refresh, View (fetched into a message window; it stays on the server), Download (taken in
// by the intake, and deleted on the server only after the stores are on disk), Delete and
// Delete All. While it is open the transfer program does not poll that mailbox.
#pragma once
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "pipeline/server_mailbox.h"
#include "platform/controls/controls.h"

class QAction;

namespace vt {
class clsMail;
}
namespace vt::widgets {
class ListViewWidget;
class PictureButton;
}  // namespace vt::widgets

namespace vt::ui {

class frmMailbox : public QWidget {
  Q_OBJECT
 public:
  // menuItem: the main window's "POP Server Mailbox..." item, disabled while this is open.
  explicit frmMailbox(QWidget* owner = nullptr, QAction* menuItem = nullptr);
  ~frmMailbox() override;

  void Init(const std::string& accountKey);

  controls::ListView ListView1;
  widgets::ListViewWidget* listView() const { return view_; }
  widgets::PictureButton* cmdRefresh() const { return cmdRefresh_; }
  widgets::PictureButton* cmdDownload() const { return cmdDownload_; }  // "View"
  widgets::PictureButton* cmdFetch() const { return cmdFetch_; }        // "Download"
  widgets::PictureButton* cmdDelete() const { return cmdDelete_; }
  widgets::PictureButton* cmdClear() const { return cmdClear_; }
  const std::string& accountKey() const { return mAccountKey; }

  void ListServerMessages();
  void ViewSelected();
  void cmdFetch_Click();
  void cmdDelete_Click();
  void cmdClear_Click();
  void ShowCaption();
  void ArrangeControls();

 protected:
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  std::vector<std::string> SelectedUidls() const;
  void Failed(const std::string& report);
  void SetCaption(const std::string& text);
  std::string mAccountKey;
  int16_t mSavedPoll = 0;
  bool pollParked_ = false;
  bool unloaded_ = false;
  QAction* menuItem_;
  controls::ImageList images_;
  ServerMailbox server_;
  ServerMailbox::Listing listing_ = ServerMailbox::Listing::Listed;  // how the last listing ended
  widgets::ListViewWidget* view_;
  widgets::PictureButton* cmdRefresh_;
  widgets::PictureButton* cmdDownload_;
  widgets::PictureButton* cmdFetch_;
  widgets::PictureButton* cmdDelete_;
  widgets::PictureButton* cmdClear_;
};

// After a crash with the window open, the mailbox's polling flag is still parked at 0:
// puts back the value remembered in Temp/ServerMailboxPoll.dat (run after the stores load).
void RestoreParkedPolling();

// "POP Server Mailbox...": opens the window for a mailbox (only one at a time: the menu
// item is disabled while it is open). nullptr when the mailbox is unknown.
frmMailbox* OpenServerMailbox(QWidget* owner, QAction* menuItem, const std::string& accountKey);

}  // namespace vt::ui
