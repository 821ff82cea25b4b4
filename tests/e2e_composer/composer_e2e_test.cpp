// A letter typed into the letter window (To, Subject, body and one attachment, through the
// window's controls) is queued by Send, handed to the real transfer program, sent through
// the loopback Postfix into Bob's maildir with its attachment intact; its row turns
// "verified" and, opened again, the window's band shows the send result. With
// VELTRANE_SCREENSHOT set (scripts/letter-screenshot.sh) the new letter and the sent letter
// are saved as pictures (NAME.png and NAME-sent.png). An HTML letter with bold and coloured
// words and a picture inserted through the menus arrives with the picture as a related part
// named by "cid:" (NAME-html.png shows it before it is sent).
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base/atomic_write.h"
#include "base/counted_text.h"
#include "base/dates.h"
#include "base/file_system.h"
#include "base/globals.h"
#include "base/paths.h"
#include "base/text.h"
#include "core/document.h"
#include "core/prefs.h"
#include "core/responses.h"
#include "core/startup.h"
#include "pipeline/handoff.h"
#include "pipeline/intake.h"
#include "platform/mail/mail_message.h"
#include "platform/shell/dialogs.h"
#include "platform/widgets/html_view.h"
#include "platform/widgets/picture_button.h"
#include "platform/widgets/screenshot.h"
#include "records/globals.h"
#include "records/store_file.h"
#include "tests/support/client_in_process.h"
#include "tests/support/end_to_end.h"
#include "tests/support/python_oracle.h"
#include "tests/support/temp_dir.h"
#include "tests/support/time_limits.h"
#include "ui/composer/frm_letter.h"
#include "ui/frame/frm_main.h"

namespace vt::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ComposerEndToEnd : public EndToEndTest {
 protected:
  // Alice's mailbox (active, so the transfer program serves it), sending through the
  // loopback Postfix.
  void WriteAccounts(int16_t htmlUse = 0) {
    auto a = Mailbox("10001x", "alice");
    a->AccountHTMLUse = htmlUse;
    a->AccountHTMLFont = "DejaVu Sans";
    a->AccountHTMLSize = 3;
    a->AccountHTMLBackground = 0xFFFFFF;
    a->AccountName = "Alice";
    a->AccountFrom = "Alice";
    EndToEndTest::WriteAccounts({a});
  }

  // The client as the program starts it, with the intake (every second) and the hand-off
  // of queued letters (every 2 seconds), showing Alice's mailbox with its sent letters.
  void StartClient() {
    client_ = std::make_unique<ClientInProcess>();
    ASSERT_TRUE(client_->Begin());
    ui::frmMain* window = &client_->window();
    client_->Every(1000, &tmrDistributeMail_Timer);
    client_->Every(2000, &tmrSendTimer);
    client_->Finish();
    ASSERT_EQ(gReady, 1);
    const int32_t node = window->folderTree.nodes.FindKey("10001x");
    ASSERT_NE(node, -1);
    window->folderTree.nodes.Select(node);
    window->mnuToolsSentChecked = true;  // View > Show Sent Letters
    window->DoRedraw();
  }
  void StopClient() {
    client_->Exit();
    EXPECT_TRUE(ShutdownDone());
    client_->Close();
    client_.reset();
  }
  // Asks the transfer program for a cycle whenever no request waits.
  void AskForCycle() {
    if (!fs::exists(gDataPath + "Temp/poll.dat"))
      (void)modTools::AtomicWriteFile(gDataPath + "Temp/poll.dat", std::string(4, '\0'));
  }

  void Shot(QWidget* window, const QString& suffix) {
    QString shot = widgets::ScreenshotRequest();
    if (shot.isEmpty()) return;
    if (!suffix.isEmpty()) shot.insert(shot.lastIndexOf('.'), suffix);
    ServeUntil([] { return false; }, 400ms);  // let the window paint
    EXPECT_TRUE(widgets::SaveScreenshot(window, shot));
  }

  TempDir files_;
  std::unique_ptr<ClientInProcess> client_;
};

TEST_F(ComposerEndToEnd, TypedLetterIsSentDeliveredAndShowsItsResult) {
  WriteAccounts();
  ASSERT_NO_FATAL_FAILURE(StartClient());
  ui::frmMain* window = &client_->window();

  // Messages > New... opens the letter window.
  QAction* mnuNew = window->findChild<QAction*>("mnuMessagesNew");
  ASSERT_NE(mnuNew, nullptr);
  mnuNew->trigger();
  ASSERT_EQ(ui::LetterWindows().size(), 1u);
  ui::frmLetter* letter = ui::LetterWindows()[0];
  EXPECT_EQ(gNumWindows, 1);

  // Typed into the boxes; the attachment through the Attach button and the file dialog. The
  // attachment makes a letter's file large enough to be handed off on a thread of its own.
  std::string attachment;
  for (int i = 0; i < 1500000; ++i) attachment.push_back(static_cast<char>((i * 37 + i / 256) & 0xFF));
  const std::string source = files_.path() + "/Quarterly report.pdf";
  {
    std::ofstream out(source, std::ios::binary);
    out << attachment;
  }
  const std::string bob = "bob@" + servers_.domain;
  QTest::keyClicks(letter->txtTo(), QString::fromStdString(bob));
  QTest::keyClicks(letter->txtSubject(), "Figures for the quarter");
  for (const char* line : {"Hello Bob,", "the figures are attached.", "Alice"}) {
    QTest::keyClicks(letter->txtBody(), line);
    QTest::keyClick(letter->txtBody(), Qt::Key_Return);
  }
  ASSERT_NE(scriptedDialogs(), nullptr);
  scriptedDialogs()->paths.push_back(source);
  QTest::mouseClick(letter->button("JBAttachment"), Qt::LeftButton);
  ASSERT_EQ(letter->lstFiles.count(), 1);
  EXPECT_EQ(letter->lstFiles.Item(1)->Text, "Quarterly report.pdf");
  EXPECT_TRUE(letter->button("JBSend")->isEnabled());
  Shot(letter, "");

  const std::string key = letter->LetterItem->LetterFile;
  QTest::mouseClick(letter->button("JBSend"), Qt::LeftButton);
  ASSERT_TRUE(ServeUntil([] { return ui::LetterWindows().empty(); }, vt::test::kHangLimit));
  EXPECT_EQ(gNumWindows, 0);
  auto queued = gLetters.mItems.Item(key);
  ASSERT_TRUE(queued);
  ASSERT_TRUE(fs::exists(gDataPath + key));
  EXPECT_GE(fs::file_size(gDataPath + key), static_cast<uintmax_t>(gHandOffAwayFrom));

  // The hand-off writes the outgoing bundle; the transfer program is asked for a cycle
  // whenever no request waits, and sends it.
  auto ask = [&] { AskForCycle(); };
  ASSERT_TRUE(ServeUntil([&] { return servers_.Count("bob") >= 1; }, kHangLimit, ask))
      << "send log: " << modTools::ReadCountedText(gDataPath + "Temp/LogSend10001x.dat") << "\nstatus "
      << queued->LetterStatus << ", outgoing file: " << fs::exists(gDataPath + "outgoing10001x.xml");
  const std::vector<std::string> delivered = servers_.Files("bob");
  ASSERT_EQ(delivered.size(), 1u);
  MailMessage received;
  ASSERT_EQ(received.LoadEmlFile(delivered[0]), 1) << delivered[0];
  EXPECT_EQ(received.SubjectText(), "Figures for the quarter");
  EXPECT_NE(received.BodyText().find("the figures are attached."), std::string::npos) << received.BodyText();
  ASSERT_EQ(received.AttachmentCount(), 1);
  EXPECT_EQ(received.AttachmentNameAt(0), "Quarterly report.pdf");
  EXPECT_TRUE(received.AttachmentDataAt(0) == attachment) << "the attachment arrived changed";

  // The send result comes back: the letter is sent and its row turns "verified".
  auto rowIcon = [&]() -> std::string {
    const controls::ListItem* row = window->messageList.rows.FindKey(key);
    return row && row->SubItemIcons.size() > 2 ? row->SubItemIcons[2] : "";
  };
  ASSERT_TRUE(ServeUntil([&] { return queued->LetterStatus == kLetterSent && queued->LetterResult == 1; },
                         vt::test::kHangLimit))
      << "status " << queued->LetterStatus << " result " << queued->LetterResult << "\n"
      << queued->LetterLog;
  // The send log holds the server's answer to the letter.
  EXPECT_NE(queued->LetterLog.find(": the server accepted the letter: 250 "), std::string::npos) << queued->LetterLog;
  EXPECT_TRUE(ServeUntil([&] { return rowIcon() == "verified"; }, vt::test::kHangLimit)) << rowIcon();

  // Opened again from the list: the band shows the result.
  const int32_t row = window->messageList.rows.IndexOf(key);
  ASSERT_NE(row, -1);
  window->messageList.rows.SelectOnly(row);
  window->InboxDoubleClick();
  ASSERT_EQ(ui::LetterWindows().size(), 1u);
  ui::frmLetter* sent = ui::LetterWindows()[0];
  EXPECT_TRUE(sent->shpLog()->isVisibleTo(sent));
  EXPECT_EQ(sent->lblLog()->text().toStdString().rfind("Letter sent successfully today at ", 0), 0u)
      << sent->lblLog()->text().toStdString();
  EXPECT_EQ(sent->imgLogKey(), "verified");
  EXPECT_EQ(sent->txtSubject()->text().toStdString(), "Figures for the quarter");
  EXPECT_TRUE(fs::exists(gDataPath + key)) << "the file stays while the window holds the letter";
  EXPECT_EQ(sent->txtLog()->toPlainText().toStdString(), queued->LetterLog);
  Shot(sent, "-sent");
  sent->close();
  ASSERT_TRUE(ServeUntil([] { return ui::LetterWindows().empty(); }, vt::test::kHangLimit));
  EXPECT_EQ(gLetters.mItems.Item(key)->LetterStatus, kLetterSent);

  StopClient();
}

TEST_F(ComposerEndToEnd, HtmlLetterWithBoldColourAndPictureArrivesAsRelatedParts) {
  WriteAccounts(1);
  ASSERT_NO_FATAL_FAILURE(StartClient());
  client_->window().findChild<QAction*>("mnuMessagesNew")->trigger();
  ASSERT_EQ(ui::LetterWindows().size(), 1u);
  ui::frmLetter* letter = ui::LetterWindows()[0];
  ASSERT_TRUE(letter->HtmlMode());
  const std::string bob = "bob@" + servers_.domain;
  QTest::keyClicks(letter->txtTo(), QString::fromStdString(bob));
  QTest::keyClicks(letter->txtSubject(), "Picture of the site");
  widgets::HtmlView* editor = letter->WebBrowser1();
  editor->setFocus();
  QTest::keyClicks(editor, "Hello Bob, ");
  // Bold through the Format menu, a colour through the formatting bar.
  Q_EMIT letter->findChild<QMenu*>("mnuFormat")->aboutToShow();
  letter->action("mnuFormatBold")->trigger();
  QTest::keyClicks(editor, "strong words");
  letter->action("mnuFormatBold")->trigger();
  scriptedDialogs()->colours.push_back(255);  // red
  QTest::mouseClick(letter->button("jbHTMLColor"), Qt::LeftButton);
  QTest::keyClicks(editor, " red words ");
  // The picture through Insert > Picture...
  const std::string png = files_.path() + "/site.png";
  QImage picture(24, 16, QImage::Format_RGB32);
  picture.fill(QColor(10, 120, 200));
  ASSERT_TRUE(picture.save(QString::fromStdString(png), "PNG"));
  scriptedDialogs()->paths.push_back(png);
  Q_EMIT letter->findChild<QMenu*>("mnuInsert")->aboutToShow();
  ASSERT_TRUE(letter->action("mnuInsertPicture")->isEnabled());
  letter->action("mnuInsertPicture")->trigger();
  ASSERT_NE(modTools::ReadFile(gDataPath + letter->ComposeFile()).find("<IMG alt=\"\" hspace=0 src=\""),
            std::string::npos);
  Shot(letter, "-html");

  const std::string key = letter->LetterItem->LetterFile;
  QTest::mouseClick(letter->button("JBSend"), Qt::LeftButton);
  ASSERT_TRUE(ServeUntil([] { return ui::LetterWindows().empty(); }, vt::test::kHangLimit));
  ASSERT_TRUE(ServeUntil([&] { return servers_.Count("bob") >= 1; }, kHangLimit, [&] { AskForCycle(); }))
      << "send log: " << modTools::ReadCountedText(gDataPath + "Temp/LogSend10001x.dat");
  const std::string wire = MailServers::Read(servers_.Files("bob")[0]);
  EXPECT_NE(ToLowerAscii(wire).find("multipart/related"), std::string::npos) << wire.substr(0, 3000);
  MailMessage received;
  ASSERT_EQ(received.LoadEmlFile(servers_.Files("bob")[0]), 1);
  EXPECT_EQ(received.SubjectText(), "Picture of the site");
  ASSERT_EQ(received.RelatedCount(), 1);
  const std::string html = received.HtmlBodyText();
  EXPECT_NE(html.find("src=cid:" + received.RelatedContentIdAt(0)), std::string::npos) << html;
  QImage arrived;
  const std::string bytes = received.RelatedDataAt(0);
  ASSERT_TRUE(arrived.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size())));
  EXPECT_EQ(arrived.size(), QSize(24, 16));
  EXPECT_EQ(html.find(files_.path()), std::string::npos) << "no local path leaves the machine";
  // The bold words inside a bold run, the red ones in red.
  const std::size_t strong = html.find("strong words");
  ASSERT_NE(strong, std::string::npos) << html;
  const std::size_t run = html.rfind("<span", strong);
  ASSERT_NE(run, std::string::npos) << html;
  EXPECT_NE(html.substr(run, strong - run).find("font-weight:700"), std::string::npos) << html;
  const std::size_t red = html.find("red words");
  ASSERT_NE(red, std::string::npos) << html;
  EXPECT_NE(ToLowerAscii(html.substr(html.rfind("<span", red), red - html.rfind("<span", red))).find("#ff0000"),
            std::string::npos)
      << html;
  ASSERT_TRUE(ServeUntil(
      [&] {
        auto l = gLetters.mItems.Item(key);
        return l && l->LetterResult == 1;
      },
      vt::test::kHangLimit));
  StopClient();
}

// An HTML reply as the recipient's mail program reads it (Python's e-mail parser over the
// delivered file): its Message-ID has Alice's domain and is the one the letter record keeps;
// the quote is still a bordered BLOCKQUOTE after typing inside it; the attachment has its own
// name although its copy in Attachments/ was renamed; pasted HTML leaves no script link and
// no local file address. Forwarded from its window once sent, it shows the day it was sent.
TEST_F(ComposerEndToEnd, AnHtmlReplyArrivesAsAliceWroteIt) {
  if (!HavePython()) GTEST_SKIP() << "python3 not available";
  WriteAccounts(1);
  ASSERT_NO_FATAL_FAILURE(StartClient());

  // Bob's HTML mail, answered through the reply builder in a letter window.
  const std::string eml = files_.path() + "/plans.eml";
  {
    std::ofstream out(eml, std::ios::binary);
    out << "From: Bob <" << Addr("bob") << ">\r\nTo: " << Addr("alice")
        << "\r\nSubject: Plans\r\nMessage-ID: <plans@bob.test>\r\nMIME-Version: 1.0\r\n"
           "Content-Type: text/html; charset=utf-8\r\n\r\n"
           "<html><body><p>Meet at noon</p><p>Bring the drawings</p></body></html>\r\n";
  }
  MailMessage original;
  ASSERT_EQ(original.LoadEmlFile(eml), 1);
  ResponseSource source;
  source.accountKey = source.folderKey = "10001x";
  source.message = &original;
  BuiltResponse built = BuildResponse(Response::Reply, ResponseOrigin::MainWindow, source);
  ASSERT_TRUE(built.letter);
  ui::frmLetter* letter = ui::OpenLetterWindow(built.letter);
  ASSERT_NE(letter, nullptr);
  ASSERT_TRUE(letter->HtmlMode());
  widgets::HtmlView* editor = letter->WebBrowser1();
  editor->setFocus();
  // Typed above the quote, and inside it.
  editor->setTextCursor(QTextCursor(editor->document()));
  QTest::keyClicks(editor, "Fine by me.");
  QTextCursor inside = editor->document()->find("Meet at noon");
  inside.clearSelection();
  editor->setTextCursor(inside);
  QTest::keyClicks(editor, " sharp");
  // HTML pasted at the end through Edit > Paste.
  auto* pasted = new QMimeData;
  pasted->setHtml(
      "<p>See <a href=\"javascript:alert(1)\">this</a> <img src=\"file:///etc/hostname\"> and <a "
      "href=\"https://example.org/\">that</a></p>");
  QGuiApplication::clipboard()->setMimeData(pasted);
  QTextCursor end(editor->document());
  end.movePosition(QTextCursor::End);
  editor->setTextCursor(end);
  letter->action("mnuEditPaste")->trigger();
  // chart.png attached while a received chart.png is in Attachments/.
  ASSERT_TRUE(modTools::AtomicWriteFile(gDataPath + "Attachments/chart.png", "received"));
  const std::string chart = files_.path() + "/chart.png";
  QImage picture(12, 8, QImage::Format_RGB32);
  picture.fill(QColor(200, 30, 30));
  ASSERT_TRUE(picture.save(QString::fromStdString(chart), "PNG"));
  scriptedDialogs()->paths.push_back(chart);
  QTest::mouseClick(letter->button("JBAttachment"), Qt::LeftButton);
  ASSERT_EQ(letter->lstFiles.count(), 1);
  EXPECT_EQ(letter->lstFiles.Item(1)->Text, "chart(1).png");

  const std::string key = letter->LetterItem->LetterFile;
  QTest::mouseClick(letter->button("JBSend"), Qt::LeftButton);
  ASSERT_TRUE(ServeUntil([] { return ui::LetterWindows().empty(); }, vt::test::kHangLimit));
  ASSERT_TRUE(ServeUntil([&] { return servers_.Count("bob") >= 1; }, kHangLimit, [&] { AskForCycle(); }))
      << "send log: " << modTools::ReadCountedText(gDataPath + "Temp/LogSend10001x.dat");
  auto sent = gLetters.mItems.Item(key);
  ASSERT_TRUE(sent);
  PythonRead read = ReadEmlWithPython(servers_.Files("bob")[0]);
  ASSERT_TRUE(read.ok) << read.output;
  auto& py = read.values;
  EXPECT_EQ(py["message-id"], std::vector<std::string>{sent->LetterMessageID});
  EXPECT_TRUE(py["message-id-defect"].empty()) << py["message-id-defect"][0];
  EXPECT_NE(sent->LetterMessageID.find("@" + servers_.domain + ">"), std::string::npos) << sent->LetterMessageID;
  EXPECT_EQ(py["attachment-name"], std::vector<std::string>{"chart.png"});
  ASSERT_EQ(py["html"].size(), 1u);
  const std::string html = ToLowerAscii(py["html"][0]);
  const std::size_t quote = html.find("<blockquote");
  const std::size_t quoteEnd = html.find("</blockquote>");
  ASSERT_NE(quote, std::string::npos) << html;
  EXPECT_NE(html.substr(quote, html.find('>', quote) - quote).find("border-left: #0000ff 2px solid"), std::string::npos)
      << html;
  EXPECT_LT(html.find("fine by me."), quote) << html;
  for (const char* quoted : {"meet at noon sharp", "bring the drawings"}) {
    EXPECT_GT(html.find(quoted), quote) << quoted << " in " << html;
    EXPECT_LT(html.find(quoted), quoteEnd) << quoted << " in " << html;
  }
  EXPECT_NE(html.find("https://example.org/"), std::string::npos) << html;
  for (const char* bad : {"javascript:", "file:", "/etc/hostname"})
    EXPECT_EQ(html.find(bad), std::string::npos) << bad << " in " << html;

  // Sent: forwarded from its own window, the header block gives the day it was sent.
  ASSERT_TRUE(
      ServeUntil([&] { return sent->LetterStatus == kLetterSent && sent->LetterResult == 1; }, vt::test::kHangLimit))
      << sent->LetterLog;
  ui::frmMain* window = &client_->window();
  window->DoRedraw();
  const int32_t row = window->messageList.rows.IndexOf(key);
  ASSERT_NE(row, -1);
  window->messageList.rows.SelectOnly(row);
  window->InboxDoubleClick();
  ASSERT_EQ(ui::LetterWindows().size(), 1u);
  ui::LetterWindows()[0]->action("mnuFileForward")->trigger();
  ASSERT_EQ(ui::LetterWindows().size(), 2u);
  const std::string forward = ui::LetterWindows()[1]->LetterItem->LetterBodyHTML;
  const std::string day = modApplication::ShortDate(sent->LetterDateSent);
  EXPECT_NE(forward.find("<B>Sent:</B> " + day + " at "), std::string::npos) << forward;
  EXPECT_EQ(forward.find(modApplication::ShortDate(0)), std::string::npos) << forward;
  ui::CloseAllLetterWindows();
  ASSERT_TRUE(ServeUntil([] { return ui::LetterWindows().empty(); }, vt::test::kHangLimit));
  StopClient();
}

}  // namespace
}  // namespace vt::test
