// The road of a folder with a capture filter and a forward copy, in this process with the
// client's main window and timers, the real transfer program and the loopback servers:
// a first mail from an unknown sender lands in the Trash; a folder "Invoices" is made
// through the tree menu and the folder dialog's controls; the mail is dropped from the
// Trash onto it; a second matching mail is received, filed into the folder and forwarded
// to Bob exactly once (the dropped mail is not forwarded).
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <thread>

#include "base/atomic_write.h"
#include "base/counted_text.h"
#include "base/file_system.h"
#include "base/globals.h"
#include "base/paths.h"
#include "core/document.h"
#include "core/folder_commands.h"
#include "core/mailboxes.h"
#include "core/prefs.h"
#include "core/startup.h"
#include "pipeline/handoff.h"
#include "pipeline/intake.h"
#include "platform/mail/mail_message.h"
#include "platform/shell/dialogs.h"
#include "platform/widgets/picture_button.h"
#include "records/globals.h"
#include "records/store_file.h"
#include "tests/support/client_in_process.h"
#include "tests/support/end_to_end.h"
#include "tests/support/modal.h"
#include "tests/support/temp_dir.h"
#include "ui/dialogs/frm_folder.h"
#include "ui/dialogs/frm_folder_commands.h"
#include "ui/dialogs/mailbox_commands.h"
#include "ui/foldertree/folder_pane.h"
#include "ui/frame/frm_main.h"

namespace vt::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string Message(const std::string& from, const std::string& to, const std::string& subject, const std::string& id) {
  return "From: Billing <" + from + ">\r\nTo: <" + to + ">\r\nSubject: " + subject + "\r\nMessage-ID: <" + id +
         ">\r\nDate: Mon, 14 Dec 2026 10:00:00 +0000\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; "
         "charset=us-ascii\r\n\r\nPlease find the amount due below.\r\n";
}

class FoldersEndToEnd : public EndToEndTest {
 protected:
  void SetUp() override {
    vt::folderCommandHooks() = vt::FolderCommandHooks{};
    EndToEndTest::SetUp();
  }
  void TearDown() override {
    EndToEndTest::TearDown();
    vt::folderCommandHooks() = vt::FolderCommandHooks{};
  }
  void WriteAccounts() {
    auto a = Mailbox("10001x", "alice");
    a->AccountName = "Alice";
    a->AccountFrom = "Alice";
    EndToEndTest::WriteAccounts({a});
  }
};

TEST_F(FoldersEndToEnd, AMatchingMailIsFiledIntoTheNewFolderAndForwardedOnce) {
  WriteAccounts();
  ClientInProcess client;
  ASSERT_TRUE(client.Begin());
  ui::frmMain* window = &client.window();
  client.Every(1000, &tmrDistributeMail_Timer);
  client.Every(2000, &tmrSendTimer);
  client.Finish();
  ASSERT_EQ(gReady, 1);
  auto ask = [&] {
    if (!fs::exists(gDataPath + "Temp/poll.dat"))
      (void)modTools::AtomicWriteFile(gDataPath + "Temp/poll.dat", std::string(4, '\0'));
  };
  const std::string alice = "alice@" + servers_.domain, bob = "bob@" + servers_.domain;
  // The mailbox's system folders, as the set-up wizard makes them.
  FolderCreateTrash("10001x");
  FolderCreateSent("10001x");
  FolderCreateDrafts("10001x");
  const std::string junk = gFolders.FindJunkFolder("10001x");
  ASSERT_FALSE(junk.empty());

  // 1. A first invoice from an unknown sender lands in the Trash.
  servers_.Put("alice", Message("billing@example.net", alice, "Invoice 1001", "inv1001@example.net"));
  auto findMail = [](const std::string& subject) -> std::shared_ptr<clsMail> {
    for (int32_t i = 1; i <= gMails.count(); ++i)
      if (gMails.Item(i)->MailSubject == subject) return gMails.Item(i);
    return nullptr;
  };
  ASSERT_TRUE(RunUntil([&] { return findMail("Invoice 1001") != nullptr; }, 60s, ask))
      << modTools::ReadCountedText(gDataPath + "Temp/LogReceive10001x.dat");
  auto first = findMail("Invoice 1001");
  ASSERT_EQ(first->MailFolder, junk);

  // 2. "New Folder..." from the tree menu on the mailbox node, filled in the dialog.
  auto& tree = window->folderTree.nodes;
  const int32_t boxNode = tree.FindKey("10001x");
  tree.Select(boxNode);
  window->DoRedraw();
  ui::FolderPane* pane = window->folderPane();
  pane->ContextMenu(QPoint(10, 10), boxNode, false);
  ASSERT_NE(pane->lastPopup(), nullptr);
  QAction* newFolder = pane->lastPopup()->findChild<QAction*>("mnuFoldersNew");
  ASSERT_NE(newFolder, nullptr);
  WhenModal<ui::frmFolder>([&](ui::frmFolder* d) {
    QTest::keyClicks(d->txtName, "Invoices");
    d->SelectTab("filters");
    QTest::keyClicks(d->txtFilterSubject, "invoice");
    d->SelectTab("forwarding");
    QTest::mouseClick(d->cbxCopy, Qt::LeftButton, Qt::NoModifier, QPoint(8, d->cbxCopy->height() / 2));
    QTest::keyClicks(d->txtForward, QString::fromStdString(bob));
    QTest::mouseClick(d->Command1, Qt::LeftButton);
  });
  newFolder->trigger();
  std::shared_ptr<clsFolder> invoices;
  for (int32_t i = 1; i <= gFolders.count(); ++i)
    if (gFolders.Item(i)->folderName == "Invoices") invoices = gFolders.Item(i);
  ASSERT_NE(invoices, nullptr);
  ASSERT_EQ(invoices->FolderForwardSend, 1);

  // 3. The first mail dropped from the Trash list onto the new folder.
  tree.Select(tree.FindKey(junk));
  window->DoRedraw();
  const int32_t row = window->messageList.rows.IndexOf(first->MailFile);
  ASSERT_NE(row, -1);
  window->messageList.rows.SelectOnly(row);
  Q_EMIT pane->tree()->Dropped(QString(vt::kItemDrag), tree.FindKey(invoices->folderKey));
  EXPECT_EQ(first->MailFolder, invoices->folderKey);
  EXPECT_EQ(window->messageList.rows.IndexOf(first->MailFile), -1);

  // 4. A second invoice arrives: filed into the folder and forwarded to Bob.
  servers_.Put("alice", Message("billing@example.net", alice, "Invoice 1002", "inv1002@example.net"));
  ASSERT_TRUE(RunUntil([&] { return findMail("Invoice 1002") != nullptr; }, 60s, ask))
      << modTools::ReadCountedText(gDataPath + "Temp/LogReceive10001x.dat");
  EXPECT_EQ(findMail("Invoice 1002")->MailFolder, invoices->folderKey);
  ASSERT_TRUE(RunUntil([&] { return servers_.Count("bob") >= 1; }, 60s, ask))
      << "send log: " << modTools::ReadCountedText(gDataPath + "Temp/LogSend10001x.dat");
  // Every letter of the mailbox handed over and tried: still exactly one copy at Bob's.
  auto allSent = [] {
    for (int32_t i = 1; i <= gLetters.count(); ++i)
      if (gLetters.Item(i)->LetterStatus != 2) return false;
    return !fs::exists(gDataPath + "outgoing10001x.xml");
  };
  ASSERT_TRUE(RunUntil(allSent, 60s, ask));
  const std::vector<std::string> delivered = servers_.Files("bob");
  ASSERT_EQ(delivered.size(), 1u);
  MailMessage copy;
  ASSERT_EQ(copy.LoadEmlFile(delivered[0]), 1);
  EXPECT_NE(copy.SubjectText().find("Invoice 1002"), std::string::npos) << copy.SubjectText();

  client.Exit();
  EXPECT_TRUE(ShutdownDone());
  client.Close();
}

}  // namespace
}  // namespace vt::test
