// A message put into a POP3 mailbox reaches the client's window: the real transfer program
// polls the loopback Dovecot, the client (its main window in this process, with the timers
// the client runs) takes the bundle in, lists the mail, counts it in the tree and the tray and
// shows its body in the preview, with the time it was received in the local zone (a zone
// half an hour off whole hours). With VELTRANE_SCREENSHOT set (scripts/reading-screenshot.sh) the
// window is saved as a picture for a person to look at.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <thread>

#include "base/globals.h"
#include "base/paths.h"
#include "core/document.h"
#include "core/prefs.h"
#include "core/startup.h"
#include "pipeline/intake.h"
#include "platform/widgets/html_view.h"
#include "platform/widgets/screenshot.h"
#include "records/globals.h"
#include "records/store_file.h"
#include "tests/support/client_in_process.h"
#include "tests/support/end_to_end.h"
#include "tests/support/local_zone.h"
#include "tests/support/temp_dir.h"
#include "ui/frame/frm_main.h"
#include "ui/preview/preview_pane.h"
#include "ui/tray/frm_tray.h"

namespace vt::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int32_t kPollInterval = 5000;

class ReadingEndToEnd : public EndToEndTest {
 protected:
  // Accounts.dat with Alice's mailbox on the loopback POP3 server, polled every 5 seconds.
  void WriteAccounts() {
    auto a = Mailbox("10001x", "alice");
    a->AccountName = "Alice";
    a->AccountMessageSound = 1;
    EndToEndTest::WriteAccounts({a}, kPollInterval);
  }
};

TEST_F(ReadingEndToEnd, ArrivingMailIsListedCountedAndPreviewed) {
  LocalZone zone("Asia/Kolkata");
  WriteAccounts();
  ClientInProcess client;
  ASSERT_TRUE(client.Begin());
  ui::frmMain* window = &client.window();
  // The client's intake of received mail, every second (as the client's main runs it).
  client.Every(1000, &tmrDistributeMail_Timer);
  client.Finish();
  ASSERT_EQ(gReady, 1);
  ASSERT_EQ(gAccounts.count(), 1);

  // The mailbox's node is selected, so its mails are listed.
  const int32_t node = window->folderTree.nodes.FindKey("10001x");
  ASSERT_NE(node, -1);
  window->folderTree.nodes.Select(node);
  window->DoRedraw();
  EXPECT_EQ(window->messageList.rows.count(), 0);

  const std::string body = "Hello from the loopback mailbox, line one.";
  servers_.Put("alice", "From: Bob Sender <bob@elsewhere.test>\r\nTo: alice@" + servers_.domain +
                            "\r\nSubject: Greetings over POP3\r\nDate: Mon, 14 Dec 2026 09:30:00 +0000\r\n"
                            "Received: from mx.elsewhere.test by loopback; Mon, 14 Dec 2026 20:03:19 +0000\r\n"
                            "Message-ID: "
                            "<e2e-1@elsewhere.test>\r\n"
                            "Content-Type: text/plain; charset=us-ascii\r\n\r\n" +
                            body + "\r\n");
  QElapsedTimer since;
  since.start();
  // One poll interval plus a second; the fetch itself and a busy machine get two more.
  ASSERT_TRUE(
      RunUntil([&] { return window->messageList.rows.count() == 1; }, std::chrono::milliseconds(kPollInterval + 3000)))
      << "the mail was not listed";
  RecordProperty("listed_after_ms", static_cast<int>(since.elapsed()));
  const controls::ListItem* row = window->messageList.rows.Item(1);
  EXPECT_EQ(row->Tag, "Mail");
  EXPECT_EQ(row->ColumnText(4), "Greetings over POP3");
  EXPECT_TRUE(row->Bold);
  // Received at 20:03:19 UTC: 01:33 the next morning in India (+05:30).
  EXPECT_EQ(row->ColumnText(7), "01:33 AM");

  // The folder counts raise the mailbox's caption within their 5-second tick, and hand the
  // tray its state: new mail to signal (the mailbox sounds for new mail), one unread.
  EXPECT_TRUE(RunUntil([&] { return window->folderTree.nodes.Item(node)->Text == "Alice (1)"; }, 6s))
      << window->folderTree.nodes.Item(node)->Text;
  EXPECT_TRUE(window->folderTree.nodes.Item(node)->Bold);
  EXPECT_EQ(window->systemForm()->TrayUnreads, 1);
  EXPECT_EQ(window->systemForm()->TrayAlert, 1);
  EXPECT_TRUE(RunUntil([&] { return window->systemForm()->Tip() == "1 new email"; }, 1s))
      << window->systemForm()->Tip();

  // Selecting the row shows the body in the preview at its next tick.
  const std::string key = row->Key;
  window->messageList.rows.SelectOnly(1);
  ui::PreviewPane* preview = window->previewPane();
  ASSERT_NE(preview, nullptr);
  ASSERT_TRUE(RunUntil([&] { return window->preview.key == key; }, 2s));
  EXPECT_NE(preview->WebBrowser1()->toPlainText().toStdString().find(body), std::string::npos)
      << preview->WebBrowser1()->toPlainText().toStdString();
  EXPECT_TRUE(preview->fmePreviewSent()->text().endsWith(" at 01:33 AM"))
      << preview->fmePreviewSent()->text().toStdString();
  EXPECT_EQ(gMails.mItems.Item(key)->MailRead, 1);
  EXPECT_FALSE(window->messageList.rows.Item(1)->Bold);

  const QString shot = widgets::ScreenshotRequest();
  if (!shot.isEmpty()) {
    RunUntil([] { return false; }, 300ms);  // let the window paint
    EXPECT_TRUE(widgets::SaveScreenshot(window, shot));
  }

  client.Exit();
  EXPECT_TRUE(ShutdownDone());
  client.Close();
}

}  // namespace
}  // namespace vt::test
