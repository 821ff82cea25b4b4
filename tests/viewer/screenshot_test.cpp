// A picture of the message window for a person to look at (scripts/viewer-screenshot.sh):
// an HTML mail from a contact with two attachments, a mailing-list panel and a reply made.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>

#include "platform/widgets/screenshot.h"
#include "tests/viewer/viewer_fixture.h"

namespace vt::test {
namespace {

TEST_F(ViewerTest, Screenshot) {
  const QString shot = widgets::ScreenshotRequest();
  if (shot.isEmpty()) GTEST_SKIP() << "VELTRANE_SCREENSHOT is not set";
  MailMessage m;
  m.SetFromEmailAddress("bob@b.test");
  m.SetFromDisplayName("Bob Builder");
  m.SetSubjectText("Quarterly figures and the plan for next year");
  m.AddToRecipient("Me", "me@a.test");
  m.AddToRecipient("Ann", "ann@team.test");
  m.AddCcRecipient("Carl", "carl@team.test");
  m.SetHeaderField("List-Post", "<mailto:team@lists.test>");
  m.SetHeaderField("List-Unsubscribe", "<mailto:team-leave@lists.test?subject=unsubscribe>");
  m.ComposeHtmlBody(
      "<html><body><h2>Quarterly figures</h2><p>Hello,</p><p>the figures for the last quarter are "
      "<b>attached</b>. The plan is in the second file; see also "
      "<a href=\"https://example.test/plan\">the plan page</a>.</p><ul><li>Sales up 4%</li>"
      "<li>Costs down 2%</li></ul><p>Regards,<br>Bob</p><script>alert('x')</script></body></html>");
  m.AddAttachment("figures.pdf", std::string(48213, 'x'));
  m.AddAttachment("plan.odt", std::string(12877, 'y'));
  // VELTRANE_SCREENSHOT_SIGNER names another signer: the receive check then found the mail
  // signed by that address as its Sender's, on behalf of Bob.
  const std::string signer = qgetenv("VELTRANE_SCREENSHOT_SIGNER").toStdString();
  if (!signer.empty()) m.SetHeaderField(kSignerAddressField, signer);
  auto mail = AddMail("S1", m, "F1");
  mail->SetMailName("Bob Builder");
  mail->MailFromName = "Bob Builder";
  mail->MailHasHTML = 1;
  mail->MailDateSent = Now() - 1.2;
  mail->MailDateReceived = Now() - 1.1;
  mail->MailResponseType = 1;
  mail->MailResponseDate = Now() - 0.05;
  mail->MailPriority = 1;
  gItemWindowState = 0;
  gItemWindowWidth = 11000;
  gItemWindowHeight = 8200;
  mail->MailSigned = 1;
  mail->MailSignedValid = 1;
  mail->SetMailSignedBy(signer.empty() ? "Bob Builder <bob@b.test>, issued by Mail Test CA"
                                       : "Mallory <" + signer + ">, issued by Mail Test CA");
  ui::frmMail* w = Open(mail);
  ASSERT_NE(w, nullptr);
  // VELTRANE_SCREENSHOT_VIEW picks another view: headers, source or certificates.
  const QByteArray view = qgetenv("VELTRANE_SCREENSHOT_VIEW");
  if (view == "headers") w->ViewHeaders();
  if (view == "source") w->ViewSource();
  if (view == "certificates") w->ViewCertificates();
  w->activateWindow();
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 500) QApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_TRUE(widgets::SaveScreenshot(w, shot));
  Close(w);
}

}  // namespace
}  // namespace vt::test
