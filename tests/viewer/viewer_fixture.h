// The message window over the reading fixture (mailbox A1 with Work F1, Links F2 and the
// Trash J1; Bob a contact who wants receipts), with the main window built so that rows come
// back into the message list when a window closes. The folder F1 is selected.
#pragma once
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

#include "base/text.h"
#include "tests/reading/fixture.h"
#include "ui/frame/frm_main.h"
#include "ui/hooks/window_hooks.h"
#include "ui/viewer/frm_mail.h"

namespace vt::test {

class ViewerTest : public ReadingTest {
 protected:
  void SetUp() override {
    ReadingTest::SetUp();
    main_ = std::make_unique<ui::frmMain>();
    SetMainWindow(main_.get());
    for (int32_t i = 1; i <= gAccounts.count(); ++i) frmMain().folderTree.AddAccount(*gAccounts.Item(i));
    for (int32_t i = 1; i <= gFolders.count(); ++i) frmMain().folderTree.AddFolder(*gFolders.Item(i));
    gItemWindowState = 0;
    gItemWindowWidth = 11000;
    gItemWindowHeight = 7000;
    gNumWindows = 0;
    ui::windowHooks().mail.openLetterWindow = nullptr;
  }
  void TearDown() override {
    for (ui::frmMail* w : ui::frmMail::OpenWindows()) delete w;
    ui::windowHooks().mail.openLetterWindow = nullptr;
    SetMainWindow(nullptr);
    main_.reset();
    ReadingTest::TearDown();
  }
  void SelectFolder(const std::string& key) {
    main_->folderTree.nodes.Select(main_->folderTree.FindKey(key));
    main_->DoRedraw();
  }
  // Opens a stored mail as the message list does: the window, then the record out of gMails.
  ui::frmMail* Open(const std::shared_ptr<clsMail>& mail) {
    ui::frmMail* w = ui::OpenMailWindow(mail, 0);
    if (w) gMails.Remove(mail->MailFile, 0);
    return w;
  }
  // Closes the window and lets Qt delete it.
  static void Close(ui::frmMail* w) {
    QPointer<ui::frmMail> p(w);
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(p.isNull());
  }
  int Receipts(const std::string& prefix) const {
    int n = 0;
    for (int32_t i = 1; i <= gLetters.count(); ++i)
      if (gLetters.Item(i)->LetterSubject.rfind(prefix, 0) == 0) ++n;
    return n;
  }
  // Files in Temp whose names begin with "mail" (any case).
  std::vector<std::string> TempMailFiles() const {
    std::vector<std::string> out;
    for (auto& e : std::filesystem::directory_iterator(gDataPath + "Temp"))
      if (StartsWithNoCase(e.path().filename().string(), "mail")) out.push_back(e.path().filename().string());
    return out;
  }

  std::unique_ptr<ui::frmMain> main_;
};

}  // namespace vt::test
