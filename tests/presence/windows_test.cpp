// The message, chat and popup windows on the main window: opened by the queues and the
// contacts pane, driven through their controls.
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <map>

#include "base/dates.h"
#include "pipeline/intake.h"
#include "platform/mail/mail_message.h"
#include "platform/shell/dialogs.h"
#include "platform/sound/sound.h"
#include "platform/widgets/picture_button.h"
#include "platform/widgets/twips.h"
#include "presence/presence.h"
#include "presence/system_letters.h"
#include "tests/mainwin/window_fixture.h"
#include "ui/contacts/contacts_pane.h"
#include "ui/presence/frm_chat.h"
#include "ui/presence/frm_message.h"
#include "ui/presence/popups.h"
#include "ui/presence/presence_windows.h"

namespace vt::test {
namespace {

// Collects the windows of type W that are on screen now. A window that was closed but not yet
// deleted is hidden, so it is not counted. The order is that of Qt's list of top-level widgets,
// not of opening, so tests with several windows tell them apart by title, by name or by absolute
// distance.
template <class W>
std::vector<W*> Open() {
  std::vector<W*> out;
  for (QWidget* t : QApplication::topLevelWidgets())
    if (auto* w = qobject_cast<W*>(t); w && w->isVisible()) out.push_back(w);
  return out;
}

// The alert sound's requests so far (its wave file lies beside this program, as beside the
// client's).
int AlertsPlayed() {
  // The count covers the whole recording, not one test step, so a test takes it before an action
  // and compares afterwards. Each match adds one, because the bool of the two comparisons counts
  // as 0 or 1. The leading slash makes the whole file name match, not just its end.
  int n = 0;
  for (const std::string& path : recordingSound()->played)
    n += path.ends_with("/ding.wav") || path.ends_with("/Windows XP Exclamation.wav");
  return n;
}

// Closes the three kinds of presence window and leaves the main window open. The loop runs over a
// copy of Qt's widget list, so closing a window inside it does not disturb the iteration.
void CloseAll() {
  for (QWidget* t : QApplication::topLevelWidgets())
    if (qobject_cast<ui::frmMessage*>(t) || qobject_cast<ui::frmChat*>(t) || qobject_cast<ui::PopupWindow*>(t))
      t->close();
  // A deferred delete normally waits for control to return to an event loop, which a test body
  // does not do. Sending these events by hand destroys the closed windows at this point.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Fixture with one contact, Bob of account A1, and a PresenceWindows object tied to the main
// window. Tests feed in parsed mail through MessageReceive or ChatReceive, work the windows that
// open, and read what was sent from gLetters.
class PresenceWindowsTest : public WindowTest {
 protected:
  // The base set-up goes first, since the lines after it use gDataPath and the main window.
  void SetUp() override {
    WindowTest::SetUp();
    std::filesystem::create_directories(gDataPath + "Temp");
    auto c = std::make_shared<clsContact>();
    c->SetContactKey("C1");
    c->ContactAccountKey = "A1";
    c->SetContactName("Bob");
    c->SetContactEmail("bob@b.test");
    c->ContactZovazod = 1;
    gContacts.Add(c);
    // The same record as the one in gContacts, kept so that a test can watch ContactInChat change
    // on it.
    bob_ = c;
    presence_ = std::make_unique<ui::PresenceWindows>(w());
    gMainVisible = 1;
  }
  // Takes things down in reverse order: the windows go while presence_ is still there, and
  // presence_ goes before the base class ends the main window it was built on.
  void TearDown() override {
    CloseAll();
    presence_.reset();
    WindowTest::TearDown();
  }
  // Builds the mail as raw MIME and parses it, so the tests start from what a received message
  // gives. The sender's name goes into the From header as it stands, which lets a test pass an
  // encoded word. The date is fixed, so that an alert's title can be worked out in advance.
  static MailMessage Msg(const std::string& subject, const std::string& body, const std::string& from = "Bob") {
    std::string mime = "From: " + from + " <bob@b.test>\r\nTo: me@a.test\r\nSubject: " + subject +
                       "\r\nX-Mailer: Veltrane 1.0.0\r\nDate: Mon, 14 Dec 2026 17:04:00 +0000\r\n"
                       "Content-Type: text/plain; charset=utf-8\r\n\r\n" +
                       body;
    return *MailMessage::FromMime(mime);
  }
  // Finds letters of one kind by comparing their subject with the system subject of that kind, and
  // returns them in the order of gLetters, whose items are numbered from 1.
  static std::vector<std::shared_ptr<clsLetter>> Letters(SystemKind kind) {
    std::vector<std::shared_ptr<clsLetter>> out;
    for (int32_t i = 1; i <= gLetters.count(); ++i)
      if (gLetters.Item(i)->LetterSubject == SystemSubject(kind)) out.push_back(gLetters.Item(i));
    return out;
  }
  std::shared_ptr<clsContact> bob_;
  std::unique_ptr<ui::PresenceWindows> presence_;
};

TEST_F(PresenceWindowsTest, ReceivedMessageIsAnsweredAboveItsTextAndEnterSends) {
  const std::string subject = SystemSubject(SystemKind::Message);
  w().MessageReceive(subject, Msg(subject, "Lunch at <b>noon</b>?\r\nOr later"), "A1");
  // Receiving alone is not relied on to open the window; the test runs the queue's timer routine
  // itself instead of waiting for it.
  tmrMessagesTimer();
  auto windows = Open<ui::frmMessage>();
  ASSERT_EQ(windows.size(), 1u);
  ui::frmMessage* m = windows[0];
  EXPECT_EQ(m->windowTitle(), "Message from Bob");
  EXPECT_EQ(m->txtMessage()->toPlainText(), "Lunch at <b>noon</b>?\nOr later") << "markup stays text";
  EXPECT_TRUE(m->txtMessage()->isReadOnly());
  EXPECT_EQ(m->lblTo()->text(), "Home");
  EXPECT_FALSE(m->lblTime()->text().isEmpty());
  EXPECT_TRUE(m->JBReply()->isVisible());
  EXPECT_FALSE(m->JBSend()->isVisible());
  EXPECT_EQ(gNumWindows, 1);

  // The reply happens in the same window, so m stays valid and the checks below see its title and
  // buttons change over to composing.
  QTest::keyClick(m->JBReply(), Qt::Key_Return);  // Reply is the default button
  EXPECT_EQ(m->windowTitle(), "Message to Bob");
  EXPECT_TRUE(m->JBSend()->isVisible());
  EXPECT_FALSE(m->txtMessage()->isReadOnly());
  QTest::keyClicks(m->txtMessage(), "Noon is fine");
  // In this box Enter sends instead of adding a line. The window then closes, so m must not be
  // used after the deferred deletes on the next line.
  QTest::keyClick(m->txtMessage(), Qt::Key_Return);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(Open<ui::frmMessage>().empty());
  EXPECT_EQ(gNumWindows, 0);
  auto sent = Letters(SystemKind::Message);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]->LetterTo, "bob@b.test");
  EXPECT_EQ(sent[0]->LetterAccount, "A1");
  // The typed text comes first, then an empty line, then the original. The edit box held the
  // original with bare line feeds, while the letter has CRLF throughout.
  EXPECT_EQ(sent[0]->LetterBodyText, "Noon is fine\r\n\r\nLunch at <b>noon</b>?\r\nOr later");
}

// A sender's name that came with a mark steering the direction of text shows without it.
TEST_F(PresenceWindowsTest, CaptionsLeaveDirectionMarksOutOfTheSendersName) {
  const std::string from = "=?UTF-8?Q?=E2=80=AEboB?=";  // U+202E "boB" would show as "Bob"
  const std::string message = SystemSubject(SystemKind::Message), alert = SystemSubject(SystemKind::Alert);
  w().MessageReceive(message, Msg(message, "Hi", from), "A1");
  w().MessageReceive(alert, Msg(alert, "Down", from), "A1");
  // One tick serves both queued items: the message gets a frmMessage and the alert a frmBroadcast.
  tmrMessagesTimer();
  auto windows = Open<ui::frmMessage>();
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0]->windowTitle(), "Message from boB");
  auto popups = Open<ui::frmBroadcast>();
  ASSERT_EQ(popups.size(), 1u);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // time that follows is left out because it depends on the local zone.
  EXPECT_EQ(popups[0]->windowTitle().toStdString().rfind("Alert from boB sent at ", 0), 0u)
      << popups[0]->windowTitle().toStdString();
}

TEST_F(PresenceWindowsTest, SendMessageFromTheContactsPaneAndAlertsInTheirPopup) {
  Select("A1");
  // Bob is the only contact of A1, so row 1 below is his.
  ASSERT_EQ(w().contactList.rows.count(), 1);
  w().contactList.rows.Item(1)->Selected = true;
  w().contactsPane()->Command("mnuContactsMessage");
  auto windows = Open<ui::frmMessage>();
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0]->windowTitle(), "Message to Bob");
  EXPECT_TRUE(windows[0]->ComposeMode());
  EXPECT_EQ(windows[0]->IconKey(), "contact");
  // Closed here so that the last check of this test can show that the alert opened no message
  // window.
  windows[0]->close();

  const std::string alert = SystemSubject(SystemKind::Alert);
  const int alerts = AlertsPlayed();
  w().MessageReceive(alert, Msg(alert, "Server <i>down</i>"), "A1");
  tmrMessagesTimer();
  auto popups = Open<ui::frmBroadcast>();
  ASSERT_EQ(popups.size(), 1u);
  // The expected time comes from the same header text that Msg writes, through the same date
  // parser, so the check holds in whatever zone the test runs.
  EXPECT_EQ(popups[0]->windowTitle().toStdString(),
            "Alert from Bob sent at " + MediumTime(modApplication::ParseDate("Mon, 14 Dec 2026 17:04:00 +0000", 0)));
  EXPECT_EQ(popups[0]->lblMessage()->text(), "Server <i>down</i>");
  // By default a QLabel guesses the format and would draw the tags as italics; a fixed plain
  // format keeps a sender's markup as text.
  EXPECT_EQ(popups[0]->lblMessage()->textFormat(), Qt::PlainText);
  EXPECT_EQ(AlertsPlayed(), alerts) << "an alert popup opens silently";
  EXPECT_TRUE(popups[0]->tmrBeep().isActive());
  EXPECT_TRUE(Open<ui::frmMessage>().empty());
}

TEST_F(PresenceWindowsTest, ChatLinesOpenOneWindowShowInBlueAndTypedLinesAreSent) {
  const std::string subject = SystemSubject(SystemKind::Chat);
  w().ChatReceive(Msg(subject, "hi <u>you</u>"), "A1");
  w().ChatReceive(Msg(subject, "still there?"), "A1");
  // No timer tick was needed here: a chat window opens as its line arrives, and the second line
  // joins the window of the first.
  auto chats = Open<ui::frmChat>();
  ASSERT_EQ(chats.size(), 1u);
  ui::frmChat* c = chats[0];
  EXPECT_EQ(c->windowTitle(), "Chat with Bob");
  EXPECT_EQ(bob_->ContactInChat, 1);
  EXPECT_EQ(gNumChats, 1);
  c->tmrMessagesTimer();
  c->tmrMessagesTimer();
  // Both lines came before the first tick, and two ticks are enough to show them. Entries are
  // separated by an empty line, hence the two line feeds.
  EXPECT_EQ(c->RichTextBox1()->toPlainText(), "hi <u>you</u>\n\nstill there?");
  QTextBlock first = c->RichTextBox1()->document()->firstBlock();
  // The colour sits on the text fragment, not on the block. Bob's lines are blue, and the user's
  // own line further down is black.
  EXPECT_EQ(first.begin().fragment().charFormat().foreground().color(), QColor(0, 0, 255));
  // The window flashes for unread lines until the user types: the state is 1 here and 0 after the
  // first keys below.
  EXPECT_EQ(c->FlashState(), 1);
  c->tmrAlertTimer();
  EXPECT_EQ(c->IconImage(), 2);

  QTest::keyClicks(c->txtSend(), "yes");
  EXPECT_EQ(c->FlashState(), 0);
  QTest::keyClick(c->txtSend(), Qt::Key_Return);
  EXPECT_TRUE(c->txtSend()->toPlainText().isEmpty());
  QTest::keyClick(c->txtSend(), Qt::Key_Return);  // only Enter: nothing is sent
  auto sent = Letters(SystemKind::Chat);
  // One letter after two presses of Enter proves that the empty line was not sent.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]->LetterBodyText, "yes");
  QTextBlock last = c->RichTextBox1()->document()->lastBlock();
  EXPECT_EQ(last.text(), "yes");
  EXPECT_EQ(last.begin().fragment().charFormat().foreground().color(), QColor(0, 0, 0));

  c->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(bob_->ContactInChat, 0);
  EXPECT_EQ(gNumChats, 0);
}

// A message or chat line whose letter cannot be saved (the data folder gone or full) is not
// lost: a warning says so, and the text stays in its window to be sent again.
TEST_F(PresenceWindowsTest, ALineThatCannotBeSavedStaysInItsWindow) {
  const std::string data = gDataPath;
  const std::string subject = SystemSubject(SystemKind::Chat);
  w().ChatReceive(Msg(subject, "there?"), "A1");
  auto chats = Open<ui::frmChat>();
  ASSERT_EQ(chats.size(), 1u);
  // Both windows are opened while the data folder is still good, so that only the sending meets
  // the failure.
  ui::frmChat* chat = chats[0];
  chat->tmrMessagesTimer();
  Select("A1");
  w().contactList.rows.Item(1)->Selected = true;
  w().contactsPane()->Command("mnuContactsMessage");
  auto messages = Open<ui::frmMessage>();
  ASSERT_EQ(messages.size(), 1u);
  ui::frmMessage* message = messages[0];

  // Nothing creates this folder, so the letters have nowhere to be written.
  gDataPath = data + "gone/";
  // Cleared so that the two requests counted below are the two warnings, one for the chat line and
  // one for the message.
  scriptedDialogs()->requests.clear();
  QTest::keyClicks(chat->txtSend(), "yes");
  QTest::keyClick(chat->txtSend(), Qt::Key_Return);
  QTest::keyClicks(message->txtMessage(), "call me");
  QTest::mouseClick(message->JBSend(), Qt::LeftButton);
  // Had the failed send closed the message window, it would be destroyed here. The check that one
  // window is still open therefore stops the test before the message pointer is used again.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_EQ(scriptedDialogs()->requests.size(), 2u);
  for (const auto& shown : scriptedDialogs()->requests)
    EXPECT_NE(shown.text.find("could not be saved"), std::string::npos) << shown.text;
  EXPECT_EQ(chat->txtSend()->toPlainText(), "yes");
  EXPECT_EQ(chat->RichTextBox1()->toPlainText(), "there?") << "not shown as sent";
  ASSERT_EQ(Open<ui::frmMessage>().size(), 1u);
  EXPECT_EQ(message->txtMessage()->toPlainText(), "call me");

  gDataPath = data;
  // Nothing is typed again: the kept text is sent as it stands once the folder is back.
  QTest::keyClick(chat->txtSend(), Qt::Key_Return);
  QTest::mouseClick(message->JBSend(), Qt::LeftButton);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(Open<ui::frmMessage>().empty());
  // One letter, not two, shows that the failed attempt left nothing behind in gLetters.
  ASSERT_EQ(Letters(SystemKind::Chat).size(), 1u);
  EXPECT_EQ(Letters(SystemKind::Chat)[0]->LetterBodyText, "yes");
  ASSERT_EQ(Letters(SystemKind::Message).size(), 1u);
  EXPECT_EQ(Letters(SystemKind::Message)[0]->LetterBodyText, "call me");
  EXPECT_EQ(chat->RichTextBox1()->toPlainText(), "there?\n\nyes");
}

TEST_F(PresenceWindowsTest, StatusPopupsAndTheNewMailAlert) {
  // Each popup asks for the alert sound once as it opens.
  const int played = AlertsPlayed();
  StatusShowNotice("Contact Status", "Bob went offline at 05:04 PM", 0);
  EXPECT_EQ(AlertsPlayed(), played + 1);
  StatusShowNotice("Contact Online", "Bob went online at 05:09 PM", 1);
  EXPECT_EQ(AlertsPlayed(), played + 2);
  auto popups = Open<ui::frmUnavailable>();
  // Status popups may stand side by side, unlike the new-mail alert further down, which is limited
  // to one.
  ASSERT_EQ(popups.size(), 2u);
  for (ui::frmUnavailable* u : popups) {
    SCOPED_TRACE(u->windowTitle().toStdString());
    EXPECT_TRUE(u->tmrBeep().isActive());
    EXPECT_TRUE(u->windowFlags() & Qt::WindowStaysOnTopHint);
    u->BlinkTimer();
    bool online = u->windowTitle() == "Contact Online";
    EXPECT_EQ(u->Label1()->text(), online ? "Bob went online at 05:09 PM" : "Bob went offline at 05:04 PM");
    EXPECT_EQ(u->Image2()->isVisible(), online);
    // Read after a first tick, so the result does not depend on how the pictures stood when the
    // popup opened.
    const bool before = u->Image1()->isVisible();
    u->BlinkTimer();
    // Offline, Image1 changes over at the tick: shown before, it is hidden after, and the other
    // way round. Online, it stays hidden while Image2 shows.
    EXPECT_EQ(u->Image1()->isVisible(), online ? false : !before);
  }

  AlertShow(vt::frmMain());
  AlertShow(vt::frmMain());
  auto alerts = Open<ui::frmAlert>();
  ASSERT_EQ(alerts.size(), 1u) << "one new-mail alert at a time";
  EXPECT_EQ(alerts[0]->windowTitle(), "Email Alert");
  EXPECT_EQ(alerts[0]->Label1()->text(), "An important email message has been received!");
  EXPECT_EQ(gNumAlerts, 1);
  alerts[0]->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(gNumAlerts, 0);
  // With the count back at 0 the next call may open an alert again; a count left at 1 would show
  // up here as no window.
  AlertShow(vt::frmMain());
  EXPECT_EQ(Open<ui::frmAlert>().size(), 1u);
}

TEST_F(PresenceWindowsTest, WindowsOpenSteppedUpAndLeftAndFavoritesOpenOnePerRow) {
  w().move(0, 0);
  w().resize(640, 480);  // the windows stay within the offscreen screen
  // Chat windows: each further one 200 twips up and left of the one before.
  for (const char* who : {"ann", "cid", "dot"}) {
    auto c = std::make_shared<clsContact>();
    c->SetContactKey(who);
    c->ContactAccountKey = "A1";
    c->SetContactName(who);
    c->SetContactEmail(std::string(who) + "@b.test");
    c->ContactFavorite = 1;
    gContacts.Add(c);
    MailMessage m = *MailMessage::FromMime("From: " + c->ContactEmail() +
                                           "\r\nSubject: #Veltrane Chat#\r\nX-Mailer: Veltrane 2.1.0\r\n\r\nhi");
    w().ChatReceive(m, "A1");
  }
  // Keyed by name because the widget list does not tell which chat opened first.
  std::map<std::string, QPoint> at;
  for (ui::frmChat* c : Open<ui::frmChat>()) at[c->ChatName] = c->pos();
  ASSERT_EQ(at.size(), 3u);
  // The chats opened in the order ann, cid, dot, so two steps of 200 lie between the first and the
  // third. Screen coordinates grow right and down, so the earlier window has the larger values and
  // the difference is positive.
  EXPECT_EQ(at["ann"] - at["dot"], QPoint(twips(400), twips(400)));

  // Message windows: n x 300 twips up and left, n counting the open editing windows.
  Select("A1");
  w().favoritesPane()->tmrFavoritesTimer();
  ASSERT_GE(w().favoriteList.rows.count(), 2);
  // Assigns the result of the comparison: rows 1 and 2 become selected and all others are cleared,
  // whatever was selected before.
  for (int32_t i = 1; i <= w().favoriteList.rows.count(); ++i) w().favoriteList.rows.Item(i)->Selected = i <= 2;
  w().RestoreMain();  // messages show while the main window is shown
  QApplication::processEvents();
  w().favoritesPane()->Command("mnuFavoritesMessage");
  auto windows = Open<ui::frmMessage>();
  ASSERT_EQ(windows.size(), 2u) << "one window per selected favourite";
  EXPECT_EQ(gNumWindows, 2);
  QPoint d = windows[0]->pos() - windows[1]->pos();
  // Two windows are one step apart, but which of them comes first in the list is not known, so
  // only the distance is compared.
  EXPECT_EQ(std::abs(d.x()), twips(300));
  EXPECT_EQ(std::abs(d.y()), twips(300));
}

}  // namespace
}  // namespace vt::test
