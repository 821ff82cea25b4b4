// A received HTML mail that names local files (a picture of the user's, a pipe, a device)
// in the message window and in the preview: only the pictures written for the message are
// opened; every other picture shows its alt text in a small frame, and a pipe never holds
// the window's thread.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>

#include "base/file_system.h"
#include "platform/widgets/html_view.h"
#include "tests/support/counted_pipe.h"
#include "tests/support/folder_watch.h"
#include "tests/viewer/viewer_fixture.h"
#include "ui/preview/preview_pane.h"

namespace vt::test {
namespace {

class LocalFilesTest : public ViewerTest {
 protected:
  void SetUp() override {
    ViewerTest::SetUp();
    outside_ = dir_.path() + "/outside";
    std::filesystem::create_directories(outside_);
    QImage picture(40, 40, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(QString::fromStdString(outside_ + "/secret.png")));
    ASSERT_TRUE(picture.save(QString::fromStdString(gDataPath + "Attachments/own.png")));
    ASSERT_TRUE(picture.save(QString::fromStdString(gDataPath + "Attachments/moved.png")));
    std::filesystem::create_symlink(outside_ + "/secret.png", gDataPath + "Attachments/link.png");
  }

  // A mail from a contact (links shown) whose page names the outside files in every way a
  // page loads a picture, and the pictures written for it: one here, and one recorded where
  // the data folder was before it moved, beside a link out of Attachments/ and a climb out
  // of it recorded there too.
  std::shared_ptr<clsMail> HostileMail(const std::string& key) {
    const std::string secret = outside_ + "/secret.png", pipe = outside_ + "/pipe.png";
    const std::string before = "/old/place/Attachments/";
    const std::string moved[] = {before + "moved.png", before + "link.png",
                                 before + "../../../" + outside_ + "/secret.png"};
    const std::string html = "<html><body background=\"" + secret + "\"><p>Top</p>" + "<img src=\"" + secret +
                             "\" alt=\"Plain path\">" + "<img src=\"file://" + secret +
                             "\" alt=\"File address\" width=\"4000\" height=\"4000\">" +
                             "<img src=\"../../outside/secret.png\" alt=\"Relative\">" + "<img src=\"" + pipe +
                             "\" alt=\"Pipe\">" + "<img src=\"/dev/zero\" alt=\"Device\">" +
                             "<table><tr><td background=\"" + secret + "\">Cell</td></tr></table>" + "<img src=\"" +
                             gDataPath + "Attachments/own.png\" alt=\"Own\">" + "<img src=\"" + moved[0] +
                             "\" alt=\"Moved\">" + "<img src=\"" + moved[1] + "\" alt=\"Link\">" + "<img src=\"" +
                             moved[2] + "\" alt=\"Climb\"></body></html>";
    MailMessage m;
    m.SetFromEmailAddress("bob@b.test");
    m.SetSubjectText("Pictures");
    m.AddToRecipient("", "me@a.test");
    m.ComposeHtmlBody(html);
    auto mail = AddMail(key, m);
    auto own = std::make_shared<clsFile>();
    own->filePath = gDataPath + "Attachments/own.png";
    mail->MailPictures.Add(own);
    for (const std::string& path : moved) {
      auto f = std::make_shared<clsFile>();
      f->filePath = path;
      mail->MailPictures.Add(f);
    }
    return mail;
  }

  // Lays out and paints the view, as showing it does.
  static void Paint(widgets::HtmlView* view) {
    view->window()->show();
    view->grab();
    QApplication::processEvents();
  }

  std::string outside_;
};

TEST_F(LocalFilesTest, OnlyThePicturesWrittenForTheMessageAreOpened) {
  FolderWatch watch(outside_, IN_OPEN);
  ASSERT_TRUE(watch.Ok());
  CountedPipe pipe(outside_ + "/pipe.png");
  ASSERT_TRUE(pipe.Ok());

  struct Case {
    const char* view;
    std::function<widgets::HtmlView*(const std::shared_ptr<clsMail>&)> show;
  } cases[] = {
      {"message window",
       [this](const std::shared_ptr<clsMail>& mail) {
         ui::frmMail* w = Open(mail);
         return w ? w->WebBrowser1() : nullptr;
       }},
      {"preview",
       [this](const std::shared_ptr<clsMail>& mail) {
         Select(mail->MailFile);
         main_->previewPane()->tmrPreviewTimer();
         return main_->previewPane()->WebBrowser1();
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.view);
    widgets::HtmlView* view = c.show(HostileMail("P" + std::to_string(++n)));
    ASSERT_NE(view, nullptr);
    Paint(view);
    std::vector<std::string> opened = watch.Seen();
    std::erase(opened, "pipe.png");  // the pipe's own writer
    EXPECT_TRUE(opened.empty()) << opened.front();
    EXPECT_EQ(pipe.Opened(), 0);
    ASSERT_EQ(view->LoadedResources().size(), 2) << view->LoadedResources().join(", ").toStdString();
    EXPECT_TRUE(view->LoadedResources().value(0).endsWith("/Attachments/own.png"));
    EXPECT_TRUE(view->LoadedResources().value(1).endsWith(QString::fromStdString(gDataPath + "Attachments/moved.png")));
    // Each picture that is not shown is its alt text in a small frame.
    const std::string text = view->toPlainText().toStdString();
    for (const char* alt : {"Plain path", "File address", "Relative", "Pipe", "Device", "Link", "Climb"})
      EXPECT_NE(text.find(alt), std::string::npos) << alt;
  }
}

}  // namespace
}  // namespace vt::test
