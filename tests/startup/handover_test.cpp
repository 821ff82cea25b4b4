// A message file handed to the client by the desktop (an absolute .eml path as its only
// argument): the client shows it in a message window as a temporary message; a second start
// on a data folder whose client runs hands the path over through Temp/openeml.dat and ends.
// Nothing of the message is left in the data folder after the exit.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/atomic_write.h"
#include "core/startup.h"
#include "platform/mail/mail_message.h"
#include "tests/support/programs.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vt::test::Program;
using vt::test::TempDir;
using vt::test::WaitFor;

int TempMessages(const std::string& data) {
  int n = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(data, ec)) n += e.path().filename().string().rfind("TempXML", 0) == 0;
  return n;
}

TEST(EmlHandOver, StartAndRunningClientShowTheMessageAndLeaveNothing) {
  TempDir dir;
  const std::string home = dir.path(), data = home + "/data/";
  const std::string eml = home + "/Handed Over.eml";
  ASSERT_TRUE(modTools::AtomicWriteFile(eml, "From: a@x.test\r\nTo: b@y.test\r\nSubject: Handed over\r\n\r\nHi\r\n"));
  Program client(VELTRANE_CLIENT_PROGRAM, home, {eml});
  auto started = [&] { return fs::exists(data + "Temp/server.tmp") && vt::IsLocked(data + vt::kServerLock); };
  ASSERT_TRUE(WaitFor(started, 20s));
  EXPECT_TRUE(WaitFor([&] { return TempMessages(data) == 1; }, 10s)) << "the first start shows the message";

  // A second start hands the path over and ends at once; the running client opens it.
  Program second(VELTRANE_CLIENT_PROGRAM, home, {eml});
  EXPECT_EQ(second.Wait(15s), 0);
  EXPECT_TRUE(WaitFor([&] { return TempMessages(data) == 2; }, 10s)) << "the running client shows it too";
  EXPECT_FALSE(fs::exists(data + "Temp/openeml.dat"));
  // A relative path or another kind of file is not taken.
  Program third(VELTRANE_CLIENT_PROGRAM, home, {"relative.eml"});
  EXPECT_EQ(third.Wait(15s), 0);
  EXPECT_FALSE(fs::exists(data + "Temp/openeml.dat"));

  client.Signal(SIGTERM);
  EXPECT_EQ(client.Wait(15s), 0);
  EXPECT_EQ(TempMessages(data), 0);
  EXPECT_TRUE(fs::exists(eml)) << "the handed-over file is only read";
}

// A mailto link handed to a second start opens a letter of the default mailbox in the
// running client, with the link's fields decoded; the letter is kept as a draft at the exit.
TEST(MailtoHandOver, RunningClientOpensTheLetterWithTheDecodedFields) {
  TempDir dir;
  const std::string home = dir.path(), data = home + "/data/";
  Program client(VELTRANE_CLIENT_PROGRAM, home);
  auto started = [&] { return fs::exists(data + "Temp/server.tmp") && vt::IsLocked(data + vt::kServerLock); };
  ASSERT_TRUE(WaitFor(started, 20s));
  Program second(VELTRANE_CLIENT_PROGRAM, home, {"mailto:a@b.c?subject=Hello%20there&body=Hi"});
  EXPECT_EQ(second.Wait(15s), 0);
  EXPECT_TRUE(WaitFor([&] { return !fs::exists(data + "Temp/Mailto.dat"); }, 10s)) << "the client took the link";
  client.Signal(SIGTERM);
  EXPECT_EQ(client.Wait(15s), 0);
  // The letter of the link (the first start keeps letters of its own too).
  int found = 0;
  for (const auto& e : fs::directory_iterator(data)) {
    if (e.path().filename().string().rfind("Letter", 0) != 0) continue;
    vt::MailMessage m;
    if (m.ReadXmlFile(e.path().string()) != 1 || m.SubjectText() != "Hello there") continue;
    ++found;
    EXPECT_NE(m.HeaderValue("To").find("a@b.c"), std::string::npos);
    EXPECT_NE(m.BodyText().find("Hi"), std::string::npos);
  }
  EXPECT_EQ(found, 1) << "one letter was opened from the link and kept";
}

}  // namespace
