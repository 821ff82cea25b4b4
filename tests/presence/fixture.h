// A fresh data folder with two mailboxes, A1 (me@a.test) and A2 (me2@a.test), and Bob
// (bob@b.test), a contact of A1 who uses the program with status checks on. Messages are
// built as the transfer program hands them over (with the program's mailer header unless
// a test forges one without it).
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/globals.h"
#include "core/hooks.h"
#include "core/prefs.h"
#include "models/main_window.h"
#include "platform/mail/mail_message.h"
#include "presence/presence.h"
#include "presence/public_ip.h"
#include "presence/system_letters.h"
#include "records/globals.h"
#include "tests/support/temp_dir.h"

namespace vt::test {

class PresenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGlobals();
    ResetPrefsGlobals();
    SetMainWindow(nullptr);
    gDataPath = dir_.path() + "/";
    std::filesystem::create_directories(gDataPath + "Temp");
    gReady = 1;
    AddAccount("A1", "me@a.test")->AccountDefault = 1;
    AddAccount("A2", "me2@a.test");
    bob_ = AddContact("C1", "A1", "bob@b.test", "Bob");
    bob_->ContactZovazod = 1;
    bob_->ContactPingOption = 1;
    bob_->ContactPingInterval = 15;
    bob_->ContactPingLastStatus = -1;
    bob_->ContactPingLastDate = Now();
    InstallPresence(frmMain());
    logicHooks().presence.showNotice = [this](const std::string& c, const std::string& t, int16_t online) {
      notices_.push_back(c + "|" + t + "|" + std::to_string(online));
    };
  }
  void TearDown() override {
    SetFixedNow(0);
    ResetGlobals();
    SetMainWindow(nullptr);
  }

  static std::shared_ptr<clsAccount> AddAccount(const std::string& key, const std::string& email) {
    auto a = std::make_shared<clsAccount>();
    a->AccountKey = key;
    a->AccountName = "Box " + key;
    a->AccountEmail = email;
    gAccounts.Add(a);
    return a;
  }
  static std::shared_ptr<clsContact> AddContact(const std::string& key, const std::string& account,
                                                const std::string& email, const std::string& name) {
    auto c = std::make_shared<clsContact>();
    c->SetContactKey(key);
    c->ContactAccountKey = account;
    c->SetContactEmail(email);
    c->SetContactName(name);
    gContacts.Add(c);
    return c;
  }
  // A received system mail; mailer "" leaves the program's mailer header out.
  static MailMessage Msg(const std::string& from, const std::string& subject, const std::string& body,
                         const std::string& extraHeaders = "", const std::string& mailer = "Veltrane 1.0.0") {
    std::string mime = "From: " + from + "\r\nTo: me@a.test\r\nSubject: " + subject + "\r\n" +
                       (mailer.empty() ? "" : "X-Mailer: " + mailer + "\r\n") + extraHeaders +
                       "Content-Type: text/plain; charset=utf-8\r\n\r\n" + body;
    auto m = MailMessage::FromMime(mime);
    EXPECT_TRUE(m.has_value());
    return m ? *m : MailMessage();
  }
  // The queued letters of that subject.
  static std::vector<std::shared_ptr<clsLetter>> Letters(const std::string& subject) {
    std::vector<std::shared_ptr<clsLetter>> out;
    for (int32_t i = 1; i <= gLetters.count(); ++i)
      if (gLetters.Item(i)->LetterSubject == subject) out.push_back(gLetters.Item(i));
    return out;
  }
  static std::string Request() { return SystemSubject(SystemKind::StatusRequest); }
  static std::string Response() { return SystemSubject(SystemKind::StatusResponse); }

  TempDir dir_;
  std::shared_ptr<clsContact> bob_;
  std::vector<std::string> notices_;
};

}  // namespace vt::test
