// Mails of one very long line (plain text, and a <pre> line) and a page of 99,900 distinct
// tag names, handed to the real client: each opens its message window, the client goes on
// serving its events (a small mail handed over after them opens too), and a stop signal while
// the last page is still being prepared ends the client in order, not waiting for it. The
// long line held the window's thread in the text layout for minutes, and the exit waited for
// the worker preparing the page.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "base/atomic_write.h"
#include "base/globals.h"
#include "core/startup.h"
#include "tests/support/client_watch.h"
#include "tests/support/long_mails.h"
#include "tests/support/programs.h"
#include "tests/support/temp_dir.h"
#include "tests/support/time_limits.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vt::test::Generous;
using vt::test::Program;
using vt::test::TempDir;
using vt::test::WaitFor;

TEST(LongMailHandOver, LongLinesAndManyTagNamesOpenAndTheClientEndsInOrder) {
  TempDir dir;
  const std::string home = dir.path(), data = home + "/data/";
  struct Mail {
    std::string file, text;
  };
  const Mail mails[] = {
      {home + "/line.eml", vt::test::LongLineMail(2u << 20)},
      {home + "/pre.eml", vt::test::PreLineMail(3u << 20)},
      {home + "/small.eml", vt::test::LongMail("Small", "text/plain", "Hello")},
      {home + "/tags.eml", vt::test::ManyTagNamesMail(99900)},
  };
  for (const Mail& m : mails) ASSERT_TRUE(modTools::AtomicWriteFile(m.file, m.text));
  Program client(VELTRANE_CLIENT_PROGRAM, home, {mails[0].file});
  auto started = [&] { return fs::exists(data + "Temp/server.tmp") && vt::IsLocked(data + vt::kServerLock); };
  ASSERT_TRUE(WaitFor(started, vt::test::kHangLimit));
  // The hang guards are generous: a busy machine with two cores runs this in the sanitizer
  // build too.
  ASSERT_TRUE(WaitFor([&] { return vt::test::OpenedMessages(data) == 1; }, vt::test::kHangLimit))
      << "the long line's window opens";
  for (int i = 1; i < 4; ++i) {
    SCOPED_TRACE(mails[i].file);
    Program second(VELTRANE_CLIENT_PROGRAM, home, {mails[i].file});
    EXPECT_EQ(second.Wait(vt::test::kHangLimit), 0);
    // The small mail opens once the windows before it have left the window's thread free.
    ASSERT_TRUE(WaitFor([&] { return vt::test::OpenedMessages(data) == i + 1; }, vt::test::kHangLimit))
        << "the running client opens it";
  }
  // The tag page is still being prepared (or shown): the stop signal does not wait for it.
  ASSERT_TRUE(client.Running());
  client.Signal(SIGTERM);
  EXPECT_EQ(client.Wait(vt::test::kHangLimit), 0);
  EXPECT_EQ(vt::test::OpenedMessages(data), 0) << "ended in order: the shown messages' files are gone";
}

}  // namespace
