// Not an assertion: with VELTRANE_SCREENSHOT set (scripts/screenshot-presence.sh) one of the
// windows of presence and instant messages is shown with a few lines and saved as a picture
// for a person to look at: VELTRANE_SCREENSHOT_WINDOW "chat" (the default), "message",
// "reply", "alert" (the received alert), "status" (a contact went offline), "online" or
// "mail" (the new-mail alert). Skipped otherwise.
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <thread>

#include "platform/mail/mail_message.h"
#include "platform/widgets/screenshot.h"
#include "presence/presence.h"
#include "presence/system_letters.h"
#include "tests/mainwin/window_fixture.h"
#include "ui/presence/frm_chat.h"
#include "ui/presence/frm_message.h"
#include "ui/presence/popups.h"
#include "ui/presence/presence_windows.h"

namespace vt::test {
namespace {

// Opens one presence window with sample data, lets it paint and saves its picture. A contact, Ann,
// is added first, then PresenceWindows is created on the main window, and only then do chat lines,
// messages or notices go in through the program's own entry points. Each branch leaves the
// resulting window in shot, found by object name, and the shared end of the test saves it and
// closes everything but the main window.
class Screenshot : public WindowTest {};

// Returns the first visible top-level window with that object name in Qt's own list order, or
// nullptr. It picks the window just opened because the test opens one of each name.
QWidget* Newest(const char* name) {
  for (QWidget* t : QApplication::topLevelWidgets())
    if (t->objectName() == name && t->isVisible()) return t;
  return nullptr;
}

TEST_F(Screenshot, PresenceWindows) {
  const QString out = widgets::ScreenshotRequest();
  if (out.isEmpty()) GTEST_SKIP() << "VELTRANE_SCREENSHOT is not set";
  const char* env = std::getenv("VELTRANE_SCREENSHOT_WINDOW");
  // An unset variable and an empty one both give "chat".
  const std::string which = env && *env ? env : "chat";
  std::filesystem::create_directories(gDataPath + "Temp");
  auto c = std::make_shared<clsContact>();
  c->SetContactKey("C1");
  c->ContactAccountKey = "A1";
  c->SetContactName("Ann Baker");
  c->SetContactEmail("ann@example.org");
  c->ContactZovazod = 1;
  gContacts.Add(c);
  ui::PresenceWindows presence(w());
  w().resize(1000, 700);
  w().RestoreMain();
  // tmrMessagesTimer holds messages back while this is 0, and the message, reply and alert
  // pictures would then find no window.
  gMainVisible = 1;
  // The X-Mailer header is needed: a chat line or message without it is dropped as not coming from
  // the program.
  auto msg = [](const std::string& subject, const std::string& body) {
    return *MailMessage::FromMime("From: Ann Baker <ann@example.org>\r\nSubject: " + subject +
                                  "\r\nX-Mailer: Veltrane 2.1.0\r\nDate: Mon, 14 Dec 2026 16:42:00 +0000\r\n\r\n" +
                                  body);
  };
  QWidget* shot = nullptr;
  if (which == "chat") {
    const std::string subject = SystemSubject(SystemKind::Chat);
    w().ChatReceive(msg(subject, "Are you coming to the meeting at three?"), "A1");
    auto* chat = qobject_cast<ui::frmChat*>(Newest("frmChat"));
    ASSERT_NE(chat, nullptr);
    // Runs the window's timer step by hand, so the queued line is taken now instead of after a
    // wait.
    chat->tmrMessagesTimer();
    QTest::keyClicks(chat->txtSend(), "Yes, I'll bring the figures.");
    QTest::keyClick(chat->txtSend(), Qt::Key_Return);
    w().ChatReceive(msg(subject, "Great, see you there. Room 4 <b>upstairs</b>."), "A1");
    chat->tmrMessagesTimer();
    // No Return follows, so the picture also shows text still being typed.
    QTest::keyClicks(chat->txtSend(), "See you");
    shot = chat;
  } else if (which == "message" || which == "reply" || which == "alert") {
    // Alerts and messages both go through MessageReceive; the subject decides whether frmBroadcast
    // or frmMessage appears.
    const std::string subject = SystemSubject(which == "alert" ? SystemKind::Alert : SystemKind::Message);
    w().MessageReceive(subject,
                       msg(subject, which == "alert" ? "The backup server is not answering."
                                                     : "Could you send me the report before five?\r\nThanks, Ann"),
                       "A1");
    tmrMessagesTimer();
    shot = Newest(which == "alert" ? "frmBroadcast" : "frmMessage");
    ASSERT_NE(shot, nullptr);
    if (which == "reply") {
      auto* m = qobject_cast<ui::frmMessage*>(shot);
      m->StartReply();
      QTest::keyClicks(m->txtMessage(), "Sure, it is on its way.");
    }
  } else if (which == "status" || which == "online") {
    StatusShowNotice(which == "status" ? "Contact Status" : "Contact Online",
                     which == "status" ? "Ann Baker went offline at 04:42 PM" : "Ann Baker went online at 04:47 PM",
                     which == "online" ? 1 : 0);
    shot = Newest("frmUnavailable");
  } else {
    (new ui::frmAlert)->show();
    // "mail" ends up here, and so does any value not matched above.
    shot = Newest("frmAlert");
  }
  ASSERT_NE(shot, nullptr);
  QElapsedTimer t;
  t.start();
  // Events are processed throughout the 400 ms, since a plain sleep would leave the paint events
  // undelivered and the picture unfinished.
  while (t.elapsed() < 400) {  // let the window paint
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(widgets::SaveScreenshot(shot, out));
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top != &w()) top->close();
  // A window that deletes itself on closing does so through a posted event. Sending those events
  // now destroys such windows while presence still exists, as it goes out of scope when the test
  // returns.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
}  // namespace vt::test
