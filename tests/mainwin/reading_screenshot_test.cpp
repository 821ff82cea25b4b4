// Not an assertion: with VELTRANE_SCREENSHOT=DIR/NAME.png set (scripts/screenshot-preview.sh)
// five real-world mails of tests/data/mail (CJK, right-to-left, a newsletter with its
// pictures, a plain mail with double spaces, a mail with a remote picture), a mail signed
// by its Sender on behalf of the first of two From addresses (as the receive check marks it)
// a newsletter nesting tables 20 deep and one of 80 product cards in two columns
// (tests/data/html) are read into the store as
// distribution reads them, selected one after another in the main window, and each saved as
// a picture DIR/NAME-<mail>.png for a person to look at. Skipped otherwise.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTextCursor>
#include <filesystem>

#include "base/file_system.h"
#include "core/attachments.h"
#include "platform/mail/mail_bundle.h"
#include "platform/mail/mail_message.h"
#include "platform/widgets/html_view.h"
#include "platform/widgets/screenshot.h"
#include "tests/mainwin/window_fixture.h"
#include "tests/support/window_waits.h"
#include "ui/preview/preview_pane.h"

namespace vt::test {
namespace {

class ReadingScreenshot : public WindowTest {};

TEST_F(ReadingScreenshot, RealWorldMailsInThePreview) {
  const QString out = widgets::ScreenshotRequest();
  if (out.isEmpty()) GTEST_SKIP() << "VELTRANE_SCREENSHOT is not set";
  const char* files[] = {"cjk-split-words", "windows-1255",     "newsletter-content-location", "double-spaces",
                         "remote-picture",  "signed-on-behalf", "newsletter-20-deep",          "newsletter-80-cards"};
  std::filesystem::create_directories(gDataPath + "Temp");
  int n = 0;
  for (const char* name : files) {
    std::string bytes;
    const bool onBehalf = std::string(name) == "signed-on-behalf";
    if (std::string(name).rfind("newsletter-", 0) == 0 && std::string(name) != "newsletter-content-location") {
      ASSERT_TRUE(modTools::ReadAllBytes(std::string(VELTRANE_TEST_DATA "/html/") + name + ".html", bytes));
      bytes =
          "From: The Trail Letter <news@example.test>\r\nTo: me@example.test\r\nSubject: The Trail Letter, "
          "April\r\nDate: Mon, 14 Dec 2026 10:00:00 +0000\r\nMIME-Version: 1.0\r\nContent-Type: text/html; "
          "charset=utf-8\r\n\r\n" +
          bytes;
    } else if (onBehalf)
      bytes =
          "From: Friend <friend@example.test>, mallory@evil.test\r\nSender: mallory@evil.test\r\n"
          "To: me@example.test\r\nSubject: The figures you asked for\r\nDate: Mon, 14 Dec 2026 10:00:00 +0000\r\n"
          "\r\nHello,\r\n\r\nhere are the figures.\r\n";
    else
      ASSERT_TRUE(modTools::ReadAllBytes(std::string(VELTRANE_TEST_DATA "/mail/") + name + ".eml", bytes));
    auto message = MailMessage::FromMime(bytes);
    ASSERT_TRUE(message.has_value());
    if (onBehalf)
      for (auto [field, value] : {std::pair<std::string_view, std::string>{"CKX-MyReceivedSigned", "1"},
                                  {"CKX-MySignaturesValid", "1"},
                                  {"CKX-MySignedBy", "Mallory <mallory@evil.test>"},
                                  {kSignerAddressField, "mallory@evil.test"}})
        message->SetHeaderField(field, value);
    auto mail = std::make_shared<clsMail>();
    mail->MailFile = "Mail" + std::to_string(10000 + ++n) + "x.xml";
    mail->MailAccount = "A1";
    mail->MailFolder = "A1";
    mail->MailDateReceived = Now() - n * 0.1;
    if (!message->HtmlBodyText().empty())
      message->ReplaceHtmlBody(modMail::SaveInlinePictures(mail->MailPictures, *message));
    MailBundle bundle;
    bundle.AddMessage(*message);
    ASSERT_EQ(bundle.WriteXmlFile(gDataPath + mail->MailFile), 1);
    ASSERT_TRUE(mail->SetMailFields());
    mail->MailRead = 1;
    gMails.Add(mail);
  }
  Select("A1");
  w().resize(1200, 800);
  w().show();
  QTest::qWait(300);
  w().DoResize();
  for (int k = 0; k < n; ++k) {
    const std::string key = "Mail" + std::to_string(10001 + k) + "x.xml";
    w().messageList.rows.SelectOnly(w().messageList.rows.IndexOf(key));
    w().previewPane()->tmrPreviewTimer();
    // (A large page is prepared away from the window's thread first.)
    EXPECT_TRUE(vt::test::ServeUntil([&] { return !w().previewPane()->WebBrowser1()->LoadingAway(); }));
    QTest::qWait(400);
    if (std::string(files[k]) == "newsletter-80-cards") {
      // Its first row of cards, buttons and all, in the small pane.
      widgets::HtmlView* view = w().previewPane()->WebBrowser1();
      EXPECT_TRUE(view->find("Buy now"));
      QTextCursor at = view->textCursor();
      at.clearSelection();
      view->setTextCursor(at);
      QTest::qWait(100);
    }
    QString path = out;
    path.replace(".png", QString("-%1.png").arg(files[k]));
    EXPECT_TRUE(widgets::SaveScreenshot(&w(), path));
  }
}

}  // namespace
}  // namespace vt::test
