// A fresh data folder with two mailboxes: A1 (me@a.test; Trash "J1", folders "F1" with the
// subject filter "invoice" and "F2" for contacts) and A2 (you@b2.test; Trash "J2").
// Bob (bob@b.test) is a contact of A1 kept in F2.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/globals.h"
#include "core/prefs.h"
#include "models/main_window.h"
#include "pipeline/intake.h"
#include "pipeline/receipts.h"
#include "pipeline/screening.h"
#include "platform/mail/mail_bundle.h"
#include "platform/mail/mail_message.h"
#include "platform/sound/sound.h"
#include "records/globals.h"
#include "tests/support/client_ready.h"
#include "tests/support/world.h"

namespace vt::test {

class IntakeTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    ResetPrefsGlobals();
    SetMainWindow(nullptr);
    SetSound(nullptr);
    MakeDataFolder("Attachments");
    MakeDataFolder("Temp");
    gNumAlerts = 0;
    ClientReady("casino, viagra");
    AddScreenedMailbox("A1", "me@a.test");
    AddScreenedMailbox("A2", "you@b2.test");
    AddFolder("J1", "A1", "Trash", kTrash);
    AddFolder("F1", "A1", "Bills", [](clsFolder& f) {
      f.FolderFilterSubject = "invoice";
      f.FolderFlashIcon = 1;
    });
    AddFolder("F2", "A1", "Friends", [](clsFolder& f) { f.FolderFlashIcon = 1; });
    AddFolder("J2", "A2", "Trash", kTrash);
    AddContact("C1", "A1", "bob@b.test", "bob@b.test", "F2");
  }
  void TearDown() override {
    WorldTest::TearDown();
    SetMainWindow(nullptr);
  }
  // A mailbox of that address, with spam screening on.
  static std::shared_ptr<clsAccount> AddScreenedMailbox(const std::string& key, const std::string& email) {
    return AddMailbox(key, key, [&email](clsAccount& a) {
      a.AccountEmail = email;
      a.AccountSpamFilter = 1;
    });
  }

  static MailMessage Msg(const std::string& from, const std::string& subject, const std::string& body,
                         const std::string& extraHeaders = "") {
    std::string mime = "From: " + from + "\r\nTo: me@a.test\r\nSubject: " + subject + "\r\nMessage-ID: <" +
                       std::to_string(++serial_) + "@test>\r\n" + extraHeaders +
                       "Content-Type: text/plain; charset=us-ascii\r\n\r\n" + body + "\r\n";
    return *MailMessage::FromMime(mime);
  }
  static void Drop(const std::string& file, const std::vector<MailMessage>& messages) {
    MailBundle b;
    for (const auto& m : messages) b.AddMessage(m);
    ASSERT_EQ(b.WriteXmlFile(gDataPath + file), 1);
  }
  static int CountFiles(const std::string& prefix) {
    int n = 0;
    for (auto& e : std::filesystem::directory_iterator(gDataPath)) {
      std::string name = e.path().filename().string();
      if (name.rfind(prefix, 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".xml") ++n;
    }
    return n;
  }
  // The mail of that subject, nullptr when none.
  static std::shared_ptr<clsMail> MailBySubject(const std::string& subject) {
    for (int32_t i = 1; i <= gMails.count(); ++i)
      if (gMails.Item(i)->MailSubject == subject) return gMails.Item(i);
    return nullptr;
  }
  // The next slice of the intake, as the client runs it: while the intake waits only for
  // its files to reach the disk, the client looks again a little later.
  static bool NextSlice() {
    if (IntakeWaitsForDisk()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return IntakeContinue(vt::frmMain());
  }
  static std::vector<std::string> Reasons() {
    std::vector<std::string> r;
    for (int32_t i = 1; i <= gSpamLogs.count(); ++i) r.push_back(gSpamLogs.Item(i)->SpamReason);
    return r;
  }

  static inline int serial_ = 0;
};

}  // namespace vt::test
