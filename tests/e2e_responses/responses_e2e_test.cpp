// Bob writes to Alice; the real transfer program carries the letter through the loopback
// Postfix and Dovecot into Alice's mailbox (the client's side runs in this process). Alice
// opens the mail in the message window, clicks Reply, and sends the reply from the letter
// window; Bob's maildir then holds it with the reply subject, an In-Reply-To naming the
// original's Message-ID, and the quoted text. A mail of a long <pre> line, a very long header
// and the sender's own U+200B, forwarded from the message window, reaches Bob as written,
// and its header copies from the window whole.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <thread>

#include "base/file_system.h"
#include "base/globals.h"
#include "base/paths.h"
#include "core/document.h"
#include "core/prefs.h"
#include "core/startup.h"
#include "pipeline/control.h"
#include "pipeline/handoff.h"
#include "pipeline/intake.h"
#include "platform/shell/dialogs.h"
#include "platform/widgets/picture_button.h"
#include "records/globals.h"
#include "records/store_file.h"
#include "tests/support/client_in_process.h"
#include "tests/support/end_to_end.h"
#include "tests/support/python_oracle.h"
#include "tests/support/temp_dir.h"
#include "ui/composer/frm_letter.h"
#include "ui/composer/responses.h"
#include "ui/frame/frm_main.h"
#include "ui/viewer/frm_mail.h"

namespace vt::test {
// mail_window_driver.cpp: the open message window's Reply button and its message.
bool ClickReplyInOpenMailWindow();
std::string OpenMailWindowMessageID();
void CloseOpenMailWindows();

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ResponsesEndToEnd : public EndToEndTest {
 protected:
  std::shared_ptr<clsAccount> Mailbox(const std::string& key, const std::string& user) const {
    auto a = EndToEndTest::Mailbox(key, user);
    a->AccountFrom = user == "alice" ? "Alice" : "Bob";
    return a;
  }
};

TEST_F(ResponsesEndToEnd, ReplyFromTheMessageWindowReachesTheSender) {
  WriteAccounts({Mailbox("10001x", "alice"), Mailbox("10002x", "bob")}, 5000);

  ClientInProcess client;
  ASSERT_TRUE(client.Start({.sending = true, .layout = false}));
  ui::frmMain* window = &client.window();
  ASSERT_EQ(gAccounts.count(), 2);

  // Bob's letter to Alice, queued.
  auto l = std::make_shared<clsLetter>();
  l->LetterFile = "Letter10003x.xml";
  l->LetterStatus = kLetterQueued;
  l->LetterAccount = "10002x";
  l->LetterFolder = "10002x";
  l->LetterSubject = "Lunch on Friday";
  l->LetterTo = Addr("alice");
  l->LetterBodyText = "Shall we meet at noon?\r\nBring the plans.\r\n";
  l->LetterDate = Now();
  ASSERT_TRUE(l->SaveFileXML());
  const std::string originalId = l->LetterMessageID;
  ASSERT_FALSE(originalId.empty());
  ASSERT_TRUE(gLetters.Add(l));

  // Polls one mailbox at a time, so that Bob's mailbox is never fetched once the reply is
  // on its way (his first poll only sends).
  auto poll = [&](const std::string& key) {
    if (!fs::exists(gDataPath + "Temp/poll.dat")) ServerRequestPoll(key);
  };
  ASSERT_TRUE(ServeUntil(
      [&] {
        return servers_.Count("alice") == 1 || gLetters.mItems.Item("Letter10003x.xml")->LetterStatus == kLetterSent;
      },
      kHangLimit, [&] { poll("10002x"); }))
      << "Bob's letter was not sent; send log: " << modTools::ReadFile(gDataPath + "Temp/LogSend10002x.dat");
  window->folderTree.nodes.Select(window->folderTree.nodes.FindKey("10001x"));
  window->DoRedraw();
  ASSERT_TRUE(ServeUntil([&] { return window->messageList.rows.count() == 1; }, kHangLimit, [&] { poll("10001x"); }))
      << "the letter did not arrive at Alice";

  // Alice opens it and clicks Reply in the message window.
  window->messageList.rows.SelectOnly(1);
  window->InboxDoubleClick();
  ASSERT_EQ(OpenMailWindowMessageID(), originalId);
  ASSERT_TRUE(ClickReplyInOpenMailWindow());
  ASSERT_EQ(ui::LetterWindows().size(), 1u);
  ui::frmLetter* reply = ui::LetterWindows()[0];
  EXPECT_EQ(reply->txtTo()->toPlainText().toStdString(), Addr("bob"));
  EXPECT_EQ(reply->txtSubject()->text().toStdString(), "Re: Lunch on Friday");
  const std::string replyFile = reply->LetterItem->LetterFile;
  reply->txtBody()->setPlainText("Noon suits me.\r\n" + reply->txtBody()->toPlainText());
  reply->button("JBSend")->click();
  CloseOpenMailWindows();

  // The reply goes out from Alice's mailbox and lands in Bob's maildir.
  ASSERT_TRUE(ServeUntil([&] { return servers_.Count("bob") >= 1; }, kHangLimit, [&] { poll("10001x"); }))
      << "the reply did not reach Bob; send log: " << modTools::ReadFile(gDataPath + "Temp/LogSend10001x.dat");
  const std::string raw = MailServers::Read(servers_.Files("bob")[0]);
  EXPECT_NE(raw.find("Subject: Re: Lunch on Friday"), std::string::npos) << raw;
  EXPECT_NE(raw.find("In-Reply-To: " + originalId), std::string::npos) << raw;
  EXPECT_NE(raw.find("> Shall we meet at noon?"), std::string::npos) << raw;
  EXPECT_NE(raw.find("> Bring the plans."), std::string::npos) << raw;
  EXPECT_NE(raw.find("Noon suits me."), std::string::npos) << raw;
  // The original carries the reply mark once its window gave it back.
  ASSERT_EQ(gMails.count(), 1);
  EXPECT_EQ(gMails.Item(1)->MailResponseType, 1);
  EXPECT_NE(gLetters.FindIndex(replyFile), -1);

  client.Exit();
  client.Close();
}

// The message window's header box and a forward from it give the text as the sender wrote
// it, though the window shows it broken for the text layout: a 2,510-character header copies
// as those characters, and the forward reaches Bob through the transfer program and the
// loopback servers with its 3,300-character <pre> line on one line and the sender's own
// U+200B in place.
TEST_F(ResponsesEndToEnd, AForwardAndACopyFromTheMessageWindowAreAsWritten) {
  if (!HavePython()) GTEST_SKIP() << "python3 not available";
  auto alice = Mailbox("10001x", "alice");
  alice->AccountHTMLUse = 1;  // the forward is written in the HTML editor
  // Bob has no mailbox here: nothing fetches the forward from his maildir.
  WriteAccounts({alice}, 5000);
  ClientInProcess client;
  ASSERT_TRUE(client.Start({.sending = true, .layout = false}));
  ui::frmMain* window = &client.window();

  std::string logLine = "2026-12-18T04:00:00Z build[7]: step=link output=";
  logLine += std::string(3300 - logLine.size(), 'x');
  ASSERT_EQ(logLine.size(), 3300u);
  const std::string prefix = "List-Unsubscribe: <https://lists.example.test/u/";
  const std::string header = prefix + std::string(2510 - prefix.size() - 1, 'a') + ">";
  ASSERT_EQ(header.size(), 2510u);
  const std::string own = "Price\u200B: 5 \u200BEUR";
  servers_.Put("alice", "From: Carol <carol@example.test>\r\nTo: " + Addr("alice") + "\r\nSubject: Build log\r\n" +
                            header +
                            "\r\nMIME-Version: 1.0\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
                            "<html><body><p>" +
                            own + "</p><pre>" + logLine + "</pre></body></html>\r\n");
  auto poll = [&](const std::string& key) {
    if (!fs::exists(gDataPath + "Temp/poll.dat")) ServerRequestPoll(key);
  };
  window->folderTree.nodes.Select(window->folderTree.nodes.FindKey("10001x"));
  window->DoRedraw();
  ASSERT_TRUE(ServeUntil([&] { return window->messageList.rows.count() == 1; }, kHangLimit, [&] { poll("10001x"); }))
      << "the mail did not arrive at Alice";
  window->messageList.rows.SelectOnly(1);
  window->InboxDoubleClick();
  ASSERT_EQ(ui::frmMail::OpenWindows().size(), 1u);
  ui::frmMail* shown = ui::frmMail::OpenWindows()[0];

  shown->rtfHeaders()->selectAll();
  shown->rtfHeaders()->copy();
  const QStringList copied = QApplication::clipboard()->text().split('\n');
  const auto line = std::find_if(copied.begin(), copied.end(),
                                 [](const QString& l) { return l.startsWith("List-Unsubscribe:"); });
  ASSERT_NE(line, copied.end());
  EXPECT_EQ(line->toStdString(), header);

  shown->JBForward()->click();
  ASSERT_EQ(ui::LetterWindows().size(), 1u);
  ui::frmLetter* forward = ui::LetterWindows()[0];
  forward->txtTo()->setPlainText(QString::fromStdString(Addr("bob")));
  forward->button("JBSend")->click();
  CloseOpenMailWindows();
  ASSERT_TRUE(ServeUntil([&] { return servers_.Count("bob") >= 1; }, kHangLimit, [&] { poll("10001x"); }))
      << "the forward did not reach Bob; send log: " << modTools::ReadFile(gDataPath + "Temp/LogSend10001x.dat");
  PythonRead read = ReadEmlWithPython(servers_.Files("bob")[0]);
  ASSERT_TRUE(read.ok) << read.output;
  ASSERT_EQ(read.values["html"].size(), 1u);
  const std::string html = read.values["html"][0];
  EXPECT_NE(html.find(own), std::string::npos) << html.substr(0, 2000);
  EXPECT_NE(html.find(logLine), std::string::npos) << html.substr(0, 2000);
  // No break for the layout went along: the sender's two are the only ones.
  std::size_t marks = 0;
  for (std::size_t at = html.find("\u200B"); at != std::string::npos; at = html.find("\u200B", at + 1)) ++marks;
  EXPECT_EQ(marks, 2u);

  client.Exit();
  client.Close();
}

}  // namespace
}  // namespace vt::test
