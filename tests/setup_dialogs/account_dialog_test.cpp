// The mailbox properties dialog and its style page, over public copies of a mailbox.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTest>
#include <QTextEdit>

#include "base/counted_text.h"
#include "platform/widgets/picture_button.h"
#include "records/contact.h"
#include "tests/setup_dialogs/fixture.h"
#include "tests/support/clipped_text.h"
#include "tests/support/time_limits.h"
#include "ui/dialogs/frm_account.h"
#include "ui/hooks/window_hooks.h"

namespace vt::test {
namespace {

using ui::frmAccount;

// Drives a mailbox properties dialog as a user would and checks what ends up in its boxes, its own
// copy of the mailbox, the stored record and the status files. Tests adjust the stored mailbox
// first, then open the dialog, which loads those values, and finish with Command1 to save or
// Command2 to cancel. Saved values are read back from the dialog's own fields, because copying
// them into the stored record is left to the caller. Message boxes, colour pickers and file
// pickers are answered and recorded by the fixture, so nothing waits for a person.
class AccountDialog : public SetupTest {
 protected:
  // The base set-up runs first because AddNewMailbox comes from the fixture. The key "10001x"
  // returns in the status and log file names and in the contacts below, so changing it here means
  // changing it there.
  void SetUp() override {
    SetupTest::SetUp();
    mailbox_ = AddNewMailbox("10001x", "Home");
    mailbox_->MailHost = "pop.example.org";
    mailbox_->PopUsername = "home";
    mailbox_->PopPassword = "pw";
    mailbox_->SmtpHost = "smtp.example.org";
  }
  // The address book hook outlives a single test, and the recipients test installs a lambda that
  // refers to its own locals. Clearing it here keeps a later test from calling into a finished
  // one.
  void TearDown() override {
    ui::windowHooks().addressBook = nullptr;
    SetupTest::TearDown();
  }
  // FromAccount comes before Init and show, so record fields that a test wants to see in the boxes
  // must be set before this call. The wait for activation matters to tests that move the focus,
  // since focus events need an active window. A failed wait is reported with EXPECT because ASSERT
  // cannot be used in a function that returns a value.
  std::unique_ptr<frmAccount> Open() {
    auto d = std::make_unique<frmAccount>();
    d->FromAccount(*mailbox_);
    d->Init();
    d->show();
    d->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(d.get(), vt::test::kHangLimitMs));
    return d;
  }
  // The stored record itself, not a copy: saving clears its default flag, and the tab timer reads
  // its polling setting while the dialog is open.
  std::shared_ptr<clsAccount> mailbox_;
};

TEST_F(AccountDialog, SecureMovesOnlyTheStandardPopPort) {
  auto d = Open();
  d->SelectTab("receiving");
  EXPECT_EQ(d->txtPOPPort->text(), "110");
  // Each click toggles the box (off, on, off, ...); a port the user typed stays.
  struct Case {
    const char* typed;
    const char* after;
  } cases[] = {{"110", "995"},  {"995", "110"},   {"24995", "24995"}, {"24110", "24110"},
               {" 110", "995"}, {"1234", "1234"}, {"", ""},           {"abc", "abc"}};
  // One dialog serves all the rows, so their order decides whether a click turns the box on or
  // off. The first row is switched on (110 becomes 995), the second off (995 becomes 110), and "
  // 110" falls on an on-click again. Inserting a single row would flip the direction of those
  // after it.
  for (const Case& c : cases) {
    d->txtPOPPort->setText(c.typed);
    d->cbPOPSecure->click();
    EXPECT_EQ(d->txtPOPPort->text(), c.after) << c.typed;
  }
  // The SMTP boxes leave their ports alone.
  d->cbSMTPSecure->click();
  EXPECT_EQ(d->txtSMTPPort->text(), "25");
}

TEST_F(AccountDialog, LeavingTheServerAndUserFillsOnlyEmptyBoxes) {
  struct Case {
    const char* smtpBefore;
    const char* smtpAfter;
    const char* emailBefore;
    const char* emailAfter;
  } cases[] = {{"", "pop.new", "", "newuser"}, {"smtp.kept", "smtp.kept", "kept@x", "kept@x"}};
  for (const Case& c : cases) {
    auto d = Open();
    d->SelectTab("receiving");
    d->txtSMTPServer->setText(c.smtpBefore);
    d->txtEmail->setText(c.emailBefore);
    // The box must hold the focus before the text is set, because setText alone moves no focus and
    // the fill happens on leaving the box.
    d->txtPopServer->setFocus();
    d->txtPopServer->setText("pop.new");
    d->txtUsername->setFocus();  // leaves the server box
    d->txtUsername->setText("newuser");
    d->txtPassword->setFocus();  // leaves the user box
    EXPECT_EQ(d->txtSMTPServer->text(), c.smtpAfter);
    EXPECT_EQ(d->txtEmail->text(), c.emailAfter);
  }
}

TEST_F(AccountDialog, QuickSetupMirrorsFeedTheReceivingPage) {
  auto d = Open();
  EXPECT_EQ(ClippedTexts(d.get()), std::vector<std::string>{});
  // The keys land after the loaded "pop.example.org", so the single "2" must reach the other page
  // as "pop.example.org2".
  QTest::keyClicks(d->txtPOPServer2, "2");
  EXPECT_EQ(d->txtPopServer->text(), "pop.example.org2");
  d->SelectTab("receiving");
  d->txtPopServer->setText("pop.other");
  d->SelectTab("general");
  EXPECT_EQ(d->txtPOPServer2->text(), "pop.other");
  d->Command1->click();
  EXPECT_EQ(d->TheMode, 1);
  EXPECT_EQ(d->MailHost, "pop.other");
  // Masked password boxes.
  EXPECT_EQ(d->txtPassword->echoMode(), QLineEdit::Password);
  EXPECT_EQ(d->txtPassword2->echoMode(), QLineEdit::Password);
  EXPECT_EQ(d->txtSMTPPassword->echoMode(), QLineEdit::Password);
  EXPECT_EQ(d->txtSMTPPassword2->echoMode(), QLineEdit::Password);
}

// The receive status starts as "Error", so reading "OK" after the first refused save shows that
// the file was rewritten even though the save did not go through.
TEST_F(AccountDialog, ClosingChecksRefuseAfterTheStatusFilesWereReset) {
  (void)modTools::WriteCountedText("Error", gDataPath + "Temp/StatusReceive10001x.dat");
  struct Case {
    // A pointer to member lets a row name the box to spoil, while the dialog it belongs to is
    // created later inside the loop.
    QLineEdit* frmAccount::*box;
    const char* text;
    // Holds the full message expected for the row, compared with the recorded request below.
    const char* tab;
  } cases[] = {
      {&frmAccount::txtName, "", "You must specify a name for this account!"},
      {&frmAccount::txtEmail, "", "You must specify an email address!"},
      {&frmAccount::txtFrom, "", "You must specify your name!"},
      {&frmAccount::txtPOPPort, "11O", "The POP server's port must be a whole number from 1 to 65535!"},
      {&frmAccount::txtSMTPPort, "", "The SMTP server's port must be a whole number from 1 to 65535!"},
      {&frmAccount::txtSMTP2Port, "70000", "The alternate SMTP server's port must be a whole number from 1 to 65535!"},
  };
  for (const Case& c : cases) {
    // Requests pile up in the fixture across rows, so they are emptied to make the count of one
    // below mean this row's refusal alone. The port rows fail in different ways: "11O" ends in a
    // letter, the next is empty, and 70000 is above 65535.
    boxes().requests.clear();
    auto d = Open();
    (d.get()->*c.box)->setText(c.text);
    d->Command1->click();
    EXPECT_TRUE(d->isVisible()) << c.tab;
    // The mode is already 1 although the save was refused, so it does not by itself prove that
    // values were copied. Command2 sets it back to 0.
    EXPECT_EQ(d->TheMode, 1);
    ASSERT_EQ(boxes().requests.size(), 1u);
    EXPECT_EQ(boxes().requests[0].text, c.tab);
    EXPECT_EQ(boxes().requests[0].title, "");
    EXPECT_EQ(boxes().requests[0].icon, MsgIcon::Exclamation);
    EXPECT_EQ(modTools::ReadCountedText(gDataPath + "Temp/StatusReceive10001x.dat"), "OK");
    EXPECT_EQ(modTools::ReadCountedText(gDataPath + "Temp/StatusSend10001x.dat"), "OK");
    EXPECT_EQ(d->MailHost, "pop.example.org") << "nothing copied while refused";
    // Cancel after a refused Save closes without copying.
    d->Command2->click();
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(d->TheMode, 0);
  }
  // A refused Save, fixed, then the close box: checked again and copied like a Save.
  auto d = Open();
  d->txtName->clear();
  d->Command1->click();
  d->txtName->setText("Renamed");
  // Command1 is not clicked a second time, so closing alone has to carry the new name into
  // AccountName.
  d->close();
  EXPECT_FALSE(d->isVisible());
  EXPECT_EQ(d->AccountName, "Renamed");
}

TEST_F(AccountDialog, DayCountsOutsideTheirRangeComeBackAsDefaults) {
  struct Case {
    // Values from 0 to 99 are kept. Outside that, junk days become 7 and sent days 14: the last
    // row steps just past both ends, with -1 and 100.
    int16_t junk, sent, junkOut, sentOut;
  } cases[] = {{150, 150, 7, 14}, {99, 99, 99, 99}, {0, 0, 0, 0}, {-1, 100, 7, 14}};
  for (const Case& c : cases) {
    mailbox_->AccountJunkDays = c.junk;
    mailbox_->AccountSentDays = c.sent;
    auto d = Open();
    d->Command1->click();
    EXPECT_EQ(d->AccountJunkDays, c.junkOut);
    EXPECT_EQ(d->AccountSentDays, c.sentOut);
  }
}

TEST_F(AccountDialog, SavingTheDefaultClearsTheFlagEverywhere) {
  // Both records start as default, so the clearing is visible on the edited mailbox as well as on
  // the other one.
  auto other = AddNewMailbox("10002x", "Other");
  other->AccountDefault = 1;
  mailbox_->AccountDefault = 1;
  auto d = Open();
  d->Command1->click();
  EXPECT_EQ(other->AccountDefault, 0);
  EXPECT_EQ(mailbox_->AccountDefault, 0);
  EXPECT_EQ(d->AccountDefault, 1) << "the caller sets it again on this mailbox";
}

TEST_F(AccountDialog, StyleSizesFollowTheIndexPlusTwoRule) {
  struct Case {
    int16_t stored;
    const char* shown;  // "" when no entry is selected
    // The marker is -2 because -1 already means a list with nothing selected.
    int chooseIndex;    // -2: leave the list alone
    int16_t saved;
  } cases[] = {{3, "10", -2, 3}, {3, "10", 6, 8}, {0, "8", -2, 2}, {1, "", -2, 1}, {9, "8", -2, 2}, {8, "36", -2, 8}};
  // The list index is the stored size minus two, and saving adds the two back. Stored 3 selects
  // index 1, "10", and choosing index 6 saves 8. Stored 1 gives index -1, so nothing is selected
  // and 1 is saved again. Stored 0 and 9 fall back to the first entry, "8", and come back as 2.
  for (const Case& c : cases) {
    mailbox_->AccountHTMLSize = c.stored;
    auto d = Open();
    EXPECT_EQ(d->cmdSize->currentText(), c.shown) << c.stored;
    if (c.chooseIndex != -2) d->cmdSize->setCurrentIndex(c.chooseIndex);
    d->Command1->click();
    EXPECT_EQ(d->AccountHTMLSize, c.saved) << c.stored;
  }
}

TEST_F(AccountDialog, StyleButtonsAndColours) {
  mailbox_->AccountHTMLColor = 0x123456;
  mailbox_->AccountHTMLBackground = 0x00FF00;
  mailbox_->AccountHTMLPicture = "/pictures/old.jpg";
  mailbox_->AccountHTMLFont = "No Such Font Here";
  auto d = Open();
  EXPECT_EQ(d->cmdFont->currentText(), "No Such Font Here");
  // Bold twice is off again; italic once is on.
  d->cmdHTMLBold->click();
  d->cmdHTMLBold->click();
  d->cmdHTMLItalic->click();
  // The text colour dialog starts at the current colour; the background one at white, and
  // a background colour clears the picture.
  boxes().colours = {0x0000FF, 0x00FFFF};
  // The queued colours are handed out in click order, the first to the text and the second to the
  // background. With both used up, the later colour clicks count as cancelled.
  d->cmdHTMLColor->click();
  d->cmdHTMLBack->click();
  ASSERT_EQ(boxes().requests.size(), 2u);
  EXPECT_EQ(boxes().requests[0].initial, std::to_string(0x123456));
  EXPECT_EQ(boxes().requests[1].initial, std::to_string(0xFFFFFF));
  EXPECT_EQ(d->AccountHTMLColor, 0x0000FF);
  EXPECT_EQ(d->AccountHTMLBackground, 0x00FFFF);
  EXPECT_EQ(d->AccountHTMLPicture, "");
  // Picture: the first click opens the file dialog (nothing set); a picture leaves the
  // background colour; the next click clears it without a dialog.
  boxes().paths = {"/pictures/new.gif"};
  d->cmdPicture->click();
  EXPECT_EQ(d->AccountHTMLPicture, "/pictures/new.gif");
  EXPECT_EQ(boxes().requests.back().title, "Background Picture...");
  EXPECT_EQ(d->AccountHTMLBackground, 0x00FFFF);
  // The count is taken before the clearing click, so an unchanged count afterwards shows that no
  // file dialog was asked for.
  const size_t asked = boxes().requests.size();
  d->cmdPicture->click();
  EXPECT_EQ(d->AccountHTMLPicture, "");
  EXPECT_EQ(boxes().requests.size(), asked);
  // Cancelled colour dialogs change nothing.
  d->cmdHTMLColor->click();
  d->cmdHTMLBack->click();
  EXPECT_EQ(d->AccountHTMLColor, 0x0000FF);
  EXPECT_EQ(d->AccountHTMLBackground, 0x00FFFF);
  // Unchecking the HTML format leaves every style control usable.
  d->cbxHTMLUse->setChecked(true);
  // The box is forced on first, so this click is an uncheck whatever the mailbox had stored.
  d->cbxHTMLUse->click();
  for (QWidget* w : {static_cast<QWidget*>(d->cmdFont), static_cast<QWidget*>(d->cmdSize),
                     static_cast<QWidget*>(d->cmdHTMLBold), static_cast<QWidget*>(d->cmdPicture)})
    EXPECT_TRUE(w->isEnabled());
  d->txtSignature->setPlainText("-- \nJordan");
  d->Command1->click();
  EXPECT_EQ(d->AccountHTMLBold, 0);
  EXPECT_EQ(d->AccountHTMLItalic, 1);
  EXPECT_EQ(d->AccountHTMLUse, 0);
  EXPECT_EQ(d->AccountHTMLFont, "No Such Font Here");
  EXPECT_EQ(d->AccountSignature, "-- \nJordan");
}

TEST_F(AccountDialog, LogsAndTabIconsShowTheLastResults) {
  (void)modTools::WriteCountedText("POP3 connection refused", gDataPath + "Temp/LogReceive10001x.dat");
  mailbox_->AccountReceiveMsg = "Error";
  mailbox_->AccountSendMsg = "OK";
  auto d = Open();
  EXPECT_EQ(d->txtReceiveLog->toPlainText(), "POP3 connection refused");
  EXPECT_EQ(d->txtSendLog->toPlainText(), "");
  EXPECT_EQ(d->TabIcon("receiving"), "caution");
  EXPECT_EQ(d->TabIcon("sending"), "verified");
  // The timer blinks the failed receive and shows "send" steadily.
  d->tmrTabs_Timer();
  EXPECT_EQ(d->TabIcon("receiving"), "receive");
  d->tmrTabs_Timer();
  EXPECT_EQ(d->TabIcon("receiving"), "caution");
  EXPECT_EQ(d->TabIcon("sending"), "send");
  // Polling off in the stored record: steady pictures.
  mailbox_->AccountPoll = 0;
  // Two ticks are needed to tell steady from blinking: the icon stands at "caution", so a blinking
  // tab would show "receive" and then "caution" again, while a steady one stays on "receive".
  d->tmrTabs_Timer();
  d->tmrTabs_Timer();
  EXPECT_EQ(d->TabIcon("receiving"), "receive");
}

TEST_F(AccountDialog, RecipientsGoThroughTheAddressBook) {
  auto contact = [](const std::string& key, const std::string& email, int16_t response) {
    auto c = std::make_shared<clsContact>();
    c->SetContactKey(key);
    c->ContactAccountKey = "10001x";
    c->ContactFolder = "10001x";
    c->SetContactEmail(email);
    c->ContactResponse = response;
    gContacts.Add(c);
    return c;
  };
  auto ann = contact("20001x", "ann@example.org", 1);
  auto bob = contact("20002x", "Bob@Example.org", 0);
  auto cat = contact("20003x", "cat@example.org", 1);
  std::vector<std::string> shown;
  ui::AddressBookResult answer;
  // The answer is captured by reference, so assigning it between clicks changes what the next
  // click receives. The addresses offered and the mailbox key are logged as one string.
  ui::windowHooks().addressBook = [&](QWidget*, const std::string& addresses, const std::string& key) {
    shown.push_back(addresses + "|" + key);
    return answer;
  };
  auto d = Open();
  d->cbForward->click();
  d->cbResponse->click();
  EXPECT_TRUE(d->cmdAddresses->isEnabled());
  // Forwarding: an empty answer keeps the typed list; a list replaces it.
  d->txtForward->setPlainText("typed@example.org");
  d->cmdAddresses->click();
  EXPECT_EQ(d->txtForward->toPlainText(), "typed@example.org");
  answer = {"ann@example.org; bob@example.org", 1};
  d->cmdAddresses->click();
  EXPECT_EQ(d->txtForward->toPlainText(), "ann@example.org; bob@example.org");
  EXPECT_EQ(gReady, 1);
  // Away: the current recipients are offered; OK sets them case-insensitively, at once.
  answer = {"bob@example.org", 1};
  d->cmdResponders->click();
  EXPECT_EQ(shown.back(), "ann@example.org; cat@example.org|10001x");
  EXPECT_EQ(ann->ContactResponse, 0);
  EXPECT_EQ(bob->ContactResponse, 1);
  EXPECT_EQ(cat->ContactResponse, 0);
  // An empty list with 0 is a cancel. Taken as a real answer, it would have cleared the flag just
  // set.
  answer = {"", 0};
  d->cmdResponders->click();
  EXPECT_EQ(bob->ContactResponse, 1) << "the address book's cancel changes nothing";
  d->Command2->click();
  EXPECT_EQ(bob->ContactResponse, 1) << "the dialog's Cancel does not undo it";
  EXPECT_EQ(d->TheMode, 0);
}

TEST_F(AccountDialog, CountsAsAnEditingWindowWhileOpen) {
  EXPECT_EQ(gNumWindows, 0);
  {
    auto d = Open();
    EXPECT_EQ(gNumWindows, 1);
    d->Command2->click();
    // The count drops when the window closes, while the dialog object still exists. The check
    // after the block shows that destroying it does not subtract a second time, which would give
    // -1.
    EXPECT_EQ(gNumWindows, 0);
  }
  EXPECT_EQ(gNumWindows, 0);
}

}  // namespace
}  // namespace vt::test
