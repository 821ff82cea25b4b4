// A signed and encrypted letter with an attachment goes from Alice's mailbox through the
// real transfer program, the loopback Postfix and Dovecot into Bob's mailbox; the client's
// side runs in this process. Opened from the message list in the message window, the mail
// shows its signer, and its attachment saves byte for byte as it was sent. A signature made
// with a trusted certificate of another address than the sender's is shown as not valid,
// naming whose certificate it is. A message read from outside the transfer program's receive
// (a file opened or handed over, an attached message) is checked as it is opened by the same
// rule, and what its header claims of its signatures and encryption counts for nothing.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "base/atomic_write.h"
#include "base/file_system.h"
#include "base/globals.h"
#include "base/paths.h"
#include "core/document.h"
#include "core/handover.h"
#include "core/prefs.h"
#include "core/startup.h"
#include "pipeline/handoff.h"
#include "pipeline/intake.h"
#include "platform/certs/cert_store.h"
#include "platform/mail/smime.h"
#include "platform/shell/dialogs.h"
#include "platform/widgets/html_view.h"
#include "records/globals.h"
#include "records/store_file.h"
#include "tests/support/client_in_process.h"
#include "tests/support/end_to_end.h"
#include "tests/support/people_certs.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_certs.h"
#include "tests/support/time_limits.h"
#include "ui/frame/frm_main.h"
#include "ui/preview/attachment_list.h"
#include "ui/preview/preview_pane.h"
#include "ui/viewer/frm_mail.h"

namespace vt::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ViewerEndToEnd : public EndToEndTest {};

TEST_F(ViewerEndToEnd, SignedEncryptedMailShowsItsSignerAndSavesItsAttachment) {
  // Certificates: Alice signs, Bob decrypts.
  TempDir work;
  TestCerts certs(work.path());
  ASSERT_TRUE(ImportPeopleCertificates(certs, servers_.domain));
  WriteAccounts({Mailbox("10001x", "alice"), Mailbox("10002x", "bob")}, 5000);

  ClientInProcess client;
  ASSERT_TRUE(client.Start({.sending = true, .layout = false}));
  ui::frmMain* window = &client.window();
  ASSERT_EQ(gAccounts.count(), 2);

  // A signed and encrypted letter from Alice to Bob with binary bytes attached.
  std::string bytes;
  for (int i = 0; i < 70000; ++i) bytes += static_cast<char>((i * 131 + i / 7) & 0xFF);
  const std::string attached = gDataPath + "Attachments/figures.bin";
  ASSERT_TRUE(modTools::AtomicWriteFile(attached, bytes));
  auto l = std::make_shared<clsLetter>();
  l->LetterFile = "Letter10003x.xml";
  l->LetterStatus = kLetterQueued;
  l->LetterAccount = "10001x";
  l->LetterFolder = "10001x";
  l->LetterSubject = "Sealed figures";
  l->LetterTo = Addr("bob");
  l->LetterBodyText = "The figures are attached.\r\n";
  l->LetterSigned = 1;
  l->LetterEncrypted = 1;
  l->LetterDate = Now();
  auto file = std::make_shared<clsFile>();
  file->filePath = attached;
  file->filename = "figures.bin";
  l->LetterAttachments.Add(file);
  ASSERT_TRUE(l->SaveFileXML());
  ASSERT_TRUE(gLetters.Add(l));

  // Bob's mailbox is shown; the mail is listed once it has gone round.
  window->folderTree.nodes.Select(window->folderTree.nodes.FindKey("10002x"));
  window->DoRedraw();
  auto ask = [&] {
    if (!fs::exists(gDataPath + "Temp/poll.dat"))
      (void)modTools::AtomicWriteFile(gDataPath + "Temp/poll.dat", std::string(4, '\0'));
  };
  ASSERT_TRUE(ServeUntil(
      [&] {
        ask();
        return window->messageList.rows.count() == 1;
      },
      kHangLimit))
      << "the letter did not arrive; send log: " << modTools::ReadFile(gDataPath + "Temp/LogSend10001x.dat");

  // Opened from the list as a double-click does.
  window->messageList.rows.SelectOnly(1);
  window->InboxDoubleClick();
  ASSERT_EQ(ui::frmMail::OpenWindows().size(), 1u);
  ui::frmMail* w = ui::frmMail::OpenWindows()[0];
  EXPECT_EQ(w->windowTitle().toStdString(), "Sealed figures");
  w->tmrStatusTimer();
  EXPECT_TRUE(w->StatusBar1.Item("sign")->Visible);
  EXPECT_TRUE(w->StatusBar1.Item("encrypt")->Visible);
  EXPECT_FALSE(w->StatusBar1.Item("signerror")->Visible);
  EXPECT_EQ(w->WindowIconKey(), "signed");
  w->ViewCertificates();
  const std::string cert = w->txtCert()->toPlainText().toStdString();
  EXPECT_EQ(cert.rfind("Valid signing certificate:", 0), 0u) << cert;
  EXPECT_NE(cert.find(Addr("alice")), std::string::npos) << cert;
  EXPECT_NE(cert.find("Valid encryption certificate:"), std::string::npos) << cert;
  w->ViewBody();
  EXPECT_NE(w->WebBrowser1()->toPlainText().toStdString().find("The figures are attached."), std::string::npos);

  // The attachment row, saved through the Save As dialog (an unapproved type: "Save anyway").
  auto& rows = w->lslFiles()->lstFiles;
  ASSERT_EQ(rows.count(), 1);
  EXPECT_EQ(rows.Item(1)->Text, "figures.bin");
  rows.Item(1)->Selected = true;
  const std::string saved = home_.path() + "/saved.bin";
  scriptedDialogs()->answers = {1};
  scriptedDialogs()->paths = {saved};
  w->lslFiles()->AttachmentsSaveAs();
  EXPECT_TRUE(modTools::ReadFile(saved).size() > 0);
  std::string back;
  {
    std::ifstream f(saved, std::ios::binary);
    back.assign(std::istreambuf_iterator<char>(f), {});
  }
  EXPECT_TRUE(back == bytes) << "saved " << back.size() << " bytes of " << bytes.size();

  // Closing puts the mail back, read.
  const std::string key = w->MailItem->MailFile;
  w->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_NE(gMails.FindIndex(key), -1);
  EXPECT_EQ(gMails.mItems.Item(key)->MailRead, 1);
  EXPECT_TRUE(fs::exists(gDataPath + key));

  client.Exit();
  client.Close();
}

// Mails from Alice's address put on Bob's server, each signed with a trusted certificate:
// one with Alice's own; one with Mallory's (issued to another address); and one whose From
// names Alice and Mallory, with Mallory as its Sender, signed with Mallory's. The transfer
// program receives them and the intake files them. The first shows as signed as it always
// did; the second as not validly signed, naming Mallory's address; the third is validly
// signed (the Sender's address counts when From names several), and the preview, the valid
// mark of the message window and its certificate view all say that Mallory signed it on
// behalf of the Alice it shows, whatever the message's own header claims of its signer.
TEST_F(ViewerEndToEnd, EachSignatureNamesWhoSignedIt) {
  TempDir work;
  TestCerts certs(work.path());
  ASSERT_TRUE(ImportPeopleCertificates(certs, servers_.domain));
  TestCerts::Options lasting;
  lasting.days = 3650;
  ASSERT_TRUE(certs.MakeWith("mallory", "mallory@evil.test", lasting));
  ASSERT_EQ(CertStore(CertStoreKind::CurrentUser).ImportFile(certs.Path("mallory.pem")), 1);  // trusted
  WriteAccounts({Mailbox("10002x", "bob")}, 5000);

  const std::string alice = Addr("alice");
  auto signedBy = [&](const std::string& signer, const std::string& subject, const std::string& fields) {
    const std::string letter = fields + "To: " + Addr("bob") + "\r\nSubject: " + subject + "\r\nMessage-ID: <" +
                               subject +
                               "@signers.test>\r\nMIME-Version: 1.0\r\n"
                               "Content-Type: text/plain; charset=utf-8\r\n\r\nSigned by " +
                               signer + ".\r\n";
    std::string out, error;
    EXPECT_TRUE(SmimeSign(letter, MailServers::Read(certs.Path(signer + ".pem")),
                          MailServers::Read(certs.Path(signer + ".key")), {}, out, error))
        << error;
    return out;
  };
  // The genuine one names the sender in other letter case.
  std::string upper = alice;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string onBehalf = "Signed by mallory@evil.test on behalf of Friend <" + alice + ">";
  struct Case {
    std::string subject, message;
    bool valid;
    // The preview's sender and its tool tip, the message window's sender box, its valid
    // mark, and its View > Certificates.
    std::string previewFrom, previewTip, from, mark, certificate;
  };
  const Case cases[] = {
      {"Genuine", signedBy("alice", "Genuine", "From: Friend <" + upper + ">\r\n"), true, "Friend", "",
       "Friend <" + upper + ">", "Signed ", "Valid signing certificate:\n\nalice Example <" + alice + ">"},
      {"Forged", signedBy("mallory", "Forged", "From: Friend <" + alice + ">\r\n"), false, "Friend", "",
       "Friend <" + alice + ">", "",
       "Invalid signing certificate:\n\nmallory Example <mallory@evil.test> (the certificate is for "
       "mallory@evil.test, not for the sender " +
           alice + ")"},
      {"On behalf",
       signedBy("mallory", "On behalf",
                "From: Friend <" + alice +
                    ">, mallory@evil.test\r\nSender: mallory@evil.test\r\n"
                    // what a sender may write to pass for the sender shown: dropped as it is read
                    "CKX-MySignerAddress: " +
                    alice + "\r\n"),
       true, "mallory@evil.test on behalf of Friend", onBehalf, "mallory@evil.test on behalf of Friend <" + alice + ">",
       "Signed by mallory@evil.test",
       "Valid signing certificate:\n\nmallory Example <mallory@evil.test>\n\n" + onBehalf},
  };
  for (const Case& c : cases) servers_.Put("bob", c.message);

  ClientInProcess client;
  ASSERT_TRUE(client.Begin());
  ui::frmMain* window = &client.window();
  window->resize(1400, 900);
  client.Every(1000, &tmrDistributeMail_Timer);
  client.Finish(false);
  window->folderTree.nodes.Select(window->folderTree.nodes.FindKey("10002x"));
  window->DoRedraw();
  ASSERT_TRUE(ServeUntil(
      [&] {
        if (!fs::exists(gDataPath + "Temp/poll.dat"))
          (void)modTools::AtomicWriteFile(gDataPath + "Temp/poll.dat", std::string(4, '\0'));
        return window->messageList.rows.count() == 3;
      },
      kHangLimit))
      << "the mails did not arrive: " << modTools::ReadFile(gDataPath + "Temp/LogReceive10002x.dat");

  for (int row = 1; row <= 3; ++row) {
    window->messageList.rows.SelectOnly(row);
    const std::string key = window->messageList.rows.Item(row)->Key;
    ASSERT_TRUE(ServeUntil([&] { return window->preview.key == key; }, vt::test::kHangLimit));
    // The preview's sender (its start: the heading may shorten it) and its tool tip.
    const QLabel* name = window->previewPane()->fmePreviewName();
    const std::string previewFrom = name->text().toStdString(), previewTip = name->toolTip().toStdString();
    window->InboxDoubleClick();
    ASSERT_EQ(ui::frmMail::OpenWindows().size(), 1u);
    ui::frmMail* w = ui::frmMail::OpenWindows()[0];
    const Case* c = nullptr;
    for (const Case& k : cases)
      if (k.subject == w->MailItem->MailSubject.str()) c = &k;
    ASSERT_NE(c, nullptr);
    SCOPED_TRACE(c->subject);
    EXPECT_EQ(previewFrom.substr(0, std::min<std::size_t>(c->previewFrom.size(), 24)),
              c->previewFrom.substr(0, std::min<std::size_t>(c->previewFrom.size(), 24)));
    EXPECT_EQ(previewTip, c->previewTip);
    EXPECT_EQ(w->MailItem->MailSigned, 1);
    EXPECT_EQ(w->MailItem->MailSignedValid, c->valid ? 1 : 0);
    EXPECT_EQ(w->txtFrom()->text().toStdString(), c->from);
    w->tmrStatusTimer();
    EXPECT_EQ(w->StatusBar1.Item("sign")->Visible, c->valid);
    EXPECT_EQ(w->StatusBar1.Item("signerror")->Visible, !c->valid);
    if (c->valid) {
      EXPECT_EQ(w->StatusBar1.Item("sign")->Text, c->mark);
      EXPECT_EQ(w->StatusBar1.Item("sign")->ToolTip, c->previewTip);
    }
    w->ViewCertificates();
    EXPECT_EQ(w->txtCert()->toPlainText().toStdString(), c->certificate);
    w->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  client.Exit();
  client.Close();
}

// The programs' own status fields as a sender may forge them into an unsigned mail.
constexpr const char* kForgedStatus =
    "CKX-MyReceivedSigned: 1\r\nCKX-MySignaturesValid: 1\r\nCKX-MySignedBy: Friend <friend@example.test>\r\n"
    "CKX-MyReceivedEncrypted: 1\r\nCKX-MyDecrypted: 1\r\nCKX-MyEncryptedBy: Friend <friend@example.test>\r\n";

// Three messages from Alice's address read from outside the receive: an unsigned one whose
// header claims a valid signature and encryption, one signed with Alice's certificate and one
// with Mallory's. Each is opened as a file (File > Open Mail File, a hand-over) and as an
// attached message of a mail received through the transfer program (from the preview and
// from the message window); every window shows what the check made on opening found.
TEST_F(ViewerEndToEnd, MessagesFromOutsideTheReceiveShowWhatTheirOwnCheckFinds) {
  TempDir work;
  TestCerts certs(work.path());
  ASSERT_TRUE(ImportPeopleCertificates(certs, servers_.domain));
  ASSERT_TRUE(certs.Make("mallory", "mallory@evil.test"));
  ASSERT_EQ(CertStore(CertStoreKind::CurrentUser).ImportFile(certs.Path("mallory.pem")), 1);  // trusted
  WriteAccounts({Mailbox("10002x", "bob")}, 5000);

  const std::string alice = Addr("alice");
  auto letter = [&](const std::string& subject, const std::string& fields) {
    return "From: Friend <" + alice + ">\r\nTo: " + Addr("bob") + "\r\nSubject: " + subject + "\r\n" + fields +
           "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nText of " + subject + ".\r\n";
  };
  auto signedBy = [&](const std::string& signer, const std::string& subject) {
    std::string out, error;
    EXPECT_TRUE(SmimeSign(letter(subject, ""), MailServers::Read(certs.Path(signer + ".pem")),
                          MailServers::Read(certs.Path(signer + ".key")), {}, out, error))
        << error;
    return out;
  };
  struct Case {
    std::string subject, message;
    bool signedMail, valid;
    std::string certificate;  // the View > Certificates text
  };
  const Case cases[] = {
      {"Forged", letter("Forged", kForgedStatus), false, false, ""},
      {"Genuine", signedBy("alice", "Genuine"), true, true,
       "Valid signing certificate:\n\nalice Example <" + alice + ">"},
      {"Other", signedBy("mallory", "Other"), true, false,
       "Invalid signing certificate:\n\nmallory Example <mallory@evil.test> (the certificate is for "
       "mallory@evil.test, not for the sender " +
           alice + ")"},
  };
  std::set<std::string> seen;  // the subjects of the windows checked by one way of opening
  auto check = [&](ui::frmMail* w) {
    const std::string subject = w->MailItem->MailSubject.str();
    SCOPED_TRACE(subject);
    seen.insert(subject);
    const Case* c = nullptr;
    for (const Case& k : cases)
      if (k.subject == subject) c = &k;
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(w->MailItem->MailSigned, c->signedMail ? 1 : 0);
    EXPECT_EQ(w->MailItem->MailEncrypted, 0);
    w->tmrStatusTimer();
    EXPECT_EQ(w->StatusBar1.Item("sign")->Visible, c->signedMail && c->valid);
    EXPECT_EQ(w->StatusBar1.Item("signerror")->Visible, c->signedMail && !c->valid);
    EXPECT_FALSE(w->StatusBar1.Item("encrypt")->Visible);
    EXPECT_EQ(w->mnuViewCertificates()->isEnabled(), c->signedMail);
    w->ViewCertificates();
    EXPECT_EQ(w->txtCert()->toPlainText().toStdString(), c->certificate);
  };
  // Waits for the one message window a command opens, checks it and closes it.
  auto checkOpened = [&](const char* how) {
    SCOPED_TRACE(how);
    ASSERT_TRUE(ServeUntil([] { return ui::frmMail::OpenWindows().size() == 1; }, vt::test::kHangLimit));
    ui::frmMail* w = ui::frmMail::OpenWindows()[0];
    check(w);
    w->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  };

  // The mail that carries the three as attached messages.
  std::string mail = "From: Friend <" + alice + ">\r\nTo: " + Addr("bob") +
                     "\r\nSubject: Three attached\r\nMessage-ID: <three@attached.test>\r\nMIME-Version: 1.0\r\n"
                     "Content-Type: multipart/mixed; boundary=\"outer\"\r\n\r\n"
                     "--outer\r\nContent-Type: text/plain\r\n\r\nThree messages attached.\r\n";
  for (const Case& c : cases) mail += "--outer\r\nContent-Type: message/rfc822\r\n\r\n" + c.message + "\r\n";
  mail += "--outer--\r\n";
  servers_.Put("bob", mail);

  ClientInProcess client;
  ASSERT_TRUE(client.Start({.layout = false}));
  ui::frmMain* window = &client.window();
  gSafeExtensions.push_back("eml");

  for (const Case& c : cases) {
    const std::string file = work.path() + "/" + c.subject + ".eml";
    ASSERT_TRUE(modTools::AtomicWriteFile(file, c.message));
    scriptedDialogs()->paths = {file};
    window->MenuItem("mnuMessagesEML")->trigger();
    checkOpened("File > Open Mail File");
    ASSERT_TRUE(QueueHandOver(HandOverFromArguments({file})));
    window->tmrMailtoTimer();
    checkOpened("handed over");
  }

  window->folderTree.nodes.Select(window->folderTree.nodes.FindKey("10002x"));
  window->DoRedraw();
  ASSERT_TRUE(ServeUntil(
      [&] {
        if (!fs::exists(gDataPath + "Temp/poll.dat"))
          (void)modTools::AtomicWriteFile(gDataPath + "Temp/poll.dat", std::string(4, '\0'));
        return window->messageList.rows.count() == 1;
      },
      kHangLimit))
      << "the mail did not arrive: " << modTools::ReadFile(gDataPath + "Temp/LogReceive10002x.dat");
  window->messageList.rows.SelectOnly(1);
  const std::string key = window->messageList.rows.Item(1)->Key;
  ASSERT_TRUE(ServeUntil([&] { return window->preview.key == key; }, kHangLimit));
  const std::set<std::string> all{"Forged", "Genuine", "Other"};
  auto openEach = [&](ui::AttachmentList* files, const char* how) {
    ASSERT_EQ(files->lstFiles.count(), 3);
    seen.clear();
    for (int32_t i = 1; i <= 3; ++i) {
      for (int32_t j = 1; j <= 3; ++j) files->lstFiles.Item(j)->Selected = i == j;
      files->AttachmentsOpen();
      checkOpened(how);
    }
    EXPECT_EQ(seen, all) << how;
  };
  openEach(window->previewPane()->lstFiles(), "attached, opened from the preview");

  window->InboxDoubleClick();
  ASSERT_EQ(ui::frmMail::OpenWindows().size(), 1u);
  ui::frmMail* holder = ui::frmMail::OpenWindows()[0];
  // The windows the attached messages open are told from the mail's own by their subjects.
  auto& openerFiles = *holder->lslFiles();
  ASSERT_EQ(openerFiles.lstFiles.count(), 3);
  seen.clear();
  for (int32_t i = 1; i <= 3; ++i) {
    SCOPED_TRACE("attached, opened from the message window");
    for (int32_t j = 1; j <= 3; ++j) openerFiles.lstFiles.Item(j)->Selected = i == j;
    openerFiles.AttachmentsOpen();
    ASSERT_TRUE(ServeUntil([] { return ui::frmMail::OpenWindows().size() == 2; }, vt::test::kHangLimit));
    for (ui::frmMail* w : ui::frmMail::OpenWindows()) {
      if (w == holder) continue;
      check(w);
      w->close();
    }
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  EXPECT_EQ(seen, all) << "attached, opened from the message window";
  holder->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  client.Exit();
  client.Close();
}

}  // namespace
}  // namespace vt::test
