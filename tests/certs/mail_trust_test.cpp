// The receive check's trust store against a user's store that one hostile file can make:
// thousands of certificates sharing the signer's subject name and address, imported once.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "platform/mail/smime.h"
#include "tests/support/signed_mail.h"
#include "tests/support/temp_dir.h"
#include "tests/support/time_limits.h"

namespace vt::test {
namespace {

using namespace std::chrono_literals;

// A signed message from the signer, checked beside 20,000 look-alikes of its certificate:
// that of a signer its CA issued, and that of a signer that issues itself (its own
// certificate last in the store). Each check verifies and names the signer, and ends within
// a bounded wait: the stores' certificates of the signer's name were once added to
// OpenSSL's store one at a time, which sorts its list again at each, and one check took
// minutes. A check that does not end is left behind (the process ends with it).
TEST(MailTrust, ASignatureIsCheckedAtOnceBesideThousandsOfLookAlikes) {
  TempDir config;
  setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
  SignedMail mail("mallory@evil.test");
  ASSERT_TRUE(mail.ok());
  const std::string text =
      "From: mallory@evil.test\r\nTo: alice@example.test\r\nSubject: Signed\r\nMessage-ID: <s@evil.test>\r\n"
      "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nSigned text.\r\n";
  for (const bool selfSigned : {false, true}) {
    SCOPED_TRACE(selfSigned ? "a signer that issues itself" : "a signer its CA issued");
    ASSERT_TRUE(mail.WriteLookAlikeStore(config.path(), 20000, selfSigned));
    const std::string message = selfSigned ? mail.SelfSignedSign(text) : mail.Sign(text);
    ASSERT_FALSE(message.empty());
    for (int round = 0; round < 2; ++round) {
      auto result = std::make_shared<std::promise<SmimeReceiveResult>>();
      std::future<SmimeReceiveResult> checked = result->get_future();
      std::thread([message, result] {
        SmimeReceiveResult r;
        (void)SmimeProcessIncoming(message, r);
        result->set_value(r);
      }).detach();
      ASSERT_EQ(checked.wait_for(Generous(10s)), std::future_status::ready) << "round " << round;
      const SmimeReceiveResult r = checked.get();
      EXPECT_EQ(r.SignaturesValidFlag, 1) << "round " << round;
      EXPECT_EQ(r.SignerAddress, "mallory@evil.test");
    }
  }
  // Without the signer's own certificate, the look-alikes do not stand in for it.
  ASSERT_TRUE(mail.WriteLookAlikeStore(config.path(), 20, false));
  {
    SmimeReceiveResult r;
    (void)SmimeProcessIncoming(mail.SelfSignedSign(text), r);
    EXPECT_EQ(r.SignaturesValidFlag, 0);
  }
  unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace vt::test
