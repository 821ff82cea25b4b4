// What the real transfer program trusts when it checks signed mail on the loopback servers:
// the issuer of a signer's certificate is found among look-alikes of it and beside other
// copies of it in the system's CA file, and a store rewritten while the program reads it is
// followed by the next check.
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <time.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

#include "base/counted_text.h"
#include "base/file_system.h"
#include "core/startup.h"
#include "tests/support/programs.h"
#include "tests/support/signed_mail.h"
#include "tests/support/time_limits.h"
#include "tests/transfer/transfer_fixture.h"

namespace vt::test {
namespace {

using namespace std::chrono_literals;

class TrustTest : public TransferTest {
 protected:
  std::string config() const { return home() + "/config"; }
  std::string certificates() const { return config() + "/Veltrane/certificates/"; }

  // One signed message from the signer in alice's mailbox, kept on the server (it comes
  // again at every receive); a transfer program on the test's folders, started with env.
  // The mailbox is received only when asked (Receive): a timed poll of the program's own,
  // running while Receive clears the ids received before, wrote them back, and the asked
  // receive then found the message known.
  std::unique_ptr<Program> Start(const SignedMail& mail, const std::vector<std::string>& env = {}) {
    auto box = Mailbox("10001x", "alice", 0);
    box->AccountPollCopy = 1;
    WriteAccounts({box}, 60000);
    const std::string signedMail = mail.Sign(
        "From: mallory@evil.test\r\nTo: " + Addr("alice") +
        "\r\nSubject: Signed\r\nMessage-ID: <trust@evil.test>\r\nMIME-Version: 1.0\r\n"
        "Content-Type: text/plain; charset=utf-8\r\n\r\nSigned text.\r\n");
    if (signedMail.empty()) return nullptr;
    servers_.Put("alice", signedMail);
    auto program = std::make_unique<Program>(VELTRANE_SERVER_PROGRAM, home(), std::vector<std::string>{}, env);
    if (!WaitFor([&] { return vt::IsLocked(data() + vt::kServerLock); }, vt::test::kHangLimit)) return nullptr;
    return program;
  }

  // One receive by the running program: the signature flag of the message that came.
  std::string Receive() {
    for (const char* f : {"incoming10001x.xml", "messageids.txt", "Temp/StatusReceive10001x.dat"})
      fs::remove(data() + f);
    EXPECT_TRUE(modTools::WriteCountedText("10001x", data() + "Temp/poll.dat"));
    EXPECT_TRUE(WaitFor([&] { return Exists("Temp/StatusReceive10001x.dat"); }, kHangLimit)) << "no receive";
    EXPECT_TRUE(WaitFor([&] { return !Exists("Temp/poll.dat"); }, kHangLimit));
    auto b = Bundle("incoming10001x.xml");
    if (!b || b->ItemCount() != 1) return "no message: " + Counted("Temp/LogReceive10001x.dat");
    return b->MessageAt(0).HeaderValue("CKX-MySignaturesValid");
  }

  static void Stop(Program& program) {
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(kHangLimit), 0);
  }
};

// The signer's CA names its key identifier, as does the signer's certificate. Look-alikes of
// the CA (its name and key usage, each its own key) stand before it in one store, as one
// imported file puts them, with the CA's key identifier or with none: a mail of the CA is
// valid however many there are (65 hid the CA: only 64 certificates of its name were read),
// and with the CA in the machine's store, which is read after the user's; without the CA it
// is invalid.
TEST_F(TrustTest, LookAlikesOfTheSignersCaNeverHideIt) {
  SignedMail mail("mallory@evil.test", true);
  ASSERT_TRUE(mail.ok());
  const std::string sameKeyId = mail.CaLookAlikesPem(65, true), noKeyId = mail.CaLookAlikesPem(65, false);
  ASSERT_FALSE(sameKeyId.empty());
  ASSERT_FALSE(noKeyId.empty());
  const std::string many = mail.CaLookAlikesPem(300, true);
  ASSERT_TRUE(SignedMail::WriteStores(config(), mail.CaPem(), ""));
  auto server = Start(mail);
  ASSERT_TRUE(server);
  EXPECT_EQ(Receive(), "1") << "the CA alone";
  struct Case {
    const char* what;
    std::string user, machine;
    const char* valid;
  } cases[] = {
      {"65 with the CA's key identifier, then the CA", sameKeyId + mail.CaPem(), "", "1"},
      {"65 without a key identifier, then the CA", noKeyId + mail.CaPem(), "", "1"},
      {"300 of both kinds, then the CA", many + noKeyId + mail.CaPem(), "", "1"},
      {"65 in the user's store, the CA in the machine's", sameKeyId, mail.CaPem(), "1"},
      {"the look-alikes alone", sameKeyId + noKeyId, "", "0"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(SignedMail::WriteStores(config(), c.user, c.machine));
    EXPECT_EQ(Receive(), c.valid) << c.what;
  }
  Stop(*server);
}

// The system's CA file (SSL_CERT_FILE) holds a copy of the signer's CA that expired, or a CA
// of its name with another key (no key identifiers then); the user's store holds the CA: the
// mail is valid (the system's answer was taken alone, and the mail was invalid). With the
// system's copy alone it stays invalid.
TEST_F(TrustTest, TheSystemsCaFileNeverHidesTheUsersCa) {
  const std::string system = home() + "/system-cas.pem";
  for (const bool keyIds : {true, false}) {
    SCOPED_TRACE(keyIds ? "with key identifiers" : "without key identifiers");
    SignedMail mail("mallory@evil.test", keyIds);
    ASSERT_TRUE(mail.ok());
    struct Case {
      const char* what;
      std::string system, user;
      const char* valid;
    } cases[] = {
        {"an expired copy in the system's file, the CA in the user's store", mail.ExpiredCaPem(), mail.CaPem(), "1"},
        {"another key of its name in the system's file, the CA in the user's store", mail.OtherKeyCaPem(), mail.CaPem(),
         "1"},
        {"the expired copy alone", mail.ExpiredCaPem(), "", "0"},
        {"the other key alone", mail.OtherKeyCaPem(), "", "0"},
        {"the CA in the system's file", mail.CaPem(), "", "1"},
    };
    ASSERT_TRUE(modTools::AtomicWriteFile(system, cases[0].system));
    ASSERT_TRUE(SignedMail::WriteStores(config(), cases[0].user, ""));
    servers_.Clear("alice");
    auto server = Start(mail, {"SSL_CERT_FILE=" + system});
    ASSERT_TRUE(server);
    for (const Case& c : cases) {
      ASSERT_TRUE(modTools::AtomicWriteFile(system, c.system));
      ASSERT_TRUE(SignedMail::WriteStores(config(), c.user, ""));
      EXPECT_EQ(Receive(), c.valid) << c.what;
    }
    Stop(*server);
  }
}

// The config folder on a file system that keeps whole seconds (ext4 of 128-byte inodes on a
// loop device). The user's store is rewritten in place, at the same size, with a CA of
// another key while the program reads its stores: a hook loaded into the program touches the
// store as the program takes its stamp, and rewrites it as the program goes on to the
// machine's store (whose name it opens after reading the user's), so both writes fall in the
// second the stamp shows. The mail of that check was checked with the store as read (valid);
// the next one, seconds later, follows the file (invalid). It stayed valid until the program
// was started again: whether a change could hide was asked at the next check, when the
// stamp was old.
TEST_F(TrustTest, AStoreRewrittenDuringACheckIsFollowedByTheNextOne) {
  if (::geteuid() != 0) GTEST_SKIP() << "a file system of whole seconds needs root to mount";
  const std::string image = home() + "/seconds.img";
  fs::create_directories(config());
  const std::string make = "truncate -s 16M '" + image + "' && mkfs.ext4 -q -F -I 128 '" + image +
                           "' >/dev/null 2>&1 && mount -o loop '" + image + "' '" + config() + "' >/dev/null 2>&1";
  if (std::system(make.c_str()) != 0) GTEST_SKIP() << "no loop device to mount a file system of whole seconds";
  struct Unmount {
    std::string folder;
    ~Unmount() { ::umount2(folder.c_str(), MNT_DETACH); }
  } unmount{config()};

  SignedMail mail("mallory@evil.test");
  ASSERT_TRUE(mail.ok());
  // A CA of another key whose certificate has the CA's size (its signature's length varies).
  std::string other;
  for (int i = 0; i < 100 && other.size() != mail.CaPem().size(); ++i) {
    SignedMail another("mallory@evil.test");
    other = another.OtherKeyCaPem();
  }
  ASSERT_EQ(other.size(), mail.CaPem().size());
  const std::string with = home() + "/rewrite.pem", arm = home() + "/hook-armed", done = home() + "/hook-done";
  ASSERT_TRUE(modTools::AtomicWriteFile(with, other));
  const std::string store = certificates() + "user-certs.pem";
  std::string asanOptions = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
  auto server = Start(mail, {"LD_PRELOAD=" VELTRANE_STORE_REWRITE_HOOK, "VT_HOOK_ARM=" + arm, "VT_HOOK_STORE=" + store,
                             "VT_HOOK_AFTER=" + certificates() + "machine-certs.pem", "VT_HOOK_WITH=" + with,
                             "VT_HOOK_DONE=" + done, "ASAN_OPTIONS=" + asanOptions + ":verify_asan_link_order=0"});
  ASSERT_TRUE(server);
  // Both writes must fall in one second: the rare round where the second turns between them
  // is done again.
  bool hidden = false;
  for (int round = 0; round < 3 && !hidden; ++round) {
    // No machine's store: only the open of its name follows the read of the user's.
    ASSERT_TRUE(SignedMail::WriteStores(config(), mail.CaPem(), ""));
    fs::remove(certificates() + "machine-certs.pem");
    fs::remove(done);
    std::ofstream(arm) << "armed";
    EXPECT_EQ(Receive(), "1") << "the store as it was read";
    long long touched = -1, rewritten = -2;
    ASSERT_TRUE(std::ifstream(done) >> touched >> rewritten) << "the hook did not run";
    std::string now;
    ASSERT_TRUE(modTools::ReadAllBytes(store, now));
    ASSERT_EQ(now, other);
    hidden = touched == rewritten;
    if (!hidden) continue;
    // Seconds later, when the stamp no longer looks recent.
    ASSERT_TRUE(WaitFor([&] { return ::time(nullptr) >= rewritten + 3; }, 10s));
    EXPECT_EQ(Receive(), "0") << "the store as it is now";
  }
  EXPECT_TRUE(hidden) << "the rewrite never fell in the second of the stamp";
  Stop(*server);
}

}  // namespace
}  // namespace vt::test
