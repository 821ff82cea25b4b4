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
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base/atomic_write.h"
#include "base/counted_text.h"
#include "base/file_system.h"
#include "base/globals.h"
#include "base/paths.h"
#include "base/text.h"
#include "core/document.h"
#include "core/prefs.h"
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
#include "tests/support/temp_dir.h"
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
    window->openLetterWindow = [](const std::shared_ptr<clsLetter>& letter) {
      return ui::OpenLetterWindow(letter) != nullptr;
    };
    window->unloadLetterWindows = [] { ui::CloseAllLetterWindows(); };
    client_->Every(1000, &tmrDistributeMail_Timer);
    client_->Every(2000, &tmrSendTimer);
    client_->Finish();
    ASSERT_EQ(gReady, 1);
    const int32_t node = window->tvFolders.FindKey("10001x");
    ASSERT_NE(node, -1);
    window->tvFolders.Select(node);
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
      modTools::AtomicWriteFile(gDataPath + "Temp/poll.dat", std::string(4, '\0'));
  }

  void Shot(QWidget* window, const QString& suffix) {
    QString shot = widgets::ScreenshotRequest();
    if (shot.isEmpty()) return;
    if (!suffix.isEmpty()) shot.insert(shot.lastIndexOf('.'), suffix);
    RunUntil([] { return false; }, 400ms);  // let the window paint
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

  // Typed into the boxes; the attachment through the Attach button and the file dialog.
  std::string attachment;
  for (int i = 0; i < 70000; ++i) attachment.push_back(static_cast<char>((i * 37 + i / 256) & 0xFF));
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
  ASSERT_TRUE(RunUntil([] { return ui::LetterWindows().empty(); }, 10s));
  EXPECT_EQ(gNumWindows, 0);
  auto queued = gLetters.mItems.Item(key);
  ASSERT_TRUE(queued);
  EXPECT_TRUE(fs::exists(gDataPath + key));

  // The hand-off writes the outgoing bundle; the transfer program is asked for a cycle
  // whenever no request waits, and sends it.
  auto ask = [&] { AskForCycle(); };
  ASSERT_TRUE(RunUntil([&] { return servers_.Count("bob") >= 1; }, 60s, ask))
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
    const controls::ListItem* row = window->lstInbox.FindKey(key);
    return row && row->SubItemIcons.size() > 2 ? row->SubItemIcons[2] : "";
  };
  ASSERT_TRUE(RunUntil([&] { return queued->LetterStatus == 2 && queued->LetterResult == 1; }, 30s))
      << "status " << queued->LetterStatus << " result " << queued->LetterResult << "\n"
      << queued->LetterLog;
  // The send log holds the server's answer to the letter.
  EXPECT_NE(queued->LetterLog.find(": the server accepted the letter: 250 "), std::string::npos) << queued->LetterLog;
  EXPECT_TRUE(RunUntil([&] { return rowIcon() == "verified"; }, 15s)) << rowIcon();

  // Opened again from the list: the band shows the result.
  const int32_t row = window->lstInbox.IndexOf(key);
  ASSERT_NE(row, -1);
  window->lstInbox.SelectOnly(row);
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
  ASSERT_TRUE(RunUntil([] { return ui::LetterWindows().empty(); }, 10s));
  EXPECT_EQ(gLetters.mItems.Item(key)->LetterStatus, 2);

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
  ASSERT_TRUE(RunUntil([] { return ui::LetterWindows().empty(); }, 10s));
  ASSERT_TRUE(RunUntil([&] { return servers_.Count("bob") >= 1; }, 60s, [&] { AskForCycle(); }))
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
  ASSERT_TRUE(RunUntil(
      [&] {
        auto l = gLetters.mItems.Item(key);
        return l && l->LetterResult == 1;
      },
      30s));
  StopClient();
}

}  // namespace
}  // namespace vt::test
