// Mails whose pages cost the pixels of their pictures, handed to the real client: one fully
// transparent 5000 x 5000 picture (about 130 KB of mail), and one 100 x 100 picture shown 200
// times at 8000 x 8000. Each opens its message window while the client's own stall log shows
// no gap in which its window's thread used over 100 ms of processor time, and a stop signal
// while such a picture is being decoded ends the client in order. The window's thread once
// decoded these pictures in the text layout, again at every layout and paint, for tens of
// seconds, and the exit waited for it.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "base/atomic_write.h"
#include "base/globals.h"
#include "core/startup.h"
#include "tests/support/client_watch.h"
#include "tests/support/picture_mails.h"
#include "tests/support/programs.h"
#include "tests/support/temp_dir.h"
#include "tests/support/time_limits.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vt::test::Generous;
using vt::test::kSlowdown;
using vt::test::Program;
using vt::test::TempDir;
using vt::test::WaitFor;

TEST(PictureMailHandOver, PicturesNeverHoldTheWindowAndTheStopSignalWaitsForNone) {
  TempDir dir;
  const std::string home = dir.path(), data = home + "/data/", log = home + "/stalls.log";
  const std::string big = home + "/big.eml", many = home + "/many.eml", again = home + "/again.eml";
  ASSERT_TRUE(modTools::AtomicWriteFile(big, vt::test::BigPictureMail()));
  ASSERT_TRUE(modTools::AtomicWriteFile(many, vt::test::ManyReferencesMail()));
  ASSERT_TRUE(modTools::AtomicWriteFile(again, vt::test::PictureMail("Again", vt::test::PngOf(5000, 5000), 1)));
  for (int i = 1; i <= 3; ++i)
    ASSERT_TRUE(modTools::AtomicWriteFile(home + "/small" + std::to_string(i) + ".eml",
                                          "From: a@example.test\r\nSubject: Small\r\n\r\nHello\r\n"));
  Program client(VELTRANE_CLIENT_PROGRAM, home, {}, {"VELTRANE_STALL_LOG=" + log});
  auto started = [&] { return fs::exists(data + "Temp/server.tmp") && vt::IsLocked(data + vt::kServerLock); };
  ASSERT_TRUE(WaitFor(started, vt::test::kHangLimit));
  const long long from = vt::test::MonotonicMs();
  int opened = 0;
  const auto handOver = [&](const std::string& file) {
    SCOPED_TRACE(file);
    Program second(VELTRANE_CLIENT_PROGRAM, home, {file});
    EXPECT_EQ(second.Wait(vt::test::kHangLimit), 0);
    ++opened;
    ASSERT_TRUE(WaitFor([&] { return vt::test::OpenedMessages(data) == opened; }, vt::test::kHangLimit))
        << "its window opens";
  };
  // Each picture mail, then a small one: once that is open, the picture's page is under way;
  // once its workers are gone, the page is installed, and the next small one opens after that.
  handOver(big);
  handOver(home + "/small1.eml");
  ASSERT_TRUE(WaitFor([&] { return vt::test::PageWorkers(client.pid()) == 0; }, vt::test::kHangLimit))
      << "the big picture is decoded";
  handOver(many);
  handOver(home + "/small2.eml");
  ASSERT_TRUE(WaitFor([&] { return vt::test::PageWorkers(client.pid()) == 0; }, vt::test::kHangLimit))
      << "the small picture is decoded";
  handOver(home + "/small3.eml");

  const vt::test::Stalls stalls = vt::test::StallsFrom(log, from);
  // 100 ms of processor time (the sanitizer build runs the window's own work several times
  // slower; main's window thread held 14 s of it in one gap).
  EXPECT_LE(stalls.mostCpu, 100 * kSlowdown)
      << "processor ms without an event served; gaps (end:length:processor):" << stalls.gaps;

  // The stop signal while the next big picture is being decoded.
  {
    Program second(VELTRANE_CLIENT_PROGRAM, home, {again});
    EXPECT_EQ(second.Wait(vt::test::kHangLimit), 0);
  }
  ASSERT_TRUE(WaitFor([&] { return vt::test::PageWorkers(client.pid()) > 0; }, vt::test::kHangLimit))
      << "its page is being prepared";
  const auto signalled = std::chrono::steady_clock::now();
  client.Signal(SIGTERM);
  EXPECT_EQ(client.Wait(vt::test::kHangLimit), 0);
  std::printf("stop signal answered in %lld ms\n",
              static_cast<long long>(vt::test::Millis(std::chrono::steady_clock::now() - signalled).count()));
  EXPECT_EQ(vt::test::OpenedMessages(data), 0) << "ended in order: the shown messages' files are gone";
}

}  // namespace
