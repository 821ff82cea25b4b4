// The set-up wizard's pages and the welcome window.
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QTest>
#include <QTextBrowser>

#include "platform/widgets/picture_button.h"
#include "tests/setup_dialogs/fixture.h"
#include "tests/support/clipped_text.h"
#include "ui/dialogs/frm_startup.h"
#include "ui/dialogs/frm_wiz_account.h"

namespace vt::test {
namespace {

using ui::frmWizAccount;

// The text box that a page requires (nullptr for page 6).
QLineEdit* Required(frmWizAccount& w, int page) {
  // Page 5 also has a password box, but the user name is what it requires. Page 6 falls to the
  // default, and the caller takes nullptr to mean that Next needs no entry.
  switch (page) {
    case 1: return w.txtLabel();
    case 2: return w.txtName();
    case 3: return w.txtEmail();
    case 4: return w.txtPopAddress();
    case 5: return w.txtPopUsername();
    case 7: return w.txtSMTPAddress();
    default: return nullptr;
  }
}

// Walks forward through the seven pages and, on each one that requires an entry, empties and fills
// its box to watch Next follow.
TEST(Wizard, NextIsEnabledExactlyWhenThePageHasItsEntry) {
  frmWizAccount w;
  w.Init();
  // isVisible is false for the children of a hidden window, so the page checks below need the
  // wizard shown.
  w.show();
  EXPECT_EQ(w.windowTitle(), "Mailbox Setup: step 1 of 7");
  EXPECT_FALSE(w.cmdPrevious()->isEnabled());
  for (int page = 1; page <= 7; ++page) {
    ASSERT_EQ(w.CurrentPage(), page);
    for (int p = 1; p <= 7; ++p) EXPECT_EQ(w.Frame(p)->isVisible(), p == page) << page << " " << p;
    EXPECT_EQ(w.cmdPrevious()->isEnabled(), page > 1);
    QLineEdit* box = Required(w, page);
    if (page == 5) {
      // Page 5 arrived with the address of page 3 as user name; the password may stay empty.
      EXPECT_EQ(box->text(), "x@example.org");
      EXPECT_TRUE(w.txtPopPassword()->text().isEmpty());
      EXPECT_EQ(w.txtPopPassword()->echoMode(), QLineEdit::Password);
      // Emptied so that page 5 starts from the same state as the other pages, despite the user
      // name filled in for it.
      box->clear();
    }
    if (!box) {
      EXPECT_TRUE(w.cmdNext()->isEnabled()) << "page 6 passes unchanged";
    } else {
      // A single space counts as an entry. The last step leaves the box filled, so that Next can
      // leave the page, and the address given on page 3 is the one expected on page 5.
      struct Step {
        const char* text;
        bool enabled;
      } steps[] = {{"", false}, {" ", true}, {"", false}, {page == 3 ? "x@example.org" : "value", true}};
      for (const Step& s : steps) {
        box->setText(s.text);
        EXPECT_EQ(w.cmdNext()->isEnabled(), s.enabled) << "page " << page << " text '" << s.text << "'";
        EXPECT_EQ(w.cmdNext()->isDefault(), s.enabled);
      }
    }
    EXPECT_EQ(w.cmdNext()->text(), page == 7 ? "Save" : "Next");
    EXPECT_EQ(w.NextPicture(), page == 7 ? "ok" : "next");
    // Not clicked on page 7, where it would save and end the walk before the way back is tested.
    if (page < 7) w.cmdNext()->click();
  }
  // Back from 7 to 6: "Next" again; the pages keep what was typed.
  w.cmdPrevious()->click();
  EXPECT_EQ(w.CurrentPage(), 6);
  EXPECT_EQ(w.cmdNext()->text(), "Next");
  EXPECT_EQ(w.NextPicture(), "next");
  EXPECT_EQ(w.windowTitle(), "Mailbox Setup: step 6 of 7");
  EXPECT_EQ(w.txtLabel()->text(), "value");
}

// Arriving on page 5 copies the address into an empty user name box. Once "jordan" is typed there,
// a second arrival with another address must not replace it.
TEST(Wizard, UserNameTakesTheAddressOnlyWhileEmpty) {
  frmWizAccount w;
  w.Init();
  w.txtLabel()->setText("Home");
  w.cmdNext()->click();
  w.txtName()->setText("Jordan");
  w.cmdNext()->click();
  w.txtEmail()->setText("jordan@example.org");
  w.cmdNext()->click();
  w.txtPopAddress()->setText("pop.example.org");
  w.cmdNext()->click();
  EXPECT_EQ(w.txtPopUsername()->text(), "jordan@example.org");
  w.txtPopUsername()->setText("jordan");
  // Back to page 3, a new address, forward again: the typed user name stays.
  w.cmdPrevious()->click();
  w.cmdPrevious()->click();
  w.txtEmail()->setText("other@example.org");
  // Two clicks lead from page 3 over page 4 to page 5, where the copy would happen again.
  w.cmdNext()->click();
  w.cmdNext()->click();
  EXPECT_EQ(w.txtPopUsername()->text(), "jordan");
}

// The public fields carry the values both ways: Init shows them in the controls, and only Save
// writes the controls back. After Cancel they must still hold the old values.
TEST(Wizard, SaveGivesTheTenFieldsCancelGivesNothing) {
  for (bool save : {true, false}) {
    frmWizAccount w;
    w.AccountName = "Old";
    w.AccountFrom = "Old Name";
    w.AccountEmail = "old@example.org";
    w.MailHost = "pop.old";
    w.PopUsername = "olduser";
    w.PopPassword = "oldpass";
    w.AccountPollCopy = 1;
    w.SmtpHost = "smtp.old";
    w.SmtpUsername = "smtpuser";
    w.SmtpPassword = "smtppass";
    w.Init();
    // Every page shows the mailbox's current values.
    EXPECT_EQ(w.txtLabel()->text(), "Old");
    EXPECT_EQ(w.txtPopPassword()->text(), "oldpass");
    EXPECT_TRUE(w.cbCopy()->isChecked());
    EXPECT_EQ(w.txtSMTPAddress()->text(), "smtp.old");
    w.txtLabel()->setText("New");
    // Five clicks lead from page 1 to page 6, which holds the copy box.
    for (int i = 1; i < 6; ++i) w.cmdNext()->click();
    // The box starts checked because AccountPollCopy was 1, so this click clears it and Save gives
    // 0.
    w.cbCopy()->click();
    w.cmdNext()->click();
    w.txtSMTPAddress()->setText("smtp.new");
    if (save) {
      w.cmdNext()->click();
      // TheMode tells the caller how the wizard ended: 1 after Save, 0 after Cancel.
      EXPECT_EQ(w.TheMode, 1);
      EXPECT_EQ(w.AccountName, "New");
      EXPECT_EQ(w.AccountPollCopy, 0);
      EXPECT_EQ(w.SmtpHost, "smtp.new");
      EXPECT_EQ(w.PopPassword, "oldpass");
    } else {
      w.cmdCancel()->click();
      EXPECT_EQ(w.TheMode, 0);
      EXPECT_EQ(w.AccountName, "Old");
      EXPECT_EQ(w.AccountPollCopy, 1);
      EXPECT_EQ(w.SmtpHost, "smtp.old");
    }
    // The SMTP login passes through untouched either way.
    EXPECT_EQ(w.SmtpUsername, "smtpuser");
    EXPECT_EQ(w.SmtpPassword, "smtppass");
  }
}

TEST(Wizard, HasNoCloseBoxKeepsItsPagesInPlaceAndCutsNoText) {
  frmWizAccount w;
  EXPECT_EQ(w.windowTitle(), "Mailbox Setup Wizard");
  EXPECT_FALSE(w.windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_EQ(w.Frame(1)->title(), " Mailbox Label");
  // Pages of equal place and size keep the wizard from jumping when one replaces another.
  for (int p = 2; p <= 7; ++p) EXPECT_EQ(w.Frame(p)->geometry(), w.Frame(1)->geometry());
  EXPECT_GT(w.cmdNext()->x(), w.cmdPrevious()->x());
  EXPECT_LT(w.cmdCancel()->x(), w.cmdPrevious()->x());
  EXPECT_EQ(ClippedTexts(&w), std::vector<std::string>{});
}

TEST(Startup, CreateMailboxIsTheOnlyWayOut) {
  ui::frmStartup s;
  EXPECT_EQ(s.windowTitle(), "Welcome to Veltrane!");
  EXPECT_FALSE(s.windowFlags() & Qt::WindowCloseButtonHint);
  s.show();
  EXPECT_FALSE(s.RichTextBox1()->toPlainText().isEmpty());
  // Neither Escape nor close() may hide the window; only the button does, and it sets TheMode to
  // 1.
  QTest::keyClick(&s, Qt::Key_Escape);
  s.close();
  EXPECT_TRUE(s.isVisible());
  s.cmdSave()->click();
  EXPECT_FALSE(s.isVisible());
  EXPECT_EQ(s.TheMode, 1);
}

TEST(Startup, WelcomeTextKeepsParagraphsAndBoldAndDropsControlGroups) {
  const QString html = ui::frmStartup::RtfToHtml(
      "{\\rtf1\\ansi{\\fonttbl{\\f0 Sans;}}{\\colortbl;\\red0\\green0\\blue0;}\\f0 {\\b Welcome}\\par "
      "caf\\'e9 \\{x\\}\\par}");
  // The font and colour tables leave no text behind, the bold group becomes a b element and each
  // \par a line break. The hex escape \'e9 turns into é, and the escaped braces come out as plain
  // ones.
  EXPECT_EQ(html, "<b>Welcome</b><br>caf\u00e9 {x}<br>");
  // The shipped file reads as text with its heading.
  const std::string file = VELTRANE_SOURCE_DIR "/help/startup.rtf";
  const QString shipped = ui::frmStartup::RtfToHtml(ReadFile(file));
  EXPECT_TRUE(shipped.startsWith("<b>Welcome to Veltrane!</b>")) << shipped.toStdString();
  // A backslash left over would mean that a control word had reached the reader as text.
  EXPECT_FALSE(shipped.contains('\\'));
  // Plain text is shown escaped.
  EXPECT_EQ(ui::frmStartup::RtfToHtml("a < b\nc"), "a &lt; b<br>c");
}

}  // namespace
}  // namespace vt::test
