// S/MIME: interoperation with the openssl cms command both ways, tampering, unknown
// signers, and a signed and encrypted letter through Postfix and back from Dovecot.
#include <fstream>

#include "platform/certs/cert_store.h"
#include "platform/mail/smime.h"
#include "platform/mail/transport_mime.h"
#include "tests/support/test_certs.h"
#include "tests/transport/transport_fixture.h"

namespace vt::test {
namespace {

// Checks S/MIME signing, encryption and reading, with the openssl command as the second opinion
// and then with a letter sent through real servers. SetUp puts alice's certificate with its key
// and bob's certificate into the current user's store and leaves mallory's out; the expected
// verdicts rest on that difference. Mail made by SmimeSign or SmimeProtect is handed to openssl as
// a file, and mail made by openssl goes through SmimeProcessIncoming, which returns the text and
// reports its findings in a SmimeReceiveResult. Those files share one temporary folder with the
// certificates and keys.
class SmimeTest : public TransportTest {
 protected:
  // gtest skips the test body after a fatal failure here, so the tests may count on the three
  // certificates and both imports.
  void SetUp() override {
    TransportTest::SetUp();
    ASSERT_TRUE(certs_.ok());
    ASSERT_TRUE(certs_.Make("alice", "alice@example.test"));
    ASSERT_TRUE(certs_.Make("bob", "bob@example.test"));
    // Mallory's certificate is made but not imported: it serves as the unknown signer and as the
    // recipient whose mail cannot be opened here.
    ASSERT_TRUE(certs_.Make("mallory", "mallory@example.test"));
    CertStore user(CertStoreKind::CurrentUser);
    ASSERT_EQ(user.ImportPfx(certs_.Path("alice.pfx"), "pfxpass"), 1);  // our own, with key
    ASSERT_EQ(user.ImportFile(certs_.Path("bob.pem")), 1);              // a contact's
  }
  // The unnamed stream is destroyed at the end of its statement, which flushes and closes the file
  // before the returned path reaches a shell command.
  std::string Write(const std::string& name, const std::string& text) {
    std::ofstream(certs_.Path(name), std::ios::binary) << text;
    return certs_.Path(name);
  }
  std::string Letter(const std::string& body = "Hello Bob,\r\nthis is signed.\r\n") {
    return "From: Alice <alice@example.test>\r\nTo: bob@example.test\r\nSubject: Secret plans\r\n"
           "Message-ID: <s1@example.test>\r\nMIME-Version: 1.0\r\n"
           "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" +
           body;
  }

  // Must stay above certs_: members are built in the order of declaration and certs_ takes its
  // path from this folder, which in turn is destroyed after certs_.
  TempDir work_;
  TestCerts certs_{work_.path()};
};

// Five messages are read in turn: our own, bob's with the text in clear, bob's as one opaque
// object, bob's with a changed byte, and mallory's. They share one result r, so the later checks
// also need each call to set its fields anew.
TEST_F(SmimeTest, OursSignedVerifiesInOpensslAndTheirsVerifiesHere) {
  std::string cert, key, out, error;
  ASSERT_TRUE(FindSigningKey("alice@example.test", cert, key));
  ASSERT_TRUE(SmimeSign(Letter(), cert, key, {}, out, error)) << error;
  EXPECT_EQ(mailwire::HeaderValue(out, "Subject"), "Secret plans");
  // The type is followed by parameters and its case is free, so the value is lowered and only its
  // beginning is compared.
  EXPECT_EQ(mailwire::Lower(mailwire::HeaderValue(out, "Content-Type")).rfind("multipart/signed", 0), 0u);
  std::string f = Write("ours-signed.eml", out);
  // openssl ends with 0 only if the signature fits the text and the signer's certificate leads to
  // the test CA. The text it verified goes to the -out file, which is searched next.
  ASSERT_EQ(RunShell("openssl cms -verify -in '" + f + "' -CAfile '" + certs_.Path("ca.pem") + "' -out '" +
                     certs_.Path("ours-content.txt") + "'"),
            0);
  EXPECT_NE(MailServers::Read(certs_.Path("ours-content.txt")).find("this is signed."), std::string::npos);

  // Ours read back here.
  SmimeReceiveResult r;
  std::string plain = SmimeProcessIncoming(out, r);
  EXPECT_EQ(r.SignedOnReceipt, 1);
  EXPECT_EQ(r.SignaturesValidFlag, 1);
  EXPECT_EQ(r.SignerText, "alice Example <alice@example.test>");
  EXPECT_NE(plain.find("this is signed."), std::string::npos);
  // The subject belongs to the outer header, which has to survive both the signing and the
  // unwrapping.
  EXPECT_EQ(mailwire::HeaderValue(plain, "Subject"), "Secret plans");

  // Theirs: signed by bob with the openssl command.
  std::string entity = Write("entity.txt", "Content-Type: text/plain\r\n\r\nFrom Bob with love.\r\n");
  // Without -nodetach openssl leaves the text readable beside the signature; the tampering further
  // down relies on finding "love" there.
  ASSERT_EQ(RunShell("openssl cms -sign -in '" + entity + "' -signer '" + certs_.Path("bob.pem") + "' -inkey '" +
                     certs_.Path("bob.key") + "' -from bob@example.test -to alice@example.test -subject Hi -out '" +
                     certs_.Path("theirs-signed.eml") + "'"),
            0);
  std::string theirs = MailServers::Read(certs_.Path("theirs-signed.eml"));
  plain = SmimeProcessIncoming(theirs, r);
  EXPECT_EQ(r.SignedOnReceipt, 1);
  EXPECT_EQ(r.SignaturesValidFlag, 1);
  EXPECT_EQ(r.SignerText, "bob Example <bob@example.test>");
  EXPECT_EQ(r.EncryptedOnReceipt, 0);
  EXPECT_NE(plain.find("From Bob with love."), std::string::npos);
  EXPECT_EQ(mailwire::HeaderValue(plain, "Subject"), "Hi");

  // The same signed as one opaque object (older programs send that).
  ASSERT_EQ(RunShell("openssl cms -sign -nodetach -in '" + entity + "' -signer '" + certs_.Path("bob.pem") +
                     "' -inkey '" + certs_.Path("bob.key") + "' -from bob@example.test -subject Opaque -out '" +
                     certs_.Path("opaque.eml") + "'"),
            0);
  plain = SmimeProcessIncoming(MailServers::Read(certs_.Path("opaque.eml")), r);
  EXPECT_EQ(r.SignedOnReceipt, 1);
  EXPECT_EQ(r.SignaturesValidFlag, 1);
  EXPECT_NE(plain.find("From Bob with love."), std::string::npos);
  EXPECT_EQ(mailwire::HeaderValue(plain, "Subject"), "Opaque");

  // One changed byte of the signed text.
  size_t at = theirs.find("love");
  ASSERT_NE(at, std::string::npos);
  std::string tampered = theirs;
  // One letter for another keeps the length and the MIME structure, so the signature is the only
  // thing that stops fitting. The message still counts as signed, with the valid flag at 0.
  tampered[at] = 'L';
  SmimeProcessIncoming(tampered, r);
  EXPECT_EQ(r.SignedOnReceipt, 1);
  EXPECT_EQ(r.SignaturesValidFlag, 0);

  // A correct signature by a signer nobody trusts.
  ASSERT_EQ(RunShell("openssl cms -sign -in '" + entity + "' -signer '" + certs_.Path("mallory.pem") + "' -inkey '" +
                     certs_.Path("mallory.key") + "' -out '" + certs_.Path("mallory.eml") + "'"),
            0);
  SmimeProcessIncoming(MailServers::Read(certs_.Path("mallory.eml")), r);
  EXPECT_EQ(r.SignedOnReceipt, 1);
  EXPECT_EQ(r.SignaturesValidFlag, 0);
  // openssl was given no -from for this message, so it has no sender to compare with, and the
  // signer text says so after the certificate's address.
  EXPECT_EQ(r.SignerText,
            "mallory Example <mallory@example.test> (the certificate is for mallory@example.test; the message names no "
            "single sender)");
}

// A signature counts only when its certificate is issued to the sender: an address of the
// certificate (its subjectAltName, else the subject's emailAddress) equals From's, or
// Sender's when From names several, case aside.
TEST_F(SmimeTest, SignatureCountsOnlyWhenTheCertificateIsTheSenders) {
  // Without the address in the subject, carol's certificate names her in its subjectAltName alone.
  TestCerts::Options sanOnly;
  sanOnly.emailInSubject = false;
  ASSERT_TRUE(certs_.MakeWith("carol", "carol@example.test", sanOnly));
  TestCerts::Options twoNames = sanOnly;  // subject and subjectAltName disagree: the latter counts
  twoNames.subjectExtra = "/emailAddress=dave@subject.test";
  ASSERT_TRUE(certs_.MakeWith("dave", "dave@example.test", twoNames));
  CertStore user(CertStoreKind::CurrentUser);
  // Imported as bob's was, so that a 0 in the table below comes from the sender rule and not from
  // an unknown certificate.
  ASSERT_EQ(user.ImportFile(certs_.Path("carol.pem")), 1);
  ASSERT_EQ(user.ImportFile(certs_.Path("dave.pem")), 1);

  struct Case {
    const char* fields;  // the message's sender fields
    const char* signer;  // whose certificate and key sign it (all trusted)
    int valid;
    const char* signerText;
    const char* signerAddress;  // the signer's address that is the sender's
  };
  const Case cases[] = {
      {"From: Alice <alice@example.test>\r\n", "alice", 1, "alice Example <alice@example.test>", "alice@example.test"},
      {"From: Alice <ALICE@Example.TEST>\r\n", "alice", 1, "alice Example <alice@example.test>", "alice@example.test"},
      {"From: Alice <alice@example.test>\r\n", "bob", 0,
       "bob Example <bob@example.test> (the certificate is for bob@example.test, not for the sender "
       "alice@example.test)",
       ""},
      {"From: carol@example.test\r\n", "carol", 1, "carol Example <carol@example.test>", "carol@example.test"},
      {"From: dave@subject.test\r\n", "dave", 0,
       "dave Example <dave@example.test> (the certificate is for dave@example.test, not for the sender "
       "dave@subject.test)",
       ""},
      {"From: dave@example.test\r\n", "dave", 1, "dave Example <dave@example.test>", "dave@example.test"},
      {"From: bob@example.test, alice@example.test\r\nSender: alice@example.test\r\n", "alice", 1,
       "alice Example <alice@example.test>", "alice@example.test"},
      {"From: alice@example.test, bob@example.test\r\n", "alice", 0,
       "alice Example <alice@example.test> (the certificate is for alice@example.test; the message names no single "
       "sender)",
       ""},
      {"From: Alice <alice@example.test>\r\nSender: bob@example.test\r\n", "alice", 1,
       "alice Example <alice@example.test>", "alice@example.test"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fields) + " signed by " + c.signer);
    // The fields of a case end with CRLF themselves, so the fixed header lines can follow
    // directly.
    const std::string letter = std::string(c.fields) +
                               "To: bob@example.test\r\nSubject: Who signed\r\nMIME-Version: 1.0\r\n"
                               "Content-Type: text/plain; charset=utf-8\r\n\r\nSigned text.\r\n";
    std::string out, error;
    // Certificate and key are read from the files and not looked up by sender, because a case may
    // need bob's key under alice's From, and alice's is the only key SetUp put in the store.
    ASSERT_TRUE(SmimeSign(letter, MailServers::Read(certs_.Path(std::string(c.signer) + ".pem")),
                          MailServers::Read(certs_.Path(std::string(c.signer) + ".key")), {}, out, error))
        << error;
    SmimeReceiveResult r;
    const std::string plain = SmimeProcessIncoming(out, r);
    EXPECT_EQ(r.SignedOnReceipt, 1);
    EXPECT_EQ(r.SignaturesValidFlag, c.valid);
    EXPECT_EQ(r.SignerText, c.signerText);
    EXPECT_EQ(r.SignerAddress, c.signerAddress);
    // The text is returned even when the signature does not count, so a caller has to go by the
    // flags and not by whether text came back.
    EXPECT_NE(plain.find("Signed text."), std::string::npos);
  }
}

// Encryption is checked in four ways: ours opened by openssl and by ourselves, theirs opened here,
// one for somebody else, and one that cannot be made because a recipient has no certificate.
TEST_F(SmimeTest, OursEncryptedDecryptsInOpensslAndTheirsDecryptsHere) {
  std::string out, error;
  // The two flags ask for encryption without a signature.
  ASSERT_TRUE(SmimeProtect(Letter("For Bob's eyes only.\r\n"), false, true, "alice@example.test", {"bob@example.test"},
                           out, error))
      << error;
  EXPECT_EQ(out.find("eyes only"), std::string::npos);
  std::string f = Write("ours-enc.eml", out);
  // Bob's private key is not in our store, so openssl plays his part with the key file.
  ASSERT_EQ(RunShell("openssl cms -decrypt -in '" + f + "' -recip '" + certs_.Path("bob.pem") + "' -inkey '" +
                     certs_.Path("bob.key") + "' -out '" + certs_.Path("ours-dec.txt") + "'"),
            0);
  EXPECT_NE(MailServers::Read(certs_.Path("ours-dec.txt")).find("For Bob's eyes only."), std::string::npos);
  // The sender's own certificate is a recipient too: the sent copy stays readable here.
  SmimeReceiveResult r;
  std::string back = SmimeProcessIncoming(out, r);
  EXPECT_EQ(r.EncryptedOnReceipt, 1);
  EXPECT_EQ(r.DecryptedFlag, 1);
  EXPECT_NE(back.find("For Bob's eyes only."), std::string::npos);

  std::string entity = Write("entity2.txt", "Content-Type: text/plain\r\n\r\nTheir secret.\r\n");
  ASSERT_EQ(RunShell("openssl cms -encrypt -aes256 -in '" + entity + "' -from bob@example.test -subject Psst -out '" +
                     certs_.Path("theirs-enc.eml") + "' '" + certs_.Path("alice.pem") + "'"),
            0);
  std::string plain = SmimeProcessIncoming(MailServers::Read(certs_.Path("theirs-enc.eml")), r);
  EXPECT_EQ(r.EncryptedOnReceipt, 1);
  EXPECT_EQ(r.DecryptedFlag, 1);
  // The text names alice, whose certificate opened the message, and not bob in From: encryption
  // needs just the recipient's public certificate and so proves nothing about who sent it.
  EXPECT_EQ(r.EncrypterText, "alice Example <alice@example.test>");
  EXPECT_EQ(r.SignedOnReceipt, 0);
  EXPECT_NE(plain.find("Their secret."), std::string::npos);
  EXPECT_EQ(mailwire::HeaderValue(plain, "Subject"), "Psst");

  // Encrypted for someone else: stays as it came, not decrypted.
  ASSERT_EQ(RunShell("openssl cms -encrypt -aes256 -in '" + entity + "' -out '" + certs_.Path("other.eml") + "' '" +
                     certs_.Path("mallory.pem") + "'"),
            0);
  std::string other = MailServers::Read(certs_.Path("other.eml"));
  // The whole message is compared: mail that cannot be opened comes back byte for byte, marked as
  // encrypted but not decrypted, so nothing of it is lost.
  EXPECT_EQ(SmimeProcessIncoming(other, r), other);
  EXPECT_EQ(r.EncryptedOnReceipt, 1);
  EXPECT_EQ(r.DecryptedFlag, 0);

  // No certificate for a recipient: refused, with the address named.
  EXPECT_FALSE(SmimeProtect(Letter(), false, true, "alice@example.test", {"carol@example.test"}, out, error));
  // The address tells the user which of the recipients lacks a certificate.
  EXPECT_NE(error.find("carol@example.test"), std::string::npos);
}

TEST_F(SmimeTest, SignedAndEncryptedLetterThroughTheServers) {
  // Alice's certificate for her address on the servers (the domain of this test program).
  ASSERT_TRUE(certs_.Make("alice-box", Addr("alice")));
  // The store now holds two certificates for alice, one for example.test and one for the servers'
  // domain. From uses the second address, and the signature counts only with the certificate that
  // carries it.
  ASSERT_EQ(CertStore(CertStoreKind::CurrentUser).ImportPfx(certs_.Path("alice-box.pfx"), "pfxpass"), 1);
  MailMessage letter;
  letter.SetFromLine("Alice <" + Addr("alice") + ">");
  // Alice writes to herself, so the one imported key can both sign the letter and open it again
  // when it comes back.
  letter.AddToRecipient("Alice", Addr("alice"));
  letter.SetSubjectText("Signed and sealed");
  letter.SetBodyText("Nobody else can read this.\r\n");
  letter.SetSignOnSend(1);
  letter.SetEncryptOnSend(1);
  MailMan2 m;
  PointSmtp(m);
  PointPop(m, "alice");
  m.PrepareSend();
  ASSERT_EQ(m.SendMessage(letter), 1) << m.LastErrorReport();
  // Postfix accepts a letter before it is delivered, so the maildir has to be watched until the
  // file appears.
  ASSERT_TRUE(servers_.WaitCount("alice", 1));
  // The file is read as the server stores it: the text must already have been encrypted when it
  // left the program.
  EXPECT_EQ(MailServers::Read(servers_.Files("alice")[0]).find("Nobody else"), std::string::npos);

  std::optional<MailBundle> headers = m.FetchAllHeaders(0);
  ASSERT_TRUE(headers);
  ASSERT_EQ(headers->ItemCount(), 1);
  // The fetch decrypts and verifies by itself, so the message comes back with plain text and with
  // all four flags set.
  std::optional<MailMessage> got = m.FetchMessageByUidl(headers->MessageAt(0).HeaderValue("x-uidl"));
  ASSERT_TRUE(got) << m.LastErrorReport();
  EXPECT_EQ(got->EncryptedOnReceipt(), 1);
  EXPECT_EQ(got->DecryptedFlag(), 1);
  EXPECT_EQ(got->SignedOnReceipt(), 1);
  EXPECT_EQ(got->SignaturesValidFlag(), 1);
  EXPECT_NE(got->SignerText().find(Addr("alice")), std::string::npos);
  EXPECT_EQ(got->SubjectText(), "Signed and sealed");
  EXPECT_NE(got->BodyText().find("Nobody else can read this."), std::string::npos);

  // Signing as someone without a key in the stores fails before anything is sent.
  letter.SetFromEmailAddress(Addr("carol"));
  // With encryption off, the lack of a signing key for carol is what makes the send fail, and the
  // report has to say so.
  letter.SetEncryptOnSend(0);
  EXPECT_EQ(m.SendMessage(letter), 0);
  EXPECT_NE(m.LastErrorReport().find("signing"), std::string::npos) << m.LastErrorReport();
}

}  // namespace
}  // namespace vt::test
