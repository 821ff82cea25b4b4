// The letter's message file and the reading of a received message into its record,
// through the mail component.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "base/dates.h"
#include "platform/mail/mailman.h"
#include "platform/mail/part_references.h"
#include "tests/message_stores/fixture.h"
#include "tests/support/local_zone.h"

namespace vt::test {
namespace {

// Checks letters and received mails by sending them through real files in the data folder. One
// group of tests fills a clsLetter, has SaveFileXML or WriteFileXML store it and loads the file
// again through the mail component, so the expectations bear on what was written and not only on
// the record in memory. The other group writes a message with WriteMail and has
// clsMail::SetMailFields read it into a record. Before each test mailbox A1 gets an address, from
// which the receipt header and the domain of the Message-ID are expected to come.
class MessageFilesTest : public MessageStoreTest {
 protected:
  void SetUp() override {
    // The base class goes first, because the next statement dereferences mailbox A1, which has to
    // exist by then.
    MessageStoreTest::SetUp();
    gAccounts.Item("A1")->AccountEmail = "me@example.org";
  }
  // Loads the stored file with a mail component of its own and hands back the message at index 0.
  // A file that does not load is recorded as a failure but does not end the test: the caller goes
  // on with an empty MailMessage. A bundle without messages gives the same empty message and no
  // failure here, so a caller needs at least one expectation of a value that is not empty.
  static MailMessage ReadBack(const std::string& file) {
    MailMan2 mm;
    auto b = mm.LoadBundleFile(gDataPath + file);
    EXPECT_TRUE(b.has_value());
    return b && b->ItemCount() > 0 ? b->MessageAt(0) : MailMessage();
  }
  // The file name is fixed, so each save within a test goes to the same path and ReadBack sees the
  // last one that succeeded. The Message-ID is left alone here: a letter already has one from its
  // construction.
  static std::shared_ptr<clsLetter> Letter() {
    auto l = std::make_shared<clsLetter>();
    l->LetterFile = "Letter1x.xml";
    l->LetterAccount = "A1";
    l->LetterSubject = "Quarterly figures";
    return l;
  }
};

TEST_F(MessageFilesTest, PriorityLetterWithReceiptRequestCarriesItsHeaders) {
  auto l = Letter();
  l->LetterPriority = 1;
  l->LetterReceipt = 1;
  l->LetterSigned = 1;
  l->LetterTo = "a@x.org; b@x.org,c@x.org;;";
  l->LetterCC = "Ann Other <d@x.org>";
  l->LetterBCC = "e@x.org";
  l->LetterBodyText = "Hello";
  l->LetterReplyTo = "reply@x.org";
  l->LetterInReplyTo = "<orig@x.org>";
  l->LetterMessageID = "<mine@x.org>";
  ASSERT_TRUE(l->SaveFileXML());
  MailMessage m = ReadBack("Letter1x.xml");
  EXPECT_EQ(m.SubjectText(), "Quarterly figures");
  // The receipt is asked for at the mailbox's address from SetUp, not at the letter's own reply
  // address.
  EXPECT_EQ(m.HeaderValue("disposition-notification-to"), "me@example.org");
  EXPECT_EQ(m.HeaderValue("x-priority"), "1 (Highest)");
  EXPECT_EQ(m.HeaderValue("importance"), "High");
  EXPECT_EQ(m.HeaderValue("CKX-MyKey"), "Letter1x.xml");
  // Choices the letter does not make are written as "0" and not left out: encrypting and zipping
  // were not set above, only signing.
  EXPECT_EQ(m.HeaderValue("CKX-MySendEncrypted"), "0");
  EXPECT_EQ(m.HeaderValue("CKX-MySendSigned"), "1");
  EXPECT_EQ(m.HeaderValue("CKX-MySendZipped"), "0");
  EXPECT_EQ(m.HeaderValue("In-Reply-To"), "<orig@x.org>");
  EXPECT_EQ(m.HeaderValue("Message-ID"), "<mine@x.org>");
  EXPECT_EQ(m.ReplyToAddress(), "reply@x.org");
  EXPECT_EQ(m.BodyText(), "Hello");
  EXPECT_EQ(m.FromEmailAddress(), "");  // the transfer program sets the sender
  ASSERT_EQ(m.ToCount(), 3);
  EXPECT_EQ(m.ToAddressAt(2), "c@x.org");
  ASSERT_EQ(m.CcCount(), 1);
  EXPECT_EQ(m.CcAddressAt(0), "d@x.org");  // blanks removed, also in the name
  EXPECT_EQ(m.BccCount(), 1);
}

TEST_F(MessageFilesTest, PlainLetterAndAnEmptyMessageId) {
  auto l = Letter();
  l->LetterAccount = "gone";
  l->LetterReceipt = 1;  // unknown mailbox: no receipt header
  l->LetterMessageID = "";
  ASSERT_TRUE(l->SaveFileXML());
  // "<" key "-" key "@" the placeholder domain ">": no mailbox, no domain of its own.
  EXPECT_EQ(l->LetterMessageID.size(), 52u) << l->LetterMessageID;
  // The 52 characters are the opening bracket at 0, 16 characters of key at 1 to 16, the hyphen at
  // 17, 16 more at 18 to 33, and the 18 characters of the domain part with its closing bracket
  // from 34 on.
  EXPECT_EQ(l->LetterMessageID[17], '-');
  EXPECT_EQ(l->LetterMessageID.substr(34), "@veltrane.invalid>");
  std::string id = l->LetterMessageID;
  MailMessage m = ReadBack("Letter1x.xml");
  EXPECT_EQ(m.HeaderValue("disposition-notification-to"), "");
  // Without a priority both priority headers read as empty, unlike the CKX choices, which are
  // there with "0".
  EXPECT_EQ(m.HeaderValue("x-priority"), "");
  EXPECT_EQ(m.HeaderValue("importance"), "");
  EXPECT_EQ(m.HeaderValue("CKX-MySendEncrypted"), "0");
  EXPECT_EQ(m.HeaderValue("Message-ID"), id);
  // The first save also put the new id into the record, so the second finds one there and keeps
  // it. A fresh id on each save would make one letter look like two.
  ASSERT_TRUE(l->SaveFileXML());
  EXPECT_EQ(l->LetterMessageID, id);
}

TEST_F(MessageFilesTest, TheLettersMessageIdCarriesItsMailboxsDomainInFileAndRecord) {
  auto l = Letter();  // a new letter: the id without a domain, made before the mailbox is known
  ASSERT_EQ(l->LetterMessageID.find('@'), std::string::npos);
  // Takes off the closing bracket, so that the expected id can be put together as this left part,
  // the domain and the bracket again.
  const std::string left = l->LetterMessageID.substr(0, l->LetterMessageID.size() - 1);
  ASSERT_TRUE(l->SaveFileXML());
  EXPECT_EQ(l->LetterMessageID, left + "@example.org>");
  EXPECT_EQ(ReadBack("Letter1x.xml").HeaderValue("Message-ID"), l->LetterMessageID);
  // Saved again (or under another mailbox later), the id stays what it was.
  gAccounts.Item("A1")->AccountEmail = "me@other.example";
  ASSERT_TRUE(l->SaveFileXML());
  EXPECT_EQ(l->LetterMessageID, left + "@example.org>");
}

TEST_F(MessageFilesTest, PicturesAreEmbeddedOnlyFromTheProgramsOwnFiles) {
  WriteData("Attachments/pic.gif", "GIF89a");
  WriteData("Attachments/bg.jpg", "JPEG");
  TempDir outside;
  std::string foreign = outside.path() + "/secret.gif";
  // The stream is a temporary and closes at the end of the statement, so the content is on disk
  // before the letter is saved. The file exists and can be read; what keeps it out of the letter
  // is its place outside the data folder.
  std::ofstream(foreign) << "secret";
  const std::string own = gDataPath + "Attachments/pic.gif";
  auto l = Letter();
  // Seven picture tags and one background. Five of the tags name pic.gif: the one before the body
  // and the one without quotes stay as they are, and the other three become references, which is
  // the 3 expected below. The background is the second part, with one reference.
  l->LetterBodyHTML = "<IMG src=\"" + own + "\"><html><BODY background=\"" + gDataPath + "Attachments/bg.jpg\">" +
                      "<IMG alt=\"\" src=\"" + own + "\">" + "<img src=\"" + own + "\">" + "<IMG src=" + own + ">" +
                      "<IMG src=\"cid:kept\">" + "<IMG src=\"" + foreign + "\">" + "<IMG src=\"" + own +
                      "\"></BODY></html>";
  ASSERT_TRUE(l->SaveFileXML());
  MailMessage m = ReadBack("Letter1x.xml");
  const std::string& html = m.HtmlBodyText();
  // The picture the body shows three times is one part that all three name; the background
  // another.
  ASSERT_EQ(m.RelatedCount(), 2);
  // The expected number is chosen by file name, so the check does not depend on the order in which
  // the parts were written.
  for (int32_t i = 0; i < m.RelatedCount(); ++i)
    EXPECT_EQ(ContentIdReferences(html, m.RelatedContentIdAt(i)).size(), m.RelatedFileNameAt(i) == "pic.gif" ? 3u : 1u)
        << m.RelatedFileNameAt(i);
  EXPECT_NE(html.find("<IMG src=\"" + own + "\"><html>"), std::string::npos);  // outside the body
  EXPECT_NE(html.find("<img src=cid:"), std::string::npos);                    // lower case, as the editor writes
  EXPECT_NE(html.find("<IMG src=" + own + ">"), std::string::npos);            // not quoted
  EXPECT_NE(html.find("src=\"cid:kept\""), std::string::npos);
  EXPECT_NE(html.find("src=\"" + foreign + "\""), std::string::npos);  // not a file of ours
  EXPECT_NE(html.find("background=cid:"), std::string::npos);
  EXPECT_NE(html.find("<IMG alt=\"\" src=cid:"), std::string::npos);
  EXPECT_NE(html.find("\"><IMG src=cid:"), std::string::npos);  // the last one too
  // Looks at the data and not at the names, so the foreign file would also be noticed if it were
  // embedded under another name.
  for (int32_t i = 0; i < m.RelatedCount(); ++i) EXPECT_NE(m.RelatedDataAt(i), "secret");
  EXPECT_NE(l->LetterBodyHTML.find("src=\"" + own), std::string::npos);  // the record keeps its paths
}

TEST_F(MessageFilesTest, BodyMarkersOutOfOrderEmbedNothing) {
  WriteData("Attachments/pic.gif", "GIF89a");
  const std::string own = gDataPath + "Attachments/pic.gif";
  // The first text closes the body before opening it. The second has no body tags at all, only a
  // picture and loose words that look like a background attribute. With no proper body to work in,
  // the markup has to come back character for character, although the picture exists in the data
  // folder.
  for (std::string html : {"</BODY><BODY background=\"" + own + "\"><IMG src=\"" + own + "\">",
                           "<IMG src=\"" + own + "\"> background=\"" + own + "\""}) {
    auto l = Letter();
    l->LetterBodyHTML = html;
    ASSERT_TRUE(l->SaveFileXML());
    MailMessage m = ReadBack("Letter1x.xml");
    EXPECT_EQ(m.RelatedCount(), 0);
    EXPECT_EQ(m.HtmlBodyText(), html);
  }
}

TEST_F(MessageFilesTest, AttachmentsStopAtTheFirstThatCannotBeAttached) {
  WriteData("Attachments/a.txt", "a");
  WriteData("Attachments/c.txt", "c");
  auto l = Letter();
  // The middle file is never created. The attachments are taken in order and the first that fails
  // ends the work, so c.txt is left out although it exists, while the save itself still succeeds.
  for (const char* name : {"a.txt", "missing.txt", "c.txt"}) {
    auto f = std::make_shared<clsFile>();
    f->filePath = gDataPath + "Attachments/" + name;
    l->LetterAttachments.Add(f);
  }
  ASSERT_TRUE(l->SaveFileXML());
  MailMessage m = ReadBack("Letter1x.xml");
  ASSERT_EQ(m.AttachmentCount(), 1);
  EXPECT_EQ(m.AttachmentNameAt(0), "a.txt");
}

// The file is written from the parts taken from the record, whatever the record becomes
// meanwhile (the window goes on while another thread writes). A stop leaves the earlier
// file as it was and no partial one, for a small letter and for one large enough to be
// written in pieces.
TEST_F(MessageFilesTest, TheFileIsWrittenFromItsPartsAndAStopLeavesTheEarlierFile) {
  auto l = Letter();
  const LetterFileParts parts = l->FileParts();
  l->LetterSubject = "Changed while the file is written";
  ASSERT_TRUE(clsLetter::WriteFileXML(parts));
  EXPECT_EQ(ReadBack("Letter1x.xml").SubjectText(), "Quarterly figures");
  // WriteFileXML is handed no letter, so the id has to be settled in the record by the time the
  // parts are taken. If it were made during the writing, file and record would carry different
  // ids.
  EXPECT_EQ(ReadBack("Letter1x.xml").HeaderValue("Message-ID"), l->LetterMessageID);
  // 12u << 20 is 12,582,912 bytes, or 12 MiB, for the letter that is to be written in pieces.
  WriteData("Attachments/big.bin", std::string(12u << 20, 'b'));
  for (const bool large : {false, true}) {
    SCOPED_TRACE(large ? "large" : "small");
    // Taken after the subject was changed, so these parts carry the new one. If the stopped write
    // replaced the file, ReadBack would show the changed subject instead of "Quarterly figures".
    LetterFileParts changed = l->FileParts();
    if (large) changed.attachments.emplace_back(gDataPath + "Attachments/big.bin", "big.bin");
    modTools::StopGate stopped;
    // The gate is stopped before the write begins, so the outcome does not hang on the timing of
    // two threads.
    ASSERT_TRUE(stopped.Stop());
    EXPECT_FALSE(clsLetter::WriteFileXML(changed, &stopped));
    EXPECT_EQ(ReadBack("Letter1x.xml").SubjectText(), "Quarterly figures");
    // With position 0, rfind looks only at the start of the name and gives 0 just for names that
    // begin with a dot. Such a name would be the partial file left behind.
    for (const auto& e : std::filesystem::directory_iterator(gDataPath))
      EXPECT_NE(e.path().filename().string().rfind(".", 0), 0u) << e.path();
  }
}

// Writes a received message file as the intake does, with the receive results that the
// transfer program's check recorded in its own fields.
void WriteMail(const std::string& file, const std::string& mime,
               const std::vector<std::pair<std::string, std::string>>& ownFields = {}) {
  auto m = MailMessage::FromMime(mime);
  // A failed ASSERT leaves only this helper, not the test that called it. The test then goes on
  // without the file, and as SetMailFields answers true for a missing file, it is the field
  // comparisons that fail next.
  ASSERT_TRUE(m.has_value());
  for (const auto& [name, value] : ownFields) m->SetHeaderField(name, value);
  ASSERT_EQ(m->WriteXmlFile(gDataPath + file), 1);
}

TEST_F(MessageFilesTest, SetMailFieldsReadsTheHeadersAndReceiveResults) {
  WriteMail(
      "Mail1x.xml",
      "From: Ann Smith <ann@x.org>\r\n"
      "To: a@x.org, b@x.org, c@x.org\r\n"
      "Subject: " +
          std::string(300, 's') +
          "\r\n"
          "Date: Tue, 15 Nov 1994 08:12:31 -0500\r\n"
          "Received: from mx by mx; Tue, 15 Nov 1994 08:12:31 -0500 (EST)\r\n"
          "Return-Receipt-To: rr@x.org\r\n"
          "Message-ID: <m1@x.org>\r\n"
          "In-Reply-To: <m0@x.org>\r\n"
          "X-Mailer: Test 1\r\n"
          "Content-Type: multipart/mixed; boundary=b\r\n\r\n"
          "--b\r\nContent-Type: text/plain\r\n\r\nbody text\r\n"
          "--b\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment; filename=\"r.pdf\"\r\n\r\nx\r\n"
          "--b--\r\n",
      {{"CKX-MyReceivedSigned", "1"},
       {"CKX-MySignaturesValid", "0"},
       {"CKX-MySignedBy", "Ann"},
       {"CKX-MyReceivedEncrypted", "-1"}});
  // A fixed zone one hour east of UTC, without summer time, makes the expected date exact:
  // 08:12:31 at -0500 is 13:12:31 UTC and so 14:12:31 here.
  LocalZone zone("CET-1");
  clsMail mail;
  mail.MailFile = "Mail1x.xml";
  // The message has no Cc header, and reading it must not wipe the value that is already in the
  // record.
  mail.SetMailCC("kept");
  mail.MailRead = 1;
  // An entry left from earlier: the list has to be filled anew and not added to, so the count
  // below is 1 and not 2.
  auto stale = std::make_shared<clsFile>();
  mail.MailAttachmentNames.Add(stale);
  ASSERT_TRUE(mail.SetMailFields());
  // The subject of 300 characters is cut to 252 and gets three dots, 255 in all.
  EXPECT_EQ(mail.MailSubject, std::string(252, 's') + "...");
  EXPECT_EQ(mail.MailDateSent, MakeDate(1994, 11, 15, 14, 12, 31));
  EXPECT_EQ(mail.MailFromName, "Ann Smith");
  EXPECT_EQ(mail.MailName(), "Ann Smith");
  EXPECT_EQ(mail.MailFromEmail, "ann@x.org");
  EXPECT_EQ(mail.MailTo(), "a@x.org; b@x.org; c@x.org");
  EXPECT_EQ(mail.MailCC(), "kept");
  EXPECT_EQ(mail.MailReceiptName(), "rr@x.org");
  EXPECT_EQ(mail.MailBody().substr(0, 9), "body text");
  EXPECT_EQ(mail.MailHasHTML, 0);
  EXPECT_EQ(mail.MailAttachments, 1);
  ASSERT_EQ(mail.MailAttachmentNames.count(), 1);
  EXPECT_EQ(mail.MailAttachmentNames.Item(1)->filename, "r.pdf");
  EXPECT_EQ(mail.MailMessageID(), "<m1@x.org>");
  EXPECT_EQ(mail.MailReplyToID(), "<m0@x.org>");
  EXPECT_EQ(mail.MailMailerUsed(), "Test 1");
  EXPECT_EQ(mail.MailSigned, 1);
  EXPECT_EQ(mail.MailSignedValid, 0);
  EXPECT_EQ(mail.MailSignedBy(), "Ann");
  EXPECT_EQ(mail.MailEncrypted, 0);  // only exactly "1" counts
  // No field recorded anything about decrypting, and then the result counts as good.
  EXPECT_EQ(mail.MailEncryptedOK, 1);
  EXPECT_EQ(mail.MailRead, 1);
  ASSERT_TRUE(mail.SetMailFields());  // twice gives the same
  EXPECT_EQ(mail.MailAttachmentNames.count(), 1);
}

TEST_F(MessageFilesTest, SetMailFieldsDefaultsAndFailures) {
  WriteMail("Mail2x.xml",
            "From: bob@x.org\r\nDisposition-Notification-To: dn@x.org\r\nReturn-Receipt-To: rr@x.org\r\n"
            "Date: Tue, 15 Nov 1994 08:12:31 +0000\r\nReceived: unreadable\r\nSubject: hi\r\n\r\nbody\r\n");
  clsMail mail;
  mail.MailFile = "Mail2x.xml";
  ASSERT_TRUE(mail.SetMailFields());
  EXPECT_EQ(mail.MailName(), "bob@x.org");
  // Both receipt headers are present and Disposition-Notification-To wins. The test before this
  // one shows Return-Receipt-To being used when it stands alone.
  EXPECT_EQ(mail.MailReceiptName(), "dn@x.org");
  EXPECT_EQ(mail.MailSigned, 0);
  // Validity is 1 without a recorded result, even for a mail that is not signed; the recorded "0"
  // in the test before turned it to 0.
  EXPECT_EQ(mail.MailSignedValid, 1);
  EXPECT_EQ(mail.MailEncryptedOK, 1);
  EXPECT_EQ(mail.MailSignedBy(), "");
  MailMan2 mm;
  // The Received line holds no date, so the message's own date is used. It is compared with what
  // the component gives, which keeps the check free of the machine's time zone.
  EXPECT_EQ(mail.MailDateSent, mm.LoadBundleFile(gDataPath + "Mail2x.xml")->MessageAt(0).MessageDate());

  // A file that is not there is no failure: the call answers true and leaves the fields as they
  // were.
  clsMail missing;
  missing.MailFile = "Mail3x.xml";
  missing.MailSubject = "before";
  EXPECT_TRUE(missing.SetMailFields());
  EXPECT_EQ(missing.MailSubject, "before");

  // This file exists but cannot be read as a message, and that is a failure. The record must still
  // be untouched, not half filled.
  WriteData("Mail4x.xml", "not a message file");
  clsMail broken;
  broken.MailFile = "Mail4x.xml";
  broken.MailSubject = "before";
  broken.MailAccount = "A1";
  EXPECT_FALSE(broken.SetMailFields());
  EXPECT_EQ(broken.MailSubject, "before");
  // Adding such a record keeps it with its fields.
  auto rec = std::make_shared<clsMail>(broken);
  EXPECT_TRUE(gMails.Add(rec));
  EXPECT_EQ(gMails.Item(1)->MailSubject, "before");
}

}  // namespace
}  // namespace vt::test
