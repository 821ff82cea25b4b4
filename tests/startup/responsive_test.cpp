// The running client stays responsive while it takes in mail that is large in one way: the
// real client, offscreen, takes a bundle in and then answers a stop signal at once.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "base/atomic_write.h"
#include "base/globals.h"
#include "platform/mail/mail_bundle.h"
#include "platform/mail/mail_message.h"
#include "records/globals.h"
#include "records/letter.h"
#include "tests/support/folder_watch.h"
#include "tests/support/new_data_folder.h"
#include "tests/support/programs.h"
#include "tests/support/temp_dir.h"
#include "tests/support/time_limits.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vt::test::FolderWatch;
using vt::test::kHangLimit;
using vt::test::Program;
using vt::test::TempDir;
using vt::test::WaitFor;

std::string Person(int i) { return "p" + std::to_string(i) + "@example.test"; }

bool BundleWaits(const std::string& data) {
  std::error_code ec;
  for (fs::directory_iterator it(data, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind("incoming", 0) == 0 && name.find(".kept-") == std::string::npos) return true;
  }
  return false;
}

// A mail with 10,000 Cc addresses (about 210 KB of header) is taken in with every address
// kept, in order, and the client still answers a stop signal promptly.
TEST(ResponsiveClient, MailWithTenThousandAddresses) {
  TempDir dir;
  const std::string home = dir.path(), data = home + "/data/";
  const std::string key = vt::test::WriteNewDataFolder(data);
  constexpr int kAddresses = 10000;
  std::string mime = "From: Many <many@example.test>\r\nTo: me@example.test\r\nCc: ";
  for (int i = 0; i < kAddresses; ++i) mime += (i ? ",\r\n " : "") + Person(i);
  mime += "\r\nSubject: Many addresses\r\nDate: Mon, 14 Dec 2026 09:00:00 +0000\r\n\r\nHello\r\n";
  std::optional<vt::MailMessage> message = vt::MailMessage::FromMime(mime);
  ASSERT_TRUE(message);
  vt::MailBundle bundle;
  bundle.AddMessage(std::move(*message));

  Program client(VELTRANE_CLIENT_PROGRAM, home);
  ASSERT_TRUE(WaitFor([&] { return fs::exists(data + "Temp/server.tmp"); }, kHangLimit));
  ASSERT_TRUE(modTools::AtomicWriteFile(data + "incoming" + key + ".xml", bundle.ToXml()));
  EXPECT_TRUE(WaitFor([&] { return !BundleWaits(data); }, kHangLimit)) << "the bundle is taken in";
  client.Signal(SIGTERM);
  ASSERT_EQ(client.Wait(kHangLimit), 0) << "the stop signal is answered";

  vt::ResetGlobals();
  gDataPath = data;
  gAccounts.ReadProperties();
  gFolders.ReadProperties();
  gMails.ReadProperties();
  ASSERT_EQ(gMails.count(), 1);
  // Every address in order (compared one by one: a failure names the first one astray).
  const std::string cc = gMails.Item(1)->MailCC();
  std::size_t at = 0;
  int kept = 0;
  for (; kept < kAddresses && at <= cc.size(); ++kept) {
    const std::size_t end = std::min(cc.find("; ", at), cc.size());
    if (cc.substr(at, end - at) != Person(kept)) break;
    at = end + 2;
  }
  EXPECT_EQ(kept, kAddresses) << "address " << kept << " is " << cc.substr(at, 40);
  EXPECT_GE(at, cc.size()) << "nothing more";
  vt::ResetGlobals();
}

// A stop signal while a large letter is handed off to the transfer program (its bundle
// written on a thread of its own) ends the client at once; the letter stays queued and no
// outgoing file is left for the transfer program to find.
TEST(ResponsiveClient, AStopSignalDuringALargeLettersHandOffLeavesItQueued) {
  TempDir dir;
  const std::string home = dir.path(), data = home + "/data/";
  const std::string key = vt::test::WriteNewDataFolder(data);
  gDataPath = data;
  gAccounts.ReadProperties();
  {
    auto letter = std::make_shared<vt::clsLetter>();
    letter->LetterFile = "Letter90001x.xml";
    letter->LetterStatus = vt::kLetterQueued;
    letter->LetterAccount = letter->LetterFolder = key;
    letter->LetterSubject = "A large file";
    letter->LetterTo = "bob@example.test";
    auto file = std::make_shared<vt::clsFile>();
    file->filePath = data + "Attachments/large.bin";
    file->filename = "large.bin";
    ASSERT_TRUE(modTools::AtomicWriteFile(file->filePath, std::string(120u << 20, 'L')));
    letter->LetterAttachments.Add(file);
    ASSERT_TRUE(letter->SaveFileXML());
    ASSERT_TRUE(gLetters.Add(letter));
    ASSERT_TRUE(gLetters.WriteProperties());
  }
  vt::ResetGlobals();

  // The bundle's file in the middle of its writing: a write under way (the client's other
  // writes are of small stores) that has grown past 16 MB of its 160, seen through the
  // folder's watch as it grows.
  FolderWatch writes(data, IN_MODIFY);
  ASSERT_TRUE(writes.Ok());
  const auto halfWritten = [&](const std::string& name) {
    std::error_code ec;
    return modTools::IsWriteLeftover(name) && fs::file_size(data + name, ec) >= (16u << 20) && !ec;
  };
  Program client(VELTRANE_CLIENT_PROGRAM, home);
  ASSERT_TRUE(writes.WaitFor(halfWritten, kHangLimit)) << "the hand-off writes the bundle";
  client.Signal(SIGTERM);
  ASSERT_EQ(client.Wait(kHangLimit), 0) << "the stop signal is answered";
  EXPECT_FALSE(fs::exists(data + "outgoing" + key + ".xml"));

  gDataPath = data;
  gAccounts.ReadProperties();
  gLetters.ReadProperties();
  ASSERT_EQ(gLetters.count(), 1);
  EXPECT_EQ(gLetters.Item(1)->LetterStatus, vt::kLetterQueued);
  vt::ResetGlobals();
}

}  // namespace
