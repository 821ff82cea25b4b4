// The road of a folder with a capture filter and a forward copy, in this process with the
// client's main window and timers, the real transfer program and the loopback servers:
// a first mail from an unknown sender lands in the Trash; a folder "Invoices" is made
// through the tree menu and the folder dialog's controls; the mail is dropped from the
// Trash onto it; a second matching mail is received, filed into the folder and forwarded
// to Bob exactly once (the dropped mail is not forwarded). A body filter files received
// mails by the words of their text or their HTML.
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
#include "core/hooks.h"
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
    vt::logicHooks().folders = {};
    EndToEndTest::SetUp();
  }
  void TearDown() override {
    EndToEndTest::TearDown();
    vt::logicHooks().folders = {};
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
  ASSERT_TRUE(ServeUntil([&] { return findMail("Invoice 1001") != nullptr; }, kHangLimit, ask))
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
  ASSERT_TRUE(ServeUntil([&] { return findMail("Invoice 1002") != nullptr; }, kHangLimit, ask))
      << modTools::ReadCountedText(gDataPath + "Temp/LogReceive10001x.dat");
  EXPECT_EQ(findMail("Invoice 1002")->MailFolder, invoices->folderKey);
  ASSERT_TRUE(ServeUntil([&] { return servers_.Count("bob") >= 1; }, kHangLimit, ask))
      << "send log: " << modTools::ReadCountedText(gDataPath + "Temp/LogSend10001x.dat");
  // Every letter of the mailbox handed over and tried: still exactly one copy at Bob's.
  auto allSent = [] {
    for (int32_t i = 1; i <= gLetters.count(); ++i)
      if (gLetters.Item(i)->LetterStatus != kLetterSent) return false;
    return !fs::exists(gDataPath + "outgoing10001x.xml");
  };
  ASSERT_TRUE(ServeUntil(allSent, kHangLimit, ask));
  const std::vector<std::string> delivered = servers_.Files("bob");
  ASSERT_EQ(delivered.size(), 1u);
  MailMessage copy;
  ASSERT_EQ(copy.LoadEmlFile(delivered[0]), 1);
  EXPECT_NE(copy.SubjectText().find("Invoice 1002"), std::string::npos) << copy.SubjectText();

  client.Exit();
  EXPECT_TRUE(ShutdownDone());
  client.Close();
}

// A folder's body filter looks at what a mail says, in its text or in its HTML: mails
// received by the real transfer program and taken in by the client's intake are filed by
// the words of their text part, of their HTML part (also where the mail has no text part,
// and where only the HTML part carries the word), never by the HTML's markup; the body
// filter still comes before the sender's filter. A subject filter's words match in any
// case of any alphabet.
TEST_F(FoldersEndToEnd, ABodyFilterFilesMailByItsTextOrItsHtml) {
  WriteAccounts();
  ClientInProcess client;
  ASSERT_TRUE(client.Begin());
  client.Every(1000, &tmrDistributeMail_Timer);
  client.Finish();
  ASSERT_EQ(gReady, 1);
  FolderCreateTrash("10001x");
  const std::string junk = gFolders.FindJunkFolder("10001x");
  ASSERT_FALSE(junk.empty());
  auto folder = [](const std::string& key, const std::string& name) {
    auto f = std::make_shared<clsFolder>();
    f->folderKey = key;
    f->FolderAccount = "10001x";
    f->folderName = name;
    gFolders.Add(f);
    return f;
  };
  folder("R1", "Reports")->FolderFilterBody = "quarterly";
  // Typed with a comma at the end: the empty entry after it matches no mail.
  folder("B1", "Billing")->FolderFilterFrom = "billing@example.net, ";
  folder("T1", "Trips")->FolderFilterSubject = "\xC3\xB6sterreich, \xC3\xA5land";  // österreich, åland

  const std::string html = "<html><body><p>Your <b>quarterly</b> statement is ready.</p></body></html>";
  const std::string markupOnly = "<html><body><p class=\"quarterly\">Your statement is ready.</p></body></html>";
  auto alternative = [](const std::string& plain, const std::string& page) {
    return "Content-Type: multipart/alternative; boundary=\"alt-1\"\r\n\r\n--alt-1\r\nContent-Type: text/plain; "
           "charset=us-ascii\r\n\r\n" +
           plain + "\r\n--alt-1\r\nContent-Type: text/html; charset=us-ascii\r\n\r\n" + page + "\r\n--alt-1--\r\n";
  };
  const std::string htmlOnly = "Content-Type: text/html; charset=us-ascii\r\n\r\n";
  struct Case {
    std::string subject, from, content, folder;
    std::string written = "";  // the subject as the header writes it, when not as it reads
  };
  const std::string plain = "Content-Type: text/plain; charset=us-ascii\r\n\r\nSee you there.\r\n";
  const std::vector<Case> cases = {
      {"html only", "news@example.net", htmlOnly + html + "\r\n", "R1"},
      {"html only, quoted-printable", "news@example.net",
       "Content-Type: text/html; charset=us-ascii\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n<p>Your "
       "<i>quar=\r\nterly</i> statement</p>\r\n",
       "R1"},
      {"html only, word in the markup only", "news@example.net", htmlOnly + markupOnly + "\r\n", junk},
      {"alternative, word in both parts", "news@example.net", alternative("Your quarterly statement is ready.", html),
       "R1"},
      {"alternative, word in the html part only", "news@example.net", alternative("Your statement is ready.", html),
       "R1"},
      {"text only", "news@example.net",
       "Content-Type: text/plain; charset=us-ascii\r\n\r\nYour quarterly statement is ready.\r\n", "R1"},
      {"text only, other words", "news@example.net",
       "Content-Type: text/plain; charset=us-ascii\r\n\r\nYour statement is ready.\r\n", junk},
      {"html only from billing", "billing@example.net", htmlOnly + html + "\r\n", "R1"},
      {"html only from billing, other words", "billing@example.net", htmlOnly + markupOnly + "\r\n", "B1"},
      {"\xC3\x85land trip", "friend@example.net", plain, "T1", "=?UTF-8?B?w4VsYW5kIHRyaXA=?="},
      {"Urlaub in \xC3\x96STERREICH", "friend@example.net", plain, "T1", "=?UTF-8?B?VXJsYXViIGluIMOWU1RFUlJFSUNI?="},
      {"Aland trip", "friend@example.net", plain, junk},
  };
  const std::string alice = "alice@" + servers_.domain;
  for (std::size_t i = 0; i < cases.size(); ++i)
    servers_.Put("alice", "From: Sender <" + cases[i].from + ">\r\nTo: <" + alice +
                              ">\r\nSubject: " + (cases[i].written.empty() ? cases[i].subject : cases[i].written) +
                              "\r\nMessage-ID: <body-" + std::to_string(i) +
                              "@example.net>\r\nDate: Mon, 14 Dec 2026 10:00:00 +0000\r\nMIME-Version: 1.0\r\n" +
                              cases[i].content);
  auto ask = [&] {
    if (!fs::exists(gDataPath + "Temp/poll.dat"))
      (void)modTools::AtomicWriteFile(gDataPath + "Temp/poll.dat", std::string(4, '\0'));
  };
  ASSERT_TRUE(ServeUntil([&] { return gMails.count() >= static_cast<int32_t>(cases.size()); }, kHangLimit, ask))
      << modTools::ReadCountedText(gDataPath + "Temp/LogReceive10001x.dat");
  for (const Case& c : cases) {
    std::shared_ptr<clsMail> mail;
    for (int32_t i = 1; i <= gMails.count(); ++i)
      if (gMails.Item(i)->MailSubject == c.subject) mail = gMails.Item(i);
    ASSERT_NE(mail, nullptr) << c.subject;
    EXPECT_EQ(mail->MailFolder, c.folder) << c.subject;
  }

  client.Exit();
  EXPECT_TRUE(ShutdownDone());
  client.Close();
}

}  // namespace
}  // namespace vt::test
