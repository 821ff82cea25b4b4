// The preview pane: what a received mail shows (safe HTML, blocked links), read marking and
// the read receipt, the attachment rows, letters, empty and missing messages.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QTimer>
#include <cmath>
#include <functional>

#include "base/file_system.h"
#include "base/text.h"
#include "platform/widgets/html_view.h"
#include "platform/widgets/screenshot.h"
#include "tests/reading/fixture.h"
#include "tests/support/nested_html.h"
#include "tests/support/time_limits.h"
#include "tests/support/window_waits.h"
#include "ui/preview/attachment_list.h"
#include "ui/preview/preview_pane.h"

namespace vt::test {
namespace {

class PreviewTest : public ReadingTest {
 protected:
  void SetUp() override {
    ReadingTest::SetUp();
    host_ = std::make_unique<QWidget>();
    host_->resize(900, 600);
    pane_ = std::make_unique<ui::PreviewPane>(frmMain(), host_.get());
    pane_->tmrPreview().stop();
    pane_->lstFiles()->tmrFiles().stop();
    pane_->Place(QRect(0, 0, 900, 43), true, QRect(0, 43, 900, 400), QRect(0, 450, 900, 100));
    pane_->DoResize = [this] { ++resizes_; };
  }
  void TearDown() override {
    pane_.reset();
    host_.reset();
    ReadingTest::TearDown();
  }
  std::string PageFile() const { return modTools::ReadFile(pane_->PreviewPath()); }
  // A letter of A1 to Bob as its message file, in the store and as a row of the list.
  static void AddLetter(const std::string& file, const std::string& subject, const std::string& rowSubject, bool bold,
                        const std::function<void(clsLetter&)>& edit) {
    auto l = std::make_shared<clsLetter>();
    l->LetterFile = file;
    l->LetterAccount = "A1";
    l->LetterSubject = subject;
    l->LetterTo = "bob@b.test";
    edit(*l);
    ASSERT_TRUE(l->SaveFileXML());
    gLetters.mItems.Add(l, l->LetterFile);
    AddRow(l->LetterFile, "Letter", rowSubject, "bob@b.test", bold);
  }
  int ReadReceipts() const {
    int n = 0;
    for (int32_t i = 1; i <= gLetters.count(); ++i)
      if (gLetters.Item(i)->LetterSubject.rfind("Read: ", 0) == 0) ++n;
    return n;
  }

  std::unique_ptr<QWidget> host_;
  std::unique_ptr<ui::PreviewPane> pane_;
  int resizes_ = 0;
};

const char* kHtml =
    "<html><body><p>Hello <a href=\"http://example.test/a\">site</a> "
    "<a href=\"HTTPS://example.test/b\">secure</a></p>"
    "<script>alert('x')</script><iframe src=\"http://evil.test/\"></iframe></body></html>";

MailMessage HtmlMail(const std::string& from) {
  MailMessage m;
  m.SetFromEmailAddress(from);
  m.SetSubjectText("Links");
  m.ComposeHtmlBody(kHtml);
  return m;
}

TEST_F(PreviewTest, LinksAreBlockedUnlessSenderIsContactOrFolderAllowsThem) {
  struct Case {
    const char* from;
    const char* folder;
    int16_t blocked;
  } cases[] = {
      {"bob@b.test", "F1", 0},       // a contact of the mailbox
      {"stranger@x.test", "F1", 1},  // no contact, folder without links
      {"stranger@x.test", "F2", 0},  // no contact, folder that allows links
      {"stranger@x.test", "A1", 1},  // no contact, the mailbox root (no folder key)
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " in " + c.folder);
    const std::string key = "K" + std::to_string(++n);
    AddMail(key, HtmlMail(c.from), c.folder);
    Select("Mail" + key + ".xml");
    pane_->tmrPreviewTimer();
    const std::string page = PageFile();
    EXPECT_EQ(frmMain().preview.linksBlocked, c.blocked);
    EXPECT_EQ(ContainsNoCase(page, "blocked://"), c.blocked == 1);
    EXPECT_EQ(ContainsNoCase(page, "http://example.test/a"), c.blocked == 0);
    EXPECT_EQ(ContainsNoCase(page, "https://example.test/b"), c.blocked == 0);
    EXPECT_FALSE(ContainsNoCase(page, "<script"));
    EXPECT_FALSE(ContainsNoCase(page, "<iframe"));
    EXPECT_FALSE(ContainsNoCase(pane_->WebBrowser1()->toPlainText().toStdString(), "alert"));
  }
}

TEST_F(PreviewTest, PlainTextLinksFollowTheSameRule) {
  AddMail("P1", Plain("stranger@x.test", "Plain", "See http://example.test/page today"));
  Select("MailP1.xml");
  pane_->tmrPreviewTimer();
  EXPECT_EQ(frmMain().preview.linksBlocked, 1);
  // The link points nowhere; the address stays readable as the sender wrote it.
  EXPECT_TRUE(ContainsNoCase(PageFile(), "href=\"blocked://example.test/page\""));
  EXPECT_FALSE(ContainsNoCase(PageFile(), "href=\"http"));
  const std::string shown = pane_->WebBrowser1()->toPlainText().toStdString();
  EXPECT_TRUE(ContainsNoCase(shown, "See http://example.test/page today"));
  EXPECT_FALSE(ContainsNoCase(shown, "blocked"));
}

// A notice of a refused recipient: its address is linked without the colon after it.
TEST_F(PreviewTest, NoticeLinksTheAddressWithoutThePunctuationAfterIt) {
  AddMail("N1", Plain("MAILER-DAEMON <me@x.test>", "Failed to send 'Hello'",
                      "The message 'Hello' could not be sent:\r\n\r\nRCPT juergen@example.test: 550 no such user"));
  Select("MailN1.xml");
  pane_->tmrPreviewTimer();
  const std::string page = PageFile();
  EXPECT_TRUE(ContainsNoCase(page, "href=\"mailto:juergen@example.test\">juergen@example.test</a>: 550")) << page;
}

TEST_F(PreviewTest, Base64HtmlPartShowsNoScript) {
  // "<html><body><p>Hi</p><SCRIPT>document.write('bad')</SCRIPT></body></html>" in base64.
  const std::string html = "<html><body><p>Hi</p><SCRIPT>document.write('bad')</SCRIPT></body></html>";
  static const char* b64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string enc;
  for (std::size_t i = 0; i < html.size(); i += 3) {
    uint32_t v = static_cast<unsigned char>(html[i]) << 16;
    if (i + 1 < html.size()) v |= static_cast<unsigned char>(html[i + 1]) << 8;
    if (i + 2 < html.size()) v |= static_cast<unsigned char>(html[i + 2]);
    enc += b64[(v >> 18) & 63];
    enc += b64[(v >> 12) & 63];
    enc += i + 1 < html.size() ? b64[(v >> 6) & 63] : '=';
    enc += i + 2 < html.size() ? b64[v & 63] : '=';
  }
  AddMail("B1", Mime("From: bob@b.test\nTo: me@a.test\nSubject: Encoded\nMIME-Version: 1.0\n"
                     "Content-Type: text/html; charset=us-ascii\nContent-Transfer-Encoding: base64\n\n" +
                     enc + "\n"));
  Select("MailB1.xml");
  pane_->tmrPreviewTimer();
  const std::string page = PageFile();
  EXPECT_TRUE(ContainsNoCase(page, "<p>Hi</p>"));
  EXPECT_FALSE(ContainsNoCase(page, "script"));
  EXPECT_FALSE(ContainsNoCase(page, "document.write"));
  const std::string shown = pane_->WebBrowser1()->toPlainText().toStdString();
  EXPECT_TRUE(ContainsNoCase(shown, "Hi"));
  EXPECT_FALSE(ContainsNoCase(shown, "bad"));
}

TEST_F(PreviewTest, FirstPreviewMarksReadAndQueuesOneReadReceipt) {
  auto m1 = AddMail("R1", Plain("bob@b.test", "Asks", "body"), "F1", 0, 1);
  // Already read but still asking: the receipt goes on its first preview too.
  auto m2 = AddMail("R2", Plain("bob@b.test", "Read asking", "body"), "F1", 1, 1);
  Select("MailR1.xml");
  pane_->tmrPreviewTimer();
  EXPECT_EQ(m1->MailRead, 1);
  EXPECT_EQ(m1->MailReceipt, 0);
  EXPECT_FALSE(frmMain().messageList.rows.FindKey("MailR1.xml")->Bold);
  EXPECT_EQ(ReadReceipts(), 1);
  EXPECT_EQ(gLetters.Item(1)->LetterSubject, "Read: Asks");
  EXPECT_EQ(gLetters.Item(1)->LetterStatus, kLetterQueued);
  const std::string firstFile = pane_->PreviewPath();

  pane_->tmrPreviewTimer();  // same row: nothing drawn again
  EXPECT_EQ(pane_->PreviewPath(), firstFile);

  Select("MailR2.xml");
  pane_->tmrPreviewTimer();
  EXPECT_EQ(ReadReceipts(), 2);
  EXPECT_EQ(m2->MailReceipt, 0);

  Select("MailR1.xml");  // A, B, A: drawn again under a new file name, no second receipt
  pane_->tmrPreviewTimer();
  EXPECT_NE(pane_->PreviewPath(), firstFile);
  EXPECT_FALSE(modTools::FileExists(firstFile));
  EXPECT_EQ(ReadReceipts(), 2);
}

TEST_F(PreviewTest, AttachmentRowsInOrderWithIconsAndSizes) {
  MailMessage m = Plain("bob@b.test", "Files", "see attached");
  m.AddAttachment("notes.txt", std::string(1234, 'n'));
  m.AddAttachment("setup.exe", "MZ");
  m.AddAttachment("report.pdf", std::string(5, 'p'));
  AddMail("A1", m);
  AddMail("A2", Plain("bob@b.test", "None", "nothing attached"));

  Select("MailA1.xml");
  pane_->tmrPreviewTimer();
  auto* files = pane_->lstFiles();
  ASSERT_EQ(files->lstFiles.count(), 3);
  EXPECT_TRUE(files->Visible());
  EXPECT_EQ(resizes_, 1);
  const char* names[] = {"notes.txt", "setup.exe", "report.pdf"};
  const char* icons[] = {"caution", "banned", "verified"};
  const char* tips[] = {"1,234 bytes", "2 bytes", "5 bytes"};
  for (int i = 0; i < 3; ++i) {
    const controls::ListItem* row = files->lstFiles.Item(i + 1);
    EXPECT_EQ(row->Text, names[i]);
    EXPECT_EQ(row->SmallIcon, icons[i]);
    EXPECT_EQ(row->ToolTip, tips[i]);
  }

  Select("MailA2.xml");
  pane_->tmrPreviewTimer();
  EXPECT_FALSE(files->Visible());
  EXPECT_EQ(files->lstFiles.count(), 0);
  EXPECT_EQ(resizes_, 2);
}

// Parts as real-world mailers send them: base64 without its padding keeps its last bytes,
// and a part without a file name is named by its Content-Location, made safe.
TEST_F(PreviewTest, AttachmentRowsKeepLastBytesAndLocationNames) {
  MailMessage m = Mime(
      "From: bob@b.test\nTo: me@a.test\nSubject: Parts\nContent-Type: multipart/mixed; boundary=b\n\n"
      "--b\nContent-Type: text/plain\n\nsee attached\n"
      "--b\nContent-Type: application/octet-stream; name=four.bin\nContent-Transfer-Encoding: base64\n\n"
      "AAAAAA\n"
      "--b\nContent-Type: application/octet-stream; name=five.bin\nContent-Transfer-Encoding: base64\n\n"
      "QUJD\nRE*U\n"
      "--b\nContent-Type: application/octet-stream; name=padded.bin\nContent-Transfer-Encoding: base64\n\n"
      "QUJDRA==\n"
      "--b\nContent-Type: image/jpg\nContent-Location: somefile.jpg\nContent-Transfer-Encoding: base64\n\n"
      "/9j/4A\n"
      "--b\nContent-Type: image/jpeg\nContent-Location: \"http://pics.test/album/Photo25.jpg?size=2\"\n"
      "Content-Transfer-Encoding: base64\n\n/9j/\n"
      "--b\nContent-Type: image/gif\nContent-Location: ..\\..\\Windows\\evil.gif\n\nGIF\n"
      "--b\nContent-Type: image/gif\nContent-Location: cid:pic1@b.test\n\nGIF\n"
      "--b--\n");
  AddMail("A1", m);
  Select("MailA1.xml");
  pane_->tmrPreviewTimer();
  auto* files = pane_->lstFiles();
  struct Row {
    const char* name;
    const char* tip;
  } rows[] = {{"four.bin", "4 bytes"},     {"five.bin", "5 bytes"},    {"padded.bin", "4 bytes"},
              {"somefile.jpg", "4 bytes"}, {"Photo25.jpg", "3 bytes"}, {"evil.gif", "3 bytes"},
              {"part9.gif", "3 bytes"}};
  ASSERT_EQ(files->lstFiles.count(), 7);
  for (int i = 0; i < 7; ++i) {
    const controls::ListItem* row = files->lstFiles.Item(i + 1);
    EXPECT_EQ(row->Text, rows[i].name);
    EXPECT_EQ(row->ToolTip, rows[i].tip) << rows[i].name;
  }
  EXPECT_EQ(m.AttachmentDataAt(1), "ABCDE");
}

// A letter that failed has no sent date, and the zero date is shown as no date.
TEST_F(PreviewTest, ZeroDatesShowNoDate) {
  AddLetter("LetterL2.xml", "Failed", "Failed", false, [](clsLetter& l) {
    l.LetterResult = -1;
    l.LetterDateSent = 0;
    l.LetterDate = MakeDate(2004, 3, 1, 9, 5, 0);
  });
  AddMail("Z1", Plain("bob@b.test", "Undated", "x"))->MailDateReceived = MakeDate(2004, 3, 2, 10, 0, 0);
  Select("LetterL2.xml");
  pane_->tmrPreviewTimer();
  EXPECT_EQ(pane_->fmePreviewSent()->text(), "");
  EXPECT_EQ(pane_->fmePreviewReceived()->text(), "03/01/04 at 09:05 AM");
  Select("MailZ1.xml");
  pane_->tmrPreviewTimer();
  EXPECT_EQ(pane_->fmePreviewSent()->text(), "");
  EXPECT_EQ(pane_->fmePreviewReceived()->text(), "03/02/04 at 10:00 AM");
}

TEST_F(PreviewTest, LetterRowHeadingAndNoSafetyFlags) {
  AddLetter("LetterL1.xml", "Plans", "  Plans  ", true, [](clsLetter& l) {
    l.LetterBodyText = "Visit http://example.test/";
    l.LetterResult = 0;
    l.LetterStatus = kLetterDraft;
  });
  frmMain().preview.linksBlocked = 1;
  frmMain().preview.virus = 1;
  Select("LetterL1.xml");
  pane_->tmrPreviewTimer();
  EXPECT_EQ(frmMain().preview.linksBlocked, 0);
  EXPECT_EQ(frmMain().preview.virus, 0);
  EXPECT_EQ(pane_->fmePreviewNameLabel()->text(), "To: ");
  EXPECT_EQ(pane_->fmePreviewSentLabel()->text(), "Sent:");
  EXPECT_EQ(pane_->fmePreviewReceivedLabel()->text(), "Saved:");
  EXPECT_EQ(pane_->fmePreviewSent()->text(), "Not sent");
  EXPECT_EQ(pane_->fmePreviewSubject()->text(), "Plans");
  EXPECT_TRUE(pane_->HeadingShown());
  EXPECT_TRUE(ContainsNoCase(PageFile(), "http://example.test/"));
  EXPECT_TRUE(frmMain().messageList.rows.FindKey("LetterL1.xml")->Bold);
}

TEST_F(PreviewTest, NothingSelectedAndMissingFile) {
  MailMessage m = Plain("stranger@x.test", "Gone", "x");
  m.AddAttachment("a.txt", "a");
  auto mail = AddMail("G1", m);
  mail->MailSpamLevel = 2;
  Select("MailG1.xml");
  pane_->tmrPreviewTimer();
  EXPECT_EQ(frmMain().preview.virus, 1);
  EXPECT_EQ(frmMain().preview.linksBlocked, 1);
  EXPECT_TRUE(pane_->lstFiles()->Visible());

  frmMain().messageList.rows.ClearSelection();
  pane_->tmrPreviewTimer();
  EXPECT_EQ(frmMain().preview.key, "");
  EXPECT_EQ(frmMain().preview.virus, 0);
  EXPECT_EQ(frmMain().preview.linksBlocked, 0);
  EXPECT_FALSE(pane_->HeadingShown());
  EXPECT_FALSE(pane_->lstFiles()->Visible());
  EXPECT_TRUE(pane_->WebBrowser1()->toPlainText().trimmed().isEmpty());
  const std::string emptyPage = pane_->PreviewPath();
  pane_->tmrPreviewTimer();  // later ticks change nothing
  EXPECT_EQ(pane_->PreviewPath(), emptyPage);

  // The message file has gone: empty page, no attachment list, flags 0, heading kept.
  std::filesystem::remove(gDataPath + "MailG1.xml");
  Select("MailG1.xml");
  pane_->tmrPreviewTimer();
  EXPECT_EQ(frmMain().preview.key, "MailG1.xml");
  EXPECT_EQ(frmMain().preview.virus, 0);
  EXPECT_FALSE(pane_->lstFiles()->Visible());
  EXPECT_EQ(pane_->fmePreviewSubject()->text(), "Gone");
  EXPECT_TRUE(pane_->HeadingShown());
}

TEST_F(PreviewTest, NotebookAndReadyFlagHoldTheDraw) {
  AddMail("N1", Plain("bob@b.test", "Held", "x"));
  Select("MailN1.xml");
  frmMain().mnuViewNotebookChecked = true;
  pane_->tmrPreviewTimer();
  EXPECT_EQ(frmMain().preview.key, "");
  frmMain().mnuViewNotebookChecked = false;
  gReady = 0;
  pane_->tmrPreviewTimer();
  EXPECT_EQ(frmMain().preview.key, "");
  gReady = 1;
  pane_->tmrPreviewTimer();
  EXPECT_EQ(frmMain().preview.key, "MailN1.xml");
}

TEST_F(PreviewTest, ClickedLinksLeaveOnlyForWebAndMailAddresses) {
  AddMail("L1", HtmlMail("bob@b.test"));
  Select("MailL1.xml");
  pane_->tmrPreviewTimer();
  ASSERT_EQ(pane_->mPreviewLoaded, 1);
  for (const char* url : {"http://a.test/", "HTTPS://b.test/", "mailto:x@y.test", "blocked://c.test/",
                          "file:///etc/passwd", "javascript:alert(1)"})
    pane_->WebBrowser1()->onLink(url);
  auto& requests = recordingShell()->requests;
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].target, "http://a.test/");
  EXPECT_EQ(requests[1].target, "HTTPS://b.test/");
  EXPECT_EQ(requests[2].target, "mailto:x@y.test");
}

// A link with a query, clicked in the preview, reaches the browser as the mail writes it.
TEST_F(PreviewTest, AClickedLinkWithAQueryOpensTheAddressAsWritten) {
  AddMail("Q1", Plain("bob@b.test", "Query", "See https://x.test/c?q=1&r=2 and tell me"));
  Select("MailQ1.xml");
  pane_->tmrPreviewTimer();
  ASSERT_EQ(pane_->mPreviewLoaded, 1);
  host_->show();
  ASSERT_TRUE(ClickLink(*pane_->WebBrowser1(), "https://x.test/c?q=1&r=2"));
  ASSERT_EQ(recordingShell()->requests.size(), 1u);
  EXPECT_EQ(recordingShell()->requests[0].target, "https://x.test/c?q=1&r=2");
}

TEST_F(PreviewTest, EditCopyCopiesThePreviewSelectionOnly) {
  AddMail("C1", Plain("bob@b.test", "Copy me", "the body text"));
  Select("MailC1.xml");
  pane_->tmrPreviewTimer();
  QApplication::clipboard()->setText("before");
  pane_->WebBrowser1()->selectAll();
  pane_->mnuEditCopy()->trigger();
  EXPECT_NE(QApplication::clipboard()->text().toStdString().find("the body text"), std::string::npos);
  QApplication::clipboard()->setText("before");
  pane_->WebBrowser1()->hide();
  pane_->EditCopy();
  EXPECT_EQ(QApplication::clipboard()->text(), "before");
}

// A newsletter of that many kilobytes as much mail sends it, its title on top: articles of
// tables nested six deep inside a 600-pixel table, each with a picture link and a text link
// (or other articles: a report's paragraphs).
std::string NewsletterPage(const std::string& title, std::size_t kb,
                           const std::string& article = test::NewsletterArticle()) {
  std::string html = "<html><body bgcolor=\"#eeeeee\"><h1>" + title +
                     "</h1><table width=\"600\" align=\"center\"><tr><td>";
  while (html.size() < kb << 10) html += article;
  return html + "<p>The last line of the letter</p></td></tr></table></body></html>";
}

MailMessage Newsletter(const std::string& subject, std::size_t kb,
                       const std::string& article = test::NewsletterArticle()) {
  MailMessage m;
  m.SetFromEmailAddress("bob@b.test");
  m.SetSubjectText(subject);
  m.ComposeHtmlBody(NewsletterPage(subject, kb, article));
  return m;
}

// Waits until no worker prepares a page and what they handed over was served.
void SettlePages() {
  EXPECT_TRUE(ServeUntil([] { return widgets::HtmlView::PagesBeingPrepared() == 0; }));
  QCoreApplication::processEvents();
}

// A big newsletter is read, bounded and parsed away from the window's thread, and laid out
// there in steps: the window keeps serving its events while the pane draws it, and the whole
// page shows, links working. The 2 MB newsletter is shown as its text; the 2 MB report (its
// paragraphs in the one 600-pixel table, which the layout would do in one step) without its
// table. With VELTRANE_SCREENSHOT=DIR/NAME.png each is saved as DIR/NAME-<KB>[-report].png
// for a person to look at.
TEST_F(PreviewTest, ABigNewsletterNeverHoldsTheWindow) {
  host_->show();
  const struct {
    std::size_t kb;
    bool report;
  } pages[] = {{200u, false}, {2048u, false}, {2048u, true}};
  for (const auto [kb, report] : pages) {
    const std::string name = std::to_string(kb) + (report ? "-report" : "");
    SCOPED_TRACE(name + " KB");
    const std::string key = "N" + std::to_string(kb) + (report ? "R" : "");
    AddMail(key, report ? Newsletter("Report", kb, test::ReportParagraph()) : Newsletter("News", kb), "F2");
    Select("Mail" + key + ".xml");
    Turns turns;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { turns.Turn(); });
    tick.start(10);
    pane_->mPreviewLoaded = 0;
    QTimer::singleShot(0, [&] { pane_->tmrPreviewTimer(); });
    ASSERT_TRUE(ServeUntil([&] { return pane_->mPreviewLoaded == 1; }));
    // The first paint and the layout's later steps: a hundred turns of the timer (a second on
    // an idle machine, as long as it takes on a busy one).
    const int loaded = turns.count();
    EXPECT_TRUE(ServeUntil([&] { return turns.count() >= loaded + 100; }));
    tick.stop();
    // No step held the window: each used a few hundredths of a second of the thread's processor
    // time (a whole page laid out in one step takes seconds). A sanitizer build runs the
    // window's own code several times slower: its steps say nothing.
    if (kSlowdown == 1) {
      EXPECT_LE(turns.LongestWork(), 0.25) << "processor seconds the window's thread ran in one go";
    }
    const std::string shown = pane_->WebBrowser1()->toPlainText().toStdString();
    EXPECT_NE(shown.find("headline"), std::string::npos);
    EXPECT_NE(shown.find("The last line of the letter"), std::string::npos);
    // The installed page works as one loaded here: find and links.
    widgets::HtmlView& view = *pane_->WebBrowser1();
    EXPECT_TRUE(view.find("The last line of the letter"));
    QApplication::clipboard()->clear();
    view.copy();
    EXPECT_EQ(QApplication::clipboard()->text(), "The last line of the letter");
    if (const QString out = widgets::ScreenshotRequest(); !out.isEmpty()) {
      view.verticalScrollBar()->setValue(0);
      QString path = out;
      EXPECT_TRUE(
          widgets::SaveScreenshot(host_.get(), path.replace(".png", '-' + QString::fromStdString(name) + ".png")));
    }
    view.moveCursor(QTextCursor::Start);
    if (kb < 2048u || report) {
      ASSERT_TRUE(view.find("read more"));
      const QRect at = view.cursorRect(view.textCursor());
      EXPECT_EQ(view.anchorAt(at.center() - QPoint(at.width() + 8, 0)).toStdString(), "https://example.test/a");
    }
  }
}

// A page still being prepared when the user moves on is never shown: the mail selected last
// is, whether it is prepared away too, shown at once, or the pane is gone.
TEST_F(PreviewTest, APageStillBeingPreparedIsDroppedWhenAnotherMailIsSelected) {
  AddMail("BigA", Newsletter("First", 200), "F2");
  AddMail("BigB", Newsletter("Second", 200), "F2");
  AddMail("Small", Plain("bob@b.test", "Small", "Only a short note"), "F2");
  const struct {
    const char* next;
    const char* shows;
  } cases[] = {{"MailSmall.xml", "Only a short note"}, {"MailBigB.xml", "Second"}, {nullptr, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.next ? c.next : "the pane closed");
    pane_->WebBrowser1()->clear();
    frmMain().preview.key.clear();
    Select("MailBigA.xml");
    pane_->tmrPreviewTimer();
    ASSERT_TRUE(pane_->WebBrowser1()->LoadingAway());
    EXPECT_EQ(pane_->mPreviewLoaded, 0);
    if (!c.next) {
      pane_.reset();  // the page arrives for a view that is gone
      SettlePages();
      break;
    }
    Select(c.next);
    pane_->tmrPreviewTimer();
    SettlePages();
    ASSERT_TRUE(ServeUntil([&] { return pane_->mPreviewLoaded == 1; }));
    SettlePages();
    const std::string shown = pane_->WebBrowser1()->toPlainText().toStdString();
    EXPECT_NE(shown.find(c.shows), std::string::npos) << shown.substr(0, 200);
    EXPECT_EQ(shown.find("First"), std::string::npos) << shown.substr(0, 200);
    EXPECT_FALSE(pane_->WebBrowser1()->LoadingAway());
  }
}

// The colour text is shown on: that of its characters, its block, or the nearest cell or
// frame around it that has one; white without any.
QColor BackgroundAt(const QTextCursor& at) {
  for (const QBrush& b : {at.charFormat().background(), at.blockFormat().background()})
    if (b.style() != Qt::NoBrush) return b.color();
  for (QTextFrame* f = at.currentFrame(); f; f = f->parentFrame()) {
    if (auto* table = qobject_cast<QTextTable*>(f)) {
      const QTextTableCell cell = table->cellAt(at.position());
      if (cell.isValid() && cell.format().background().style() != Qt::NoBrush)
        return cell.format().background().color();
    }
    if (f->frameFormat().background().style() != Qt::NoBrush) return f->frameFormat().background().color();
  }
  return Qt::white;
}

// A newsletter of 80 product cards in two columns, from a sender who is no contact (its
// pictures shown as their alt text in small frames, which makes its tables too much work for
// one step of the window's thread): its white "Buy now" on red stays readable wherever the
// bound cuts its tables.
TEST_F(PreviewTest, ANewsletterOfEightyCardsKeepsItsButtonsReadable) {
  std::string page;
  ASSERT_TRUE(modTools::ReadAllBytes(VELTRANE_TEST_DATA "/html/newsletter-80-cards.html", page));
  MailMessage m;
  m.SetFromEmailAddress("news@nw.example");
  m.SetSubjectText("Winter picks");
  m.ComposeHtmlBody(page);
  AddMail("Cards", m, "F2");
  Select("MailCards.xml");
  pane_->mPreviewLoaded = 0;
  pane_->tmrPreviewTimer();
  ASSERT_TRUE(ServeUntil([&] { return pane_->mPreviewLoaded == 1; }));
  SettlePages();
  QTextDocument* doc = pane_->WebBrowser1()->document();
  int buttons = 0;
  for (QTextCursor at = doc->find(QStringLiteral("Buy now")); !at.isNull();
       at = doc->find(QStringLiteral("Buy now"), at), ++buttons) {
    const QColor text = at.charFormat().foreground().color();
    const QColor under = BackgroundAt(at);
    EXPECT_GT(std::abs(text.lightnessF() - under.lightnessF()), 0.3)
        << text.name().toStdString() << " on " << under.name().toStdString();
  }
  EXPECT_EQ(buttons, 80);
}

TEST(SizeText, ShortensByCharactersWithDots) {
  auto measure = [](const std::string& s) { return static_cast<int32_t>(s.size()) * 100; };
  struct Case {
    const char* text;
    int32_t width;
    const char* want;
  } cases[] = {
      {"fits", 400, "fits"},    {"abcdefghijklmnop", 950, "abcdef..."},  // overflows at the tenth character
      {"abcdefgh", 350, "..."},                                          // at the fourth
      {"abcdefgh", 250, "abc"},                                          // at the third: no dots
      {"abcdefgh", 50, "a"},                                             // at the first
  };
  for (const Case& c : cases) EXPECT_EQ(ui::SizeText(c.text, c.width, measure), c.want) << c.text;
  // Characters, not bytes: "é" is one character.
  auto chars = [](const std::string& s) {
    int32_t n = 0;
    for (unsigned char ch : s) n += (ch & 0xC0) != 0x80;
    return n * 100;
  };
  EXPECT_EQ(ui::SizeText("ééééééééééé", 950, chars), "éééééé...");
}

}  // namespace
}  // namespace vt::test
