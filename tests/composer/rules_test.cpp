// The defaults of new letters (stationery, signing) and the letter window's rules that
// need no window.
#include <gtest/gtest.h>

#include "base/dates.h"
#include "base/globals.h"
#include "core/stationery.h"
#include "records/globals.h"
#include "records/letter.h"
#include "tests/support/world.h"
#include "ui/composer/letter_rules.h"

namespace vt::test {
namespace {

// The rules under test look up mailboxes and contacts in global collections, so each test starts
// from reset globals and the same two mailboxes, and resets them again at the end to leave nothing
// to the next test. The contacts differ in mailbox and in their encryption and signing defaults,
// which lets a test tell a wrong mailbox from a wrong default.
class RulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGlobals();
    AddMailbox("A1", "Home", [](clsAccount& a) {
      a.AccountHTMLFont = "Arial";
      a.AccountHTMLSize = 3;
      a.AccountHTMLColor = 0;
      a.AccountHTMLBackground = 0xFFFFFF;
    });
    AddMailbox("A2", "Office");
    Contact("C1", "A1", "Anna@Example.org", "Anna", 1, 1);
    Contact("C2", "A1", "ben@example.org", "Ben", 0, 0);
    Contact("C3", "A2", "carl@example.org", "Carl", 1, 1);
  }
  void TearDown() override { ResetGlobals(); }
  // A contact kept in its mailbox, with its encryption and signing defaults.
  static void Contact(const std::string& key, const std::string& account, const std::string& email,
                      const std::string& name, int16_t encrypt, int16_t sign) {
    AddContact(key, account, name, email, account, [encrypt, sign](clsContact& c) {
      c.ContactEncryption = encrypt;
      c.ContactSigned = sign;
    });
  }
};

TEST_F(RulesTest, StationeryByteForByte) {
  // The whole string is compared, so a changed quote, space or attribute order fails here. The
  // background is written without a "#", the font colour with one.
  EXPECT_EQ(MakeHTMLBody("A1"), "<BODY bgcolor=FFFFFF><FONT face='Arial' size=3 color=#000000></FONT></BODY></HTML>");
  // HTML off: no starting body, the stationery all the same.
  EXPECT_EQ(SetHTMLBody("A1"), "");
  // Item gives access to the stored mailbox itself, so the change is seen by the next call without
  // adding the mailbox again.
  gAccounts.Item("A1")->AccountHTMLUse = 1;
  EXPECT_EQ(SetHTMLBody("A1"), MakeHTMLBody("A1"));
  auto a = gAccounts.Item("A1");
  a->AccountHTMLPicture = "/home/u/paper.jpg";
  // The colour number holds red in its lowest byte, while the markup puts red first: 255 is
  // 0x0000FF and comes out as #FF0000. The background values used in this test read the same in
  // either byte order, so they do not check the order for bgcolor.
  a->AccountHTMLColor = 255;  // pure red
  a->AccountHTMLBold = 1;
  a->AccountHTMLItalic = 1;
  a->AccountHTMLSize = 5;
  a->AccountHTMLBackground = 0x00FF00;
  EXPECT_EQ(MakeHTMLBody("A1"),
            "<BODY background=\"/home/u/paper.jpg\" bgcolor=00FF00><FONT face='Arial' size=5 color=#FF0000>"
            "<b><i></i></b></FONT></BODY></HTML>");
  // Each style has its own pair of tags, so without italic the bold pair stands alone and empty.
  a->AccountHTMLItalic = 0;
  EXPECT_NE(MakeHTMLBody("A1").find("color=#FF0000><b></b></FONT>"), std::string::npos);
  EXPECT_EQ(MakeHTMLBody("nobody"), "");
  EXPECT_EQ(SetHTMLBody("nobody"), "");
}

TEST_F(RulesTest, SigningDefaultFromTheMailboxContact) {
  // The address is trimmed and compared without regard to case before the contact's default is
  // returned.
  EXPECT_EQ(ContactSetSigned("A1", "  anna@EXAMPLE.org "), 1);
  EXPECT_EQ(ContactSetSigned("A1", "ben@example.org"), 0);
  EXPECT_EQ(ContactSetSigned("A1", "carl@example.org"), 0);  // another mailbox's contact
  EXPECT_EQ(ContactSetSigned("A2", "carl@example.org"), 1);
  // Two recipients give 0 even though Anna's own default is 1.
  EXPECT_EQ(ContactSetSigned("A1", "anna@example.org; ben@example.org"), 0);
  EXPECT_EQ(ContactSetSigned("A1", ""), 0);
}

// The answer has three values: 1 sets the encryption option, 0 clears it and -1 leaves it alone.
// Unlike the signing default, which is 0 when no contact matches, a missing contact here must not
// undo what the user chose.
TEST_F(RulesTest, EncryptionFollowUpOfPickedRecipients) {
  const struct {
    const char* to;
    const char* account;
    int16_t want;
  } cases[] = {
      {"anna@example.org", "A1", 1},                    // one contact who wants encryption
      {"ben@example.org", "A1", 0},                     // one contact without: cleared
      {" BEN@example.org ", "A1", 0},                   // trimmed, any case
      {"anna@example.org; ben@example.org", "A1", -1},  // two: left as it was
      {"stranger@example.org", "A1", -1},               // no contact
      {"carl@example.org", "A1", -1},                   // a contact of another mailbox
      {"", "A1", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(ui::EncryptionFollowUp(c.to, c.account), c.want) << c.to;
}

TEST_F(RulesTest, ReceiptsOfASend) {
  // Both ";" and "," separate addresses, and the trailing comma makes no empty receipt. The order
  // is To, CC, BCC, and Item counts from 1. The name comes from a contact of the mailbox, or is
  // the address itself where there is none, while the address stays as it was typed.
  clsReceipts r = ui::BuildReceipts("anna@example.org;x@example.org,", "", "bcc@example.org", "A1");
  ASSERT_EQ(r.count(), 3);
  EXPECT_EQ(r.Item(1)->ReceiptEmail, "anna@example.org");
  EXPECT_EQ(r.Item(1)->ReceiptName, "Anna");
  EXPECT_EQ(r.Item(2)->ReceiptEmail, "x@example.org");
  EXPECT_EQ(r.Item(2)->ReceiptName, "x@example.org");
  EXPECT_EQ(r.Item(3)->ReceiptEmail, "bcc@example.org");
  for (const auto& one : r.All()) EXPECT_EQ(one->ReceiptStatus, 0);
  // An address written twice gets two receipts; nothing gives none.
  EXPECT_EQ(ui::BuildReceipts("a@x.org", "a@x.org", "", "A1").count(), 2);
  EXPECT_EQ(ui::BuildReceipts("", "", "", "A1").count(), 0);
}

TEST_F(RulesTest, ReceiptRowsBandAndCaption) {
  // Four receipts cover the four statuses, added out of order so that the sorting shows. Every one
  // has a date, yet the rows for 0 and -2 show a blank for the time received.
  clsLetter l;
  l.LetterAccount = "A1";
  auto add = [&](const std::string& email, int16_t status) {
    auto r = std::make_shared<clsReceipt>();
    r->ReceiptEmail = email;
    r->ReceiptStatus = status;
    r->ReceiptDate = Now();
    r->ReceiptMailer = "Mailer 1";
    l.LetterReceipts.Add(r);
  };
  add("zed@example.org", -2);
  add("anna@example.org", 1);
  add("bob@example.org", -1);
  add("alice@example.org", 0);
  const auto rows = ui::ReceiptRows(l);
  ASSERT_EQ(rows.size(), 4u);
  // Ordered by name, letter case not counting: the bare address "alice@...", then "Anna"
  // (a contact's label), then the other bare addresses.
  EXPECT_EQ(rows[0].email, "alice@example.org");
  EXPECT_EQ(rows[0].status, "Unknown");
  EXPECT_EQ(rows[0].received, " ");
  EXPECT_EQ(rows[1].name, "Anna");
  EXPECT_EQ(rows[1].status, "Read");
  EXPECT_EQ(rows[1].icon, "read");
  // Finding the prefix at position 0 means the text starts with it; the clock time after it is
  // left open.
  EXPECT_EQ(rows[1].received.rfind("Today at ", 0), 0u) << rows[1].received;
  EXPECT_EQ(rows[2].status, "Deleted");
  EXPECT_EQ(rows[2].icon, "deleted");
  EXPECT_EQ(rows[3].email, "zed@example.org");
  EXPECT_EQ(rows[3].status, "Unknown");
  EXPECT_EQ(rows[3].icon, "unknown");
  EXPECT_EQ(rows[3].received, " ");
  // The summary counts "another reply" as a failure.
  EXPECT_EQ(ui::ReceiptsPicture(l.GetReceiptsStatus()), "error");
  EXPECT_EQ(ui::ReceiptsPicture(1), "verified");
  EXPECT_EQ(ui::ReceiptsPicture(0), "unknown");

  l.LetterResult = 1;
  l.LetterDateSent = Now();
  ui::SendBand band = ui::SendBandOf(l);
  EXPECT_EQ(band.picture, "verified");
  EXPECT_EQ(band.text, "Letter sent successfully today at " + modApplication::ClockTime(l.LetterDateSent));
  // Dates count in days, so subtracting 1 gives the same time yesterday. Today and yesterday are
  // named in words, and an older day is shown as a short date.
  l.LetterDateSent = Now() - 1;
  EXPECT_EQ(ui::SendBandOf(l).text.rfind("Letter sent successfully yesterday at ", 0), 0u);
  l.LetterDateSent = Now() - 10;
  EXPECT_EQ(ui::SendBandOf(l).text, "Letter sent successfully " + modApplication::ShortDate(l.LetterDateSent) + " at " +
                                        modApplication::ClockTime(l.LetterDateSent));
  // The date is still set, but without a successful result the text leaves it out.
  l.LetterResult = -1;
  EXPECT_EQ(ui::SendBandOf(l).picture, "error");
  EXPECT_EQ(ui::SendBandOf(l).text, "Error - the letter could not be sent");
  l.LetterResult = 0;
  EXPECT_EQ(ui::SendBandOf(l).picture, "caution");
  EXPECT_EQ(ui::SendBandOf(l).text, "Unknown status - no sent results were received for this letter");

  // The template flag changes the caption of an unsent letter only: status 2 reads "Sent" even
  // with the flag set. An unknown mailbox drops the "from" part.
  EXPECT_EQ(ui::LetterCaption(0, false, "A1"), "Draft letter from Home");
  EXPECT_EQ(ui::LetterCaption(0, true, "A1"), "Template letter from Home");
  EXPECT_EQ(ui::LetterCaption(2, true, "A1"), "Sent letter from Home");
  EXPECT_EQ(ui::LetterCaption(0, false, "gone"), "Draft letter");
  // Signing takes precedence over encryption when both are on.
  EXPECT_EQ(ui::LetterIconKey(true, true), "signed");
  EXPECT_EQ(ui::LetterIconKey(false, true), "encrypted");
  EXPECT_EQ(ui::LetterIconKey(false, false), "mail");
}

TEST_F(RulesTest, AddressesWithLineBreaksOrAngleBracketsAreRefused) {
  for (const char* ok : {"", "a@example.org", "a@example.org; b@example.org, c@example.org"})
    EXPECT_TRUE(ui::AddressTextAllowed(ok)) << ok;
  // A line break would start a header line of its own, as "Bcc:" does in the first case, so CR and
  // LF are each refused. Either angle bracket is refused too, even in the usual form of a name
  // with its address.
  for (const char* bad : {"a@example.org\r\nBcc: x@evil.test", "a@example.org\nb@example.org", "Anna <a@example.org>",
                          "a@example.org>", "\r"})
    EXPECT_FALSE(ui::AddressTextAllowed(bad)) << bad;
}

TEST_F(RulesTest, StampOfTheLetterStates) {
  clsLetter l;
  // The time is taken once, so that the stamp and the expected text come from the same moment.
  const OleDate now = Now();
  l.LetterStatus = kLetterDraft;
  ui::StampLetter(l, now);
  EXPECT_EQ(l.LetterTimeString, "Z");
  l.LetterTemplate = 1;
  ui::StampLetter(l, now);
  EXPECT_EQ(l.LetterTimeString, "A");
  // With the flag cleared, the queued letter's stamp is checked without the template's "A" coming
  // into it.
  l.LetterTemplate = 0;
  l.LetterStatus = kLetterQueued;
  ui::StampLetter(l, now);
  EXPECT_EQ(l.LetterTimeString, modApplication::GetDateStamp(now));
  // A sent letter keeps its date.
  l.LetterStatus = kLetterSent;
  // A fixed date far from now shows that neither the date nor the stamp is taken from the second
  // argument once the letter is sent.
  l.LetterDate = 40000;
  ui::StampLetter(l, now);
  EXPECT_EQ(static_cast<double>(l.LetterDate), 40000.0);
  EXPECT_EQ(l.LetterTimeString, modApplication::GetDateStamp(OleDate{40000}));
}

}  // namespace
}  // namespace vt::test
