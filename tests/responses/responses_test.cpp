// New letters made from message-list rows, open letters and open messages, over message
// files that the test writes (Mail<key>.xml as a received mail, Letter<key>.xml through the
// letter record's own writer), and new letters to contacts and groups.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>

#include "base/atomic_write.h"
#include "base/dates.h"
#include "base/file_system.h"
#include "base/keys.h"
#include "core/reply_text.h"
#include "core/responses.h"
#include "platform/mail/mail_message.h"
#include "platform/shell/dialogs.h"
#include "platform/widgets/picture_button.h"
#include "records/globals.h"
#include "tests/mainwin/window_fixture.h"
#include "tests/support/progress_watch.h"
#include "tests/support/time_limits.h"
#include "tests/support/window_waits.h"
#include "ui/composer/frm_letter.h"
#include "ui/composer/responses.h"
#include "ui/dialogs/frm_progress.h"
#include "ui/hooks/window_hooks.h"
#include "ui/viewer/frm_mail.h"

namespace vt::test {
namespace {

namespace fs = std::filesystem;
using ui::frmLetter;

class ResponsesTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    fs::create_directories(gDataPath + "Temp");
    SetDialogs(nullptr);
    SetShell(nullptr);
    ui::windowHooks().composer = {};
    ui::InstallResponseHooks(w());
    auto a = gAccounts.Item(std::string("A1"));
    a->AccountEmail = "me@home.example";
    a->AccountFrom = "Me Myself";
    a->AccountRequestReceipts = 1;
    a->AccountHTMLFont = "Arial";
    a->AccountHTMLSize = 3;
    w().mnuToolsSentChecked = true;
    AddContactInWork("C1", "A1", "sam@x.org", 1);
    Select("A1");
  }
  void TearDown() override {
    ui::frmMail::CloseAll();
    ui::CloseAllLetterWindows();
    Flush();
    ui::windowHooks().mail.onReply = ui::windowHooks().mail.onReplyAll = ui::windowHooks().mail.onForward = nullptr;
    WindowTest::TearDown();
  }
  static void Flush() {
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // A contact kept in the folder Work, named by its address; `signedDefault` marks one whose
  // letters are signed.
  static void AddContactInWork(const std::string& key, const std::string& account, const std::string& email,
                               int16_t signedDefault = 0) {
    AddContact(key, account, email, email, "W1", [signedDefault](clsContact& c) { c.ContactSigned = signedDefault; });
  }
  // A received plain mail from Sam with one attachment.
  static MailMessage PlainMessage() {
    MailMessage m;
    m.SetFromDisplayName("Sam");
    m.SetFromEmailAddress("sam@x.org");
    m.AddToRecipient("Me", "ME@Home.example");
    m.AddToRecipient("", "other@x.org");
    m.AddCcRecipient("", "me@home.example");
    m.AddCcRecipient("", "cc1@x.org");
    m.SetSubjectText("Plans");
    m.SetBodyText("Line one\r\nLine two\r\n");
    m.SetHeaderField("Message-ID", "<m1@x.org>");
    m.AddAttachment("a.txt", "alpha");
    return m;
  }
  // A received HTML mail that carries a script, an event attribute and local pictures.
  static MailMessage HostileHtmlMessage() {
    MailMessage m;
    m.SetFromEmailAddress("ann@x.org");
    m.AddToRecipient("", "me@home.example");
    m.SetSubjectText("RE: Web");
    m.SetBodyText("Hi");
    m.ComposeHtmlBody(
        "<html><body onload=\"steal()\"><p onclick='x()'>Hi there</p><script>alert(1)</script>"
        "<img src=\"file:///etc/passwd\"><img src=\"/home/u/secret.png\"><img src=\"cid:pic1\"></body></html>");
    m.SetHeaderField("Message-ID", "<m2@x.org>");
    return m;
  }
  std::shared_ptr<clsMail> AddMail(const std::string& key, const MailMessage& m, const std::string& folder = "A1") {
    auto mail = Mail(key, "A1", folder, m.SubjectText());
    EXPECT_EQ(m.WriteXmlFile(gDataPath + mail->MailFile), 1);
    EXPECT_TRUE(gMails.Add(mail));
    return mail;
  }
  std::shared_ptr<clsLetter> AddLetter(const std::string& key, int16_t status, const std::string& subject,
                                       const std::string& to, const std::string& body) {
    auto l = Letter(key, "A1", "A1", status, 0, subject);
    l->LetterTo = to;
    l->LetterBodyText = body;
    l->LetterMessageID = "<" + key + "@home.example>";
    EXPECT_TRUE(l->SaveFileXML());
    EXPECT_TRUE(gLetters.Add(l));
    return l;
  }
  void SelectRow(const std::string& key) {
    w().DoRedraw();
    const int32_t i = w().messageList.rows.IndexOf(key);
    ASSERT_NE(i, -1) << key;
    w().messageList.rows.SelectOnly(i);
  }
  // The folder's files, less the windows' own documents (compose, print and preview pages).
  static std::vector<std::string> Files(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(gDataPath + folder)) {
      const std::string n = e.path().filename().string();
      const std::string ext = fs::path(n).extension().string();
      if (ext != ".htm" && ext != ".html") out.push_back(n);
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  static std::vector<std::string> AttachmentNames(const clsLetter& l) {
    std::vector<std::string> out;
    for (const auto& f : l.LetterAttachments.All()) out.push_back(fs::path(f->filePath).filename().string());
    return out;
  }
  // The one letter window opened by the command; null when none or more opened.
  frmLetter* Only() { return ui::LetterWindows().size() == 1 ? ui::LetterWindows()[0] : nullptr; }
  std::vector<DialogRequest>& Requests() { return scriptedDialogs()->requests; }
};

// The field tables of the main window's commands, one row per command and source.
TEST_F(ResponsesTest, MainWindowFieldTables) {
  const MailMessage plain = PlainMessage();
  AddMail("M1", plain, "A1");
  AddMail("M2", HostileHtmlMessage(), "A1");
  auto draft = AddLetter("L0", 0, "Draft one", "pat@x.org", "Draft body");
  AddLetter("L2", 2, "Sent one", "pat@x.org; Me <me@home.example>", "Sent body");
  {
    auto f = std::make_shared<clsFile>();
    f->filePath = gDataPath + "Attachments/report.pdf";
    ASSERT_TRUE(modTools::AtomicWriteFile(f->filePath, "pdf"));
    draft->LetterAttachments.Add(f);
    ASSERT_TRUE(draft->SaveFileXML());
  }
  struct Case {
    const char* name;
    Response kind;
    const char* row;
    const char* address;
    const char* toBox;  // the window's To box
    const char* cc;
    const char* subject;
    bool html;
    const char* bodyHas;
    const char* inReplyTo;
    int16_t signedFlag, receipt;
    std::size_t attachments;
    int16_t mark;  // the source mail's response mark afterwards (-1: a letter row)
  };
  const Case cases[] = {
      {"reply", Response::Reply, "MailM1.xml", "", "sam@x.org", "", "Re: Plans", false, "\r\n> Line one\r\n> Line two",
       "<m1@x.org>", 1, 1, 0, 1},
      {"reply all", Response::ReplyAll, "MailM1.xml", "", "sam@x.org; other@x.org", "cc1@x.org", "Re: Plans", false,
       "> Line one", "<m1@x.org>", 0, 0, 0, 1},
      {"forward", Response::Forward, "MailM1.xml", "fw@x.org", "fw@x.org", "", "Fw: Plans", false,
       "----------- Original Message -----------\r\nFrom:    Sam <sam@x.org>", "", 0, 1, 1, 2},
      {"forward to a contact", Response::Forward, "MailM1.xml", "sam@x.org", "sam@x.org", "", "Fw: Plans", false,
       "Subject: Plans", "", 1, 1, 1, 2},
      {"html reply", Response::Reply, "MailM2.xml", "", "ann@x.org", "", "RE: Web", true, "<BLOCKQUOTE", "<m2@x.org>",
       0, 1, 0, 1},
      {"html forward", Response::Forward, "MailM2.xml", "", "", "", "Fw: RE: Web", true, "<B>Subject:</B> RE: Web", "",
       0, 1, 0, 2},
      {"reply to a letter", Response::Reply, "LetterL2.xml", "", "pat@x.org; Me <me@home.example>", "", "Re: Sent one",
       false, "> Sent body", "<L2@home.example>", 0, 1, 0, -1},
      {"reply all to a letter", Response::ReplyAll, "LetterL2.xml", "", "pat@x.org", "", "Re: Sent one", false,
       "> Sent body", "<L2@home.example>", 0, 0, 0, -1},
      {"forward of a sent letter", Response::Forward, "LetterL2.xml", "", "", "", "Fw: Sent one", false,
       "From:    Me Myself <me@home.example>", "", 0, 1, 0, -1},
      {"forward of a draft", Response::Forward, "LetterL0.xml", "", "", "", "Draft one", false, "Draft body", "", 0, 1,
       1, -1},
      {"resend", Response::ResendTo, "LetterL2.xml", "new@x.org", "new@x.org", "", "Sent one", false, "Sent body", "",
       0, 0, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* key : {"MailM1.xml", "MailM2.xml"}) gMails.mItems.Item(key)->MailResponseType = 0;
    SelectRow(c.row);
    switch (c.kind) {
      case Response::Reply: ui::OutboxReply(); break;
      case Response::ReplyAll: ui::OutboxReplyAll(); break;
      case Response::Forward: ui::OutboxForward(c.address); break;
      case Response::ResendTo: ui::OutboxResendTo(c.address); break;
    }
    frmLetter* win = Only();
    ASSERT_TRUE(win);
    const clsLetter& L = *win->LetterItem;
    EXPECT_EQ(win->txtTo()->toPlainText().toStdString(), c.toBox);
    EXPECT_EQ(L.LetterCC, c.cc);
    EXPECT_EQ(L.LetterBCC, "");
    EXPECT_EQ(L.LetterSubject, c.subject);
    EXPECT_EQ(win->HtmlMode(), c.html);
    const std::string& body = c.html ? L.LetterBodyHTML : L.LetterBodyText;
    EXPECT_NE(body.find(c.bodyHas), std::string::npos) << body;
    EXPECT_EQ(L.LetterInReplyTo, c.inReplyTo);
    EXPECT_EQ(L.LetterSigned, c.signedFlag);
    EXPECT_EQ(L.LetterReceipt, c.receipt);
    EXPECT_EQ(L.LetterEncrypted, 0);
    EXPECT_EQ(L.LetterStatus, kLetterDraft);
    EXPECT_EQ(L.LetterTemplate, 0);
    EXPECT_EQ(L.LetterAccount, "A1");
    EXPECT_EQ(L.LetterFolder, "A1");
    EXPECT_EQ(L.LetterAttachments.count(), static_cast<int32_t>(c.attachments));
    EXPECT_NE(L.LetterFile, c.row);
    EXPECT_NE(L.LetterMessageID, "");
    if (c.mark >= 0) {
      auto mail = gMails.mItems.Item(c.row);
      EXPECT_EQ(mail->MailResponseType, c.mark);
      EXPECT_GT(mail->MailResponseDate, 0);
      const controls::ListItem* row = w().messageList.rows.FindKey(c.row);
      ASSERT_TRUE(row);
      EXPECT_EQ(row->SubItemIcons.at(2), c.mark == 1 ? "reply" : "forward");
    }
    // Received HTML that is quoted carries nothing that runs and names no local file.
    if (c.html) {
      for (const char* bad : {"<script", "alert(", "onload", "onclick", "file:", "/etc/passwd", "secret.png"})
        EXPECT_EQ(body.find(bad), std::string::npos) << bad << " in " << body;
      EXPECT_NE(body.find("Hi there"), std::string::npos);
    }
    win->close();
    Flush();
  }
  // The forward of the draft has its own copy of the draft's attachment.
  EXPECT_TRUE(fs::exists(gDataPath + "Attachments/report.pdf"));
  EXPECT_TRUE(Files("Temp").empty()) << (Files("Temp").empty() ? "" : Files("Temp")[0]);
}

// A stored letter's file has no date: its forward shows when it was sent, and no date at
// all for one that was never sent (never the zero date).
TEST_F(ResponsesTest, ForwardsOfLettersShowTheDayTheyWereSent) {
  const OleDate sentOn = MakeDate(2026, 3, 5, 18, 0);
  auto sent = AddLetter("L2", 2, "Sent one", "pat@x.org", "Sent body");
  sent->LetterResult = 1;
  sent->LetterDateSent = sentOn;
  auto failed = AddLetter("L3", 2, "Failed one", "pat@x.org", "Failed body");
  failed->LetterResult = -1;
  const std::string when = modApplication::ShortDate(sentOn) + " at " + modApplication::ClockTime(sentOn);
  struct Case {
    const char* row;
    std::string sentLine;  // "" for none
  } cases[] = {{"LetterL2.xml", "Sent:    " + when + "\r\n"}, {"LetterL3.xml", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    SelectRow(c.row);
    ui::OutboxForward();
    frmLetter* win = Only();
    ASSERT_TRUE(win);
    const std::string body = win->LetterItem->LetterBodyText;
    if (c.sentLine.empty())
      EXPECT_EQ(body.find("Sent:"), std::string::npos) << body;
    else
      EXPECT_NE(body.find(c.sentLine), std::string::npos) << body;
    EXPECT_EQ(body.find(modApplication::ShortDate(0)), std::string::npos) << body;
    win->close();
    Flush();
  }
}

TEST_F(ResponsesTest, ReplyAllLists) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> to, cc;
    const char* own;
    const char* from;
    const char* wantTo;
    const char* wantCc;
  };
  const Case cases[] = {
      {"own address dropped in any case and with a name",
       {{"Me", "ME@HOME.example"}, {"", "other@x.org"}},
       {},
       "me@home.example",
       "sam@x.org",
       "sam@x.org; other@x.org",
       ""},
      {"first CC own",
       {},
       {{"", "me@home.example"}, {"", "a@x.org"}, {"", "b@x.org"}},
       "me@home.example",
       "sam@x.org",
       "sam@x.org",
       "a@x.org; b@x.org"},
      {"empty own address", {{"", "t@x.org"}}, {{"", "c@x.org"}}, "", "sam@x.org", "sam@x.org", ""},
      {"repeated addresses kept",
       {{"", "t@x.org"}, {"", "t@x.org"}, {"", "sam@x.org"}},
       {{"", "t@x.org"}},
       "me@home.example",
       "sam@x.org",
       "sam@x.org; t@x.org; t@x.org; sam@x.org",
       "t@x.org"},
      {"sender is the mailbox itself",
       {{"", "t@x.org"}},
       {},
       "me@home.example",
       "me@home.example",
       "me@home.example; t@x.org",
       ""},
      {"a longer address holding the own one counts as own",
       {{"", "team-me@home.example.org"}, {"", "x@x.org"}},
       {},
       "me@home.example",
       "sam@x.org",
       "sam@x.org; x@x.org",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MailMessage m;
    m.SetFromEmailAddress(c.from);
    for (const auto& [n, a] : c.to) m.AddToRecipient(n, a);
    for (const auto& [n, a] : c.cc) m.AddCcRecipient(n, a);
    EXPECT_EQ(ReplyAllTo(m, c.own), c.wantTo);
    EXPECT_EQ(ReplyAllCc(m, c.own), c.wantCc);
  }
  // Reply All whose mailbox is gone does nothing and says nothing.
  auto mail = AddMail("M9", PlainMessage());
  SelectRow("MailM9.xml");
  mail->MailAccount = "A7";
  ui::OutboxReplyAll();
  EXPECT_TRUE(ui::LetterWindows().empty());
  EXPECT_TRUE(Requests().empty());
  EXPECT_EQ(mail->MailResponseType, 0);
}

TEST_F(ResponsesTest, AttachmentCopiesAreNumberedAndStrippedOfFolders) {
  MailMessage m = PlainMessage();
  m.RemoveAllAttachments();
  m.AddAttachment("a.txt", "first");
  m.AddAttachment("../../a.txt", "second");
  m.AddAttachment("C:\\docs\\report.pdf", "third");
  m.AddAttachment("*.txt", "fourth");
  ASSERT_TRUE(modTools::AtomicWriteFile(gDataPath + "Attachments/report.pdf", "someone else's"));
  AddMail("M1", m);
  SelectRow("MailM1.xml");
  ui::OutboxForward();
  ASSERT_TRUE(Only());
  const clsLetter& L = *Only()->LetterItem;
  ASSERT_EQ(AttachmentNames(L).size(), 4u);
  EXPECT_EQ(AttachmentNames(L)[0], "a.txt");
  EXPECT_EQ(AttachmentNames(L)[1], "a(1).txt");
  EXPECT_EQ(AttachmentNames(L)[2], "report(1).pdf");
  EXPECT_EQ(modTools::ReadFile(gDataPath + "Attachments/a(1).txt"), "second");
  EXPECT_EQ(modTools::ReadFile(gDataPath + "Attachments/report.pdf"), "someone else's");
  // A second forward of the same row: the next free numbers.
  SelectRow("MailM1.xml");
  ui::OutboxForward();
  ASSERT_EQ(ui::LetterWindows().size(), 2u);
  const clsLetter& L2 = *ui::LetterWindows()[1]->LetterItem;
  ASSERT_GE(AttachmentNames(L2).size(), 3u);
  EXPECT_EQ(AttachmentNames(L2)[0], "a(2).txt");
  EXPECT_EQ(AttachmentNames(L2)[1], "a(3).txt");
  EXPECT_EQ(AttachmentNames(L2)[2], "report(2).pdf");
  // Nothing landed outside the attachment store; the scratch folder is empty again.
  EXPECT_TRUE(Files("Temp").empty());
  EXPECT_FALSE(fs::exists(gDataPath + "../a.txt"));
  for (const auto& f : L.LetterAttachments.All())
    EXPECT_EQ(fs::path(f->filePath).parent_path(), fs::path(gDataPath + "Attachments"));
}

TEST_F(ResponsesTest, ResponseMarkStaysWhenTheLetterIsDiscardedAndForwardWins) {
  auto mail = AddMail("M1", PlainMessage());
  SelectRow("MailM1.xml");
  ui::OutboxReply();
  ASSERT_TRUE(Only());
  // The letter is thrown away unsent: the mark stays.
  Only()->DeleteLetter();
  Flush();
  ui::CloseAllLetterWindows();
  Flush();
  EXPECT_EQ(mail->MailResponseType, 1);
  const OleDate first = mail->MailResponseDate;
  EXPECT_GT(first, 0);
  SelectRow("MailM1.xml");
  ui::OutboxForward();
  EXPECT_EQ(mail->MailResponseType, 2);
  EXPECT_GE(mail->MailResponseDate, first);

  // A missing message file shows the box and opens nothing; the old mark stays.
  ui::CloseAllLetterWindows();
  Flush();
  Requests().clear();
  ASSERT_TRUE(fs::remove(gDataPath + "MailM1.xml"));
  SelectRow("MailM1.xml");
  ui::OutboxReply();
  EXPECT_TRUE(ui::LetterWindows().empty());
  ASSERT_EQ(Requests().size(), 1u);
  EXPECT_EQ(Requests()[0].text, "Error - The XML file for this email is missing!");
  EXPECT_EQ(Requests()[0].title, "Error");
  EXPECT_EQ(Requests()[0].icon, MsgIcon::Critical);
  EXPECT_EQ(mail->MailResponseType, 2);
  EXPECT_EQ(gNumWindows, 0);
}

TEST_F(ResponsesTest, MessageWindowRepliesAndForwardsThroughItsControls) {
  auto mail = AddMail("M1", PlainMessage());
  ASSERT_TRUE(ui::OpenMailWindow(mail, 0));
  gMails.Remove(mail->MailFile, 0);
  ASSERT_EQ(ui::frmMail::OpenWindows().size(), 1u);
  ui::frmMail* mw = ui::frmMail::OpenWindows()[0];

  mw->JBReply()->click();
  ASSERT_TRUE(Only());
  const clsLetter& reply = *Only()->LetterItem;
  EXPECT_EQ(reply.LetterTo, "sam@x.org");
  EXPECT_EQ(reply.LetterSubject, "Re: Plans");
  EXPECT_EQ(reply.LetterBodyText, modApplication::MakeReplyText(PlainMessage()));
  EXPECT_EQ(reply.LetterInReplyTo, "<m1@x.org>");
  // The message window sets no signing and no receipt request.
  EXPECT_EQ(reply.LetterSigned, 0);
  EXPECT_EQ(reply.LetterReceipt, 0);
  EXPECT_EQ(mail->MailResponseType, 1);
  ui::CloseAllLetterWindows();
  Flush();

  mw->JBReplyAll()->click();
  ASSERT_TRUE(Only());
  EXPECT_EQ(Only()->LetterItem->LetterTo, "sam@x.org; other@x.org");
  EXPECT_EQ(Only()->LetterItem->LetterCC, "cc1@x.org");
  ui::CloseAllLetterWindows();
  Flush();

  mw->JBForward()->click();
  ASSERT_TRUE(Only());
  EXPECT_EQ(Only()->LetterItem->LetterTo, "");
  EXPECT_EQ(Only()->LetterItem->LetterSubject, "Fw: Plans");
  EXPECT_EQ(AttachmentNames(*Only()->LetterItem), std::vector<std::string>{"a.txt"});
  EXPECT_EQ(mail->MailResponseType, 2);

  // Closing the message window gives the record back with the last mark.
  mw->close();
  Flush();
  ASSERT_NE(gMails.FindIndex("MailM1.xml"), -1);
  EXPECT_EQ(gMails.mItems.Item("MailM1.xml")->MailResponseType, 2);
}

// A received page that names another file of Attachments/ (another letter's attachment):
// replies and forwards, from the main window and from the message window, sent through the
// letter window, embed only the mail's own picture into the file the transfer program sends.
TEST_F(ResponsesTest, SentRepliesAndForwardsEmbedOnlyTheMailsOwnPictures) {
  const std::string secret = gDataPath + "Attachments/secret.txt";
  const std::string own = gDataPath + "Attachments/Content1x.gif";
  ASSERT_TRUE(modTools::AtomicWriteFile(secret, "TOP-SECRET-BYTES"));
  ASSERT_TRUE(modTools::AtomicWriteFile(own, "GIF89a-OWN-PICTURE"));
  MailMessage m;
  m.SetFromEmailAddress("mallory@x.org");
  m.AddToRecipient("", "me@home.example");
  m.SetSubjectText("Look");
  m.SetBodyText("See");
  m.ComposeHtmlBody("<html><body><p>See</p><IMG src=\"" + secret + "\"><IMG src=\"file://" + secret + "\"><IMG src=\"" +
                    own + "\"></body></html>");
  auto mail = AddMail("M3", m);
  auto picture = std::make_shared<clsFile>();
  picture->filePath = own;
  mail->MailPictures.Add(picture);

  struct Case {
    const char* name;
    std::function<void()> open;
  };
  const Case cases[] = {
      {"main window reply",
       [&] {
         SelectRow("MailM3.xml");
         ui::OutboxReply();
       }},
      {"main window forward",
       [&] {
         SelectRow("MailM3.xml");
         ui::OutboxForward("fw@x.org");
       }},
      {"message window reply", [&] { ui::frmMail::OpenWindows().at(0)->JBReply()->click(); }},
      {"message window forward", [&] { ui::frmMail::OpenWindows().at(0)->JBForward()->click(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string(c.name).rfind("message", 0) == 0 && ui::frmMail::OpenWindows().empty()) {
      ASSERT_TRUE(ui::OpenMailWindow(mail, 0));
      gMails.Remove(mail->MailFile, 0);
    }
    c.open();
    frmLetter* win = Only();
    ASSERT_TRUE(win);
    if (win->txtTo()->toPlainText().isEmpty()) win->txtTo()->setPlainText("fw@x.org");
    const std::string file = win->LetterItem->LetterFile;
    win->button("JBSend")->click();
    Flush();
    auto sent = gLetters.mItems.Item(file);
    ASSERT_TRUE(sent);
    ASSERT_EQ(sent->LetterStatus, kLetterQueued);
    MailMessage out;
    ASSERT_EQ(out.ReadXmlFile(gDataPath + file), 1);
    std::vector<std::string> embedded;
    for (int32_t i = 0; i < out.RelatedCount(); ++i) embedded.push_back(out.RelatedDataAt(i));
    EXPECT_EQ(embedded, std::vector<std::string>{"GIF89a-OWN-PICTURE"});
    EXPECT_EQ(out.HtmlBodyText().find("secret.txt"), std::string::npos) << out.HtmlBodyText();
  }
}

// A big attachment: large enough that a letter's file carrying it is streamed to disk and its
// copy is written in pieces, its work held behind the progress window (FlushHold) as a
// hundred megabytes would hold it.
constexpr std::uint32_t kBig = 9u << 20;

// The letter window's Forward of a letter carrying a big file: the letter's file is written,
// read again and its attachment copied away from the window's thread, each behind the
// progress window.
TEST_F(ResponsesTest, LetterWindowForwardOfABigAttachmentCopiesItAwayFromTheWindowsThread) {
  const std::string big = gDataPath + "Attachments/big.bin";
  ASSERT_TRUE(modTools::AtomicWriteFile(big, std::string(kBig, 'x')));
  auto l = std::make_shared<clsLetter>();
  l->LetterFile = "Letter" + modApplication::NewKey() + ".xml";
  l->LetterAccount = "A1";
  auto f = std::make_shared<clsFile>();
  f->filePath = big;
  f->filename = "big.bin";
  l->LetterAttachments.Add(f);
  frmLetter* source = ui::OpenLetterWindow(l);
  ASSERT_TRUE(source);
  source->txtSubject()->setText("Figures");
  std::vector<std::string> labels;
  FlushHold hold;
  QTimer watch;  // one of the window's timers
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* progress = qobject_cast<ui::frmProgress*>(QApplication::activeModalWidget());
    if (!progress || !progress->isVisible()) return;
    hold.LetGo();
    const std::string label = progress->Label1()->text().toStdString();
    if (labels.empty() || labels.back() != label) labels.push_back(label);
  });
  watch.start(5);
  source->action("mnuFileForward")->trigger();
  watch.stop();
  EXPECT_EQ(labels, (std::vector<std::string>{"Writing the letter's file...",
                                              "Reading the letter and copying its attachments..."}));
  ASSERT_EQ(ui::LetterWindows().size(), 2u);
  const clsLetter& F = *ui::LetterWindows()[1]->LetterItem;
  EXPECT_EQ(F.LetterSubject, "Fw: Figures");
  EXPECT_EQ(AttachmentNames(F), std::vector<std::string>{"big(1).bin"});
  EXPECT_EQ(fs::file_size(gDataPath + "Attachments/big(1).bin"), kBig);
  EXPECT_TRUE(Requests().empty());
}

// The message window's Forward of a mail carrying a big file copies it away from the
// window's thread behind the progress window.
TEST_F(ResponsesTest, MessageWindowForwardOfABigAttachmentCopiesItAwayFromTheWindowsThread) {
  MailMessage m = PlainMessage();
  m.RemoveAllAttachments();
  m.AddAttachment("big.bin", std::string(kBig, 'x'));
  auto mail = AddMail("M1", m);
  std::vector<std::string> labels;
  FlushHold hold;
  QTimer watch;  // one of the window's timers
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* progress = qobject_cast<ui::frmProgress*>(QApplication::activeModalWidget());
    if (!progress || !progress->isVisible()) return;
    hold.LetGo();
    if (labels.empty()) labels.push_back(progress->Label1()->text().toStdString());
  });
  watch.start(5);
  frmLetter* fw = ui::RespondToMessage(Response::Forward, mail, m);
  watch.stop();
  EXPECT_EQ(labels, std::vector<std::string>{"Copying the message's attachments..."});
  ASSERT_TRUE(fw);
  EXPECT_EQ(AttachmentNames(*fw->LetterItem), std::vector<std::string>{"big.bin"});
  EXPECT_EQ(fs::file_size(gDataPath + "Attachments/big.bin"), kBig);
  EXPECT_EQ(mail->MailResponseType, 2);
  EXPECT_TRUE(Requests().empty());
}

TEST_F(ResponsesTest, LetterWindowForwardCopiesItsAttachmentsAgain) {
  const std::string kept = gDataPath + "Attachments/report(1).pdf";
  ASSERT_TRUE(modTools::AtomicWriteFile(kept, "%PDF"));
  auto l = std::make_shared<clsLetter>();
  l->LetterFile = "Letter" + modApplication::NewKey() + ".xml";
  l->LetterAccount = "A1";
  l->LetterFolder = "W1";
  l->LetterSubject = "Q";
  l->LetterTo = "pat@x.org";
  l->LetterBodyText = "See the report.";
  auto f = std::make_shared<clsFile>();
  f->filePath = kept;
  l->LetterAttachments.Add(f);
  frmLetter* source = ui::OpenLetterWindow(l);
  ASSERT_TRUE(source);
  source->txtSubject()->setText("Figures");
  source->action("mnuFileForward")->trigger();
  ASSERT_EQ(ui::LetterWindows().size(), 2u);
  frmLetter* fw = ui::LetterWindows()[1];
  const clsLetter& F = *fw->LetterItem;
  EXPECT_EQ(F.LetterSubject, "Fw: Figures");
  EXPECT_EQ(F.LetterAccount, "A1");
  EXPECT_EQ(F.LetterFolder, "W1");
  EXPECT_EQ(F.LetterTo, "");
  EXPECT_EQ(F.LetterReceipt, 1);
  EXPECT_NE(F.LetterBodyText.find("From:    Me Myself <me@home.example>"), std::string::npos) << F.LetterBodyText;
  EXPECT_NE(F.LetterBodyText.find("See the report."), std::string::npos);
  EXPECT_EQ(AttachmentNames(F), std::vector<std::string>{"report(1)(1).pdf"});
  // The source keeps its letter and its copy; nothing entered the letter store.
  EXPECT_EQ(source->LetterItem, l);
  EXPECT_EQ(source->txtSubject()->text().toStdString(), "Figures");
  EXPECT_EQ(gLetters.count(), 0);
  // Removing the forward's copy leaves the source's.
  fw->LetterItem->DeleteAttachments();
  EXPECT_TRUE(fs::exists(kept));
  EXPECT_FALSE(fs::exists(gDataPath + "Attachments/report(1)(1).pdf"));
}

TEST_F(ResponsesTest, SendEmailToSelectedContactsAndGroups) {
  auto a = gAccounts.Item(std::string("A1"));
  a->AccountHTMLUse = 1;
  AddContactInWork("C2", "A1", "two@x.org");
  AddContactInWork("C3", "A1", "three@x.org");
  gContacts.Item(std::string("C3"))->ContactHTML = 1;
  gContacts.Item(std::string("C3"))->ContactEncryption = 1;
  AddContactInWork("C4", "", "nobox@x.org");
  auto g = std::make_shared<clsGroup>();
  g->GroupKey = "G1";
  g->GroupAccountKey = "A1";
  g->GroupFolder = "R1";
  for (const char* k : {"C2", "C9", "C3"}) {
    auto item = std::make_shared<clsGroupItem>();
    item->ContactKey = k;
    g->GroupItems.Add(item);
  }
  gGroups.Add(g);
  // The panes' rows (Tag "Contact" or "Group", Key the record's key), three selected, one
  // row without a mailbox and a group.
  auto& list = w().contactList.rows;
  list.Clear();
  for (const auto& [key, tag] : std::vector<std::pair<std::string, std::string>>{
           {"C1", "Contact"}, {"C2", "Contact"}, {"C4", "Contact"}, {"C3", "Contact"}}) {
    controls::ListItem* row = list.Add(key, key);
    row->Tag = tag;
    row->Selected = key != "C2";
  }
  list.Item(2)->Selected = true;
  std::vector<frmLetter*> opened = ui::ContactsSendEmail();
  ASSERT_EQ(opened.size(), 3u);
  ASSERT_EQ(ui::LetterWindows().size(), 3u);
  EXPECT_EQ(opened[0]->LetterItem->LetterTo, "sam@x.org");
  EXPECT_EQ(opened[1]->LetterItem->LetterTo, "two@x.org");
  EXPECT_EQ(opened[2]->LetterItem->LetterTo, "three@x.org");
  EXPECT_EQ(opened[0]->LetterItem->LetterSigned, 1);
  EXPECT_EQ(opened[0]->LetterItem->LetterFolder, "W1");
  EXPECT_TRUE(opened[0]->HtmlMode());
  // "Always compose letters to this contact using plain text".
  EXPECT_FALSE(opened[2]->HtmlMode());
  EXPECT_EQ(opened[2]->LetterItem->LetterEncrypted, 1);
  for (frmLetter* win : opened) EXPECT_EQ(win->LetterItem->LetterReceipt, 1);
  ui::CloseAllLetterWindows();
  Flush();

  std::vector<frmLetter*> group = ui::SendEmailToRows({{"Group", "G1"}, {"Group", "G7"}, {"Note", "C1"}});
  ASSERT_EQ(group.size(), 1u);
  EXPECT_EQ(group[0]->LetterItem->LetterTo, "two@x.org; three@x.org");
  EXPECT_EQ(group[0]->LetterItem->LetterFolder, "R1");
  EXPECT_EQ(group[0]->LetterItem->LetterSigned, 0);
  EXPECT_EQ(group[0]->LetterItem->LetterEncrypted, 0);
  EXPECT_TRUE(group[0]->HtmlMode());
  ui::CloseAllLetterWindows();
  Flush();

  // Through the main window's hooks: the favorites pane's Send Email, and a message row
  // dropped on the group forwarded to its members.
  controls::ListItem* fav = w().favoriteList.rows.Add("G1", "Group one");
  fav->Tag = "Group";
  fav->Selected = true;
  ASSERT_TRUE(w().favoritesSendEmail);
  w().favoritesSendEmail();
  ASSERT_EQ(ui::LetterWindows().size(), 1u);
  ui::CloseAllLetterWindows();
  Flush();
  AddMail("M1", PlainMessage());
  SelectRow("MailM1.xml");
  w().outboxForwardTo(g->GetAddresses());
  ASSERT_EQ(ui::LetterWindows().size(), 1u);
  EXPECT_EQ(ui::LetterWindows()[0]->txtTo()->toPlainText().toStdString(), "two@x.org; three@x.org");
  EXPECT_EQ(ui::LetterWindows()[0]->LetterItem->LetterSigned, 0);
}

// Forward of a mail with a big attachment reads its file and copies the attachment away
// from the window's thread behind the progress window: the window's timers go on
// meanwhile. Stopped from the progress window while its copy is written, it opens nothing,
// marks nothing and leaves no copy behind.
TEST_F(ResponsesTest, ForwardOfABigAttachmentCopiesItAwayFromTheWindowsThread) {
  MailMessage m = PlainMessage();
  m.RemoveAllAttachments();
  m.AddAttachment("big.bin", std::string(kBig, 'x'));
  auto mail = AddMail("M1", m);
  m = MailMessage();
  for (const bool stop : {false, true}) {
    SCOPED_TRACE(stop ? "stopped" : "to the end");
    FlushHold hold("/Attachments/");
    ProgressWatch watch("Reading the message and copying its attachments...", stop, &hold);
    SelectRow("MailM1.xml");
    ui::OutboxForward();
    watch.Stop();
    EXPECT_TRUE(watch.shown()) << "the progress window showed while the file was read and copied";
    EXPECT_TRUE(Requests().empty());
    if (stop) {
      EXPECT_TRUE(ui::LetterWindows().empty()) << "the stopped forward opened nothing";
      EXPECT_EQ(mail->MailResponseType, 0);
      EXPECT_FALSE(Files("Attachments").empty()) << "the copy, written, waits to be put in place";
      hold.Release();
      // The stopped work ends on its own now; it leaves nothing behind.
      (void)ServeUntil([&] { return Files("Attachments").empty() && Files("Temp").empty(); });
      EXPECT_TRUE(Files("Attachments").empty());
      EXPECT_TRUE(Files("Temp").empty());
    } else {
      EXPECT_GT(watch.ticks(), 1) << "the window's timers ran meanwhile";
      ASSERT_TRUE(Only());
      EXPECT_EQ(AttachmentNames(*Only()->LetterItem), std::vector<std::string>{"big.bin"});
      EXPECT_EQ(fs::file_size(gDataPath + "Attachments/big.bin"), kBig);
      EXPECT_EQ(mail->MailResponseType, 2);
      Only()->LetterItem->DeleteAttachments();
      ui::CloseAllLetterWindows();  // untouched but for the attachment: a draft
      Flush();
      for (const std::string& f : Files("Attachments")) fs::remove(gDataPath + "Attachments/" + f);
      mail->MailResponseType = 0;
    }
  }
}

// The threads of this process by their ids.
std::set<std::string> Threads() {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator("/proc/self/task")) out.insert(e.path().filename().string());
  return out;
}

// Forward whose copying ends just as its progress window is closed: Escape comes once the
// work's thread has ended, before the window's next look at it. The work is done, not
// stopped: the letter opens with its copy, and no copy is left that nothing names. (The
// result used to be dropped as stopped, and the copy stayed in the data folder.)
TEST_F(ResponsesTest, ForwardThatEndedAsItsWindowClosedOpensItsLetter) {
  MailMessage m = PlainMessage();
  m.RemoveAllAttachments();
  m.AddAttachment("big.bin", std::string(kBig, 'x'));
  auto mail = AddMail("M1", m);
  m = MailMessage();
  const std::set<std::string> before = Threads();
  bool closed = false;
  FlushHold hold;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* progress = qobject_cast<ui::frmProgress*>(QApplication::activeModalWidget());
    if (!progress || !progress->isVisible()) return;
    watch.stop();
    hold.Release();
    // The window's thread waits here until the threads started since the command (the
    // work's) have ended, so no tick of the window sees the work end first.
    std::set<std::string> work;
    for (const std::string& t : Threads())
      if (!before.count(t)) work.insert(t);
    const auto until = std::chrono::steady_clock::now() + kHangLimit;
    auto running = [&] {
      for (const std::string& t : Threads())
        if (work.count(t)) return true;
      return false;
    };
    while (running() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    closed = true;
    QTest::keyClick(progress, Qt::Key_Escape);
  });
  watch.start(5);
  SelectRow("MailM1.xml");
  ui::OutboxForward();
  watch.stop();
  EXPECT_TRUE(closed) << "the progress window showed";
  EXPECT_TRUE(Requests().empty());
  ASSERT_TRUE(Only()) << "the letter opened";
  EXPECT_EQ(AttachmentNames(*Only()->LetterItem), std::vector<std::string>{"big.bin"});
  EXPECT_EQ(Files("Attachments"), std::vector<std::string>{"big.bin"}) << "no copy that nothing names";
  EXPECT_EQ(mail->MailResponseType, 2);
  Only()->LetterItem->DeleteAttachments();
}

}  // namespace
}  // namespace vt::test
