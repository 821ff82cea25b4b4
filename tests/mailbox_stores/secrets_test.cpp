#include <sys/stat.h>

#include "tests/mailbox_stores/fixture.h"

namespace vt::test {
namespace {

class SecretsTest : public MailboxStoreTest {};

TEST_F(SecretsTest, ProtectedFormRoundTripsAndIsRecognised) {
  for (const std::string& pw : {std::string("a"), std::string("pässwörd €"), std::string(300, 'x')}) {
    std::string stored;
    ASSERT_TRUE(secrets::Protect(pw, stored));
    EXPECT_TRUE(secrets::IsProtected(stored));
    EXPECT_EQ(stored.rfind(secrets::kMarker, 0), 0u);
    if (pw.size() > 4) {
      EXPECT_EQ(stored.find(pw), std::string::npos);
    }
    EXPECT_EQ(secrets::Unprotect(stored), pw);
    // A fresh nonce every time.
    std::string again;
    ASSERT_TRUE(secrets::Protect(pw, again));
    EXPECT_NE(again, stored);
  }
  std::string empty = "x";
  ASSERT_TRUE(secrets::Protect("", empty));
  EXPECT_EQ(empty, "");
  EXPECT_EQ(secrets::Unprotect(""), "");
}

TEST_F(SecretsTest, PlainValuesPassAndDamagedOnesGiveNothing) {
  for (const std::string& plain :
       {std::string("hunter2"), std::string("vtpw1:"), std::string("vtpw1:not base64!"), std::string("vtpw1:QUJD")}) {
    EXPECT_FALSE(secrets::IsProtected(plain)) << plain;
    EXPECT_EQ(secrets::Unprotect(plain), plain);
    std::string read;
    EXPECT_TRUE(secrets::Unprotect(plain, read));
    EXPECT_EQ(read, plain);
  }
  std::string stored;
  ASSERT_TRUE(secrets::Protect("secret", stored));
  std::string tampered = stored;
  // A whole character of the nonce (the last ones may hold padding bits only).
  const std::size_t at = std::string(secrets::kMarker).size() + 1;
  tampered[at] = tampered[at] == 'A' ? 'B' : 'A';
  EXPECT_EQ(secrets::Unprotect(tampered), "");
  std::string read = "x";
  EXPECT_FALSE(secrets::Unprotect(tampered, read));
  EXPECT_EQ(read, "");

  // Another user's key (another config folder) cannot read it.
  TempDir other;
  ::setenv("XDG_CONFIG_HOME", other.path().c_str(), 1);
  EXPECT_EQ(secrets::Unprotect(stored), "");
  EXPECT_FALSE(secrets::Unprotect(stored, read));
}

TEST_F(SecretsTest, KeyFileIsPrivateAndReused) {
  std::string a, b;
  ASSERT_TRUE(secrets::Protect("x", a));
  struct stat st {};
  ASSERT_EQ(::stat(secrets::KeyFilePath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 32);
  ASSERT_EQ(::stat(ConfigFolder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(secrets::KeyFilePath().rfind(ConfigFolder(), 0), 0u);
  EXPECT_EQ(secrets::KeyFilePath().find(gDataPath), std::string::npos);
  secrets::ForgetKey();
  EXPECT_EQ(secrets::Unprotect(a), "x");
}

}  // namespace
}  // namespace vt::test
