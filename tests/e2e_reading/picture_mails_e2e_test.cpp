// A mail whose page shows one fully transparent 5000 x 5000 picture by cid: comes the whole
// road (the loopback Dovecot, the real transfer program, the client's intake) and is shown in
// the preview; after a restart of the real client it is the first row, selected at start, and
// the client's stall log shows no gap in which its window's thread used over 100 ms of
// processor time while the picture is decoded and shown; a stop signal ends the client in
// order. The window's thread once decoded the picture in the text layout at every layout and
// paint: about 50 s before the restarted window served anything.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "base/atomic_write.h"
#include "base/globals.h"
#include "core/startup.h"
#include "platform/widgets/html_view.h"
#include "records/globals.h"
#include "tests/support/client_in_process.h"
#include "tests/support/client_watch.h"
#include "tests/support/end_to_end.h"
#include "tests/support/picture_mails.h"
#include "tests/support/programs.h"
#include "tests/support/time_limits.h"
#include "ui/frame/frm_main.h"
#include "ui/preview/preview_pane.h"

namespace vt::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class PictureMailsEndToEnd : public EndToEndTest {};

TEST_F(PictureMailsEndToEnd, ABigPictureSelectedAtStartNeverHoldsTheWindow) {
  auto a = Mailbox("10001x", "alice");
  a->AccountName = "Alice";
  EndToEndTest::WriteAccounts({a}, 5000);
  {
    ClientInProcess client;
    ASSERT_TRUE(client.Start({}));
    ui::frmMain* window = &client.window();
    servers_.Put("alice", BigPictureMail());
    ASSERT_TRUE(ServeUntil([] { return gMails.count() == 1; }, vt::test::kHangLimit)) << "the mail was not taken in";
    ASSERT_NE(client.ShowFolder("10001x"), -1);
    ASSERT_EQ(window->messageList.rows.count(), 1);
    const std::string key = window->messageList.rows.Item(1)->Key;
    window->messageList.rows.SelectOnly(1);
    widgets::HtmlView* view = window->previewPane()->WebBrowser1();
    ASSERT_TRUE(ServeUntil(
        [&] {
          return window->preview.key == key && !view->LoadingAway() &&
                 static_cast<widgets::HtmlDocument*>(view->document())->pictures.Done() == 1;
        },
        vt::test::kHangLimit));
    EXPECT_TRUE(view->toPlainText().contains("One big picture"));
    client.Exit();
    EXPECT_TRUE(ShutdownDone());
    client.Close();
  }

  // The real client on that data folder.
  const std::string home = home_.path(), data = home + "/data/", log = home + "/stalls.log";
  const std::string small = home + "/small.eml";
  ASSERT_TRUE(modTools::AtomicWriteFile(small, "From: a@example.test\r\nSubject: Small\r\n\r\nHello\r\n"));
  const long long from = MonotonicMs();
  Program client(VELTRANE_CLIENT_PROGRAM, home, {}, {"VELTRANE_STALL_LOG=" + log});
  // The picture's page is prepared away, its picture decoded there; then it is shown, and a
  // message file handed over after that opens its window.
  ASSERT_TRUE(WaitFor([&] { return PageWorkers(client.pid()) > 0; }, kHangLimit)) << "the first row is shown";
  ASSERT_TRUE(WaitFor([&] { return PageWorkers(client.pid()) == 0; }, kHangLimit)) << "its picture is decoded";
  {
    Program second(VELTRANE_CLIENT_PROGRAM, home, {small});
    EXPECT_EQ(second.Wait(kHangLimit), 0);
    ASSERT_TRUE(WaitFor([&] { return OpenedMessages(data) == 1; }, kHangLimit)) << "the handed-over mail opens";
  }
  const Stalls stalls = StallsFrom(log, from);
  // 100 ms of processor time (the sanitizer build runs the window's own work several times
  // slower; main's window thread held 14 s of it in one gap).
  EXPECT_LE(stalls.mostCpu, 100 * kSlowdown)
      << "processor ms without an event served; gaps (end:length:processor):" << stalls.gaps;
  client.Signal(SIGTERM);
  EXPECT_EQ(client.Wait(kHangLimit), 0);
  EXPECT_EQ(OpenedMessages(data), 0) << "ended in order";
}

}  // namespace
}  // namespace vt::test
