// A letter queued to be signed and encrypted leaves that way and comes back in through
// the receive step decrypted, with its signature checked and the results in its header.
#include "platform/certs/cert_store.h"
#include "tests/support/test_certs.h"
#include "tests/transfer/transfer_fixture.h"

namespace vt::test {
namespace {

// Sends one letter from alice to alice, so the single certificate imported here serves for
// signing, encrypting and decrypting. The send turn puts it on the test server, where the raw file
// is inspected, and then the same form fetches it back into the incoming bundle.
class SecureTest : public TransferTest {};

TEST_F(SecureTest, SignedAndEncryptedRoundTrip) {
  TempDir work;
  TestCerts certs(work.path());
  ASSERT_TRUE(certs.ok());
  ASSERT_TRUE(certs.Make("alice", Addr("alice")));
  CertStore user(CertStoreKind::CurrentUser);
  // Has to come before the send: signing and decrypting need the private key, which the pfx
  // carries along with the certificate.
  ASSERT_EQ(user.ImportPfx(certs.Path("alice.pfx"), "pfxpass"), 1);

  const std::string key = "10001x";
  WriteAccounts({Mailbox(key, "alice")});
  MailMessage m;
  m.AddToRecipient("Alice", Addr("alice"));
  m.SetSubjectText("Sealed");
  m.SetBodyText("Only for the key holder.\r\n");
  m.SetHeaderField("CKX-MyKey", "Letter77x.xml");
  m.SetHeaderField("CKX-MySendEncrypted", "1");
  m.SetHeaderField("CKX-MySendSigned", "1");
  frmServer form;
  ASSERT_TRUE(SendOne(form, m));
  ASSERT_TRUE(servers_.WaitCount("alice", 1));
  // The wait above also protects this index: Files("alice") must hold an entry before [0] is read.
  std::string wire = MailServers::Read(servers_.Files("alice")[0]);
  EXPECT_EQ(wire.find("Only for the key holder"), std::string::npos) << "encrypted on the wire";
  // Lower-casing the wire text first means a leaked CKX-My field is found in whatever case it is
  // written.
  EXPECT_EQ(ToLowerAscii(wire).find("ckx-my"), std::string::npos);

  form.ReceiveAccount(1);
  auto in = Bundle("incoming10001x.xml");
  ASSERT_TRUE(in) << Counted("Temp/LogReceive10001x.dat");
  MailMessage got = in->MessageAt(0);
  EXPECT_EQ(got.SubjectText(), "Sealed");
  EXPECT_NE(got.BodyText().find("Only for the key holder."), std::string::npos);
  EXPECT_EQ(got.HeaderValue("CKX-MyReceivedSigned"), "1");
  EXPECT_EQ(got.HeaderValue("CKX-MySignaturesValid"), "1");
  EXPECT_EQ(got.HeaderValue("CKX-MyReceivedEncrypted"), "1");
  EXPECT_EQ(got.HeaderValue("CKX-MyDecrypted"), "1");
  EXPECT_NE(got.HeaderValue("CKX-MySignedBy").find(Addr("alice")), std::string::npos);
  EXPECT_NE(got.HeaderValue("CKX-MyEncryptedBy"), "");
}

}  // namespace
}  // namespace vt::test
