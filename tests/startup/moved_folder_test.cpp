// A data folder taken to another path: a backup made in one data folder and opened by the
// client of another (a copy, a restore on another machine or for another user) shows the
// pictures of every received HTML mail in the preview and the message window, and every
// draft keeps its attached files and its pictures, in the window and in the message it
// becomes. The first folder stays where it was, so nothing is found there by accident.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QAction>
#include <QApplication>
#include <chrono>
#include <filesystem>

#include "base/atomic_write.h"
#include "base/file_system.h"
#include "base/globals.h"
#include "core/startup.h"
#include "pipeline/intake.h"
#include "platform/mail/mail_bundle.h"
#include "platform/mail/mail_message.h"
#include "platform/shell/dialogs.h"
#include "platform/widgets/html_view.h"
#include "platform/widgets/screenshot.h"
#include "records/globals.h"
#include "tests/startup/startup_app.h"
#include "tests/support/client_in_process.h"
#include "tests/support/picture_mails.h"
#include "tests/support/programs.h"
#include "tests/support/temp_dir.h"
#include "tests/support/window_waits.h"
#include "ui/composer/frm_letter.h"
#include "ui/frame/frm_main.h"
#include "ui/preview/preview_pane.h"
#include "ui/viewer/frm_mail.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A small picture as PNG bytes, in a colour of its own.
std::string Png(Qt::GlobalColor colour) { return vt::test::PngOf(6, 4, colour); }

// An HTML mail whose page shows `pictures` pictures of its own ("cid:" parts).
std::string PictureMail(int number, int pictures) {
  std::string mime = "From: Carol <carol@c.test>\r\nTo: me@a.test\r\nSubject: Pictures " + std::to_string(number) +
                     "\r\nMessage-ID: <pictures" + std::to_string(number) +
                     "@c.test>\r\nMIME-Version: 1.0\r\nContent-Type: multipart/related; boundary=\"rel\"\r\n\r\n"
                     "--rel\r\nContent-Type: text/html; charset=us-ascii\r\n\r\n<html><body><p>Look</p>";
  for (int i = 1; i <= pictures; ++i)
    mime += "<img src=\"cid:p" + std::to_string(i) + "@c.test\" alt=\"Picture " + std::to_string(i) + "\">";
  mime += "</body></html>\r\n";
  for (int i = 1; i <= pictures; ++i) {
    const std::string png = Png(i % 2 ? Qt::red : Qt::blue);
    mime += "--rel\r\nContent-Type: image/png; name=\"p" + std::to_string(i) +
            ".png\"\r\nContent-Transfer-Encoding: base64\r\nContent-ID: <p" + std::to_string(i) + "@c.test>\r\n\r\n" +
            QByteArray::fromStdString(png).toBase64().toStdString() + "\r\n";
  }
  return mime + "--rel--\r\n";
}

class MovedFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    vt::test::StartupApp();
    setenv("XDG_CONFIG_HOME", (dir_.path() + "/config").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("VELTRANE_DATA");
    unsetenv("XDG_CONFIG_HOME");
    vt::ResetShutdown();
    vt::ResetGlobals();
  }
  // A fresh client on that data folder, ready.
  static void Start(vt::test::ClientInProcess& client, const std::string& data) {
    vt::ResetGlobals();
    vt::ResetShutdown();
    setenv("VELTRANE_DATA", data.c_str(), 1);
    vt::SetDialogs(nullptr);
    vt::SetShell(nullptr);
    ASSERT_TRUE(client.Begin());
    client.Finish(false);
    ASSERT_EQ(gReady, 1);
    ASSERT_GE(gAccounts.count(), 1);
  }
  static void Stop(vt::test::ClientInProcess& client) {
    vt::ui::CloseAllLetterWindows();
    client.Exit();
    client.Close();
  }
  // Runs the client's event loop until the condition holds.
  template <class F>
  static bool Serve(F&& cond) {
    return vt::test::ServeUntil(cond);
  }
  // Lays out and paints the view, so that its pictures are asked for.
  static void Paint(vt::widgets::HtmlView* view) {
    view->window()->show();
    view->grab();
    QApplication::processEvents();
  }

  vt::test::TempDir dir_;
};

TEST_F(MovedFolder, BackupOpenedInAnotherFolderShowsEveryPictureAndKeepsDraftFiles) {
  const std::string first = dir_.path() + "/first/", vbf = dir_.path() + "/moved.vbf";
  const int kPictures[] = {1, 2, 3};
  int pictures = 0;
  {
    // The first folder: mails taken in by the client's intake, and a draft with a file
    // attached and a picture in its page, both copied into Attachments/ as the letter
    // window copies them.
    vt::test::ClientInProcess client;
    Start(client, first);
    const std::string mailbox = gAccounts.Item(1)->AccountKey;
    gAccounts.Item(1)->AccountSpamFilter = 0;  // a newsletter's pictures are no spam here
    vt::MailBundle bundle;
    for (int n : kPictures) {
      bundle.AddMessage(*vt::MailMessage::FromMime(PictureMail(n, n)));
      pictures += n;
    }
    ASSERT_EQ(bundle.WriteXmlFile(gDataPath + "incoming" + mailbox + ".xml"), 1);
    ASSERT_TRUE(Serve([&] {
      vt::tmrDistributeMail_Timer(client.window());
      return gMails.count() == 3;
    }));
    for (const auto& mail : gMails.mItems.All())
      for (const auto& f : mail->MailPictures.All()) ASSERT_EQ(f->filePath.rfind(first + "Attachments/", 0), 0u);

    ASSERT_TRUE(modTools::AtomicWriteFile(gDataPath + "Attachments/notes.txt", "the notes\n"));
    ASSERT_TRUE(modTools::AtomicWriteFile(gDataPath + "Attachments/sketch.png", Png(Qt::green)));
    auto letter = std::make_shared<vt::clsLetter>();
    letter->LetterFile = "Letter90001x.xml";
    letter->LetterStatus = vt::kLetterDraft;
    letter->LetterAccount = mailbox;
    letter->LetterFolder = mailbox;
    letter->LetterSubject = "Draft with files";
    letter->LetterTo = "dave@d.test";
    letter->LetterBodyHTML = "<html><body><p>See the sketch</p><img src=\"" + gDataPath +
                             "Attachments/sketch.png\"></body></html>";
    auto file = std::make_shared<vt::clsFile>();
    file->filePath = gDataPath + "Attachments/notes.txt";
    file->filename = "notes.txt";
    letter->LetterAttachments.Add(file);
    ASSERT_TRUE(letter->SaveFileXML());
    ASSERT_TRUE(gLetters.Add(letter));

    vt::tmrDistributeMailEnabled = true;
    vt::scriptedDialogs()->paths.push_back(vbf);
    client->MenuItem("mnuFileSave")->trigger();
    ASSERT_TRUE(fs::exists(vbf));
    Stop(client);
  }

  struct Case {
    const char* what;
    const char* folder;
    bool firstGone;
  } cases[] = {
      {"a copy beside the first folder", "/elsewhere/data/", false},
      {"the first folder gone (another machine)", "/restored/", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.firstGone) fs::remove_all(first);
    const std::string here = dir_.path() + c.folder;
    vt::test::ClientInProcess client;
    Start(client, here);
    vt::tmrDistributeMailEnabled = true;
    vt::scriptedDialogs()->paths.push_back(vbf);
    client->MenuItem("mnuFileOpen")->trigger();
    ASSERT_EQ(gMails.count(), 3);
    ASSERT_EQ(gDataPath, here);

    // Every picture shows in the preview and in the message window, none as its frame.
    vt::ui::frmMain& window = client.window();
    window.folderTree.nodes.Select(window.folderTree.nodes.FindKey(gMails.mItems.All().front()->MailFolder));
    window.DoRedraw();
    ASSERT_EQ(window.messageList.rows.count(), 3);
    int previewed = 0, opened = 0;
    for (int32_t row = 1; row <= 3; ++row) {
      SCOPED_TRACE(window.messageList.rows.Item(row)->ColumnText(4));
      window.messageList.rows.SelectOnly(row);
      vt::ui::PreviewPane* preview = window.previewPane();
      preview->tmrPreviewTimer();
      vt::widgets::HtmlView* view = preview->WebBrowser1();
      Paint(view);
      previewed += static_cast<int>(view->LoadedResources().size());
      EXPECT_TRUE(view->RefusedResources().isEmpty()) << view->RefusedResources().join(", ").toStdString();
      EXPECT_EQ(view->toPlainText().toStdString().find("Picture"), std::string::npos) << "a frame stands in";

      window.InboxDoubleClick();
      ASSERT_EQ(vt::ui::frmMail::OpenWindows().size(), 1u);
      vt::ui::frmMail* w = vt::ui::frmMail::OpenWindows()[0];
      Paint(w->WebBrowser1());
      opened += static_cast<int>(w->WebBrowser1()->LoadedResources().size());
      for (const QString& loaded : w->WebBrowser1()->LoadedResources())
        EXPECT_TRUE(loaded.contains(QString::fromStdString(here + "Attachments/"))) << loaded.toStdString();
      EXPECT_EQ(w->WebBrowser1()->toPlainText().toStdString().find("Picture"), std::string::npos);
      w->close();
      QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_EQ(previewed, pictures);
    EXPECT_EQ(opened, pictures);
    // With VELTRANE_SCREENSHOT set (scripts/screenshot.sh) the window with the last mail in
    // its preview is saved for a person to look at.
    if (const QString shot = vt::widgets::ScreenshotRequest(); !shot.isEmpty() && c.firstGone) {
      vt::test::WaitFor([] { return false; }, 300ms, [] { QApplication::processEvents(); });  // let it paint
      EXPECT_TRUE(vt::widgets::SaveScreenshot(&window, shot));
    }

    // The draft: its file is listed and goes out with it from this folder, its picture shows
    // in the window and goes out embedded.
    std::shared_ptr<vt::clsLetter> draft = gLetters.mItems.Item("Letter90001x.xml");
    ASSERT_TRUE(draft);
    ASSERT_EQ(draft->LetterAttachments.count(), 1);
    EXPECT_EQ(draft->LetterAttachments.Item(1)->filePath, here + "Attachments/notes.txt");
    EXPECT_EQ(draft->MissingAttachment(), "");
    vt::ui::frmLetter* letter = vt::ui::OpenLetterWindow(draft);
    ASSERT_NE(letter, nullptr);
    ASSERT_EQ(letter->lstFiles.count(), 1);
    Paint(letter->WebBrowser1());
    EXPECT_EQ(letter->WebBrowser1()->LoadedResources().size(), 1);
    EXPECT_TRUE(letter->WebBrowser1()->RefusedResources().isEmpty())
        << letter->WebBrowser1()->RefusedResources().join(", ").toStdString();
    vt::ui::CloseAllLetterWindows();
    ASSERT_TRUE(draft->SaveFileXML());
    vt::MailMessage out;
    ASSERT_EQ(out.ReadXmlFile(gDataPath + draft->LetterFile), 1);
    ASSERT_EQ(out.AttachmentCount(), 1);
    EXPECT_EQ(out.AttachmentNameAt(0), "notes.txt");
    EXPECT_EQ(out.RelatedCount(), 1) << out.HtmlBodyText();
    EXPECT_EQ(out.HtmlBodyText().find(first), std::string::npos) << out.HtmlBodyText();
    Stop(client);
  }
}

}  // namespace
