// The message window: opening and closing a stored mail (record out of gMails, file kept,
// read receipt once), corrupt files, temporary messages, safe bodies and link blocking,
// clicked links, views, Save As, delete and priority.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>
#include <fstream>

#include "base/atomic_write.h"
#include "base/file_system.h"
#include "base/globals.h"
#include "base/oledate.h"
#include "core/document.h"
#include "core/prefs.h"
#include "platform/widgets/html_view.h"
#include "platform/widgets/list_view.h"
#include "platform/widgets/picture_button.h"
#include "platform/widgets/twips.h"
#include "tests/viewer/viewer_fixture.h"
#include "ui/hooks/window_hooks.h"
#include "ui/preview/attachment_list.h"
#include "ui/viewer/open_eml.h"

namespace vt::test {
namespace {

// Drives message windows through the ViewerTest fixture and checks what they leave in the shared
// state. A typical test stores a mail with AddMail, opens it with Open, works the window's
// commands or controls and ends with Close. It then looks at gMails, gLetters, gNumWindows and the
// files in the data folder, with scripted dialogs giving the answers and a recording shell noting
// what would be opened. A record is out of gMails while its window is open and returns at close,
// so tests keep their own pointer or fetch it again by file name. Windows are deleted through Qt's
// deferred events, which must be sent before the counts are checked.
const char* kHtml =
    "<html><body><p>Hello <a href=\"http://example.test/a\">site</a> "
    "<a href=\"HTTPS://example.test/b\">secure</a></p>"
    "<script>alert('x')</script><iframe src=\"http://evil.test/\"></iframe></body></html>";

MailMessage HtmlMail(const std::string& from, const std::string& subject = "Links") {
  MailMessage m;
  m.SetFromEmailAddress(from);
  m.SetSubjectText(subject);
  m.AddToRecipient("", "me@a.test");
  m.ComposeHtmlBody(kHtml);
  return m;
}

TEST_F(ViewerTest, OpenKeepsTheFileAndCloseWritesItBackReadAndSelected) {
  auto mail = AddMail("M1", Plain("Bob <bob@b.test>", "Hello there", "Body text"), "F1", 0, 1);
  // Selecting the folder also redraws the list; the row looked for below belongs to this folder.
  SelectFolder("F1");
  // Rows are numbered from 1, and a missing file name gives -1 in the list as in gMails.
  ASSERT_EQ(frmMain().messageList.rows.IndexOf("MailM1.xml"), 1);
  // The list's own command opens it (double-click and Enter end here).
  main_->openMailWindow = [](const std::shared_ptr<clsMail>& m) { return ui::OpenMailWindow(m, 0) != nullptr; };
  // InboxOpen takes no argument and works on the selected row.
  frmMain().messageList.rows.SelectOnly(1);
  main_->InboxOpen();
  ASSERT_EQ(ui::frmMail::OpenWindows().size(), 1u);
  ui::frmMail* w = ui::frmMail::OpenWindows()[0];
  // The hook above merely opens the window, so here it is the list's own command that takes the
  // record out of gMails, as the fixture's Open does in other tests.
  EXPECT_EQ(gMails.FindIndex("MailM1.xml"), -1);
  EXPECT_EQ(frmMain().messageList.rows.IndexOf("MailM1.xml"), -1);
  EXPECT_TRUE(std::filesystem::exists(gDataPath + "MailM1.xml"));
  EXPECT_EQ(gNumWindows, 1);
  // Receipts counts the queued letters whose subject begins with the given text, so this finds one
  // read receipt and the next line no deletion receipt.
  EXPECT_EQ(Receipts("Read: "), 1);
  EXPECT_EQ(Receipts("Deleted: "), 0);
  // The request is cleared on the record once it is answered; this is what the second opening
  // further down relies on.
  EXPECT_EQ(mail->MailReceipt, 0);
  EXPECT_EQ(w->txtSubject()->text().toStdString(), "Hello there");
  EXPECT_EQ(w->windowTitle().toStdString(), "Hello there");
  EXPECT_TRUE(w->isVisible());
  // While the window is open its working files lie in Temp under names beginning with "mail". The
  // same check after the close must find none.
  EXPECT_FALSE(TempMailFiles().empty());

  // Close: written back (atomically), read, in the collection and the list, selected.
  std::filesystem::remove(gDataPath + "MailM1.xml");
  // The stored file was removed just before, so its presence afterwards can only come from the
  // close writing it.
  Close(w);
  EXPECT_EQ(gNumWindows, 0);
  EXPECT_TRUE(std::filesystem::exists(gDataPath + "MailM1.xml"));
  EXPECT_EQ(mail->MailRead, 1);
  EXPECT_NE(gMails.FindIndex("MailM1.xml"), -1);
  const int32_t row = frmMain().messageList.rows.IndexOf("MailM1.xml");
  // Stops the test if the row is missing, because the next line uses the number to fetch the row.
  ASSERT_GE(row, 1);
  EXPECT_TRUE(frmMain().messageList.rows.Item(row)->Selected);
  EXPECT_TRUE(TempMailFiles().empty());

  // A second opening queues no further receipt.
  ui::frmMail* again = Open(gMails.mItems.Item("MailM1.xml"));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(Receipts("Read: "), 1);
  Close(again);
  EXPECT_EQ(Receipts("Deleted: "), 0);
}

TEST_F(ViewerTest, OpensWhollyOnTheScreenAndCentred) {
  // The available geometry leaves out space taken by task bars and docks, so a window that fits in
  // it is not hidden behind them.
  const QRect area = main_->screen()->availableGeometry();
  struct Case {
    // The second case asks for 200 pixels more than the screen offers each way, so the window has
    // to be made smaller to fit.
    int32_t width, height;  // twips: the last message window's size
  } cases[] = {{11000, 7000}, {pixelsToTwips(area.width() + 200), pixelsToTwips(area.height() + 200)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    gItemWindowWidth = c.width;
    gItemWindowHeight = c.height;
    // The width is part of the key, which keeps the two mails and their files apart.
    auto mail = AddMail("M" + std::to_string(c.width), Plain("Bob <bob@b.test>", "Hello there", "Body text"), "F1", 0,
                        1);
    ui::frmMail* w = Open(mail);
    ASSERT_NE(w, nullptr);
    // The frame geometry includes the title bar and borders; the inner geometry could fit while
    // the frame runs off the screen.
    EXPECT_TRUE(area.contains(w->frameGeometry()));
    // The Manhattan length adds the horizontal and vertical distances, so 2 allows for a rounding
    // error of one pixel in each direction.
    EXPECT_LE((w->frameGeometry().center() - area.center()).manhattanLength(), 2) << "not in a corner";
    Close(w);
  }
}

// The size a closing window stores is the size the next one opens at: windows opened and
// closed in turn keep the user's size.
TEST_F(ViewerTest, ReopenedWindowKeepsTheSizeItClosedAt) {
  gItemWindowState = 0;
  gItemWindowWidth = 9000;  // within the offscreen screen, above the least size
  gItemWindowHeight = 7500;
  auto mail = AddMail("S1", Plain("Bob <bob@b.test>", "Size", "Body text"), "F1", 0, 1);
  std::vector<std::pair<int32_t, int32_t>> stored;
  // Repeated rounds make a small drift visible. A window that grew by one pixel a time, 15 twips
  // at 96 dpi, would be 30 off after the second close and 60 after the fourth.
  for (int i = 0; i < 4; ++i) {
    ui::frmMail* w = Open(mail);
    ASSERT_NE(w, nullptr);
    Close(w);
    stored.emplace_back(gItemWindowWidth, gItemWindowHeight);
    // The close has put the record back into gMails, and the next round opens that one. The check
    // below keeps a lost record from being opened as null.
    mail = gMails.mItems.Item("MailS1.xml");
    ASSERT_NE(mail, nullptr);
  }
  for (const auto& s : stored) {
    // The tolerance of 15 twips is one pixel at 96 dpi, enough for rounding between twips and
    // pixels but not for a drift that adds up.
    EXPECT_NEAR(s.first, 9000, 15);
    EXPECT_NEAR(s.second, 7500, 15);
  }
}

TEST_F(ViewerTest, CorruptOrMissingFileOpensNoWindowAndKeepsTheRecord) {
  // One text is XML that breaks off in the middle, the other is not XML at all; both must end in
  // the same refusal.
  for (const std::string& text : {std::string("<email><header>"), std::string("\x01\x02 not xml at all")}) {
    auto mail = AddMail("C1", Plain("bob@b.test", "Bad", "x"));
    // AddMail wrote a good file, so the damage is done afterwards and the record in gMails still
    // names the file.
    ASSERT_TRUE(modTools::AtomicWriteFile(gDataPath + mail->MailFile, text));
    // The fixture's Open takes the record out of gMails only when it gets a window, so a null
    // result leaves the record where it was.
    EXPECT_EQ(Open(mail), nullptr);
    // Sends any pending deferred deletion first, so that the count below also covers a window
    // object that was made and then given up.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(gNumWindows, 0);
    EXPECT_NE(gMails.FindIndex("MailC1.xml"), -1);
    // The damaged file must be left as it was, not overwritten with an empty message. The
    // comparison is with the trimmed text.
    EXPECT_EQ(modTools::ReadFile(gDataPath + "MailC1.xml"), TrimWhite(text));
    EXPECT_TRUE(ui::frmMail::OpenWindows().empty());
    EXPECT_TRUE(TempMailFiles().empty());
    // Both rounds use the key C1, so the first record has to go before the second is added.
    gMails.Remove("MailC1.xml", 0);
  }
  auto missing = std::make_shared<clsMail>();
  // This record was never stored and names a file that does not exist, so it covers the missing
  // file rather than the damaged one.
  missing->MailFile = "MailNone.xml";
  EXPECT_EQ(ui::OpenMailWindow(missing, 0), nullptr);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(gNumWindows, 0);
}

TEST_F(ViewerTest, LinkBlockMatrixAndStatusText) {
  struct Case {
    std::string from, folder;
    int16_t spam;
    bool blocked;
    std::string status;
  } cases[] = {
      {"bob@b.test", "F1", 0, false, ""},                                       // a contact
      {"eve@e.test", "F1", 0, true, "HTML links blocked for unknown contact"},  // no contact
      {"eve@e.test", "A1", 0, true, "HTML links blocked for unknown contact"},  // mailbox root
      {"eve@e.test", "F2", 0, false, ""},                                       // folder allows links
      {"eve@e.test", "F1", 2, true, "Contains attachment type known to spread viruses"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from + " in " + c.folder);
    auto mail = AddMail("L" + std::to_string(++n), HtmlMail(c.from), c.folder);
    // The level is set before opening because the page and the status text read below are made for
    // the window at that time.
    mail->MailSpamLevel = c.spam;
    ui::frmMail* w = Open(mail);
    ASSERT_NE(w, nullptr);
    const std::string page = modTools::ReadFile(w->BodyFile());
    EXPECT_EQ(page.find("blocked://") != std::string::npos, c.blocked);
    EXPECT_EQ(ContainsNoCase(page, "http://example.test"), !c.blocked);
    // Script and iframe must be missing in every row, including the contact's and the folder that
    // allows links; permission for links does not extend to them.
    EXPECT_FALSE(ContainsNoCase(page, "<script"));
    EXPECT_FALSE(ContainsNoCase(page, "<iframe"));
    EXPECT_EQ(w->StatusBar1.Text("text"), c.status);
    // No status means no picture. With a status, spam level 2 gives "securityhigh" and the unknown
    // contact gives "caution".
    EXPECT_EQ(w->StatusBar1.Item("text")->Picture, c.status.empty() ? "" : c.spam == 2 ? "securityhigh" : "caution");
    Close(w);
  }
}

TEST_F(ViewerTest, ClickedLinksReachTheShellOnlyForWebAndMail) {
  ui::frmMail* w = Open(AddMail("K1", HtmlMail("bob@b.test")));
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->PreviewLoaded, 1);
  for (const char* url : {"http://a.test/", "HTTPS://b.test/", "mailto:x@y.test", "blocked://a.test/",
                          "file:///etc/passwd", "javascript:alert(1)", "ftp://f.test/", "cid:part1", ""})
    w->OnLink(url);
  std::vector<std::string> opened;
  for (const auto& r : recordingShell()->requests) opened.push_back(r.verb + " " + r.target);
  EXPECT_EQ(opened, (std::vector<std::string>{"url http://a.test/", "url HTTPS://b.test/", "url mailto:x@y.test"}));
  // A click in the document itself never navigates the view.
  const std::string page = w->WebBrowser1()->LoadedPath();
  // Sets the source on the view directly, going around OnLink, to show that the view itself keeps
  // its page.
  w->WebBrowser1()->setSource(QUrl("http://c.test/"));
  EXPECT_EQ(w->WebBrowser1()->LoadedPath(), page);
  Close(w);
}

// The links of a plain-text mail, clicked in the message window, reach the browser as the
// mail writes them, whatever their queries hold; only the page shows them escaped.
TEST_F(ViewerTest, AClickedLinkOfPlainTextOpensTheAddressAsWritten) {
  // The addresses hold characters that HTML escapes, and the third already contains text that
  // looks like escapes. Decoding once too often would turn its "&amp;" into "&".
  const std::vector<std::string> links = {
      "https://x.test/c?q=1&r=2",
      "http://x.test/p?a=\"b\"&c='d'&e=%26",
      "https://x.test/&amp;&lt;&#39;x",
      "mailto:o'neil@x.test",
  };
  std::string body = "Links:";
  for (const std::string& link : links) body += "\n" + link.substr(link.rfind("mailto:", 0) == 0 ? 7 : 0) + " here";
  ui::frmMail* w = Open(AddMail("Q1", Plain("bob@b.test", "Links with queries", body)));
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->PreviewLoaded, 1);
  w->show();
  for (const std::string& link : links) {
    // Emptied for each link so that the count of 1 below belongs to this click alone.
    recordingShell()->requests.clear();
    const std::string shown = link.substr(link.rfind("mailto:", 0) == 0 ? 7 : 0);
    ASSERT_TRUE(ClickLink(*w->WebBrowser1(), shown)) << shown;
    ASSERT_EQ(recordingShell()->requests.size(), 1u) << shown;
    // The shell must get the full link, scheme included, even where the page shows the bare
    // address.
    EXPECT_EQ(recordingShell()->requests[0].target, link);
  }
  Close(w);
}

TEST_F(ViewerTest, ScriptHiddenInEncodedHtmlPartsIsNotShown) {
  // In quoted-printable an "=" at a line end joins the lines, so "<scr=\nipt>" decodes to
  // "<script>", and "=3D" is an equals sign. The first tag is therefore not whole until the part
  // has been decoded.
  const std::string qp =
      "From: eve@e.test\nTo: me@a.test\nSubject: qp\nMIME-Version: 1.0\n"
      "Content-Type: text/html; charset=us-ascii\nContent-Transfer-Encoding: quoted-printable\n\n"
      "<p>hi</p><scr=\nipt>alert('qp')</scr=\nipt><SCRIPT =\nsrc=3D\"http://evil.test/x.js\"></SCRIPT>\n";
  // In base64 no tag can be read in the raw text at all, so filtering has to work on the decoded
  // part.
  const std::string b64 =
      "From: eve@e.test\nTo: me@a.test\nSubject: b64\nMIME-Version: 1.0\n"
      "Content-Type: text/html; charset=us-ascii\nContent-Transfer-Encoding: base64\n\n"
      "PHA+aGk8L3A+PHNjcmlwdD5hbGVydCgnYjY0Jyk8L3NjcmlwdD4=\n";  // <p>hi</p><script>alert('b64')</script>
  int n = 0;
  for (const std::string& text : {qp, b64}) {
    ui::frmMail* w = Open(AddMail("S" + std::to_string(++n), Mime(text)));
    ASSERT_NE(w, nullptr);
    const std::string page = modTools::ReadFile(w->BodyFile());
    // Proves that the harmless paragraph survived; an empty page would pass the checks below as
    // well.
    EXPECT_NE(page.find("hi"), std::string::npos);
    EXPECT_FALSE(ContainsNoCase(page, "script")) << page;
    // The word comes from inside the script element, so its absence shows that the content went
    // with the tags instead of turning into visible text.
    EXPECT_FALSE(ContainsNoCase(page, "alert")) << page;
    EXPECT_FALSE(ContainsNoCase(w->WebBrowser1()->toHtml().toStdString(), "alert"));
    Close(w);
  }
}

TEST_F(ViewerTest, HeaderBoxesSubjectCutAndRecipients) {
  // These lengths lie on either side of the limit: 255 characters stay whole, and 256 are cut.
  const std::string s255(255, 's'), s256(256, 't');
  MailMessage m = Plain("Bob <bob@b.test>", s256, "x");
  m.AddToRecipient("", "b@x.test");
  m.AddToRecipient("", "c@x.test");
  auto mail = AddMail("H1", m);
  mail->SetMailName("Bob");
  mail->MailDateReceived = MakeDate(2026, 3, 5, 9, 30);
  ui::frmMail* w = Open(mail);
  ASSERT_NE(w, nullptr);
  // 252 characters and three dots make 255, so the cut subject still fits the limit.
  const std::string cut = s256.substr(0, 252) + "...";
  EXPECT_EQ(w->windowTitle().toStdString(), cut);
  // The cut is made on the record too, not just in the caption.
  EXPECT_EQ(mail->MailSubject, cut);
  EXPECT_EQ(w->txtFrom()->text().toStdString(), "Bob <bob@b.test>");
  EXPECT_NE(w->txtReceived()->text().toStdString().find(" at 09:30 AM"), std::string::npos);
  // Recipients are joined with a semicolon and a space, in the order they were added.
  EXPECT_EQ(w->txtTo()->toPlainText().toStdString(), "me@a.test; b@x.test; c@x.test");
  // With no copy recipients in the message, both boxes are hidden rather than shown empty.
  EXPECT_TRUE(w->txtCC()->isHidden());
  EXPECT_TRUE(w->txtBCC()->isHidden());
  EXPECT_NE(w->rtfHeaders()->toPlainText().toStdString().find("Subject: " + s256.substr(0, 10)), std::string::npos);
  Close(w);
  MailMessage back;
  ASSERT_EQ(back.ReadXmlFile(gDataPath + "MailH1.xml"), 1);
  // Reads the file after the close to show that the cut subject was stored, so a later opening
  // starts from the short one.
  EXPECT_EQ(back.SubjectText(), cut);

  ui::frmMail* whole = Open(AddMail("H2", Plain("bob@b.test", s255, "x")));
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(whole->windowTitle().toStdString(), s255);
  // No date known (a message viewed on the server was never received): no date shown.
  EXPECT_EQ(whole->txtReceived()->text().toStdString(), "");
  Close(whole);
}

// A subject or sender name that came with marks steering the direction of text ("H" U+202E
// "gnp.exe" would show as "Hexe.png") shows without them in the caption and the header
// boxes; the message file and the record keep what was received.
TEST_F(ViewerTest, DirectionMarksAreLeftOutOfTheCaptionAndHeaderBoxes) {
  const std::string subject = "H\u202Egnp.exe", name = "\u2067Eve\u2069 \u200FAdmin";
  MailMessage m = Plain("bob@b.test", "x", "x");
  m.SetSubjectText(subject);
  m.SetFromDisplayName(name);
  auto mail = AddMail("B1", m);
  // The name is held by the message and by the record, so the marks are put into both.
  mail->SetMailName(name);
  ui::frmMail* w = Open(mail);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowTitle().toStdString(), "Hgnp.exe");
  EXPECT_EQ(w->txtSubject()->text().toStdString(), "Hgnp.exe");
  EXPECT_EQ(w->txtFrom()->text().toStdString(), "Eve Admin <bob@b.test>");
  // The marks are left out for display alone. Compare the file read back below, which must also
  // hold the subject as received.
  EXPECT_EQ(mail->MailSubject.str(), subject);
  Close(w);
  MailMessage back;
  ASSERT_EQ(back.ReadXmlFile(gDataPath + "MailB1.xml"), 1);
  EXPECT_EQ(back.SubjectText(), subject);
}

TEST_F(ViewerTest, TemporaryMessageFromEmlLeavesNothingBehind) {
  const std::string eml = dir_.path() + "/outside.eml";
  ASSERT_TRUE(modTools::AtomicWriteFile(
      eml,
      "From: Ann <ann@x.test>\r\nTo: me@a.test\r\nSubject: From outside\r\nMIME-Version: 1.0\r\n"
      "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nHello\r\n"
      "--b\r\nContent-Type: message/rfc822\r\n\r\nFrom: c@x.test\r\nSubject: inner\r\n\r\ninner body\r\n--b--\r\n"));
  // Taken after the .eml is written, so the comparison at the end expects exactly that file and
  // reports any left by the two windows.
  const auto before = AllFiles();
  frmMain().folderTree.nodes.Select(main_->folderTree.FindKey("A1"));
  ui::frmMail* w = ui::DoOpenEML(eml);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->IsTempMessage, 1);
  // The .eml names no mailbox, so the message takes the one selected in the folder tree just
  // before.
  EXPECT_EQ(w->MailItem->MailAccount, "A1");
  // A temporary message never enters gMails. It is opened with DoOpenEML and not with the
  // fixture's Open, which would try to take it out.
  EXPECT_EQ(gMails.count(), 0);
  EXPECT_EQ(w->lslFiles()->lstFiles.count(), 1);  // the attached message as an .eml row
  EXPECT_TRUE(w->JBDelete()->isHidden());
  EXPECT_TRUE(w->JBFlag()->isHidden());
  EXPECT_FALSE(w->mnuMessageFlag()->isVisible());
  // With Delete and Flag hidden, the layout has three buttons left to place.
  EXPECT_EQ(w->lastLayout().buttonCount, 3);
  // The attached message opens in a window of its own, its working copy gone at once.
  ui::windowHooks().mail.openEmlFile = [](const std::string& path) { ui::DoOpenEML(path); };
  w->lslFiles()->lstFiles.Item(1)->Selected = true;
  // Queued before the command because the question is asked, and the answer taken, inside
  // AttachmentsOpen.
  scriptedDialogs()->answers = {1};  // "Open anyway"
  w->lslFiles()->AttachmentsOpen();
  // The hook is global and the fixture does not reset it, so it is cleared here.
  ui::windowHooks().mail.openEmlFile = nullptr;
  ASSERT_EQ(ui::frmMail::OpenWindows().size(), 2u);
  // The window opened last stands at the end of the list, so index 1 is the attached message.
  ui::frmMail* inner = ui::frmMail::OpenWindows()[1];
  EXPECT_EQ(inner->txtSubject()->text().toStdString(), "inner");
  Close(inner);
  Close(w);
  EXPECT_EQ(gNumWindows, 0);
  EXPECT_EQ(gMails.count(), 0);
  // Covers the working files of both windows and the copy made of the attachment.
  EXPECT_EQ(AllFiles(), before);
  EXPECT_TRUE(std::filesystem::exists(eml));
}

TEST_F(ViewerTest, HandInFileOpensAnAbsolutePathOnly) {
  main_->openEmlFile = [](const std::string& path) { ui::DoOpenEML(path); };
  const std::string eml = dir_.path() + "/handed.eml";
  ASSERT_TRUE(modTools::AtomicWriteFile(eml, "From: a@x.test\r\nSubject: Handed in\r\n\r\nHi\r\n"));
  // The relative name comes first and must open nothing. The absolute path has quotes and spaces
  // around it, which have to be stripped before it can be used.
  for (const std::string& text : {std::string("\"relative.eml\""), "  \"" + eml + "\"  "}) {
    ASSERT_TRUE(modTools::AtomicWriteFile(gDataPath + "Temp/openeml.dat", text));
    // The timer's handler is called directly, so the test does not wait for a tick.
    main_->tmrMailtoTimer();
    // The file is removed after a refusal too; otherwise the same bad name would be read again at
    // the next tick.
    EXPECT_FALSE(std::filesystem::exists(gDataPath + "Temp/openeml.dat"));
  }
  // One window after two rounds proves that the relative name opened none.
  ASSERT_EQ(ui::frmMail::OpenWindows().size(), 1u);
  EXPECT_EQ(ui::frmMail::OpenWindows()[0]->windowTitle().toStdString(), "Handed in");
  Close(ui::frmMail::OpenWindows()[0]);
}

TEST_F(ViewerTest, ViewSwitchingShowsOneViewAndTheSourceCopyGoesAtClose) {
  MailMessage m = Plain("bob@b.test", "Views", "x");
  m.AddAttachment("a.pdf", "1");
  auto mail = AddMail("V1", m);
  mail->MailSigned = 1;
  mail->MailSignedValid = 1;
  mail->SetMailSignedBy("Bob Signer");
  ui::frmMail* w = Open(mail);
  ASSERT_NE(w, nullptr);
  struct Row {
    // A pointer to a member function lets one loop run a different command for each row.
    void (ui::frmMail::*command)();
    ui::MailView view;
    bool body, files, headers, source, cert;
  } rows[] = {
      {&ui::frmMail::ViewBody, ui::MailView::Body, true, true, false, false, false},
      {&ui::frmMail::ViewHeaders, ui::MailView::Headers, false, false, true, false, false},
      {&ui::frmMail::ViewSource, ui::MailView::Source, false, false, false, true, false},
      {&ui::frmMail::ViewCertificates, ui::MailView::Certificates, false, false, false, false, true},
      {&ui::frmMail::ViewBody, ui::MailView::Body, true, true, false, false, false},
  };
  // The source view's copy has the stored file's name but lies in Temp, so it must not be confused
  // with the mail itself.
  const std::string source = gDataPath + "Temp/MailV1.xml";
  // The last row repeats the first, to show that the body and the attachment list come back after
  // the other views.
  for (const Row& r : rows) {
    (w->*r.command)();
    w->resize(w->width() + 10, w->height());  // a resize keeps the view's controls
    EXPECT_EQ(w->CurrentView(), r.view);
    EXPECT_EQ(w->WebBrowser1()->isVisible(), r.body);
    EXPECT_EQ(w->lslFiles()->view()->isVisible(), r.files);
    EXPECT_EQ(w->rtfHeaders()->isVisible(), r.headers);
    EXPECT_EQ(w->wbSource()->isVisible(), r.source);
    EXPECT_EQ(w->txtCert()->isVisible(), r.cert);
    EXPECT_EQ(w->mnuViewBody()->isChecked(), r.view == ui::MailView::Body);
    EXPECT_EQ(w->mnuVuewHeaders()->isChecked(), r.view == ui::MailView::Headers);
    if (r.view == ui::MailView::Source) {
      EXPECT_TRUE(std::filesystem::exists(source));
      std::filesystem::remove(source);  // the next switch into the view writes it again
    }
  }
  // The text box returns its lines separated by "\n", although CertificateText itself produces
  // "\r\n".
  EXPECT_EQ(w->txtCert()->toPlainText().toStdString(), "Valid signing certificate:\n\nBob Signer");
  w->ViewSource();
  // The loop deleted the earlier copy, so this one was written by the second switch into the view.
  EXPECT_TRUE(std::filesystem::exists(source));
  EXPECT_NE(w->wbSource()->toPlainText().toStdString().find("<email"), std::string::npos);
  Close(w);
  EXPECT_FALSE(std::filesystem::exists(source));
  EXPECT_TRUE(TempMailFiles().empty());
}

TEST_F(ViewerTest, StatusPanelsAndWindowIcon) {
  auto mail = AddMail("P1", HtmlMail("bob@b.test"));
  mail->MailHasHTML = 1;
  mail->MailSigned = 1;
  mail->MailSignedValid = 1;
  mail->MailEncrypted = 1;
  mail->MailEncryptedOK = 0;
  ui::frmMail* w = Open(mail);
  ASSERT_NE(w, nullptr);
  // Calls the timer's handler instead of waiting for it; the panels are read after it has run.
  w->tmrStatusTimer();
  // Looks the panel up at each call, so the same helper shows the state before and after a change.
  auto shown = [w](const char* key) { return w->StatusBar1.Item(key)->Visible; };
  EXPECT_TRUE(shown("html"));
  EXPECT_TRUE(shown("sign"));
  EXPECT_FALSE(shown("signerror"));
  EXPECT_FALSE(shown("encrypt"));
  EXPECT_TRUE(shown("encrypterror"));
  EXPECT_FALSE(shown("priority"));
  // The valid signature decides the icon here, even though the encryption failed and its error
  // panel shows.
  EXPECT_EQ(w->WindowIconKey(), "signed");
  w->TogglePriority();
  w->tmrStatusTimer();
  EXPECT_TRUE(shown("priority"));
  // The error panels stay once shown.
  mail->MailEncrypted = 0;
  w->tmrStatusTimer();
  EXPECT_TRUE(shown("encrypterror"));
  Close(w);
}

TEST_F(ViewerTest, SaveAsWritesByExtensionOnly) {
  MailMessage m = Plain("bob@b.test", "Save me", "x");
  // Mixes the three kinds of line break so that the text form has something to even out.
  m.SetBodyText("one\r\ntwo\nthree\rfour");
  ui::frmMail* w = Open(AddMail("A1", m));
  ASSERT_NE(w, nullptr);
  const std::string out = dir_.path() + "/out/";
  std::filesystem::create_directories(out);
  // Each SaveAs takes one path, in this order: no extension, the four known kinds with one in
  // capitals, an empty path, and a folder that does not exist.
  scriptedDialogs()->paths = {out + "Email",     out + "m.eml", out + "m.xml", out + "m.mht", out + "m.TXT", "",
                              out + "gone/m.eml"};
  for (int i = 0; i < 7; ++i) w->SaveAs();
  // Each of the seven ways out has to give the flag back; if one kept it, later commands would
  // find the window busy.
  EXPECT_EQ(gReady, 1);
  EXPECT_FALSE(std::filesystem::exists(out + "Email"));
  // A name of another kind and a write that fails are reported, not passed over.
  std::vector<std::string> boxes;
  // File dialogs are recorded in the same list, so the message boxes are picked out by kind.
  for (const auto& r : scriptedDialogs()->requests)
    if (r.kind == DialogRequest::MessageBox) boxes.push_back(r.text);
  // The two boxes belong to the first path and the last. The empty path is reported by none.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[0].find("choose a name that ends in one of these"), std::string::npos) << boxes[0];
  EXPECT_EQ(boxes[1], "The mail could not be saved to " + out + "gone/m.eml.");
  EXPECT_NE(modTools::ReadFile(out + "m.eml").find("Subject: Save me"), std::string::npos);
  MailMessage xml;
  EXPECT_EQ(xml.ReadXmlFile(out + "m.xml"), 1);
  EXPECT_EQ(xml.SubjectText(), "Save me");
  EXPECT_TRUE(std::filesystem::file_size(out + "m.mht") > 0);
  std::string txt;
  {
    // Read in binary and without the helper used elsewhere, because the exact line breaks are what
    // is checked.
    std::ifstream f(out + "m.TXT", std::ios::binary);
    txt.assign(std::istreambuf_iterator<char>(f), {});
  }
  EXPECT_EQ(txt, "one\r\ntwo\r\nthree\r\nfour");
  EXPECT_EQ(scriptedDialogs()->requests[0].title, "Save Mail");
  EXPECT_EQ(scriptedDialogs()->requests[0].initial, "Email");
  // With the ready flag held by another command nothing is asked.
  const auto asked = scriptedDialogs()->requests.size();
  // Setting the flag to 0 plays the part of another command at work. It is set back to 1 below
  // because it is a global.
  gReady = 0;
  w->SaveAs();
  EXPECT_EQ(scriptedDialogs()->requests.size(), asked);
  gReady = 1;
  Close(w);
}

TEST_F(ViewerTest, DeleteMovesToTrashThenForGood) {
  auto mail = AddMail("D1", Plain("bob@b.test", "Delete me", "x"));
  ui::frmMail* w = Open(mail);
  ASSERT_NE(w, nullptr);
  // DeleteMail closes the window itself, so there is no Close here, and the deferred deletion has
  // to be sent by hand.
  w->DeleteMail();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(gNumWindows, 0);
  ASSERT_NE(gMails.FindIndex("MailD1.xml"), -1);
  // The first delete changes the folder to the Trash and keeps the record and its file.
  EXPECT_EQ(mail->MailFolder, "J1");
  EXPECT_TRUE(std::filesystem::exists(gDataPath + "MailD1.xml"));

  // The record now lies in the Trash, and this makes the same command delete for good.
  ui::frmMail* again = Open(mail);
  ASSERT_NE(again, nullptr);
  again->DeleteMail();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(gMails.FindIndex("MailD1.xml"), -1);
  // The file goes with the save of the stores that no longer name it.
  EXPECT_TRUE(std::filesystem::exists(gDataPath + "MailD1.xml"));
  // Removing the file waits for this save, so the stores on disk never name a file that is already
  // gone.
  SaveDocument(frmMain());
  EXPECT_FALSE(std::filesystem::exists(gDataPath + "MailD1.xml"));
  EXPECT_EQ(gNumWindows, 0);
  // Neither delete asked for confirmation.
  EXPECT_TRUE(scriptedDialogs()->requests.empty());
}

TEST_F(ViewerTest, PriorityIsKeptAtClose) {
  auto mail = AddMail("F1", Plain("bob@b.test", "Flag", "x"));
  ui::frmMail* w = Open(mail);
  ASSERT_NE(w, nullptr);
  w->TogglePriority();
  // Two toggles cancel out, so the record must close with the 0 it opened with.
  w->TogglePriority();
  Close(w);
  EXPECT_EQ(mail->MailPriority, 0);
  w = Open(mail);
  // The priority is changed by command, by button and by menu entry in turn. Each has to reach the
  // record at close.
  w->JBFlag()->click();
  EXPECT_EQ(w->JBFlag()->FaceColor(), widgets::PictureButton::kFaceOn);
  Close(w);
  EXPECT_EQ(mail->MailPriority, 1);
  w = Open(mail);
  // This is a new window, so the menu tick and the button colour must have been set from the
  // record when it opened.
  EXPECT_TRUE(w->mnuMessageFlag()->isChecked());
  EXPECT_EQ(w->JBFlag()->FaceColor(), widgets::PictureButton::kFaceOn);
  w->mnuMessageFlag()->trigger();
  EXPECT_FALSE(w->mnuMessageFlag()->isChecked());
  Close(w);
  EXPECT_EQ(mail->MailPriority, 0);
}

TEST_F(ViewerTest, ViewRepliesOpensEverySentAnswerOnce) {
  auto mail = AddMail("R1", Plain("bob@b.test", "Asked", "x"));
  mail->SetMailMessageID("<q@b.test>");
  mail->MailResponseType = 1;
  mail->MailResponseDate = Now();
  auto letter = [](const std::string& key, const std::string& account, int16_t status) {
    auto l = std::make_shared<clsLetter>();
    l->LetterFile = "Letter" + key + ".xml";
    l->LetterAccount = account;
    l->LetterInReplyTo = "<q@b.test>";
    l->LetterStatus = status;
    // Added straight to the collection under its file name, the key by which the test looks the
    // letter up later.
    gLetters.mItems.Add(l, l->LetterFile);
  };
  letter("1", "A1", 2);
  letter("2", "A1", 2);
  letter("3", "A2", 2);  // another mailbox
  letter("4", "A1", 0);  // a draft
  std::vector<std::string> opened;
  // Returning true tells the caller that the letter's window opened. The hook holds a reference to
  // a local variable, and the fixture's TearDown clears it.
  ui::windowHooks().mail.openLetterWindow = [&opened](const std::shared_ptr<clsLetter>& l) {
    opened.push_back(l->LetterFile);
    return true;
  };
  ui::frmMail* w = Open(mail);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->shpLog()->isVisible());
  EXPECT_EQ(w->cmdReplies()->text().toStdString(), "View Reply");
  EXPECT_EQ(w->lblLog()->text().toStdString().rfind("Reply created today at ", 0), 0u);
  w->cmdReplies()->click();
  // All four letters answer the same message; the one from A2 and the one with status 0 are left
  // out.
  EXPECT_EQ(opened, (std::vector<std::string>{"Letter1.xml", "Letter2.xml"}));
  // An opened letter leaves gLetters, much as an opened mail leaves gMails. The second call below
  // therefore finds nothing and says so.
  EXPECT_EQ(gLetters.mItems.Item("Letter1.xml"), nullptr);
  w->ViewReplies();
  ASSERT_EQ(scriptedDialogs()->requests.size(), 1u);
  EXPECT_EQ(scriptedDialogs()->requests[0].text, "No replies or forwards could be found for this item");
  EXPECT_EQ(scriptedDialogs()->requests[0].title, "No items found");
  Close(w);
}

TEST_F(ViewerTest, ShutdownPutsOpenRecordsBack) {
  auto mail = AddMail("X1", Plain("bob@b.test", "Open at exit", "x"));
  // The window is left open on purpose, so that CloseAll has one to deal with.
  ASSERT_NE(Open(mail), nullptr);
  EXPECT_EQ(gMails.FindIndex("MailX1.xml"), -1);
  ui::frmMail::CloseAll();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // Without this the record would be missing from gMails when the program ends with the window
  // still open.
  EXPECT_NE(gMails.FindIndex("MailX1.xml"), -1);
  EXPECT_EQ(gNumWindows, 0);
}

TEST_F(ViewerTest, ListButtonsOpenThePageOrWriteALetterAndMarkTheReply) {
  MailMessage m = Plain("poster@l.test", "List mail", "x");
  m.SetHeaderField("List-Post", "<mailto:post@l.test?subject=topic>");
  m.SetHeaderField("List-Help", "<http://l.test/help>");
  m.SetHeaderField("List-Unsubscribe", "<mailto:leave@l.test?subject=unsubscribe>");
  auto mail = AddMail("T1", m, "F1");
  std::vector<std::shared_ptr<clsLetter>> letters;
  // Stands in for the letter window and keeps each letter, so its fields can be checked.
  ui::windowHooks().mail.openLetterWindow = [&letters](const std::shared_ptr<clsLetter>& l) {
    letters.push_back(l);
    return true;
  };
  ui::frmMail* w = Open(mail);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->shpList()->isVisible());
  // The name shown is the address from List-Post, without its scheme and its subject.
  EXPECT_EQ(w->lblListName()->text().toStdString(), "post@l.test");
  EXPECT_TRUE(w->cmdListPost()->isVisible());
  // The mail carries no List-Owner header, so this one button is hidden while the other three
  // show.
  EXPECT_FALSE(w->cmdListOwner()->isVisible());
  EXPECT_TRUE(w->cmdListHelp()->isVisible());
  EXPECT_TRUE(w->cmdListUnsubscribe()->isVisible());
  EXPECT_FALSE(w->shpLog()->isVisible());

  w->cmdListHelp()->click();  // the web page, nothing else
  ASSERT_EQ(recordingShell()->requests.size(), 1u);
  EXPECT_EQ(recordingShell()->requests[0].target, "http://l.test/help");
  EXPECT_TRUE(letters.empty());
  // Opening a web page is not an answer, so the mail is not marked as replied to. The unsubscribe
  // letter below does mark it.
  EXPECT_EQ(mail->MailResponseType, 0);

  w->cmdListUnsubscribe()->click();
  ASSERT_EQ(letters.size(), 1u);
  EXPECT_EQ(letters[0]->LetterTo, "leave@l.test");
  EXPECT_EQ(letters[0]->LetterSubject, "unsubscribe");
  EXPECT_EQ(letters[0]->LetterAccount, "A1");
  // The letter takes the mailbox and folder of the mail it was started from.
  EXPECT_EQ(letters[0]->LetterFolder, "F1");
  EXPECT_EQ(mail->MailResponseType, 1);
  // The response panel shows from the next arrangement on, above the list panel.
  EXPECT_TRUE(w->shpLog()->isVisible());
  // y grows downwards, so the smaller value is the panel higher up.
  EXPECT_LT(w->shpLog()->y(), w->shpList()->y());
  Close(w);
  EXPECT_EQ(gMails.mItems.Item("MailT1.xml")->MailResponseType, 1);
}

TEST_F(ViewerTest, SplitterDragKeepsTheListWithinItsLimits) {
  MailMessage m = Plain("bob@b.test", "Split", "x");
  m.AddAttachment("a.pdf", "1");
  ui::frmMail* w = Open(AddMail("Z1", m));
  ASSERT_NE(w, nullptr);
  const ui::MailLayout& l = w->lastLayout();
  // A point 30 units left of the attachment list and 100 below its top, which lies on the bar
  // between body and list.
  const int32_t x = static_cast<int32_t>(l.files.left) - 30, y = static_cast<int32_t>(l.files.top) + 100;
  // The right button must not start a drag; the state stays 0.
  w->SplitterDown(x, y, Qt::RightButton);
  EXPECT_EQ(w->mSplitting, 0);
  w->SplitterDown(x, y, Qt::LeftButton);
  EXPECT_EQ(w->mSplitting, 1);
  // The list is on the right, so dragging to the far left asks for the widest list and is held at
  // 3000. Dragging far right is held at 1500.
  w->SplitterMove(0, y);
  EXPECT_EQ(w->mSizeFiles, 3000);
  w->SplitterMove(100000, y);
  EXPECT_EQ(w->mSizeFiles, 1500);
  w->SplitterUp();
  // After the release a move has no effect; were the drag still on, this would give 3000 again.
  w->SplitterMove(0, y);
  EXPECT_EQ(w->mSizeFiles, 1500);
  // Another view, a resize, and back: the list comes back where it was placed.
  w->ViewHeaders();
  // Resizing while the list is hidden must place it without showing it, which the next line
  // checks.
  w->resize(w->width() + 40, w->height());
  EXPECT_FALSE(w->lslFiles()->view()->isVisible());
  w->ViewBody();
  EXPECT_TRUE(w->lslFiles()->view()->isVisible());
  Close(w);
}

TEST_F(ViewerTest, CopyTakesTheSelectionOfTheFocusedBox) {
  auto mail = AddMail("E1", Plain("Bob <bob@b.test>", "Copy me", "Body words"));
  mail->SetMailName("Bob");
  ui::frmMail* w = Open(mail);
  ASSERT_NE(w, nullptr);
  QApplication::setActiveWindow(w);
  w->txtFrom()->setFocus();
  // Copy works on the box with the focus, and some platforms give none to a test window. The test
  // is then skipped instead of failing for that reason.
  if (QApplication::focusWidget() != w->txtFrom()) GTEST_SKIP() << "no keyboard focus on this platform";
  w->txtFrom()->setSelection(0, 3);
  w->EditCopy();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "Bob");
  // Select All follows the focus as well: it widens the three selected letters to the whole sender
  // line.
  w->EditSelectAll();
  EXPECT_EQ(w->txtFrom()->selectedText().toStdString(), "Bob <bob@b.test>");
  Close(w);
}

}  // namespace
}  // namespace vt::test
