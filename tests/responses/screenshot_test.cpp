// An HTML reply made from the message window, saved as a picture when VELTRANE_SCREENSHOT
// names a file (skipped otherwise).
#include <gtest/gtest.h>

#include <QApplication>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/mail/mail_message.h"
#include "platform/shell/dialogs.h"
#include "platform/widgets/picture_button.h"
#include "platform/widgets/screenshot.h"
#include "records/globals.h"
#include "tests/mainwin/window_fixture.h"
#include "ui/composer/frm_letter.h"
#include "ui/composer/responses.h"
#include "ui/hooks/window_hooks.h"
#include "ui/viewer/frm_mail.h"

namespace vt::test {
namespace {

// Takes a stored message through the whole reply path and saves the resulting letter window as a
// picture. The account settings and the response hooks are put in place first, then the message is
// written to disk and opened, and a click on the viewer's reply button creates the letter. The
// windows and the hooks are shared by the whole process, so the end of the test closes and clears
// them.
class ReplyScreenshot : public WindowTest {};

TEST_F(ReplyScreenshot, HtmlReplyFromTheMessageWindow) {
  const QString out = widgets::ScreenshotRequest();
  if (out.isEmpty()) GTEST_SKIP() << "VELTRANE_SCREENSHOT is not set";
  std::filesystem::create_directories(gDataPath + "Temp");
  SetDialogs(nullptr);
  ui::InstallResponseHooks(w());
  auto a = gAccounts.Item("A1");
  a->AccountEmail = "me@home.example";
  a->AccountHTMLFont = "DejaVu Sans";
  a->AccountHTMLSize = 3;
  a->AccountHTMLColor = 0x00663300;
  MailMessage m;
  m.SetFromDisplayName("Anna Berg");
  m.SetFromEmailAddress("anna@example.org");
  m.AddToRecipient("", "me@home.example");
  m.SetSubjectText("Spring meeting");
  m.SetBodyText("Shall we meet on Friday?");
  m.ComposeHtmlBody("<html><body><p>Shall we meet on <b>Friday</b> at noon?</p><p>Anna</p></body></html>");
  m.SetHeaderField("Message-ID", "<spring@example.org>");
  auto mail = Mail("M1", "A1", "A1", "Spring meeting");
  ASSERT_EQ(m.WriteXmlFile(gDataPath + mail->MailFile), 1);
  ASSERT_TRUE(gMails.Add(mail));
  ASSERT_TRUE(ui::OpenMailWindow(mail, 0));
  // The viewer stays open while its mail leaves gMails, so the reply starts from a message that is
  // no longer listed.
  gMails.Remove(mail->MailFile, 0);
  ui::frmMail::OpenWindows()[0]->JBReply()->click();
  ASSERT_EQ(ui::LetterWindows().size(), 1u);
  ui::frmLetter* win = ui::LetterWindows()[0];
  win->resize(1000, 640);
  // Twenty rounds of 20 ms give layout, painting and short timers about 400 ms; one pass would
  // handle only what is already due.
  for (int i = 0; i < 20; ++i) {
    QApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(widgets::SaveScreenshot(win, out));
  ui::CloseAllLetterWindows();
  ui::frmMail::CloseAll();
  ui::windowHooks().mail.onReply = ui::windowHooks().mail.onReplyAll = ui::windowHooks().mail.onForward = nullptr;
  // processEvents leaves deferred deletions pending outside an event loop, so they are flushed
  // here.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
}  // namespace vt::test
