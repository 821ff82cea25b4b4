// A data folder (inside a scratch folder, so that a path escaping it would show) with the
// mailbox A1 (me@a.test): the folder F1 "Work" (links not allowed), F2 "Links" (links
// allowed) and the Trash J1; Bob (bob@b.test) is a contact of A1 who wants receipts.
// Mails are written as message files and shown as rows of the message list.
#pragma once
#include <gtest/gtest.h>

#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QWidget>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/globals.h"
#include "core/prefs.h"
#include "models/main_window.h"
#include "platform/mail/mail_bundle.h"
#include "platform/mail/mail_message.h"
#include "platform/shell/dialogs.h"
#include "platform/widgets/html_view.h"
#include "records/globals.h"
#include "tests/support/world.h"

namespace vt::test {

class ReadingTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    ResetPrefsGlobals();
    SetMainWindow(nullptr);
    SetDialogs(nullptr);
    SetShell(nullptr);
    recordingShell()->startForReal = false;
    gDataPath = dir_.path() + "/data/";
    MakeDataFolder("Temp");
    MakeDataFolder("Attachments");
    gReady = 1;
    gBannedExtensions = kDefaultBannedExtensions;
    gSafeExtensions = {"pdf"};
    AddMailbox("A1", "My Mailbox", [](clsAccount& a) { a.AccountEmail = "me@a.test"; });
    AddFolder("F1", "A1", "Work");
    AddFolder("F2", "A1", "Links", [](clsFolder& f) { f.FolderAllowLinks = 1; });
    AddFolder("J1", "A1", "Trash", kTrash);
    AddContact("C1", "A1", "Bob", "bob@b.test", "F1", [](clsContact& c) { c.ContactReceipts = 1; });
  }
  void TearDown() override {
    WorldTest::TearDown();
    SetMainWindow(nullptr);
    SetDialogs(nullptr);
    SetShell(nullptr);
  }

  // A message from MIME text (headers and body, LF line ends).
  static MailMessage Mime(const std::string& text) {
    std::string crlf;
    for (char ch : text) {
      if (ch == '\n') crlf += '\r';
      crlf += ch;
    }
    return *MailMessage::FromMime(crlf);
  }
  static MailMessage Plain(const std::string& from, const std::string& subject, const std::string& body) {
    return Mime("From: " + from + "\nTo: me@a.test\nSubject: " + subject +
                "\nContent-Type: text/plain; charset=us-ascii\n\n" + body + "\n");
  }

  // Writes the message as Mail<key>.xml, files its record and shows its row.
  std::shared_ptr<clsMail> AddMail(const std::string& key, const MailMessage& m, const std::string& folder = "F1",
                                   int16_t read = 0, int16_t receipt = 0) {
    auto mail = std::make_shared<clsMail>();
    mail->MailFile = "Mail" + key + ".xml";
    MailBundle b;
    b.AddMessage(m);
    EXPECT_EQ(b.WriteXmlFile(gDataPath + mail->MailFile), 1);
    mail->MailAccount = "A1";
    mail->MailFolder = folder;
    mail->MailSubject = m.SubjectText();
    mail->MailFromEmail = m.FromEmailAddress();
    mail->MailRead = read;
    mail->MailReceipt = receipt;
    mail->SetMailReceiptName(receipt == 1 ? m.FromEmailAddress() : "");
    gMails.mItems.Add(mail, mail->MailFile);
    AddRow(mail->MailFile, "Mail", mail->MailSubject, mail->MailFromEmail, read != 1);
    return mail;
  }
  static void AddRow(const std::string& key, const std::string& tag, const std::string& subject,
                     const std::string& address, bool bold) {
    controls::ListItem* row = frmMain().messageList.rows.Add(key, key);
    ASSERT_NE(row, nullptr);
    row->Tag = tag;
    row->SetSubItem(1, " ");
    row->SetSubItem(2, " ");
    row->SetSubItem(3, subject);
    row->SetSubItem(4, address);
    row->Bold = bold;
  }
  static void Select(const std::string& key) {
    frmMain().messageList.rows.SelectOnly(frmMain().messageList.rows.IndexOf(key));
  }

  // Clicks the link that shows the text as a person does: scrolled into sight, the mouse
  // pressed and let go over its middle. False when no link shows that text.
  static bool ClickLink(widgets::HtmlView& view, const std::string& shown) {
    QTextDocument* doc = view.document();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
      for (auto it = b.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        if (!f.charFormat().isAnchor() || f.text().toStdString() != shown) continue;
        QTextCursor at(doc);
        at.setPosition(f.position() + f.length() / 2);
        view.setTextCursor(at);
        view.ensureCursorVisible();
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, view.cursorRect(at).center());
        return true;
      }
    }
    return false;
  }

  // Every file below the scratch folder, relative to it.
  std::vector<std::string> AllFiles() const {
    std::vector<std::string> out;
    for (auto& e : std::filesystem::recursive_directory_iterator(dir_.path()))
      if (e.is_regular_file()) out.push_back(std::filesystem::relative(e.path(), dir_.path()).string());
    return out;
  }
};

}  // namespace vt::test
