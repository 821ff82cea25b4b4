// One received message's whole road, as the two programs run it: the message is put into
// the loopback Dovecot, the transfer program's receive step fetches it into
// incoming<key>.xml, the client's intake tick stores and screens it, and the page the
// preview pane shows for a stored mail is made from its message file.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/counted_text.h"
#include "base/globals.h"
#include "base/keys.h"
#include "core/document.h"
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
#include "tests/support/loopback_mailboxes.h"
#include "tests/support/mail_servers.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world.h"
#include "transfer/server.h"

namespace vt::test {

namespace fs = std::filesystem;

class RoadTest : public ::testing::Test {
 protected:
  static constexpr const char* kBox = "10001x";

  void SetUp() override {
    servers_ = MailServers::Load();
    ASSERT_TRUE(servers_.ok) << "mail servers not started (VT_MAILTEST_ENV)";
    setenv("XDG_CONFIG_HOME", (home_.path() + "/config").c_str(), 1);
    // A reset of the globals goes back to this data folder, never to the user's.
    setenv("VELTRANE_DATA", (home_.path() + "/data").c_str(), 1);
    ResetGlobals();
    ResetPrefsGlobals();
    SetMainWindow(nullptr);
    SetSound(nullptr);
    gDataPath = home_.path() + "/data/";
    fs::create_directories(gDataPath + "Temp/Unzip");
    fs::create_directories(gDataPath + "Attachments");
    fs::create_directories(gDataPath + "Cleanup");
    servers_.Clear("alice");

    auto a = LoopbackMailbox(servers_, kBox, "alice");
    a->AccountSpamFilter = 1;
    gAccounts.Add(a);
    AddFolder("J1", kBox, "Trash", kTrash);
    AddFolder("F2", kBox, "Friends");
    AddContact("C1", kBox, "Bob", "bob@b.test", "F2");
    // Saved, then loaded as the client starts.
    SaveDocument(vt::frmMain());
    ResetGlobals();
    ASSERT_EQ(gDataPath, home_.path() + "/data/");
    InitDocument(vt::frmMain());
    ASSERT_EQ(gAccounts.count(), 1);
    junk_ = gFolders.FindJunkFolder(kBox);
    ASSERT_NE(junk_, "");
    ASSERT_NE(gFolders.FindIndex("F2"), -1);
    ASSERT_EQ(gContacts.count(), 1);
    Ready();
  }
  // The client's state once started: ready, intake running, screening at level 3.
  static void Ready() { ClientReady("casino"); }
  void TearDown() override {
    ResetGlobals();
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("VELTRANE_DATA");
  }

  clsAccount& Box() { return *gAccounts.Item(gAccounts.FindIndex(kBox)); }

  // The transfer program's receive step for the mailbox (as its poll cycle runs it).
  void Receive() {
    frmServer form;
    form.Load();
    form.mMessageFile.GapMs = 0;
    form.LoadAccounts();
    form.ReceiveAccount(form.gServerAccounts.FindIndex(kBox));
  }
  std::string Status() const { return modTools::ReadCountedText(gDataPath + "Temp/StatusReceive" + kBox + ".dat"); }
  std::string Log() const { return modTools::ReadCountedText(gDataPath + "Temp/LogReceive" + kBox + ".dat"); }

  // Puts the raw message on the server, receives it and runs the client's intake once.
  void Deliver(const std::string& raw) {
    servers_.Put("alice", raw);
    Receive();
    ASSERT_EQ(Status(), "OK") << Log();
    ASSERT_TRUE(fs::exists(gDataPath + "incoming" + kBox + ".xml")) << "nothing received";
    tmrDistributeMail_Timer(vt::frmMain());
    ASSERT_FALSE(fs::exists(gDataPath + "incoming" + kBox + ".xml")) << "the bundle was not taken in";
  }

  static std::shared_ptr<clsMail> MailBySubject(const std::string& subject) {
    for (int32_t i = 1; i <= gMails.count(); ++i)
      if (gMails.Item(i)->MailSubject == subject) return gMails.Item(i);
    return nullptr;
  }

  MailServers servers_;
  TempDir home_;
  std::string junk_;  // the mailbox's Trash folder
};

// What in a page would run, load from outside or navigate by itself; "" when nothing.
std::string ActiveContent(const std::string& page);

// Every file below the folder (relative paths).
inline std::set<std::string> FilesBelow(const std::string& dir) {
  std::set<std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::recursive_directory_iterator(); it.increment(ec))
    if (!it->is_directory()) out.insert(fs::relative(it->path(), dir).string());
  return out;
}

}  // namespace vt::test
