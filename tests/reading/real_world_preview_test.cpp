// Real-world mail in the preview pane: plain mails show their text as written (no "&nbsp",
// no "blocked://"), a newsletter shows the pictures it carries (named by Content-Location or
// content id), a remote picture shows its alt text and nothing is fetched, an HTML part
// that names its charset only in <meta> is read in that charset.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>

#include "base/file_system.h"
#include "base/text.h"
#include "core/attachments.h"
#include "platform/widgets/html_view.h"
#include "tests/reading/fixture.h"
#include "ui/preview/preview_pane.h"

namespace vt::test {
namespace {

MailMessage Fixture(const std::string& name) {
  std::string bytes;
  EXPECT_TRUE(modTools::ReadAllBytes(std::string(VELTRANE_TEST_DATA "/mail/") + name, bytes)) << name;
  auto m = MailMessage::FromMime(bytes);
  EXPECT_TRUE(m.has_value());
  return m ? *m : MailMessage();
}

// A loopback TCP listener that only counts the connections made to it.
class Listener {
 public:
  Listener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 16) != 0) return;
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    ::fcntl(fd_, F_SETFL, O_NONBLOCK);
  }
  ~Listener() {
    if (fd_ >= 0) ::close(fd_);
  }
  int port() const { return port_; }
  // Connections waiting or taken so far.
  int Connections() {
    while (true) {
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) break;
      ::close(c);
      ++count_;
    }
    return count_;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
  int count_ = 0;
};

class RealWorldPreviewTest : public ReadingTest {
 protected:
  void SetUp() override {
    ReadingTest::SetUp();
    host_ = std::make_unique<QWidget>();
    host_->resize(900, 600);
    pane_ = std::make_unique<ui::PreviewPane>(frmMain(), host_.get());
    pane_->tmrPreview().stop();
    pane_->Place(QRect(0, 0, 900, 43), true, QRect(0, 43, 900, 400), QRect(0, 450, 900, 100));
  }
  void TearDown() override {
    pane_.reset();
    host_.reset();
    ReadingTest::TearDown();
  }
  // The mail as distribution keeps it: its pictures written into Attachments and named
  // there by the HTML; then it is selected and drawn.
  std::shared_ptr<clsMail> Show(const std::string& key, MailMessage m) {
    clsFiles pictures;
    if (!m.HtmlBodyText().empty()) m.ReplaceHtmlBody(modMail::SaveInlinePictures(pictures, m));
    auto mail = AddMail(key, m, "F1");
    mail->MailPictures = pictures;
    Select("Mail" + key + ".xml");
    pane_->tmrPreviewTimer();
    host_->show();
    pane_->WebBrowser1()->grab();  // lays the page out, so its pictures are asked for
    QApplication::processEvents();
    return mail;
  }
  std::string Shown() const { return pane_->WebBrowser1()->toPlainText().toStdString(); }

  std::unique_ptr<QWidget> host_;
  std::unique_ptr<ui::PreviewPane> pane_;
};

TEST_F(RealWorldPreviewTest, PlainMailsShowTheirTextAsWritten) {
  struct Case {
    const char* file;
    const char* visible;  // a piece of the text that must show as written
  } cases[] = {
      {"double-spaces.eml", "See  http://www.example.org/  and  https://secure.example.org/path?a=1;b=2  for more."},
      {"cjk-split-words.eml", "詳細は https://www.example.jp/keiyaku をご覧ください。"},
      {"windows-1255.eml", "פרטים נוספים: http://www.example.co.il/meeting"},
      {"koi8-r.eml", "отчёт за ноябрь готов.  Цифры в таблице."},
      {"big5.eml", "下週一上午十點在三樓會議室開會"},
      {"shift-jis.eml", "お見積りを添付いたします。"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Show("P" + std::to_string(++n), Fixture(c.file));  // from a stranger: links blocked
    EXPECT_EQ(frmMain().preview.linksBlocked, 1);
    std::string shown = Shown();
    // Non-breaking spaces read as spaces.
    for (std::size_t p = shown.find("\xC2\xA0"); p != std::string::npos; p = shown.find("\xC2\xA0"))
      shown.replace(p, 2, " ");
    EXPECT_NE(shown.find(c.visible), std::string::npos) << shown;
    EXPECT_EQ(shown.find("&nbsp"), std::string::npos);
    EXPECT_EQ(shown.find("blocked://"), std::string::npos);
    EXPECT_EQ(pane_->WebBrowser1()->toHtml().toStdString().find("&amp;nbsp"), std::string::npos);
  }
}

TEST_F(RealWorldPreviewTest, NewsletterShowsThePicturesItCarries) {
  MailMessage m = Fixture("newsletter-content-location.eml");
  ASSERT_EQ(m.RelatedCount(), 3);
  EXPECT_EQ(m.AttachmentCount(), 0);
  auto mail = Show("N1", m);
  EXPECT_EQ(mail->MailPictures.count(), 3);
  const QStringList loaded = pane_->WebBrowser1()->LoadedResources();
  EXPECT_EQ(loaded.size(), 3) << loaded.join(", ").toStdString();
  EXPECT_TRUE(pane_->WebBrowser1()->RefusedResources().isEmpty())
      << pane_->WebBrowser1()->RefusedResources().join(", ").toStdString();
  // The link to the online version is blocked; its address still reads as written.
  EXPECT_NE(Shown().find("Read online: https://news.example.com/december"), std::string::npos);
}

TEST_F(RealWorldPreviewTest, RemotePictureShowsItsAltTextAndLoadsNothing) {
  Listener server;
  ASSERT_GT(server.port(), 0);
  MailMessage m = Fixture("remote-picture.eml");
  std::string html = m.HtmlBodyText();
  const std::string where = "127.0.0.1:" + std::to_string(server.port());
  for (std::size_t p = html.find("127.0.0.1:9/"); p != std::string::npos; p = html.find("127.0.0.1:9/", p))
    html.replace(p, 11, where);
  m.ReplaceHtmlBody(html);
  for (const char* folder : {"F1", "F2"}) {  // links blocked, and links allowed
    SCOPED_TRACE(folder);
    clsFiles none;
    auto mail = AddMail(std::string("R") + folder, m, folder);
    Select(mail->MailFile);
    pane_->tmrPreviewTimer();
    host_->show();
    pane_->WebBrowser1()->grab();
    QApplication::processEvents();
    const std::string shown = Shown();
    EXPECT_NE(shown.find("Spring sale banner"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Regards"), std::string::npos);
    EXPECT_EQ(modTools::ReadFile(pane_->PreviewPath()).find(where), std::string::npos);
    EXPECT_TRUE(pane_->WebBrowser1()->LoadedResources().isEmpty());
  }
  EXPECT_EQ(server.Connections(), 0);
}

TEST_F(RealWorldPreviewTest, CharsetNamedOnlyInMetaIsUsed) {
  MailMessage m = Fixture("html-meta-charset.eml");
  EXPECT_NE(m.HtmlBodyText().find("Здравствуйте! Новая версия каталога уже на сайте."), std::string::npos);
  Show("M1", m);
  EXPECT_NE(Shown().find("Здравствуйте!"), std::string::npos) << Shown();
}

}  // namespace
}  // namespace vt::test
