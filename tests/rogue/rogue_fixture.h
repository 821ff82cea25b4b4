// A data folder and a mailbox pointed at the rogue servers, and the checks that hold after
// every misbehaviour: every message the server offered is in the bundle whole or still on
// the server, none twice; no password in any file.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/atomic_write.h"
#include "base/counted_text.h"
#include "base/globals.h"
#include "platform/mail/mail_bundle.h"
#include "records/account.h"
#include "records/store_file.h"
#include "tests/support/rogue_servers.h"
#include "tests/support/temp_dir.h"
#include "transfer/server.h"

namespace vt::test {

namespace fs = std::filesystem;

inline constexpr const char* kPassword = "Pa55-Rogue-7q";
inline constexpr const char* kKey = "10001x";

class RogueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_CONFIG_HOME", (home_.path() + "/config").c_str(), 1);
    gDataPath = data();
    fs::create_directories(data() + "Temp/Unzip");
    ASSERT_TRUE(modTools::AtomicWriteFile(data() + "Temp/server.tmp", std::string("\x01\x00", 2)));
    pop_.password = kPassword;
    pop_.Start();
    smtp_.Start();
    gPollInterval = 15000;
  }
  void TearDown() override {
    pop_.Stop();
    smtp_.Stop();
    unsetenv("XDG_CONFIG_HOME");
  }
  std::string data() const { return home_.path() + "/data/"; }

  std::shared_ptr<clsAccount> Box(int16_t keepCopies = 0) {
    auto a = std::make_shared<clsAccount>();
    a->AccountKey = kKey;
    a->AccountName = "Rogue box";
    a->AccountEmail = "me@example.test";
    a->AccountPoll = 1;
    a->AccountPollCopy = keepCopies;
    a->MailHost = "127.0.0.1";
    a->PopUsername = "me";
    a->PopPassword = kPassword;
    a->PopPort = pop_.port();
    a->SmtpHost = "127.0.0.1";
    a->SmtpUsername = "me";
    a->SmtpPassword = kPassword;
    a->SmtpPort = smtp_.port();
    return a;
  }
  void WriteAccounts(const std::shared_ptr<clsAccount>& a) {
    StoreWriter w;
    w.Integer(28);
    w.Long(1);
    ASSERT_TRUE(a->WriteProperties(w));
    w.Long(15000);
    w.Date(OleDate{});
    w.Integer(0);
    ASSERT_TRUE(w.Commit(data() + "Accounts.dat"));
  }

  // The next case of a test: an empty mailbox on the server, nothing received, no id known.
  void NewCase(int16_t keepCopies = 0) {
    pop_.box.clear();
    offered_.clear();
    received_.clear();
    fs::remove(data() + "messageids.txt");
    WriteAccounts(Box(keepCopies));
  }

  // A message with its own id and an end marker, so that a cut one is seen.
  static std::string Message(const std::string& id, const std::string& body = "", size_t padLines = 0) {
    std::string pad;
    for (size_t i = 0; i < padLines; ++i) pad += "Padding line " + std::to_string(i) + " of message " + id + ".\r\n";
    return "From: Sender <s@example.test>\r\nTo: me@example.test\r\nSubject: subject " + id + "\r\nMessage-ID: <" + id +
           "@rogue.test>\r\nDate: Mon, 14 Dec 2026 09:00:00 +0000\r\n\r\n" + body + pad + "END-OF-" + id + "\r\n";
  }
  // Offers messages m1..mN (uidl u1..uN).
  void Offer(int from, int to, size_t padLines = 0) {
    for (int i = from; i <= to; ++i) {
      pop_.Add("u" + std::to_string(i), Message("m" + std::to_string(i), "", padLines));
      offered_.push_back("m" + std::to_string(i));
    }
  }

  void Receive() {
    frmServer form;
    form.mBundleMessages = bundleMessages_;
    form.mBundleBytes = bundleBytes_;
    form.Load();
    form.LoadAccounts();
    form.ReceiveAccount(form.gServerAccounts.FindIndex(kKey));
  }
  std::string Status() const {
    return modTools::ReadCountedText(data() + "Temp/StatusReceive" + std::string(kKey) + ".dat");
  }
  std::string Log() const { return modTools::ReadCountedText(data() + "Temp/LogReceive" + std::string(kKey) + ".dat"); }

  // Takes the bundle the way the client does: its messages are counted as received.
  std::vector<std::string> TakeBundle() {
    std::vector<std::string> ids;
    const std::string path = data() + "incoming" + kKey + ".xml";
    MailBundle b;
    if (!fs::exists(path)) return ids;
    EXPECT_EQ(b.LoadXmlFile(path), 1);
    for (const MailMessage& m : b.Messages()) {
      std::string id = m.HeaderValue("message-id");
      id = id.substr(1, id.find('@') - 1);
      EXPECT_NE(m.BodyText().find("END-OF-" + id), std::string::npos) << id << " came cut short";
      ids.push_back(id);
      ++received_[id];
    }
    fs::remove(path);
    return ids;
  }
  std::vector<std::string> OnServer() {
    std::vector<std::string> ids;
    for (auto& m : pop_.Present()) {
      size_t at = m.bytes.find("Message-ID: <");
      ids.push_back(m.bytes.substr(at + 13, m.bytes.find('@', at) - at - 13));
    }
    return ids;
  }
  // Every message offered so far: received once (whole) or still on the server.
  void CheckNothingLost() {
    std::vector<std::string> left = OnServer();
    for (const std::string& id : offered_) {
      int got = received_.count(id) ? received_[id] : 0;
      bool there = std::find(left.begin(), left.end(), id) != left.end();
      EXPECT_LE(got, 1) << id << " received twice";
      EXPECT_TRUE(got == 1 || there) << id << " lost: neither received nor on the server";
    }
    // No password in any file the programs wrote.
    for (auto& e : fs::recursive_directory_iterator(home_.path())) {
      if (!e.is_regular_file()) continue;
      std::ifstream in(e.path(), std::ios::binary);
      std::stringstream ss;
      ss << in.rdbuf();
      const std::string text = ss.str();
      EXPECT_EQ(text.find(kPassword), std::string::npos) << e.path();
    }
  }

  // What one bundle may hold.
  std::size_t bundleMessages_ = frmServer::kBundleMessages;
  int64_t bundleBytes_ = frmServer::kBundleBytes;
  TempDir home_;
  RoguePop3 pop_;
  RogueSmtp smtp_;
  std::vector<std::string> offered_;
  std::map<std::string, int> received_;
};

}  // namespace vt::test
