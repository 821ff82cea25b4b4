// The running client stays responsive while it takes in mail that is large in one way: the
// real client, offscreen, takes a bundle in and then answers a stop signal at once.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "base/atomic_write.h"
#include "base/globals.h"
#include "platform/mail/mail_bundle.h"
#include "platform/mail/mail_message.h"
#include "records/globals.h"
#include "records/letter.h"
#include "records/spamlog.h"
#include "tests/support/client_watch.h"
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
using vt::test::MonotonicMs;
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

// A page of 20,000 pictures, each its own part, all shown (about 1.5 MB): every picture
// the message holds is saved as a file of its own and the page points at them, and the
// window's thread is never held by that file work, nor by the flush of the files. A page of
// 2,000 pictures in base64 is quarantined (the screening's "Base64 encoded part"): its page
// stays as it came and none of its pictures is left.
TEST(ResponsiveClient, MailsOfTwentyThousandPicturesAreTakenInWithoutHoldingTheWindow) {
  TempDir dir;
  const std::string home = dir.path(), data = home + "/data/";
  const std::string key = vt::test::WriteNewDataFolder(data);
  auto pictures = [&](const std::string& subject, int count, bool base64) {
    std::string page, parts;
    for (int i = 0; i < count; ++i) {
      const std::string id = "p" + std::to_string(i) + "@pics.test";
      page += "<img src=\"cid:" + id + "\">";
      parts += "--B\r\nContent-Type: image/gif; name=\"p" + std::to_string(i) + ".gif\"\r\nContent-ID: <" + id +
               ">\r\n" + (base64 ? "Content-Transfer-Encoding: base64\r\n\r\nR0lGODlhAQABAAAAACw=" : "\r\nGIF89a") +
               "\r\n";
    }
    return vt::MailMessage::FromMime(
        "From: Pictures <pics@example.test>\r\nTo: me@example.test\r\nSubject: " + subject +
        "\r\nDate: Mon, 14 Dec 2026 09:00:00 +0000\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/related; boundary=\"B\"\r\n\r\n--B\r\nContent-Type: "
        "text/html; charset=utf-8\r\n\r\n<p>Pictures</p>" +
        page + "\r\n" + parts + "--B--\r\n");
  };
  std::optional<vt::MailMessage> kept = pictures("Kept", 20000, false);
  std::optional<vt::MailMessage> quarantined = pictures("Quarantined", 2000, true);
  ASSERT_TRUE(kept && quarantined);
  const int32_t held = kept->RelatedCount();  // what the parser keeps of so many parts
  ASSERT_GT(held, 0);
  vt::MailBundle bundle;
  bundle.AddMessage(std::move(*kept));
  bundle.AddMessage(std::move(*quarantined));

  const std::string stalls = home + "/stalls.log";
  Program client(VELTRANE_CLIENT_PROGRAM, home, {}, {"VELTRANE_STALL_LOG=" + stalls});
  ASSERT_TRUE(WaitFor([&] { return fs::exists(data + "Temp/server.tmp"); }, kHangLimit));
  const long long from = MonotonicMs();
  ASSERT_TRUE(modTools::AtomicWriteFile(data + "incoming" + key + ".xml", bundle.ToXml()));
  EXPECT_TRUE(WaitFor([&] { return !BundleWaits(data); }, kHangLimit)) << "the bundle is taken in";
  // The quarantined mail's pictures are deleted away from the window's thread.
  auto pictureFiles = [&] {
    int n = 0;
    for (const auto& e : fs::directory_iterator(data + "Attachments")) n += e.is_regular_file();
    return n;
  };
  EXPECT_TRUE(WaitFor([&] { return pictureFiles() == held; }, kHangLimit)) << pictureFiles() << " pictures";
  client.Signal(SIGTERM);
  ASSERT_EQ(client.Wait(kHangLimit), 0) << "the stop signal is answered";
  // 100 ms of the thread's own processor time (the sanitizer build runs several times slower).
  const vt::test::Stalls gaps = vt::test::StallsFrom(stalls, from);
  EXPECT_LE(gaps.mostCpu, 100 * vt::test::kSlowdown) << "gaps (end:length:processor):" << gaps.gaps;

  vt::ResetGlobals();
  gDataPath = data;
  gAccounts.ReadProperties();
  gFolders.ReadProperties();
  gMails.ReadProperties();
  gSpamLogs.ReadProperties();
  ASSERT_EQ(gMails.count(), 1);
  ASSERT_EQ(gSpamLogs.count(), 1);
  vt::MailMessage stored;
  ASSERT_EQ(stored.ReadXmlFile(data + gSpamLogs.Item(1)->SpamXMLFile), 1);
  EXPECT_NE(stored.HtmlBodyText().find("cid:p1999@pics.test"), std::string::npos);
  auto mail = gMails.Item(1);
  EXPECT_EQ(mail->MailPictures.count(), held);
  ASSERT_EQ(stored.ReadXmlFile(data + mail->MailFile), 1);
  // The page shows each picture saved, from its file.
  const std::string html = stored.HtmlBodyText();
  std::set<std::string> shown, saved;
  const std::string store = data + "Attachments/";
  for (std::size_t at = html.find(store); at != std::string::npos; at = html.find(store, at + 1))
    shown.insert(html.substr(at, html.find('"', at) - at));
  for (const auto& f : mail->MailPictures.All()) {
    EXPECT_TRUE(fs::exists(f->filePath)) << f->filePath;
    saved.insert(f->filePath);
  }
  EXPECT_EQ(shown, saved);
  vt::ResetGlobals();
}

// A stop signal while the intake of many mails goes on (its slices' files being flushed by
// a thread of their own): the client ends in order, and the next start takes in the rest,
// every mail once, and leaves no message file without its record.
TEST(ResponsiveClient, AStopSignalDuringTheIntakeLosesNoMailAndDoublesNone) {
  TempDir dir;
  const std::string home = dir.path(), data = home + "/data/";
  const std::string key = vt::test::WriteNewDataFolder(data);
  constexpr int kMails = 3000;
  vt::MailBundle bundle;
  for (int i = 0; i < kMails; ++i) {
    std::optional<vt::MailMessage> m = vt::MailMessage::FromMime(
        "From: Sender <s@example.test>\r\nTo: me@example.test\r\nSubject: stop " + std::to_string(i) +
        "\r\nMessage-ID: <stop-" + std::to_string(i) +
        "@example.test>\r\nDate: Mon, 14 Dec 2026 09:00:00 +0000\r\n\r\n" + std::string(1500, 'x') + "\r\n");
    ASSERT_TRUE(m);
    bundle.AddMessage(std::move(*m));
  }
  const std::string done = data + "incoming" + key + ".xml.intake.done";
  auto doneLines = [&] {
    std::ifstream in(done);
    return std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n');
  };
  {
    Program client(VELTRANE_CLIENT_PROGRAM, home);
    ASSERT_TRUE(WaitFor([&] { return fs::exists(data + "Temp/server.tmp"); }, kHangLimit));
    ASSERT_TRUE(modTools::AtomicWriteFile(data + "incoming" + key + ".xml", bundle.ToXml()));
    // In the middle of the bundle: slices done, their flushes under way or done.
    ASSERT_TRUE(WaitFor([&] { return doneLines() >= 300 || !BundleWaits(data); }, kHangLimit));
    client.Signal(SIGTERM);
    ASSERT_EQ(client.Wait(kHangLimit), 0) << "the stop signal is answered";
  }
  EXPECT_TRUE(BundleWaits(data)) << "stopped in the middle of the bundle";
  {
    Program client(VELTRANE_CLIENT_PROGRAM, home);
    EXPECT_TRUE(WaitFor([&] { return !BundleWaits(data); }, kHangLimit)) << "the rest is taken in";
    client.Signal(SIGTERM);
    ASSERT_EQ(client.Wait(kHangLimit), 0);
  }
  vt::ResetGlobals();
  gDataPath = data;
  gAccounts.ReadProperties();
  gFolders.ReadProperties();
  gMails.ReadProperties();
  std::map<std::string, int> seen;
  std::set<std::string> files;
  for (int32_t i = 1; i <= gMails.count(); ++i) {
    ++seen[gMails.Item(i)->MailSubject];
    files.insert(gMails.Item(i)->MailFile);
  }
  for (int i = 0; i < kMails; ++i) EXPECT_EQ(seen["stop " + std::to_string(i)], 1) << i;
  EXPECT_EQ(gMails.count(), kMails);
  for (const auto& e : fs::directory_iterator(data)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("Mail", 0) == 0 && name.ends_with(".xml")) {
      EXPECT_TRUE(files.count(name)) << name;
    }
  }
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
