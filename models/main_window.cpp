/*
 * Keeps one main window current for the process: the installed one, or a headless one built on
 * first use. Changing it moves two things along with gWindow: which window listens to the
 * collections and which one the stores read their settings from. Redraws run in a fixed order:
 * message list, notebook list, then the selection. The polling interval has no field of its own
 * here; the menu's check marks hold it.
 */
#include "models/main_window.h"

#include <algorithm>

#include "base/globals.h"
#include "base/text.h"
#include "platform/shell/dialogs.h"
#include "records/globals.h"

namespace vt {

namespace {
MainWindow* gWindow = nullptr;

// A fresh headless window that follows the collections; the stores read it while no
// window is installed.
std::unique_ptr<MainWindow> NewHeadless() {
  auto w = std::make_unique<MainWindow>();
  w->Listen(true);
  if (!gWindow) SetWindowSettings(w.get());
  return w;
}
std::unique_ptr<MainWindow>& Headless() {
  static std::unique_ptr<MainWindow> w = NewHeadless();
  return w;
}

struct RegisterReset {
  RegisterReset() {
    RegisterGlobalReset([] {
      if (gWindow) gWindow->Listen(false);
      gWindow = nullptr;
      // With gWindow already null, the new window hands itself to the stores before the assignment
      // destroys the old headless one.
      Headless() = NewHeadless();
    });
  }
} gRegisterReset;

// The headless window follows the collections from the start of the run.
struct FollowCollections {
  FollowCollections() {
    WhenCollectionsExist([] { frmMain(); });
  }
} gFollowCollections;
}  // namespace

MainWindow& frmMain() { return gWindow ? *gWindow : *Headless(); }

void SetMainWindow(MainWindow* window) {
  // Must run before gWindow changes, because frmMain() uses it to find the window being replaced.
  frmMain().Listen(false);
  gWindow = window;
  if (window) {
    window->Listen(true);
    SetWindowSettings(window);
  } else {
    Headless() = NewHeadless();
  }
}

MainWindow::~MainWindow() {
  if (gWindow == this) {
    gWindow = nullptr;
    // Installing this window stopped the headless one, so it has to follow the collections again.
    Headless()->Listen(true);
    SetWindowSettings(Headless().get());
  }
}

void MainWindow::Listen(bool on) {
  folderTree.Listen(on);
  messageList.Listen(on);
  contactList.Listen(on);
  favoriteList.Listen(on);
  notebookList.Listen(on);
}

void MainWindow::FoldersRead(const clsFolders& folders) {
  folders.mItems.ForEach([&](const std::shared_ptr<clsFolder>& f) {
    if (f && !f->FolderParentKey.empty()) folderTree.SetParent(f->folderKey, f->FolderParentKey);
  });
  folderTree.Sort();
}

void MainWindow::InboxRedraw() {
  messageList.Refill();
  NotebookRedraw();
}

void MainWindow::InboxRestyle() {
  messageList.Restyle();
  NotebookRedraw();
}

void MainWindow::NotebookRedraw() {
  notebookList.Refill();
  messageList.rows.SelectOnly(messageList.rows.count() > 0 ? 1 : -1);
}

void MainWindow::ClearFrequencyMenus() {
  std::fill(std::begin(mnuToolsFrequencyChecked), std::end(mnuToolsFrequencyChecked), false);
}

int32_t MainWindow::GetPollingFrequency() const {
  int32_t interval = 15000;
  for (int i = 0; i < 8; ++i) {
    if (mnuToolsFrequencyChecked[i]) interval = kPollIntervals[i];
  }
  return interval;
}

void MainWindow::SetPollingFrequency(int32_t interval) {
  ClearFrequencyMenus();
  for (int i = 0; i < 8; ++i) {
    // 60000 checks item 3; 45000 checks none, so GetPollingFrequency then returns 15000.
    if (kPollIntervals[i] == interval) mnuToolsFrequencyChecked[i] = true;
  }
}

}  // namespace vt
